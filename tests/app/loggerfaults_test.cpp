// quenvo-log under stress, as a process: an output on a full disk, a standard
// output that goes away, signals, the command line, continued logs. Grouped by
// what fails; each run checks what every output kept.
#include "app/loggerprocess.h"

#include "platform/pseudoterminal.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <sys/mount.h>
#include <unistd.h>

using namespace replayfixture;

namespace {

class LoggerFaults : public LoggerProcessTest
{
protected:
    void TearDown() override
    {
        LoggerProcessTest::TearDown();
        if (!m_mounted.isEmpty())
            ::umount2(QFile::encodeName(m_mounted).constData(), MNT_DETACH);
    }

    // A folder on a tmpfs of 64 KiB: a disk that fills. Empty when it cannot
    // be mounted (the test is then skipped).
    QString smallDisk()
    {
        const QString folder = path("small");
        QDir().mkpath(folder);
        if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=64k") != 0)
            return {};
        m_mounted = folder;
        return folder;
    }

    QString m_mounted;
};

// The record numbers a log holds, in order (CSV: before the first comma;
// text: the first zone), after checking that every line is whole.
std::vector<qint64> numbersOf(const QByteArray &log, bool csv)
{
    std::vector<qint64> numbers;
    for (const QByteArray &line : crlfLines(log)) {
        bool ok = false;
        const qint64 n = (csv ? line.left(line.indexOf(',')) : line.left(14)).trimmed().toLongLong(&ok);
        if (ok)
            numbers.push_back(n);
    }
    return numbers;
}

// True when `numbers` are first, first + 1, ... without a gap.
bool consecutiveFrom(const std::vector<qint64> &numbers, qint64 first)
{
    for (std::size_t i = 0; i < numbers.size(); ++i)
        if (numbers[i] != first + qint64(i))
            return false;
    return true;
}

} // namespace

// ---------------------------------------------------------------- full disk

// One output on a full disk: it ends on its last whole line, is named once
// with the system's reason, and the other outputs get every reading; the run
// ends with status 1 saying from which reading the output lacks lines.
TEST_F(LoggerFaults, AFullDiskEndsThatOutputOnlyOnItsLastWholeLine)
{
    const QString disk = smallDisk();
    if (disk.isEmpty())
        GTEST_SKIP() << "no tmpfs can be mounted here (needs root or a user namespace)";
    constexpr int kReadings = 2500;
    const QString input = captureOf(kReadings);
    const QString fullCsv = disk + QStringLiteral("/out.csv");
    const QString text = path("out.txt");
    const QString copy = path("copy.bin");

    EXPECT_EQ(run({"--replay", input, "--csv", fullCsv, "--text", text, "--capture", copy}), 1);
    const std::vector<qint64> kept = numbersOf(readFile(fullCsv), true);
    std::printf("[  MEASURE ] full disk: the CSV kept %zu, the text log %zu of %d readings\n", kept.size(),
                numbersOf(readFile(text), false).size(), kReadings);
    ASSERT_FALSE(kept.empty());
    ASSERT_LT(kept.size(), std::size_t(kReadings));
    EXPECT_TRUE(consecutiveFrom(kept, 1));
    EXPECT_EQ(m_err.count("No space left on device"), 1) << m_err.toStdString();
    EXPECT_EQ(m_err.count(fullCsv.toUtf8()), 2) << "named when it fails and in the summary";
    EXPECT_TRUE(m_err.contains(fullCsv.toUtf8() + " from reading " + QByteArray::number(kept.size() + 1)))
        << m_err.toStdString();
    EXPECT_TRUE(consecutiveFrom(numbersOf(readFile(text), false), 1));
    EXPECT_EQ(numbersOf(readFile(text), false).size(), std::size_t(kReadings));
    EXPECT_EQ(readFile(copy), readFile(input));
    EXPECT_EQ(m_out.count('\n'), kReadings);

    // The data report on the full disk: dropped (an earlier file kept), the
    // logs complete.
    QFile::remove(fullCsv);
    const QString report = disk + QStringLiteral("/data.pdf");
    ASSERT_TRUE(writeFile(report, "earlier"));
    const QString csv = path("out2.csv");
    EXPECT_EQ(run({"--replay", input, "--csv", csv, "--data-report", report}), 1);
    EXPECT_EQ(m_err.count("No space left on device"), 1) << m_err.toStdString();
    EXPECT_TRUE(m_err.contains("incomplete: --data-report " + report.toUtf8())) << m_err.toStdString();
    EXPECT_EQ(numbersOf(readFile(csv), true).size(), std::size_t(kReadings));
    EXPECT_EQ(readFile(report), QByteArray("earlier"));
}

