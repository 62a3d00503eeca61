// quenvo-log's time-series output against real servers started for the test
// (InfluxDB 1.x and VictoriaMetrics on loopback): what a replay leaves in the
// database, tags with awkward texts, a server away for ten seconds (with the
// logger killed in the middle of it), a refusal, and the spool's memory while
// nobody answers. A test whose server is not installed is skipped.
#include "app/replayfixture.h"

#include "core/decoder.h"
#include "core/recordassembler.h"
#include "platform/pseudoterminal.h"
#include "support/tsdbserver.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

using namespace replayfixture;
using tsdbtesting::Row;
using tsdbtesting::TsdbServer;
using Kind = TsdbServer::Kind;

extern char **environ;

namespace tsdbtesting {
// Test names and failures say which server.
inline void PrintTo(TsdbServer::Kind kind, std::ostream *out)
{
    *out << (kind == TsdbServer::Kind::InfluxDb ? "influxdb" : "victoria-metrics");
}
} // namespace tsdbtesting

namespace {

std::string describe(const Row &row)
{
    QStringList parts{QStringLiteral("tags{") + tsdbtesting::seriesKey(row.tags) + QLatin1Char('}')};
    parts << QStringLiteral("value=") +
                 (row.value ? QString::number(*row.value, 'g', 17) : QStringLiteral("-"));
    parts << QStringLiteral("text=") + row.text.value_or(QStringLiteral("-"));
    parts << QStringLiteral("number=") + (row.number ? QString::number(*row.number) : QStringLiteral("-"));
    parts << QStringLiteral("over_range=") +
                 (row.overRange ? QString::number(int(*row.overRange)) : QStringLiteral("-"));
    parts << QStringLiteral("t=%1").arg(row.timestampNs);
    return parts.join(QLatin1Char(' ')).toStdString();
}

// Empty when equal; otherwise the first difference.
std::string difference(const QList<Row> &expected, const QList<Row> &actual)
{
    for (qsizetype i = 0; i < std::min(expected.size(), actual.size()); ++i)
        if (!(expected[i] == actual[i]))
            return "row " + std::to_string(i) + ": expected " + describe(expected[i]) + "\n         got " +
                   describe(actual[i]);
    if (expected.size() != actual.size())
        return std::to_string(expected.size()) + " rows expected, " + std::to_string(actual.size()) +
               " came back";
    return {};
}

QList<Row> withoutTimes(QList<Row> rows)
{
    for (Row &row : rows)
        row.timestampNs = 0;
    return rows;
}

// What a replay of `frames` must leave in the server, numbered from 1, as the
// record store makes them; `extraTags` are the --tag ones.
QList<Row> expectedRows(const std::vector<MeterFrame> &frames, const QMap<QString, QString> &extraTags,
                        const QString &port, bool withText)
{
    RecordAssembler assembler;
    QList<Row> rows;
    for (const MeterFrame &frame : frames) {
        const Reading reading = decodeMeterFrame(frame);
        const MeasurementRecord record = assembler.assemble(reading, QString());
        Row row;
        row.tags = extraTags;
        row.tags.insert(QStringLiteral("port"), port);
        if (!record.function.isEmpty())
            row.tags.insert(QStringLiteral("function"), record.function);
        if (!record.unit.isEmpty())
            row.tags.insert(QStringLiteral("unit"), record.unit);
        if (!reading.overRange)
            row.value = record.value;
        if (withText)
            row.text = record.data;
        row.number = rows.size() + 1;
        row.overRange = reading.overRange;
        rows << row;
    }
    return rows;
}

// Both servers keep every field per series; InfluxDB keeps whole points too.
void expectSameReadings(const TsdbServer &server, const QList<Row> &expected, const QList<Row> &actual)
{
    if (server.pairsFieldsExactly()) {
        EXPECT_EQ(difference(expected, withoutTimes(actual)), "");
    }
    EXPECT_TRUE(tsdbtesting::fieldsBySeries(expected) == tsdbtesting::fieldsBySeries(actual))
        << server.name() << ": the readings per series differ; "
        << difference(expected, withoutTimes(actual));
}

qsizetype linesIn(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().count('\n') : 0;
}

// Lines of a spool file still to be sent: those after the byte its heading
// ("# quenvo-log spool: sent up to byte N") names.
qsizetype waitingIn(const QString &spool)
{
    const QByteArray bytes = readFile(spool);
    const qsizetype heading = bytes.indexOf('\n');
    const qsizetype sent = bytes.left(heading).mid(bytes.lastIndexOf(' ', heading) + 1).toLongLong();
    return heading < 0 || sent <= heading ? -1 : bytes.mid(sent).count('\n');
}

// The spool files of a kind ("*.lp", "*.rejected") in a folder.
QStringList spoolFiles(const QString &dir, const char *pattern)
{
    QStringList paths;
    for (const QFileInfo &info : QDir(dir).entryInfoList({QLatin1String(pattern)}, QDir::Files))
        paths << info.filePath();
    return paths;
}

// quenvo-log as a child: its standard output thrown away, standard error kept.
class Logger
{
public:
    explicit Logger(const QStringList &arguments)
    {
        m_process.setProgram(QStringLiteral(QUENVO_LOG_BINARY));
        m_process.setArguments(arguments);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.start();
        EXPECT_TRUE(m_process.waitForStarted()) << m_process.errorString().toStdString();
    }
    ~Logger()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    // Sends `signalNumber` (none: waits for the end of a replay); the exit code,
    // -1 when it did not end within `ms`, -2 when a signal ended it.
    int finish(int signalNumber = 0, int ms = 60000)
    {
        if (signalNumber != 0)
            ::kill(static_cast<pid_t>(m_process.processId()), signalNumber);
        if (!m_process.waitForFinished(ms))
            return -1;
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -2;
    }
    std::string err()
    {
        m_err += m_process.readAllStandardError();
        return m_err.toStdString();
    }
    qsizetype errCount(const char *text)
    {
        err();
        return m_err.count(text);
    }

private:
    QProcess m_process;
    QByteArray m_err;
};

// A meter on a pseudo-terminal: each frame a reading of its own (VDC, 40 V
// range, 10.000 V and up), written once the logger has logged the one before.
class LiveMeter
{
public:
    bool valid() const { return m_pty.isValid(); }
    QString port() const { return m_pty.slavePath(); }

