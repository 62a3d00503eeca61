/*
 * Drives HeadlessLogger end to end through its replay, port, lookup and demo sources and checks
 * the exit status, both console streams and the written files. The fixture pins the clock and
 * locale that TimeTexts uses so the logs can be compared with golden files, and writes the fixture
 * capture into a temporary folder. run() starts a logger and waits on its finished signal. LiveRig
 * pairs a VirtualMeter with a port logger and records what was sent, when arming happened and what
 * was logged. The pseudo-terminal test writes raw bytes by hand to check framing and
 * resynchronisation.
 */
#include "app/replayfixture.h"

#include "app/quenvo-log/headlesslogger.h"
#include "core/datafiles.h"
#include "core/decoder.h"
#include "core/receivepath.h"
#include "platform/pseudoterminal.h"
#include "platform/timetexts.h"
#include "platform/virtualmeter.h"

#include <QBuffer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <vector>

using namespace replayfixture;

namespace {

struct Outcome
{
    // Stays -1 only if it is never filled from exitStatus().
    int status = -1;
    QByteArray out;
    QByteArray err;
};

class HeadlessLoggerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // A fixed clock and locale make the time texts in every log equal to those in the golden
        // files; TearDown restores both so later tests see the real ones.
        TimeTexts::setClock([] { return kClock; });
        TimeTexts::setLocale(kLocale);
        m_capturePath = path("in.bin");
        ASSERT_TRUE(writeFile(m_capturePath, capture()));
    }
    void TearDown() override
    {
        TimeTexts::setClock({});
        TimeTexts::setLocale(QLocale::system());
    }

    QString path(const char *name) const { return m_dir.filePath(QLatin1String(name)); }

    LoggerOptions replayOptions() const
    {
        LoggerOptions options;
        options.source = LoggerOptions::Source::Replay;
        options.replayFile = m_capturePath;
        return options;
    }

    // A replay into all three outputs: the two logs and a copy of the capture.
    LoggerOptions replayIntoAllOutputs() const
    {
        LoggerOptions options = replayOptions();
        options.csvFile = path("out.csv");
        options.textFile = path("out.txt");
        options.captureFile = path("copy.bin");
        return options;
    }

    // Runs to the end; `whileRunning` may act on the logger once started.
    Outcome run(HeadlessLogger &logger, QBuffer &out, QBuffer &err, int timeoutMs = 20000)
    {
        // The spy must exist before start(), because start() can finish at once, for instance when
        // a file cannot be opened.
        QSignalSpy finished(&logger, &HeadlessLogger::finished);
        logger.start();
        // A logger that finished inside start() is not waited for; in either case finished must
        // have fired exactly once.
        if (!logger.isFinished()) {
            EXPECT_TRUE(finished.wait(timeoutMs)) << "the logger did not finish";
        }
        EXPECT_EQ(finished.count(), 1);
        return {logger.exitStatus(), out.data(), err.data()};
    }

    Outcome run(const LoggerOptions &options)
    {
        QBuffer out;
        QBuffer err;
        // The logger's console streams are these in-memory buffers, read back through data() once
        // the run has ended.
        out.open(QIODevice::WriteOnly);
        err.open(QIODevice::WriteOnly);
        HeadlessLogger logger(options, out, err);
        return run(logger, out, err);
    }

    QTemporaryDir m_dir;
    QString m_capturePath;
};

// A live logger on a virtual meter's port, with the meter's frames recorded.
struct LiveRig
{
    explicit LiveRig(LoggerOptions options, VirtualMeterOptions meterOptions = {.intervalMs = 250, .seed = 9})
        : meter(meterOptions)
    {
        // The meter is started before the logger is built, so portName() already names a port.
        EXPECT_TRUE(meter.start()) << meter.errorString().toStdString();
        out.open(QIODevice::WriteOnly);
        err.open(QIODevice::WriteOnly);
        // Any source in the given options is overridden; a rig always logs from the meter's port.
        options.source = LoggerOptions::Source::Port;
        options.port = meter.portName();
        logger = std::make_unique<HeadlessLogger>(options, out, err);
        QObject::connect(&meter, &VirtualMeter::frameWritten,
                         [this](const MeterFrame &frame, int) { sent.push_back(frame); });
        QObject::connect(logger.get(), &HeadlessLogger::armed, [this] {
            // Only the first arming is recorded: the number of frames the meter had written by
            // then.
            if (sentAtArming < 0)
                sentAtArming = static_cast<int>(sent.size());
        });
        QObject::connect(logger.get(), &HeadlessLogger::readingLogged,
                         [this](const MeasurementRecord &record, const MeterFrame &frame) {
                             numbers.push_back(record.number);
                             logged.push_back(frame);
                         });
    }