// ---------------------------------------------------------- standard output

namespace {

// Frames of increasing value written one at a time to `meter`, each after
// the one before reached `csv`; the readings logged.
int feedOneByOne(PseudoTerminal &meter, const QString &csv, int frames)
{
    auto lines = [&csv] {
        QFile file(csv);
        return file.open(QIODevice::ReadOnly) ? file.readAll().count('\n') : 0;
    };
    const qsizetype before = lines();
    for (int i = 0; i < frames; ++i) {
        const auto encoded = encodeMeterFrame(testframes::frame(1, 0, 2, 10000 + i), std::uint64_t(i));
        meter.write(QByteArray(reinterpret_cast<const char *>(encoded.data()), kMeterFrameSize));
        if (!QTest::qWaitFor([&] { return lines() == before + i + 1; }, 2000))
            return i;
    }
    return frames;
}

} // namespace

// A live run piped into a reader that takes one line and leaves (`| head
// -1`): no SIGPIPE, the console lines stop (said once), the files get every
// reading, and a stop signal ends the run as usual.
TEST_F(LoggerFaults, AReaderThatLeavesStopsTheConsoleLinesOnly)
{
    constexpr int kReadings = 200;
    PseudoTerminal meter;
    ASSERT_TRUE(meter.isValid()) << meter.errorString().toStdString();
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    const int writeEnd = fds[1];
    m_process.setChildProcessModifier([writeEnd] { ::dup2(writeEnd, STDOUT_FILENO); });
    const QString csv = path("out.csv");
    const QString text = path("out.txt");
    m_process.setArguments({"--port", meter.slavePath(), "--csv", csv, "--text", text});
    m_process.start();
    ASSERT_TRUE(m_process.waitForStarted());
    ::close(fds[1]);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(text).size() > 0; }, 5000));
    QTest::qWait(400); // the line stays quiet until reception is armed

    ASSERT_EQ(feedOneByOne(meter, csv, 1), 1);
    char first[256];
    EXPECT_GT(::read(fds[0], first, sizeof first), 0);
    ::close(fds[0]); // the reader leaves
    const int logged = 1 + feedOneByOne(meter, csv, kReadings - 1);
    std::printf("[  MEASURE ] reader gone after one line: %d of %d readings kept in the files\n", logged,
                kReadings);
    ASSERT_EQ(m_process.state(), QProcess::Running) << "the logger was killed";
    EXPECT_EQ(logged, kReadings);
    m_process.terminate();
    ASSERT_TRUE(m_process.waitForFinished(5000));
    EXPECT_EQ(m_process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_process.exitCode(), 0);
    const QByteArray err = m_process.readAllStandardError();
    EXPECT_EQ(err.count("standard output"), 1) << err.toStdString();
    EXPECT_TRUE(consecutiveFrom(numbersOf(readFile(text), false), 1));
    EXPECT_EQ(numbersOf(readFile(text), false).size(), std::size_t(kReadings));
}

// A standard output that fails at once (/dev/full) or was closed before the
// start (all three descriptors closed): every reading reaches the files.
TEST_F(LoggerFaults, AStandardOutputThatFailsOrIsClosedCostsTheFilesNothing)
{
    const QString input = captureOf(500);
    struct Case
    {
        const char *what;
        std::function<void()> child;
        qsizetype messages; // about the standard output, on the standard error
    };
    const Case cases[] = {
        {"/dev/full",
         [] {
             const int full = ::open("/dev/full", O_WRONLY);
             ::dup2(full, STDOUT_FILENO);
         },
         1},
        {"descriptors 0 to 2 closed",
         [] {
             for (int fd = 0; fd <= 2; ++fd)
                 ::close(fd);
         },
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(path("out.csv"));
        QFile::remove(path("out.txt"));
        m_process.setChildProcessModifier(c.child);
        EXPECT_EQ(run({"--replay", input, "--csv", path("out.csv"), "--text", path("out.txt")}), 0)
            << m_err.toStdString();
        EXPECT_EQ(numbersOf(readFile(path("out.csv")), true).size(), 500u);
        EXPECT_EQ(numbersOf(readFile(path("out.txt")), false).size(), 500u);
        EXPECT_EQ(m_err.count("standard output"), c.messages) << m_err.toStdString();
    }
}

// ------------------------------------------------------------------ signals

// SIGHUP ends a live run as SIGTERM does: status 0, the logs complete, both
// reports written.
TEST_F(LoggerFaults, AHangUpEndsTheRunWithTheReportsWritten)
{
    const QString csv = path("out.csv");
    const QString data = path("data.pdf");
    const QString graph = path("graph.pdf");
    m_process.setArguments({"--demo", "--csv", csv, "--data-report", data, "--graph-report", graph});
    m_process.start();
    ASSERT_TRUE(m_process.waitForStarted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return readFile(csv).count('\n') >= 3; }, 10000));
    ::kill(static_cast<pid_t>(m_process.processId()), SIGHUP);
    ASSERT_TRUE(m_process.waitForFinished(5000));
    EXPECT_EQ(m_process.exitStatus(), QProcess::NormalExit) << "killed by the hang-up";
    EXPECT_EQ(m_process.exitCode(), 0) << m_process.readAllStandardError().toStdString();
    for (const QString &pdf : {data, graph}) {
        const QByteArray bytes = readFile(pdf);
        EXPECT_TRUE(bytes.startsWith("%PDF-") && bytes.trimmed().endsWith("%%EOF")) << pdf.toStdString();
    }
}

