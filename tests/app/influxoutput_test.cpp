// The time-series output against a scripted HTTP server on loopback: what a
// request carries, and what becomes of the lines through an outage, a
// refusal and the end of a run.
#include "app/quenvo-log/influxoutput.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <deque>

namespace {

// Answers each POST with the next scripted status (204 once the script is
// used up) and keeps what it was sent.
class ScriptedServer : public QObject
{
public:
    // One parsed POST: the head is the request line and headers without the closing blank line,
    // and the body is exactly Content-Length bytes.
    struct Request
    {
        QByteArray head;
        QByteArray body;
    };

    // Listens on a free loopback port and keeps its number, so up() can listen on the same port
    // after down() and an output built earlier still reaches it.
    ScriptedServer()
    {
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost));
        m_port = m_server.serverPort();
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal can stand for several waiting sockets, so all of them are
            // taken.
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
        });
    }
    QString url(const char *pathAndQuery) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(QLatin1String(pathAndQuery));
    }
    // After this, new connections to the port are refused, which the outage tests use.
    void down() { m_server.close(); }
    void up() { ASSERT_TRUE(m_server.listen(QHostAddress::LocalHost, m_port)); }

    std::deque<std::pair<int, QByteArray>> script; // status and body of the next answers
    std::vector<Request> requests;
    QByteArray taken; // the bodies answered 2xx, in order

private:
    // Bytes pile up per socket until a whole request is in: first the head, then as many body
    // bytes as Content-Length says.
    void serve(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        const QByteArray head = buffer.left(headEnd);
        // The header name is searched in a lowered copy, so any letter case matches. Lowering
        // keeps the length, so the offset also fits the real head.
        const qsizetype at = head.toLower().indexOf("content-length:");
        // The 15 skips "content-length:". For "Content-Length: 42\r\n" the text between is " 42",
        // which trims to 42. With no such header the body is empty.
        const qsizetype length =
            at < 0 ? 0 : head.mid(at + 15, head.indexOf('\r', at) - at - 15).trimmed().toLongLong();
        if (buffer.size() < headEnd + 4 + length)
            return;
        requests.push_back({head, buffer.mid(headEnd + 4, length)});
        // The bytes used are dropped, so a later request on the same kept-alive socket starts at
        // offset 0.
        buffer.remove(0, headEnd + 4 + length);
        auto [status, body] = script.empty() ? std::pair<int, QByteArray>{204, {}} : script.front();
        if (!script.empty())
            script.pop_front();
        // Only bodies answered 2xx count as taken, so a batch refused or failed and then sent
        // again shows up once in taken.
        if (status / 100 == 2)
            taken += requests.back().body;
        // The reply states its Content-Length, so the client can tell where the body ends without
        // the connection closing.
        socket->write("HTTP/1.1 " + QByteArray::number(status) +
                      " Scripted\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    }

    QTcpServer m_server;
    quint16 m_port = 0;
    // Entries are keyed by socket pointer and are never removed during a test.
    std::map<QTcpSocket *, QByteArray> m_buffers;
};

// line(3) gives "m,port=replay number=3i 3\n", with the timestamp equal to the number.
QByteArray line(int n)
{
    return "m,port=replay number=" + QByteArray::number(n) + "i " + QByteArray::number(n) + "\n";
}

class InfluxOutputTest : public ::testing::Test
{
protected:
    // Spooled files go to the test's temporary folder, and messages go to err. A failed open is
    // reported with the output's own error text.
    std::unique_ptr<InfluxOutput> output(const char *pathAndQuery, QByteArray token = {},
                                         int firstRetryMs = 50)
    {
        auto out = std::make_unique<InfluxOutput>(
            InfluxOutput::Options{server.url(pathAndQuery), token, dir.path(), 50, firstRetryMs}, err);
        EXPECT_TRUE(out->open(QStringLiteral("replay"))) << out->error().toStdString();
        return out;
    }
    // All lines of one call are queued before a single write(), so they are offered together.
    void add(InfluxOutput &out, int first, int count)
    {
        for (int n = first; n < first + count; ++n)
            out.add(line(n), n);
        out.write();
    }
    QByteArray lines(int first, int count)
    {
        QByteArray all;
        for (int n = first; n < first + count; ++n)
            all += line(n);
        return all;
    }
    QString said() const { return QString::fromUtf8(errBytes); }

    QTemporaryDir dir;
    ScriptedServer server;
    QByteArray errBytes;
    QBuffer err{&errBytes};
    // Opened before each test so the output's messages collect in errBytes, which said() reads.
    void SetUp() override { err.open(QIODevice::WriteOnly); }
};

TEST_F(InfluxOutputTest, PostsTheLinesWithTokenAndPrecisionInBatches)
{
    auto out = output("/api/v2/write?org=lab&bucket=meters", "s3cret");
    // kMaxLines + 2 lines must become two requests: one of kMaxLines lines, then one of 2.
    add(*out, 1, InfluxOutput::kMaxLines + 2); // more than a batch: sent at once
    ASSERT_TRUE(QTest::qWaitFor([&] { return out->waiting() == 0; }, 5000)) << said().toStdString();
    ASSERT_EQ(server.requests.size(), 2u);
    const QByteArray &head = server.requests[0].head;
    EXPECT_TRUE(head.startsWith("POST /api/v2/write?org=lab&bucket=meters&precision=ns HTTP/1.1"))
        << head.data();
    EXPECT_TRUE(head.contains("Authorization: Token s3cret\r\n"));
    EXPECT_TRUE(head.contains("Content-Type: text/plain; charset=utf-8"));
    EXPECT_EQ(server.requests[0].body, lines(1, InfluxOutput::kMaxLines));
    EXPECT_EQ(server.taken, lines(1, InfluxOutput::kMaxLines + 2));
    EXPECT_TRUE(said().isEmpty()) << said().toStdString();
    // A precision the address names is kept.
    EXPECT_EQ(InfluxOutput::writeUrl(QStringLiteral("http://h/write?db=a&precision=n")).query(),
              QStringLiteral("db=a&precision=n"));
    // Messages never show a password.
    EXPECT_EQ(InfluxOutput::shownUrl(QStringLiteral("http://lab:pw@h:8086/write?db=a&u=lab&p=s3cret")),
              QStringLiteral("http://lab@h:8086/write?db=a&u=lab&p=..."));
}

TEST_F(InfluxOutputTest, AnOutageIsSaidOnceAndLosesNothing)
{
    // Two failures before down() and at least one after it, so the outage spans HTTP errors and
    // refused connections alike.
    server.script = {{503, "busy"}, {429, "slow down"}, {500, ""}};
    auto out = output("/write?db=lab");
    add(*out, 1, 3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests.size() >= 2; }, 5000));
    server.down(); // refused connections from here
    add(*out, 4, 3);
    // Gives the retries time to knock on the closed port.
    QTest::qWait(400);
    server.up();
    add(*out, 7, 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return out->waiting() == 0; }, 10000)) << said().toStdString();
    EXPECT_EQ(server.taken, lines(1, 8)); // each once, oldest first
    // The outage is reported once, even though several attempts fail.
    EXPECT_EQ(said().count(QStringLiteral("cannot be reached (HTTP 503")), 1) << said().toStdString();
    EXPECT_EQ(said().count(QStringLiteral("the server answers again")), 1) << said().toStdString();
}

