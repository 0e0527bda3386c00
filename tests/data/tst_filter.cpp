// Filters on a real table file: the SQL a filter becomes, and the records
// that SQL selects next to the same condition checked record by record, for
// chains of up to 100,000 conditions and for nesting at the engine's limits.

#include "SanitizerEngineMemory.h"
#include "TableFixture.h"
#include "data/Filter.h"

#include <QRandomGenerator>
#include <QTest>

#include <functional>
#include <iterator>
#include <optional>
#include <vector>

namespace {

// Before the first table opens, which is when the engine takes it.
const bool engineMemoryInstalled = installSanitizerEngineMemory();

using Truth = std::optional<bool>;   // empty: SQL's unknown, which a filter never selects

// One record of the table the filters run on.
struct Member {
    int id = 0;
    std::optional<qint64> num;
    std::optional<QString> name;    // a String field
    std::optional<QString> notes;   // a Memo field
};

// Numbers, names in two cases and notes, each missing now and then.
QList<Member> members()
{
    QList<Member> out;
    for (int i = 1; i <= 240; ++i) {
        Member m;
        m.id = i;
        if (i % 17)
            m.num = (i * 7) % 60;
        if (i % 19)
            m.name = QStringLiteral("%1%2").arg(i % 3 ? QLatin1Char('n') : QLatin1Char('N')).arg(i % 80);
        if (i % 13)
            m.notes = QStringLiteral("x%1").arg(i % 90);
        out << m;
    }
    return out;
}

// A condition as a person types it, with the truth it has for a record.
struct Cond {
    enum Kind { Compare, Not, And, Or };
    Kind kind = Compare;
    bool parens = false;   // written in parentheses the precedence does not need
    QString text;                                      // Compare
    std::function<Truth(const Member &)> truth;        // Compare
    std::vector<Cond> items;                           // Not: one; And, Or: one or more

