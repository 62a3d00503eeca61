#pragma once

#include "app/quenvo-log/capturereader.h"
#include "app/quenvo-log/influxoutput.h"
#include "app/quenvo-log/logoutputs.h"
#include "app/quenvo-log/readinglog.h"
#include "core/graphlink.h"
#include "core/lineprotocol.h"
#include "core/meterframe.h"
#include "core/metersession.h"
#include "core/sharedstate.h"
#include "platform/virtualmeter.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>
#include <optional>

class QIODevice;
class QSocketNotifier;
class QtSerialControl;

struct LoggerOptions
{
    enum class Source {
        Lookup, // the meter's receiver, found among the serial ports
        Port,   // the serial device `port`
        Replay, // a raw capture: consecutive 14-byte frames
        Demo,   // the virtual meter, through a pseudo-terminal and the serial port
    };

    Source source = Source::Lookup;
    QString port;
    QString replayFile;
    QString csvFile;                                              // empty: no comma-separated log
    QString textFile;                                             // empty: no text log
    QString captureFile;                                          // empty: no capture
    logoutputs::Existing existing = logoutputs::Existing::Refuse; // an output that holds something
    qint64 count = 0;                                             // stop after so many readings; 0: no limit
    qint64 durationMs = 0;                                        // stop after so long; 0: no limit
    QString sysfsRoot = QStringLiteral("/sys");                   // where the receiver is looked up:
    QString devRoot = QStringLiteral("/dev"); // its driver's ttys, and the udev rule's link
    VirtualMeterOptions demo;                 // the meter of Source::Demo

    // The readings as lines of the time-series line protocol: on the
    // standard output in place of the record lines, and/or sent to a server.
    struct Lines
    {
        QString measurement = QStringLiteral("quenvo");
        QList<lineprotocol::LineFormat::Tag> tags; // the user's own, checked
        bool console = false;                      // --line-protocol
        InfluxOutput::Options influx;              // influx.url empty: not sent
    } lines;
};

// The headless logger: runs a meter session on one source until a limit,
// stop() or a failure ends it, and logs every reading the session stores
// (ReadingLog: the standard output and the files asked for).
//
// Sources: a live port (found by lookup, named, or the virtual meter's
// pseudo-terminal) goes through the session's receive path and watchdog,
// as the desktop's does; its files are written and flushed per reading, so
// an interrupted run loses nothing already received. A replay feeds the
// capture's frames to the session and writes the lines of a batch at once
// (the very first reading alone, so that an output that takes nothing is
// found at once); what is made goes out when the run ends. The standard
// output is expected not to wait (see ConsoleOut); a replay pauses while it
// has more than kReplayBacklog bytes waiting, so a slow reader loses nothing.
//
// The session's store keeps the newest readings (it starts again when
// full) while the run's numbering goes on. The captured bytes are those of
// the frames logged, so a capture replays to the same readings.
class HeadlessLogger : public QObject
{
    Q_OBJECT
public:
    enum Status { Success = 0, RuntimeFailure = 1, UsageError = 2 };
    // A replay reads for at most this long before it lets other events (a
    // stop signal) be served.
    static constexpr int kReplaySliceMs = 10;
    static constexpr qint64 kReplayBacklog = 64 * 1024;

    HeadlessLogger(const LoggerOptions &options, QIODevice &out, QIODevice &err, QObject *parent = nullptr);
    ~HeadlessLogger() override;

    // Opens the source and the files and starts logging; the end is reported
    // by finished(), which may come within this call (a failure at once).
    // Reading, a replay too, needs the event loop. Call once.
    void start();
    // Ends a started logger with Success: files complete, port closed.
    // Nothing once it has finished.
    void stop();

    // Whether outputs beyond the logs (the reports) still take readings: a
    // run whose outputs have all failed ends. Off by default.
    void setOtherOutputs(bool taking);

    bool isFinished() const { return m_finished; }
    int exitStatus() const { return m_status; }
    // How long the end of a run goes on sending what waits for the server.
    static constexpr int kInfluxDrainMs = 20000;
    qint64 readingCount() const { return m_count; } // readings of this run
    // The serial device read by a live source (the pseudo-terminal for Demo).
    QString devicePath() const { return m_devicePath; }
    // The session the readings pass through (for more consumers); set by start().
    MeterSession *session() const { return m_session.get(); }

Q_SIGNALS:
    // Reception is armed: the next receive event starts on a frame boundary.
    void armed();
    // A reading was logged, with the record number the logs give it.
    void readingLogged(const MeasurementRecord &record, const MeterFrame &frame);
    // Once, with the exit status.
    void finished(int status);

private:
    bool openLog(const QString &replay);
    void startSession(SerialControl *port);
    void onStored(const StoredReading &stored);
    bool flushLog();
    bool takesReadings() const;
    void addLine(const StoredReading &stored, const MeasurementRecord &record);

    void runReplay();
    void replaySlice();
    void endReplay();
    void afterConsoleBacklog(qint64 bytes, void (HeadlessLogger::*next)());
    void consoleWritten();

    void startLive(const QString &device);
    void onLinkChanged(MeterSession::Link link, const QString &reason);
    void warnSilence();

    void fail(int status, const QString &message);
    void finish(int status);
    void shutDown();

    LoggerOptions m_options;
    QIODevice &m_out;
    QIODevice &m_err;

    std::unique_ptr<VirtualMeter> m_meter;
    std::unique_ptr<QtSerialControl> m_serial;
    SharedState m_store;
    NoGraphWindow m_noGraph;
    std::unique_ptr<MeterSession> m_session;
    ReadingLog m_log;
    std::optional<lineprotocol::LineFormat> m_lineFormat;
    lineprotocol::StoreClock m_lineClock;
    QByteArray m_line;
    std::unique_ptr<InfluxOutput> m_influx;
    CaptureReader m_replay;
    qsizetype m_replayFrame = 0;                 // the next frame of the batch read
    QSocketNotifier *m_replayReadable = nullptr; // a stream being replayed has something
    QString m_devicePath;
    QTimer m_durationTimer;
    QTimer m_silence; // no reading for a while: one warning, then at most one a minute

    qint64 m_count = 0;
    bool m_started = false;
    bool m_replayEnding = false;                        // no more frames are read; the standard output drains
    bool m_finishing = false;                           // finish() has begun: what waits has been handed out
    void (HeadlessLogger::*m_afterBacklog)() = nullptr; // runs once the backlog is down to m_backlogLimit
    qint64 m_backlogLimit = 0;
    bool m_finished = false;
    bool m_otherOutputs = false;
    int m_status = Success;
};
