/*
 * Runs a private InfluxDB or VictoriaMetrics process for a test and reads a measurement's points
 * back as Row lists. start() picks two loopback ports with freePorts(), launch() writes the
 * configuration or arguments into the temporary folder and starts the process with its output
 * appended to server.log, and waitUntilAnswering() polls a health path until the server replies.
 * Every HTTP exchange goes through request(), which blocks in a local event loop on a network
 * manager made on first use. rows() dispatches to influxRows() or victoriaRows() and then orders
 * the result, while fieldsBySeries() regroups rows by seriesKey() for comparisons that ignore
 * pairing. m_error keeps the latest failure text for errorString().
 */
#include "support/tsdbserver.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSet>
#include <QTcpServer>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>
#include <vector>

namespace tsdbtesting {

namespace {

// Only a first start retries: each attempt takes fresh ports, because one chosen by freePorts()
// can be taken before the server binds it.
constexpr int kStartAttempts = 5;
// Counted in the 50 ms pauses of waitUntilAnswering() only, so 1200 passes end it; time spent
// inside each request comes on top.
constexpr int kAnswerWithinMs = 60000;

// Runs a local event loop rather than sleeping, so queued events and network replies keep being
// handled during the wait.
void pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Ports that nobody listens on, distinct from each other: all are held at
// once while they are chosen.
QList<quint16> freePorts(int count)
{
    // Each server keeps its port bound until the function returns, so the system cannot hand the
    // same port out twice; every port is released on return, and one failed listen gives an empty
    // list that callers detect by its size.
    std::vector<std::unique_ptr<QTcpServer>> held;
    QList<quint16> ports;
    for (int i = 0; i < count; ++i) {
        auto server = std::make_unique<QTcpServer>();
        if (!server->listen(QHostAddress::LocalHost, 0))
            return {};
        ports << server->serverPort();
        held.push_back(std::move(server));
    }
    return ports;
}

// A quoted identifier of InfluxQL.
QString influxIdentifier(const QString &name)
{
    QString quoted = name;
    // Backslashes are doubled first, so the backslashes added before quotes are not doubled again:
    // a"b becomes "a\"b".
    quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// A query string with every reserved character of the values percent-encoded
// (the servers split at ';' and read '+' as a blank).
using Query = QList<QPair<QString, QString>>;
// Keys and values are both encoded, so {db, a;b} gives ?db=a%3Bb and a ';' inside an InfluxQL
// statement reaches the server as part of q.
QString encoded(const Query &items)
{
    QStringList parts;
    for (const auto &[key, value] : items)
        parts << QString::fromLatin1(QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value));
    return QLatin1Char('?') + parts.join(QLatin1Char('&'));
}

} // namespace

// QMap iterates in key order, so equal tag sets give equal keys whatever order they were inserted
// in: {unit=V, room=a} gives room=a,unit=V.
QString seriesKey(const QMap<QString, QString> &tags)
{
    QStringList parts;
    for (auto it = tags.cbegin(); it != tags.cend(); ++it)
        parts << it.key() + QLatin1Char('=') + it.value();
    return parts.join(QLatin1Char(','));
}

QMap<QString, SeriesFields> fieldsBySeries(const QList<Row> &rows)
{
    QMap<QString, SeriesFields> series;
    for (const Row &row : rows) {
        // operator[] creates the entry even for a row with none of the three fields, so every
        // series of the rows appears in the map.
        SeriesFields &fields = series[seriesKey(row.tags)];
        if (row.value)
            fields.values << *row.value;
        if (row.number)
            fields.numbers << *row.number;
        if (row.overRange)
            fields.overRanges << *row.overRange;
    }
    // Sorting makes two results equal whatever order the server gave the points in, at the cost of
    // losing which value went with which number.
    for (SeriesFields &fields : series) {
        std::sort(fields.values.begin(), fields.values.end());
        std::sort(fields.numbers.begin(), fields.numbers.end());
        std::sort(fields.overRanges.begin(), fields.overRanges.end());
    }
    return series;
}

TsdbServer::TsdbServer(Kind kind) : m_kind(kind)
{
    m_process.setProgram(program(kind));
    // Merged channels put the server's error output into the same server.log that logTail() reads.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // The server leads a process group of its own, which dies with the test
    // program even when that one crashes.
    m_process.setChildProcessModifier([] {
        ::setsid();
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    });
}

TsdbServer::~TsdbServer()
{
    // The group is killed, not just the process, so any child the server started dies too.
    if (m_process.state() != QProcess::NotRunning) {
        killGroup(SIGKILL);
        m_process.waitForFinished(10000);
    }
}

const char *TsdbServer::name() const
{
    // The text is used in test names.
    return m_kind == Kind::InfluxDb ? "influxdb" : "victoria-metrics";
}

QString TsdbServer::program(Kind kind)
{
    return kind == Kind::InfluxDb ? QStringLiteral("/usr/bin/influxd")
                                  : QStringLiteral("/usr/bin/victoria-metrics");
}

bool TsdbServer::installed() const
{
    // Only checks the fixed path is executable; the program is not run.
    return QFileInfo(program(m_kind)).isExecutable();
}

QString TsdbServer::notInstalledReason() const
{
    return QStringLiteral("%1 is not installed: %2 is missing (Debian package %1)")
        .arg(QLatin1String(name()), program(m_kind));
}

bool TsdbServer::start()
{
    // Every file the server writes lives in m_dir, so without it nothing can start.
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder: ") + m_dir.errorString();
        return false;
    }
    // stop() leaves m_httpPort set, so a second start binds the same ports and finds the earlier
    // data, with a single attempt.
    const bool fresh = m_httpPort == 0;
    for (int attempt = 0; attempt < (fresh ? kStartAttempts : 1); ++attempt) {
        if (fresh) {
            // The ports are released again before launch(), which is the window another program
            // can use.
            const QList<quint16> ports = freePorts(2);
            if (ports.size() != 2) {
                m_error = QStringLiteral("no free loopback port");
                return false;
            }
            m_httpPort = ports[0];
            m_rpcPort = ports[1];
        }
        if (!launch())
            return false;
        // A server that answered ends start() here; every other outcome falls through to the log
        // check or the cleanup below.
        if (waitUntilAnswering())
            return true;
        // Ended at once: another program took a port between the choice and
        // the start. Anything else is no clash.
        if (isRunning() || !logTail().contains(QLatin1String("address already in use")))
            break;
    }
    // A server that runs but never answered is killed, so no process outlives a failed start.
    if (isRunning()) {
        killGroup(SIGKILL);
        m_process.waitForFinished(10000);
    }
    // m_error holds the last reason from waitUntilAnswering(); a failure of launch() returned
    // earlier with its own text.
    m_error = QStringLiteral("%1 did not answer on port %2: %3\n%4")
                  .arg(QLatin1String(name()))
                  .arg(m_httpPort)
                  .arg(m_error, logTail());
    return false;
}

