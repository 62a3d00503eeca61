#include "core/fastwrite.h"

#include <QFileDevice>
#include <QIODevice>
#include <QStringEncoder>

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

namespace fastwrite {

char *putUtf8Encoded(char *out, QStringView text)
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

namespace {

// "00" to "99".
constexpr auto kTwoDigits = [] {
    std::array<char, 200> digits{};
    for (int i = 0; i < 100; ++i) {
        digits[2 * i] = static_cast<char>('0' + i / 10);
        digits[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return digits;
}();

// The trailing zeros of "00" to "99".
constexpr auto kPairZeros = [] {
    std::array<std::uint8_t, 100> zeros{};
    for (int i = 0; i < 100; ++i)
        zeros[i] = static_cast<std::uint8_t>(i == 0 ? 2 : i % 10 == 0 ? 1 : 0);
    return zeros;
}();

// The two digits of 0 to 99 as a number whose low byte is the first digit.
std::uint32_t pairBits(std::uint32_t pair)
{
    const char *const digits = kTwoDigits.data() + 2 * pair;
    return static_cast<std::uint32_t>(static_cast<unsigned char>(digits[0])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(digits[1])) << 8;
}

} // namespace

char *putMillionths(char *out, double magnitude)
{
    const double product = magnitude * 1e6; // below 10^15, within a quarter of the nearest millionth
    // The nearest whole number: below 2^52, adding and taking away 2^52 rounds
    // to it.
    const double scaled = (product + 0x1p52) - 0x1p52;
    if (scaled < 1.0 || scaled / 1e6 != magnitude)
        return nullptr;
    const auto millionths = static_cast<std::uint64_t>(scaled);
    const std::uint64_t whole = millionths / 1000000;
    const auto fraction = static_cast<std::uint32_t>(millionths % 1000000);
    // The digits are placed without branching on them (which digits a value
    // has changes from reading to reading, so a branch would often guess
    // wrong): every digit is written and the end is moved back.
    if (whole < 10000) {
        // Four digits in one word, shifted over the leading zeros (a whole
        // part of zero leaves nothing).
        const auto w = static_cast<std::uint32_t>(whole);
        const std::uint64_t four = pairBits(w / 100) | std::uint64_t(pairBits(w % 100)) << 16;
        const int count = (w > 0) + (w >= 10) + (w >= 100) + (w >= 1000);
        const std::uint64_t placed = four >> (8 * (4 - count));
        for (int i = 0; i < 4; ++i)
            out[i] = static_cast<char>(placed >> (8 * i));
        out += count;
    } else {
        out = std::to_chars(out, out + 20, whole).ptr;
    }
    // The point and six digits, then back over the trailing zeros, and over
    // the point too when the fraction is zero.
    *out = '.';
    const std::uint32_t pairs[3] = {fraction / 10000, fraction / 100 % 100, fraction % 100};
    for (int i = 0; i < 3; ++i)
        std::memcpy(out + 1 + 2 * i, kTwoDigits.data() + 2 * pairs[i], 2);
    const int zeros = kPairZeros[pairs[2]] +
                      (pairs[2] == 0) * (kPairZeros[pairs[1]] + (pairs[1] == 0) * kPairZeros[pairs[0]]);
    return out + 7 - zeros - (fraction == 0);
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