// ------------------------------------------------------------- command line

// Every usage error ends the run with status 2 and a message before
// anything is read or written; outputs are checked before the first reading.
TEST_F(LoggerFaults, UsageErrorsAreRefusedBeforeTheFirstReading)
{
    const QString input = captureOf(100);
    const QString csv = path("out.csv");
    ASSERT_TRUE(QDir().mkpath(path("adir")));
    const QString longName(5000, QLatin1Char('a'));
    const QString url = QStringLiteral("http://127.0.0.1:9/write?db=lab");
    const QString config = path("options.conf");
    ASSERT_TRUE(writeFile(config, "# the bench's logger\n\ncsv = " + csv.toUtf8() + "\nforce\n"));
    ASSERT_TRUE(writeFile(path("odd.conf"), "csv = x.csv\nbaud = 9600\n"));
    ASSERT_TRUE(writeFile(path("flag.conf"), "force = yes\n"));
    ASSERT_TRUE(writeFile(path("empty-token"), "\n"));
    struct Case
    {
        QStringList arguments;
        int status;
        const char *says;
    };
    const Case cases[] = {
        {{"--replay", input, "--csv", ""}, 2, "--csv"},
        {{"--replay", input, "--text", ""}, 2, "--text"},
        {{"--replay", input, "--capture", ""}, 2, "--capture"},
        {{"--replay", input, "--data-report", ""}, 2, "--data-report"},
        {{"--replay", input, "--graph-report", ""}, 2, "--graph-report"},
        {{"--port", ""}, 2, "--port"},
        {{"--replay", ""}, 2, "--replay"},
        {{"--replay", input, "--csv", csv, "--csv", path("b.csv")}, 2, "more than once"},
        {{"--replay", input, "--replay", input, "--csv", csv}, 2, "more than once"},
        {{"--port", longName}, 2, "too long"},
        {{"--replay", input, "--csv", csv, "--data-report", csv}, 2, "same file"},
        {{"--replay", input, "--csv", csv, "--graph-report", path("adir")}, 2, "a directory"},
        {{"--replay", input, "--csv", csv, "--graph-report", path("missing/graph.pdf")},
         1,
         "missing/graph.pdf"},
        {{"--replay", input, "--line-protocol", "--tag", "room=C:\\lab"}, 2, "backslash"},
        {{"--replay", input, "--line-protocol", "--tag", "room"}, 2, "KEY=VALUE"},
        {{"--replay", input, "--line-protocol", "--tag", "a=1", "--tag", "a=2"}, 2, "twice"},
        {{"--replay", input, "--influx", url, "--tag", "port=x"}, 2, "the logger's own"},
        {{"--replay", input, "--tag", "room=3"}, 2, "goes with --influx or --line-protocol"},
        {{"--replay", input, "--spool", path("adir")}, 2, "goes with --influx"},
        {{"--replay", input, "--influx", "ftp://host/write"}, 2, "http"},
        {{"--replay", input, "--influx", "write?db=lab"}, 2, "whole write address"},
        {{"--replay", input, "--influx", url + "&precision=s"}, 2, "precision"},
        {{"--replay", input, "--influx", url, "--influx-token-file", path("no-token")}, 2, "no such file"},
        {{"--replay", input, "--influx", url, "--influx-token-file", path("empty-token")}, 2, "no token"},
        {{"--replay", input, "--config", path("missing.conf")}, 2, "--config"},
        {{"--replay", input, "--config", path("odd.conf")}, 2, "line 2: 'baud' is no option"},
        {{"--replay", input, "--config", path("flag.conf")}, 2, "'force' takes no value"},
        {{"--replay", input, "--config", config, "--csv", csv}, 2, "more than once"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').left(120).toStdString());
        EXPECT_EQ(run(c.arguments), c.status);
        EXPECT_TRUE(m_err.contains("quenvo-log: ") && m_err.contains(c.says)) << m_err.toStdString();
        EXPECT_EQ(m_out, QByteArray());
        EXPECT_FALSE(QFile::exists(csv)) << "a reading was logged";
        QFile::remove(csv);
    }
}

namespace {

QByteArray readRaw(const QByteArray &name)
{
    QFile file;
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return "<missing: " + name + '>';
    return file.readAll();
}

} // namespace

// Names that are not UTF-8 name those very files: a capture written under
// such a name replays, and the logs and the report land where named.
TEST_F(LoggerFaults, NamesThatAreNotUtf8AreUsedByteForByte)
{
    const QByteArray dir = QFile::encodeName(m_dir.path()) + '/';
    const QByteArray copy = dir + "cap\xff\xfe.bin";
    const QByteArray csv = dir + "x\xff\xfe.csv";
    const QByteArray again = dir + "y\xfe.csv";
    const QByteArray report = dir + "r\xff.pdf";
    const QByteArray input = QFile::encodeName(captureOf(12));
    // The arguments go to the program byte for byte, past QProcess's own
    // conversion of its texts. The child may share this process's memory
    // until it execs: everything it uses is made here.
    std::vector<QByteArray> environment;
    for (const QString &variable : m_process.processEnvironment().toStringList())
        environment.push_back(variable.toLocal8Bit());
    std::vector<char *> envp;
    for (QByteArray &e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    auto runRaw = [this, &envp](std::vector<QByteArray> arguments) {
        std::vector<char *> argv{const_cast<char *>(QUENVO_LOG_BINARY)};
        for (QByteArray &a : arguments)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        m_process.setChildProcessModifier([&argv, &envp] {
            ::execve(QUENVO_LOG_BINARY, argv.data(), envp.data());
            ::_exit(127);
        });
        return run({});
    };
    EXPECT_EQ(runRaw({"--replay", input, "--capture", copy, "--csv", csv, "--data-report", report}), 0)
        << m_err.toStdString();
    EXPECT_EQ(readRaw(copy), capture());
    expectGolden(readRaw(csv), "log_replay.csv");
    EXPECT_TRUE(readRaw(report).startsWith("%PDF-"));
    EXPECT_EQ(runRaw({"--replay", copy, "--csv", again}), 0) << m_err.toStdString();
    expectGolden(readRaw(again), "log_replay.csv");
    std::vector<QByteArray> names; // as the folder holds them, byte for byte
    if (DIR *folder = ::opendir(dir.constData())) {
        while (const dirent *entry = ::readdir(folder))
            if (entry->d_name[0] != '.')
                names.emplace_back(entry->d_name);
        ::closedir(folder);
    }
    std::sort(names.begin(), names.end());
    const std::vector<QByteArray> expected{"cap\xff\xfe.bin", "in.bin", "r\xff.pdf", "x\xff\xfe.csv",
                                           "y\xfe.csv"};
    EXPECT_EQ(names, expected) << "a file of another name was made";
    for (const QByteArray &name : names)
        ::unlink((dir + name).constData()); // what the temporary folder cannot name
}

// ------------------------------------------------------------------- append

// --append goes on above the highest number the log holds, whatever its end
// looks like, and never changes what was in it; a log that is not ours, or
// whose numbers cannot go on, is refused and kept.
TEST_F(LoggerFaults, AppendContinuesAboveTheHighestNumberOrRefuses)
{
    const QString input = captureOf(12);
    const QByteArray csvHeading = "\"NO.\",\"FUN\",\"DATA\",\"UNIT\",\"TIME\"\r\n";
    const QByteArray record = ",\"VDC\",1.5,\"V\",\"5/17/24\\14:03:09\"\r\n";
    struct Case
    {
        const char *what;
        bool csv;
        QByteArray before; // the log as found
        qint64 next;       // the first number expected; 0: refused
    };
    const Case cases[] = {
        {"a torn last line", true, csvHeading + "1" + record + "2" + record + "3,\"VD", 4},
        {"a line torn inside its number", true, csvHeading + "9" + record + "10" + record + "1", 12},
        {"a tail of NUL bytes", true, csvHeading + "1" + record + "2" + record + QByteArray(100 * 1024, '\0'),
         3},
        {"a text log with a tail of NUL bytes", false,
         "Quenvo  Data Logger 5/17/24      2:03:09 PM\r\n\r\n 7            VDC           1.5           V"
         "             5/17/24\\14:03:09\r\n" +
             QByteArray(300, '\0'),
         8},
        {"numbers past 2^31 - 1 (CSV)", true, csvHeading + "2147483647" + record, 2147483648},
        {"numbers past 2^31 - 1 (text)", false,
         "Quenvo  Data Logger 5/17/24      2:03:09 PM\r\n\r\n 2147483647   VDC           1.5           V"
         "             5/17/24\\14:03:09\r\n",
         2147483648},
        {"numbers that fill the first zone (text)", false,
         "Quenvo  Data Logger 5/17/24      2:03:09 PM\r\n\r\n 99999999990  VDC           1.5           V"
         "             5/17/24\\14:03:09\r\n",
         99999999991},
        {"semicolons and decimal commas", true, csvHeading + "1;\"VDC\";1,5;\"V\";\"5/17/24\"\r\n", 0},
        {"decimal commas", true, csvHeading + "1,\"VDC\",1,5,\"V\",\"5/17/24\"\r\n", 0},
        {"the highest number a log can hold", true, csvHeading + "9223372036854775807" + record, 0},
        {"a number beyond 64 bits", true, csvHeading + "99999999999999999999" + record, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString log = path(c.csv ? "log.csv" : "log.txt");
        ASSERT_TRUE(writeFile(log, c.before));
        const int status = run({"--replay", input, "--append", c.csv ? "--csv" : "--text", log});
        const QByteArray after = readFile(log);
        EXPECT_TRUE(after.startsWith(c.before)) << "what was in the log changed";
        if (c.next == 0) {
            EXPECT_EQ(status, 2);
            EXPECT_TRUE(m_err.contains("cannot be continued")) << m_err.toStdString();
            EXPECT_EQ(after, c.before);
            continue;
        }
        EXPECT_EQ(status, 0) << m_err.toStdString();
        const std::vector<qint64> numbers = numbersOf(after, c.csv);
        ASSERT_GE(numbers.size(), 12u);
        EXPECT_TRUE(consecutiveFrom({numbers.end() - 12, numbers.end()}, c.next))
            << after.right(200).toStdString();
        if (!c.csv) {
            // The zones after a wide number: a whole blank zone after one
            // that fills its zones, the other items as ever.
            const qint64 last = c.next + 11;
            const qsizetype rest = ((QByteArray::number(last).size() + 2) / 14 + 1) * 14;
            const QByteArray line = crlfLines(after).last();
            EXPECT_EQ(line.left(rest), (' ' + QByteArray::number(last) + ' ').leftJustified(rest, ' '));
            EXPECT_EQ(line.mid(rest), crlfLines(readFile(goldenPath("log_replay.txt"))).last().mid(14));
        }
    }
}

// ----------------------------------------------------------------- rotation

// A rotation that copies a live log and truncates it (copytruncate): the
// logs go on from their new end, with no NUL bytes where the old end was.
TEST_F(LoggerFaults, ALogTruncatedUnderTheLoggerGoesOnFromItsNewEnd)
{
    PseudoTerminal meter;
    ASSERT_TRUE(meter.isValid()) << meter.errorString().toStdString();
    const QString csv = path("out.csv");
    const QString text = path("out.txt");
    const QString copy = path("copy.bin");
    m_process.setArguments({"--port", meter.slavePath(), "--csv", csv, "--text", text, "--capture", copy});
    m_process.start();
    ASSERT_TRUE(m_process.waitForStarted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(text).size() > 0; }, 5000));
    QTest::qWait(400); // the line stays quiet until reception is armed
    ASSERT_EQ(feedOneByOne(meter, csv, 30), 30);
    for (const QString &log : {csv, text, copy})
        ASSERT_TRUE(QFile::resize(log, 0));
    ASSERT_EQ(feedOneByOne(meter, csv, 5), 5);
    m_process.terminate();
    ASSERT_TRUE(m_process.waitForFinished(5000));
    EXPECT_EQ(m_process.exitCode(), 0) << m_process.readAllStandardError().toStdString();
    for (const QString &log : {csv, text}) {
        const QByteArray after = readFile(log);
        EXPECT_FALSE(after.contains('\0')) << log.toStdString();
        EXPECT_EQ(numbersOf(after, log == csv), (std::vector<qint64>{31, 32, 33, 34, 35}));
    }
    EXPECT_EQ(QFileInfo(copy).size(), 5 * qint64(kMeterFrameSize));
}

// ------------------------------------------------------------- FIFO replay

// A replay from a FIFO logs each frame as it comes, and a stop signal is
// served while it waits, for its writer or for the next frame.
TEST_F(LoggerFaults, AReplayFromAFifoLogsEachFrameAsItComes)
{
    const QString fifo = path("frames.fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString csv = path("out.csv");
    auto csvLines = [&csv] { return readFile(csv).count('\n'); };
    const QByteArray frames = capture();

    for (int signalNumber : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signalNumber);
        QFile::remove(csv);
        m_process.setArguments({"--replay", fifo, "--csv", csv});
        m_process.start();
        ASSERT_TRUE(m_process.waitForStarted());
        ASSERT_TRUE(QTest::qWaitFor([&] { return csvLines() == 1; }, 5000));
        int writer = -1;
        if (signalNumber == SIGTERM) { // with a writer; SIGINT while none came
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    return (writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK)) >= 0;
                },
                5000));
            for (int i = 0; i < 5; ++i) {
                QTest::qWait(400);
                ASSERT_EQ(
                    ::write(writer, frames.constData() + i * qsizetype(kMeterFrameSize), kMeterFrameSize),
                    ssize_t(kMeterFrameSize));
                EXPECT_TRUE(QTest::qWaitFor([&] { return csvLines() == 2 + i; }, 1000))
                    << "frame " << i + 1 << " was held back";
            }
        }
        QElapsedTimer clock;
        clock.start();
        ::kill(static_cast<pid_t>(m_process.processId()), signalNumber);
        ASSERT_TRUE(m_process.waitForFinished(5000));
        EXPECT_LT(clock.elapsed(), 1000) << "the signal waited for the FIFO";
        EXPECT_EQ(m_process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(m_process.exitCode(), 0) << m_process.readAllStandardError().toStdString();
        EXPECT_EQ(numbersOf(readFile(csv), true).size(), signalNumber == SIGTERM ? 5u : 0u);
        if (writer >= 0)
            ::close(writer);
    }
}