bool TsdbServer::launch()
{
    const QDir dir(m_dir.path());
    QStringList arguments;
    if (m_kind == Kind::InfluxDb) {
        // Everything in the temporary folder, HTTP and the backup service on
        // loopback, nothing else listening, nothing reported home.
        const QString config = QStringLiteral("reporting-disabled = true\n"
                                              "bind-address = \"127.0.0.1:%1\"\n"
                                              "[meta]\n  dir = \"%3/meta\"\n"
                                              "[data]\n  dir = \"%3/data\"\n  wal-dir = \"%3/wal\"\n"
                                              "  query-log-enabled = false\n"
                                              "[monitor]\n  store-enabled = false\n"
                                              "[http]\n  bind-address = \"127.0.0.1:%2\"\n"
                                              "  log-enabled = false\n  max-row-limit = 0\n"
                                              "[continuous_queries]\n  enabled = false\n")
                                   .arg(m_rpcPort)
                                   .arg(m_httpPort)
                                   .arg(dir.path());
        // Truncate makes a restart rewrite the file with the same ports rather than appending a
        // second configuration.
        QFile file(dir.filePath(QStringLiteral("influxd.conf")));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(config.toUtf8()) < 0) {
            m_error = QStringLiteral("cannot write the configuration: ") + file.errorString();
            return false;
        }
        arguments << QStringLiteral("-config") << file.fileName();
    } else {
        // Fresh samples are found at once: no latency offset, no cached
        // responses; no deduplication; any timestamp within a century kept.
        arguments << QStringLiteral("-httpListenAddr=127.0.0.1:%1").arg(m_httpPort)
                  << QStringLiteral("-storageDataPath=") + dir.filePath(QStringLiteral("vm"))
                  << QStringLiteral("-retentionPeriod=100y") << QStringLiteral("-search.latencyOffset=0s")
                  << QStringLiteral("-search.disableCache") << QStringLiteral("-dedup.minScrapeInterval=0s");
    }
    m_process.setArguments(arguments);
    // Append keeps the output of earlier runs of this server in the same file, ahead of the new
    // run's lines.
    m_process.setStandardOutputFile(dir.filePath(QStringLiteral("server.log")), QIODevice::Append);
    m_process.start();
    // A missing or unstartable program fails here, with QProcess's reason as the error.
    if (!m_process.waitForStarted(10000)) {
        m_error = m_process.errorString();
        return false;
    }
    return true;
}

