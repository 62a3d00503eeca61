/*
 * Writes a report into a temporary file beside the target, made by open(), and moves it over the
 * target only when commit() has flushed, synced and renamed it. Any failure keeps the system's
 * reason for errorString() and deletes the temporary file.
 */
#include "app/quenvo-log/reportfile.h"

#include "core/filenames.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

ReportFile::ReportFile(const QString &target) : m_target(filenames::encode(target)) {}

ReportFile::~ReportFile()
{
    cancelWriting();
}

bool ReportFile::fail(int error)
{
    m_error = QString::fromLocal8Bit(std::strerror(error));
    cancelWriting();
    return false;
}

bool ReportFile::open()
{
    QByteArray name = m_target + ".XXXXXX";
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return fail(errno);
    m_temporary = name;
    // The permissions a new file of the target gets: an earlier file's, or
    // what the umask leaves of rw-rw-rw-.
    struct stat info = {};
    mode_t mode = 0;
    if (::stat(m_target.constData(), &info) == 0) {
        mode = info.st_mode & 07777;
    } else {
        // The umask can only be read by setting it, so it is set to 0 and put back at once.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::fchmod(fd, mode);
    if (!m_file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        m_error = m_file.errorString();
        cancelWriting();
        return false;
    }
    return true;
}

bool ReportFile::commit()
{
    // Nothing to commit when no temporary file exists: open() failed or was never called, or an
    // earlier commit or failure already removed it.
    if (m_temporary.isEmpty())
        return false;
    if (!m_file.flush() || m_file.error() != QFileDevice::NoError) {
        // A short write (a full disk) leaves no reason: one more byte gives
        // the system's.
        const int error = ::write(m_file.handle(), "", 1) < 0 ? errno : EIO;
        return fail(error);
    }
    // Syncing before the rename means the bytes under the target's name are already on disk once
    // it replaces the earlier file.
    if (::fsync(m_file.handle()) != 0)
        return fail(errno);
    m_file.close();
    if (::rename(m_temporary.constData(), m_target.constData()) != 0)
        return fail(errno);
    m_temporary.clear();
    return true;
}

void ReportFile::cancelWriting()
{
    m_file.close();
    if (!m_temporary.isEmpty()) {
        ::unlink(m_temporary.constData());
        m_temporary.clear();
    }
}