    // Waits for the CSV's heading and the logger's arming of reception first.
    static bool logging(const QString &csv)
    {
        if (!QTest::qWaitFor([&] { return linesIn(csv) >= 1; }, 10000))
            return false;
        QTest::qWait(400);
        return true;
    }
    // Sends `count` frames, each once `csv` holds the one before; false when
    // one was not logged within 5 s.
    bool send(int count, const QString &csv)
    {
        for (int i = 0; i < count; ++i) {
            const qsizetype before = linesIn(csv);
            const auto encoded = encodeMeterFrame(frameOf(m_sent), std::uint64_t(m_sent));
            m_pty.write(QByteArray(reinterpret_cast<const char *>(encoded.data()), kMeterFrameSize));
            ++m_sent;
            if (!QTest::qWaitFor([&] { return linesIn(csv) == before + 1; }, 5000))
                return false;
            QTest::qWait(20);
        }
        return true;
    }
    // Sends frames until `ms` have passed since `clock` started.
    bool sendFor(const QElapsedTimer &clock, qint64 ms, const QString &csv)
    {
        while (clock.elapsed() < ms)
            if (!send(1, csv))
                return false;
        return true;
    }
    int sent() const { return m_sent; }
    // The reading of frame i (from 0) as the server must hold it.
    Row reading(int i, qint64 number, bool withText) const
    {
        const Reading decoded = decodeMeterFrame(frameOf(i));
        Row row;
        row.tags = {{QStringLiteral("port"), port()},
                    {QStringLiteral("function"), QStringLiteral("VDC")},
                    {QStringLiteral("unit"), QStringLiteral("V")}};
        row.value = decoded.value;
        if (withText)
            row.text = decoded.displayText;
        row.number = number;
        row.overRange = false;
        return row;
    }

private:
    static MeterFrame frameOf(int i) { return testframes::frame(1, 0, 2, 10000 + i); }

    PseudoTerminal m_pty;
    int m_sent = 0;
};

std::string kindName(const ::testing::TestParamInfo<Kind> &info)
{
    return info.param == Kind::InfluxDb ? "influxdb" : "victoria_metrics";
}

// A started server with the database "lab".
class ServerTest : public ::testing::Test
{
protected:
    // Skips the test when the server is not installed.
    void startServer(Kind kind)
    {
        ASSERT_TRUE(m_dir.isValid());
        m_server = std::make_unique<TsdbServer>(kind);
        if (!m_server->installed())
            GTEST_SKIP() << m_server->notInstalledReason().toStdString();
        ASSERT_TRUE(m_server->start()) << m_server->errorString().toStdString();
        ASSERT_TRUE(m_server->createDatabase()) << m_server->errorString().toStdString();
    }

