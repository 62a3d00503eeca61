#pragma once

#include "core/linespool.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <functional>

class QIODevice;
class QNetworkReply;
class QTcpSocket;

// The readings' lines sent to a time-series server by HTTP POST (--influx).
//
// Every line goes first to the spool (LineSpool) and is done only when the
// server has answered 2xx for the batch that holds it. Batches go at least
// once a second while lines wait, at once while more than a batch waits,
// and hold at most kMaxLines lines. A server that cannot be reached (a
// refused connection, a timeout, 5xx, 429) is tried again after 1, 2, 4 ...
// up to 30 seconds, said once when it goes and once when it is back; a batch
// the server refuses (another 4xx: no such database, a bad token, a line it
// cannot read) goes to the rejected file, said with the server's own words,
// and the lines after it go on.
//
// While tries back off, a server whose connection was refused is knocked at
// (a bare TCP connection, no request) every kProbeMs: the lines go again as
// soon as it listens, not up to 30 seconds later.
class InfluxOutput : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMaxLines = 5000;
    static constexpr qint64 kMaxBytes = 4 * 1024 * 1024;
    static constexpr int kTickMs = 1000;
    static constexpr int kFirstRetryMs = 1000;
    static constexpr int kLongestRetryMs = 30000;
    static constexpr int kTimeoutMs = 15000;
    static constexpr int kProbeMs = 1000;

    struct Options
    {
        QString url;         // the write address as the user gave it
        QByteArray token;    // empty: no Authorization header
        QString spoolFolder; // where the spool files are
        int tickMs = kTickMs;
        int firstRetryMs = kFirstRetryMs;
    };

    InfluxOutput(const Options &options, QIODevice &err, QObject *parent = nullptr);
    ~InfluxOutput() override;

    // The address posted to: the user's, with precision=ns unless it names one.
    static QUrl writeUrl(const QString &url);
    // The address as messages show it: without a password (user:password@,
    // or InfluxDB 1.x's p=).
    static QString shownUrl(const QString &url);
    // Why `url` is no address to send to; empty when it is.
    static QString urlProblem(const QString &url);

    // Opens the spool of this address and `source` (the port tag) and starts
    // sending what an earlier run left there. False with error() set; busy()
    // when another logger holds that spool.
    bool open(const QString &source);
    const QString &error() const { return m_spool.error(); }
    bool busy() const { return m_spool.busy(); }
    QString spoolPath() const { return m_spool.path(); }

    // One reading's line, with its number; kept until write().
    void add(QByteArrayView line, std::int64_t number);
    // Puts the lines added into the spool. A spool that cannot take them is
    // said once; the readings from then on are not sent.
    void write();
    // Whether lines are still taken (the spool has not failed).
    bool takesReadings() const { return m_lostFrom == 0; }
    // "--influx URL from reading N on" when some readings were not spooled.
    QString incomplete() const;

    // At the end of the run: goes on sending while the server answers, for
    // at most `ms`, then says what still waits in the spool, closes it and
    // calls `done`.
    void drain(int ms, std::function<void()> done);

    std::int64_t waiting() const { return m_spool.waiting(); }

private:
    void tick();
    void send();
    void onReply();
    void retryLater(const QString &reason, bool probe);
    void knock();
    void stopKnocking();
    void finishDrain();
    void say(const QString &text);

    Options m_options;
    QUrl m_url;
    QIODevice &m_err;
    LineSpool m_spool;
    QNetworkAccessManager m_network;
    QNetworkReply *m_reply = nullptr;
    QTimer m_tick;
    QTimer m_retry;
    QTimer m_knock;
    QTcpSocket *m_knocking = nullptr;
    int m_retryMs = 0;
    bool m_unreachable = false;
    bool m_refusedSaid = false;
    std::int64_t m_refusedLines = 0;
    std::int64_t m_firstAdded = 0; // the first reading among the lines added, not yet written
    std::int64_t m_lostFrom = 0;   // the first reading the spool did not take; 0 while whole
    std::function<void()> m_drained;
    QElapsedTimer m_drainClock;
    int m_drainMs = 0;
};
