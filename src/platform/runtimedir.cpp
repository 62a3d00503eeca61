/*
 * Makes sure XDG_RUNTIME_DIR is set before Qt starts. A value already set is returned as it is.
 * Otherwise, on Unix other than macOS, a per-user folder under the temp path is created or reused,
 * and it is exported only when it passes the ownership and mode checks.
 */
#include "platform/runtimedir.h"

#include <QDir>
#include <QFile>
#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace runtimedir {

QString provide()
{
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return qEnvironmentVariable("XDG_RUNTIME_DIR");
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    const uid_t uid = ::geteuid();
    const passwd *user = ::getpwuid(uid);
    // Without a password entry, the numeric user id names the folder instead, e.g. "runtime-1000".
    const QString name = user && user->pw_name ? QString::fromLocal8Bit(user->pw_name) : QString::number(uid);
    const QString dir = QDir::tempPath() + QStringLiteral("/runtime-") + name;
    const QByteArray path = QFile::encodeName(dir);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    struct stat st
    {
    };
    // lstat rather than stat: a symlink standing where the folder should be is not a directory, so
    // it is refused, as is a folder owned by someone else or with any other mode.
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != uid ||
        (st.st_mode & 0777) != 0700)
        return {};
    qputenv("XDG_RUNTIME_DIR", path);
    return dir;
#else
    return {};
#endif
}

} // namespace runtimedir