    static Cond list(Kind kind, std::vector<Cond> items)
    {
        Cond c;
        c.kind = kind;
        c.items = std::move(items);
        return c;
    }
    static Cond negated(Cond item) { return list(Not, {std::move(item)}); }
    Cond inParens() &&
    {
        parens = true;
        return std::move(*this);
    }
};

Truth truthOf(const Cond &c, const Member &m)
{
    if (c.kind == Cond::Compare)
        return c.truth(m);
    if (c.kind == Cond::Not) {
        const Truth t = truthOf(c.items.front(), m);
        return t ? Truth(!*t) : t;
    }
    // AND is false once one operand is false, OR true once one is true;
    // otherwise an unknown operand makes the whole unknown.
    const bool decisive = c.kind == Cond::Or;
    bool unknown = false;
    for (const Cond &item : c.items) {
        const Truth t = truthOf(item, m);
        if (!t)
            unknown = true;
        else if (*t == decisive)
            return decisive;
    }
    return unknown ? Truth() : Truth(!decisive);
}

QString textOf(const Cond &c, Cond::Kind context)
{
    QString out;
    switch (c.kind) {
    case Cond::Compare:
        out = c.text;
        break;
    case Cond::Not:
        out = QStringLiteral("not ") + textOf(c.items.front(), Cond::Not);
        break;
    case Cond::And:
    case Cond::Or:
        for (const Cond &item : c.items) {
            if (!out.isEmpty())
                out += c.kind == Cond::And ? QLatin1String(" and ") : QLatin1String(" OR ");
            out += textOf(item, c.kind);
        }
        break;
    }
    const bool needed = (c.kind == Cond::Or && (context == Cond::And || context == Cond::Not))
                        || (c.kind == Cond::And && context == Cond::Not);
    return needed || c.parens ? QLatin1Char('(') + out + QLatin1Char(')') : out;
}

QString textOf(const Cond &c)
{
    return textOf(c, Cond::Or);
}

// The records the condition holds for, in number order.
QList<int> selectedBy(const Cond &c, const QList<Member> &records)
{
    QList<int> ids;
    for (const Member &m : records) {
        const Truth t = truthOf(c, m);
        if (t && *t)
            ids << m.id;
    }
    return ids;
}

// A comparison operator, read once from its text: a chain of a hundred
// thousand conditions is checked against every record.
enum class Op { Equal, NotEqual, Less, LessOrEqual, Greater, GreaterOrEqual };

Op opOf(const QString &op)
{
    if (op == QLatin1String("="))
        return Op::Equal;
    if (op == QLatin1String("<>"))
        return Op::NotEqual;
    if (op == QLatin1String("<"))
        return Op::Less;
    if (op == QLatin1String("<="))
        return Op::LessOrEqual;
    if (op == QLatin1String(">"))
        return Op::Greater;
    return Op::GreaterOrEqual;
}

template<typename T>
Truth compared(const T &a, Op op, const T &b)
{
    switch (op) {
    case Op::Equal: return a == b;
    case Op::NotEqual: return a != b;
    case Op::Less: return a < b;
    case Op::LessOrEqual: return a <= b;
    case Op::Greater: return a > b;
    case Op::GreaterOrEqual: break;
    }
    return a >= b;
}

QString quotedText(const QString &text)
{
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
}

// "Num op value", or "value op Num" with the value first; the number may be
// written as text, which the field's type converts.
Cond numberIs(const QString &op, qint64 value, bool valueFirst = false, bool asText = false)
{
    Cond c;
    const QString literal = asText ? quotedText(QString::number(value)) : QString::number(value);
    c.text = valueFirst ? literal + QLatin1Char(' ') + op + QLatin1String(" num")
                        : QStringLiteral("Num ") + op + QLatin1Char(' ') + literal;
    c.truth = [=, op = opOf(op)](const Member &m) {
        if (!m.num)
            return Truth();
        return valueFirst ? compared(value, op, *m.num) : compared(*m.num, op, value);
    };
    return c;
}

// A text field compared with case, the value first or last.
Cond textIs(const char *field, const QString &op, const QString &value, bool valueFirst = false)
{
    Cond c;
    const bool name = qstrcmp(field, "Name") == 0;
    c.text = valueFirst ? quotedText(value) + QLatin1Char(' ') + op + QLatin1Char(' ') + QLatin1String(field)
                        : QLatin1String(field) + QLatin1Char(' ') + op + QLatin1Char(' ') + quotedText(value);
    c.truth = [=, op = opOf(op)](const Member &m) {
        const std::optional<QString> &v = name ? m.name : m.notes;
        if (!v)
            return Truth();
        return valueFirst ? compared(value, op, *v) : compared(*v, op, value);
    };
    return c;
}

// "field IS [NOT] NULL", or the same as "field = NULL" and "field <> NULL".
Cond nullTest(const char *field, bool negate, bool asComparison)
{
    Cond c;
    const QString f = QLatin1String(field);
    c.text = asComparison ? f + (negate ? QLatin1String(" <> NULL") : QLatin1String(" = null"))
                          : f + (negate ? QLatin1String(" IS NOT NULL") : QLatin1String(" is null"));
    c.truth = [f, negate](const Member &m) {
        const bool missing = f == QLatin1String("Num") ? !m.num
                             : f == QLatin1String("Name") ? !m.name : !m.notes;
        return Truth(missing != negate);
    };
    return c;
}

QString someName(QRandomGenerator &rng, int spread)
{
    return QStringLiteral("%1%2").arg(rng.bounded(2) ? QLatin1Char('n') : QLatin1Char('N')).arg(rng.bounded(spread));
}

// A condition that holds for few records: one of `spread` values, in any of
// the fields, written in any of the ways the grammar takes.
Cond rare(QRandomGenerator &rng, int spread)
{
    switch (rng.bounded(8)) {
    case 0: return numberIs(QStringLiteral("="), rng.bounded(spread), true);
    case 1: return numberIs(QStringLiteral("="), rng.bounded(spread), false, true);
    case 2: return textIs("Name", QStringLiteral("="), someName(rng, spread));
    case 3: return textIs("Notes", QStringLiteral("="), QStringLiteral("x%1").arg(rng.bounded(spread)), true);
    case 4: return rng.bounded(spread) < 20 ? nullTest("Notes", false, rng.bounded(2)) : numberIs("=", rng.bounded(spread));
    case 5: return Cond::negated(textIs("Notes", QStringLiteral("<>"), QStringLiteral("x%1").arg(rng.bounded(spread))));
    case 6: return textIs("Name", QStringLiteral("="), someName(rng, spread), true);
    default: return numberIs(QStringLiteral("="), rng.bounded(spread));
    }
}

// A condition that holds for most records: all but one of `spread` values,
// or a value that is there, or an order most values are in.
Cond common(QRandomGenerator &rng, int spread)
{
    switch (rng.bounded(7)) {
    case 0: return numberIs(QStringLiteral("<>"), rng.bounded(spread));
    case 1: return Cond::negated(textIs("Name", QStringLiteral("="), someName(rng, spread)));
    case 2: return textIs("Notes", QStringLiteral("<>"), QStringLiteral("x%1").arg(rng.bounded(spread)), true);
    case 3: return rng.bounded(spread) < 20 ? nullTest("Num", true, rng.bounded(2)) : numberIs("<>", rng.bounded(spread));
    case 4: return rng.bounded(2) ? numberIs(QStringLiteral("<"), 1000000) : numberIs(QStringLiteral(">"), 1000000, true);
    case 5: return rng.bounded(2) ? textIs("Name", QStringLiteral(">"), QStringLiteral("M"))
                                  : textIs("Notes", QStringLiteral(">"), QStringLiteral("y"), true);
    default: return numberIs(QStringLiteral(">="), -rng.bounded(spread));
    }
}

// Chains of `count` conditions, their values spread over as many numbers as
// there are conditions, so that a chain selects some of the records.
enum class Chain { Or, And, AndBeforeOr, OrInParentheses };

Cond chain(Chain kind, int count, quint32 seed)
{
    QRandomGenerator rng(seed);
    const int spread = std::max(count, 30);
    std::vector<Cond> items;
    switch (kind) {
    case Chain::Or:
        for (int i = 0; i < count; ++i)
            items.push_back(rare(rng, spread));
        return Cond::list(Cond::Or, std::move(items));
    case Chain::And:
        for (int i = 0; i < count; ++i)
            items.push_back(common(rng, spread));
        return Cond::list(Cond::And, std::move(items));
    case Chain::AndBeforeOr:
        // "r and c or r or r and c and c ...": AND binds first, no parentheses.
        for (int i = 0; i < count;) {
            std::vector<Cond> term{rare(rng, spread / 4)};
            ++i;
            for (int extra = rng.bounded(3); extra > 0 && i < count; --extra, ++i)
                term.push_back(common(rng, spread));
            items.push_back(term.size() == 1 ? std::move(term.front()) : Cond::list(Cond::And, std::move(term)));
        }
        return Cond::list(Cond::Or, std::move(items));
    case Chain::OrInParentheses:
        // "(c or r) and (c or r or r) and ...".
        for (int i = 0; i < count;) {
            std::vector<Cond> alternatives{common(rng, spread)};
            ++i;
            for (int extra = 1 + rng.bounded(2); extra > 0 && i < count; --extra, ++i)
                alternatives.push_back(rare(rng, spread));
            items.push_back(alternatives.size() == 1 ? std::move(alternatives.front())
                                                     : Cond::list(Cond::Or, std::move(alternatives)));
        }
        return Cond::list(Cond::And, std::move(items));
    }
    return {};
}

// A random condition of up to `depth` levels: lists of one operator inside
// each other, NOT, and parentheses the precedence does not need.
Cond randomCond(QRandomGenerator &rng, int depth)
{
    if (depth == 0 || rng.bounded(4) == 0)
        return rng.bounded(2) ? rare(rng, 60) : common(rng, 60);
    Cond c;
    switch (rng.bounded(3)) {
    case 0:
        c = Cond::negated(randomCond(rng, depth - 1));
        break;
    default: {
        std::vector<Cond> items;
        for (int n = 2 + rng.bounded(3); n > 0; --n)
            items.push_back(randomCond(rng, depth - 1));
        c = Cond::list(rng.bounded(2) ? Cond::And : Cond::Or, std::move(items));
        break;
    }
    }
    c.parens = rng.bounded(5) == 0;
    return c;
}

// Ways a person may nest a condition one level deeper.
enum class Nesting { Not, Parentheses, AndOr, NotOverOr, FieldsAndValueFirst, LastInLongList, FirstInLongLists };

Cond nested(Nesting shape, Cond inner)
{
    const auto num = [](int v) { return numberIs(QStringLiteral("="), v); };
    std::vector<Cond> items;
    switch (shape) {
    case Nesting::Not:
        return Cond::negated(std::move(inner));
    case Nesting::Parentheses:
        return Cond::list(Cond::And, {std::move(inner)}).inParens();   // a list of one
    case Nesting::AndOr:
        return Cond::list(Cond::Or, {num(1), Cond::list(Cond::And, {textIs("Name", "<", "N4"), std::move(inner)})});
    case Nesting::NotOverOr:
        return Cond::list(Cond::Or, {textIs("Name", "<", "N4"),
                                     Cond::negated(Cond::list(Cond::Or, {num(2), std::move(inner)}))});
    case Nesting::FieldsAndValueFirst: {
        Cond both;
        both.text = QStringLiteral("Name <> Notes");
        both.truth = [](const Member &m) { return m.name && m.notes ? Truth(*m.name != *m.notes) : Truth(); };
        return Cond::list(Cond::And, {textIs("Notes", "<=", "x5", true),
                                      Cond::list(Cond::Or, {std::move(both), std::move(inner)})});
    }
    case Nesting::LastInLongList:
        for (int i = 0; i < 150; ++i)
            items.push_back(num(100 + i));
        items.push_back(Cond::list(Cond::And, {nullTest("Notes", true, false), std::move(inner)}));
        return Cond::list(Cond::Or, std::move(items));
    case Nesting::FirstInLongLists:
        // A hundred levels of the engine's expression tree each.
        items.push_back(std::move(inner));
        for (int i = 0; i < 99; ++i)
            items.push_back(num(100 + i));
        return Cond::list(Cond::And, {Cond::list(Cond::Or, std::move(items)), nullTest("Num", true, true)});
    }
    return inner;
}

// Words of the engine's own that a filter's error must not show.
const QStringList kEngineWords{QStringLiteral("parser stack"), QStringLiteral("Expression tree"),
                               QStringLiteral("SQL variables"), QStringLiteral("too big")};

} // namespace

