// The output helpers under the data files: UTF-8 of every kind of unit within
// its room, numbers at their edges, and the chunk writer at chunk boundaries
// and on devices that take part of a write or stop.
#include "core/fastwrite.h"

#include <QBuffer>
#include <QIODevice>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using namespace fastwrite;

namespace {

// What `put` writes into a buffer of exactly `room` bytes followed by guard
// bytes, which must stay untouched.
template <typename Put> QByteArray putWithin(qsizetype room, Put put)
{
    constexpr qsizetype kGuard = 16;
    QByteArray buffer(room + kGuard, '\x7F');
    const char *end = put(buffer.data());
    EXPECT_LE(end - buffer.constData(), room) << "wrote past its room";
    EXPECT_EQ(buffer.mid(room), QByteArray(kGuard, '\x7F')) << "touched the bytes after its room";
    return buffer.left(end - buffer.constData());
}

} // namespace

// Each kind of unit alone, at the start, in the middle and at the end of an
// ASCII run, in short and long texts: the bytes of QString::toUtf8().
TEST(FastWrite, Utf8IsToUtf8ForEveryKindOfUnit)
{
    const QString kinds[] = {
        QStringLiteral("A"),                 // one byte
        QStringLiteral("\u007F"),            // the last one-byte unit
        QStringLiteral("\u0080"),            // the first two-byte unit
        QStringLiteral("Ω"),                 // two bytes
        QStringLiteral("\u07FF"),            // the last two-byte unit
        QStringLiteral("\u0800"),            // the first three-byte unit
        QStringLiteral("\u202F"),            // three bytes (a time's narrow space)
        QStringLiteral("\uFFFF"),            // the last three-byte unit
        QString::fromUtf16(u"\U0001F600"),   // a surrogate pair: four bytes
        QString::fromUtf16(u"\xD83D"),       // a stray high half
        QString::fromUtf16(u"\xDE00"),       // a stray low half
        QString::fromUtf16(u"\xDE00\xD83D"), // halves in the wrong order
        QString(QChar(u'\0')),               // a null unit
    };
    for (const QString &kind : kinds) {
        for (const QString &ascii : {QString(), QStringLiteral("abc"), QStringLiteral("12/9/26\\2:03:09")}) {
            for (const QString &text :
                 {kind, ascii + kind, kind + ascii, ascii + kind + ascii, kind + kind}) {
                const QByteArray bytes =
                    putWithin(utf8Room(text.size()), [&](char *out) { return putUtf8(out, text); });
                EXPECT_EQ(bytes, text.toUtf8()) << "units " << text.size() << ": " << text.toStdString();
            }
        }
    }
    EXPECT_EQ(putWithin(0, [](char *out) { return putUtf8(out, QStringView()); }), QByteArray());
}

TEST(FastWrite, NumbersAtTheirEdges)
{
    const std::int32_t numbers[] = {
        0,  1,  9,   10,     99,      100,        49999,       50000,
        -1, -9, -10, 999999, 1000000, 2147483647, -2147483647, std::numeric_limits<std::int32_t>::min()};
    for (std::int32_t number : numbers) {
        EXPECT_EQ(putWithin(kNumberRoom, [&](char *out) { return putNumber(out, number); }),
                  QByteArray::number(number));
    }
}

// Decimals of up to six places below 10^9 at the edges of each digit count,
// and values that are no such decimal, which are left to the general form.
TEST(FastWrite, MillionthsAtTheirEdges)
{
    const struct
    {
        double value;
        const char *text; // null: not a decimal of up to six places
    } cases[] = {
        {0.000001, ".000001"},
        {0.5, ".5"},
        {0.3, ".3"},
        {1.0, "1"},
        {9.0, "9"},
        {10.0, "10"},
        {99.99, "99.99"},
        {100.0, "100"},
        {999.9, "999.9"},
        {1000.0, "1000"},
        {9999.999999, "9999.999999"},
        {10000.0, "10000"},
        {10000.000001, "10000.000001"},
        {123456789.0, "123456789"},
        {999999999.999999, "999999999.999999"},
        {12.345, "12.345"},
        {400.0, "400"},
        {0.0000005, nullptr},
        {0.0000001, nullptr},
        {1.0 / 3.0, nullptr},
        {0.1 + 0.2, nullptr},
        {1234.5678905, nullptr},
        {std::nextafter(12.345, 13.0), nullptr},
    };
    for (const auto &c : cases) {
        char *end = nullptr;
        const QByteArray bytes = putWithin(kMillionthsRoom, [&](char *out) {
            end = putMillionths(out, c.value);
            return end ? end : out;
        });
        if (c.text)
            EXPECT_EQ(bytes, QByteArray(c.text)) << std::hexfloat << c.value;
        else
            EXPECT_EQ(end, nullptr) << std::hexfloat << c.value;
    }
}

