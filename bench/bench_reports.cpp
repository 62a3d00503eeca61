// The printed reports as PDF: the 50000-record data report against a bare
// QPdfWriter loop that draws the same texts at the same places (the floor
// for any report on this writer), and the graph report of a full window.
// Prints the medians, their ratio, and the peak memory each adds.
#include "core/reports.h"
#include "platform/paintsurface.h"

#include <QFile>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>

namespace {

// Used for both the records built and the count printed in main's summary.
constexpr int kRecords = 50000;

// Records are numbered 1 to 50000, with value i * 0.001 and data to 3 decimals. Minutes are i / 60
// % 60 and seconds i % 60, unpadded, so i = 61 gives time "14:1:1".
std::vector<MeasurementRecord> makeRecords()
{
    std::vector<MeasurementRecord> records;
    records.reserve(kRecords);
    for (int i = 1; i <= kRecords; ++i)
        records.push_back({i, i * 0.001, QStringLiteral("VDC"),
                           QStringLiteral("12/10/26\\14:%1:%2").arg(i / 60 % 60).arg(i % 60),
                           QStringLiteral("V"), QString::number(i * 0.001, 'f', 3)});
    return records;
}

// Built once on first call. main calls this before taking the memory baseline, so the records are
// not counted as the report's memory.
const std::vector<MeasurementRecord> &records()
{
    static const std::vector<MeasurementRecord> r = makeRecords();
    return r;
}

// The static folder lives until exit. Every benchmark and main's reports overwrite this one
// report.pdf, so each "bytes" counter reads the file its own benchmark's last iteration left.
QString outputPath()
{
    static QTemporaryDir dir;
    return dir.filePath(QStringLiteral("report.pdf"));
}

// Peak resident memory so far, in kB (VmHWM).
long peakKb()
{
    // Reads the Linux process status file. If it cannot be opened, the loop never runs and the
    // result is 0.
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "VmHWM:") {
            status >> value;
            return value;
        }
        // Skips the rest of a line whose first word is not the key.
        status.ignore(256, '\n');
    }
    return 0;
}

