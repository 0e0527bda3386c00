#pragma once

// What the fuzz targets share: a property that must hold for every input, a
// way to reward progress the fuzzer cannot see, and a scratch folder that
// lives as long as the process.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

// A broken property is a finding like a crash: abort, so the fuzzer keeps the input.
inline void fuzzCheck(bool holds, const char *what)
{
    if (!holds) {
        std::fprintf(stderr, "property broken: %s\n", what);
        std::abort();
    }
}

namespace fuzzdetail {
template<size_t N>
void reached()
{
    static volatile size_t mark;
    mark = N;
    (void)mark;
}

template<size_t... N>
constexpr auto reachedTable(std::index_sequence<N...>)
{
    return std::array<void (*)(), sizeof...(N)>{&reached<N>...};
}
} // namespace fuzzdetail

// Each value of `n` up to 127 is code of its own, so an input that takes a
// quantity one step further than before counts as new coverage and is kept:
// for a limit that lies inside a library the fuzzer does not see into.
inline void fuzzReached(size_t n)
{
    static constexpr auto table = fuzzdetail::reachedTable(std::make_index_sequence<128>());
    table[std::min<size_t>(n, table.size() - 1)]();
}

inline QByteArray fuzzBytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
}

// One temporary folder per process, removed at exit.
inline QString fuzzScratchDir()
{
    static QTemporaryDir dir;
    return dir.path();
}
