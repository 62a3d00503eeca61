#include "app/quenvo-log/headlesslogger.h"

#include "platform/qtserialcontrol.h"
#include "platform/receiverlookup.h"
#include "platform/timetexts.h"

#include <QElapsedTimer>
#include <QSocketNotifier>

#include <utility>

namespace {

QString noReceiverMessage(const QString &sysfsRoot)
{
    const QStringList ports = receiverlookup::listSerialPorts(sysfsRoot);
    return QStringLiteral("no meter receiver found (no serial port is driven by %1).\n"
                          "Serial ports seen: %2.\n"
                          "Plug in the receiver, or name its port with --port DEVICE.")
        .arg(receiverlookup::kReceiverDriver,
             ports.isEmpty() ? QStringLiteral("none") : ports.join(QStringLiteral(", ")));
}

} // namespace

HeadlessLogger::HeadlessLogger(const LoggerOptions &options, QIODevice &out, QIODevice &err, QObject *parent)
    : QObject(parent), m_options(options), m_out(out), m_err(err), m_log(out, err)
{
    m_durationTimer.setSingleShot(true);
    connect(&m_durationTimer, &QTimer::timeout, this, &HeadlessLogger::stop);
    m_silence.setSingleShot(true);
    connect(&m_silence, &QTimer::timeout, this, &HeadlessLogger::warnSilence);
    // Queued: the standard output writes from inside the replay loop.
    connect(&m_out, &QIODevice::bytesWritten, this, &HeadlessLogger::consoleWritten, Qt::QueuedConnection);
}

namespace {
constexpr int kFirstSilenceWarningMs = 10000;
constexpr int kLaterSilenceWarningMs = 60000;
} // namespace

// The port is open and nothing useful has come for a while.
void HeadlessLogger::warnSilence()
{
    if (m_finished)
        return;
    const int waited = m_silence.interval();
    m_err.write(QStringLiteral("quenvo-log: no reading from %1 in the last %2 s; check that the meter is "
                               "switched on and sending to its receiver.\n")
                    .arg(m_devicePath)
                    .arg(waited / 1000)
                    .toLocal8Bit());
    m_silence.start(kLaterSilenceWarningMs);
}

HeadlessLogger::~HeadlessLogger()
{
    if (!m_finished)
        shutDown();
}

void HeadlessLogger::start()
{
    if (m_started)
        return;
    m_started = true;
    switch (m_options.source) {
    case LoggerOptions::Source::Replay:
        runReplay();
        return;
    case LoggerOptions::Source::Port:
        startLive(m_options.port);
        return;
    case LoggerOptions::Source::Lookup: {
        const QString port = receiverlookup::findReceiverPort(m_options.sysfsRoot, m_options.devRoot);
        if (port.isEmpty()) {
            fail(UsageError, noReceiverMessage(m_options.sysfsRoot));
            return;
        }
        startLive(port);
        return;
    }
    case LoggerOptions::Source::Demo:
        m_meter = std::make_unique<VirtualMeter>(m_options.demo);
        if (!m_meter->start()) {
            fail(RuntimeFailure,
                 QStringLiteral("the virtual meter cannot start: %1").arg(m_meter->errorString()));
            return;
        }
        startLive(m_meter->portName());
        return;
    }
}

void HeadlessLogger::stop()
{
    if (m_started)
        finish(Success);
}

bool HeadlessLogger::openLog(const QString &replay)
{
    const ReadingLog::Failure failure = m_log.open(
        {m_options.csvFile, m_options.textFile, m_options.captureFile, m_options.existing, replay});
    if (failure) {
        fail(failure.usageError ? UsageError : RuntimeFailure, failure.message);
        return false;
    }
    const LoggerOptions::Lines &lines = m_options.lines;
    if (!lines.console && lines.influx.url.isEmpty())
        return true;
    const QString source = m_options.source == LoggerOptions::Source::Replay ? QStringLiteral("replay")
                           : m_options.source == LoggerOptions::Source::Demo ? QStringLiteral("demo")
                                                                             : m_devicePath;
    m_lineFormat.emplace(lines.measurement, source, lines.tags);
    m_log.setConsoleRecords(!lines.console);
    if (lines.influx.url.isEmpty())
        return true;
    m_influx = std::make_unique<InfluxOutput>(lines.influx, m_err);
    if (!m_influx->open(source)) {
        const int status = m_influx->busy() ? UsageError : RuntimeFailure;
        const QString error = m_influx->error();
        m_influx.reset();
        fail(status, error);
        return false;
    }
    return true;
}

