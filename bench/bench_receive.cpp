// One reading through the whole receive path: a serial control holding one
// 14-byte frame raises its receive event; the main window decodes it, inserts
// the table row, sets the display and the bar, stores the record, moves the
// trend window and redraws the charts.
//
// BM_ReceiveHandlerOnly: the receive handler alone, windows never shown and
// no event loop run, so nothing reaches the screen: a floor, not what the
// program spends.
// BM_ReceivePainted: the windows shown (offscreen platform) and the event
// loop run until the repaints the reading caused are done, with the graph
// window hidden (0) or showing (1); wall and process CPU time. The same
// reading every time: the digits and the bar stay as they are.
// BM_ReceivePaintedVarying: the same with readings that change as a live
// meter's do: other digits every time, the bar longer and shorter, the sign
// now and then.
// BM_ReceivePaintedStatistics: BM_ReceivePaintedVarying at 99 stored, graph
// hidden, with the charts' menu keeping the statistics and their window
// closed (0) or open (1), refreshed as its timer comes due; and
// BM_StatisticsRefresh: one refresh of the open window after a new reading,
// with its repaint (99 stored), the cost a live meter pays every 100 ms
// however fast it sends.
// Both with an empty store, a full page (99) and 49999 readings stored (the
// table then holds as many rows); the program prints the ratios of the medians.
//
// BM_ReceiveHandlerJournal: the handler alone with 99 stored, without (0)
// and with (1) the journal.
// BM_JournalTake: the journal alone, a reading's line written.
// BM_ReceivePaintedJournal: the changing readings with 99 stored and the
// graph window hidden, without (0) and with (1) the journal taking each
// reading as the program connects it (a file in a temporary folder, synced
// by its worker): process CPU per painted reading side by side.
//
// With 49999 stored the reading is the 50000th, so the full-store question
// runs as well; it is answered Yes and the save dialog cancelled, which keeps
// the store full until the next iteration resets the count.
#include "core/frameencoder.h"
#include "core/graphlink.h"
#include "core/journal.h"
#include "support/scripteddialogs.h"
#include "support/scriptedserialcontrol.h"
#include "ui/chartmenu.h"
#include "ui/connectform.h"
#include "ui/dataform.h"
#include "ui/flexgridmodel.h"
#include "ui/graphform.h"
#include "ui/mainform.h"
#include "ui/showform.h"
#include "ui/statisticsform.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