// The lines of the line protocol on the standard output, with options from
// a --config file (values with spaces, as written) and the command line's.
TEST_F(LoggerFaults, LineProtocolLinesCarryEveryReadingWithItsOwnMoment)
{
    const QString input = captureOf(int(frames().size()));
    ASSERT_TRUE(writeFile(path("lines.conf"), "  # options of bench 3\n"
                                              "line-protocol\n"
                                              "measurement = bench meter\n"
                                              "tag = room=Lab 3, bench=2  \n"));
    ASSERT_EQ(run({"--replay", input, "--config", path("lines.conf"), "--tag", "owner=Zo\u00EB"}), 0)
        << m_err.toStdString();
    const QList<QByteArray> lines = m_out.split('\n');
    ASSERT_EQ(lines.size(), qsizetype(frames().size()) + 1) << m_out.toStdString();
    EXPECT_EQ(lines.last(), QByteArray());
    qint64 previous = 0;
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const QByteArray &line = lines[i];
        SCOPED_TRACE(line.toStdString());
        EXPECT_TRUE(line.startsWith("bench\\ meter,port=replay,")) << line.toStdString();
        EXPECT_TRUE(line.contains(",room=Lab\\ 3\\,\\ bench\\=2,owner=Zo\xC3\xAB "));
        EXPECT_TRUE(line.contains(",number=" + QByteArray::number(i + 1) + "i,"));
        const qint64 moment = line.mid(line.lastIndexOf(' ') + 1).toLongLong();
        EXPECT_GT(moment, previous);
        previous = moment;
    }
    // The fixture's readings: 12.345 V, open leads (no value), -0.12 mV.
    EXPECT_TRUE(lines[1].contains(",function=VDC,unit=V,") &&
                lines[1].contains(" value=12.345,text=\"12.345\","));
    EXPECT_TRUE(lines[4].contains(" text=\".OL\",number=5i,over_range=true "));
    EXPECT_TRUE(lines[9].contains(",unit=mV,") && lines[9].contains(" value=-0.12,text=\"-000.12\","));
}
