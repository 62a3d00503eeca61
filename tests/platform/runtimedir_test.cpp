// Start-up without XDG_RUNTIME_DIR: the program supplies the folder Qt would
// fall back to, so Qt has nothing to warn about; a folder that is not
// private is left alone.
#include "platform/runtimedir.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Filled by keepWarnings only while it is installed as the message handler, and cleared before
// each capture.
QStringList g_warnings;

// Records warning texts only, so debug or info output cannot make the emptiness check fail.
void keepWarnings(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type == QtWarningMsg)
        g_warnings << text;
}

// Each test starts with XDG_RUNTIME_DIR unset and TMPDIR pointing at its own temporary folder;
// TearDown puts both variables back as they were.
class RuntimeDir : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        // A null QByteArray from qgetenv marks an unset variable, so TearDown can unset it again
        // rather than set it empty.
        m_runtime = qgetenv("XDG_RUNTIME_DIR");
        m_tmp = qgetenv("TMPDIR");
        qunsetenv("XDG_RUNTIME_DIR");
        // QDir::tempPath follows TMPDIR on Unix, so the runtime- folder is made inside temp.
        qputenv("TMPDIR", QFile::encodeName(temp.path()));
    }
    void TearDown() override
    {
        m_runtime.isNull() ? qunsetenv("XDG_RUNTIME_DIR") : qputenv("XDG_RUNTIME_DIR", m_runtime);
        m_tmp.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", m_tmp);
    }

    QTemporaryDir temp;
    QByteArray m_runtime;
    QByteArray m_tmp;
};

TEST_F(RuntimeDir, SuppliesAPrivateFolderSoQtDoesNotWarn)
{
    const QString dir = runtimedir::provide();
    ASSERT_FALSE(dir.isEmpty());
    EXPECT_TRUE(dir.startsWith(temp.path() + QStringLiteral("/runtime-"))) << dir.toStdString();
    EXPECT_EQ(qEnvironmentVariable("XDG_RUNTIME_DIR"), dir);
    const QFileDevice::Permissions owner =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteOther | QFileDevice::ExeOther;
    // Keeps only the nine rwx bits; just the owner's three may be set, which is mode 0700.
    EXPECT_EQ(QFile::permissions(dir) & (owner | others), owner) << "0700";

    g_warnings.clear();
    // The previous handler is restored right after the one call, so later messages are not
    // captured.
    const QtMessageHandler previous = qInstallMessageHandler(keepWarnings);
    const QString used = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    qInstallMessageHandler(previous);
    EXPECT_EQ(used, dir);
    EXPECT_TRUE(g_warnings.isEmpty()) << g_warnings.join(u'\n').toStdString();

    // Once set, it is kept as it is.
    EXPECT_EQ(runtimedir::provide(), dir);
}

TEST_F(RuntimeDir, LeavesAFolderOthersCanReadToQt)
{
    const QString name = QDir::tempPath() + QStringLiteral("/runtime-");
    ASSERT_TRUE(runtimedir::provide().startsWith(name));
    const QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // Unset so that provide() must judge the existing folder again instead of returning the
    // variable.
    qunsetenv("XDG_RUNTIME_DIR");
    // Mode 0705: others can read and enter, so provide() returns empty and leaves XDG_RUNTIME_DIR
    // unset.
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                   QFileDevice::ReadOther | QFileDevice::ExeOther);
    EXPECT_EQ(runtimedir::provide(), QString());
    EXPECT_TRUE(qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"));
}

} // namespace