class TestFilter : public QObject, TableFixture {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void sqlHasOnlyTheParenthesesPrecedenceNeeds_data();
    void sqlHasOnlyTheParenthesesPrecedenceNeeds();
    void longChainsStayShallow_data();
    void longChainsStayShallow();
    void chainsSelectAsRecordByRecord_data();
    void chainsSelectAsRecordByRecord();
    void nestedFiltersSelectAsRecordByRecord_data();
    void nestedFiltersSelectAsRecordByRecord();
    void deepestFilterTheEngineTakes_data();
    void deepestFilterTheEngineTakes();
    void valuesBeyondTheEngineAreRefused();

private:
    QList<Member> m_records;
    Table *m_table = nullptr;

    void openMembers();
    void expectSelection(const Cond &c);
    void expectSelection(const Cond &c, const QList<int> &ids);
};

void TestFilter::init()
{
    QVERIFY(setUpDatabase());
}

void TestFilter::cleanup()
{
    delete m_table;
    m_table = nullptr;
    tearDownDatabase();
}

// The members table, open in number order.
void TestFilter::openMembers()
{
    TableDef def;
    def.name = "Members";
    def.fields = {fd("ID", FieldType::Integer), fd("Num", FieldType::Integer), fd("Name", FieldType::String, 20),
                  fd("Notes", FieldType::Memo)};
    def.indexes = {ix({}, {"ID"}), ix("ByName", {"Name"})};
    create(def);
    m_records = members();
    m_table = new Table;
    m_table->setDatabaseName(kAlias);
    m_table->setTableName("Members");
    m_table->open();
    m_table->startTransaction();
    for (const Member &m : std::as_const(m_records)) {
        m_table->append();
        m_table->fieldByName("ID").setAsInteger(m.id);
        if (m.num)
            m_table->fieldByName("Num").setAsInteger(*m.num);
        if (m.name)
            m_table->fieldByName("Name").setAsString(*m.name);
        if (m.notes)
            m_table->fieldByName("Notes").setAsString(*m.notes);
        m_table->post();
    }
    m_table->commit();
}