QByteArray frameBytes()
{
    MeterFrame f;
    f.functionCode = 0;
    f.displayCount = 12345; // 123.45 mV AC
    const auto bytes = encodeMeterFrame(f, 0x5A5A5A5A5A5A5A5Aull);
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

// Readings that differ from one to the next: digits, bar length, sign.
std::vector<QByteArray> varyingFrames()
{
    std::vector<QByteArray> frames;
    const std::uint16_t counts[] = {0x1234, 0x0567, 0x2890, 0x3999, 0x0012, 0x1706, 0x2345, 0x0998};
    for (int i = 0; i < 16; ++i) {
        MeterFrame f;
        f.functionCode = 0;
        f.displayCount = counts[i % 8];
        f.negative = i % 5 == 0;
        const auto bytes = encodeMeterFrame(f, 0x5A5A5A5A5A5A5A5Aull);
        frames.emplace_back(reinterpret_cast<const char *>(bytes.data()),
                            static_cast<qsizetype>(bytes.size()));
    }
    return frames;
}

struct Rig
{
    SharedState state;
    ScriptedSerialControl port;
    ScriptedDialogs dialogs;
    NoGraphWindow graph;
    MeterSession session{&port, state, graph, MainForm::sessionOptions()};
    MainForm window{session, dialogs, graph, [] { return QStringLiteral("/dev/ttyUSB0"); }};

    explicit Rig(int stored)
    {
        window.connectForm->Timer1_Timer(); // reception armed
        for (int i = 0; i < stored; ++i) {
            const std::int32_t n = state.append({0, 0.25 * (i % 400), QStringLiteral("VAC/HZ/%"),
                                                 QStringLiteral("5/17/24\\14:03:09"), QStringLiteral("mV"),
                                                 QStringLiteral("012.34")});
            window.dataForm->grid->addItem(QString::number(n), 1);
        }
    }
};

void BM_ReceiveHandlerOnly(benchmark::State &st)
{
    const int stored = static_cast<int>(st.range(0));
    Rig rig(stored);
    const QByteArray frame = frameBytes();
    for (auto _ : st) {
        st.PauseTiming();
        rig.state.truncate(stored);
        rig.dialogs.answers = {Dialogs::Answer::Yes};
        rig.dialogs.asked.clear();
        st.ResumeTiming();
        rig.port.receive(frame);
    }
    if (rig.state.gRecordCount() != stored + 1)
        st.SkipWithError("the reading was not stored");
}
BENCHMARK(BM_ReceiveHandlerOnly)->Arg(0)->Arg(99)->Arg(49999)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The handler alone with 99 stored, without (0) and with (1) the journal: the
// journal's own share of a reading, with far less noise than a painted one.
void BM_ReceiveHandlerJournal(benchmark::State &st)
{
    Rig rig(99);
    QTemporaryDir folder;
    std::unique_ptr<journal::Journal> journal;
    if (st.range(0) != 0) {
        journal = std::make_unique<journal::Journal>(folder.path(), QDateTime::currentDateTime(), 1);
        QObject::connect(&rig.session, &MeterSession::readingStored, journal.get(), &journal::Journal::take);
    }
    const QByteArray frame = frameBytes();
    for (auto _ : st) {
        st.PauseTiming();
        rig.state.truncate(99);
        st.ResumeTiming();
        rig.port.receive(frame);
    }
    if (journal && journal->readingsKept() != static_cast<qint64>(st.iterations()))
        st.SkipWithError("the journal did not take every reading");
}
BENCHMARK(BM_ReceiveHandlerJournal)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

// The journal's share alone: one reading's line formatted and written, the
// worker's syncs (every 2 s) counted in the process CPU; the file starts
// again every 50000 readings, as the store does.
void BM_JournalTake(benchmark::State &st)
{
    QTemporaryDir folder;
    journal::Journal journal(folder.path(), QDateTime::currentDateTime(), 1);
    const MeasurementRecord record{1,
                                   -123.45,
                                   QStringLiteral("VAC/HZ/%"),
                                   QStringLiteral("5/17/24\\14:03:09"),
                                   QStringLiteral("mV"),
                                   QStringLiteral("-123.45")};
    std::int64_t n = 0;
    for (auto _ : st) {
        journal.append(record);
        if (++n % SharedState::kCapacity == 0)
            journal.restart();
    }
    if (!journal.isWriting())
        st.SkipWithError(qPrintable(journal.failure()));
}
BENCHMARK(BM_JournalTake)->Unit(benchmark::kMicrosecond)->UseRealTime()->MeasureProcessCPUTime();

struct PaintedRig
{
    SharedState state;
    ScriptedSerialControl port;
    ScriptedDialogs dialogs;
    GraphWindowHost graph{state};
    MeterSession session{&port, state, graph, MainForm::sessionOptions()};
    MainForm window{session, dialogs, graph, [] { return QStringLiteral("/dev/ttyUSB0"); }};

    PaintedRig(int stored, bool graphShowing)
    {
        graph.attach(window.trendView);
        window.show();
        window.connectForm->Timer1_Timer();
        for (int i = 0; i < stored; ++i) {
            const std::int32_t n = state.append({0, 0.25 * (i % 400), QStringLiteral("VAC/HZ/%"),
                                                 QStringLiteral("5/17/24\\14:03:09"), QStringLiteral("mV"),
                                                 QStringLiteral("012.34")});
            window.dataForm->grid->addItem(QString::number(n), 1);
        }
        if (graphShowing)
            window.showForm->Image1_Click();
        settle();
    }
    // Runs the event loop until nothing more is pending: layouts, then paints.
    static void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
    }
};

