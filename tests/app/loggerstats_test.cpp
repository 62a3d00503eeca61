// quenvo-log --stats and --stats-json, run as a process.
#include "app/loggerprocess.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>

using namespace replayfixture;

namespace {

// Two functions, with an over-range reading among the volts.
QByteArray twoFunctionCapture()
{
    // Four volt readings, one of them over range, and two temperatures; the readings are numbered
    // 1 to 6 in this order, so the lowest volts are #6 and the highest are #3.
    const std::vector<MeterFrame> frames{
        frame(1, 0, 2, 12345), // 12.345 V
        frame(4, 0, 0, 235),   // 23.5 C
        frame(1, 0, 2, 12355), // 12.355 V
        frame(1, 0, 2, 40001), // .OL V
        frame(4, 0, 0, 237),   // 23.7 C
        frame(1, 0, 2, 12340), // 12.340 V
    };
    QByteArray bytes;
    for (const MeterFrame &f : frames) {
        const auto encoded = encodeMeterFrame(f, 1);
        // Only the first kMeterFrameSize bytes of each encoding are kept, so the capture is six
        // fixed-size frames back to back.
        bytes.append(reinterpret_cast<const char *>(encoded.data()), kMeterFrameSize);
    }
    return bytes;
}

class LoggerStatsTest : public LoggerProcessTest
{
};

} // namespace

TEST_F(LoggerStatsTest, ReplayOfTwoFunctionsGivesBothGroupsAsTableAndJson)
{
    const QString capture = path("two.bin");
    ASSERT_TRUE(writeFile(capture, twoFunctionCapture()));
    const QString json = path("s.json");
    // The old bytes would stay in front of the array and break the parse below if the file were
    // not rewritten from the start.
    ASSERT_TRUE(writeFile(json, "old")); // replaced whole
    ASSERT_EQ(run({"--replay", capture, "--stats", "--stats-json", json}), 0) << m_err.toStdString();

    const QJsonArray groups = QJsonDocument::fromJson(readFile(json)).array();
    ASSERT_EQ(groups.size(), 2) << readFile(json).toStdString();
    const QJsonObject volts = groups[0].toObject();
    EXPECT_EQ(volts[QStringLiteral("function")].toString(), QStringLiteral("VDC"));
    EXPECT_EQ(volts[QStringLiteral("unit")].toString(), QStringLiteral("V"));
    EXPECT_EQ(volts[QStringLiteral("count")].toInt(), 3);
    EXPECT_EQ(volts[QStringLiteral("over_range")].toInt(), 1);
    // The over-range reading counts apart and is left out of the mean, which comes from the three
    // measured volts only.
    EXPECT_NEAR(volts[QStringLiteral("mean")].toDouble(), (12.345 + 12.355 + 12.340) / 3, 1e-12);
    EXPECT_EQ(volts[QStringLiteral("min")].toDouble(), 12.340);
    EXPECT_EQ(volts[QStringLiteral("min_number")].toInt(), 6);
    EXPECT_EQ(volts[QStringLiteral("max_number")].toInt(), 3);
    EXPECT_EQ(volts[QStringLiteral("first_time")].toString(), QStringLiteral("5/17/24\\2:03:09 PM"));
    const QJsonObject temp = groups[1].toObject();
    EXPECT_EQ(temp[QStringLiteral("unit")].toString(), QStringLiteral("C"));
    EXPECT_EQ(temp[QStringLiteral("count")].toInt(), 2);
    // Sample deviation over n-1: 23.5 and 23.7 lie ±0.1 from 23.6, so sqrt(0.02 / 1) = 0.1414;
    // dividing by n would give 0.1.
    EXPECT_NEAR(temp[QStringLiteral("sd")].toDouble(), 0.1414213562373095, 1e-12);

    // The table: a line for each group under the header, columns aligned.
    const QList<QByteArray> lines = m_err.trimmed().split('\n');
    // The table goes to standard error as a header, a column-title line and then one line per
    // group.
    ASSERT_EQ(lines.size(), 4) << m_err.toStdString();
    EXPECT_EQ(lines[0], "quenvo-log: statistics of 6 readings");
    EXPECT_TRUE(lines[1].startsWith("FUNCTION")) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith("VDC ") && lines[2].contains("12.340 (#6)")) << lines[2].toStdString();
    // The end of COUNT lines up with the end of the 3 below it, so the counts are right-aligned
    // under their title.
    EXPECT_EQ(lines[1].indexOf("COUNT") + 5, lines[2].indexOf(" 3 ") + 2);
    EXPECT_EQ(lines[2].size(), lines[3].size());
}

TEST_F(LoggerStatsTest, RefusedJsonTargetIsAUsageErrorAndSigusr1PrintsWhileRunning)
{
    const QString capture = path("two.bin");
    ASSERT_TRUE(writeFile(capture, twoFunctionCapture()));
    // A directory as the JSON target ends with status 2 before anything is written.
    EXPECT_EQ(run({"--replay", capture, "--stats-json", m_dir.path()}), 2);
    EXPECT_TRUE(m_err.contains("a directory")) << m_err.toStdString();
    EXPECT_EQ(run({"--replay", capture, "--stats-json", capture}), 2);
    // Naming the input capture as the target is refused too, and the capture keeps every byte.
    EXPECT_EQ(readFile(capture), twoFunctionCapture());

    m_process.setArguments({"--demo", "--stats"});
    m_process.start();
    ASSERT_TRUE(m_process.waitForStarted());
    QByteArray out;
    // Two lines on standard output mean that readings are flowing before the signal is sent.
    while (out.count('\n') < 2 && m_process.waitForReadyRead(10000))
        out += m_process.readAllStandardOutput();
    ::kill(pid_t(m_process.processId()), SIGUSR1);
    QByteArray err;
    while (!err.contains("/MIN\n") && m_process.waitForReadyRead(10000))
        err += m_process.readAllStandardError();
    EXPECT_TRUE(err.contains("quenvo-log: statistics of ")) << err.toStdString();
    // SIGUSR1 only prints the table; the program keeps logging.
    EXPECT_EQ(m_process.state(), QProcess::Running);
    m_process.terminate();
    ASSERT_TRUE(m_process.waitForFinished(10000));
    EXPECT_EQ(m_process.exitCode(), 0);
    err += m_process.readAllStandardError();
    // QProcess::terminate sends SIGTERM, and the program prints the table once more on its way
    // out, so the header appears twice.
    EXPECT_EQ(err.count("quenvo-log: statistics of "), 2) << err.toStdString();
}