    // The logged frames are the meter's, in order and without a gap, from the
    // frame that completed first after arming.
    void expectNoLossAfterArming() const
    {
        ASSERT_GE(sentAtArming, 0);
        ASSERT_FALSE(logged.empty());
        std::size_t first = sent.size();
        // The logged frames must be one unbroken run of the sent frames, starting either at the
        // count sent when arming happened or one frame earlier, when a frame in flight during
        // arming completed. The later check wins when both match. For example, with sentAtArming 4
        // and 5 logged frames, sent[4..8] is compared first, then sent[3..7].
        for (int k : {sentAtArming, sentAtArming - 1})
            if (k >= 0 && std::size_t(k) + logged.size() <= sent.size() &&
                std::equal(logged.begin(), logged.end(), sent.begin() + k))
                first = std::size_t(k);
        // first keeps the value sent.size() when neither start matches, and this fails.
        EXPECT_LT(first, sent.size()) << "logged " << logged.size() << " frames, sent " << sent.size()
                                      << ", armed after " << sentAtArming;
        for (std::size_t i = 0; i < numbers.size(); ++i)
            EXPECT_EQ(numbers[i], std::int32_t(i + 1));
    }

    VirtualMeter meter;
    QBuffer out;
    QBuffer err;
    std::unique_ptr<HeadlessLogger> logger;
    std::vector<MeterFrame> sent;
    std::vector<MeterFrame> logged;
    std::vector<std::int32_t> numbers;
    int sentAtArming = -1;
};

// Both logs are complete up to reading n: the CSV holds its heading and n
// lines, the text log its title, the empty line and n lines.
void expectLogsEndWithReading(const LoggerOptions &options, int n)
{
    const QList<QByteArray> csv = crlfLines(readFile(options.csvFile));
    ASSERT_EQ(csv.size(), n + 1);
    // The last CSV line must begin with the reading's number and a comma, as in "3,".
    EXPECT_TRUE(csv.last().startsWith(QByteArray::number(n) + ','));
    const QList<QByteArray> text = crlfLines(readFile(options.textFile));
    ASSERT_EQ(text.size(), n + 2);
    // The text log's record lines begin with a space, the number and a space, as in " 3 ".
    EXPECT_TRUE(text.last().startsWith(' ' + QByteArray::number(n) + ' '));
}

} // namespace

TEST_F(HeadlessLoggerTest, ReplayGivesTheGoldenLogs)
{
    const LoggerOptions options = replayIntoAllOutputs();
    const Outcome outcome = run(options);

    EXPECT_EQ(outcome.status, HeadlessLogger::Success);
    EXPECT_EQ(outcome.err, QByteArray());
    expectGolden(outcome.out, "log_replay_stdout.txt");
    expectGolden(readFile(options.csvFile), "log_replay.csv");
    expectGolden(readFile(options.textFile), "log_replay.txt");
    EXPECT_EQ(readFile(options.captureFile), capture());
}

TEST_F(HeadlessLoggerTest, TrailingPartialFrameIsReportedAndIgnored)
{
    // Five 0x0F bytes are fewer than a frame: the standard output is unchanged, the error output
    // names the file and the count, and the copy of the capture leaves the tail out.
    ASSERT_TRUE(writeFile(m_capturePath, capture() + QByteArray(5, '\x0F')));
    LoggerOptions options = replayOptions();
    options.captureFile = path("copy.bin");
    const Outcome outcome = run(options);

    EXPECT_EQ(outcome.status, HeadlessLogger::Success);
    expectGolden(outcome.out, "log_replay_stdout.txt");
    EXPECT_TRUE(outcome.err.contains(m_capturePath.toUtf8())) << outcome.err.toStdString();
    EXPECT_TRUE(outcome.err.contains("5 bytes")) << outcome.err.toStdString();
    EXPECT_EQ(readFile(options.captureFile), capture());
}

