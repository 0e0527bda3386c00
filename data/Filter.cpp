#include "data/Filter.h"

#include "data/Engine.h"

#include <sqlite3.h>

#include <algorithm>
#include <climits>
#include <iterator>
#include <vector>

namespace data::detail {

QString quoteIdentifier(const QString &name)
{
    QString q = name;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

FilterLimits filterLimits(sqlite3 *db, int statementValues, qint64 statementBytes)
{
    FilterLimits limits;
    limits.values = sqlite3_limit(db, SQLITE_LIMIT_VARIABLE_NUMBER, -1) - statementValues;
    // The AND that joins the condition to the ones before it is one level
    // above it, and the planner may put one more above that when it runs a
    // side of an OR on its own.
    const int depth = sqlite3_limit(db, SQLITE_LIMIT_EXPR_DEPTH, -1);
    limits.depth = depth > 0 ? depth - 2 : INT_MAX;   // 0: no limit
    limits.sqlBytes = sqlite3_limit(db, SQLITE_LIMIT_SQL_LENGTH, -1) - statementBytes;
    return limits;
}

namespace {

// SQLite's parser holds at most 100 states (YYSTACKDEPTH, fixed when the
// library is built). Its first state, a SELECT and the AND after the WHERE
// clause's earlier conditions hold 7 of them before the filter begins; one
// is spare.
constexpr int kParserStates = 100 - 7 - 1;

// How deep a condition reaches in SQLite: the height of its expression tree
// and the most parser states it holds at once.
struct Depth {
    int height = 0;
    int states = 0;
};

// A parsed condition. A list holds no list of its own operator, but for the
// groups of a long one.
struct Node {
    enum Kind { Comparison, Not, And, Or };
    Kind kind = Comparison;
    bool group = false;        // a part of a long list
    QString sql;               // Comparison
    Depth own;                 // Comparison
    std::vector<Node> items;   // Not: one; And, Or: two or more
};

// How an operand stands in the SQL of its list or NOT.
enum class Wrap { None, Parentheses, Term };

// AND binds more tightly than OR, NOT more tightly than both, and a
// comparison more tightly than NOT. A group of a long AND list is one term
// to SQLite's planner, "+(...)": it splits an AND into its operands however
// they are grouped, and when it runs one side of an OR on its own it joins
// all the other terms into one chain of AND, whose height is their number.
Wrap wrapOf(Node::Kind parent, const Node &item)
{
    if (item.kind == Node::Comparison || item.kind == Node::Not)
        return Wrap::None;
    if (item.group && item.kind == Node::And)
        return Wrap::Term;
    return item.group || parent == Node::Not || (parent == Node::And && item.kind == Node::Or) ? Wrap::Parentheses
                                                                                               : Wrap::None;
}

Depth depthOf(const Node &n);

// "(" is one parser state; "+(" two and a node above the operand.
Depth itemDepth(Node::Kind parent, const Node &item)
{
    Depth d = depthOf(item);
    switch (wrapOf(parent, item)) {
    case Wrap::None:
        break;
    case Wrap::Parentheses:
        d.states += 1;
        break;
    case Wrap::Term:
        d.states += 2;
        d.height += 1;
        break;
    }
    return d;
}

Depth depthOf(const Node &n)
{
    if (n.kind == Node::Comparison)
        return n.own;
    if (n.kind == Node::Not) {
        const Depth d = itemDepth(Node::Not, n.items.front());
        return {d.height + 1, d.states + 1};
    }
    // "a OR b OR c" is "(a OR b) OR c" to SQLite: the first two operands lie
    // one level below each OR after them, and each later operand is parsed
    // above the states of the list so far and its operator.
    const int m = int(n.items.size());
    Depth out;
    for (int i = 0; i < m; ++i) {
        const Depth d = itemDepth(n.kind, n.items[size_t(i)]);
        out.height = std::max(out.height, d.height + m - std::max(i, 1));
        out.states = std::max(out.states, d.states + (i > 0 ? 2 : 0));
    }
    return out;
}

void writeSql(const Node &n, QString &out);

void writeItem(Node::Kind parent, const Node &item, QString &out)
{
    const Wrap wrap = wrapOf(parent, item);
    if (wrap == Wrap::Term)
        out += QLatin1Char('+');
    if (wrap != Wrap::None)
        out += QLatin1Char('(');
    writeSql(item, out);
    if (wrap != Wrap::None)
        out += QLatin1Char(')');
}

void writeSql(const Node &n, QString &out)
{
    switch (n.kind) {
    case Node::Comparison:
        out += n.sql;
        break;
    case Node::Not:
        out += QLatin1String("NOT ");
        writeItem(Node::Not, n.items.front(), out);
        break;
    case Node::And:
    case Node::Or:
        for (size_t i = 0; i < n.items.size(); ++i) {
            if (i > 0)
                out += n.kind == Node::And ? QLatin1String(" AND ") : QLatin1String(" OR ");
            writeItem(n.kind, n.items[i], out);
        }
        break;
    }
}

// A list of more than kFlatOperands operands as groups: as few levels as
// hold it, the groups of a level as even as they can be.
std::vector<Node> grouped(std::vector<Node> items, Node::Kind kind)
{
    const size_t n = items.size();
    int levels = 1;
    for (double room = kFlatOperands; room < double(n); room *= kFlatOperands)
        ++levels;
    const auto power = [levels](size_t k) {
        double p = 1;
        for (int i = 0; i < levels; ++i)
            p *= double(k);
        return p;
    };
    size_t parts = 2;
    while (power(parts) < double(n))
        ++parts;
    std::vector<Node> out;
    out.reserve(parts);
    auto next = items.begin();
    for (size_t p = 0; p < parts; ++p) {
        const size_t size = n / parts + (p < n % parts ? 1 : 0);
        if (size == 1) {
            out.push_back(std::move(*next++));
            continue;
        }
        Node part;
        part.kind = kind;
        part.group = true;
        part.items.assign(std::make_move_iterator(next), std::make_move_iterator(next + std::ptrdiff_t(size)));
        next += std::ptrdiff_t(size);
        if (size > size_t(kFlatOperands))
            part.items = grouped(std::move(part.items), kind);
        out.push_back(std::move(part));
    }
    return out;
}

void groupLongLists(Node &n)
{
    for (Node &item : n.items)
        groupLongLists(item);
    if (n.kind != Node::Not && n.items.size() > size_t(kFlatOperands))
        n.items = grouped(std::move(n.items), n.kind);
}

struct Token {
    enum Kind { End, Name, QuotedName, Number, Text, Op, LParen, RParen };
    Kind kind = End;
    QString text;
    int pos = 0;
};

class Parser {
public:
    Parser(const QString &text, const QList<FieldDef> &fields, const QString &table, const FilterLimits &limits)
        : m_text(text), m_fields(fields), m_table(table), m_limits(limits) {}

    FilterSql run()
    {
        advance();
        Node root = expression();
        if (m_tok.kind != Token::End)
            fail(QStringLiteral("unexpected '%1'").arg(m_tok.text));
        groupLongLists(root);
        // The condition is joined to others by AND.
        const Depth depth = itemDepth(Node::And, root);
        if (depth.states > kParserStates || depth.height > m_limits.depth)
            failWhole(QStringLiteral("parentheses, NOT and changes between AND and OR nest too deep for the database"));
        FilterSql out;
        writeItem(Node::And, root, out.sql);
        if (qint64(out.sql.size()) * 3 > m_limits.sqlBytes && out.sql.toUtf8().size() > m_limits.sqlBytes)
            failWhole(QStringLiteral("too long for the database"));
        out.params = std::move(m_params);
        return out;
    }

private:
    struct Operand {
        bool isField = false;
        int field = -1;
        QString literal;       // token text
        Token::Kind literalKind = Token::End;
        bool isNull = false;
    };

    [[noreturn]] void fail(const QString &what) const
    {
        throw EngineError(QStringLiteral("Invalid filter expression for table '%1' at position %2: %3 (%4)")
                              .arg(m_table).arg(m_tok.pos + 1).arg(what, m_text));
    }

    [[noreturn]] void failWhole(const QString &what) const
    {
        throw EngineError(QStringLiteral("Invalid filter expression for table '%1': %2 (%3)").arg(m_table, what, m_text));
    }

    static bool isNameStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
    static bool isNameChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

    void advance()
    {
        const QString &s = m_text;
        while (m_pos < s.size() && s[m_pos].isSpace())
            ++m_pos;
        m_tok = Token{};
        m_tok.pos = m_pos;
        if (m_pos >= s.size())
            return;
        const QChar c = s[m_pos];
        if (c == QLatin1Char('(') || c == QLatin1Char(')')) {
            m_tok.kind = c == QLatin1Char('(') ? Token::LParen : Token::RParen;
            m_tok.text = c;
            ++m_pos;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            m_tok.kind = c == QLatin1Char('\'') ? Token::Text : Token::QuotedName;
            m_tok.text = quoted(c, c);
        } else if (c == QLatin1Char('[')) {
            m_tok.kind = Token::QuotedName;
            m_tok.text = quoted(QLatin1Char('['), QLatin1Char(']'));
        } else if (c.isDigit() || ((c == QLatin1Char('-') || c == QLatin1Char('.')) && m_pos + 1 < s.size()
                                   && (s[m_pos + 1].isDigit() || s[m_pos + 1] == QLatin1Char('.')))) {
            const int start = m_pos++;
            while (m_pos < s.size() && (s[m_pos].isDigit() || s[m_pos] == QLatin1Char('.')))
                ++m_pos;
            m_tok.kind = Token::Number;
            m_tok.text = s.mid(start, m_pos - start);
        } else if (isNameStart(c)) {
            const int start = m_pos;
            while (m_pos < s.size() && isNameChar(s[m_pos]))
                ++m_pos;
            m_tok.kind = Token::Name;
            m_tok.text = s.mid(start, m_pos - start);
        } else if (c == QLatin1Char('=') || c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char('!')) {
            const int start = m_pos++;
            if (m_pos < s.size() && (s[m_pos] == QLatin1Char('=') || (c == QLatin1Char('<') && s[m_pos] == QLatin1Char('>'))))
                ++m_pos;
            m_tok.kind = Token::Op;
            m_tok.text = s.mid(start, m_pos - start);
            if (m_tok.text == QLatin1String("!"))
                fail(QStringLiteral("unknown operator '!'"));
        } else {
            m_tok.text = c;
            fail(QStringLiteral("unexpected character '%1'").arg(c));
        }
    }

    QString quoted(QChar open, QChar close)
    {
        const QString &s = m_text;
        QString out;
        ++m_pos;
        while (true) {
            if (m_pos >= s.size())
                fail(QStringLiteral("unterminated %1").arg(open));
            const QChar c = s[m_pos++];
            if (c == close) {
                if (close != QLatin1Char(']') && m_pos < s.size() && s[m_pos] == close) {
                    out += c;
                    ++m_pos;
                    continue;
                }
                return out;
            }
            out += c;
        }
    }

    bool keyword(const char *word) const
    {
        return m_tok.kind == Token::Name && m_tok.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }

    // An operand of the same operator adds its own operands: the list stays flat.
    static void append(Node &list, Node item)
    {
        if (item.kind == list.kind)
            list.items.insert(list.items.end(), std::make_move_iterator(item.items.begin()),
                              std::make_move_iterator(item.items.end()));
        else
            list.items.push_back(std::move(item));
    }

    // Operands joined by one operator, kept as one flat list: a chain of a
    // thousand ORs is one level deep, not a thousand.
    Node chain(Node::Kind kind, const char *word, Node (Parser::*operand)())
    {
        Node first = (this->*operand)();
        if (!keyword(word))
            return first;
        Node list;
        list.kind = kind;
        append(list, std::move(first));
        while (keyword(word)) {
            advance();
            append(list, (this->*operand)());
        }
        return list;
    }

    Node expression() { return chain(Node::Or, "or", &Parser::term); }
    Node term() { return chain(Node::And, "and", &Parser::factor); }

    // Each NOT and each parenthesis is one level of recursion here: a typed
    // filter never needs many, a hostile one must not exhaust the stack.
    static constexpr int kMaxNesting = 64;

    Node factor()
    {
        const bool nests = keyword("not") || m_tok.kind == Token::LParen;
        if (nests && m_depth == kMaxNesting)
            fail(QStringLiteral("nested more than %1 deep").arg(kMaxNesting));
        struct Level {
            int &depth;
            const bool counts;
            Level(int &d, bool c) : depth(d), counts(c) { depth += counts; }
            ~Level() { depth -= counts; }
        } level(m_depth, nests);
        if (keyword("not")) {
            advance();
            Node n;
            n.kind = Node::Not;
            n.items.push_back(factor());
            return n;
        }
        if (m_tok.kind == Token::LParen) {
            advance();
            Node inner = expression();
            if (m_tok.kind != Token::RParen)
                fail(QStringLiteral("')' expected"));
            advance();
            return inner;
        }
        return comparison();
    }

    Operand operand()
    {
        Operand o;
        if (m_tok.kind == Token::Name && !keyword("null") && !keyword("true") && !keyword("false")) {
            if (keyword("and") || keyword("or") || keyword("not") || keyword("is"))
                fail(QStringLiteral("field or value expected"));
            o.isField = true;
            o.field = fieldIndex(m_tok.text);
        } else if (m_tok.kind == Token::QuotedName) {
            o.isField = true;
            o.field = fieldIndex(m_tok.text);
        } else if (m_tok.kind == Token::Number || m_tok.kind == Token::Text) {
            o.literal = m_tok.text;
            o.literalKind = m_tok.kind;
        } else if (keyword("null")) {
            o.isNull = true;
        } else if (keyword("true") || keyword("false")) {
            o.literal = keyword("true") ? QStringLiteral("1") : QStringLiteral("0");
            o.literalKind = Token::Number;
        } else {
            fail(m_tok.kind == Token::End ? QStringLiteral("unexpected end") : QStringLiteral("field or value expected"));
        }
        advance();
        return o;
    }

    int fieldIndex(const QString &name) const
    {
        for (int i = 0; i < m_fields.size(); ++i)
            if (m_fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
                return i;
        throw EngineError(QStringLiteral("Invalid filter expression for table '%1': unknown field '%2' (%3)")
                              .arg(m_table, name, m_text));
    }

    bool collated(const Operand &o) const { return o.isField && isTextType(m_fields[o.field].type); }

    QString column(int field) const
    {
        QString c = quoteIdentifier(m_fields[field].name);
        if (isTextType(m_fields[field].type))
            c += QLatin1String(" COLLATE BINARY");
        return c;
    }

    // A collation is a node above its column, and SQLite holds "name COLLATE
    // BINARY" as three states until it reduces them to one; a value's
    // "ifnull(?, NULL)" is a node above the placeholder and six states.
    Depth operandDepth(const Operand &o) const
    {
        if (!o.isField)
            return {2, 6};
        return collated(o) ? Depth{2, 3} : Depth{1, 1};
    }

    QString bindLiteral(const Operand &lit, const Operand &other)
    {
        if (m_params.size() == m_limits.values)
            fail(QStringLiteral("more values than the database takes (%1)").arg(m_limits.values));
        if (other.isField) {
            m_params.append(toStored(m_fields[other.field], QVariant(lit.literal)));
        } else if (lit.literalKind == Token::Number) {
            qint64 i = 0;
            double d = 0;
            if (parseInteger(lit.literal, &i))
                m_params.append(Value::integer(i));
            else if (parseDouble(lit.literal, &d))
                m_params.append(Value::real(d));
            else
                fail(QStringLiteral("bad number '%1'").arg(lit.literal));
        } else {
            m_params.append(Value::text(lit.literal.toUtf8()));
        }
        // The value itself, NULL included, without affinity or collation, as
        // a bare placeholder. SQLite sets each constant aside to evaluate it
        // once a run, and looks a bare one up among all those before it: for
        // 100,000 values that search takes minutes. A call is set aside
        // without it.
        return QStringLiteral("ifnull(?, NULL)");
    }

    // "name IS NULL" is two levels deep and holds three states, IS NOT NULL four.
    Node nullTest(int field, bool negate) const
    {
        Node n;
        n.sql = quoteIdentifier(m_fields[field].name)
                + (negate ? QLatin1String(" IS NOT NULL") : QLatin1String(" IS NULL"));
        n.own = {2, negate ? 4 : 3};
        return n;
    }

    Node comparison()
    {
        const Operand left = operand();
        if (keyword("is")) {
            advance();
            bool negate = false;
            if (keyword("not")) {
                negate = true;
                advance();
            }
            if (!keyword("null"))
                fail(QStringLiteral("NULL expected"));
            advance();
            if (!left.isField)
                fail(QStringLiteral("field expected before IS"));
            return nullTest(left.field, negate);
        }
        if (m_tok.kind != Token::Op)
            fail(QStringLiteral("comparison operator expected"));
        QString op = m_tok.text;
        if (op == QLatin1String("!="))
            op = QStringLiteral("<>");
        advance();
        const Operand right = operand();
        if (left.isNull || right.isNull) {
            // "Field = NULL" means the field is empty; other comparisons with NULL are never true.
            const Operand &f = left.isNull ? right : left;
            if (!f.isField || (op != QLatin1String("=") && op != QLatin1String("<>")))
                fail(QStringLiteral("NULL can only be compared with a field by = or <>"));
            return nullTest(f.field, op != QLatin1String("="));
        }
        Node n;
        const QString l = left.isField ? column(left.field) : bindLiteral(left, right);
        const QString r = right.isField ? column(right.field) : bindLiteral(right, left);
        n.sql = l + QLatin1Char(' ') + op + QLatin1Char(' ') + r;
        const Depth ld = operandDepth(left), rd = operandDepth(right);
        n.own = {1 + std::max(ld.height, rd.height), std::max(ld.states, 2 + rd.states)};
        return n;
    }

    const QString &m_text;
    const QList<FieldDef> &m_fields;
    const QString &m_table;
    const FilterLimits &m_limits;
    QList<Value> m_params;   // in the order of the text, which is the order of the SQL
    int m_pos = 0;
    int m_depth = 0;
    Token m_tok;
};

} // namespace

FilterSql parseFilter(const QString &text, const QList<FieldDef> &fields, const QString &tableName,
                      const FilterLimits &limits)
{
    return Parser(text, fields, tableName, limits).run();
}

} // namespace data::detail
