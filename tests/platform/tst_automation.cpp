// Late-bound automation: variants and their type codes, calls by member name
// on a small test object, and the class registry.

#include "platform/Automation.h"

#include <QTest>

using namespace platform::automation;

// These let Variant and InvokeKind be used as QTest data columns and read back with QFETCH.
Q_DECLARE_METATYPE(platform::automation::Variant)
Q_DECLARE_METATYPE(platform::automation::InvokeKind)

namespace {

// An object with a few members, which keeps what it was asked and how.
class Probe : public Dispatch {
public:
    // Ids start at 1, so none equals the -1 that memberId returns for an unknown name.
    enum Member { AutoFit = 1, Name, Rename, Bump, Child, Fail };

    // One call as the probe received it: the member id, the kind, each argument's type code and
    // text in order, and the named-argument ids.
    struct Invocation {
        int id;
        InvokeKind kind;
        QList<quint16> types;
        QStringList values;
        QList<int> named;
    };

    QStringList lookups;              // every name looked up, as asked
    QList<Invocation> invocations;
    QString name = QStringLiteral("Sheet1");
    // byReferenceStringCopiedBack compares this address with the caller's own variable to show
    // that the server was given a copy.
    const QString *renameSaw = nullptr;   // the variable the server was handed

    // Records the name before matching, so unknown names are logged too, then searches the six
    // names without regard to case. Nothing is cached, so each call looks the name up again.
    int memberId(const QString &member) override
    {
        lookups.append(member);
        static const std::pair<const char *, Member> members[] = {
            {"AutoFit", AutoFit}, {"Name", Name}, {"Rename", Rename},
            {"Bump", Bump}, {"Child", Child}, {"Fail", Fail}};
        for (const auto &[text, id] : members)
            if (member.compare(QLatin1String(text), Qt::CaseInsensitive) == 0)
                return id;
        return -1;
    }

    // The call is logged before any action, so even Fail, which throws, counts as invoked. Object
    // arguments are logged as <object> because toString throws for them.
    Variant invoke(int id, InvokeKind kind, platform::automation::Arguments args, const QList<int> &named) override
    {
        Invocation record{id, kind, {}, {}, named};
        for (const Variant &a : args) {
            record.types.append(a.typeCode());
            record.values.append(a.type() == VarType::Dispatch ? QStringLiteral("<object>") : a.toString());
        }
        invocations.append(record);
        switch (id) {
        case Name:
            // A put takes its value from the last argument; every kind returns the current name.
            if (kind == InvokeKind::PropertyPut)
                name = args.back().toString();
            return Variant::string(name);
        case Rename:
            // Keeps the address it was handed, then prefixes the referenced string in place; the
            // caller sees the change only when the call copies it back.
            renameSaw = args[0].stringRef();
            *args[0].stringRef() = QStringLiteral("renamed from ") + *args[0].stringRef();
            return {};
        case Bump:
            return Variant::i4(args[0].toInt() + 1);
        case Child:
            return Variant::dispatch(std::make_shared<Probe>());
        case Fail:
            // The caller's catch receives this message unchanged, as the failures rows expect.
            throw AutomationError(QStringLiteral("The probe refuses."));
        default:
            return {};
        }
    }
};

// The variables that by-reference rows of a data table point at.
qint32 g_refNumber = 12;
// Both variables sit at namespace scope because a by-reference variant keeps a pointer, and the
// data rows are read after typesAndConversions_data has returned.
QString g_refText = QStringLiteral("Sheet1");

} // namespace

class TestAutomation : public QObject {
    Q_OBJECT
private slots:
    // Runs after each test function, so a server registered in one test is gone before the next
    // one starts.
    void cleanup()
    {
        unregisterServer(QStringLiteral("Test.Probe"));
        unregisterServer(QStringLiteral("Test.Nothing"));
    }

