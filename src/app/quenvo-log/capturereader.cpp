#include "app/quenvo-log/capturereader.h"

#include "core/filenames.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <span>
#include <sys/stat.h>
#include <unistd.h>

// The name is used byte for byte (filenames::encode), so a capture whose
// name is not UTF-8 is read from the very file named.
bool CaptureReader::open(const QString &path)
{
    m_path = path;
    // Without waiting: opening a FIFO would otherwise wait for its writer
    // where no stop signal can be served.
    const int fd = ::open(filenames::encode(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        m_openError = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    struct stat info = {};
    m_stream = ::fstat(fd, &info) == 0 && !S_ISREG(info.st_mode);
    if (!m_stream)
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    m_file.setFileName(path);
    if (!m_file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        m_openError = m_file.errorString();
        return false;
    }
    return true;
}

// From a file, a read waits until it has all it asks for; from a stream,
// it takes what has come and never waits (Waiting when nothing has).
CaptureReader::Batch CaptureReader::readBatch()
{
    const qsizetype frameBytes = qsizetype(kMeterFrameSize);
    const qsizetype want = kBatchFrames * frameBytes;
    m_batch.swap(m_leftover);
    m_leftover.resize(0);
    const qsizetype kept = m_batch.size();
    m_batch.resize(want);
    qint64 got = 0;
    if (m_stream) {
        do
            got = ::read(m_file.handle(), m_batch.data() + kept, std::size_t(want - kept));
        while (got < 0 && errno == EINTR);
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            m_batch.resize(kept);
            m_batch.swap(m_leftover);
            m_batch.resize(0);
            return Batch::Waiting;
        }
        if (got < 0) {
            m_streamError = QString::fromLocal8Bit(std::strerror(errno));
            m_batch.resize(0);
            return Batch::Failed;
        }
    } else {
        got = m_file.read(m_batch.data() + kept, want - kept);
        if (got < 0 || m_file.error() != QFileDevice::NoError) {
            m_batch.resize(0);
            return Batch::Failed;
        }
    }
    m_batch.resize(kept + got);
    if (got == 0) {
        m_trailing = m_batch.size();
        m_batch.resize(0);
        return Batch::End;
    }
    const qsizetype whole = m_batch.size() - m_batch.size() % frameBytes;
    m_leftover = m_batch.sliced(whole);
    m_batch.resize(whole);
    return Batch::Frames;
}

ReceivePath::Frame CaptureReader::frame(qsizetype i) const
{
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(m_batch.constData());
    return ReceivePath::Frame::fromBytes(std::span<const std::uint8_t, kMeterFrameSize>(
        bytes + i * qsizetype(kMeterFrameSize), kMeterFrameSize));
}