// One painted reading a time, the frames taken in turn: st.range(0) readings
// stored, st.range(1) whether the graph window is showing; `withJournal`: the
// journal takes the readings.
void receivePainted(benchmark::State &st, const std::vector<QByteArray> &frames, bool withJournal = false)
{
    const int stored = static_cast<int>(st.range(0));
    PaintedRig rig(stored, st.range(1) != 0);
    QTemporaryDir folder;
    std::unique_ptr<journal::Journal> journal;
    if (withJournal) {
        journal = std::make_unique<journal::Journal>(folder.path(), QDateTime::currentDateTime(), 1);
        QObject::connect(&rig.session, &MeterSession::readingStored, journal.get(), &journal::Journal::take);
    }
    std::size_t next = 0;
    for (auto _ : st) {
        st.PauseTiming();
        rig.state.truncate(stored);
        rig.dialogs.answers = {Dialogs::Answer::Yes};
        rig.dialogs.asked.clear();
        st.ResumeTiming();
        rig.port.receive(frames[next]);
        next = (next + 1) % frames.size();
        PaintedRig::settle();
    }
    if (rig.state.gRecordCount() != stored + 1)
        st.SkipWithError("the reading was not stored");
    if (journal && journal->readingsKept() != static_cast<qint64>(st.iterations()))
        st.SkipWithError("the journal did not take every reading");
}