    void typesAndConversions_data()
    {
        QTest::addColumn<Variant>("variant");
        QTest::addColumn<int>("typeCode");
        QTest::addColumn<bool>("byRef");
        QTest::addColumn<QString>("text");   // "!" for a type mismatch
        QTest::addColumn<int>("number");      // used when numberOk
        QTest::addColumn<bool>("numberOk");
        QTest::addColumn<bool>("truth");

        // Expected type codes are 0 for empty, 2 for i2, 3 for i4, 11 for boolean, 8 for string
        // and 9 for an object; a by-reference variant adds 16384. Booleans convert to -1 and 0.
        QTest::addRow("empty") << Variant() << 0 << false << "" << 0 << true << false;
        QTest::addRow("16-bit") << Variant::i2(-4167) << 2 << false << "-4167" << -4167 << true << true;
        QTest::addRow("32-bit") << Variant::i4(56) << 3 << false << "56" << 56 << true << true;
        QTest::addRow("32-bit zero") << Variant::i4(0) << 3 << false << "0" << 0 << true << false;
        QTest::addRow("true is -1") << Variant::boolean(true) << 11 << false << "True" << -1 << true << true;
        QTest::addRow("false is 0") << Variant::boolean(false) << 11 << false << "False" << 0 << true << false;
        // A string converts to a number only when it holds a whole number, and surrounding spaces
        // are allowed; 16.0 is refused. TRUE gives truth even though it is not a number.
        QTest::addRow("string of a whole number") << Variant::string(" 16 ") << 8 << false << " 16 " << 16 << true << true;
        QTest::addRow("string of a version") << Variant::string("16.0") << 8 << false << "16.0" << 0 << false << false;
        QTest::addRow("string true") << Variant::string("TRUE") << 8 << false << "TRUE" << 0 << false << true;
        QTest::addRow("32-bit by reference") << Variant::byRef(&g_refNumber) << (3 | 16384) << true << "12" << 12 << true << true;
        QTest::addRow("string by reference") << Variant::byRef(&g_refText) << (8 | 16384) << true << "Sheet1" << 0 << false << false;
        QTest::addRow("object") << Variant::dispatch(std::make_shared<Probe>()) << 9 << false << "!" << 0 << false << false;
    }

    void typesAndConversions()
    {
        QFETCH(Variant, variant);
        QFETCH(int, typeCode);
        QFETCH(bool, byRef);
        QFETCH(QString, text);
        QFETCH(int, number);
        QFETCH(bool, numberOk);
        QFETCH(bool, truth);

        QCOMPARE(int(variant.typeCode()), typeCode);
        QCOMPARE(variant.isByRef(), byRef);
        // type() drops the by-reference bit: the row code 3|16384 is expected to give 3.
        QCOMPARE(int(variant.type()), typeCode & ~int(kByRefFlag));
        QCOMPARE(variant.isEmpty(), typeCode == 0);
        if (text == u"!")
            QVERIFY_THROWS_EXCEPTION(AutomationError, variant.toString());
        else
            QCOMPARE(variant.toString(), text);
        if (numberOk) {
            QCOMPARE(variant.toInt(), number);
            QCOMPARE(variant.toBool(), truth);
        } else {
            QVERIFY_THROWS_EXCEPTION(AutomationError, variant.toInt());
            if (truth)
                QCOMPARE(variant.toBool(), true);
        }
        // Only an object variant yields a dispatch target; every other row must throw.
        if (variant.type() == VarType::Dispatch)
            QVERIFY(variant.toDispatch() != nullptr);
        else
            QVERIFY_THROWS_EXCEPTION(AutomationError, variant.toDispatch());
    }

    // A by-reference variant reads the caller's variable as it is now, and
    // only a by-reference string gives a place to write back.
    void byReferenceFollowsTheVariable()
    {
        qint32 row = 1;
        QString sheet = QStringLiteral("Sheet1");
        const Variant rowRef = Variant::byRef(&row);
        const Variant sheetRef = Variant::byRef(&sheet);
        // The variables change after the variants are made, and the reads see the new values, so
        // the variants hold the variables' addresses.
        row = 7;
        sheet = QStringLiteral("Gifts");
        QCOMPARE(rowRef.toInt(), 7);
        QCOMPARE(sheetRef.toString(), QStringLiteral("Gifts"));
        QCOMPARE(sheetRef.stringRef(), &sheet);
        QCOMPARE(rowRef.stringRef(), nullptr);
        QCOMPARE(Variant::string(sheet).stringRef(), nullptr);
        // A dispatch variant that wraps no object also throws when asked for its target.
        QVERIFY_THROWS_EXCEPTION(AutomationError, Variant::dispatch(nullptr).toDispatch());
    }