// A replay read and written in batches: every frame once, in order, with
// the captions rule running on across batch boundaries; the standard output
// says what the text log says; a piece of a frame at the end is reported.
TEST_F(HeadlessLoggerTest, ALongReplayLogsEveryFrameOnceInOrder)
{
    constexpr int kRepeats = 50; // 600 frames: batches and a part of one
    QByteArray input;
    for (int i = 0; i < kRepeats; ++i)
        input += capture();
    // Three 0x01 bytes after the 50 copies are a piece of a frame that must be reported and not
    // logged.
    ASSERT_TRUE(writeFile(m_capturePath, input + QByteArray(3, '\x01')));
    const LoggerOptions options = replayIntoAllOutputs();
    const Outcome outcome = run(options);

    EXPECT_EQ(outcome.status, HeadlessLogger::Success);
    EXPECT_TRUE(outcome.err.contains("3 bytes")) << outcome.err.toStdString();
    // The capture copy holds every copy in full and none of the three trailing bytes.
    EXPECT_EQ(readFile(options.captureFile), input);
    // The first capture gives the golden log; every later one the same lines
    // but for its first reading, which has no captions of its own and takes
    // those of the reading before it, the last of the capture before.
    const QList<QByteArray> golden = crlfLines(readFile(goldenPath("log_replay.csv")));
    const QList<QByteArray> csv = crlfLines(readFile(options.csvFile));
    // Records per capture: the golden CSV's lines less its heading.
    const qsizetype perCapture = golden.size() - 1;
    ASSERT_EQ(csv.size(), 1 + kRepeats * perCapture);
    auto withoutNumber = [](const QByteArray &line) { return line.mid(line.indexOf(',')); };
    QList<QByteArray> expected = golden.mid(1);
    // A later copy's first record keeps the golden first record's fields from after its ,"UNIT"
    // field (7 bytes), with everything before that replaced by ,"Hz%",777,"Hz", the captions
    // carried over from the previous copy's last reading.
    expected[0] = QByteArray(",\"Hz%\",777,\"Hz\"") + golden[1].mid(golden[1].indexOf(",\"UNIT\"") + 7);
    ASSERT_TRUE(golden.last().contains(",\"Hz%\",") && golden.last().contains(",\"Hz\","));
    for (qsizetype i = 1; i < csv.size(); ++i) {
        // Lines of the first copy compare with the golden lines; a later line i compares with
        // expected[(i - 1) % perCapture], so i = perCapture + 1 takes expected[0].
        const QByteArray &same = i <= perCapture ? golden[i] : expected[(i - 1) % perCapture];
        // Record numbers keep counting across copies: line i carries the number i.
        ASSERT_EQ(csv[i], QByteArray::number(i) + withoutNumber(same)) << "line " << i;
    }
    // The title and the empty line are skipped.
    QList<QByteArray> text = crlfLines(readFile(options.textFile)).mid(2);
    ASSERT_EQ(text.size(), kRepeats * perCapture);
    QByteArray expectedOut;
    for (const QByteArray &line : text)
        expectedOut += line.chopped(1) + '\n';
    EXPECT_EQ(outcome.out, expectedOut);
}

TEST_F(HeadlessLoggerTest, CountStopsAfterSoManyReadings)
{
    LoggerOptions options = replayOptions();
    options.count = 4;
    options.csvFile = path("out.csv");
    const Outcome outcome = run(options);

    EXPECT_EQ(outcome.status, HeadlessLogger::Success);
    const QList<QByteArray> allLines = readFile(goldenPath("log_replay_stdout.txt")).split('\n');
    // The first four lines of the golden standard output, each ending in '\n'.
    EXPECT_EQ(outcome.out, allLines.mid(0, 4).join('\n') + '\n');
    const QList<QByteArray> csv = crlfLines(readFile(options.csvFile));
    // The heading plus four records.
    ASSERT_EQ(csv.size(), 5);
    EXPECT_TRUE(csv.last().startsWith("4,"));
}

