#pragma once

// What the fuzz targets share: a property that must hold for every input, and
// a scratch folder that lives as long as the process.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

// A broken property is a finding like a crash: abort, so the fuzzer keeps the input.
inline void fuzzCheck(bool holds, const char *what)
{
    if (!holds) {
        std::fprintf(stderr, "property broken: %s\n", what);
        std::abort();
    }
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