// The filter's pass and count match the record-by-record check, alone and
// after a range, where the filter follows the range's and the pass's own
// conditions in the statement.
void TestFilter::expectSelection(const Cond &c)
{
    expectSelection(c, selectedBy(c, m_records));
}

// The same, with the records the condition holds for already worked out.
void TestFilter::expectSelection(const Cond &c, const QList<int> &ids)
{
    Table &t = *m_table;
    const QString text = textOf(c);
    t.setFilter(text);
    t.setFiltered(true);
    QCOMPARE(passIds(t, "ID"), ids);
    QCOMPARE(t.recordCount(), ids.size());
    t.setRange({30}, {200});
    QList<int> inRange;
    std::copy_if(ids.begin(), ids.end(), std::back_inserter(inRange), [](int id) { return id >= 30 && id <= 200; });
    QCOMPARE(passIds(t, "ID"), inRange);
    QCOMPARE(t.recordCount(), inRange.size());
    t.cancelRange();
    t.setFiltered(false);
}

void TestFilter::sqlHasOnlyTheParenthesesPrecedenceNeeds_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("sql");   // V: a value
    QTest::addColumn<QStringList>("values");
    const QString note = QStringLiteral(R"("Notes" COLLATE BINARY = ifnull(?, NULL))");
    QStringList five;
    for (int i = 0; i < 5; ++i)
        five << QStringLiteral("Notes = 'x%1'").arg(i);
    // An OR list stands in parentheses beside the conditions it is joined to.
    QTest::addRow("OR chain") << five.join(" or ") << "(" + QStringList(5, note).join(" OR ") + ")"
                              << QStringList{"x0", "x1", "x2", "x3", "x4"};
    QTest::addRow("AND chain") << "Num = 1 and Num <> 2 AND Num < 3"
                               << R"("Num" = V AND "Num" <> V AND "Num" < V)" << QStringList{"1", "2", "3"};
    QTest::addRow("AND binds before OR")
        << "Num = 1 or Num = 2 and Name = 'b' or Notes = 'c'"
        << R"(("Num" = V OR "Num" = V AND "Name" COLLATE BINARY = V OR "Notes" COLLATE BINARY = V))"
        << QStringList{"1", "2", "b", "c"};
    QTest::addRow("OR in parentheses under AND")
        << "(Num = 1 or Num = 2) and not Name = 'a'" << R"(("Num" = V OR "Num" = V) AND NOT "Name" COLLATE BINARY = V)"
        << QStringList{"1", "2", "a"};
    QTest::addRow("parentheses of the same operator")
        << "Num = 1 or (Num = 2 or (Num = 3)) or ((Num = 4 or Num = 5))"
        << R"(("Num" = V OR "Num" = V OR "Num" = V OR "Num" = V OR "Num" = V))"
        << QStringList{"1", "2", "3", "4", "5"};
    QTest::addRow("AND in parentheses under OR") << "(Num = 1 and Num = 2) or Num = 3"
                                                 << R"(("Num" = V AND "Num" = V OR "Num" = V))"
                                                 << QStringList{"1", "2", "3"};
    QTest::addRow("parentheses around one comparison") << "((num = 1)) and (((NAME = 'z')))"
                                                       << R"("Num" = V AND "Name" COLLATE BINARY = V)"
                                                       << QStringList{"1", "z"};
    QTest::addRow("NOT over a list") << "not (Num = 1 and Num = 2) and not not Num = 3"
                                     << R"(NOT ("Num" = V AND "Num" = V) AND NOT NOT "Num" = V)"
                                     << QStringList{"1", "2", "3"};
    QTest::addRow("NULL and field with field")
        << "Num = NULL or NULL <> Name or Notes is not null or Name < Notes"
        << R"(("Num" IS NULL OR "Name" IS NOT NULL OR "Notes" IS NOT NULL)"
           R"( OR "Name" COLLATE BINARY < "Notes" COLLATE BINARY))"
        << QStringList{};
    QTest::addRow("value first") << "'7' <= Num and TRUE = Num" << R"(V <= "Num" AND V = "Num")"
                                 << QStringList{"7", "1"};
}

