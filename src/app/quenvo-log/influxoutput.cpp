/*
 * Sends the readings' line-protocol lines to a time-series server over HTTP, through a spool on
 * disk that holds what has not been taken yet. add() puts lines into the spool, write() commits
 * them, and send() posts one batch at a time, on each tick or at once when a whole batch waits.
 * onReply() sorts each answer: success marks the batch taken; no answer, 5xx, 429 or 408 puts it
 * back for a doubling back-off; any other answer sets it apart as refused. drain() ends the
 * output: it sends for a bounded time, then finishDrain() reports, closes the spool and calls the
 * caller back once.
 */
#include "app/quenvo-log/influxoutput.h"

#include <QIODevice>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslSocket>
#include <QTcpSocket>
#include <QUrlQuery>

// m_tick repeats every tickMs to sync the spool and send; m_retry fires once after a back-off;
// m_knock repeats knock() every kProbeMs while the server is unreachable.
InfluxOutput::InfluxOutput(const Options &options, QIODevice &err, QObject *parent)
    : QObject(parent), m_options(options), m_url(writeUrl(options.url)), m_err(err)
{
    m_tick.setInterval(options.tickMs);
    connect(&m_tick, &QTimer::timeout, this, &InfluxOutput::tick);
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &InfluxOutput::send);
    m_knock.setInterval(kProbeMs);
    connect(&m_knock, &QTimer::timeout, this, &InfluxOutput::knock);
}

