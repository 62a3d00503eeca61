#include "app/quenvo-log/logoutputs.h"

#include "core/datafiles.h"
#include "core/filenames.h"
#include "core/meterframe.h"
#include "core/savetarget.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace logoutputs {
namespace {

// What identifies a file: the existing file's device and inode, or, for a
// file not created yet, its folder's device and inode and its name.
struct Identity
{
    dev_t device = 0;
    ino_t inode = 0;
    QString name; // empty for an existing file

    bool operator==(const Identity &) const = default;
};

std::optional<Identity> identityOf(const QString &path)
{
    const QString resolved = savetarget::inspect(path).writePath;
    struct stat info = {};
    if (::stat(filenames::encode(resolved).constData(), &info) == 0)
        return Identity{info.st_dev, info.st_ino, {}};
    const QFileInfo file(resolved);
    if (::stat(filenames::encode(file.absolutePath()).constData(), &info) == 0)
        return Identity{info.st_dev, info.st_ino, file.fileName()};
    return std::nullopt;
}

QString displayName(const Output &output)
{
    return QStringLiteral("%1 %2").arg(output.option, output.path);
}

Opened refusal(const QString &message)
{
    Opened opened;
    opened.usageError = true;
    opened.message = message;
    return opened;
}

Opened failure(const QString &message)
{
    Opened opened;
    opened.message = message;
    return opened;
}

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// What a line of an earlier log is.
struct LineKind
{
    enum Kind { Other, Heading, Record, Overflow } kind = Other;
    qint64 number = 0; // Record: its record number
};

// The record number at the start of `line`: its digits and what follows
// them, or Overflow when they exceed a 64-bit number.
LineKind leadingNumber(const QByteArray &line, qsizetype from, qsizetype &end)
{
    end = from;
    qint64 number = 0;
    bool overflow = false;
    while (end < line.size() && line.at(end) >= '0' && line.at(end) <= '9') {
        overflow = overflow || __builtin_mul_overflow(number, 10, &number) ||
                   __builtin_add_overflow(number, line.at(end) - '0', &number);
        ++end;
    }
    if (end == from)
        return {};
    if (overflow)
        return {LineKind::Overflow};
    return {LineKind::Record, number};
}

// A whole line (its CR LF taken off) of a log of `format`: a record line of
// ours with its number, our heading, title or empty line, or something else.
// A CSV record is number,"function",value,"unit","time" with the point as
// decimal mark; a text record has " number " in its first zone.
LineKind classify(const QByteArray &line, Format format)
{
    if (format == Format::Csv) {
        static const QByteArray heading = datafiles::csvHeaderLine().chopped(2);
        if (line == heading)
            return {LineKind::Heading};
        static const QRegularExpression record(
            QStringLiteral(R"(^\d+,"[^"]*",(-?[0-9.]*|nan|-?inf),"[^"]*","[^"]*"$)"));
        qsizetype end = 0;
        const LineKind kind = leadingNumber(line, 0, end);
        if (kind.kind == LineKind::Other || !record.match(QString::fromUtf8(line)).hasMatch())
            return {};
        return kind;
    }
    if (line.isEmpty() || line.startsWith(kTitleSave.toUtf8() + ' '))
        return {LineKind::Heading};
    qsizetype end = 0;
    const LineKind kind = line.startsWith(' ') ? leadingNumber(line, 1, end) : LineKind{};
    if (kind.kind == LineKind::Other || end >= line.size() || line.at(end) != ' ')
        return {};
    if (end < 13 && line.mid(end, 14 - end).count(' ') != 14 - end)
        return {};
    return kind;
}

// What an earlier log must start with to be continued.
QByteArray expectedStart(Format format)
{
    if (format == Format::Csv)
        return datafiles::csvHeaderLine();
    return kTitleSave.toUtf8() + ' ';
}

// Reads what continuing `path` needs to know: that it is a log of `format`,
// the number of its last record, and whether its last line was cut off.
struct Tail
{
    QString problem; // empty when the file may be continued
    qint64 lastNumber = 0;
    bool cutLine = false;
};

Tail readTail(const QString &path, Format format, qint64 size)
{
    Tail tail;
    QFile file;
    const int fd = ::open(filenames::encode(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        tail.problem = QStringLiteral("cannot read it to continue it: %1").arg(systemReason(errno));
        if (fd >= 0)
            ::close(fd);
        return tail;
    }
    if (format == Format::Capture) {
        if (size % qint64(kMeterFrameSize) != 0)
            tail.problem = QStringLiteral("it ends with %1 bytes that do not make a whole 14-byte frame, so "
                                          "frames added after them would not replay")
                               .arg(size % qint64(kMeterFrameSize));
        return tail;
    }
    const QByteArray start = expectedStart(format);
    if (!file.read(start.size()).startsWith(start)) {
        tail.problem = format == Format::Csv ? QStringLiteral("it is not a comma-separated log of readings")
                                             : QStringLiteral("it is not a text log of readings");
        return tail;
    }
    // A power cut can leave the file's end as NUL bytes: the log ends at its
    // last byte that is not NUL (the NULs stay; nothing is changed).
    constexpr qint64 kTailBytes = 64 * 1024;
    qint64 end = size;
    while (end > 0) {
        const qint64 from = std::max<qint64>(0, end - kTailBytes);
        file.seek(from);
        const QByteArray block = file.read(end - from);
        qsizetype last = block.size();
        while (last > 0 && block.at(last - 1) == '\0')
            --last;
        end = from + last;
        if (last > 0 || block.size() < end - from)
            break;
    }
    // The highest record is in the last few lines; 64 KiB hold far more
    // than one. Every whole line read must be one of ours.
    const qint64 from = std::max<qint64>(0, end - kTailBytes);
    file.seek(from);
    const QByteArray bytes = file.read(end - from);
    tail.cutLine = (!bytes.isEmpty() && !bytes.endsWith('\n')) || end < size;
    QList<QByteArray> lines = bytes.split('\n');
    const QByteArray torn = lines.takeLast(); // empty after a last line end
    if (from > 0 && !lines.isEmpty())
        lines.removeFirst(); // begun before the part read
    const QString kind = format == Format::Csv ? QStringLiteral("comma-separated") : QStringLiteral("text");
    for (const QByteArray &line : lines) {
        if (!line.endsWith('\r')) {
            tail.problem = QStringLiteral("a line of it does not end as a line of a %1 log does").arg(kind);
            return tail;
        }
        const LineKind what = classify(line.chopped(1), format);
        if (what.kind == LineKind::Other) {
            tail.problem = QStringLiteral("the line '%1' is not a line of our %2 log")
                               .arg(QString::fromUtf8(line.chopped(1).left(60)), kind);
            return tail;
        }
        if (what.kind == LineKind::Overflow) {
            tail.problem = QStringLiteral("its record numbers are too large to be continued");
            return tail;
        }
        if (what.kind == LineKind::Record)
            tail.lastNumber = std::max(tail.lastNumber, what.number);
    }
    // A line cut off inside keeps the number it began with; cut inside its
    // number, it was the record after the last whole one when its digits
    // begin that number: neither is given again.
    if (!torn.isEmpty()) {
        qsizetype numberEnd = 0;
        const qsizetype first = format == Format::Text ? 1 : 0;
        const LineKind cut = leadingNumber(torn, first, numberEnd);
        if (cut.kind == LineKind::Overflow) {
            tail.problem = QStringLiteral("its record numbers are too large to be continued");
            return tail;
        }
        const QByteArray following = QByteArray::number(tail.lastNumber + 1);
        if (cut.kind == LineKind::Record && numberEnd < torn.size())
            tail.lastNumber = std::max(tail.lastNumber, cut.number);
        else if (torn == QByteArray(first, ' ') ||
                 (cut.kind == LineKind::Record && following.startsWith(torn.mid(first))))
            tail.lastNumber += 1;
        else if (cut.kind == LineKind::Record)
            tail.lastNumber = std::max(tail.lastNumber, cut.number);
    }
    // Room for 2^32 more readings, so that no number is ever given twice.
    if (tail.lastNumber > std::numeric_limits<qint64>::max() - (qint64(1) << 32))
        tail.problem = QStringLiteral("its record number %1 is too close to the highest a log can hold "
                                      "(2^63 - 1) to be continued")
                           .arg(tail.lastNumber);
    return tail;
}

} // namespace

QString sameFileConflict(const std::vector<Output> &outputs, const QString &replayFile)
{
    std::vector<std::pair<Output, Identity>> seen;
    if (!replayFile.isEmpty()) {
        if (const std::optional<Identity> replay = identityOf(replayFile))
            seen.push_back({Output{QStringLiteral("--replay"), replayFile}, *replay});
    }
    for (const Output &output : outputs) {
        if (output.path.isEmpty())
            continue;
        const std::optional<Identity> identity = identityOf(output.path);
        if (!identity)
            continue; // its folder is missing: opening it reports that
        for (const auto &[earlier, earlierIdentity] : seen) {
            if (earlierIdentity != *identity)
                continue;
            if (earlier.option == QStringLiteral("--replay"))
                return QStringLiteral("%1 is the replay file %2; writing to it would destroy the capture. "
                                      "Choose another output file.")
                    .arg(displayName(output), earlier.path);
            return QStringLiteral("%1 and %2 are the same file; each output needs a file of its own.")
                .arg(displayName(earlier), displayName(output));
        }
        seen.push_back({output, *identity});
    }
    return {};
}

Opened open(QFile &file, const Output &output, Existing existing)
{
    const QString &path = output.path;
    const SaveTarget target = savetarget::inspect(path);
    if (target.refused())
        return refusal(
            QStringLiteral("%1: %2 Choose a regular file.").arg(displayName(output), target.refusal));

    Opened opened;
    opened.ok = true;
    if (target.kind == SaveTarget::Kind::Regular) {
        const qint64 size = QFileInfo(target.writePath).size();
        if (size > 0) {
            switch (existing) {
            case Existing::Refuse:
                return refusal(QStringLiteral("%1 already holds %2 bytes. Give --append to continue it or "
                                              "--force to replace it, or choose another file.")
                                   .arg(displayName(output))
                                   .arg(size));
            case Existing::Append: {
                const Tail tail = readTail(target.writePath, output.format, size);
                if (!tail.problem.isEmpty())
                    return refusal(QStringLiteral("%1 cannot be continued: %2. Give --force to replace it, "
                                                  "or choose another file.")
                                       .arg(displayName(output), tail.problem));
                opened.needsHeading = false;
                opened.lastNumber = tail.lastNumber;
                if (tail.cutLine)
                    opened.notice = QStringLiteral("%1 ended inside a line (or in NUL bytes); the line was "
                                                   "closed and the log continues after it.")
                                        .arg(displayName(output));
                break;
            }
            case Existing::Replace:
                break;
            }
        }
    }

    // Without waiting: should a FIFO have been put there meanwhile, the open
    // neither blocks nor waits for a reader, and the check below refuses it.
    // Always appending: a log cut short under the logger (a rotation that
    // copies and then truncates it) goes on from its new end, with no hole of
    // NUL bytes where the old end was.
    const int flags = O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    const int fd = ::open(filenames::encode(target.writePath).constData(), flags, 0666);
    if (fd < 0)
        return failure(
            QStringLiteral("cannot open %1 for writing: %2").arg(displayName(output), systemReason(errno)));
    const QString what = savetarget::describeDescriptor(fd);
    if (!what.isEmpty()) {
        ::close(fd);
        return refusal(QStringLiteral("%1: this is %2, not a regular file; nothing was written. Choose a "
                                      "regular file.")
                           .arg(displayName(output), what));
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (existing != Existing::Append && ::ftruncate(fd, 0) != 0) {
        const int error = errno;
        ::close(fd);
        return failure(QStringLiteral("cannot empty %1: %2").arg(displayName(output), systemReason(error)));
    }
    file.setFileName(path);
    // Unbuffered: what is written goes to the file at once, in order with
    // writes made on the descriptor itself.
    if (!file.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered | QIODevice::Append,
                   QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return failure(
            QStringLiteral("cannot open %1 for writing: %2").arg(displayName(output), file.errorString()));
    }
    if (!opened.notice.isEmpty() && file.write("\r\n") != 2)
        return failure(QStringLiteral("cannot write %1: %2").arg(displayName(output), file.errorString()));
    return opened;
}

} // namespace logoutputs
