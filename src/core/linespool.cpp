/*
 * Keeps generated lines in a file behind a fixed-width header that holds the byte offset the
 * server has taken up to. Lines go through three stages: add() buffers them in memory, write()
 * appends them with pwrite at m_end, and sync() makes them durable. batch() reads whole lines
 * starting at m_sent, then taken() or rejected() moves m_sent forward and rewrites the header in
 * place. Every file operation needs a successful open(), which sets m_fd, m_sent, m_end and
 * m_waiting from the file itself.
 */
#include "core/linespool.h"

#include "core/filenames.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The first line: how far the server has taken the file, as a byte offset
// of fixed width, so that it is rewritten in place.
constexpr char kHeaderStart[] = "# quenvo-log spool: sent up to byte ";
// Twenty digits hold any non-negative qint64, which has at most 19, so the header keeps one size
// and can be rewritten in place.
constexpr qint64 kOffsetDigits = 20;
// The prefix without its terminating NUL, plus the digits, plus the newline; this is also the file
// offset of the first spooled line.
constexpr qint64 kHeaderSize = qint64(sizeof kHeaderStart) - 1 + kOffsetDigits + 1;
// Both scans in readHeader() read at most one MiB at a time.
constexpr qint64 kScanChunk = 1 << 20;

QByteArray header(qint64 sent)
{
    // For example, sent = 1234 gives the prefix, sixteen zeros, "1234" and a newline.
    return kHeaderStart + QByteArray::number(sent).rightJustified(kOffsetDigits, '0') + '\n';
}

// Retries on EINTR and treats a zero-byte write as ENOSPC. `written` reports the bytes that landed
// even on failure, and write() relies on that to keep whole lines.
bool writeAll(int fd, const char *data, qint64 size, qint64 at, qint64 &written)
{
    written = 0;
    while (written < size) {
        const ssize_t n = ::pwrite(fd, data + written, size_t(size - written), at + written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        written += n;
    }
    return true;
}

} // namespace

LineSpool::~LineSpool()
{
    close();
}

QString LineSpool::stem(const QString &url, const QString &source)
{
    const QUrl parsed(url);
    // Every character outside ASCII letters, digits, '.' and '-' becomes '_', so the host is
    // usable as a file name.
    QString host = parsed.host().isEmpty() ? QStringLiteral("server") : parsed.host();
    for (QChar &c : host)
        if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != QLatin1Char('.') && c != QLatin1Char('-'))
            c = QLatin1Char('_');
    // A URL without a port gets 443 for https and 80 for anything else.
    const int port = parsed.port(parsed.scheme() == QLatin1StringView("https") ? 443 : 80);
    const QByteArray key = (url + QLatin1Char('\n') + source).toUtf8();
    // The hash covers the whole URL and the source, so the same host with another path or source
    // gets its own spool.
    const QByteArray hash = QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(16);
    return QStringLiteral("%1-%2-%3").arg(host).arg(port).arg(QString::fromLatin1(hash));
}

QString LineSpool::path() const
{
    return m_folder + QLatin1Char('/') + m_stem + QStringLiteral(".lp");
}

QString LineSpool::rejectedPath() const
{
    return m_folder + QLatin1Char('/') + m_stem + QStringLiteral(".rejected");
}

bool LineSpool::fail(const QString &what, int error)
{
    m_error = QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(error)));
    return false;
}

bool LineSpool::open(const QString &folder, const QString &stemName)
{
    // Closing first flushes and unlocks any spool already held before the members are replaced.
    close();
    m_error.clear();
    m_busy = false;
    m_folder = folder;
    m_stem = stemName;
    // The folder is private: the lines may name the lab's benches.
    if (!QFileInfo(folder).isDir()) {
        QDir().mkpath(QFileInfo(folder).absolutePath());
        // mkpath builds only the parents; mkdir makes the last folder itself with 0700. EEXIST is
        // accepted in case another process made it in between.
        if (::mkdir(filenames::encode(folder).constData(), 0700) != 0 && errno != EEXIST)
            return fail(QStringLiteral("cannot make the spool folder %1").arg(folder), errno);
    }
    const QByteArray name = filenames::encode(path());
    // O_NOFOLLOW refuses a symbolic link at the spool path, and fstat below refuses anything that
    // is not a regular file.
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return fail(QStringLiteral("cannot open the spool %1").arg(path()), errno);
    struct stat info = {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        m_error = QStringLiteral("the spool %1 is not a regular file").arg(path());
        return false;
    }
    // The lock is non-blocking. EWOULDBLOCK means another process holds it and sets busy(); any
    // other error is a plain failure.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        m_busy = error == EWOULDBLOCK;
        if (m_busy) {
            m_error = QStringLiteral("the spool %1 is in use by another quenvo-log sending to the same "
                                     "address from the same source")
                          .arg(path());
            return false;
        }
        return fail(QStringLiteral("cannot lock the spool %1").arg(path()), error);
    }
    m_fd = fd;
    if (!readHeader(info.st_size)) {
        ::close(std::exchange(m_fd, -1));
        return false;
    }
    return true;
}

