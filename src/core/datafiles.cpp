#include "core/datafiles.h"

#include "core/fastwrite.h"
#include "core/savetarget.h"

#include <QFileInfo>
#include <QIODevice>
#include <QSaveFile>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

using fastwrite::appendLine;
using fastwrite::kNumberRoom;
using fastwrite::putNumber;
using fastwrite::putUtf8;
using fastwrite::utf8Room;

namespace {

// --- The text log line ------------------------------------------------------
//
// Print-zone layout. Zones are 14 columns wide and start at columns 1, 15, 29,
// 43, ...; columns are counted in characters (QString length), so "Ω" takes
// one column. Every item starts at a zone start. After an item that is not the
// last, spaces are written up to the first zone start that leaves at least one
// blank column after the item. Hence:
//  - an item of 1 to 13 characters takes exactly its zone;
//  - a longer item runs on into the following zones; one that ends on the last
//    column of a zone (14, 28, ... characters) is followed by a whole blank
//    zone, so two items never touch;
//  - an empty item still takes its whole zone, so the columns after an empty
//    caption stay where they are.
// The last item is followed directly by the line end (an empty last item
// leaves the padding that precedes it).
constexpr qsizetype kZoneWidth = 14;

class ZoneLine
{
public:
    // Room for a line of `items` items with `units` UTF-16 units in all,
    // one of them possibly a number item.
    static constexpr qsizetype room(qsizetype units, int items)
    {
        return utf8Room(units) + kNumberRoom + 2 + items * kZoneWidth + fastwrite::kSpacesRoom + 2;
    }

    explicit ZoneLine(char *out) : m_out(out) {}

    void add(QStringView item)
    {
        padToNextZone();
        m_out = putUtf8(m_out, item);
        m_column += item.size();
    }

    // A number item: a space, the decimal digits, a space.
    void addNumber(std::int32_t number)
    {
        padToNextZone();
        char *const start = m_out;
        *m_out++ = ' ';
        m_out = putNumber(m_out, number);
        *m_out++ = ' ';
        m_column += m_out - start;
    }

    // Ends the line with CR LF; returns the end of what was written.
    char *finish()
    {
        *m_out++ = '\r';
        *m_out++ = '\n';
        return m_out;
    }

private:
    void padToNextZone()
    {
        if (m_first) {
            m_first = false;
            return;
        }
        const qsizetype nextStart = (m_column / kZoneWidth + 1) * kZoneWidth;
        m_out = fastwrite::putSpaces(m_out, nextStart - m_column);
        m_column = nextStart;
    }

    char *m_out;
    qsizetype m_column = 0;
    bool m_first = true;
};

qsizetype textTitleRoom(const QString &title, const QString &date, const QString &time)
{
    return ZoneLine::room(title.size() + date.size() + time.size(), 3);
}

char *putTextTitleLine(char *out, const QString &title, const QString &date, const QString &time)
{
    ZoneLine line(out);
    line.add(title);
    line.add(date);
    line.add(time);
    return line.finish();
}

qsizetype textRecordRoom(const MeasurementRecord &record)
{
    return ZoneLine::room(
        record.function.size() + record.data.size() + record.unit.size() + record.time.size(), 5);
}

char *putTextRecordLine(char *out, const MeasurementRecord &record)
{
    ZoneLine line(out);
    line.addNumber(record.number);
    line.add(record.function);
    line.add(record.data);
    line.add(record.unit);
    line.add(record.time);
    return line.finish();
}

// --- The comma-separated line -----------------------------------------------
//
// number,"function",value,"unit","time" CR LF: texts quoted as they are, the
// value in the form of csvValue().

constexpr int kSignificantDigits = 15;
constexpr qsizetype kCsvValueRoom = 360; // the widest form: "-" and 309 digits, or "." and 324 digits

// The significant digits of a finite value above zero, rounded to 15, without
// trailing zeros; the first one stands for 10^exponent.
struct SignificantDigits
{
    char digits[32];
    int count = 0;
    int exponent = 0;
};

// Reads "d[.ddd]e[+-]xx".
SignificantDigits readScientific(const char *text, const char *end)
{
    SignificantDigits d;
    const char *p = text;
    for (; *p != 'e'; ++p) {
        if (*p != '.')
            d.digits[d.count++] = *p;
    }
    const bool negative = p[1] == '-';
    std::from_chars(p + 2, end, d.exponent);
    if (negative)
        d.exponent = -d.exponent;
    return d;
}

SignificantDigits significantDigits(double magnitude)
{
    char text[40];
    // The shortest text that reads back as the value is its rounding to 15
    // digits whenever it has no more than 15 (every decimal of 15 digits
    // comes back unchanged from the nearest double); otherwise, and below the
    // normal range where that does not hold, the value is rounded to 15.
    SignificantDigits d = readScientific(
        text, std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific).ptr);
    if (d.count > kSignificantDigits || magnitude < std::numeric_limits<double>::min()) {
        d = readScientific(text, std::to_chars(text, text + sizeof text, magnitude,
                                               std::chars_format::scientific, kSignificantDigits - 1)
                                     .ptr);
    }
    while (d.count > 1 && d.digits[d.count - 1] == '0')
        --d.count;
    return d;
}

