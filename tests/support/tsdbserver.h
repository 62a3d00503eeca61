#pragma once

// A time-series server of its own for a test: InfluxDB 1.x (influxd) or
// VictoriaMetrics, started on free loopback ports with its data in a
// temporary folder, stopped and started again on the same port and data (a
// server outage), and asked back for every point a measurement holds.
//
// The server runs in a process group of its own that dies with the test
// program (PR_SET_PDEATHSIG), and the destructor kills the group whatever the
// test did. HTTP requests are synchronous (a local event loop) and never use a
// proxy.
//
// VictoriaMetrics keeps each field as a series of its own (`quenvo_value`,
// `quenvo_number`, ...) at millisecond precision, adds the database as a `db`
// label (left out of the tags here) and turns string fields into numbers, so
// `text` is known for InfluxDB only. Its samples of one series that share a
// millisecond come back in no fixed order: rows() pairs their fields by rank
// (each field's samples sorted), which keeps every field's values per series
// but may pair a number with another reading's value. Compare such rows with
// fieldsBySeries() unless pairsFieldsExactly().
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace tsdbtesting {

// One point of the measurement, as the server gives it back.
struct Row
{
    QMap<QString, QString> tags; // without the measurement and VictoriaMetrics' db label
    std::optional<double> value;
    std::optional<QString> text; // InfluxDB only
    std::optional<qint64> number;
    std::optional<bool> overRange;
    qint64 timestampNs = 0; // VictoriaMetrics: whole milliseconds

    bool operator==(const Row &) const = default;
};

// A series' fields, each sorted: what both servers keep exactly.
struct SeriesFields
{
    QList<double> values;
    QList<qint64> numbers;
    QList<bool> overRanges;

    bool operator==(const SeriesFields &) const = default;
};

// The tags as one text, "k=v,k=v" in key order (a map key for a series).
QString seriesKey(const QMap<QString, QString> &tags);
QMap<QString, SeriesFields> fieldsBySeries(const QList<Row> &rows);

struct HttpReply
{
    int status = 0;  // 0: no answer (errorText says why)
    QByteArray body; // for a 4xx/5xx too
    QString errorText;
};

class TsdbServer
{
public:
    enum class Kind { InfluxDb, VictoriaMetrics };

    explicit TsdbServer(Kind kind);
    ~TsdbServer();
    TsdbServer(const TsdbServer &) = delete;
    TsdbServer &operator=(const TsdbServer &) = delete;

    Kind kind() const { return m_kind; }
    const char *name() const; // "influxdb" or "victoria-metrics", for test names
    static QString program(Kind kind);
    // Whether the server's program is there; otherwise why not, for GTEST_SKIP.
    bool installed() const;
    QString notInstalledReason() const;

    // Starts the server and waits until it answers (at most 60 s). The first
    // start picks free loopback ports (another on a clash); a later one reuses
    // them and the data. False with errorString() (and the server's log).
    bool start();
    // Ends the server (SIGTERM; SIGKILL after 20 s) and waits for its end.
    void stop();
    bool isRunning() const;
    QString errorString() const { return m_error; }

    quint16 port() const { return m_httpPort; }
    // The address the logger's --influx takes: /write?db=DATABASE on both.
    QString writeUrl(const QString &database = QStringLiteral("lab")) const;
    // InfluxDB: CREATE DATABASE (idempotent). VictoriaMetrics has none to make.
    bool createDatabase(const QString &database = QStringLiteral("lab"));

    bool keepsText() const { return m_kind == Kind::InfluxDb; }
    bool pairsFieldsExactly() const { return m_kind == Kind::InfluxDb; }

    // Line protocol posted as a client would (precision=ns).
    HttpReply write(const QByteArray &lines, const QString &database = QStringLiteral("lab"));
    // Every point of the measurement in the database, oldest first (points
    // of one timestamp by number). An empty list with ok false when the query
    // failed; errorString() says why.
    QList<Row> rows(const QString &measurement = QStringLiteral("quenvo"),
                    const QString &database = QStringLiteral("lab"), bool *ok = nullptr);

    // A loopback port nothing listens on at the moment of the call.
    static quint16 freeLoopbackPort();

private:
    HttpReply request(const QByteArray &verb, const QString &pathAndQuery, const QByteArray &body = {},
                      int timeoutMs = 60000);
    bool launch();
    bool waitUntilAnswering();
    void killGroup(int signal);
    QList<Row> influxRows(const QString &measurement, const QString &database, bool &ok);
    QList<Row> victoriaRows(const QString &measurement, bool &ok);
    QString logTail() const;

    Kind m_kind;
    QTemporaryDir m_dir;
    QProcess m_process;
    std::unique_ptr<QNetworkAccessManager> m_network;
    quint16 m_httpPort = 0;
    quint16 m_rpcPort = 0; // InfluxDB's backup/restore service, loopback too
    QString m_error;
};

} // namespace tsdbtesting