// The session's store keeps the newest readings; the run's numbering goes on.
void HeadlessLogger::startSession(SerialControl *port)
{
    m_session =
        std::make_unique<MeterSession>(port, m_store, m_noGraph,
                                       MeterSession::Options{.whenFull = MeterSession::WhenFull::StartAgain,
                                                             .recordTime = &TimeTexts::recordTimeNow,
                                                             .followTrend = false});
    connect(m_session.get(), &MeterSession::readingStored, this, &HeadlessLogger::onStored);
}

// ------------------------------------------------------------------ replay

void HeadlessLogger::runReplay()
{
    if (!m_replay.open(m_options.replayFile)) {
        fail(RuntimeFailure, m_replay.error());
        return;
    }
    if (!openLog(m_options.replayFile))
        return;
    startSession(nullptr);
    if (m_replay.isStream()) {
        // A stream is read when it has something (or has ended): the wait is
        // in the event loop, where a stop signal is served.
        m_replayReadable = new QSocketNotifier(m_replay.handle(), QSocketNotifier::Read, this);
        connect(m_replayReadable, &QSocketNotifier::activated, this, [this] {
            m_replayReadable->setEnabled(false);
            replaySlice();
        });
        return;
    }
    QMetaObject::invokeMethod(this, &HeadlessLogger::replaySlice, Qt::QueuedConnection);
}

// Logs the frames of the capture for about kReplaySliceMs, then lets the
// event loop turn (a stop request is served between two slices). While the
// standard output has a backlog, the next slice waits until it has gone out.
void HeadlessLogger::replaySlice()
{
    QElapsedTimer slice;
    slice.start();
    while (!m_finished && !m_replayEnding) {
        if (m_out.bytesToWrite() > kReplayBacklog) {
            afterConsoleBacklog(kReplayBacklog / 2, &HeadlessLogger::replaySlice);
            return;
        }
        if (slice.elapsed() >= kReplaySliceMs) {
            QMetaObject::invokeMethod(this, &HeadlessLogger::replaySlice, Qt::QueuedConnection);
            return;
        }
        if (m_replayFrame >= m_replay.frameCount()) {
            m_replayFrame = 0;
            switch (m_replay.readBatch()) {
            case CaptureReader::Batch::Frames:
                break;
            case CaptureReader::Batch::Waiting:
                if (!flushLog())
                    return;
                m_replayReadable->setEnabled(true);
                return;
            case CaptureReader::Batch::Failed:
                fail(RuntimeFailure, m_replay.error());
                return;
            case CaptureReader::Batch::End:
                if (const qsizetype trailing = m_replay.trailingBytes(); trailing > 0)
                    m_err.write(QStringLiteral("quenvo-log: %1 ends with %2 bytes that do not make a whole "
                                               "14-byte frame; they were ignored.\n")
                                    .arg(m_options.replayFile)
                                    .arg(trailing)
                                    .toLocal8Bit());
                endReplay();
                return;
            }
        }
        for (; m_replayFrame < m_replay.frameCount() && !m_finished && !m_replayEnding; ++m_replayFrame) {
            m_session->takeFrame(m_replay.frame(m_replayFrame));
            if (m_count == 1 && !m_finished && !flushLog())
                return;
        }
        if (!m_finished && !flushLog())
            return;
    }
}

// The replay's lines all reach the standard output before it ends; a stop
// meanwhile ends it at once.
void HeadlessLogger::endReplay()
{
    m_replayEnding = true;
    if (m_finished || !flushLog())
        return;
    if (m_out.bytesToWrite() > 0) {
        afterConsoleBacklog(0, &HeadlessLogger::endReplay);
        return;
    }
    finish(Success);
}

// Runs `next` once the standard output has no more than `bytes` waiting.
// One step waits at a time, and the one connection asks each time what is
// waiting now: a notice of bytes written that was queued before the step was
// set can never run or cancel a later one.
void HeadlessLogger::afterConsoleBacklog(qint64 bytes, void (HeadlessLogger::*next)())
{
    m_backlogLimit = bytes;
    m_afterBacklog = next;
}

void HeadlessLogger::consoleWritten()
{
    if (!m_afterBacklog || m_out.bytesToWrite() > m_backlogLimit)
        return;
    (this->*std::exchange(m_afterBacklog, nullptr))();
}

// -------------------------------------------------------------------- live

void HeadlessLogger::startLive(const QString &device)
{
    m_devicePath = device;
    m_serial = std::make_unique<QtSerialControl>();
    startSession(m_serial.get());
    connect(m_session.get(), &MeterSession::linkChanged, this, &HeadlessLogger::onLinkChanged);
    m_serial->setCommPort(device);
    if (!m_serial->open()) {
        fail(RuntimeFailure, m_serial->errorString());
        return;
    }
    if (!openLog(QString()))
        return;
    m_silence.start(kFirstSilenceWarningMs);
    if (m_options.durationMs > 0)
        m_durationTimer.start(std::chrono::milliseconds(m_options.durationMs));
    // Receive events off until a watchdog tick finds the line quiet.
    m_session->restartReception();
}