// With Iterations(1), each repetition times a single full report. Opening the file WriteOnly
// truncates the file from the previous repetition.
void BM_DataReportPdf(benchmark::State &st)
{
    const auto &r = records();
    for (auto _ : st) {
        QFile out(outputPath());
        out.open(QIODevice::WriteOnly);
        printing::PdfSurface surface(out, out.fileName(), QStringLiteral("Quenvo Data Report"));
        if (!reports::printDataReport(surface, r, [] { return QStringLiteral("12/10/26"); }))
            st.SkipWithError("the report failed");
    }
    st.counters["bytes"] = static_cast<double>(QFile(outputPath()).size());
}
// The library names this run "BM_DataReportPdf/iterations:1/real_time", the key main looks up.
BENCHMARK(BM_DataReportPdf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The same texts at the same places, straight onto the writer.
void BM_BareQPdfWriter(benchmark::State &st)
{
    const auto &r = records();
    const QString footerDate = QStringLiteral("12/10/26");
    for (auto _ : st) {
        QPdfWriter writer(outputPath());
        // At 1440 dots per inch, every coordinate below is in 1/1440 inch. The fonts are 480, 300
        // and 240 units, that is 1/3, 5/24 and 1/6 inch.
        writer.setResolution(1440);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
        QPainter p(&writer);
        QFont title(QStringLiteral("Liberation Sans"));
        title.setPixelSize(480);
        title.setBold(true);
        QFont heading = title;
        heading.setPixelSize(300);
        QFont line(QStringLiteral("Liberation Sans"));
        line.setPixelSize(240);
        // drawText places text by its baseline, so each ascent is added to put the text's top at
        // the intended y.
        const double titleAscent = QFontMetricsF(title).ascent();
        const double headingAscent = QFontMetricsF(heading).ascent();
        const double lineAscent = QFontMetricsF(line).ascent();
        // With zero margins the paint rect is the whole A4 width, 8.27 in * 1440 ≈ 11906 units.
        // Half of that less 2000 starts the footer near 3953.
        const double footerX = writer.pageLayout().paintRect(QPageLayout::Inch).width() * 1440 / 2 - 2000;
        const int cols[5] = {1100, 2100, 5100, 6600, 7600};
        const QString heads[5] = {"NO.", "FUN", "DATA", "UNIT", "TIME"};
        int page = 1;
        int y = 1200;
        auto pageStart = [&] {
            p.setFont(title);
            p.drawText(QPointF(2200, 400 + titleAscent), QStringLiteral("Quenvo Data Report"));
            p.setFont(heading);
            for (int c = 0; c < 5; ++c)
                p.drawText(QPointF(cols[c], 1200 + headingAscent), heads[c]);
            p.setFont(line);
            y = 1200;
        };
        auto footer = [&] {
            p.drawText(QPointF(footerX, 16000 + lineAscent),
                       QStringLiteral("Page %1   (%2)").arg(page).arg(footerDate));
        };
        pageStart();
        for (const MeasurementRecord &m : r) {
            // Row k of a page sits at y = 1200 + 400k. The page breaks once y reaches 15600, at k
            // = 36, so 50000 records fill 1388 pages of 36 and a last page of 32.
            y += 400;
            p.drawText(QPointF(cols[0], y + lineAscent),
                       QLatin1Char(' ') + QString::number(m.number) + QLatin1Char(' '));
            p.drawText(QPointF(cols[1], y + lineAscent), m.function);
            p.drawText(QPointF(cols[2], y + lineAscent), m.data);
            p.drawText(QPointF(cols[3], y + lineAscent), m.unit);
            p.drawText(QPointF(cols[4], y + lineAscent), m.time);
            if (y >= 15600) {
                footer();
                writer.newPage();
                pageStart();
                ++page;
            }
        }
        footer();
        p.end();
    }
    st.counters["bytes"] = static_cast<double>(QFile(outputPath()).size());
}
BENCHMARK(BM_BareQPdfWriter)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_GraphReportPdfFullWindow(benchmark::State &st)
{
    // Values run (i % 17) * 50 - 400, from -400 to 400 in steps of 50, over the 100 readings
    // appended.
    SharedState state;
    for (int i = 0; i < 100; ++i)
        state.append(
            {0, (i % 17) * 50.0 - 400.0, QStringLiteral("VDC"), QString(), QStringLiteral("V"), QString()});
    // Set to the number of readings appended above.
    state.gViewCount = 100;
    const reports::GraphReportLabels labels =
        reports::graphLabelsFor(400, 1, QStringLiteral("12/10/26 14:03:09"));
    for (auto _ : st) {
        QFile out(outputPath());
        out.open(QIODevice::WriteOnly);
        printing::PdfSurface surface(out, out.fileName(), QStringLiteral("Quenvo Graph Report"));
        if (!reports::printGraphReport(surface, state, labels))
            st.SkipWithError("the report failed");
    }
}
BENCHMARK(BM_GraphReportPdfFullWindow)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps each run's median real time by name, then lets the console reporter print as usual.
class MedianReporter : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> medians;
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians[run.run_name.str()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char **argv)
{
    // The offscreen platform is used unless one is already set. QGuiApplication is enough, since
    // only the PDF writer and fonts are used.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    // Peak memory of one report of each kind, above what the program held
    // before it (records built, fonts loaded by a first small report).
    records();
    {
        // A warm-up report of the first 40 records puts fonts and one-time setup into the
        // baseline.
        QFile warm(outputPath());
        warm.open(QIODevice::WriteOnly);
        printing::PdfSurface surface(warm, warm.fileName(), QString());
        reports::printDataReport(surface, std::span(records().data(), 40), [] { return QString(); });
    }
    // VmHWM only rises, so afterReport - base is how far the full report raised the peak above
    // everything before it, and 0 if it stayed under. Both readings come before the benchmarks,
    // which would raise the mark too.
    const long base = peakKb();
    {
        QFile out(outputPath());
        out.open(QIODevice::WriteOnly);
        printing::PdfSurface surface(out, out.fileName(), QString());
        reports::printDataReport(surface, records(), [] { return QStringLiteral("12/10/26"); });
    }
    const long afterReport = peakKb();

    // Adds 5 repetitions and aggregates-only output unless the command line already has an option
    // starting with "--benchmark_repetitions". A single chosen repetition yields no median, so
    // median() returns 0 and the ratio line is skipped.
    std::vector<char *> args(argv, argv + argc);
    std::string repetitions = "--benchmark_repetitions=5";
    std::string aggregatesOnly = "--benchmark_report_aggregates_only=true";
    bool chosen = false;
    for (int i = 1; i < argc; ++i)
        chosen = chosen || std::string(argv[i]).rfind("--benchmark_repetitions", 0) == 0;
    if (!chosen) {
        args.push_back(repetitions.data());
        args.push_back(aggregatesOnly.data());
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const auto median = [&](const char *name) {
        const auto it = reporter.medians.find(name);
        return it == reporter.medians.end() ? 0.0 : it->second;
    };
    const double report = median("BM_DataReportPdf/iterations:1/real_time");
    const double bare = median("BM_BareQPdfWriter/iterations:1/real_time");
    if (report > 0 && bare > 0)
        std::printf(
            "\nmedian, data report of %d records: %.1f ms\nmedian, bare QPdfWriter loop:     %.1f ms\n"
            "ratio report / bare: %.3f (goal: at most 1.5)\n",
            kRecords, report, bare, report / bare);
    // Printed unconditionally. Where the status file is missing, both readings are 0 and this
    // shows 0.0 MB.
    std::printf("peak memory added by the data report: %.1f MB (goal: at most 20)\n",
                (afterReport - base) / 1024.0);
    benchmark::Shutdown();
    return 0;
}
