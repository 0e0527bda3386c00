// Filter expressions as a person types them. Whatever parses must be one
// condition SQLite accepts, with one parameter per placeholder. Inputs that
// nest deeper than any before are kept, as SQLite's limits lie that way.

#include "FuzzCheck.h"
#include "data/Engine.h"
#include "data/Filter.h"
#include "data/SqliteHandle.h"

using namespace data;

// Each input is parsed as a filter over a fixed field list. The resulting SQL is then prepared
// against an in-memory table whose columns match those fields.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The ten fields each use a different FieldType. Their names match the CREATE TABLE below,
    // including the quoted "Gift Date".
    static const QList<FieldDef> fields = {
        {QStringLiteral("LevelID"), FieldType::Integer, 0, false},
        {QStringLiteral("Name"), FieldType::String, 20, false},
        {QStringLiteral("Gift Date"), FieldType::Date, 0, false},
        {QStringLiteral("Amount"), FieldType::Currency, 0, false},
        {QStringLiteral("Posted"), FieldType::Boolean, 0, false},
        {QStringLiteral("Stamp"), FieldType::DateTime, 0, false},
        {QStringLiteral("Rate"), FieldType::Float, 0, false},
        {QStringLiteral("Notes"), FieldType::Memo, 0, false},
        {QStringLiteral("Picture"), FieldType::Blob, 0, false},
        {QStringLiteral("At"), FieldType::Time, 0, false},
    };
    // The in-memory database is opened once for the process. If it cannot be created, the run
    // aborts, because no later check could then mean anything.
    static sqlite3 *db = [] {
        sqlite3 *raw = nullptr;
        if (sqlite3_open(":memory:", &raw) != SQLITE_OK
            || sqlite3_exec(raw,
                            "CREATE TABLE records (LevelID INTEGER, Name TEXT, \"Gift Date\" INTEGER, Amount INTEGER,"
                            " Posted INTEGER, Stamp INTEGER, Rate REAL, Notes TEXT, Picture BLOB, At INTEGER)",
                            nullptr, nullptr, nullptr) != SQLITE_OK)
            std::abort();
        return raw;
    }();
    // The limits are derived once from this same connection and passed to every parse.
    static const detail::FilterLimits limits = detail::filterLimits(db, 0, 64);

    const QString text = QString::fromUtf8(fuzzBytes(data, size));
    detail::FilterSql filter;
    // A filter rejected with EngineError is an accepted outcome, not a finding. Any other
    // exception escapes and is recorded.
    try {
        filter = detail::parseFilter(text, fields, QStringLiteral("T"), limits);
    } catch (const EngineError &) {
        return 0;
    }
    // SQLite's parser gives up at a depth our code takes no other branch for.
    int depth = 0, deepest = 0;
    // This counts parenthesis nesting in the produced SQL. For "((a) AND (b))" the depth goes 1,
    // 2, 1, 2, 1, 0, so deepest is 2.
    for (const QChar c : std::as_const(filter.sql)) {
        if (c == QLatin1Char('('))
            deepest = std::max(deepest, ++depth);
        else if (c == QLatin1Char(')'))
            --depth;
    }
    // Each new maximum depth, up to 127, counts as new coverage, so ever deeper inputs are kept.
    fuzzReached(size_t(deepest));
    const QByteArray sql = "SELECT 1 FROM records WHERE " + filter.sql.toUtf8();
    sqlite3_stmt *st = nullptr;
    const int rc = sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
    // The statement and SQLite's message are printed before the check aborts, so the failing SQL
    // is visible in the log.
    if (rc != SQLITE_OK)
        std::fprintf(stderr, "%s\n%s\n", sql.constData(), sqlite3_errmsg(db));
    fuzzCheck(rc == SQLITE_OK, "parsed filter is not a condition SQLite accepts");
    // The number of placeholders SQLite counts in the condition must equal the number of
    // parameters the parser returned.
    fuzzCheck(sqlite3_bind_parameter_count(st) == filter.params.size(), "placeholders and parameters differ");
    // Only the statement is finalized here; the connection stays open for the life of the process.
    sqlite3_finalize(st);
    return 0;
}