namespace {

// Takes at most `perWrite` bytes a write, and after `capacity` bytes in all
// takes nothing (`silent`) or fails with "No space left on device".
class SlowDevice : public QIODevice
{
public:
    SlowDevice(qint64 perWrite, qint64 capacity, bool silent = false)
        : m_perWrite(perWrite), m_capacity(capacity), m_silent(silent)
    {
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }

    QByteArray accepted;
    std::vector<qint64> offered; // the length of each write asked for

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 length) override
    {
        offered.push_back(length);
        const qint64 taken = std::min({length, m_perWrite, m_capacity - accepted.size()});
        if (taken > 0) {
            accepted.append(data, taken);
            return taken;
        }
        if (m_silent)
            return 0;
        setErrorString(QStringLiteral("No space left on device"));
        return -1;
    }

private:
    qint64 m_perWrite;
    qint64 m_capacity;
    bool m_silent;
};

QByteArray lineOf(int i, qsizetype length)
{
    QByteArray line(length, char('a' + i % 26));
    line.back() = '\n';
    return line;
}

} // namespace

// Lines that end just before, on and just after a chunk's end: every byte
// arrives once and in order, a write is only made once a chunk is full (or
// at the end), and a device that takes a few bytes at a time gets the rest
// offered again.
TEST(FastWrite, ChunkWriterKeepsEveryByteAcrossChunkBoundaries)
{
    constexpr qsizetype kChunk = 64;
    const struct
    {
        qsizetype lineLength;
        qint64 perWrite;
    } cases[] = {{1, 1000},   {7, 1000}, {32, 1000}, {63, 1000}, {64, 1000}, {65, 1000},
                 {200, 1000}, {7, 5},    {64, 64},   {65, 1},    {300, 7}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.lineLength << ", " << c.perWrite << " a write");
        SlowDevice device(c.perWrite, std::numeric_limits<qint64>::max());
        ChunkWriter writer(device, kChunk);
        QByteArray expected;
        for (int i = 0; i < 40; ++i) {
            const QByteArray line = lineOf(i, c.lineLength);
            expected += line;
            if (i % 2) {
                ASSERT_TRUE(writer.add(line));
            } else {
                ASSERT_TRUE(writer.addLine(
                    line.size(), [&](char *out) { return std::copy(line.cbegin(), line.cend(), out); }));
            }
            // Bytes are held until a chunk is full.
            EXPECT_GE(expected.size() - device.accepted.size(), 0);
            EXPECT_LT(expected.size() - device.accepted.size(), kChunk);
        }
        ASSERT_TRUE(writer.finish());
        EXPECT_EQ(device.accepted, expected);
        if (c.perWrite >= 1000) {
            for (std::size_t i = 0; i + 1 < device.offered.size(); ++i)
                EXPECT_GE(device.offered[i], kChunk) << "only the last write may be short";
        }
    }
    QBuffer empty;
    empty.open(QIODevice::WriteOnly);
    ChunkWriter nothing(empty, kChunk);
    EXPECT_TRUE(nothing.finish());
    EXPECT_TRUE(empty.data().isEmpty());
}

TEST(FastWrite, ChunkWriterStopsAtTheFirstFailureAndSaysWhy)
{
    constexpr qsizetype kChunk = 64;
    for (bool silent : {false, true}) {
        for (qint64 capacity : {0, 10, 63, 64, 100}) {
            SCOPED_TRACE(testing::Message() << "capacity " << capacity << (silent ? " silent" : ""));
            SlowDevice device(1000, capacity, silent);
            ChunkWriter writer(device, kChunk);
            bool ok = true;
            int lines = 0;
            for (; ok && lines < 100; ++lines)
                ok = writer.add(lineOf(lines, 10));
            ok = ok && writer.finish();
            EXPECT_FALSE(ok);
            EXPECT_LT(lines, 100) << "the failure shows when the chunk is written";
            EXPECT_EQ(device.accepted.size(), capacity);
            EXPECT_EQ(writer.reason(), silent ? QStringLiteral("Not all data could be written")
                                              : QStringLiteral("No space left on device"));
        }
    }
}