void BM_ReceivePainted(benchmark::State &st)
{
    receivePainted(st, {frameBytes()});
}
BENCHMARK(BM_ReceivePainted)
    ->ArgsProduct({{99, 49999}, {0, 1}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

void BM_ReceivePaintedVarying(benchmark::State &st)
{
    receivePainted(st, varyingFrames());
}
BENCHMARK(BM_ReceivePaintedVarying)
    ->ArgsProduct({{99, 49999}, {0, 1}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

void BM_ReceivePaintedJournal(benchmark::State &st)
{
    receivePainted(st, varyingFrames(), st.range(2) != 0);
}
BENCHMARK(BM_ReceivePaintedJournal)
    ->Args({99, 0, 0})
    ->Args({99, 0, 1})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

void BM_ReceivePaintedStatistics(benchmark::State &st)
{
    const int stored = 99;
    PaintedRig rig(stored, false);
    ChartMenu menu(rig.session, rig.dialogs);
    menu.setMainWindow(&rig.window);
    if (st.range(0) != 0)
        menu.showStatistics();
    PaintedRig::settle();
    const std::vector<QByteArray> frames = varyingFrames();
    std::size_t next = 0;
    for (auto _ : st) {
        st.PauseTiming();
        rig.state.truncate(stored);
        st.ResumeTiming();
        rig.port.receive(frames[next]);
        next = (next + 1) % frames.size();
        PaintedRig::settle();
    }
    if (rig.state.gRecordCount() != stored + 1)
        st.SkipWithError("the reading was not stored");
}
BENCHMARK(BM_ReceivePaintedStatistics)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

void BM_StatisticsRefresh(benchmark::State &st)
{
    PaintedRig rig(0, false);
    ChartMenu menu(rig.session, rig.dialogs);
    menu.setMainWindow(&rig.window);
    const std::vector<QByteArray> frames = varyingFrames();
    for (int i = 0; i < 99; ++i)
        rig.port.receive(frames[std::size_t(i) % frames.size()]);
    menu.showStatistics();
    PaintedRig::settle();
    std::size_t next = 99;
    for (auto _ : st) {
        // A new reading (not timed) changes the figures the refresh shows.
        st.PauseTiming();
        rig.state.truncate(99);
        rig.port.receive(frames[next++ % frames.size()]);
        PaintedRig::settle();
        st.ResumeTiming();
        menu.statisticsForm()->refresh();
        PaintedRig::settle();
    }
}
BENCHMARK(BM_StatisticsRefresh)->Unit(benchmark::kMicrosecond)->UseRealTime()->MeasureProcessCPUTime();

// Prints what the console reporter prints and keeps the medians.
class MedianReporter : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> medians;    // benchmark name -> real time per iteration
    std::map<std::string, double> cpuMedians; // benchmark name -> CPU time per iteration

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                medians[run.run_name.str()] = run.GetAdjustedRealTime();
                cpuMedians[run.run_name.str()] = run.GetAdjustedCPUTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    // Medians need repetitions; the command line may choose others.
    std::vector<char *> args(argv, argv + argc);
    std::string repetitions = "--benchmark_repetitions=15";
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
    const double empty = median("BM_ReceiveHandlerOnly/0/real_time");
    const double page = median("BM_ReceiveHandlerOnly/99/real_time");
    const double full = median("BM_ReceiveHandlerOnly/49999/real_time");
    if (empty > 0 && full > 0) {
        std::printf("\nmedian, 0 stored:     %.2f us\nmedian, 99 stored:    %.2f us\n"
                    "median, 49999 stored: %.2f us\n",
                    empty, page, full);
        std::printf("ratio 49999 / 0:  %.3f\n", full / empty);
        if (page > 0)
            std::printf("ratio 49999 / 99: %.3f\n", full / page);
    }
    const double hidden99 = median("BM_ReceivePainted/99/0/process_time/real_time");
    const double showing99 = median("BM_ReceivePainted/99/1/process_time/real_time");
    const double hiddenFull = median("BM_ReceivePainted/49999/0/process_time/real_time");
    const double showingFull = median("BM_ReceivePainted/49999/1/process_time/real_time");
    if (hidden99 > 0 && showing99 > 0 && hiddenFull > 0 && showingFull > 0) {
        std::printf("\npainted (wall): 99 hidden %.1f us, 99 showing %.1f us, 49999 hidden %.1f us, "
                    "49999 showing %.1f us\n",
                    hidden99, showing99, hiddenFull, showingFull);
        std::printf("ratio showing / hidden: %.3f at 99, %.3f at 49999\n", showing99 / hidden99,
                    showingFull / hiddenFull);
        std::printf("ratio 49999 / 99: %.3f hidden, %.3f showing\n", hiddenFull / hidden99,
                    showingFull / showing99);
    }
    const auto cpuMedian = [&](const char *name) {
        const auto it = reporter.cpuMedians.find(name);
        return it == reporter.cpuMedians.end() ? 0.0 : it->second;
    };
    const double without = cpuMedian("BM_ReceivePaintedJournal/99/0/0/process_time/real_time");
    const double with = cpuMedian("BM_ReceivePaintedJournal/99/0/1/process_time/real_time");
    const double handlerWithout = cpuMedian("BM_ReceiveHandlerJournal/0/process_time/real_time");
    const double handlerWith = cpuMedian("BM_ReceiveHandlerJournal/1/process_time/real_time");
    if (handlerWithout > 0 && handlerWith > 0)
        std::printf("\nreceive handler, process CPU: without the journal %.2f us, with it %.2f us, "
                    "difference %+.2f us\n",
                    handlerWithout, handlerWith, handlerWith - handlerWithout);
    if (const double take = cpuMedian("BM_JournalTake/process_time/real_time"); take > 0)
        std::printf("\njournal alone, process CPU per reading: %.2f us\n", take);
    if (without > 0 && with > 0)
        std::printf("\npainted reading, process CPU: without the journal %.1f us, with it %.1f us, "
                    "difference %+.1f us\n",
                    without, with, with - without);
    const double statsClosed = median("BM_ReceivePaintedStatistics/0/process_time/real_time");
    const double statsOpen = median("BM_ReceivePaintedStatistics/1/process_time/real_time");
    const double refresh = median("BM_StatisticsRefresh/process_time/real_time");
    if (statsClosed > 0 && statsOpen > 0 && refresh > 0)
        std::printf("\nstatistics window (wall): closed %.1f us, open %.1f us a painted reading (%+.1f us); "
                    "one refresh "
                    "%.1f us, at 170 readings/s %.1f us a reading\n",
                    statsClosed, statsOpen, statsOpen - statsClosed, refresh, refresh * 10.0 / 170.0);
    benchmark::Shutdown();
    return 0;
}