    // The name is looked up on every call, as written by the caller, and
    // found without regard to case.
    void nameLookedUpOnEveryCall()
    {
        Probe probe;
        call(probe, QStringLiteral("Autofit"), InvokeKind::Method);
        call(probe, QStringLiteral("AUTOFIT"), InvokeKind::Method);
        call(probe, QStringLiteral("AutoFit"), InvokeKind::Method);
        // Each spelling reaches memberId as written and each resolves to AutoFit, so three calls
        // mean three lookups.
        QCOMPARE(probe.lookups, (QStringList{"Autofit", "AUTOFIT", "AutoFit"}));
        QCOMPARE(probe.invocations.size(), 3);
        for (const Probe::Invocation &i : std::as_const(probe.invocations))
            QCOMPARE(i.id, int(Probe::AutoFit));
    }

    void invokeKinds_data()
    {
        QTest::addColumn<InvokeKind>("kind");
        QTest::addColumn<int>("flag");
        QTest::addColumn<QList<int>>("named");
        // The flag column is the integer each kind is expected to carry: 1 for method, 2 for get,
        // 3 for both, 4 for put. Only a put names its value, with id -3.
        QTest::addRow("method") << InvokeKind::Method << 1 << QList<int>{};
        QTest::addRow("property get") << InvokeKind::PropertyGet << 2 << QList<int>{};
        QTest::addRow("get or method") << InvokeKind::GetOrMethod << 3 << QList<int>{};
        QTest::addRow("property put") << InvokeKind::PropertyPut << 4 << QList<int>{-3};
    }

    // The kind reaches the object unchanged, the arguments in the caller's
    // order with their types, and a put names its value -3.
    void invokeKinds()
    {
        QFETCH(InvokeKind, kind);
        QFETCH(int, flag);
        QFETCH(QList<int>, named);
        Probe probe;
        qint32 row = 3;
        // The lower-case name resolves to Name; the by-reference row arrives with type 3|16384 and
        // text 3.
        call(probe, QStringLiteral("name"), kind,
             {Variant::byRef(&row), Variant::i4(1), Variant::string(QStringLiteral("Roof Fund"))});
        QCOMPARE(probe.invocations.size(), 1);
        const Probe::Invocation &i = probe.invocations.first();
        QCOMPARE(i.id, int(Probe::Name));
        QCOMPARE(int(i.kind), flag);
        QCOMPARE(i.types, (QList<quint16>{3 | 16384, 3, 8}));
        QCOMPARE(i.values, (QStringList{"3", "1", "Roof Fund"}));
        QCOMPARE(i.named, named);
        // Only a put changes the name, to the last argument, Roof Fund.
        QCOMPARE(probe.name, kind == InvokeKind::PropertyPut ? QStringLiteral("Roof Fund") : QStringLiteral("Sheet1"));
    }

    // The server writes into a copy of its own; the caller's variable gets
    // what it wrote once the call is over.
    void byReferenceStringCopiedBack()
    {
        Probe probe;
        QString path = QStringLiteral("/tmp/gifts.xls");
        const QString before = path;
        // After the call, path holds "renamed from" plus its old text. The logged value is the old
        // text, since the probe logs before it writes.
        call(probe, QStringLiteral("Rename"), InvokeKind::Method, {Variant::byRef(&path)});
        QCOMPARE(path, QStringLiteral("renamed from ") + before);
        QVERIFY(probe.renameSaw != nullptr);
        // A different address from path shows that the server wrote into its own copy.
        QVERIFY(probe.renameSaw != &path);
        QCOMPARE(probe.invocations.first().types, QList<quint16>{8 | 16384});
        QCOMPARE(probe.invocations.first().values, QStringList{before});
    }

