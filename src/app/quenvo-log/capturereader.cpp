#include "app/quenvo-log/capturereader.h"

#include "core/filenames.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <span>
#include <unistd.h>

// The name is used byte for byte (filenames::encode), so a capture whose
// name is not UTF-8 is read from the very file named.
bool CaptureReader::open(const QString &path)
{
    m_path = path;
    const int fd = ::open(filenames::encode(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        m_openError = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    m_file.setFileName(path);
    if (!m_file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        m_openError = m_file.errorString();
        return false;
    }
    return true;
}

// A read waits until it has all it asks for: from a pipe, one frame at a
// time.
CaptureReader::Batch CaptureReader::readBatch()
{
    const qsizetype frameBytes = qsizetype(kMeterFrameSize);
    const qsizetype want = (m_file.isSequential() ? 1 : kBatchFrames) * frameBytes;
    m_batch.swap(m_leftover);
    m_leftover.resize(0);
    const qsizetype kept = m_batch.size();
    m_batch.resize(want);
    const qint64 got = m_file.read(m_batch.data() + kept, want - kept);
    if (got < 0 || m_file.error() != QFileDevice::NoError) {
        m_batch.resize(0);
        return Batch::Failed;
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
