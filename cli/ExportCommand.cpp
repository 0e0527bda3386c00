/*
 * Runs one export from parsed options and turns each way it can end into an exit status. The
 * output file is checked first, then the password is read, the connection opened and the user
 * checked, all before any table is set up. The saved choices are loaded and overlaid by the
 * options, the extract table is claimed, and ExportJob runs with a ConsoleObserver. The outcome is
 * then mapped to kWritten, kUsage, kLoginRefused, kDataError, kCannotWrite or kInterrupted.
 */
#include "cli/ExportCommand.h"

#include "cli/CommandLine.h"
#include "cli/ConsoleObserver.h"
#include "cli/Interruption.h"
#include "cli/Password.h"
#include "connect/CustomConnect.h"
#include "connect/UserLogin.h"
#include "data/Catalogue.h"
#include "job/ChoiceNames.h"
#include "job/ExportJob.h"
#include "job/ExtractClaim.h"
#include "job/SavedChoices.h"
#include "platform/Automation.h"
#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/MessageHost.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>

#include <cstdio>
#include <unistd.h>

namespace {

void tell(const QString &text)
{
    std::fprintf(stderr, "tallyport-export: %s\n", qPrintable(text));
}

// Boxes of the connection module and the settings, as lines on standard
// error; errors among them are counted.
class ConsoleMessages : public platform::MessageHost {
public:
    // Stands as the message host for as long as it lives, so it must be declared after anything
    // that can show a box and before the connection is opened.
    ConsoleMessages() { platform::setMessageHost(this); }
    ~ConsoleMessages() override { platform::setMessageHost(nullptr); }
    platform::MessageButton show(platform::MessageKind kind, const QString &, const QString &text,
                                 platform::MessageButtons buttons) override
    {
        tell(text);
        if (kind == platform::MessageKind::Error)
            ++errors;
        // Every box is answered with its first button, as no one is there to choose.
        return platform::firstButton(buttons);
    }
    int errors = 0;
};

// An amount with at least two decimals and at most four, a point between.
QString amountText(data::Currency total)
{
    const qint64 raw = total.raw;
    const qint64 whole = raw / data::Currency::kScale;
    qint64 fraction = (raw < 0 ? -raw : raw) % data::Currency::kScale;
    // The fraction is padded to four digits and trailing zeros are dropped down to two: "1200"
    // becomes "12", "1230" becomes "123", and "0000" becomes "00".
    QString digits = QStringLiteral("%1").arg(fraction, 4, 10, QLatin1Char('0'));
    while (digits.size() > 2 && digits.endsWith(u'0'))
        digits.chop(1);
    // A minus is added by hand only when the whole part is 0, since QString::number(0) carries no
    // sign; any other negative whole part brings its own.
    const QString sign = raw < 0 && whole == 0 ? QStringLiteral("-") : QString();
    return sign + QString::number(whole) + u'.' + digits;
}

// The choices of the command line over the saved ones; UsageError for an id
// or number the installation does not have.
ExtractChoices choicesOf(const CommandLine &cl, const SavedChoices &saved, const QList<Organisation> &organisations,
                         data::Table &funds)
{
    ExtractChoices c;
    std::tie(c.from, c.to) = cl.dateRange(platform::today());
    c.contributors = cl.contributors.value_or(saved.contributors);
    // Synod ids are checked only when the command line named them; saved synods go through
    // SynodIds against the loaded organisations instead.
    if (cl.contributors == ContributorsChoice::SelectedSynods) {
        for (const qint32 id : cl.synodIds) {
            const bool known = std::any_of(organisations.cbegin(), organisations.cend(),
                                           [id](const Organisation &o) { return o.id == id; });
            if (!known)
                throw UsageError(QStringLiteral("--contributors: no synod has the id %1").arg(id));
        }
        c.synods = cl.synodIds;
    } else if (c.contributors == ContributorsChoice::SelectedSynods) {
        c.synods = SynodIds(saved.synods, organisations);
    }
    switch (cl.funds) {
    case CommandLine::Funds::All:
        // All leaves c.funds as ExtractChoices constructs it.
        break;
    case CommandLine::Funds::Chosen: {
        if (!funds.active())
            funds.open();
        QSet<qint32> chosen;
        for (const qint32 number : cl.fundNumbers) {
            // Every number must be a key of the funds table, and the first unknown one stops the
            // run; repeated numbers fold into one entry of the set.
            if (!funds.findKey({number}))
                throw UsageError(QStringLiteral("--funds: no fund has the number %1").arg(number));
            chosen.insert(number);
        }
        c.funds = chosen;
        break;
    }
    case CommandLine::Funds::Saved:
        // Saved choices narrow the funds only when they were not saved as all funds.
        if (!saved.allFunds)
            c.funds = FundNumbers(saved.funds, funds);
        break;
    }
    c.organisationField = cl.field.value_or(saved.organisationField);
    return c;
}

bool isWritingFailure(const std::exception_ptr &failure)
{
    try {
        // Rethrows the stored failure only to test its type; any other type counts as a failure of
        // the data.
        std::rethrow_exception(failure);
    } catch (const platform::FileError &) {
        return true;
    } catch (const platform::automation::AutomationError &) {
        return true;   // the workbook's save
    } catch (...) {
    }
    return false;
}

} // namespace

