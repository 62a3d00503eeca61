#pragma once

#include "core/statistics.h"

#include <QString>

class QIODevice;

// The statistics of a logger run (--stats, --stats-json): every reading
// logged, numbered as the logs number it, per group of function and unit.
// The table goes to the standard error at the end and on request (SIGUSR1);
// the JSON file is written at the end through a temporary file that replaces
// the named one only when complete, into a regular file only.
class RunStatistics
{
public:
    explicit RunStatistics(QString jsonFile) : m_jsonFile(std::move(jsonFile)) {}

    // Looks at the JSON file's place before the run: false with error() set
    // when it is no file a save may go into.
    bool check();
    // One reading logged; `ms` is when it arrived.
    void add(const MeasurementRecord &record, std::int64_t ms) { m_stats.add(record, ms); }

    // The table a person reads, with a line saying what it covers.
    void printTable(QIODevice &err) const;
    // Writes the JSON file (nothing when none was asked). False with error() set.
    bool writeJson();

    const stats::Statistics &statistics() const { return m_stats; }
    const QString &error() const { return m_error; }

private:
    bool fail(const QString &reason);

    QString m_jsonFile;
    stats::Statistics m_stats;
    QString m_error;
};