// Disconnecting before abort() keeps onReply() from running on the aborted reply while this object
// is being destroyed.
InfluxOutput::~InfluxOutput()
{
    stopKnocking();
    if (m_reply) {
        disconnect(m_reply, nullptr, this, nullptr);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

QUrl InfluxOutput::writeUrl(const QString &url)
{
    QUrl parsed(url);
    QUrlQuery query(parsed);
    if (!query.hasQueryItem(QStringLiteral("precision"))) {
        query.addQueryItem(QStringLiteral("precision"), QStringLiteral("ns"));
        parsed.setQuery(query);
    }
    return parsed;
}

// The address as shown in messages: the value of p becomes "..." and a password in the user part
// is removed.
QString InfluxOutput::shownUrl(const QString &url)
{
    QUrl shown(url);
    QUrlQuery query(shown);
    if (query.hasQueryItem(QStringLiteral("p"))) { // InfluxDB 1.x's password
        query.removeAllQueryItems(QStringLiteral("p"));
        query.addQueryItem(QStringLiteral("p"), QStringLiteral("..."));
        shown.setQuery(query);
    }
    return shown.toString(QUrl::RemovePassword);
}

// Returns an empty string when the address is usable; otherwise it returns the first problem
// found, checked in this order: parse and host, TLS for https, scheme, precision.
QString InfluxOutput::urlProblem(const QString &url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty())
        return QStringLiteral("--influx needs the server's whole write address, such as "
                              "http://127.0.0.1:8086/write?db=lab, not '%1'")
            .arg(url);
    if (parsed.scheme() == QLatin1StringView("https") && !QSslSocket::supportsSsl())
        return QStringLiteral("--influx: this Qt has no TLS support for https");
    if (parsed.scheme() != QLatin1StringView("http") && parsed.scheme() != QLatin1StringView("https"))
        return QStringLiteral("--influx takes an http or https address, not '%1'").arg(url);
    const QString precision = QUrlQuery(parsed).queryItemValue(QStringLiteral("precision"));
    if (!precision.isEmpty() && precision != QLatin1StringView("ns") && precision != QLatin1StringView("n"))
        return QStringLiteral("--influx: the lines carry nanoseconds; leave precision out of the address "
                              "(precision=%1 would misplace every reading in time)")
            .arg(precision);
    return {};
}

// The spool's name comes from the address and the source, so a later run with the same pair finds
// the lines this one leaves. The first send is queued so that those lines go without waiting for a
// tick.
bool InfluxOutput::open(const QString &source)
{
    if (!m_spool.open(m_options.spoolFolder, LineSpool::stem(m_options.url, source)))
        return false;
    if (m_spool.tornAtOpen() > 0)
        say(QStringLiteral("the spool %1 ended in a line cut short (the power failed while it was "
                           "written); that line was left out")
                .arg(m_spool.path()));
    if (m_spool.waiting() > 0)
        say(QStringLiteral("%1 lines left by an earlier run wait in %2; they are sent first")
                .arg(m_spool.waiting())
                .arg(m_spool.path()));
    m_tick.start();
    QMetaObject::invokeMethod(this, &InfluxOutput::send, Qt::QueuedConnection);
    return true;
}

void InfluxOutput::say(const QString &text)
{
    m_err.write(QStringLiteral("quenvo-log: %1: %2.\n").arg(shownUrl(m_options.url), text).toLocal8Bit());
}

// Once a spool write has failed (m_lostFrom set), every later line is dropped. m_firstAdded keeps
// the number of the first line since the last write; 0 means none.
void InfluxOutput::add(QByteArrayView line, std::int64_t number)
{
    if (m_lostFrom != 0)
        return;
    if (m_firstAdded == 0)
        m_firstAdded = number;
    m_spool.add(line, 1);
}

// A failed write marks the loss for good: from then on add() ignores lines and incomplete() names
// the reading it starts from.
void InfluxOutput::write()
{
    if (m_lostFrom != 0 || m_firstAdded == 0)
        return;
    const std::int64_t first = std::exchange(m_firstAdded, 0);
    if (!m_spool.write()) {
        m_lostFrom = first;
        say(QStringLiteral("%1; the readings from %2 on are not sent (those spooled before still are)")
                .arg(m_spool.error())
                .arg(first));
        return;
    }
    // More than a batch waits: no need to wait for the tick.
    if (m_spool.waiting() >= kMaxLines && !m_reply && !m_retry.isActive())
        send();
}

// Empty while nothing has been lost.
QString InfluxOutput::incomplete() const
{
    return m_lostFrom == 0 ? QString()
                           : QStringLiteral("--influx %1 from reading %2 on")
                                 .arg(shownUrl(m_options.url))
                                 .arg(m_lostFrom);
}

// A sync failure is only reported; the tick still sends unless a request is under way or a
// back-off is pending.
void InfluxOutput::tick()
{
    if (!m_spool.sync())
        say(m_spool.error());
    if (!m_reply && !m_retry.isActive())
        send();
}

// At most one request is in flight. A send replaces any probe. An empty batch during a drain means
// everything has gone, so the drain ends.
void InfluxOutput::send()
{
    if (m_reply || !m_spool.isOpen())
        return;
    stopKnocking();
    const QByteArray lines = m_spool.batch(kMaxLines, kMaxBytes);
    if (lines.isEmpty()) {
        if (m_drained)
            finishDrain();
        return;
    }
    QNetworkRequest request(m_url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/plain; charset=utf-8"));
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArrayLiteral("quenvo-log/" QUENVO_VERSION));
    if (!m_options.token.isEmpty())
        request.setRawHeader("Authorization", "Token " + m_options.token);
    // A redirect would turn the POST into a GET; it is reported instead.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(kTimeoutMs);
    m_reply = m_network.post(request, lines);
    connect(m_reply, &QNetworkReply::finished, this, &InfluxOutput::onReply);
}

// m_reply is cleared first so that send() can start the next request from within this call. Status
// 0 means no HTTP answer came.
void InfluxOutput::onReply()
{
    QNetworkReply *reply = std::exchange(m_reply, nullptr);
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 200 && status < 300) {
        // Read before taken(): a full batch means more may be waiting.
        const bool fullBatch = m_spool.batchLines() >= kMaxLines;
        if (!m_spool.taken())
            say(m_spool.error());
        m_retryMs = 0;
        if (std::exchange(m_unreachable, false))
            say(QStringLiteral("the server answers again; %1 lines waiting are being sent")
                    .arg(m_spool.waiting()));
        // Catching up, or ending: the next batch at once.
        if (fullBatch || m_drained || m_spool.waiting() >= kMaxLines)
            send();
        return;
    }
    if (status == 0 || status >= 500 || status == 429 || status == 408) {
        const QString reason =
            status == 0 ? reply->errorString()
                        : QStringLiteral("HTTP %1 %2")
                              .arg(status)
                              .arg(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString());
        // No connection: knock until it listens. A server that answers badly
        // or not in time is left alone for the back-off.
        retryLater(reason, status == 0 && reply->error() != QNetworkReply::OperationCanceledError);
        return;
    }
    // Refused: these lines will never be taken as they are. They are kept
    // apart for the user, and the others go on.
    const std::int64_t lines = m_spool.batchLines();
    // The server's text is cut to 300 characters plus "...".
    QString message = QString::fromUtf8(reply->readAll()).simplified();
    if (message.size() > 300)
        message = message.left(300) + QStringLiteral("...");
    // For a redirect, the message gives the Location address instead of the body.
    if (status >= 300 && status < 400)
        message = QStringLiteral("it sends the lines to %1; give that address")
                      .arg(reply->header(QNetworkRequest::LocationHeader).toUrl().toString());
    // If the batch cannot be set apart, it is treated like a passing failure: put back and
    // retried, so its lines stay in the spool.
    if (!m_spool.rejected()) {
        say(m_spool.error());
        retryLater(m_spool.error(), false);
        return;
    }
    m_refusedLines += lines;
    // The refusal is reported once per output; finishDrain() gives the total.
    if (!std::exchange(m_refusedSaid, true))
        say(QStringLiteral("the server refused %1 lines (HTTP %2: %3); they are kept in %4. Logging goes on")
                .arg(lines)
                .arg(status)
                .arg(message.isEmpty() ? QStringLiteral("no reason given") : message,
                     m_spool.rejectedPath()));
    if (m_drained || m_spool.waiting() >= kMaxLines)
        send();
}

