#pragma once

// What the writer benchmarks share: an extract table of random gift lines in
// a folder, the four columns the window exports, and timing of repeated runs.

#include "data/Table.h"
#include "writers/ExtractObject.h"

#include <QString>

#include <functional>
#include <memory>

namespace bench {

// The extract table in the folder, opened on its sort index as the main
// window opens it, and filled with rows gift lines drawn from a fixed seed.
class ExtractTable {
public:
    ExtractTable(const QString &folder, int rows);
    ~ExtractTable();
    data::Table &table() { return m_table; }
    double buildSeconds() const { return m_buildSeconds; }

private:
    std::unique_ptr<data::Database> m_database;
    data::Table m_table;
    double m_buildSeconds = 0;
};

// Congregation ID, Project Description, Gift Date and Gift Amount.
TExtractList extractColumns();

struct Figures {
    double minSeconds = 0;
    double medianSeconds = 0;
    double minCpuSeconds = 0;
    qint64 bytes = 0;
};

// CPU time of this process and of the programs it has run and waited for.
double cpuSeconds();

// Runs run the given number of times; wall clock and processor time, since on
// a shared machine the processor time shows a run's own cost when other work
// slows the wall clock. The run returns the bytes it wrote.
Figures measure(int runs, const std::function<qint64()> &run);

} // namespace bench
