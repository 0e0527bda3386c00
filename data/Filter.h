#pragma once

// Internal: the filter expression language of table components, turned into
// a parameterised SQL condition. Filter text never reaches SQL as text.
//
//   expression := term { OR term }
//   term       := factor { AND factor }
//   factor     := NOT factor | '(' expression ')' | comparison
//   comparison := operand ( '=' | '<>' | '!=' | '<' | '>' | '<=' | '>=' ) operand
//               | operand IS [NOT] NULL
//   operand    := field | literal
//   field      := name | "name with blanks" | [name with blanks]
//   literal    := number | 'text' (a quote inside doubled) | NULL | TRUE | FALSE
//
// Keywords and field names are matched without regard to case. A literal
// compared with a field is converted to that field's type. Text is compared
// with case.
//
// The SQL has the parentheses SQL's precedence needs and no others: a chain
// of one operator is one flat list. A list longer than kFlatOperands is
// written in even groups, as few levels of them as hold it, so that the
// engine's expression tree stays shallow however long the chain; a group of
// an AND list stands as one term, "+(...)". Each value is bound as
// "ifnull(?, NULL)", which is the value itself. What the engine cannot
// take (nesting too deep for its parser, more values than it binds) is
// refused here, in the filter's terms.

#include "data/Types.h"
#include "data/Values.h"

#include <QList>
#include <QString>

struct sqlite3;

namespace data::detail {

struct FilterSql {
    QString sql;            // condition with '?' placeholders, ready to be joined to others by AND
    QList<Value> params;    // in placeholder order
};

// What the engine takes of one filter condition.
struct FilterLimits {
    int values = 0;         // host parameters
    int depth = 0;          // height of the expression tree
    qint64 sqlBytes = 0;    // length of the condition's SQL in UTF-8
};

// The limits of the connection `db` for a condition that is the last of a
// WHERE clause's conditions joined by AND, in a statement that needs
// `statementValues` host parameters and `statementBytes` of SQL besides.
FilterLimits filterLimits(sqlite3 *db, int statementValues, qint64 statementBytes);

// The longest chain of one operator written as one flat list.
inline constexpr int kFlatOperands = 100;

// EngineError naming the table for text that cannot be parsed, names an
// unknown field or goes beyond `limits`; ConversionError for a literal the
// field cannot take.
FilterSql parseFilter(const QString &text, const QList<FieldDef> &fields, const QString &tableName,
                      const FilterLimits &limits);

QString quoteIdentifier(const QString &name);

} // namespace data::detail
