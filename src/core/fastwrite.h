#pragma once

// Output machinery under the data files' line formats: where the bytes of a
// line are put and how lines reach the device. The formats themselves are in
// datafiles.cpp.

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <charconv>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The helpers below are inline: a line calls them once per item, and a call
// apiece costs as much as the work for a short item.

// The UTF-8 form of a text that is not all ASCII, as below: Qt's encoder.
char *putUtf8Encoded(char *out, QStringView text);

#if defined(__SSE2__)
// Eight ASCII units as eight bytes at `out`; false (and `out` undefined)
// when one of them is not ASCII.
inline bool putAscii8(char *out, const char16_t *units)
{
    const __m128i eight = _mm_loadu_si128(reinterpret_cast<const __m128i *>(units));
    const __m128i high = _mm_and_si128(eight, _mm_set1_epi16(static_cast<short>(0xFF80)));
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())) != 0xFFFF)
        return false;
    _mm_storel_epi64(reinterpret_cast<__m128i *>(out), _mm_packus_epi16(eight, eight));
    return true;
}
#endif

// Puts the bytes QString::toUtf8() gives for `text` at `out` (at most
// utf8Room(text.size()) of them) and returns their end; a stray surrogate
// half becomes "?", as there. ASCII, which nearly every item is, is copied
// here, eight units at a time where the processor can; the rest goes to Qt's
// encoder from the first unit that is not ASCII.
inline char *putUtf8(char *out, QStringView text)
{
    const char16_t *const units = text.utf16();
    const qsizetype n = text.size();
    qsizetype i = 0;
#if defined(__SSE2__)
    // Blocks of eight; a text of eight or more ends with a block that
    // overlaps the one before it.
    while (i + 8 <= n && putAscii8(out + i, units + i))
        i += 8;
    if (i == n || (n >= 8 && i + 8 > n && putAscii8(out + n - 8, units + n - 8)))
        return out + n;
#endif
    for (; i < n && units[i] < 0x80; ++i)
        out[i] = static_cast<char>(units[i]);
    return i == n ? out + n : putUtf8Encoded(out + i, text.sliced(i));
}

// Puts the decimal digits of `number`, with "-" when negative.
inline char *putNumber(char *out, std::int32_t number)
{
    return std::to_chars(out, out + kNumberRoom, number).ptr;
}

// Bytes putSpaces() writes, whatever the count.
inline constexpr qsizetype kSpacesRoom = 16;

// Puts `count` spaces (0 to 16) and returns their end; always writes
// kSpacesRoom bytes, the ones past the end to be written over.
inline char *putSpaces(char *out, qsizetype count)
{
    std::memcpy(out, "                ", kSpacesRoom);
    return out + count;
}

// The common case of a reading's value, a magnitude above zero and below
// 10^9: when it is the double nearest to a decimal with at most six places,
// that decimal has at most 15 significant digits, so it is what rounding to
// 15 digits gives back. Puts that decimal without trailing zeros (a whole
// number without a point, none before the point below one; at most
// kMillionthsRoom bytes written) and returns its end, or returns null, having
// written nothing, when the value is no such decimal. The digits are placed
// without branching on them; std::to_chars in their place made a CSV save's
// formatting half as slow again.
inline constexpr qsizetype kMillionthsRoom = 16;
char *putMillionths(char *out, double magnitude);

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
