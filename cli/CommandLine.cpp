/*
 * Turns the export tool's arguments into a CommandLine, checks how the options combine, and later
 * yields the date range, file type and output path from it. parse reads the arguments once, from
 * left to right. Each option either carries its value as --name=value or takes the next argument
 * as its value. Bad dates, months, number lists and names throw UsageError. After the loop, help
 * and version return at once; otherwise the rules across options are checked. dateRange, fileType
 * and expandOutput work on the parsed result, and commandLineHelp gives the usage text.
 */
#include "cli/CommandLine.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace {

// An option and its value, as --name=value or --name value.
struct Argument {
    QString name;
    // Set only for the --name=value form; when empty, value() takes the next argument instead.
    std::optional<QString> value;
};

// Needs both checks: the pattern asks for exactly four, two and two digits, and the date must
// exist, so 2023-02-30 fits the pattern but still throws.
QDate isoDate(const QString &option, const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    const QDate date = QDate::fromString(text, Qt::ISODate);
    if (!form.match(text).hasMatch() || !date.isValid())
        throw UsageError(QStringLiteral("%1: \"%2\" is not a date (YYYY-MM-DD)").arg(option, text));
    return date;
}

// Splits on commas and trims each part; an empty part such as the middle one in "1,,2" fails toInt
// and throws. Repeats are dropped and the first order is kept, so "3, 1,3" gives [3, 1].
QList<qint32> numbers(const QString &option, const QString &text, const QString &what)
{
    QList<qint32> out;
    for (const QString &part : text.split(u',')) {
        bool ok = false;
        const qint32 n = part.trimmed().toInt(&ok);
        if (!ok)
            throw UsageError(QStringLiteral("%1: \"%2\" is not a %3").arg(option, part, what));
        if (!out.contains(n))
            out.append(n);
    }
    return out;
}

// Checked on the name before '=', so --password=x is refused as well.
bool isPasswordOption(const QString &name)
{
    return name == u"--password" || name == u"-p" || name == u"--pass" || name == u"--passwd";
}

} // namespace