// However long the back-off has grown, a server that listens again gets the
// lines within a knock.
TEST_F(InfluxOutputTest, AServerBackIsFoundWithoutWaitingOutTheBackOff)
{
    // The server is down before the output exists, so even the first send fails.
    server.down();
    // A first retry of 60 s means only the probe, not the retry timer, can find the server within
    // the limit below.
    auto out = output("/write?db=lab", {}, 60000);
    add(*out, 1, 3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return said().contains(QStringLiteral("cannot be reached")); }, 5000));
    server.up();
    QElapsedTimer back;
    back.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return out->waiting() == 0; }, 10000)) << said().toStdString();
    EXPECT_LT(back.elapsed(), 3 * InfluxOutput::kProbeMs);
    EXPECT_EQ(server.taken, lines(1, 3));
}

TEST_F(InfluxOutputTest, RefusedLinesAreKeptApartAndTheOthersGoOn)
{
    server.script = {{400, R"({"error":"unable to parse 'm,port=replay number=1i 1'"})"},
                     {404, "database not found"}};
    auto out = output("/write?db=lab");
    add(*out, 1, 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests.size() == 1; }, 5000));
    add(*out, 3, 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests.size() == 2; }, 5000));
    add(*out, 5, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return out->waiting() == 0; }, 5000));
    EXPECT_EQ(server.taken, lines(5, 1));
    // The rejected file sits beside the spool, named after the address and the port name.
    QFile rejected(dir.path() + QLatin1Char('/') + LineSpool::stem(server.url("/write?db=lab"), "replay") +
                   QStringLiteral(".rejected"));
    ASSERT_TRUE(rejected.open(QIODevice::ReadOnly));
    EXPECT_EQ(rejected.readAll(), lines(1, 4));
    EXPECT_EQ(said().count(QStringLiteral("refused")), 1) << said().toStdString();
    EXPECT_TRUE(said().contains(QStringLiteral("HTTP 400: {\"error\":\"unable to parse")))
        << said().toStdString();
}

TEST_F(InfluxOutputTest, TheEndSendsWhatWaitsOrNamesWhereItStays)
{
    auto out = output("/write?db=lab");
    add(*out, 1, 3);
    bool done = false;
    out->drain(5000, [&] { done = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 5000));
    EXPECT_EQ(server.taken, lines(1, 3));

    // A second output on the same address and port, with the server down.
    server.down();
    auto second = output("/write?db=lab");
    add(*second, 4, 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return said().contains(QStringLiteral("cannot be reached")); }, 5000));
    done = false;
    second->drain(5000, [&] { done = true; });
    // drain calls back at once, before any event loop turns, when the server is away.
    EXPECT_TRUE(done); // the server is away: no waiting
    EXPECT_TRUE(said().contains(QStringLiteral("2 lines not yet sent wait in"))) << said().toStdString();

    server.up(); // the next run sends them first
    auto third = output("/write?db=lab");
    EXPECT_TRUE(said().contains(QStringLiteral("2 lines left by an earlier run"))) << said().toStdString();
    add(*third, 6, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return third->waiting() == 0; }, 5000));
    EXPECT_EQ(server.taken, lines(1, 6));
}

} // namespace