void HeadlessLogger::onLinkChanged(MeterSession::Link link, const QString &reason)
{
    if (m_finished)
        return;
    if (link == MeterSession::Link::Online)
        Q_EMIT armed();
    else if (link == MeterSession::Link::Closed && !reason.isEmpty())
        fail(RuntimeFailure, reason);
}

// ---------------------------------------------------------------- readings

void HeadlessLogger::onStored(const StoredReading &stored)
{
    if (m_finished)
        return;
    m_count = stored.sequence;
    const MeasurementRecord record = m_log.add(stored);
    if (m_lineFormat)
        addLine(stored, record);
    // A live reading goes out at once; a replay's at the end of its batch.
    if (m_serial) {
        if (!flushLog())
            return;
        m_silence.start(kFirstSilenceWarningMs);
    }
    Q_EMIT readingLogged(record, stored.frame.frame);
    if (m_options.count > 0 && m_count >= m_options.count) {
        if (m_options.source == LoggerOptions::Source::Replay)
            endReplay();
        else
            finish(Success);
    }
}

// An output that fails ends alone (ReadingLog says so); the run ends only
// when nothing at all takes the readings any more.
// The reading's line, stamped with the moment it was stored.
void HeadlessLogger::addLine(const StoredReading &stored, const MeasurementRecord &record)
{
    const std::int64_t number = m_log.lastNumber() + stored.sequence;
    m_line.resize(0); // keeps its room for the next line
    m_lineFormat->append(m_line, record, number, stored.reading.overRange, m_lineClock.next());
    if (m_options.lines.console)
        m_log.addConsoleLine(m_line);
    if (m_influx)
        m_influx->add(m_line, number);
}

bool HeadlessLogger::takesReadings() const
{
    return m_log.takesReadings() || m_otherOutputs || (m_influx && m_influx->takesReadings());
}

bool HeadlessLogger::flushLog()
{
    m_log.flush();
    if (m_influx)
        m_influx->write();
    if (takesReadings())
        return true;
    fail(RuntimeFailure, QStringLiteral("no output takes the readings any more; the run ends."));
    return false;
}

void HeadlessLogger::setOtherOutputs(bool taking)
{
    m_otherOutputs = taking;
    if (!taking && m_started && m_session && !takesReadings())
        fail(RuntimeFailure, QStringLiteral("no output takes the readings any more; the run ends."));
}

void HeadlessLogger::fail(int status, const QString &message)
{
    if (m_finished)
        return;
    m_err.write(QStringLiteral("quenvo-log: %1\n").arg(message).toLocal8Bit());
    finish(status);
}

void HeadlessLogger::finish(int status)
{
    if (m_finished)
        return;
    // What is made goes out before the files close.
    if (!m_finishing) {
        m_finishing = true;
        m_log.flush();
        if (m_influx)
            m_influx->write();
    }
    // An output that failed on the way leaves the run incomplete.
    QStringList incomplete = m_log.incomplete();
    if (m_influx && !m_influx->incomplete().isEmpty())
        incomplete << m_influx->incomplete();
    if (!incomplete.isEmpty()) {
        m_err.write(QStringLiteral("quenvo-log: incomplete: %1.\n")
                        .arg(incomplete.join(QStringLiteral("; ")))
                        .toLocal8Bit());
        if (status == Success)
            status = RuntimeFailure;
    }
    // A live run that heard nothing did not do its job.
    if (status == Success && m_serial && m_count == 0) {
        m_err.write(QStringLiteral("quenvo-log: no reading was received from %1; check that the meter is "
                                   "switched on and sending to its receiver.\n")
                        .arg(m_devicePath)
                        .toLocal8Bit());
        status = RuntimeFailure;
    }
    m_finished = true;
    m_status = status;
    shutDown();
    // What waits for the server goes while it answers; the spool keeps the rest.
    if (m_influx) {
        m_influx->drain(kInfluxDrainMs, [this, status] { Q_EMIT finished(status); });
        return;
    }
    Q_EMIT finished(status);
}

void HeadlessLogger::shutDown()
{
    m_durationTimer.stop();
    m_silence.stop();
    if (m_session) {
        disconnect(m_session.get(), nullptr, this, nullptr);
        if (m_serial)
            m_session->close();
    }
    if (m_meter)
        m_meter->stop();
    m_log.close();
    // Off before its descriptor closes; deleted later, as this may run
    // inside its own notice.
    if (m_replayReadable) {
        m_replayReadable->setEnabled(false);
        std::exchange(m_replayReadable, nullptr)->deleteLater();
    }
    m_replay.close();
}