char *putChars(char *out, const char *text, qsizetype count)
{
    std::memcpy(out, text, static_cast<std::size_t>(count));
    return out + count;
}

char *putZeros(char *out, qsizetype count)
{
    std::memset(out, '0', static_cast<std::size_t>(count));
    return out + count;
}

// The value in the form of csvValue(), at `out`.
char *putCsvValue(char *out, double value)
{
    if (std::isnan(value))
        return putChars(out, "nan", 3);
    if (std::isinf(value))
        return value < 0 ? putChars(out, "-inf", 4) : putChars(out, "inf", 3);
    if (value == 0.0)
        return putChars(out, "0", 1);
    if (value < 0)
        *out++ = '-';
    const double magnitude = std::fabs(value);
    if (magnitude < 1e9) {
        if (char *const end = fastwrite::putMillionths(out, magnitude))
            return end;
    }
    const SignificantDigits d = significantDigits(magnitude);
    const int whole = d.exponent + 1; // digits before the point; zeros after it when negative
    if (whole <= 0) {
        *out++ = '.';
        out = putZeros(out, -whole);
        return putChars(out, d.digits, d.count);
    }
    if (whole >= d.count)
        return putZeros(putChars(out, d.digits, d.count), whole - d.count);
    out = putChars(out, d.digits, whole);
    *out++ = '.';
    return putChars(out, d.digits + whole, d.count - whole);
}

char *putQuoted(char *out, QStringView text)
{
    *out++ = '"';
    out = putUtf8(out, text);
    *out++ = '"';
    return out;
}

qsizetype csvRecordRoom(const MeasurementRecord &record)
{
    return kNumberRoom + kCsvValueRoom + 11 +
           utf8Room(record.function.size() + record.unit.size() + record.time.size());
}

char *putCsvRecordLine(char *p, const MeasurementRecord &record)
{
    p = putNumber(p, record.number);
    *p++ = ',';
    p = putQuoted(p, record.function);
    *p++ = ',';
    p = putCsvValue(p, record.value);
    *p++ = ',';
    p = putQuoted(p, record.unit);
    *p++ = ',';
    p = putQuoted(p, record.time);
    *p++ = '\r';
    *p++ = '\n';
    return p;
}

// --- Saves ------------------------------------------------------------------

// True when the open descriptor `fd` is the file at `path` itself, not a new one.
bool isFileAt(int fd, const QString &path)
{
    struct stat open = {};
    struct stat there = {};
    return ::fstat(fd, &open) == 0 && ::stat(QFile::encodeName(path).constData(), &there) == 0 &&
           open.st_dev == there.st_dev && open.st_ino == there.st_ino;
}

// Runs `writeLog` on a save file for the regular file `path` names (or will
// name); the file replaces the previous one only when every write, the flush
// and the commit succeeded. A link is followed, so the file it points at is
// replaced and the link kept; anything but a regular file is refused before
// anything is created.
template <typename WriteLog> WriteResult saveThroughSaveFile(const QString &path, WriteLog writeLog)
{
    if (path.isEmpty())
        return WriteResult::failure(QStringLiteral("No file name was given"));
    const SaveTarget target = savetarget::inspect(path);
    if (target.refused())
        return WriteResult::failure(target.refusal);

    // Unbuffered: the writer already hands over large chunks, and each of them
    // then reaches the system at once, where a failure carries its reason.
    // Where the folder refuses a new file (no write permission) but the file
    // itself is writable, the save file writes the file in place: it is
    // emptied first, so a failure part-way leaves part of the log in it.
    QSaveFile file(target.writePath);
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return WriteResult::failure(fastwrite::deviceReason(file, false));
    const bool inPlace = isFileAt(file.handle(), target.writePath);

    WriteResult written = writeLog(file);
    if (written && !file.commit())
        written = WriteResult::failure(fastwrite::deviceReason(file, false));
    if (!written) {
        file.cancelWriting();
        if (inPlace)
            written.reason += QStringLiteral(". The folder does not allow a temporary file, so the file was "
                                             "written in place and now holds only part of the log");
        return written;
    }
    return WriteResult::success();
}

} // namespace

