/*
 * Simulates a meter writing frames at wire speed. Each tick of the repeating frame timer calls
 * sendFrame(), which takes the next bench-session reading, encodes it (with noise when enabled)
 * and writes the first chunk. sendChunk() then re-arms the single-shot chunk timer once for each
 * remaining chunk. m_chunk is the state the two share: it tells start() whether a frame was cut
 * off part way. Bytes the pseudo-terminal does not take are counted and not sent again.
 */
#include "platform/virtualmeter.h"

#include "core/frameencoder.h"
#include "platform/pseudoterminal.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Where each chunk starts within the frame; the last ends at byte 14.
constexpr std::array<int, 5> kChunkStarts{0, 4, 8, 11, 14};
constexpr int kChunks = static_cast<int>(kChunkStarts.size()) - 1;

int chunkDelayMs(int chunk)
{
    // The pause after a chunk is that chunk's own time on the wire. Chunk 0 is 4 bytes: 4 × 4.1667
    // ≈ 16.67 ms, rounded to 17. Chunk 2 is 3 bytes: 12.5 ms, rounded away from zero to 13.
    const int bytes = kChunkStarts[chunk + 1] - kChunkStarts[chunk];
    return static_cast<int>(std::lround(bytes * VirtualMeter::kByteMs));
}

// A different noise per frame, fixed by the seed.
std::uint64_t frameNoise(std::uint64_t seed, int number)
{
    // The seed's product is the same for every frame; xoring in number + 1 makes it differ from
    // frame to frame, so a given seed always yields the same sequence.
    return (seed * 0x9E3779B97F4A7C15ull) ^ (static_cast<std::uint64_t>(number) + 1);
}

} // namespace

VirtualMeter::VirtualMeter(const VirtualMeterOptions &options, QObject *parent)
    : QObject(parent), m_options(options), m_session(options.seed)
{
    // The interval is raised to at least the minimum, so all four chunks (about 58 ms) are written
    // before the next tick.
    m_options.intervalMs = std::max(m_options.intervalMs, kMinIntervalMs);
    m_frameTimer.setTimerType(Qt::PreciseTimer);
    m_frameTimer.setInterval(m_options.intervalMs);
    m_chunkTimer.setTimerType(Qt::PreciseTimer);
    m_chunkTimer.setSingleShot(true);
    connect(&m_frameTimer, &QTimer::timeout, this, &VirtualMeter::sendFrame);
    connect(&m_chunkTimer, &QTimer::timeout, this, &VirtualMeter::sendChunk);
}

VirtualMeter::~VirtualMeter() = default;

bool VirtualMeter::start()
{
    if (isRunning())
        return true;
    if (m_unplugged) {
        m_error = QStringLiteral("the virtual meter has been unplugged");
        return false;
    }
    if (!m_pty) {
        auto pty = std::make_unique<PseudoTerminal>();
        if (!pty->isValid()) {
            m_error = QStringLiteral("cannot create a pseudo-terminal: %1").arg(pty->errorString());
            return false;
        }
        m_pty = std::move(pty);
    }
    m_frameTimer.start();
    // An m_chunk of 1 to 3 means stop() came between chunks. The chunk timer then waits the delay
    // that follows the chunk already written and resumes with the next one.
    if (m_chunk > 0 && m_chunk < kChunks) // stopped with a frame half on the wire: finish it
        m_chunkTimer.start(chunkDelayMs(m_chunk - 1));
    return true;
}

void VirtualMeter::stop()
{
    m_frameTimer.stop();
    m_chunkTimer.stop();
}

void VirtualMeter::unplug()
{
    stop();
    m_unplugged = true;
    if (m_pty)
        m_pty->closeMaster();
}

bool VirtualMeter::isRunning() const
{
    return m_frameTimer.isActive() || m_chunkTimer.isActive();
}

QString VirtualMeter::portName() const
{
    return m_pty ? m_pty->slavePath() : QString();
}

QString VirtualMeter::errorString() const
{
    return m_error;
}

void VirtualMeter::sendFrame()
{
    // A tick that finds chunks still pending skips the frame without advancing the session, so no
    // reading is lost, only delayed to a later tick.
    if (m_chunkTimer.isActive())
        return; // the previous frame is still on the wire
    m_frame = m_session.next();
    const std::uint64_t noise = m_options.noisyBits ? frameNoise(m_options.seed, m_framesWritten) : 0;
    const auto bytes = encodeMeterFrame(m_frame, noise);
    m_bytes = QByteArray(reinterpret_cast<const char *>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    m_chunk = 0;
    sendChunk();
}

void VirtualMeter::sendChunk()
{
    const int start = kChunkStarts[m_chunk];
    writeBytes(m_bytes.mid(start, kChunkStarts[m_chunk + 1] - start));
    ++m_chunk;
    if (m_chunk < kChunks) {
        m_chunkTimer.start(chunkDelayMs(m_chunk - 1));
        return;
    }
    ++m_framesWritten;
    Q_EMIT frameWritten(m_frame, m_framesWritten);
    // frameLimit 0 never ends. With a limit of 3, the third completed frame stops both timers and
    // emits finished().
    if (m_options.frameLimit > 0 && m_framesWritten >= m_options.frameLimit) {
        stop();
        Q_EMIT finished();
    }
}

void VirtualMeter::writeBytes(const QByteArray &bytes)
{
    const qint64 written = m_pty->write(bytes);
    // A negative return (a write error) counts the whole chunk as dropped.
    m_bytesDropped += bytes.size() - std::max<qint64>(written, 0);
}
