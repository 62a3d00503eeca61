#pragma once

// Tests that run the real quenvo-log: a folder of the test's own, the clock
// and locale the golden files were made with, no display, and the program
// killed should a test leave it running.

#include "app/replayfixture.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace replayfixture {

class LoggerProcessTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUENVO_LOG_CLOCK"), QLatin1String(kClockIso));
        env.insert(QStringLiteral("LC_ALL"), QLatin1String(kLocaleName));
        // The logger needs no display; the reports choose their own platform.
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("DISPLAY"));
        m_process.setProcessEnvironment(env);
        m_process.setProgram(QStringLiteral(QUENVO_LOG_BINARY));
    }
    void TearDown() override
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    QString path(const char *name) const { return m_dir.filePath(QLatin1String(name)); }

    // A capture of n readings, the fixture's frames over and over, in the
    // test's folder.
    QString captureOf(int n, const char *name = "in.bin")
    {
        const QByteArray one = capture();
        const qsizetype frames = one.size() / qsizetype(kMeterFrameSize);
        QByteArray bytes;
        for (int i = 0; i < n; ++i)
            bytes += one.mid((i % frames) * qsizetype(kMeterFrameSize), qsizetype(kMeterFrameSize));
        EXPECT_TRUE(writeFile(path(name), bytes));
        return path(name);
    }

    // Runs the program to its end; its exit status, -1 when it crashed.
    int run(const QStringList &arguments, int timeoutMs = 60000)
    {
        m_process.setArguments(arguments);
        m_process.start();
        EXPECT_TRUE(m_process.waitForStarted());
        EXPECT_TRUE(m_process.waitForFinished(timeoutMs)) << "quenvo-log did not end";
        EXPECT_EQ(m_process.exitStatus(), QProcess::NormalExit) << "quenvo-log was killed";
        m_out = m_process.readAllStandardOutput();
        m_err = m_process.readAllStandardError();
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }

    QTemporaryDir m_dir;
    QProcess m_process;
    QByteArray m_out;
    QByteArray m_err;
};

} // namespace replayfixture
