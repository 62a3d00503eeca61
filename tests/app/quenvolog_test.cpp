// The quenvo-log program itself, run as a process.
#include "app/loggerprocess.h"

#include "core/decoder.h"
#include "platform/virtualmeter.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <vector>

using namespace replayfixture;

namespace {

// Adds to the shared fixture a capture file of the replayfixture frames, written in SetUp before
// each test so that any test can pass it to --replay.
class QuenvoLogTest : public LoggerProcessTest
{
protected:
    void SetUp() override
    {
        LoggerProcessTest::SetUp();
        m_capturePath = path("in.bin");
        // A failed write is a fatal failure in SetUp, so gtest skips the test body instead of
        // running the program on a missing input.
        ASSERT_TRUE(writeFile(m_capturePath, capture()));
    }

    // Runs to the end while the event loop turns (a virtual meter may be feeding it).
    int run(const QStringList &arguments, int timeoutMs = 20000)
    {
        // The spy is connected before start, so a program that ends at once is still counted.
        // Waiting on the spy keeps this process's event loop turning, which a VirtualMeter in the
        // same process needs to keep writing.
        QSignalSpy finished(&m_process, &QProcess::finished);
        m_process.setArguments(arguments);
        m_process.start();
        EXPECT_TRUE(m_process.waitForStarted());
        // When the start failed, no finished signal will come, so the wait is skipped rather than
        // spending the whole timeout.
        if (m_process.state() != QProcess::NotRunning) {
            EXPECT_TRUE(finished.wait(timeoutMs)) << "quenvo-log did not end";
        }
        EXPECT_EQ(m_process.exitStatus(), QProcess::NormalExit);
        // Output is appended, not replaced, so tests that call run more than once clear m_out and
        // m_err themselves between runs.
        m_out += m_process.readAllStandardOutput();
        m_err += m_process.readAllStandardError();
        return m_process.exitCode();
    }

    QString m_capturePath;
};

} // namespace

TEST_F(QuenvoLogTest, ReplayGivesTheGoldenLogs)
{
    const QString csv = path("out.csv");
    const QString text = path("out.txt");
    const QString copy = path("copy.bin");
    // One replay feeds every output at once. The --capture copy must equal the input bytes, and a
    // clean run writes nothing to standard error.
    ASSERT_EQ(run({"--replay", m_capturePath, "--csv", csv, "--text", text, "--capture", copy}), 0)
        << m_err.toStdString();
    expectGolden(m_out, "log_replay_stdout.txt");
    expectGolden(readFile(csv), "log_replay.csv");
    expectGolden(readFile(text), "log_replay.txt");
    EXPECT_EQ(readFile(copy), capture());
    EXPECT_EQ(m_err, QByteArray());
}

TEST_F(QuenvoLogTest, UsageErrorsExitWithStatus2)
{
    // Each case breaks one rule of the command line: an unknown option, two sources, a non-number,
    // a zero or negative count or duration, a stray argument, or an option without its value.
    const QStringList cases[] = {
        {"--bogus"},
        {"--demo", "--replay", "x.bin"},
        {"--port", "/dev/null", "--demo"},
        {"--demo", "--count", "many"},
        {"--demo", "--count", "0"},
        {"--demo", "--count", "-3"},
        {"--demo", "--duration", "0"},
        {"--demo", "--duration", "soon"},
        {"--demo", "stray"},
        {"--port"},
    };
    for (const QStringList &arguments : cases) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        m_out.clear();
        m_err.clear();
        EXPECT_EQ(run(arguments), 2);
        EXPECT_EQ(m_out, QByteArray());
        EXPECT_TRUE(m_err.startsWith("quenvo-log: ")) << m_err.toStdString();
    }
}

TEST_F(QuenvoLogTest, UnwritableCsvExitsWith1NamingTheFile)
{
    const QString csv = path("missing/out.csv");
    // The folder "missing" does not exist, so the CSV cannot be opened. Exit status 1 sets this
    // failure apart from usage errors, which give 2.
    EXPECT_EQ(run({"--replay", m_capturePath, "--csv", csv}), 1);
    EXPECT_TRUE(m_err.contains(csv.toUtf8())) << m_err.toStdString();
}

TEST_F(QuenvoLogTest, HelpAndVersionExitWith0)
{
    EXPECT_EQ(run({"--help"}), 0);
    EXPECT_TRUE(m_out.contains("--replay") && m_out.contains("--duration")) << m_out.toStdString();
    m_out.clear();
    EXPECT_EQ(run({"--version"}), 0);
    EXPECT_TRUE(m_out.contains(QUENVO_VERSION)) << m_out.toStdString();
}

// The live path of the program: a serial device fed by a meter in this process.
TEST_F(QuenvoLogTest, PortFedByAVirtualMeterLogsItsFrames)
{
    VirtualMeter meter({.intervalMs = 250, .seed = 4});
    ASSERT_TRUE(meter.start());
    std::vector<QString> sentTexts;
    QObject::connect(&meter, &VirtualMeter::frameWritten, [&sentTexts](const MeterFrame &frame) {
        sentTexts.push_back(decodeMeterFrame(frame).displayText);
    });
    ASSERT_EQ(run({"--port", meter.portName(), "--count", "3"}), 0) << m_err.toStdString();

    const QList<QByteArray> lines = m_out.split('\n');
    // Three readings end in a newline, so the split gives three lines and an empty fourth.
    ASSERT_EQ(lines.size(), 4);
    // Three consecutive readings of the meter (zones: number, function, data, ...).
    std::vector<QString> loggedTexts;
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(lines.at(i).startsWith(QByteArray(" ") + QByteArray::number(i + 1) + ' '));
        // Characters 28 to 41 of a line hold the display text, padded with spaces, so it is
        // trimmed before comparing.
        loggedTexts.push_back(QString::fromUtf8(lines.at(i).mid(28, 14)).trimmed());
    }
    // The logged texts must appear as a consecutive run anywhere in the sent ones. Frames the
    // meter wrote before the program was reading the port need not be logged.
    const auto at = std::search(sentTexts.begin(), sentTexts.end(), loggedTexts.begin(), loggedTexts.end());
    EXPECT_NE(at, sentTexts.end());
}

TEST_F(QuenvoLogTest, SigtermStopsWithTheFilesComplete)
{
    const QString csv = path("out.csv");
    const QString text = path("out.txt");
    m_process.setArguments({"--demo", "--csv", csv, "--text", text});
    m_process.start();
    ASSERT_TRUE(m_process.waitForStarted());
    // Two lines of output mean two readings were logged before the signal is sent.
    while (m_out.count('\n') < 2 && m_process.waitForReadyRead(10000))
        m_out += m_process.readAllStandardOutput();
    ASSERT_GE(m_out.count('\n'), 2) << m_process.readAllStandardError().toStdString();

    // terminate sends SIGTERM. The program must still end normally, with status 0.
    m_process.terminate();
    ASSERT_TRUE(m_process.waitForFinished(10000));
    EXPECT_EQ(m_process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_process.exitCode(), 0);
    m_out += m_process.readAllStandardOutput();

    const qsizetype readings = m_out.count('\n');
    // The CSV holds one line per reading plus the header, and the text log two lines more than the
    // readings. For example, 5 readings give 6 CSV lines and 7 text lines.
    EXPECT_EQ(crlfLines(readFile(csv)).size(), readings + 1);
    EXPECT_EQ(crlfLines(readFile(text)).size(), readings + 2);
}