// The batch goes back into the spool. The back-off doubles up to kLongestRetryMs, e.g.
// firstRetryMs 1000 gives 1000, 2000, 4000 ms. The unreachable notice is given once, until a
// success clears the flag. During a drain there is no retry; the drain ends and the lines stay
// spooled.
void InfluxOutput::retryLater(const QString &reason, bool probe)
{
    m_spool.putBack();
    if (!std::exchange(m_unreachable, true))
        say(QStringLiteral("the server cannot be reached (%1); %2 lines wait in %3")
                .arg(reason)
                .arg(m_spool.waiting())
                .arg(m_spool.path()));
    if (m_drained) {
        finishDrain();
        return;
    }
    m_retryMs = m_retryMs == 0 ? m_options.firstRetryMs : std::min(m_retryMs * 2, kLongestRetryMs);
    m_retry.start(m_retryMs);
    // Knocking starts only when the wait is longer than one knock interval.
    if (probe && m_retryMs > m_knock.interval())
        m_knock.start();
}

// One knock at a time, given up when the next is due.
void InfluxOutput::knock()
{
    // The socket is made once, with its connected handler; later knocks abort the previous attempt
    // and reuse it.
    if (m_knocking) {
        m_knocking->abort();
    } else {
        m_knocking = new QTcpSocket(this);
        connect(m_knocking, &QTcpSocket::connected, this, [this] {
            // It listens: the lines go now.
            m_retry.stop();
            send();
        });
    }
    // The URL's port, or the scheme's default: 443 for https, 80 otherwise.
    const int port = m_url.port(m_url.scheme() == QLatin1StringView("https") ? 443 : 80);
    m_knocking->connectToHost(m_url.host(), quint16(port));
}

// Disconnected before abort() so a late connected signal cannot call send().
void InfluxOutput::stopKnocking()
{
    m_knock.stop();
    if (m_knocking) {
        disconnect(m_knocking, nullptr, this, nullptr);
        m_knocking->abort();
        std::exchange(m_knocking, nullptr)->deleteLater();
    }
}

// write() commits lines added since the last flush. The timers and knocking stop, so only the
// drain drives sends. An unreachable server ends the drain at once instead of using up ms.
void InfluxOutput::drain(int ms, std::function<void()> done)
{
    m_drained = std::move(done);
    m_drainMs = ms;
    m_drainClock.start();
    write();
    m_tick.stop();
    m_retry.stop();
    stopKnocking();
    if (!m_spool.isOpen() || m_unreachable) {
        finishDrain();
        return;
    }
    if (!m_reply)
        send();
    // send() may already have ended the drain (empty spool), which clears m_drained; only
    // otherwise does the timer bound the wait to ms.
    if (m_drained)
        QTimer::singleShot(ms, this, &InfluxOutput::finishDrain);
}

void InfluxOutput::finishDrain()
{
    // The check on m_drained makes a late timer, or a second call, do nothing; std::exchange
    // clears the callback before it runs, so done is called only once.
    if (!m_drained)
        return;
    if (m_reply) {
        disconnect(m_reply, nullptr, this, nullptr);
        m_reply->abort();
        std::exchange(m_reply, nullptr)->deleteLater();
    }
    if (m_refusedLines > 0)
        say(QStringLiteral("%1 lines refused by the server in all are kept in %2")
                .arg(m_refusedLines)
                .arg(m_spool.rejectedPath()));
    if (m_spool.isOpen() && m_spool.waiting() > 0)
        say(QStringLiteral("%1 lines not yet sent wait in %2; the next run with --influx %3 and the same "
                           "source sends them")
                .arg(m_spool.waiting())
                .arg(m_spool.path(), shownUrl(m_options.url)));
    m_spool.close();
    std::exchange(m_drained, nullptr)();
}