bool TsdbServer::waitUntilAnswering()
{
    // Each server kind is polled on its own path, which answers with a 2xx status once the server
    // is up.
    const QString path = m_kind == Kind::InfluxDb ? QStringLiteral("/ping") : QStringLiteral("/health");
    for (int waited = 0; waited < kAnswerWithinMs; waited += 50) {
        // An ended process cannot start answering, so the wait stops at once and start() looks for
        // a port clash in the log.
        if (!isRunning()) {
            m_error = QStringLiteral("the server ended");
            return false;
        }
        // A 2 s transfer timeout per poll keeps one hung connection from using much of the budget.
        const HttpReply reply = request("GET", path, {}, 2000);
        // Ours (not a stranger on the port) only while our process still runs.
        if (reply.status / 100 == 2 && isRunning())
            return true;
        // Only the latest failure is kept; start() puts it into its message.
        m_error = reply.errorText;
        pause(50);
    }
    return false;
}

// The ports and the temporary folder stay, so start() can bring the same server back after this
// outage.
void TsdbServer::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    killGroup(SIGTERM);
    // SIGTERM gives the server 20 s to end by itself before the group is killed outright.
    if (!m_process.waitForFinished(20000)) {
        killGroup(SIGKILL);
        m_process.waitForFinished(10000);
    }
}

bool TsdbServer::isRunning() const
{
    return m_process.state() == QProcess::Running;
}

// A negative pid signals the whole process group, which exists because the child called setsid()
// and so leads a group whose id is its own pid.
void TsdbServer::killGroup(int signal)
{
    const qint64 pid = m_process.processId();
    // processId() is 0 when no process runs; kill() with pid 0 would signal the test program's own
    // group, so that case is skipped.
    if (pid > 0)
        ::kill(-static_cast<pid_t>(pid), signal);
}

QString TsdbServer::logTail() const
{
    // The log is read back from the temporary folder.
    QFile file(QDir(m_dir.path()).filePath(QStringLiteral("server.log")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray all = file.readAll();
    // Only the last 2000 bytes are kept, enough for the final error lines; the cut may fall
    // mid-line.
    return QString::fromUtf8(all.right(2000));
}

QString TsdbServer::writeUrl(const QString &database) const
{
    return QStringLiteral("http://127.0.0.1:%1/write").arg(m_httpPort) +
           encoded({{QStringLiteral("db"), database}});
}

HttpReply TsdbServer::request(const QByteArray &verb, const QString &pathAndQuery, const QByteArray &body,
                              int timeoutMs)
{
    // Made on first use and kept; no proxy, so proxy settings of the environment do not intercept
    // loopback traffic.
    if (!m_network) {
        m_network = std::make_unique<QNetworkAccessManager>();
        m_network->setProxy(QNetworkProxy::NoProxy);
    }
    // pathAndQuery is already percent-encoded by encoded(); strict parsing rejects a malformed one
    // instead of silently correcting it.
    QUrl url(QStringLiteral("http://127.0.0.1") + pathAndQuery, QUrl::StrictMode);
    url.setPort(m_httpPort);
    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutMs);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    if (!body.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("text/plain; charset=utf-8"));
    // One call serves GET and POST alike, with the verb passed through as text.
    QNetworkReply *reply = m_network->sendCustomRequest(request, verb, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that finished before the connection would never emit finished again, and exec()
    // would not return.
    if (!reply->isFinished())
        loop.exec();
    HttpReply result;
    // The status is 0 when no HTTP answer came (refused connection, timeout); only then is
    // errorText set, while a 4xx or 5xx keeps its body.
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.body = reply->readAll();
    if (result.status == 0)
        result.errorText = reply->errorString();
    // The reply is freed the next time an event loop runs.
    reply->deleteLater();
    return result;
}

bool TsdbServer::createDatabase(const QString &database)
{
    // Nothing to create on VictoriaMetrics, so the call succeeds there.
    if (m_kind != Kind::InfluxDb)
        return true;
    // The name is quoted, so names with blanks or quotes are passed intact.
    const HttpReply reply = request(
        "POST", QStringLiteral("/query") + encoded({{QStringLiteral("q"), QStringLiteral("CREATE DATABASE ") +
                                                                              influxIdentifier(database)}}));
    if (reply.status != 200)
        m_error = QStringLiteral("CREATE DATABASE: HTTP %1 %2 %3")
                      .arg(reply.status)
                      .arg(QString::fromUtf8(reply.body), reply.errorText);
    return reply.status == 200;
}

HttpReply TsdbServer::write(const QByteArray &lines, const QString &database)
{
    // precision=ns makes the server read each timestamp in the lines as nanoseconds.
    return request("POST",
                   QStringLiteral("/write") + encoded({{QStringLiteral("db"), database},
                                                       {QStringLiteral("precision"), QStringLiteral("ns")}}),
                   lines);
}

QList<Row> TsdbServer::rows(const QString &measurement, const QString &database, bool *ok)
{
    bool fine = false;
    QList<Row> rows =
        m_kind == Kind::InfluxDb ? influxRows(measurement, database, fine) : victoriaRows(measurement, fine);
    // Ties on the timestamp go by number, rows without one counting as -1 and so coming first;
    // stable sorting keeps the server's order among rows still equal.
    std::stable_sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) {
        return a.timestampNs != b.timestampNs ? a.timestampNs < b.timestampNs
                                              : a.number.value_or(-1) < b.number.value_or(-1);
    });
    if (ok)
        *ok = fine;
    // A failed query gives an empty list even if some rows were already read.
    return fine ? rows : QList<Row>();
}

