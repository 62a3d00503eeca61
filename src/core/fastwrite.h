#pragma once

// Output machinery under the data files' line formats: where the bytes of a
// line are put and how lines reach the device. The formats themselves are in
// datafiles.cpp.

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <cstdint>

class QIODevice;

namespace fastwrite {

// Bytes putNumber() may take: "-2147483648".
inline constexpr qsizetype kNumberRoom = 11;

// Room for the UTF-8 form of `units` UTF-16 units: three bytes per unit at
// most (a surrogate pair takes four bytes for two units).
constexpr qsizetype utf8Room(qsizetype units)
{
    return 3 * units;
}

// Puts the bytes QString::toUtf8() gives for `text` at `out` (at most
// utf8Room(text.size()) of them) and returns their end; a stray surrogate
// half becomes "?", as there.
char *putUtf8(char *out, QStringView text);

// Puts the decimal digits of `number`, with "-" when negative.
char *putNumber(char *out, std::int32_t number);

// Appends the line `put` writes (at most `room` bytes) to `buffer`: room is
// made first, the bytes are put through a pointer and the buffer is cut back
// to what was written, so a reused buffer allocates nothing per line.
template <typename Put> void appendLine(QByteArray &buffer, qsizetype room, Put put)
{
    const qsizetype used = buffer.size();
    buffer.resize(used + room);
    char *const end = put(buffer.data() + used);
    buffer.resize(end - buffer.constData());
}

// Gathers lines into chunks of about `chunkBytes` and writes each chunk to the
// device, checking every write; a device that takes part of a chunk is
// offered the rest. After the first failure nothing more is written and
// reason() says why.
class ChunkWriter
{
public:
    ChunkWriter(QIODevice &device, qsizetype chunkBytes);

    // Adds the line `put` writes (at most `room` bytes); false when a chunk
    // this completed could not be written.
    template <typename Put> bool addLine(qsizetype room, Put put)
    {
        if (m_used + room > m_buffer.size())
            m_buffer.resize(m_used + room);
        m_used = put(m_buffer.data() + m_used) - m_buffer.constData();
        return m_used < m_chunkBytes || drain();
    }

    bool add(const QByteArray &line);

    // Writes what is left and, for a file, pushes Qt's own buffer to the
    // system, where a full disk or a size limit shows.
    bool finish();

    // Why the write failed: a file's error text; another device's error
    // text, unless it just stopped taking data; or "Not all data could be
    // written".
    QString reason() const;

private:
    bool drain();

    QIODevice &m_device;
    qsizetype m_chunkBytes;
    QByteArray m_buffer; // lines gathered, the first m_used bytes
    qsizetype m_used = 0;
    bool m_stalled = false; // a write took nothing without failing
};

// Why a write to `device` failed; `stalled`: the last write took nothing
// without reporting an error.
QString deviceReason(const QIODevice &device, bool stalled);

} // namespace fastwrite
