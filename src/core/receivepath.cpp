/*
 * Connects the port's arriving signal to bytesArriving(), which arms reception at a frame start
 * reported by FrameBoundary, or drops bytes left waiting across a quiet gap once armed. Being
 * armed is not stored here: it is read from the port as "open with threshold kArmedThreshold".
 * pause() clears it by setting the threshold to 0, and watchdogTick() and bytesArriving() set it.
 * takeFrame() consumes receive events, and the three counters record what each path did.
 */
#include "core/receivepath.h"

#include "core/serialcontrol.h"

#include <algorithm>

ReceivePath::ReceivePath(SerialControl &port, QObject *parent) : QObject(parent), m_port(port)
{
    connect(&m_port, &SerialControl::arriving, this, &ReceivePath::bytesArriving);
}

void ReceivePath::bytesArriving(qint64 quietMs, int bytes)
{
    if (!armed()) {
        // Bytes waiting before the frame start are thrown away, so the first receive event after
        // arming begins on that frame.
        if (m_port.portOpen() && m_boundary.arrival(bytes, quietMs)) {
            discard();
            m_port.setRThreshold(kArmedThreshold);
            Q_EMIT armedAtBoundary();
        }
        return;
    }
    // A short pause means the bytes continue the frame that is waiting, so they are kept.
    if (quietMs <= kFrameGapMs)
        return;
    const int waiting = m_port.inBufferCount();
    if (waiting <= 0)
        return;
    // Stale drops add to staleBytes but not to discards, because discardInput() is called directly
    // rather than through discard().
    m_staleBytes += waiting;
    m_port.discardInput();
}

ReceivePath::Frame ReceivePath::Frame::fromBytes(std::span<const std::uint8_t, kMeterFrameSize> bytes)
{
    Frame frame;
    std::copy(bytes.begin(), bytes.end(), frame.bytes.begin());
    frame.frame = parseMeterFrame(frame.bytes);
    return frame;
}

std::optional<ReceivePath::Frame> ReceivePath::takeFrame(bool accept)
{
    if (m_port.commEvent() != SerialControl::kEvReceive)
        return std::nullopt;
    // Any other count throws everything away, including a full frame that was refused: for
    // example, 28 waiting bytes (two frames) are both dropped.
    if (m_port.inBufferCount() != kArmedThreshold || !accept) {
        discard();
        return std::nullopt;
    }
    const QByteArray bytes = m_port.input();
    if (bytes.size() < static_cast<qsizetype>(kMeterFrameSize)) {
        discard();
        return std::nullopt;
    }
    ++m_framesTaken;
    // Only the first kMeterFrameSize bytes are copied; the span reads the QByteArray's chars as
    // unsigned bytes.
    return Frame::fromBytes(std::span<const std::uint8_t, kMeterFrameSize>(
        reinterpret_cast<const std::uint8_t *>(bytes.constData()), kMeterFrameSize));
}

void ReceivePath::discard()
{
    m_port.discardInput();
    ++m_discards;
}

void ReceivePath::pause()
{
    m_port.setRThreshold(0);
    // After a pause, arming at an arrival starts from a fresh boundary search.
    m_boundary.reset();
}

ReceivePath::Tick ReceivePath::watchdogTick()
{
    if (!m_port.portOpen())
        return Tick::PortClosed;
    // This discard is not counted in discards().
    if (m_port.inBufferCount() > 0) {
        m_port.discardInput();
        return Tick::Discarded;
    }
    m_port.setRThreshold(kArmedThreshold);
    return Tick::Armed;
}

bool ReceivePath::armed() const
{
    return m_port.portOpen() && m_port.rThreshold() == kArmedThreshold;
}
