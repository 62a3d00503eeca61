#pragma once

#include "core/reports.h"
#include "core/sharedstate.h"

#include <QFile>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

class ReportFile;

namespace printing {
class PdfSurface;
}

// The printed reports of a logger run, as PDF files. The data report is
// written page by page as readings arrive (memory stays flat); the graph
// report is the newest page of the run, written at its end. Each goes to a
// temporary file that replaces the named one only when it is complete; a
// failure leaves an earlier file of that name untouched.
class ReportWriter
{
public:
    struct Options
    {
        QString dataReport;  // empty: none
        QString graphReport; // empty: none
        std::int32_t scale = SharedState::kDefaultScale;
    };

    explicit ReportWriter(const Options &options);
    ~ReportWriter();

    bool wanted() const { return !m_options.dataReport.isEmpty() || !m_options.graphReport.isEmpty(); }

    // Checks both report files and opens the data report's temporary file.
    // False with error() set; refused() when the named file is not one a
    // report may replace (a usage error).
    bool start();
    bool refused() const { return m_refused; }
    // One reading of the run, numbered as the run numbers it. False once the
    // data report has failed (it is then dropped; the graph report goes on).
    bool add(const MeasurementRecord &record);
    // Completes both reports and puts them in place. False with error() set
    // when either failed, now or before.
    bool finish();

    // The file and the reason of the newest failure.
    const QString &error() const { return m_error; }

    // The nine full scales the charts offer.
    static bool isListedScale(std::int32_t scale);

private:
    bool failWith(const QString &path, const QString &reason);
    bool checkTarget(const char *option, const QString &path, QString &writePath);
    bool writeGraphReport();

    Options m_options;
    std::unique_ptr<ReportFile> m_dataFile;
    std::unique_ptr<printing::PdfSurface> m_dataSurface;
    std::unique_ptr<reports::DataReport> m_dataReport;
    // The newest page: its first run number and its readings.
    std::int64_t m_pageStart = 1;
    std::vector<MeasurementRecord> m_page;
    QString m_graphPath; // where the graph report goes: its file, or the end of its link
    bool m_failed = false;
    bool m_refused = false;
    bool m_finished = false;
    QString m_error;
};