QList<Row> TsdbServer::influxRows(const QString &measurement, const QString &database, bool &ok)
{
    const QString from = influxIdentifier(measurement);
    const HttpReply reply =
        request("GET", QStringLiteral("/query") +
                           encoded({{QStringLiteral("db"), database},
                                    {QStringLiteral("epoch"), QStringLiteral("ns")},
                                    {QStringLiteral("q"),
                                     QStringLiteral("SELECT * FROM %1; SHOW TAG KEYS FROM %1").arg(from)}}));
    const QJsonObject answer = QJsonDocument::fromJson(reply.body).object();
    const QJsonArray results = answer.value(QLatin1String("results")).toArray();
    // Fewer than two results or a non-200 status means the answer cannot be read at all.
    if (reply.status != 200 || results.size() != 2) {
        m_error = QStringLiteral("query: HTTP %1 %2 %3")
                      .arg(reply.status)
                      .arg(QString::fromUtf8(reply.body), reply.errorText);
        ok = false;
        return {};
    }
    // A statement can fail inside a 200 answer, reported as an error entry in its result.
    for (const QJsonValue &result : results) {
        if (result.toObject().contains(QLatin1String("error"))) {
            m_error = QStringLiteral("query: ") + result.toObject().value(QLatin1String("error")).toString();
            ok = false;
            return {};
        }
    }
    QSet<QString> tagKeys;
    // Each series of SHOW TAG KEYS lists its keys as one-element rows, the key first.
    for (const QJsonValue &series : results[1].toObject().value(QLatin1String("series")).toArray())
        for (const QJsonValue &key : series.toObject().value(QLatin1String("values")).toArray())
            tagKeys.insert(key.toArray().at(0).toString());

    QList<Row> rows;
    ok = true;
    for (const QJsonValue &seriesValue : results[0].toObject().value(QLatin1String("series")).toArray()) {
        const QJsonObject series = seriesValue.toObject();
        const QJsonArray columns = series.value(QLatin1String("columns")).toArray();
        for (const QJsonValue &pointValue : series.value(QLatin1String("values")).toArray()) {
            const QJsonArray point = pointValue.toArray();
            Row row;
            // Columns and cells line up by position; a null cell is a field or tag the point
            // lacks, so its optional stays empty.
            for (qsizetype c = 0; c < columns.size() && c < point.size(); ++c) {
                const QString column = columns[c].toString();
                const QJsonValue cell = point[c];
                if (cell.isNull())
                    continue;
                // time is checked before the tag keys, so a tag of that name is never read as the
                // timestamp; unknown field columns are dropped.
                if (column == QLatin1String("time"))
                    row.timestampNs = cell.toInteger();
                else if (tagKeys.contains(column))
                    row.tags.insert(column, cell.toString());
                else if (column == QLatin1String("value"))
                    row.value = cell.toDouble();
                else if (column == QLatin1String("text"))
                    row.text = cell.toString();
                else if (column == QLatin1String("number"))
                    row.number = cell.toInteger();
                else if (column == QLatin1String("over_range"))
                    row.overRange = cell.toBool();
            }
            rows << row;
        }
    }
    return rows;
}