    QString path(const char *name) const { return m_dir.filePath(QLatin1String(name)); }
    QList<Row> rows()
    {
        bool ok = false;
        const QList<Row> rows = m_server->rows(QStringLiteral("quenvo"), QStringLiteral("lab"), &ok);
        EXPECT_TRUE(ok) << m_server->errorString().toStdString();
        return rows;
    }
    // Waits (at most `ms`) until the server holds `count` points.
    bool holds(qsizetype count, int ms = 30000)
    {
        return QTest::qWaitFor([&] { return rows().size() >= count; }, ms) && rows().size() == count;
    }
    QStringList influxArguments(const QString &url) const
    {
        return {QStringLiteral("--influx"), url, QStringLiteral("--spool"), path("spool")};
    }

    QTemporaryDir m_dir;
    std::unique_ptr<TsdbServer> m_server;
};

// The same for each kind of server.
class WithServer : public ServerTest, public ::testing::WithParamInterface<Kind>
{
protected:
    void SetUp() override { startServer(GetParam()); }
};

class LoggerIntoInfluxDb : public ServerTest
{
protected:
    void SetUp() override { startServer(Kind::InfluxDb); }
};

using TsdbServerTest = WithServer;
using LoggerIntoServer = WithServer;
using LoggerOutage = WithServer;

} // namespace

// The fixture itself: hand-made lines come back as rows, the data outlives a
// restart on the same port, and points sharing a millisecond keep their
// fields per series.
TEST_P(TsdbServerTest, GivesBackWhatWasWrittenAcrossARestart)
{
    const qint64 t0 = QDateTime::currentMSecsSinceEpoch() * 1000000;
    const QByteArray first = "quenvo,port=replay,function=VDC,unit=V,room=Lab\\ 3\\,\\ bench\\=2 "
                             "value=1.5,text=\"01.500\",number=1i,over_range=false " +
                             QByteArray::number(t0) +
                             "\nquenvo,port=replay,function=VDC,unit=V,room=Lab\\ 3\\,\\ bench\\=2 "
                             "text=\".OL\",number=2i,over_range=true " +
                             QByteArray::number(t0 + 1000000) + '\n';
    const bool text = m_server->keepsText();
    QMap<QString, QString> tags{
        {"port", "replay"}, {"function", "VDC"}, {"unit", "V"}, {"room", "Lab 3, bench=2"}};
    QList<Row> expected{
        {tags, 1.5, text ? std::optional<QString>("01.500") : std::nullopt, 1, false, t0},
        {tags, std::nullopt, text ? std::optional<QString>(".OL") : std::nullopt, 2, true, t0 + 1000000}};
    EXPECT_EQ(m_server->write(first).status, 204);
    EXPECT_EQ(difference(expected, rows()), "");

    const quint16 port = m_server->port();
    m_server->stop();
    EXPECT_FALSE(m_server->isRunning());
    EXPECT_EQ(m_server->write(first).status, 0) << "a stopped server answered";
    ASSERT_TRUE(m_server->start()) << m_server->errorString().toStdString();
    EXPECT_EQ(m_server->port(), port);
    EXPECT_EQ(difference(expected, rows()), "") << "the data did not outlive the restart";

    // Three points in one millisecond (VictoriaMetrics' precision).
    tags = {{"port", "replay"}, {"unit", "MΩ"}};
    QByteArray same;
    for (int i = 0; i < 3; ++i) {
        same += "quenvo,port=replay,unit=MΩ value=" + QByteArray::number(7.25 - i) +
                ",number=" + QByteArray::number(3 + i) + "i,over_range=false " +
                QByteArray::number(t0 + 5000000 + i) + '\n';
        expected << Row{tags, 7.25 - i, std::nullopt, 3 + i, false, t0 + 5000000 + i};
    }
    EXPECT_EQ(m_server->write(same).status, 204);
    expectSameReadings(*m_server, withoutTimes(expected), rows());
}

INSTANTIATE_TEST_SUITE_P(Servers, TsdbServerTest, ::testing::Values(Kind::InfluxDb, Kind::VictoriaMetrics),
                         kindName);

