// The options of tallyport-export: what each gives, and the usage errors
// that name what was wrong, before anything of the installation is read.

#include "cli/CommandLine.h"

#include <QTest>

class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    void parsed_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("expected");   // a summary of what was parsed
        const QStringList base{"--user", "office", "--output", "g.csv"};
        QTest::addRow("nothing but user and output: saved choices")
            << base << "office g.csv csv from- to- funds=saved contributors- field-";
        QTest::addRow("a month") << base + QStringList{"--month", "2024-02"}
                                 << "office g.csv csv from2024-02-01 to2024-02-29 funds=saved contributors- field-";
        QTest::addRow("from and to, with equals signs")
            << QStringList{"--user=Office", "--output=g.xls", "--from=2023-01-01", "--to=2023-12-31"}
            << "Office g.xls xls from2023-01-01 to2023-12-31 funds=saved contributors- field-";
        QTest::addRow("all funds, people") << base + QStringList{"--funds", "all", "--contributors", "people"}
                                           << "office g.csv csv from- to- funds=all contributors2 field-";
        QTest::addRow("chosen funds once each, synods")
            << base + QStringList{"--funds", "12,40,12", "--contributors", "synods:7,9"}
            << "office g.csv csv from- to- funds=12,40 contributors1:7,9 field-";
        QTest::addRow("all synods and a field") << base + QStringList{"--contributors", "all-synods", "--field", "3"}
                                                << "office g.csv csv from- to- funds=saved contributors0 field4";
        QTest::addRow("field names") << base + QStringList{"--field", "Envelope"}
                                     << "office g.csv csv from- to- funds=saved contributors- field1";
        QTest::addRow("type over the extension") << QStringList{"-u", "office", "-o", "gifts.dat", "-t", "htm", "-f", "-q"}
                                                 << "office gifts.dat htm from- to- funds=saved contributors- field- force quiet";
    }
    void parsed()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, expected);
        const CommandLine c = CommandLine::parse(args);
        QString funds = QStringLiteral("saved");
        if (c.funds == CommandLine::Funds::All)
            funds = QStringLiteral("all");
        else if (c.funds == CommandLine::Funds::Chosen) {
            QStringList n;
            for (qint32 f : c.fundNumbers)
                n << QString::number(f);
            funds = n.join(u',');
        }
        QString contributors = QStringLiteral("-");
        if (c.contributors) {
            contributors = QString::number(int(*c.contributors));
            if (*c.contributors == ContributorsChoice::SelectedSynods) {
                QStringList n;
                for (qint32 id : c.synodIds)
                    n << QString::number(id);
                contributors += u':' + n.join(u',');
            }
        }
        QString summary = QStringLiteral("%1 %2 %3 from%4 to%5 funds=%6 contributors%7 field%8")
                              .arg(c.user, c.output, QString::fromLatin1(fileTypeInfo(c.fileType()).extension + 1),
                                   c.from ? c.from->toString(Qt::ISODate) : QStringLiteral("-"),
                                   c.to ? c.to->toString(Qt::ISODate) : QStringLiteral("-"), funds, contributors,
                                   c.field ? QString::number(*c.field) : QStringLiteral("-"));
        if (c.force)
            summary += QStringLiteral(" force");
        if (c.quiet)
            summary += QStringLiteral(" quiet");
        QCOMPARE(summary, expected);
    }

    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("named");   // what the message must name
        const QStringList base{"--user", "office", "--output", "g.csv"};
        QTest::addRow("unknown option") << base + QStringList{"--colour", "red"} << "--colour";
        QTest::addRow("password as an option") << base + QStringList{"--password", "secret"} << "password";
        QTest::addRow("password as -p") << base + QStringList{"-p", "secret"} << "password";
        QTest::addRow("password with equals") << base + QStringList{"--password=secret"} << "password";
        QTest::addRow("no user") << QStringList{"--output", "g.csv"} << "--user";
        QTest::addRow("no output") << QStringList{"--user", "office"} << "--output";
        QTest::addRow("value missing") << QStringList{"--user", "office", "--output"} << "--output";
        QTest::addRow("impossible date") << base + QStringList{"--from", "2024-02-30", "--to", "2024-03-01"} << "2024-02-30";
        QTest::addRow("not a date") << base + QStringList{"--from", "1/2/2024", "--to", "2024-03-01"} << "1/2/2024";
        QTest::addRow("reversed dates") << base + QStringList{"--from", "2024-03-02", "--to", "2024-03-01"} << "after";
        QTest::addRow("from without to") << base + QStringList{"--from", "2024-03-02"} << "--to";
        QTest::addRow("month and from") << base + QStringList{"--month", "2024-02", "--from", "2024-01-01", "--to", "2024-01-02"}
                                        << "--month";
        QTest::addRow("bad month") << base + QStringList{"--month", "2024-13"} << "2024-13";
        QTest::addRow("fund not a number") << base + QStringList{"--funds", "12,x"} << "x";
        QTest::addRow("contributors unknown") << base + QStringList{"--contributors", "everyone"} << "everyone";
        QTest::addRow("synod id not a number") << base + QStringList{"--contributors", "synods:7,seven"} << "seven";
        QTest::addRow("field unknown") << base + QStringList{"--field", "6"} << "6";
        QTest::addRow("type unknown") << base + QStringList{"--type", "pdf"} << "pdf";
        QTest::addRow("no type to be told") << QStringList{"-u", "office", "-o", "gifts"} << "--type";
        QTest::addRow("flag with a value") << base + QStringList{"--force=yes"} << "--force";
    }
    void usageErrors()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, named);
        try {
            CommandLine::parse(args);
            QFAIL("no usage error");
        } catch (const UsageError &e) {
            QVERIFY2(e.message().contains(named), qPrintable(e.message()));
            QVERIFY2(!e.message().contains(u"secret"), qPrintable(e.message()));
        }
    }

    void helpAndVersionNeedNothingElse()
    {
        QVERIFY(CommandLine::parse({QStringLiteral("--help")}).help);
        QVERIFY(CommandLine::parse({QStringLiteral("--version")}).version);
    }

    void output_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("expected");
        QTest::addRow("year and month") << "/x/gifts-%Y-%m.csv" << "/x/gifts-2024-02.csv";
        QTest::addRow("percent kept") << "/x/100%%-%Y.csv" << "/x/100%-2024.csv";
        QTest::addRow("other letters left") << "/x/%d-%Y%m.csv" << "/x/%d-202402.csv";
        QTest::addRow("percent at the end") << "/x/a%" << "/x/a%";
    }
    void output()
    {
        QFETCH(QString, output);
        QFETCH(QString, expected);
        QCOMPARE(CommandLine::expandOutput(output, QDate(2024, 2, 1)), expected);
    }

    void defaultRangeIsThePreviousMonth()
    {
        const CommandLine c = CommandLine::parse({"-u", "office", "-o", "g.csv"});
        QCOMPARE(c.dateRange(QDate(2024, 3, 15)), std::pair(QDate(2024, 2, 1), QDate(2024, 2, 29)));
        QCOMPARE(c.dateRange(QDate(2025, 1, 1)), std::pair(QDate(2024, 12, 1), QDate(2024, 12, 31)));
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