int runExportCommand(const QStringList &arguments)
{
    CommandLine cl;
    try {
        // A parse error ends the run before anything is opened, with a hint to --help.
        cl = CommandLine::parse(arguments);
    } catch (const UsageError &e) {
        tell(e.message());
        std::fprintf(stderr, "Try 'tallyport-export --help'.\n");
        return kUsage;
    }
    // --help and --version answer on standard output and exit with kWritten, without touching the
    // installation.
    if (cl.help) {
        std::printf("%s", qPrintable(commandLineHelp()));
        return kWritten;
    }
    if (cl.version) {
        std::printf("tallyport-export %s\n", TALLYPORT_VERSION);
        return kWritten;
    }

    // The file first: a run that could not write it would be wasted.
    const QDate first = cl.dateRange(platform::today()).first;
    // %Y and %m are filled from the first day of the range, and the path is made absolute before
    // the checks below.
    const FileChoice file{QFileInfo(CommandLine::expandOutput(cl.output, first)).absoluteFilePath(), cl.fileType()};
    const QFileInfo target(file.path);
    if (!target.dir().exists()) {
        tell(QStringLiteral("cannot write %1: the folder %2 does not exist").arg(file.path, target.path()));
        return kCannotWrite;
    }
    if (target.isDir()) {
        tell(QStringLiteral("cannot write %1: it is a folder").arg(file.path));
        return kCannotWrite;
    }
    // An existing file without --force is refused here as well as in confirmOverwrite, so the run
    // does not start at all.
    if (target.exists() && !cl.force) {
        tell(QStringLiteral("%1 exists: give --force to replace it").arg(file.path));
        return kCannotWrite;
    }

    QString password;
    try {
        // The password is read before Interruption is installed, so Ctrl+C at the prompt still
        // ends the process at once.
        password = readPassword(cl.passwordFile, cl.user);
    } catch (const UsageError &e) {
        tell(e.message());
        return kUsage;
    }

    // From here on Ctrl+C asks the run to stop, which it does cleanly.
    const Interruption interruption;
    const auto stopped = [] {
        if (!Interruption::requested())
            return false;
        tell(QStringLiteral("interrupted: nothing was written"));
        return true;
    };
    ConsoleMessages messages;
    // FreeConnection runs on every return from here on, including the early ones after a failed
    // login.
    const auto disconnect = qScopeGuard([] { FreeConnection(); });
    GetConnection();
    // Errors while connecting arrive only as message boxes, so their count is the only sign that
    // the connection failed.
    if (messages.errors > 0)
        return kDataError;
    if (stopped())
        return kInterrupted;

    try {
        using namespace data::catalogue;
        data::Table users, permissions;
        bindToData(users, kUsers, kByUserName);
        bindToData(permissions, kPermissions);
        const UserLogin::Outcome outcome = UserLogin(users, permissions).check(cl.user, password);
        // Both tables are closed as soon as the check is made, whether or not it passed.
        users.close();
        permissions.close();
        if (outcome != UserLogin::Outcome::Permitted) {
            tell(UserLogin::refusalText(outcome));
            return kLoginRefused;
        }
        // The stored name is lowered the same way UserLogin lowers it for the lookup.
        SetCurrentUserName(LowerCaseAZ(cl.user));
    } catch (const platform::Error &e) {
        tell(e.message());
        return kDataError;
    }
    if (stopped())
        return kInterrupted;

    OwnExportTables own;
    ExtractClaim claim;
    CancelFlag cancel;
    ExportJob job(own.tables(), cancel);
    ExportRequest request;
    try {
        using namespace data::catalogue;
        data::Table levels, reports;
        bindToData(levels, kOrgLevels, kByParentID);
        bindToData(reports, kReports);
        const QList<Organisation> organisations = LoadOrganisations(own.organizations, levels);
        SettingsRecord record(reports, own.organizations, own.funds);
        const SavedChoices saved = SavedChoices::load(record, organisations);
        reports.close();
        // An unknown synod id or fund number leaves as UsageError and maps to kUsage, not
        // kDataError.
        request.choices = choicesOf(cl, saved, organisations, own.funds);
        // A cancel leaves no file: the old one stays as it was.
        request.keepCancelledFile = false;
        claim.setUpTable(own.extract);
    } catch (const UsageError &e) {
        tell(e.message());
        return kUsage;
    } catch (const platform::Error &e) {
        tell(e.message());
        return kDataError;
    }
    // The extract table goes however the run ends.
    const auto removeExtract = qScopeGuard([&] {
        try {
            claim.removeTable(own.extract);
        } catch (const platform::Error &e) {
            tell(e.message());
        }
    });

    if (stopped())
        return kInterrupted;

    ConsoleObserver::Settings settings;
    // The progress line needs standard error to be a terminal, so redirected output gets no escape
    // codes.
    settings.progressLine = !cl.quiet && ::isatty(STDERR_FILENO);
    settings.tellWaits = !cl.quiet;
    settings.force = cl.force;
    // The lambda reads the job's row count when called, so it must not outlive job; observer is
    // declared later and is destroyed first.
    ConsoleObserver observer(settings, cancel, [&job] { return job.builder().rowsAdded(); });
    observer.setFile(file);
    const ExportResult result = job.run(request, observer);
    // Clears the progress line before the summary or an error is printed.
    observer.finish();

    switch (result.outcome) {
    case ExportResult::Outcome::Complete:
        if (!cl.quiet)
            std::printf("%d rows, total %s, written to %s in %.2f s\n", result.rows, qPrintable(amountText(result.total)),
                        qPrintable(result.file.path), double(result.buildMs + result.writeMs) / 1000.0);
        return kWritten;
    case ExportResult::Outcome::Cancelled:
        // A refusal means the observer declined the file (the row limit or an overwrite without
        // --force), which is a writing problem and not an interruption.
        if (!observer.refusal().isEmpty()) {
            tell(observer.refusal());
            return kCannotWrite;
        }
        tell(QStringLiteral("interrupted: nothing was written"));
        return kInterrupted;
    case ExportResult::Outcome::Failed:
        break;
    }
    tell(result.message());
    // kCannotWrite is given only for a file or workbook error in the writing phase; every other
    // failure counts as a data error.
    return result.phase == ExportObserver::Phase::Writing && isWritingFailure(result.failure) ? kCannotWrite
                                                                                             : kDataError;
}
