#pragma once

// The options of tallyport-export, read from its arguments without looking
// at the installation. What they leave open is taken from the user's saved
// choices, as the window would restore them.

#include "job/FileType.h"
#include "job/SettingsLines.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>

// A wrong use of the command line: the message names what was wrong.
class UsageError : public std::runtime_error {
public:
    explicit UsageError(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

struct CommandLine {
    bool help = false;
    bool version = false;

    QString user;
    QString passwordFile;        // empty: the terminal, or standard input
    QString output;              // as given; %Y and %m still in it

    // Dates: --from and --to, or --month; neither: the previous month.
    std::optional<QDate> from;
    std::optional<QDate> to;

    enum class Funds { Saved, All, Chosen };
    Funds funds = Funds::Saved;
    QList<qint32> fundNumbers;   // with Chosen

    std::optional<ContributorsChoice> contributors;
    QList<qint32> synodIds;      // with SelectedSynods

    // The item of the VUVE field list: 0 pin, 1 envelope, 2 to 6 fields 1 to 5.
    std::optional<int> field;

    std::optional<FileType> type;   // unset: from the output's extension
    bool force = false;
    bool quiet = false;

    // Raises UsageError for an unknown option, a missing or bad value, a
    // date that does not exist, a password given as an option, or a missing
    // user or output.
    static CommandLine parse(const QStringList &arguments);

    // The range the options give, or the previous month as seen on today.
    std::pair<QDate, QDate> dateRange(const QDate &today) const;
    // The file type: --type, else the output's extension (UsageError when
    // neither tells).
    FileType fileType() const;
    // The output path with %Y and %m replaced by the year and month of the
    // range's first day (%% stands for %).
    static QString expandOutput(const QString &output, const QDate &first);
};

// The text of --help.
QString commandLineHelp();