QList<Row> TsdbServer::victoriaRows(const QString &measurement, bool &ok)
{
    // Rows taken in memory become searchable here.
    const HttpReply flushed = request("GET", QStringLiteral("/internal/force_flush"));
    // Without the flush, points just written may be missing from the export.
    if (flushed.status != 200) {
        m_error = QStringLiteral("force_flush: HTTP %1 %2").arg(flushed.status).arg(flushed.errorText);
        ok = false;
        return {};
    }
    // Fields is the field count, used as array size and as the mark of an unmatched name.
    enum Field { Value, Number, OverRange, Fields };
    const char *const suffixes[Fields] = {"_value", "_number", "_over_range"};
    Query query;
    for (const char *suffix : suffixes) {
        QString name = measurement + QLatin1String(suffix);
        // Backslashes and quotes are escaped so the name stays one quoted label value in the
        // series selector.
        name.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
            .replace(QLatin1Char('"'), QLatin1String("\\\""));
        // One selector per field; the export answers with the union of all three.
        query.append({QStringLiteral("match[]"), QStringLiteral("{__name__=\"%1\"}").arg(name)});
    }
    query.append({QStringLiteral("start"), QStringLiteral("0")});
    query.append({QStringLiteral("end"), QStringLiteral("4102444800")}); // 2100-01-01
    const HttpReply reply = request("GET", QStringLiteral("/api/v1/export") + encoded(query));
    if (reply.status != 200) {
        m_error = QStringLiteral("export: HTTP %1 %2 %3")
                      .arg(reply.status)
                      .arg(QString::fromUtf8(reply.body), reply.errorText);
        ok = false;
        return {};
    }

    // (series, millisecond) -> each field's samples there.
    struct Instant
    {
        QMap<QString, QString> tags;
        qint64 ms = 0;
        QList<double> fields[Fields];
    };
    QMap<QPair<QString, qint64>, Instant> instants;
    // The export answers one JSON object per line, each a series with its labels under metric and
    // matching values and timestamps arrays.
    for (const QByteArray &line : reply.body.split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        const QJsonObject series = QJsonDocument::fromJson(line).object();
        QMap<QString, QString> tags;
        const QJsonObject metric = series.value(QLatin1String("metric")).toObject();
        for (auto it = metric.constBegin(); it != metric.constEnd(); ++it)
            tags.insert(it.key(), it.value().toString());
        // __name__ and db are removed, so the tags left match those an InfluxDB row has.
        const QString metricName = tags.take(QStringLiteral("__name__"));
        tags.remove(QStringLiteral("db"));
        int field = Fields;
        for (int f = 0; f < Fields; ++f)
            if (metricName == measurement + QLatin1String(suffixes[f]))
                field = f;
        // A series whose name matches none of the three suffixes is skipped.
        if (field == Fields)
            continue;
        const QJsonArray values = series.value(QLatin1String("values")).toArray();
        const QJsonArray timestamps = series.value(QLatin1String("timestamps")).toArray();
        const QString key = seriesKey(tags);
        for (qsizetype i = 0; i < values.size() && i < timestamps.size(); ++i) {
            const qint64 ms = timestamps[i].toInteger();
            // The map key (series, millisecond) makes iteration go by series, then by time.
            Instant &instant = instants[qMakePair(key, ms)];
            instant.tags = tags;
            instant.ms = ms;
            instant.fields[field] << values[i].toDouble();
        }
    }
    QList<Row> rows;
    // Fields are paired by rank: value samples {2.5, 1.0} and number samples {7, 3} at one
    // millisecond give rows (1.0, 3) and (2.5, 7).
    for (Instant &instant : instants) {
        qsizetype count = 0;
        for (QList<double> &samples : instant.fields) {
            std::sort(samples.begin(), samples.end());
            // The row count is the largest sample count, so a field with fewer samples leaves its
            // optional empty in the later rows.
            count = std::max(count, samples.size());
        }
        for (qsizetype k = 0; k < count; ++k) {
            Row row;
            row.tags = instant.tags;
            // Milliseconds are scaled to nanoseconds so both server kinds report the same unit.
            row.timestampNs = instant.ms * 1000000;
            if (k < instant.fields[Value].size())
                row.value = instant.fields[Value][k];
            if (k < instant.fields[Number].size())
                row.number = static_cast<qint64>(instant.fields[Number][k]);
            if (k < instant.fields[OverRange].size())
                row.overRange = instant.fields[OverRange][k] != 0.0;
            rows << row;
        }
    }
    ok = true;
    return rows;
}

quint16 TsdbServer::freeLoopbackPort()
{
    // The port is released on return, so it can be taken by the time the caller uses it; 0 when
    // none could be found.
    const QList<quint16> ports = freePorts(1);
    return ports.isEmpty() ? 0 : ports[0];
}

} // namespace tsdbtesting