TEST_F(HeadlessLoggerTest, FileFailuresNameTheFile)
{
    const QString missingFolder = path("no/such/folder/x");
    struct Case
    {
        const char *what;
        // A pointer to member picks which path in the options a case sets.
        QString LoggerOptions::*field;
        QString value;
    };
    const Case cases[] = {
        {"csv in a missing folder", &LoggerOptions::csvFile, missingFolder},
        {"capture in a missing folder", &LoggerOptions::captureFile, missingFolder},
        {"missing replay file", &LoggerOptions::replayFile, path("absent.bin")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LoggerOptions options = replayOptions();
        options.*c.field = c.value;
        const Outcome outcome = run(options);
        EXPECT_EQ(outcome.status, HeadlessLogger::RuntimeFailure);
        // The failure message must name the path that failed, and nothing goes to standard output.
        EXPECT_TRUE(outcome.err.contains(c.value.toUtf8())) << outcome.err.toStdString();
        EXPECT_EQ(outcome.out, QByteArray());
    }
}

TEST_F(HeadlessLoggerTest, AnOutputOnTheReplayFileIsRefusedAndTheCaptureKept)
{
    const QString link = path("link.bin");
    // A symbolic link to the replay file, so the CSV would overwrite the input through another
    // name.
    ASSERT_TRUE(QFile::link(m_capturePath, link));
    struct Case
    {
        const char *what;
        QString LoggerOptions::*field;
        QString value;
    };
    const Case cases[] = {
        {"capture onto the replay file", &LoggerOptions::captureFile, m_capturePath},
        {"csv through a link to it", &LoggerOptions::csvFile, link},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LoggerOptions options = replayOptions();
        options.*c.field = c.value;
        const Outcome outcome = run(options);
        EXPECT_EQ(outcome.status, HeadlessLogger::UsageError);
        EXPECT_TRUE(outcome.err.contains(c.value.toUtf8())) << outcome.err.toStdString();
        EXPECT_EQ(outcome.out, QByteArray());
        // The refused run has left the replay file intact.
        EXPECT_EQ(readFile(m_capturePath), capture());
    }
}

// A standard output that refuses the reading, as a closed pipe does: the
// console lines stop, said once, and the files get every reading.
TEST_F(HeadlessLoggerTest, AFailingStandardOutputLeavesTheReadingInTheFiles)
{
    LoggerOptions options = replayOptions();
    options.csvFile = path("out.csv");
    options.textFile = path("out.txt");
    QBuffer out;
    QBuffer err;
    // A buffer opened read-only refuses every write, as a closed pipe does.
    out.open(QIODevice::ReadOnly);
    err.open(QIODevice::WriteOnly);
    HeadlessLogger logger(options, out, err);
    const Outcome outcome = run(logger, out, err);

    EXPECT_EQ(outcome.status, HeadlessLogger::Success);
    // The standard-output failure is reported exactly once, however many readings follow.
    EXPECT_EQ(outcome.err.count("standard output"), 1) << outcome.err.toStdString();
    expectLogsEndWithReading(options, int(frames().size()));
}

TEST_F(HeadlessLoggerTest, NoReceiverIsAUsageFailureListingThePortsSeen)
{
    LoggerOptions options;
    options.source = LoggerOptions::Source::Lookup;
    // Both roots point at the empty temporary folder, so the lookup finds no ports and no
    // receiver.
    options.sysfsRoot = m_dir.path(); // a tree without any tty, and no link
    options.devRoot = m_dir.path();
    const Outcome outcome = run(options);

    EXPECT_EQ(outcome.status, HeadlessLogger::UsageError);
    EXPECT_TRUE(outcome.err.contains("no meter receiver")) << outcome.err.toStdString();
    EXPECT_TRUE(outcome.err.contains("Serial ports seen: none")) << outcome.err.toStdString();
}

TEST_F(HeadlessLoggerTest, UnopenablePortNamesTheDevice)
{
    LoggerOptions options;
    options.source = LoggerOptions::Source::Port;
    // A path inside the temporary folder where no device exists.
    options.port = path("ttyNothing");
    options.csvFile = path("out.csv");
    const Outcome outcome = run(options);

    EXPECT_EQ(outcome.status, HeadlessLogger::RuntimeFailure);
    EXPECT_TRUE(outcome.err.contains(options.port.toUtf8())) << outcome.err.toStdString();
    // The CSV is not created when the port cannot be opened.
    EXPECT_FALSE(QFile::exists(options.csvFile)) << "no file before the source is open";
}

TEST_F(HeadlessLoggerTest, LiveLogsEveryFrameAfterArmingInOrder)
{
    LoggerOptions options;
    options.count = 5;
    options.csvFile = path("out.csv");
    LiveRig rig(options);
    const Outcome outcome = run(*rig.logger, rig.out, rig.err);

    EXPECT_EQ(outcome.status, HeadlessLogger::Success) << outcome.err.toStdString();
    ASSERT_EQ(rig.logged.size(), 5u);
    rig.expectNoLossAfterArming();
    // The heading plus five records.
    EXPECT_EQ(crlfLines(readFile(options.csvFile)).size(), 6);
    EXPECT_EQ(outcome.out.count('\n'), 5);
    const QList<QByteArray> lines = outcome.out.split('\n');
    for (std::size_t i = 0; i < rig.logged.size(); ++i)
        EXPECT_TRUE(lines.at(qsizetype(i)).contains(decodeMeterFrame(rig.logged[i]).displayText.toUtf8()))
            << lines.at(qsizetype(i)).toStdString();
}

TEST_F(HeadlessLoggerTest, LinkDropFailsWithTheFilesComplete)
{
    LoggerOptions options;
    options.csvFile = path("out.csv");
    options.textFile = path("out.txt");
    LiveRig rig(options);
    QObject::connect(rig.logger.get(), &HeadlessLogger::readingLogged, [&rig] {
        // LiveRig's own readingLogged handler was connected first and runs first, so logged
        // already includes this reading: the meter is unplugged after the third.
        if (rig.logged.size() == 3)
            rig.meter.unplug();
    });
    const Outcome outcome = run(*rig.logger, rig.out, rig.err);

    EXPECT_EQ(outcome.status, HeadlessLogger::RuntimeFailure);
    // The failure names the meter's port, and both logs end with reading 3.
    EXPECT_TRUE(outcome.err.contains(rig.meter.portName().toUtf8())) << outcome.err.toStdString();
    rig.expectNoLossAfterArming();
    expectLogsEndWithReading(options, 3);
}

TEST_F(HeadlessLoggerTest, StopEndsADemoWithTheFilesComplete)
{
    LoggerOptions options;
    options.source = LoggerOptions::Source::Demo;
    options.demo.intervalMs = 250;
    options.csvFile = path("out.csv");
    options.textFile = path("out.txt");
    QBuffer out;
    QBuffer err;
    out.open(QIODevice::WriteOnly);
    err.open(QIODevice::WriteOnly);
    HeadlessLogger logger(options, out, err);
    QObject::connect(&logger, &HeadlessLogger::readingLogged, &logger,
                     [&logger](const MeasurementRecord &record) {
                         if (record.number == 2)
                             logger.stop();
                     });
    const Outcome outcome = run(logger, out, err);

    EXPECT_EQ(outcome.status, HeadlessLogger::Success) << outcome.err.toStdString();
    EXPECT_TRUE(logger.devicePath().startsWith(QStringLiteral("/dev/")));
    EXPECT_EQ(crlfLines(readFile(options.csvFile)).size(), 3);
    const QList<QByteArray> text = crlfLines(readFile(options.textFile));
    ASSERT_EQ(text.size(), 4);
    // The empty second line of the text log keeps only its '\r'.
    EXPECT_EQ(text.at(1), QByteArray("\r"));
    EXPECT_TRUE(text.at(0).startsWith(kTitleSave.toUtf8()));
    EXPECT_EQ(outcome.out.count('\n'), 2);
}

TEST_F(HeadlessLoggerTest, DurationEndsTheRun)
{
    LoggerOptions options;
    options.source = LoggerOptions::Source::Demo;
    options.durationMs = 1500;
    // 1500 ms of the demo source at its default interval is enough for at least one reading.
    const Outcome outcome = run(options);
    EXPECT_EQ(outcome.status, HeadlessLogger::Success) << outcome.err.toStdString();

    // Over before the first reading: a run that heard nothing fails, and says so.
    options.durationMs = 200;
    const Outcome silent = run(options);
    EXPECT_EQ(silent.status, HeadlessLogger::RuntimeFailure);
    // A run that ends before any reading arrives fails and names the demo's pseudo-terminal
    // device.
    EXPECT_TRUE(silent.err.contains("no reading was received from /dev/pts/")) << silent.err.toStdString();
}

// Bytes written by hand to a pseudo-terminal: a partial frame before arming,
// then a good frame, then a frame with trailing bytes, then a good frame.
TEST_F(HeadlessLoggerTest, OnlyWholeFramesAfterAQuietTickAreLogged)
{
    PseudoTerminal pty;
    ASSERT_TRUE(pty.isValid()) << pty.errorString().toStdString();
    auto bytesOf = [](const MeterFrame &f) {
        // Only the first kMeterFrameSize bytes of the encoding are sent.
        const auto encoded = encodeMeterFrame(f, 99);
        return QByteArray(reinterpret_cast<const char *>(encoded.data()), kMeterFrameSize);
    };
    const MeterFrame good1 = frame(1, 0, 2, 11111);
    const MeterFrame spoiled = frame(1, 0, 2, 22222);
    // The three frames differ only in their last argument, so each logged frame can be told apart.
    const MeterFrame good2 = frame(1, 0, 2, 33333);

    LoggerOptions options;
    options.source = LoggerOptions::Source::Port;
    options.port = pty.slavePath();
    options.count = 3;
    QBuffer out;
    QBuffer err;
    out.open(QIODevice::WriteOnly);
    err.open(QIODevice::WriteOnly);
    HeadlessLogger logger(options, out, err);
    QSignalSpy armed(&logger, &HeadlessLogger::armed);
    QSignalSpy logged(&logger, &HeadlessLogger::readingLogged);
    QSignalSpy finished(&logger, &HeadlessLogger::finished);
    logger.start();
    // The port must open; a logger already finished here has failed, and its error output is
    // shown.
    ASSERT_FALSE(logger.isFinished()) << err.data().toStdString();

    // The tail of a frame whose start was missed: discarded by the watchdog.
    pty.write(bytesOf(good1).right(5));
    ASSERT_TRUE(armed.wait(5000));
    pty.write(bytesOf(good1));
    // The first whole frame after arming is logged.
    ASSERT_TRUE(logged.wait(5000));

    // A frame with trailing bytes in one burst: the frame is whole and
    // taken; the trailing bytes wait through the pause and are dropped when
    // the next frame comes, which starts clean.
    pty.write(bytesOf(spoiled) + bytesOf(good1).left(6));
    ASSERT_TRUE(logged.wait(5000));
    // Waiting twice the frame gap lets the receive path treat the pause as the end of the stray
    // bytes.
    QTest::qWait(int(ReceivePath::kFrameGapMs) * 2);
    pty.write(bytesOf(good2));
    // finished may already have fired during the waits above; otherwise it is waited for.
    ASSERT_TRUE(finished.count() == 1 || finished.wait(5000));

    EXPECT_EQ(logger.exitStatus(), HeadlessLogger::Success) << err.data().toStdString();
    ASSERT_EQ(logged.count(), 3);
    // readingLogged carries the record first and the frame second.
    EXPECT_EQ(logged.at(0).at(1).value<MeterFrame>(), good1);
    EXPECT_EQ(logged.at(1).at(1).value<MeterFrame>(), spoiled);
    EXPECT_EQ(logged.at(2).at(1).value<MeterFrame>(), good2);
    // The third reading's record number is 3, so no frame in between was counted.
    EXPECT_EQ(logged.at(2).at(0).value<MeasurementRecord>().number, 3);
    EXPECT_EQ(armed.count(), 1); // armed once; the pause re-synchronised
}
