/*
 * Keeps a per-run journal of stored readings and finds the journals left by runs that ended
 * without saving. Journal opens a private folder, creates its file exclusively, locks it and
 * writes the heading, then appends one record line per reading with a single write. A worker
 * thread, woken through markDirty, syncs the file at most every kSyncInterval; it shares m_dirty,
 * m_syncError and m_stop with the reading path. findOrphans wraps each unlocked journal file in an
 * Orphan that owns the file's descriptor and lock plus a folder descriptor, and Orphan::read with
 * parse keeps only lines that format back to exactly the same bytes. The first fault is kept in
 * m_failure, and no further lines are written after it.
 */
#include "core/journal.h"

#include "core/datafiles.h"
#include "core/metersession.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace journal {

namespace {

// Fixed width, so fileName writes and begunFromName reads the same fourteen-digit stamp.
const QString kNameTimeFormat = QStringLiteral("yyyyMMdd'T'HHmmss");

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Setting -1 after closing keeps a later call, from the destructor or the move assignment, from
// closing the same number twice.
void closeFd(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// mkdir -p with 0700 for every folder made; existing folders are left as they are.
bool makeFolders(const QByteArray &path)
{
    if (path.isEmpty())
        return false;
    // Makes every prefix that ends just before a '/' and then the whole path: for "/a/b" it makes
    // "/a" and then "/a/b". Starting at 1 skips the root's own slash.
    for (qsizetype at = 1; at <= path.size(); ++at) {
        if (at < path.size() && path[at] != '/')
            continue;
        const QByteArray part = path.left(at);
        // An existing file that is not a folder also gives EEXIST; openFolder's O_DIRECTORY
        // refuses it afterwards.
        if (::mkdir(part.constData(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

// The journal folder as a descriptor: never through a symbolic link in its
// own place, owned by the user, and made private (0700) if it was not.
int openFolder(const QString &folder, bool create, QString *why)
{
    const QByteArray path = QFile::encodeName(folder);
    if (create && !makeFolders(path)) {
        if (why)
            *why = errnoText(errno);
        return -1;
    }
    // O_NOFOLLOW refuses a link only as the last component, and O_DIRECTORY refuses anything but a
    // folder.
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (why)
            *why = errno == ELOOP || errno == ENOTDIR
                       ? QStringLiteral("it is a symbolic link or not a folder")
                       : errnoText(errno);
        return -1;
    }
    struct stat st
    {
    };
    // Ownership is checked against the effective user. A failing fstat is reported with the same
    // reason.
    if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid()) {
        if (why)
            *why = QStringLiteral("the folder belongs to another user");
        ::close(fd);
        return -1;
    }
    // Only a folder with group or other bits set is changed. fchmod acts on the opened folder, not
    // on whatever the path names later.
    if ((st.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0) {
        if (why)
            *why = errnoText(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

// Moves a "..." field from the front of rest into text, without its quotes. There is no escaping,
// so the text ends at the next quote: rest "\"V\",1" gives text "V" and rest ",1".
bool takeQuoted(QByteArrayView &rest, QByteArrayView &text)
{
    if (rest.size() < 2 || rest.front() != '"')
        return false;
    const qsizetype close = rest.indexOf('"', 1);
    if (close < 0)
        return false;
    text = rest.sliced(1, close - 1);
    rest = rest.sliced(close + 1);
    return true;
}

bool takeComma(QByteArrayView &rest)
{
    if (rest.isEmpty() || rest.front() != ',')
        return false;
    rest = rest.sliced(1);
    return true;
}

} // namespace

QString defaultFolder()
{
    // A relative XDG_STATE_HOME is ignored. cleanPath removes doubled slashes, so "/s/" gives
    // "/s/quenvo".
    const QString state = qEnvironmentVariable("XDG_STATE_HOME");
    const QString base = !state.isEmpty() && QDir::isAbsolutePath(state)
                             ? state
                             : qEnvironmentVariable("HOME") + QStringLiteral("/.local/state");
    return QDir::cleanPath(base + QStringLiteral("/quenvo"));
}

QString fileName(const QDateTime &begun, qint64 pid)
{
    return QStringLiteral("journal-%1-%2.csv").arg(begun.toLocalTime().toString(kNameTimeFormat)).arg(pid);
}

std::optional<QDateTime> begunFromName(const QString &name)
{
    // The pattern is anchored at both ends, so a name with anything after ".csv" is not taken. The
    // pid has 1 to 10 digits.
    static const QRegularExpression pattern(QStringLiteral(R"(^journal-(\d{8}T\d{6})-\d{1,10}\.csv$)"));
    const QRegularExpressionMatch match = pattern.match(name);
    if (!match.hasMatch())
        return std::nullopt;
    // fromString yields an invalid time for impossible stamps such as month 13, and such names are
    // skipped.
    QDateTime when = QDateTime::fromString(match.captured(1), kNameTimeFormat);
    if (!when.isValid())
        return std::nullopt;
    return when;
}

std::optional<MeasurementRecord> parseRecordLine(QByteArrayView line)
{
    MeasurementRecord record;
    const qsizetype comma = line.indexOf(',');
    // The number before the first comma has 1 to 10 digits, must be all digits and must be at
    // least 1. It is followed by quoted function, value, quoted unit and quoted time, each
    // separated by one comma, with nothing after.
    if (comma < 1 || comma > 10)
        return std::nullopt;
    const char *first = line.data();
    auto [end, error] = std::from_chars(first, first + comma, record.number);
    if (error != std::errc() || end != first + comma || record.number < 1)
        return std::nullopt;
    QByteArrayView rest = line.sliced(comma + 1);
    QByteArrayView function, unit, time;
    if (!takeQuoted(rest, function) || !takeComma(rest))
        return std::nullopt;
    const qsizetype valueEnd = rest.indexOf(',');
    // An empty value, or one with no comma after it, rejects the line.
    if (valueEnd < 1)
        return std::nullopt;
    const QByteArrayView value = rest.first(valueEnd);
    const auto [valueEndPtr, valueError] =
        std::from_chars(value.data(), value.data() + value.size(), record.value, std::chars_format::general);
    if (valueError != std::errc() || valueEndPtr != value.data() + value.size())
        return std::nullopt;
    rest = rest.sliced(valueEnd);
    if (!takeComma(rest) || !takeQuoted(rest, unit) || !takeComma(rest) || !takeQuoted(rest, time) ||
        !rest.isEmpty())
        return std::nullopt;
    record.function = QString::fromUtf8(function);
    record.unit = QString::fromUtf8(unit);
    record.time = QString::fromUtf8(time);
    // The value's text carries no more than the log writes: the display text is
    // the value's own form.
    record.data = QString::fromLatin1(datafiles::csvValue(record.value));
    // The record is formatted again and its two-byte line end dropped. Any line that differs in
    // any byte is refused, such as extra blanks, another spelling of the value or a quote inside a
    // field.
    QByteArray again = datafiles::csvRecordLine(record);
    again.chop(2);
    if (again != line)
        return std::nullopt;
    return record;
}

Contents parse(QByteArrayView bytes)
{
    Contents contents;
    // Empty input is a prefix of the heading and gives no records and no damage.
    const QByteArray heading = datafiles::csvHeaderLine();
    if (!bytes.startsWith(heading)) {
        // A heading cut short holds no reading; anything else is damage.
        if (!QByteArrayView(heading).startsWith(bytes)) {
            contents.damagedLines = 1;
            contents.tornEnd = true;
        }
        return contents;
    }
    qsizetype at = heading.size();
    while (at < bytes.size()) {
        const qsizetype end = bytes.indexOf("\r\n", at);
        // Trailing bytes without "\r\n" are one torn last line. They are counted once and end the
        // reading.
        if (end < 0) {
            ++contents.damagedLines;
            contents.tornEnd = true;
            break;
        }
        // A bad line in the middle is counted and skipped, and reading resumes after its line end.
        if (std::optional<MeasurementRecord> record = parseRecordLine(bytes.sliced(at, end - at)))
            contents.records.push_back(std::move(*record));
        else
            ++contents.damagedLines;
        at = end + 2;
    }
    return contents;
}

// Takes ownership of both descriptors; the destructor closes them, which also drops the lock.
Orphan::Orphan(int folderFd, int fd, QString folder, QString name, QDateTime begun)
    : m_folderFd(folderFd), m_fd(fd), m_folder(std::move(folder)), m_name(std::move(name)),
      m_begun(std::move(begun))
{
}

Orphan::~Orphan()
{
    closeFd(m_fd);
    closeFd(m_folderFd);
}

// The source is left with -1 in both descriptors, so its destructor closes nothing.
Orphan::Orphan(Orphan &&other) noexcept
    : m_folderFd(std::exchange(other.m_folderFd, -1)), m_fd(std::exchange(other.m_fd, -1)),
      m_folder(std::move(other.m_folder)), m_name(std::move(other.m_name)), m_begun(std::move(other.m_begun))
{
}

Orphan &Orphan::operator=(Orphan &&other) noexcept
{
    if (this != &other) {
        // Its own descriptors are closed first, or they would leak and the old journal would stay
        // locked.
        closeFd(m_fd);
        closeFd(m_folderFd);
        m_folderFd = std::exchange(other.m_folderFd, -1);
        m_fd = std::exchange(other.m_fd, -1);
        m_folder = std::move(other.m_folder);
        m_name = std::move(other.m_name);
        m_begun = std::move(other.m_begun);
    }
    return *this;
}

Contents Orphan::read() const
{
    QByteArray bytes;
    char buffer[65536];
    off_t offset = 0;
    while (bytes.size() < kMaxBytes) {
        // pread always starts at offset 0 and ignores the file position, so every call reads the
        // whole file anew.
        const ssize_t got = ::pread(m_fd, buffer, sizeof buffer, offset);
        if (got < 0 && errno == EINTR)
            continue;
        // End of file or any error other than EINTR ends the loop, and whatever was read is
        // parsed.
        if (got <= 0)
            break;
        bytes.append(buffer, got);
        offset += got;
    }
    return parse(bytes);
}

bool Orphan::remove()
{
    struct stat held
    {
    }, named{};
    const QByteArray name = QFile::encodeName(m_name);
    // The held descriptor and the name now in the folder, looked up without following a link, must
    // share device and inode. A file put in its place is not unlinked.
    if (::fstat(m_fd, &held) != 0 ||
        ::fstatat(m_folderFd, name.constData(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        held.st_dev != named.st_dev || held.st_ino != named.st_ino)
        return false;
    return ::unlinkat(m_folderFd, name.constData(), 0) == 0;
}

std::vector<Orphan> findOrphans(const QString &folder)
{
    std::vector<Orphan> found;
    // The folder is not created here, so a missing folder gives no orphans.
    const int folderFd = openFolder(folder, false, nullptr);
    if (folderFd < 0)
        return found;
    // fdopendir takes over the descriptor it is given, and closedir closes it; the duplicate keeps
    // folderFd open for openat.
    const int listFd = ::dup(folderFd);
    DIR *dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!dir) {
        if (listFd >= 0)
            ::close(listFd);
        ::close(folderFd);
        return found;
    }
    while (const dirent *entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        const std::optional<QDateTime> begun = begunFromName(name);
        if (!begun)
            continue;
        const int fd =
            ::openat(folderFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st
        {
        };
        // A running program holds its own journal's lock.
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
            ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            continue;
        }
        // If the duplicate fails, the Orphan gets -1, and its remove() then fails at fstatat.
        const int ownFolderFd = ::fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
        found.emplace_back(ownFolderFd, fd, folder, name, *begun);
    }
    ::closedir(dir);
    ::close(folderFd);
    // Oldest first; journals of the same second are ordered by name.
    std::sort(found.begin(), found.end(), [](const Orphan &a, const Orphan &b) {
        return a.begun() != b.begun() ? a.begun() < b.begun() : a.name() < b.name();
    });
    return found;
}

Journal::Journal(const QString &folder, const QDateTime &begun, qint64 pid, SyncFn sync, QObject *parent)
    : QObject(parent), m_sync(sync ? std::move(sync) : SyncFn([](int fd) { return ::fdatasync(fd); }))
{
    // The buffer is reused for every line, so most appends allocate nothing.
    m_line.reserve(256);
    create(folder, fileName(begun, pid));
}

Journal::~Journal()
{
    // Kept for the next start: on the disk before the program ends (the
    // worker's last sync); holding no reading: removed.
    stopSyncs(m_kept > 0 && m_failure.isEmpty());
    // A journal that was never given a reading, or was emptied by restart(), is unlinked by its
    // path, even after a fault. One with readings is closed, which releases its lock, and becomes
    // an orphan at the next start.
    if (m_fd >= 0 && m_kept == 0)
        ::unlink(QFile::encodeName(m_path).constData());
    closeFd(m_fd);
}

void Journal::create(const QString &folder, const QString &name)
{
    m_path = folder + QLatin1Char('/') + name;
    QString why;
    const int folderFd = openFolder(folder, true, &why);
    if (folderFd < 0) {
        m_fd = -2; // never written; announced once the program listens
        m_failure = QStringLiteral("the folder %1 cannot be used: %2").arg(folder, why);
        return;
    }
    // O_EXCL and O_NOFOLLOW: never a file or link that was there before.
    m_fd = ::openat(folderFd, QFile::encodeName(name).constData(),
                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_APPEND | O_CLOEXEC, 0600);
    // errno is saved before close can change it.
    const int error = errno;
    ::close(folderFd);
    if (m_fd < 0) {
        m_fd = -2;
        m_failure = error == EEXIST ? QStringLiteral("something is in the way of %1").arg(m_path)
                                    : QStringLiteral("%1: %2").arg(m_path, errnoText(error));
        return;
    }
    ::fchmod(m_fd, 0600);
    ::flock(m_fd, LOCK_EX | LOCK_NB);
    const QByteArray heading = datafiles::csvHeaderLine();
    if (!writeAll(heading.constData(), heading.size())) {
        fail(errnoText(errno));
        return;
    }
    // m_size counts only bytes of whole lines written, which is what fail() cuts back to.
    m_size = heading.size();
    // The worker starts only after the heading is in. On any earlier return there is no thread,
    // and stopSyncs does nothing.
    m_worker = std::thread([this] { runSyncs(); });
}

void Journal::take(const StoredReading &stored)
{
    append(stored.record);
}

// The reading's path: one line formatted into a reused buffer and one write.
void Journal::append(const MeasurementRecord &record)
{
    if (m_fd < 0 || !m_failure.isEmpty())
        return;
    // A sync error from the worker is raised here, on the reading thread, at the next reading.
    if (const int syncError = m_syncError.load(std::memory_order_relaxed)) {
        fail(errnoText(syncError));
        return;
    }
    m_line.clear();
    datafiles::appendCsvRecordLine(m_line, record);
    if (!writeAll(m_line.constData(), m_line.size())) {
        fail(errnoText(errno));
        return;
    }
    // The size grows only after the whole line is written, so a half-written line is cut off by
    // fail(). Example: heading 40 and two lines of 30 make 100 bytes; a third line stopped after
    // 12 bytes leaves 112, which fail() cuts back to 100.
    m_size += m_line.size();
    ++m_kept;
    markDirty();
}

void Journal::restart()
{
    if (m_fd < 0 || !m_failure.isEmpty())
        return;
    const QByteArray heading = datafiles::csvHeaderLine();
    // These are zeroed before the truncation. If it fails, fail() cuts the file to 0 bytes, and
    // the destructor removes it because no reading is kept.
    m_kept = 0;
    m_size = 0;
    // With O_APPEND the heading lands at the new end, which is offset 0.
    if (::ftruncate(m_fd, 0) != 0 || !writeAll(heading.constData(), heading.size())) {
        fail(errnoText(errno));
        return;
    }
    m_size = heading.size();
    markDirty();
}

bool Journal::writeAll(const char *data, qsizetype size)
{
    while (size > 0) {
        // Short writes are continued and EINTR is retried.
        const ssize_t written = ::write(m_fd, data, static_cast<size_t>(size));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // A write of zero bytes is reported as ENOSPC, so the caller's errnoText has a reason.
            if (written == 0)
                errno = ENOSPC;
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

// The file keeps its whole lines; the run goes on without the journal.
void Journal::fail(const QString &reason)
{
    // Only the first fault is kept and signalled.
    if (!m_failure.isEmpty())
        return;
    // errno is restored after ftruncate for callers that read it afterwards. The descriptor stays
    // open, and isWriting() turns false through m_failure.
    const int error = errno;
    if (m_fd >= 0)
        (void)::ftruncate(m_fd, m_size);
    errno = error;
    m_failure = QStringLiteral("%1: %2").arg(m_path, reason);
    Q_EMIT failed(m_path, reason);
}

void Journal::markDirty()
{
    // Only the change from clean to dirty notifies, so a burst of readings before the worker wakes
    // costs one lock. Taking the lock before notifying keeps the worker from missing the wake
    // between testing its predicate and waiting.
    if (m_dirty.exchange(true, std::memory_order_acq_rel))
        return;
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_wake.notify_one();
}

// Sleeps until a reading was written, then syncs no sooner than
// kSyncInterval after the last sync. The lock is never held while syncing.
void Journal::runSyncs()
{
    using Clock = std::chrono::steady_clock;
    // Starting one interval in the past lets the first sync happen at once.
    Clock::time_point lastSync = Clock::now() - kSyncInterval;
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || m_dirty.load(); });
        if (!m_stop)
            m_wake.wait_until(lock, lastSync + kSyncInterval, [this] { return m_stop; });
        // Stopping skips the sync unless a final sync was asked for and there is something to
        // sync.
        if (m_stop && !(m_finalSync && m_dirty.load()))
            return;
        // Cleared before the sync, so a line written during the sync sets it again and gets the
        // next one.
        m_dirty.store(false);
        lock.unlock();
        const int rc = m_sync(m_fd);
        const int error = errno;
        lock.lock();
        lastSync = Clock::now();
        m_syncs.fetch_add(1);
        // EINVAL and EROFS mean the file cannot be synced, and they are not treated as a fault.
        if (rc != 0 && error != EINVAL && error != EROFS)
            m_syncError.store(error);
        if (m_stop)
            return;
    }
}

void Journal::stopSyncs(bool finalSync)
{
    if (!m_worker.joinable())
        return;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the mutex, so the worker's wait predicates see them.
        m_stop = true;
        m_finalSync = finalSync;
    }
    m_wake.notify_one();
    // Joining waits for any final sync before the destructor closes m_fd.
    m_worker.join();
}

} // namespace journal