TEST(TsdbServerFixture, SaysWhyAMissingServerIsSkipped)
{
    TsdbServer server(Kind::VictoriaMetrics);
    EXPECT_TRUE(server.notInstalledReason().contains(QLatin1String("/usr/bin/victoria-metrics")));
    EXPECT_NE(TsdbServer::freeLoopbackPort(), 0);
}

// The whole decoding table replayed with --influx: every reading once, with
// its number, value (none when over range), text (InfluxDB), over_range and
// the tags port=replay, function, unit and the --tag; stamped within the run,
// in the order of the numbers.
TEST_P(LoggerIntoServer, AReplayOfEveryFunctionLandsWhole)
{
    const std::vector<MeterFrame> frames = tableFrames();
    ASSERT_TRUE(writeFile(path("table.bin"), captureOf(frames)));
    const qint64 startMs = QDateTime::currentMSecsSinceEpoch();
    Logger logger(
        QStringList{"--replay", path("table.bin"), "--tag", "station=bench 3", "--csv", path("t.csv")} +
        influxArguments(m_server->writeUrl()));
    EXPECT_EQ(logger.finish(), 0) << logger.err();
    const qint64 endMs = QDateTime::currentMSecsSinceEpoch();
    EXPECT_EQ(logger.errCount("cannot be reached") + logger.errCount("refused"), 0) << logger.err();

    QList<Row> actual = rows();
    expectSameReadings(
        *m_server, expectedRows(frames, {{"station", "bench 3"}}, "replay", m_server->keepsText()), actual);
    std::stable_sort(actual.begin(), actual.end(),
                     [](const Row &a, const Row &b) { return a.number.value_or(0) < b.number.value_or(0); });
    const qint64 step = m_server->pairsFieldsExactly() ? 1 : 0; // VictoriaMetrics: whole milliseconds
    for (qsizetype i = 0; i < actual.size(); ++i) {
        EXPECT_GE(actual[i].timestampNs, (startMs - 1) * 1000000) << describe(actual[i]);
        EXPECT_LE(actual[i].timestampNs, (endMs + 1) * 1000000) << describe(actual[i]);
        if (i > 0) {
            ASSERT_GE(actual[i].timestampNs, actual[i - 1].timestampNs + step)
                << describe(actual[i - 1]) << "\n"
                << describe(actual[i]);
        }
    }
}

// Tags holding blanks, commas, equals signs, quotes and text beyond ASCII,
// in keys and values, from --tag and from --config, come back exactly. (A
// backslash is refused at the start: InfluxDB 1.x keeps "\\" as two
// backslashes where VictoriaMetrics reads one.)
TEST_P(LoggerIntoServer, AwkwardTagsReadBackExactly)
{
    const QMap<QString, QString> tags{
        {"room", "Lab 3, bench=2"},       {"owner", "Zoë Ødegård"},  {"note", "say \"hi\" = 1,2"},
        {"path", "/srv/bench's \"3\" a"}, {"bench key", "µ-Ω 5 °C"}, {"shelf", "B, row 4"},
    };
    ASSERT_TRUE(writeFile(path("quenvo.conf"), "# the bench's own\n\ntag =   shelf=B, row 4  \n"));
    ASSERT_TRUE(writeFile(path("capture.bin"), capture()));
    QStringList arguments{"--config", path("quenvo.conf"), "--replay", path("capture.bin")};
    for (auto it = tags.cbegin(); it != tags.cend(); ++it)
        if (it.key() != QLatin1String("shelf"))
            arguments << QStringLiteral("--tag") << it.key() + QLatin1Char('=') + it.value();
    Logger logger(arguments + influxArguments(m_server->writeUrl()));
    EXPECT_EQ(logger.finish(), 0) << logger.err();
    expectSameReadings(*m_server, expectedRows(frames(), tags, "replay", m_server->keepsText()), rows());
}

INSTANTIATE_TEST_SUITE_P(Servers, LoggerIntoServer, ::testing::Values(Kind::InfluxDb, Kind::VictoriaMetrics),
                         kindName);

