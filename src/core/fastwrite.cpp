#include "core/fastwrite.h"

#include <QFileDevice>
#include <QIODevice>
#include <QStringEncoder>

#include <charconv>

namespace fastwrite {

char *putUtf8(char *out, QStringView text)
{
    // Stateless: a high surrogate at the end of one text is not held over
    // for the next one.
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    char *const end = encoder.appendToBuffer(out, text);
    if (!encoder.hasError())
        return end;
    // A stray surrogate half, which the encoder writes as U+FFFD and
    // QString::toUtf8() as "?": the files keep the bytes of the latter.
    const QByteArray bytes = text.toUtf8();
    return std::copy(bytes.cbegin(), bytes.cend(), out);
}

char *putNumber(char *out, std::int32_t number)
{
    return std::to_chars(out, out + kNumberRoom, number).ptr;
}

QString deviceReason(const QIODevice &device, bool stalled)
{
    static const QString notAllWritten = QStringLiteral("Not all data could be written");
    if (auto *file = qobject_cast<const QFileDevice *>(&device)) {
        if (file->error() == QFileDevice::NoError)
            return notAllWritten;
    } else if (stalled) {
        return notAllWritten;
    }
    const QString why = device.errorString();
    return why.isEmpty() ? notAllWritten : why;
}

ChunkWriter::ChunkWriter(QIODevice &device, qsizetype chunkBytes)
    : m_device(device), m_chunkBytes(chunkBytes), m_buffer(chunkBytes + 1024, Qt::Uninitialized)
{
}

bool ChunkWriter::add(const QByteArray &line)
{
    return addLine(line.size(), [&line](char *out) {
        std::copy(line.cbegin(), line.cend(), out);
        return out + line.size();
    });
}

bool ChunkWriter::finish()
{
    if (!drain())
        return false;
    if (auto *file = qobject_cast<QFileDevice *>(&m_device))
        return file->flush() && file->error() == QFileDevice::NoError;
    return true;
}

QString ChunkWriter::reason() const
{
    return deviceReason(m_device, m_stalled);
}

bool ChunkWriter::drain()
{
    const char *data = m_buffer.constData();
    qint64 left = m_used;
    while (left > 0) {
        const qint64 written = m_device.write(data, left);
        if (written <= 0) {
            m_stalled = written == 0;
            return false;
        }
        data += written;
        left -= written;
    }
    m_used = 0;
    return true;
}

} // namespace fastwrite