// Reads how far the server took the file, leaves out a line cut short at
// its end, and counts the lines that wait.
bool LineSpool::readHeader(qint64 size)
{
    // Defaults for an empty file: nothing sent, nothing written, nothing waiting.
    m_sent = m_end = kHeaderSize;
    m_waiting = m_tornAtOpen = 0;
    // A new file gets a header saying it was sent up to its own end, that is, nothing.
    if (size == 0) {
        qint64 written = 0;
        const QByteArray first = header(kHeaderSize);
        if (!writeAll(m_fd, first.constData(), first.size(), 0, written))
            return fail(QStringLiteral("cannot write the spool %1").arg(path()), errno);
        return true;
    }
    QByteArray first(kHeaderSize, '\0');
    const ssize_t got = ::pread(m_fd, first.data(), size_t(kHeaderSize), 0);
    // A file shorter than the header, or one without the expected prefix and newline, is refused
    // rather than overwritten.
    if (got != kHeaderSize || !first.startsWith(kHeaderStart) || !first.endsWith('\n')) {
        m_error = QStringLiteral("%1 is not a spool of quenvo-log; move it away").arg(path());
        return false;
    }
    bool ok = false;
    const qint64 sent = first.mid(sizeof kHeaderStart - 1, kOffsetDigits).toLongLong(&ok);
    // An offset that cannot be right sends everything again: a line the
    // server already holds overwrites itself.
    m_sent = ok && sent >= kHeaderSize && sent <= size ? sent : kHeaderSize;

    // Everything after the last line end is a line cut short.
    qint64 end = size;
    QByteArray chunk;
    while (end > kHeaderSize) {
        // Scans backwards a chunk at a time for the last newline. If no body byte is a newline,
        // `end` drops to kHeaderSize and the whole body counts as torn.
        const qint64 from = std::max(kHeaderSize, end - kScanChunk);
        chunk.resize(end - from);
        if (::pread(m_fd, chunk.data(), size_t(chunk.size()), from) != chunk.size())
            return fail(QStringLiteral("cannot read the spool %1").arg(path()), errno);
        const qsizetype lastEnd = chunk.lastIndexOf('\n');
        if (lastEnd >= 0) {
            end = from + lastEnd + 1;
            break;
        }
        end = from;
    }
    if (end < size) {
        // One torn line is counted, however many bytes follow the last newline.
        m_tornAtOpen = 1;
        if (::ftruncate(m_fd, end) != 0)
            return fail(QStringLiteral("cannot mend the spool %1").arg(path()), errno);
    }
    m_end = end;
    // After a truncation the stored offset may point past the new end.
    m_sent = std::min(m_sent, m_end);
    // Counts the waiting lines as the newlines between m_sent and m_end.
    for (qint64 at = m_sent; at < m_end; at += kScanChunk) {
        chunk.resize(std::min(kScanChunk, m_end - at));
        if (::pread(m_fd, chunk.data(), size_t(chunk.size()), at) != chunk.size())
            return fail(QStringLiteral("cannot read the spool %1").arg(path()), errno);
        m_waiting += chunk.count('\n');
    }
    // Writes the checked and clamped offset back, so the header agrees with the file.
    return writeOffset();
}

void LineSpool::close()
{
    if (m_fd < 0)
        return;
    // Buffered lines go to the file and are synced before the descriptor and its lock are
    // released.
    write();
    sync();
    ::close(std::exchange(m_fd, -1));
    // The cached batch refers to this file, so it is dropped and a later open reads afresh.
    m_batch.clear();
    m_batchLines = 0;
}

void LineSpool::add(QByteArrayView text, std::int64_t lines)
{
    m_pending.append(text);
    m_pendingLines += lines;
}