// A live run on a pseudo-terminal while the server is away for 10 s: every
// reading reaches the database exactly once (VictoriaMetrics keeps a point
// sent twice; InfluxDB would overwrite it), the backlog while the logger still
// runs, and the outage is told once each way.
TEST_P(LoggerOutage, AServerAwayForTenSecondsGetsEveryReadingOnce)
{
    LiveMeter meter;
    ASSERT_TRUE(meter.valid());
    Logger logger(QStringList{"--port", meter.port(), "--csv", path("live.csv")} +
                  influxArguments(m_server->writeUrl()));
    ASSERT_TRUE(LiveMeter::logging(path("live.csv"))) << logger.err();
    ASSERT_TRUE(meter.send(20, path("live.csv")));
    ASSERT_TRUE(holds(20)) << logger.err();

    QElapsedTimer away;
    away.start();
    m_server->stop();
    ASSERT_TRUE(meter.sendFor(away, 10000, path("live.csv"))) << logger.err();
    ASSERT_TRUE(m_server->start()) << m_server->errorString().toStdString();
    QElapsedTimer back;
    back.start();
    const int backlog = meter.sent();
    EXPECT_TRUE(QTest::qWaitFor([&] { return rows().size() >= backlog; }, 40000)) << logger.err();
    std::printf(
        "[  MEASURE ] %s: the %d readings of before and during the outage in the server %lld ms after "
        "its return\n",
        m_server->name(), backlog, static_cast<long long>(back.elapsed()));
    ASSERT_TRUE(meter.send(20, path("live.csv")));

    QList<Row> expected;
    for (int i = 0; i < meter.sent(); ++i)
        expected << meter.reading(i, i + 1, m_server->keepsText());
    EXPECT_TRUE(holds(expected.size())) << rows().size() << " of " << expected.size() << "\n" << logger.err();
    EXPECT_EQ(logger.finish(SIGTERM), 0) << logger.err();
    EXPECT_EQ(difference(expected, withoutTimes(rows())), "");
    EXPECT_EQ(logger.errCount("the server cannot be reached"), 1) << logger.err();
    EXPECT_EQ(logger.errCount("the server answers again"), 1) << logger.err();
}

// The logger killed (SIGKILL) in the middle of the outage and started again
// with the same URL, port and spool: the first run's readings arrive with
// the second's, each once.
TEST_P(LoggerOutage, ALoggerKilledDuringTheOutageLeavesNothingBehind)
{
    LiveMeter meter;
    ASSERT_TRUE(meter.valid());
    const QStringList arguments = QStringList{"--port", meter.port()} + influxArguments(m_server->writeUrl());
    auto first = std::make_unique<Logger>(arguments + QStringList{"--csv", path("first.csv")});
    ASSERT_TRUE(LiveMeter::logging(path("first.csv"))) << first->err();
    ASSERT_TRUE(meter.send(10, path("first.csv")));
    ASSERT_TRUE(holds(10)) << first->err();

    QElapsedTimer away;
    away.start();
    m_server->stop();
    ASSERT_TRUE(meter.send(30, path("first.csv")));
    QTest::qWait(300);
    EXPECT_EQ(first->finish(SIGKILL), -2);
    const int firstRun = meter.sent();
    first.reset();

    Logger second(arguments + QStringList{"--csv", path("second.csv")});
    ASSERT_TRUE(LiveMeter::logging(path("second.csv"))) << second.err();
    ASSERT_TRUE(meter.sendFor(away, 10000, path("second.csv"))) << second.err();
    ASSERT_TRUE(m_server->start()) << m_server->errorString().toStdString();
    ASSERT_TRUE(meter.send(10, path("second.csv")));

    QList<Row> expected;
    for (int i = 0; i < meter.sent(); ++i)
        expected << meter.reading(i, i < firstRun ? i + 1 : i - firstRun + 1, m_server->keepsText());
    EXPECT_TRUE(holds(expected.size())) << rows().size() << " of " << expected.size() << "\n" << second.err();
    EXPECT_EQ(second.finish(SIGTERM), 0) << second.err();
    QList<Row> actual = withoutTimes(rows());
    // The first run's readings come back stamped when it stored them, before
    // the second's.
    EXPECT_EQ(difference(expected, actual), "");
    EXPECT_EQ(second.errCount("left by an earlier run"), 1) << second.err();
    EXPECT_EQ(second.errCount("the server answers again"), 1) << second.err();
}

INSTANTIATE_TEST_SUITE_P(Servers, LoggerOutage, ::testing::Values(Kind::InfluxDb, Kind::VictoriaMetrics),
                         kindName);

