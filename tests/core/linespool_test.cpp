// The spool of lines waiting for a server: what a batch holds, what survives
// a restart or a damaged file, its lock, and the lines a server refuses.
#include "core/linespool.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Builds `count` lines numbered from `first`, each ending in a newline, with the number as both
// field value and trailing timestamp, so a batch can be compared byte for byte with a range. A
// one-digit line such as number 5 is 26 bytes: 21 for the prefix, 3 for "5i ", 1 for "5" and the
// newline.
QByteArray linesFrom(int first, int count)
{
    QByteArray lines;
    for (int i = first; i < first + count; ++i)
        lines += "m,port=replay number=" + QByteArray::number(i) + "i " + QByteArray::number(i) + "\n";
    return lines;
}

// A file that cannot be opened yields the marker "<missing>", so a comparison fails visibly rather
// than matching an empty expectation.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

class LineSpoolTest : public ::testing::Test
{
protected:
    // An ASSERT inside this void helper returns only from the helper, so a failed write does not
    // stop the calling test by itself.
    void addLines(LineSpool &spool, int first, int count)
    {
        spool.add(linesFrom(first, count), count);
        ASSERT_TRUE(spool.write()) << spool.error().toStdString();
    }
    // The spool folder is a subfolder the test never creates; it exists after open, and the first
    // test checks that it ends up with mode 0700.
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/spool");
};