namespace datafiles {

void appendTextTitleLine(QByteArray &out, const QString &title, const QString &date, const QString &time)
{
    appendLine(out, textTitleRoom(title, date, time),
               [&](char *p) { return putTextTitleLine(p, title, date, time); });
}

void appendTextRecordLine(QByteArray &out, const MeasurementRecord &record)
{
    appendLine(out, textRecordRoom(record), [&](char *p) { return putTextRecordLine(p, record); });
}

void appendCsvRecordLine(QByteArray &out, const MeasurementRecord &record)
{
    appendLine(out, csvRecordRoom(record), [&](char *p) { return putCsvRecordLine(p, record); });
}

QByteArray textTitleLine(const QString &title, const QString &date, const QString &time)
{
    QByteArray line;
    appendTextTitleLine(line, title, date, time);
    return line;
}

QByteArray textRecordLine(const MeasurementRecord &record)
{
    QByteArray line;
    appendTextRecordLine(line, record);
    return line;
}

QByteArray csvHeaderLine()
{
    return QByteArrayLiteral("\"NO.\",\"FUN\",\"DATA\",\"UNIT\",\"TIME\"\r\n");
}

QByteArray csvRecordLine(const MeasurementRecord &record)
{
    QByteArray line;
    appendCsvRecordLine(line, record);
    return line;
}

// NaN and infinities cannot come from the meter; they are written as "nan",
// "inf" and "-inf", which common number parsers read back. Zero of either sign
// is "0". Every finite value is written in positional form, never with an
// exponent, whatever its magnitude.
QByteArray csvValue(double value)
{
    char buffer[kCsvValueRoom];
    return QByteArray(buffer, putCsvValue(buffer, value) - buffer);
}

// The title line is followed by an empty line.
WriteResult writeTextLog(QIODevice &device, const QString &title, const QString &date, const QString &time,
                         std::span<const MeasurementRecord> records)
{
    fastwrite::ChunkWriter writer(device, kWriteChunkBytes);
    bool ok = writer.addLine(textTitleRoom(title, date, time) + 2, [&](char *p) {
        p = putTextTitleLine(p, title, date, time);
        *p++ = '\r';
        *p++ = '\n';
        return p;
    });
    for (auto record = records.begin(); ok && record != records.end(); ++record)
        ok = writer.addLine(textRecordRoom(*record), [&](char *p) { return putTextRecordLine(p, *record); });
    if (ok && writer.finish())
        return WriteResult::success();
    return WriteResult::failure(writer.reason());
}

WriteResult writeCsvLog(QIODevice &device, std::span<const MeasurementRecord> records)
{
    fastwrite::ChunkWriter writer(device, kWriteChunkBytes);
    bool ok = writer.add(csvHeaderLine());
    for (auto record = records.begin(); ok && record != records.end(); ++record)
        ok = writer.addLine(csvRecordRoom(*record), [&](char *p) { return putCsvRecordLine(p, *record); });
    if (ok && writer.finish())
        return WriteResult::success();
    return WriteResult::failure(writer.reason());
}

} // namespace datafiles

WriteResult saveTextLog(const QString &path, const QString &title, const QString &date, const QString &time,
                        std::span<const MeasurementRecord> records)
{
    return saveThroughSaveFile(
        path, [&](QIODevice &device) { return datafiles::writeTextLog(device, title, date, time, records); });
}

WriteResult saveCsvLog(const QString &path, std::span<const MeasurementRecord> records)
{
    return saveThroughSaveFile(path,
                               [&](QIODevice &device) { return datafiles::writeCsvLog(device, records); });
}