// A database that does not exist: the refusal is told once, with the
// server's own words, the refused lines are kept aside (and not sent again),
// and the CSV file gets every reading.
TEST_F(LoggerIntoInfluxDb, ARefusalIsToldOnceAndLoggingGoesOn)
{
    LiveMeter meter;
    ASSERT_TRUE(meter.valid());
    Logger logger(QStringList{"--port", meter.port(), "--csv", path("live.csv")} +
                  influxArguments(m_server->writeUrl(QStringLiteral("nope"))));
    ASSERT_TRUE(LiveMeter::logging(path("live.csv"))) << logger.err();
    for (int i = 0; i < 8; ++i) { // one at a time: each its own request
        ASSERT_TRUE(meter.send(1, path("live.csv")));
        QTest::qWait(150);
    }
    const auto rejected = [&] {
        const QStringList files = spoolFiles(path("spool"), "*.rejected");
        return files.size() == 1 ? linesIn(files[0]) : -1;
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return rejected() == 8; }, 10000)) << rejected() << "\n"
                                                                         << logger.err();
    EXPECT_EQ(logger.finish(SIGTERM), 0) << logger.err();
    EXPECT_EQ(linesIn(path("live.csv")), 1 + 8);
    EXPECT_EQ(logger.errCount("the server refused"), 1) << logger.err();
    EXPECT_EQ(logger.errCount("HTTP 404"), 1) << logger.err();
    EXPECT_EQ(logger.errCount("database not found"), 1) << logger.err();
    EXPECT_EQ(logger.errCount("Logging goes on."), 1) << logger.err();
    for (const QString &spool : spoolFiles(path("spool"), "*.lp"))
        EXPECT_EQ(waitingIn(spool), 0) << "refused lines wait to be sent again in " << spool.toStdString();
}

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
constexpr bool kAddressSanitizer = __has_feature(address_sanitizer);
#else
constexpr bool kAddressSanitizer = false;
#endif

struct Measured
{
    int exitCode = -1;
    long peakKiB = 0; // the child's peak resident set
    QByteArray err;
};

// Runs quenvo-log to its end (standard output thrown away) and takes its own
// resource use from wait4.
Measured runMeasured(const QStringList &arguments, const QString &errFile)
{
    std::vector<QByteArray> args{QByteArray(QUENVO_LOG_BINARY)};
    for (const QString &argument : arguments)
        args.push_back(argument.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, QFile::encodeName(errFile).constData(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    Measured measured;
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return measured;
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    measured.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    measured.peakKiB = usage.ru_maxrss;
    measured.err = readFile(errFile);
    return measured;
}

} // namespace

// With nobody answering, 200 k readings wait in the spool file, not in
// memory: the logger's peak is within 8 MiB of a replay ten times shorter.
TEST(LoggerSpool, MemoryStaysFlatWhileNobodyAnswers)
{
    if (kAddressSanitizer)
        GTEST_SKIP()
            << "under AddressSanitizer freed memory waits in its quarantine: the peak says nothing of "
               "the spool";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const quint16 port = TsdbServer::freeLoopbackPort();
    ASSERT_NE(port, 0);
    const QString url = QStringLiteral("http://127.0.0.1:%1/write?db=lab").arg(port);
    long peakKiB[2] = {};
    const int repeats[2] = {1667, 16667}; // 20004 and 200004 readings
    for (int run = 0; run < 2; ++run) {
        const QString capturePath = dir.filePath(QStringLiteral("c%1.bin").arg(run));
        const QString spool = dir.filePath(QStringLiteral("spool%1").arg(run));
        ASSERT_TRUE(writeFile(capturePath, captureOf(frames(), repeats[run])));
        const Measured measured = runMeasured({"--replay", capturePath, "--influx", url, "--spool", spool},
                                              dir.filePath(QStringLiteral("err%1").arg(run)));
        EXPECT_EQ(measured.exitCode, 0) << measured.err.toStdString();
        peakKiB[run] = measured.peakKiB;
        const QStringList files = spoolFiles(spool, "*.lp");
        ASSERT_EQ(files.size(), 1) << measured.err.toStdString();
        EXPECT_EQ(waitingIn(files[0]), 12 * repeats[run]);
        EXPECT_TRUE(measured.err.contains(QFileInfo(files[0]).fileName().toUtf8()))
            << "the spool left is not named: " << measured.err.toStdString();
        QFile::remove(capturePath);
    }
    std::printf(
        "[  MEASURE ] peak resident set with the server away: %ld KiB for 20004 readings, %ld KiB for "
        "200004\n",
        peakKiB[0], peakKiB[1]);
    EXPECT_LT(peakKiB[1] - peakKiB[0], 8 * 1024);
}