TEST_F(LineSpoolTest, SendsOldestFirstInBatchesAndStartsAgainWhenAllIsTaken)
{
    LineSpool spool;
    ASSERT_TRUE(spool.open(folder, QStringLiteral("s"))) << spool.error().toStdString();
    struct stat info = {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // An empty spool gives an empty batch, not an error.
    EXPECT_TRUE(spool.batch(10, 1 << 20).isEmpty());
    spool.add(linesFrom(1, 3), 3);
    EXPECT_EQ(spool.waiting(), 3);
    EXPECT_TRUE(spool.batch(10, 1 << 20).isEmpty()); // nothing written yet
    ASSERT_TRUE(spool.write());
    addLines(spool, 4, 5);

    EXPECT_EQ(spool.batch(4, 1 << 20), linesFrom(1, 4)); // at most 4 lines
    addLines(spool, 9, 1);
    EXPECT_EQ(spool.batch(4, 1 << 20), linesFrom(1, 4)); // the same until taken
    ASSERT_TRUE(spool.taken());
    EXPECT_EQ(spool.batch(100, 30), linesFrom(5, 1)); // about 30 bytes: one whole line
    spool.putBack();                                  // a failed try: read afresh
    EXPECT_EQ(spool.batch(100, 1 << 20), linesFrom(5, 5));
    EXPECT_EQ(spool.batchLines(), 5);
    // The size is read before taking, while the file still holds all nine lines.
    const qint64 grown = QFileInfo(spool.path()).size();
    ASSERT_TRUE(spool.taken());
    EXPECT_EQ(spool.waiting(), 0);
    // Once everything is taken the file is cut back to the header line that carries the offset.
    EXPECT_LT(QFileInfo(spool.path()).size(), grown / 4); // back to its first line
    addLines(spool, 10, 2);
    EXPECT_EQ(spool.batch(100, 1 << 20), linesFrom(10, 2));
}

TEST_F(LineSpoolTest, ARestartSendsWhatWasLeftAndMendsADamagedFile)
{
    {
        LineSpool spool;
        ASSERT_TRUE(spool.open(folder, QStringLiteral("s")));
        addLines(spool, 1, 6);
        spool.batch(2, 1 << 20);
        ASSERT_TRUE(spool.taken());
        spool.batch(2, 1 << 20); // in flight when the program ended
    }
    LineSpool again;
    ASSERT_TRUE(again.open(folder, QStringLiteral("s")));
    EXPECT_EQ(again.waiting(), 4);
    EXPECT_EQ(again.batch(100, 1 << 20), linesFrom(3, 4));
    again.close();

    // A line cut short at the end (power failed) is left out.
    QFile file(folder + QStringLiteral("/s.lp"));
    ASSERT_TRUE(file.open(QIODevice::Append));
    // An unfinished line with no newline, as a write cut off midway would leave.
    file.write("m,port=replay number=99i 9");
    file.close();
    ASSERT_TRUE(again.open(folder, QStringLiteral("s")));
    EXPECT_EQ(again.tornAtOpen(), 1);
    EXPECT_EQ(again.batch(100, 1 << 20), linesFrom(3, 4));
    again.close();

    // An offset past the end is no offset: everything goes again (a line the
    // server holds overwrites itself).
    QByteArray bytes = readAll(file.fileName());
    // The header holds a 20-character offset after "byte "; filling it with nines puts the offset
    // far beyond the file's size.
    bytes.replace(bytes.indexOf("byte ") + 5, 20, "99999999999999999999");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();
    ASSERT_TRUE(again.open(folder, QStringLiteral("s")));
    EXPECT_EQ(again.batch(100, 1 << 20), linesFrom(1, 6));
}

TEST_F(LineSpoolTest, RefusesAFileItDidNotWriteALinkAndASecondHolder)
{
    LineSpool first;
    ASSERT_TRUE(first.open(folder, QStringLiteral("s")));
    LineSpool second;
    // The first spool still holds the lock, so a second open of the same name fails, and busy()
    // marks the failure as lock contention.
    EXPECT_FALSE(second.open(folder, QStringLiteral("s")));
    EXPECT_TRUE(second.busy());
    EXPECT_TRUE(second.error().contains(QStringLiteral("in use"))) << second.error().toStdString();
    first.close();
    // Closing the first holder releases the lock.
    EXPECT_TRUE(second.open(folder, QStringLiteral("s")));
    second.close();

    QFile foreign(folder + QStringLiteral("/log.lp"));
    ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
    // CSV text under a spool's name has no spool header, so open must refuse it and leave it as it
    // was.
    foreign.write("NO.,FUN,DATA\n1,VDC,2\n");
    foreign.close();
    LineSpool spool;
    EXPECT_FALSE(spool.open(folder, QStringLiteral("log")));
    EXPECT_TRUE(spool.error().contains(QStringLiteral("not a spool"))) << spool.error().toStdString();
    EXPECT_EQ(readAll(foreign.fileName()), QByteArray("NO.,FUN,DATA\n1,VDC,2\n")); // untouched

    // A symbolic link to that file is refused too, and busy() stays false because the refusal has
    // nothing to do with the lock.
    ASSERT_TRUE(QFile::link(foreign.fileName(), folder + QStringLiteral("/link.lp")));
    EXPECT_FALSE(spool.open(folder, QStringLiteral("link")));
    EXPECT_FALSE(spool.busy());
}

TEST_F(LineSpoolTest, RefusedLinesMoveToTheRejectedFile)
{
    LineSpool spool;
    ASSERT_TRUE(spool.open(folder, QStringLiteral("s")));
    addLines(spool, 1, 5);
    spool.batch(3, 1 << 20);
    ASSERT_TRUE(spool.rejected());
    spool.batch(3, 1 << 20);
    ASSERT_TRUE(spool.taken());
    addLines(spool, 6, 1);
    spool.batch(3, 1 << 20);
    ASSERT_TRUE(spool.rejected());
    EXPECT_EQ(readAll(spool.rejectedPath()), linesFrom(1, 3) + linesFrom(6, 1));
    EXPECT_EQ(spool.waiting(), 0);
}

// A small tmpfs fills up: the spool keeps the whole lines that went in and
// counts the others lost; it takes lines again once there is room.
TEST_F(LineSpoolTest, AFullDiskKeepsTheWholeLinesWritten)
{
    const QByteArray where = QFile::encodeName(dir.path() + QStringLiteral("/small"));
    ASSERT_EQ(::mkdir(where.constData(), 0700), 0);
    // Mounting needs privilege, so without it the test is skipped rather than failed.
    if (::mount("tmpfs", where.constData(), "tmpfs", 0, "size=8k,mode=0700") != 0)
        GTEST_SKIP() << "a small tmpfs cannot be mounted here (needs root): " << std::strerror(errno);
    // Declared before the spool, this guard is destroyed after it, so the spool's files are closed
    // when the unmount runs; MNT_DETACH detaches the mount even if it is still busy.
    struct Unmount
    {
        QByteArray where;
        ~Unmount() { ::umount2(where.constData(), MNT_DETACH); }
    } unmount{where};
    LineSpool spool;
    ASSERT_TRUE(spool.open(QString::fromLocal8Bit(where), QStringLiteral("s")));
    // The 400 lines total 11784 bytes, well over the 8 KiB mount: 9 × 26 + 90 × 28 + 301 × 30.
    spool.add(linesFrom(1, 400), 400);
    EXPECT_FALSE(spool.write());
    EXPECT_TRUE(spool.error().contains(QString::fromLocal8Bit(std::strerror(ENOSPC))))
        << spool.error().toStdString();
    EXPECT_GT(spool.lost(), 0);
    EXPECT_EQ(spool.waiting() + spool.lost(), 400);
    const QByteArray kept = spool.batch(1000, 1 << 20);
    // What was kept is exactly the first lines, each one whole.
    EXPECT_EQ(kept, linesFrom(1, int(spool.waiting())));
    ASSERT_TRUE(spool.taken());
    // Taking frees room on the small disk, so writes succeed again.
    addLines(spool, 401, 2);
    EXPECT_EQ(spool.batch(10, 1 << 20), linesFrom(401, 2));
}

} // namespace