void TestFilter::sqlHasOnlyTheParenthesesPrecedenceNeeds()
{
    QFETCH(QString, filter);
    QFETCH(QString, sql);
    QFETCH(QStringList, values);
    const QList<FieldDef> fields{fd("Num", FieldType::Integer), fd("Name", FieldType::String, 20),
                                 fd("Notes", FieldType::Memo)};
    const detail::FilterSql parsed = detail::parseFilter(filter, fields, "T", detail::FilterLimits{100, 1000, 100000});
    QCOMPARE(parsed.sql, QString(sql).replace("V", "ifnull(?, NULL)"));
    QStringList bound;
    for (const detail::Value &v : parsed.params)
        bound << (v.kind == detail::Value::Int ? QString::number(v.i) : QString::fromUtf8(v.bytes));
    QCOMPARE(bound, values);
}

void TestFilter::longChainsStayShallow_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("op");
    QTest::addColumn<int>("levels");   // of parentheses inside the condition's own
    QTest::addRow("100 OR") << 100 << "or" << 0;
    QTest::addRow("100 AND") << 100 << "and" << 0;
    QTest::addRow("101 OR") << 101 << "or" << 1;
    QTest::addRow("10000 AND") << 10000 << "and" << 1;
    QTest::addRow("10001 OR") << 10001 << "or" << 2;
    QTest::addRow("100000 AND") << 100000 << "and" << 2;
}