CommandLine CommandLine::parse(const QStringList &arguments)
{
    CommandLine c;
    bool month = false;
    // i is also moved forward inside value() when an option takes the next argument, so that
    // argument is never read as an option.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        Argument a;
        const QString &arg = arguments.at(i);
        const qsizetype equals = arg.indexOf(u'=');
        // Only arguments starting with "--" are split at '=', so "-u=bob" stays whole and ends as
        // an unknown option.
        a.name = arg.startsWith(QLatin1String("--")) && equals > 0 ? arg.left(equals) : arg;
        if (arg.startsWith(QLatin1String("--")) && equals > 0)
            a.value = arg.mid(equals + 1);
        if (isPasswordOption(a.name))
            throw UsageError(QStringLiteral("a password is never taken on the command line, where other users "
                                            "can see it: type it when asked, give it on standard input, or "
                                            "name a file with --password-file"));
        // Takes the next argument whatever it looks like, so "--user --quiet" sets user to
        // "--quiet" and nothing turns quiet on.
        const auto value = [&]() -> QString {
            if (a.value)
                return *a.value;
            if (i + 1 >= arguments.size())
                throw UsageError(QStringLiteral("%1 needs a value").arg(a.name));
            return arguments.at(++i);
        };
        // A flag given as a separate word, as in "--force yes", leaves "yes" to the next pass,
        // where it throws as an unknown option.
        const auto noValue = [&] {
            if (a.value)
                throw UsageError(QStringLiteral("%1 takes no value").arg(a.name));
        };
        // A repeated option overwrites the earlier one; for example, the last --funds wins.
        if (a.name == u"--help" || a.name == u"-h") {
            noValue();
            c.help = true;
        } else if (a.name == u"--version") {
            noValue();
            c.version = true;
        } else if (a.name == u"--user" || a.name == u"-u") {
            c.user = value();
        } else if (a.name == u"--password-file") {
            c.passwordFile = value();
        } else if (a.name == u"--output" || a.name == u"-o") {
            c.output = value();
        } else if (a.name == u"--from") {
            c.from = isoDate(a.name, value());
        } else if (a.name == u"--to") {
            c.to = isoDate(a.name, value());
        } else if (a.name == u"--month") {
            const QString text = value();
            static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{2}$"));
            // The month is parsed as its first day. For 2024-02, from is 2024-02-01 and to is
            // 2024-03-01 less one day, which is 2024-02-29.
            const QDate first = QDate::fromString(text + QStringLiteral("-01"), Qt::ISODate);
            if (!form.match(text).hasMatch() || !first.isValid())
                throw UsageError(QStringLiteral("--month: \"%1\" is not a month (YYYY-MM)").arg(text));
            c.from = first;
            c.to = first.addMonths(1).addDays(-1);
            month = true;
        } else if (a.name == u"--funds") {
            const QString text = value();
            // Only the exact word "all" picks every fund; any other text must be a number list.
            if (text == u"all") {
                c.funds = Funds::All;
            } else {
                c.funds = Funds::Chosen;
                c.fundNumbers = numbers(a.name, text, QStringLiteral("fund number"));
            }
        } else if (a.name == u"--contributors") {
            const QString text = value();
            if (text == u"people") {
                c.contributors = ContributorsChoice::People;
            } else if (text == u"all-synods") {
                c.contributors = ContributorsChoice::AllSynods;
            } else if (text.startsWith(QLatin1String("synods:"))) {
                c.contributors = ContributorsChoice::SelectedSynods;
                // mid(7) drops "synods:". A bare "synods:" leaves "", whose one empty part throws
                // in numbers.
                c.synodIds = numbers(a.name, text.mid(7), QStringLiteral("synod id"));
            } else {
                throw UsageError(QStringLiteral("--contributors: \"%1\" is none of people, all-synods, "
                                                "synods:ID,ID")
                                     .arg(text));
            }
        } else if (a.name == u"--field") {
            const QString text = value();
            static const QStringList names{QStringLiteral("pin"), QStringLiteral("envelope"), QStringLiteral("1"),
                                           QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
                                           QStringLiteral("5")};
            // Case does not matter. The index becomes the field: pin gives 0, envelope 1, and "1"
            // to "5" give 2 to 6.
            const qsizetype item = names.indexOf(text.toLower());
            if (item < 0)
                throw UsageError(QStringLiteral("--field: \"%1\" is none of pin, envelope, 1 to 5").arg(text));
            c.field = int(item);
        } else if (a.name == u"--type" || a.name == u"-t") {
            const QString text = value();
            c.type = fileTypeFromExtension(text);
            if (!c.type)
                throw UsageError(QStringLiteral("--type: \"%1\" is none of csv, txt, htm, xls").arg(text));
        } else if (a.name == u"--force" || a.name == u"-f") {
            noValue();
            c.force = true;
        } else if (a.name == u"--quiet" || a.name == u"-q") {
            noValue();
            c.quiet = true;
        } else {
            throw UsageError(QStringLiteral("unknown option \"%1\"").arg(arg));
        }
    }
    // Help and version skip the required-option checks, but a bad option earlier in the loop has
    // already thrown.
    if (c.help || c.version)
        return c;
    // --month fills the same from and to fields, so the conflict is found by searching the raw
    // arguments. This catches --from and --to=… whether they come before or after --month.
    if (month && arguments.filter(QRegularExpression(QStringLiteral("^--(from|to)\\b"))).size() > 0)
        throw UsageError(QStringLiteral("--month cannot be given with --from or --to"));
    // Only one of the two was given.
    if (c.from.has_value() != c.to.has_value())
        throw UsageError(c.from ? QStringLiteral("--from needs --to") : QStringLiteral("--to needs --from"));
    // Equal dates pass: a one-day range is allowed.
    if (c.from && *c.from > *c.to)
        throw UsageError(QStringLiteral("--from %1 is after --to %2")
                             .arg(c.from->toString(Qt::ISODate), c.to->toString(Qt::ISODate)));
    if (c.user.isEmpty())
        throw UsageError(QStringLiteral("--user is missing"));
    if (c.output.isEmpty())
        throw UsageError(QStringLiteral("--output is missing"));
    // Called only so that it can throw; the result is thrown away.
    c.fileType();   // a type must be known before anything is done
    return c;
}