bool LineSpool::write()
{
    if (m_pending.isEmpty() || m_fd < 0)
        return m_fd >= 0;
    qint64 written = 0;
    const bool whole = writeAll(m_fd, m_pending.constData(), m_pending.size(), m_end, written);
    // errno is saved here, before ftruncate can overwrite it, for the message returned at the end.
    const int error = errno;
    if (whole) {
        m_end += written;
        m_waiting += m_pendingLines;
    } else {
        // Keep the whole lines that went in, and not a byte more.
        const qsizetype kept = written > 0 ? m_pending.lastIndexOf('\n', written - 1) + 1 : 0;
        const std::int64_t keptLines = QByteArrayView(m_pending.constData(), kept).count('\n');
        if (::ftruncate(m_fd, m_end + kept) == 0) {
            m_end += kept;
            m_waiting += keptLines;
            m_lost += m_pendingLines - keptLines;
        } else {
            m_lost += m_pendingLines; // what lies beyond m_end is written over next time
        }
    }
    // Only bytes that actually landed need a later fdatasync.
    m_unsynced = m_unsynced || written > 0;
    m_pending.clear();
    m_pendingLines = 0;
    return whole || fail(QStringLiteral("cannot write the spool %1").arg(path()), error);
}

bool LineSpool::sync()
{
    if (!m_unsynced || m_fd < 0)
        return true;
    // The flag is cleared before the call, so a failed fdatasync is not retried until something
    // new is written.
    m_unsynced = false;
    if (::fdatasync(m_fd) == 0)
        return true;
    return fail(QStringLiteral("cannot make the spool %1 durable").arg(path()), errno);
}

QByteArray LineSpool::batch(int maxLines, qint64 maxBytes)
{
    // Returns the unacknowledged batch unchanged, so a resend carries the same bytes.
    if (!m_batch.isEmpty() || m_fd < 0 || m_sent >= m_end)
        return m_batch;
    // Whole lines only: a line longer than maxBytes is read whole.
    for (qint64 want = std::min(maxBytes, m_end - m_sent);; want = std::min(want * 2, m_end - m_sent)) {
        m_batch.resize(want);
        const ssize_t got = ::pread(m_fd, m_batch.data(), size_t(want), m_sent);
        if (got != want) {
            fail(QStringLiteral("cannot read the spool %1").arg(path()), got < 0 ? errno : EIO);
            m_batch.clear();
            return m_batch;
        }
        qsizetype cut = 0;
        int lines = 0;
        // Counts at most maxLines complete lines; `cut` ends just after the last newline counted.
        for (qsizetype at = 0; lines < maxLines; ++lines) {
            const qsizetype lineEnd = m_batch.indexOf('\n', at);
            if (lineEnd < 0)
                break;
            cut = at = lineEnd + 1;
        }
        if (lines > 0) {
            // Drops the partial line at the end of the window.
            m_batch.truncate(cut);
            m_batchLines = lines;
            return m_batch;
        }
        if (want == m_end - m_sent) { // cannot be: every written line ends
            m_batch.clear();
            return m_batch;
        }
    }
}

bool LineSpool::taken()
{
    if (m_batch.isEmpty())
        return true;
    m_sent += m_batch.size();
    m_waiting -= m_batchLines;
    m_batch.clear();
    m_batchLines = 0;
    // Everything taken: the file starts again, so it only grows while the
    // server is away.
    if (m_sent == m_end && ::ftruncate(m_fd, kHeaderSize) == 0)
        m_sent = m_end = kHeaderSize;
    // The header is rewritten even when the truncation fails; it then records m_sent == m_end, so
    // nothing is sent twice.
    return writeOffset();
}

bool LineSpool::rejected()
{
    if (m_batch.isEmpty())
        return true;
    const QByteArray name = filenames::encode(rejectedPath());
    const int fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return fail(QStringLiteral("cannot open %1").arg(rejectedPath()), errno);
    qint64 written = 0;
    // O_APPEND writes at the end whatever the offset given.
    const bool whole = writeAll(fd, m_batch.constData(), m_batch.size(), 0, written);
    const int error = errno;
    ::close(fd);
    if (!whole)
        return fail(QStringLiteral("cannot write %1").arg(rejectedPath()), error);
    // The refused lines count as taken, so the spool continues after them.
    return taken();
}

bool LineSpool::writeOffset()
{
    // Only the fixed-width header at offset 0 is rewritten; the lines after it are left untouched.
    const QByteArray first = header(m_sent);
    qint64 written = 0;
    if (writeAll(m_fd, first.constData(), first.size(), 0, written))
        return true;
    return fail(QStringLiteral("cannot write the spool %1").arg(path()), errno);
}