// A chain is one flat list up to kFlatOperands, then as few levels of even
// groups as hold it: never a run of more than kFlatOperands operands.
void TestFilter::longChainsStayShallow()
{
    QFETCH(int, count);
    QFETCH(QString, op);
    QFETCH(int, levels);
    QStringList conditions;
    for (int i = 0; i < count; ++i)
        conditions << QStringLiteral("Num = %1").arg(i);
    const QList<FieldDef> fields{fd("Num", FieldType::Integer)};
    const detail::FilterSql parsed =
        detail::parseFilter(conditions.join(' ' + op + ' '), fields, "T", detail::FilterLimits{count, 1000, 1 << 30});
    QCOMPARE(parsed.params.size(), count);
    QString sql = QString(parsed.sql).replace("ifnull(?, NULL)", "?");
    if (op == "or") {
        QVERIFY(sql.startsWith('(') && sql.endsWith(')'));
        sql = sql.mid(1, sql.size() - 2);
    }
    // The deepest parenthesis, and the most operands side by side at one level.
    const QString word = op == "or" ? QStringLiteral(" OR ") : QStringLiteral(" AND ");
    int depth = 0, deepest = 0;
    QList<int> operands{1};
    int widest = 1;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        if (sql[i] == '(') {
            deepest = std::max(deepest, ++depth);
            operands << 1;
        } else if (sql[i] == ')') {
            --depth;
            widest = std::max(widest, operands.takeLast());
        } else if (QStringView(sql).mid(i).startsWith(word)) {
            ++operands.last();
        }
    }
    widest = std::max(widest, operands.takeLast());
    QCOMPARE(depth, 0);
    QCOMPARE(deepest, levels);
    QVERIFY2(widest <= detail::kFlatOperands, qPrintable(QString::number(widest)));
    if (levels == 0)
        QCOMPARE(widest, count);
}

void TestFilter::chainsSelectAsRecordByRecord_data()
{
    QTest::addColumn<int>("kind");   // Chain
    QTest::addColumn<int>("count");
    for (const int count : {1000, 100000}) {
        QTest::addRow("%d joined by OR", count) << int(Chain::Or) << count;
        QTest::addRow("%d joined by AND", count) << int(Chain::And) << count;
        QTest::addRow("%d joined by AND and OR", count) << int(Chain::AndBeforeOr) << count;
        QTest::addRow("%d in parenthesised ORs joined by AND", count) << int(Chain::OrInParentheses) << count;
    }
}