std::pair<QDate, QDate> CommandLine::dateRange(const QDate &today) const
{
    // After parse, from and to are either both set or both empty.
    if (from && to)
        return {*from, *to};
    return DefaultDateRange(today);
}

FileType CommandLine::fileType() const
{
    // An explicit --type wins over the extension, so output gifts.csv with --type xls gives xls.
    if (type)
        return *type;
    // The suffix is what follows the last dot, so "a.tar.csv" gives "csv".
    const QString suffix = QFileInfo(output).suffix();
    if (const std::optional<FileType> t = fileTypeFromExtension(suffix))
        return *t;
    throw UsageError(QStringLiteral("cannot tell the file type of \"%1\" from its extension: give --type "
                                    "csv, txt, htm or xls")
                         .arg(output));
}

// Expands %Y to the unpadded year, %m to the two-digit month and %% to %. Any other %x is kept as
// it stands. For example, "gifts-%Y-%m.csv" with 2024-03-01 gives "gifts-2024-03.csv".
QString CommandLine::expandOutput(const QString &output, const QDate &first)
{
    QString out;
    for (qsizetype i = 0; i < output.size(); ++i) {
        const QChar c = output.at(i);
        // A lone % at the very end is copied as it is.
        if (c != u'%' || i + 1 == output.size()) {
            out += c;
            continue;
        }
        const QChar next = output.at(++i);
        if (next == u'Y')
            out += QString::number(first.year());
        else if (next == u'm')
            out += QStringLiteral("%1").arg(first.month(), 2, 10, QLatin1Char('0'));
        else if (next == u'%')
            out += u'%';
        else
            out += c, out += next;
    }
    return out;
}

// Fixed text that lists the options parse accepts; an option added to parse needs a line here too.
QString commandLineHelp()
{
    return QStringLiteral(
        "Usage: tallyport-export --user NAME --output PATH [choices] [--type csv|txt|htm|xls] [--force] [--quiet]\n"
        "\n"
        "Exports the suite's gift lines as Tallyport's window does, without a window. Choices not given\n"
        "are the user's saved choices, and the dates the previous month.\n"
        "\n"
        "  -u, --user NAME            the suite user, who must hold permission 307\n"
        "      --password-file FILE   read the password from FILE (readable by its owner only);\n"
        "                             otherwise it is asked for on the terminal, or read from\n"
        "                             standard input when that is not a terminal\n"
        "  -o, --output PATH          the file to write; %Y and %m stand for the year and month\n"
        "                             of the range's first day\n"
        "      --from DATE --to DATE  the range of gift dates, both included (YYYY-MM-DD)\n"
        "      --month YYYY-MM        the whole of one month\n"
        "      --funds all|N,N,...    every fund, or these fund numbers\n"
        "      --contributors people|all-synods|synods:ID,ID\n"
        "                             whose gifts: the People module, every organisation, or the\n"
        "                             synods of these organisation ids and those beneath them\n"
        "      --field pin|envelope|1|2|3|4|5\n"
        "                             the organisation field that holds the congregation number\n"
        "  -t, --type csv|txt|htm|xls the file type; by default the output's extension\n"
        "  -f, --force                replace an existing file\n"
        "  -q, --quiet                print nothing but errors\n"
        "  -h, --help                 print this help\n"
        "      --version              print the version\n"
        "\n"
        "Exit status: 0 written, 1 usage, 2 login refused, 3 installation or data error,\n"
        "4 cannot write the file, 130 interrupted.\n");
}