    void results()
    {
        auto probe = std::make_shared<Probe>();
        // call also takes a shared pointer, and Bump turns i2 41 into 42.
        QCOMPARE(call(probe, QStringLiteral("Bump"), InvokeKind::GetOrMethod, {Variant::i2(41)}).toInt(), 42);
        QCOMPARE(call(probe, QStringLiteral("Name"), InvokeKind::GetOrMethod).toString(), QStringLiteral("Sheet1"));
        const DispatchRef child = call(probe, QStringLiteral("Child"), InvokeKind::GetOrMethod).toDispatch();
        // Child hands back a new Probe, not the one that was called.
        QVERIFY(child && child != probe);
        QVERIFY(call(probe, QStringLiteral("AutoFit"), InvokeKind::Method).isEmpty());
    }

    void failures_data()
    {
        QTest::addColumn<bool>("nullTarget");
        QTest::addColumn<QString>("member");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("invoked");
        // An unknown name fails at lookup, so invoke is never reached. Fail reaches invoke once
        // and its own message passes through. A null target fails with no invoke.
        QTest::addRow("unknown name") << false << "Autofitt" << "Unknown name: Autofitt." << 0;
        QTest::addRow("server's description") << false << "Fail" << "The probe refuses." << 1;
        QTest::addRow("no object") << true << "Version"
                                   << "Variant does not reference an automation object." << 0;
    }

    void failures()
    {
        QFETCH(bool, nullTarget);
        QFETCH(QString, member);
        QFETCH(QString, message);
        QFETCH(int, invoked);
        auto probe = std::make_shared<Probe>();
        QString raised;
        try {
            // If nothing throws, raised stays empty and the comparison with message fails.
            call(nullTarget ? DispatchRef() : DispatchRef(probe), member, InvokeKind::GetOrMethod);
        } catch (const AutomationError &e) {
            raised = e.message();
        }
        QCOMPARE(raised, message);
        QCOMPARE(probe->invocations.size(), invoked);
    }

    // A registered name gives a new object from its factory, found without
    // regard to case; any other name fails as a missing application does.
    void createOleObject()
    {
        int made = 0;
        // The factory counts its calls; each successful create runs it once.
        registerServer(QStringLiteral("Test.Probe"), [&made] {
            ++made;
            return std::make_shared<Probe>();
        });
        // Prog ids match without regard to case, and each create gives a distinct object.
        const DispatchRef first = CreateOleObject(QStringLiteral("test.probe"));
        const DispatchRef second = CreateOleObject(QStringLiteral("Test.Probe"));
        QVERIFY(first && second && first != second);
        QCOMPARE(made, 2);
        QVERIFY(dynamic_cast<Probe *>(first.get()) != nullptr);

        auto messageOf = [](const QString &progId) {
            try {
                CreateOleObject(progId);
            } catch (const AutomationError &e) {
                return e.message();
            }
            return QStringLiteral("created");
        };
        QCOMPARE(messageOf(QStringLiteral("Test.Unknown")), QStringLiteral("Invalid class string"));
        // A factory that returns no object fails with its own message, distinct from the one for
        // an unregistered name.
        registerServer(QStringLiteral("Test.Nothing"), [] { return DispatchRef(); });
        QCOMPARE(messageOf(QStringLiteral("Test.Nothing")), QStringLiteral("Server execution failed"));
        // Unregistering also ignores case, and afterwards the name is unknown. made stays 2
        // because the Test.Probe factory ran for neither failed create.
        unregisterServer(QStringLiteral("TEST.PROBE"));
        QCOMPARE(messageOf(QStringLiteral("Test.Probe")), QStringLiteral("Invalid class string"));
        QCOMPARE(made, 2);
    }
};

QTEST_GUILESS_MAIN(TestAutomation)
#include "tst_automation.moc"