void TestFilter::chainsSelectAsRecordByRecord()
{
    QFETCH(int, kind);
    QFETCH(int, count);
    openMembers();
    const Cond c = chain(Chain(kind), count, quint32(count + kind));
    const QList<int> ids = selectedBy(c, m_records);
    QVERIFY2(!ids.isEmpty() && ids.size() < m_records.size(), qPrintable(QString::number(ids.size())));
    expectSelection(c, ids);
}

void TestFilter::nestedFiltersSelectAsRecordByRecord_data()
{
    QTest::addColumn<quint32>("seed");
    for (quint32 seed = 1; seed <= 4; ++seed)
        QTest::addRow("seed %u", seed) << seed;
}

// Precedence, NOT, NULL and parentheses, in random conditions.
void TestFilter::nestedFiltersSelectAsRecordByRecord()
{
    QFETCH(quint32, seed);
    openMembers();
    QRandomGenerator rng(seed);
    for (int n = 0; n < 60; ++n) {
        const Cond c = randomCond(rng, 6);
        expectSelection(c);
        if (QTest::currentTestFailed()) {
            qWarning("%s", qPrintable(textOf(c)));
            return;
        }
    }
}

void TestFilter::deepestFilterTheEngineTakes_data()
{
    QTest::addColumn<int>("shape");   // Nesting
    QTest::addColumn<QString>("error");
    const QString tooDeep = QStringLiteral("nest too deep for the database");
    QTest::addRow("NOT") << int(Nesting::Not) << "nested more than 64 deep";
    QTest::addRow("parentheses") << int(Nesting::Parentheses) << "nested more than 64 deep";
    QTest::addRow("AND and OR in turn") << int(Nesting::AndOr) << tooDeep;
    QTest::addRow("NOT over OR") << int(Nesting::NotOverOr) << tooDeep;
    QTest::addRow("fields on both sides, value first") << int(Nesting::FieldsAndValueFirst) << tooDeep;
    QTest::addRow("last in a long list") << int(Nesting::LastInLongList) << tooDeep;
    QTest::addRow("first in long lists") << int(Nesting::FirstInLongLists) << tooDeep;
}

// Nested a level at a time until refused: the refusal is in the filter's
// terms, and the deepest filter taken runs in every statement of a pass.
void TestFilter::deepestFilterTheEngineTakes()
{
    QFETCH(int, shape);
    QFETCH(QString, error);
    openMembers();
    Cond deepest = numberIs(QStringLiteral("<"), 30);
    int levels = 0;
    QString message;
    while (message.isEmpty() && levels <= 64) {
        Cond next = nested(Nesting(shape), deepest);
        message = errorOf([&] { m_table->setFilter(textOf(next)); });
        if (message.isEmpty()) {
            deepest = std::move(next);
            ++levels;
        }
    }
    QVERIFY2(message.contains(error) && message.contains("Members"), qPrintable(message.left(300)));
    for (const QString &words : kEngineWords)
        QVERIFY2(!message.contains(words), qPrintable(message.left(300)));
    QVERIFY2(levels >= 8, qPrintable(QString::number(levels)));
    expectSelection(deepest);
}

// One value more than the engine takes is refused before a statement is made.
void TestFilter::valuesBeyondTheEngineAreRefused()
{
    openMembers();
    sqlite3 *raw = nullptr;
    QCOMPARE(sqlite3_open(":memory:", &raw), SQLITE_OK);
    const detail::ConnectionHandle db(raw);
    const int most = sqlite3_limit(db.get(), SQLITE_LIMIT_VARIABLE_NUMBER, -1);
    QStringList conditions;
    for (int i = 0; i <= most; ++i)
        conditions << QStringLiteral("Num=%1").arg(i);
    m_table->setFilter("Num = 7");
    m_table->setFiltered(true);
    const QString message = errorOf([&] { m_table->setFilter(conditions.join(" or ")); });
    QVERIFY2(message.contains("values than the database takes") && message.contains("Members"),
             qPrintable(message.left(300)));
    for (const QString &words : kEngineWords)
        QVERIFY2(!message.contains(words), qPrintable(message.left(300)));
    QCOMPARE(m_table->recordCount(), 4);   // the old filter stays in force
}

QTEST_GUILESS_MAIN(TestFilter)
#include "tst_filter.moc"
