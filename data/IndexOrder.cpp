/*
 * Computes the order in which an index key puts rows gathered in memory. Each key column is first
 * ranked on its own: rankColumn gives every row an integer for its value, with equal values
 * getting equal integers and the integers rising in index order. It uses a dense table for a
 * narrow column of integers, and otherwise hash maps of distinct values that are sorted once with
 * compareDistinct. indexOrder then sorts row numbers by those ranks, column by column, with the
 * row number breaking ties. When all ranks and the row number fit in 64 bits, it packs them into
 * one integer per row and sorts the integers.
 */
#include "data/IndexOrder.h"

#include <algorithm>
#include <array>
#include <limits>
#include <bit>
#include <cmath>
#include <cstring>
#include <numeric>
#include <string>
#include <unordered_map>

namespace data::detail {

namespace {

// One distinct value of a key column.
struct Distinct {
    quint8 kind = Value::Null;   // Null, Int, Real, Text or Blob
    // Set for Int only; a real with an integer's value is stored here as an Int.
    qint64 i = 0;
    double d = 0;
    std::string bytes;   // text folded already where the column ignores case
};

// The storage classes in index order: null, then numbers (integers and reals together), then text,
// then blobs; any other kind counts with blobs.
int classOf(quint8 kind)
{
    switch (kind) {
    case Value::Null: return 0;
    case Value::Int:
    case Value::Real: return 1;
    case Value::Text: return 2;
    default: return 3;
    }
}

// Three-way comparison giving -1, 0 or 1, first by class and then by value within the class.
int compareDistinct(const Distinct &a, const Distinct &b)
{
    const int ca = classOf(a.kind), cb = classOf(b.kind);
    if (ca != cb)
        return ca < cb ? -1 : 1;
    if (ca == 1) {
        if (a.kind == Value::Int && b.kind == Value::Int)
            return a.i < b.i ? -1 : a.i > b.i ? 1 : 0;
        // An integer and a real: long double holds every 64-bit integer exactly.
        const long double x = a.kind == Value::Int ? (long double)a.i : a.d;
        const long double y = b.kind == Value::Int ? (long double)b.i : b.d;
        return x < y ? -1 : x > y ? 1 : 0;
    }
    if (ca == 2 || ca == 3) {
        const int c = a.bytes.compare(b.bytes);   // as unsigned bytes, the shorter first
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    // Two nulls are equal.
    return 0;
}

// Exact equality of two cells whose text or blob bytes lie in their own arenas at `off`. Reals are
// compared bit for bit. A mismatch here only sends the row on to the full lookup in rankColumn,
// never to a wrong rank.
bool sameCell(const char *bytesA, const Cell &a, const char *bytesB, const Cell &b)
{
    if (a.kind != b.kind)
        return false;
    switch (a.kind) {
    case Value::Int: return a.i == b.i;
    case Value::Real: return std::memcmp(&a.d, &b.d, sizeof a.d) == 0;
    case Value::Text:
    case Value::Blob:
        return a.len == b.len && std::memcmp(bytesA + a.off, bytesB + b.off, a.len) == 0;
    default: return true;
    }
}

// A column of integers and nulls over a narrow range, such as dates, is
// ranked through a table of that range instead of a hash map; false, and
// nothing done, for any other column.
bool rankDenseIntegers(const GatheredRows &rows, const KeyCol &col, std::vector<quint32> &ids, quint32 *distinct)
{
    // `ids` must already hold `n` entries; it is written only when this returns true.
    const size_t n = rows.count();
    qint64 lo = std::numeric_limits<qint64>::max();
    qint64 hi = std::numeric_limits<qint64>::min();
    bool nulls = false;
    for (size_t r = 0; r < n; ++r) {
        const Cell &c = rows.row(r)[col.field];
        if (c.kind == Value::Int) {
            lo = std::min(lo, c.i);
            hi = std::max(hi, c.i);
        } else if (c.kind == Value::Null) {
            nulls = true;
        } else {
            return false;
        }
    }
    // No integers at all (every cell null): the hash path ranks the column.
    if (lo > hi)
        return false;
    // The whole qint64 range wraps the span to 0, which the next test refuses. A column may span
    // up to four times its row count, or 65536 values, whichever is more.
    const quint64 span = quint64(hi) - quint64(lo) + 1;
    if (span == 0 || span > std::max<quint64>(4 * quint64(n), 1u << 16))
        return false;
    // Marked with 1 for each value present, then overwritten with consecutive ranks in rising
    // value order.
    std::vector<quint32> rankOf(span, 0);
    for (size_t r = 0; r < n; ++r) {
        const Cell &c = rows.row(r)[col.field];
        if (c.kind == Value::Int)
            rankOf[quint64(c.i) - quint64(lo)] = 1;
    }
    // Example: 5, 7, 5, null gives lo 5 and span 3. Null is rank 0, 5 is 1 and 7 is 2, and `next`
    // ends at 3. Descending ranks are 2 minus these.
    quint32 next = nulls ? 1 : 0;   // null first
    for (quint32 &rank : rankOf)
        if (rank)
            rank = next++;
    for (size_t r = 0; r < n; ++r) {
        const Cell &c = rows.row(r)[col.field];
        const quint32 rank = c.kind == Value::Int ? rankOf[quint64(c.i) - quint64(lo)] : 0;
        ids[r] = col.desc ? next - 1 - rank : rank;
    }
    *distinct = next;
    return true;
}

// Each row's rank in the column: equal values (under the column's case
// rule) have equal ranks. `distinct` is the number of ranks.
std::vector<quint32> rankColumn(const GatheredRows &rows, const KeyCol &col, quint32 *distinct)
{
    const size_t n = rows.count();
    std::vector<quint32> ids(n);
    if (rankDenseIntegers(rows, col, ids, distinct))
        return ids;
    std::vector<Distinct> values;
    std::unordered_map<qint64, quint32> ints;
    std::unordered_map<double, quint32> reals;
    std::unordered_map<std::string, quint32> texts, blobs;
    qint64 nullId = -1;
    std::string key;
    // Looks `k` up, and if it is new gives it the next index into `values`, building the Distinct
    // with `make` only then.
    auto idOf = [&](auto &map, const auto &k, auto make) {
        const auto [it, added] = map.try_emplace(k, quint32(values.size()));
        if (added)
            values.push_back(make());
        return it->second;
    };
    const Cell *previous = nullptr;
    const char *previousBytes = nullptr;
    quint32 previousId = 0;
    // Texts seen lately, by a hash of their bytes as stored: a key of few
    // values (a project code) is found again without folding and hashing.
    struct Recent {
        std::string bytes;
        quint32 id = 0;
        bool used = false;
    };
    // A slot is chosen from the length and the first and last byte. It holds the raw bytes,
    // unfolded, with the id of their folded value, so a hit needs neither folding nor a map
    // lookup.
    std::array<Recent, 64> recent;
    for (size_t r = 0; r < n; ++r) {
        const Cell &c = rows.row(r)[col.field];
        const char *bytes = rows.setOf(r).arena.data();
        // Rows gathered one contributor at a time repeat a value in runs.
        if (previous && sameCell(previousBytes, *previous, bytes, c)) {
            ids[r] = previousId;
            continue;
        }
        quint32 id = 0;
        double whole = 0;
        switch (c.kind) {
        case Value::Int:
            id = idOf(ints, c.i, [&] { Distinct v; v.kind = Value::Int; v.i = c.i; return v; });
            break;
        case Value::Real:
            // A real with an integer's value equals that integer.
            if (std::modf(c.d, &whole) == 0 && whole >= -9.2e18 && whole <= 9.2e18) {
                const qint64 asInt = qint64(whole);
                id = idOf(ints, asInt, [&] { Distinct v; v.kind = Value::Int; v.i = asInt; return v; });
            } else {
                id = idOf(reals, c.d, [&] { Distinct v; v.kind = Value::Real; v.d = c.d; return v; });
            }
            break;
        case Value::Text:
        case Value::Blob: {
            const char *p = bytes + c.off;
            Recent *slot = nullptr;
            if (c.kind == Value::Text) {
                const size_t h = c.len == 0 ? 0 : c.len * 31u + uchar(p[0]) * 7u + uchar(p[c.len - 1]);
                slot = &recent[h % recent.size()];
                if (slot->used && slot->bytes.size() == c.len && std::memcmp(slot->bytes.data(), p, c.len) == 0) {
                    id = slot->id;
                    break;
                }
            }
            key.assign(p, c.len);
            // Only ASCII A to Z are folded, so text differing only in other letters' case ranks
            // apart.
            if (c.kind == Value::Text && col.nocase)
                for (char &ch : key)
                    if (ch >= 'A' && ch <= 'Z')
                        ch = char(ch + ('a' - 'A'));
            auto &map = c.kind == Value::Text ? texts : blobs;
            id = idOf(map, key, [&] { Distinct v; v.kind = c.kind; v.bytes = key; return v; });
            if (slot) {
                slot->bytes.assign(p, c.len);
                slot->id = id;
                slot->used = true;
            }
            break;
        }
        default:
            // All nulls share one entry, created at the first null.
            if (nullId < 0) {
                nullId = qint64(values.size());
                values.emplace_back();
            }
            id = quint32(nullId);
        }
        ids[r] = id;
        previous = &c;
        previousBytes = bytes;
        previousId = id;
    }

    // Indices of the distinct values sorted by value. A run that compares equal shares one rank,
    // so ranks are dense from 0.
    std::vector<quint32> byValue(values.size());
    std::iota(byValue.begin(), byValue.end(), 0u);
    std::sort(byValue.begin(), byValue.end(),
              [&](quint32 a, quint32 b) { return compareDistinct(values[a], values[b]) < 0; });
    std::vector<quint32> rank(values.size());
    quint32 next = 0;
    for (size_t k = 0; k < byValue.size(); ++k) {
        if (k > 0 && compareDistinct(values[byValue[k - 1]], values[byValue[k]]) != 0)
            ++next;
        rank[byValue[k]] = next;
    }
    // With no rows `values` is empty, and `distinct` is 0.
    const quint32 top = values.empty() ? 0 : next;
    for (quint32 &id : ids)
        id = col.desc ? top - rank[id] : rank[id];
    *distinct = values.empty() ? 0 : top + 1;
    return ids;
}

// The bits needed for values 0..largest: 0 for 0, 12 for 4095.
int bitsFor(quint64 largest)
{
    return largest == 0 ? 0 : int(std::bit_width(largest));
}

} // namespace

std::vector<quint32> indexOrder(const GatheredRows &rows, const QList<KeyCol> &key)
{
    const size_t n = rows.count();
    std::vector<quint32> order(n);
    std::iota(order.begin(), order.end(), 0u);
    // Fewer than two rows, or no key, leave the rows in their own order.
    if (n < 2 || key.isEmpty())
        return order;
    std::vector<std::vector<quint32>> ranks;
    std::vector<int> widths;
    int bits = bitsFor(n - 1);
    for (const KeyCol &col : key) {
        quint32 distinct = 0;
        ranks.push_back(rankColumn(rows, col, &distinct));
        // A column with a single distinct value needs no bits and drops out of the packing.
        widths.push_back(bitsFor(distinct > 0 ? distinct - 1 : 0));
        bits += widths.back();
    }
    if (bits <= 64) {
        // The ranks and the row number packed into one integer each.
        const int rowBits = bitsFor(n - 1);
        std::vector<quint64> packed(n);
        for (size_t r = 0; r < n; ++r) {
            // The first key column lands in the highest bits and the row number in the lowest.
            // Sorting the integers therefore orders by key and breaks ties by row. Example: 5000
            // rows need 13 bits, and columns of 300 and 10 distinct values add 9 and 4, which
            // makes 26.
            quint64 v = 0;
            for (size_t k = 0; k < ranks.size(); ++k)
                v = widths[k] == 0 ? v : (v << widths[k]) | ranks[k][r];
            packed[r] = rowBits == 0 ? v : (v << rowBits) | r;
        }
        std::sort(packed.begin(), packed.end());
        const quint64 rowMask = rowBits >= 64 ? ~quint64(0) : (quint64(1) << rowBits) - 1;
        for (size_t r = 0; r < n; ++r)
            order[r] = quint32(packed[r] & rowMask);
        return order;
    }
    // Too wide to pack: rows are compared rank vector by rank vector, with the row number last.
    std::sort(order.begin(), order.end(), [&](quint32 a, quint32 b) {
        for (const std::vector<quint32> &rank : ranks)
            if (rank[a] != rank[b])
                return rank[a] < rank[b];
        return a < b;
    });
    return order;
}

} // namespace data::detail
