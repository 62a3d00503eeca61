// The journal: what reaches the file and when, its lock and permissions,
// the faults it survives, and what is read back from a damaged journal.
#include "core/journal.h"

#include "core/datafiles.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <memory>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// The fixed start moment; together with the pid it forms the journal's file name.
const QDateTime kBegun(QDate(2026, 12, 13), QTime(8, 30, 12));

std::vector<MeasurementRecord> sampleRecords(int n)
{
    // Eight values cover negatives, zero, fractions, a tiny value and larger magnitudes. The loop
    // below alternates empty and non-empty function text, and a non-ASCII unit on odd indices.
    static const double values[] = {12.345, .5, -0.012, 400, -400, 0, 3999, 1e-4};
    std::vector<MeasurementRecord> records;
    for (int i = 0; i < n; ++i)
        records.push_back({i + 1, values[i % 8], i % 3 ? QStringLiteral("VDC") : QString(),
                           QStringLiteral("12/13/26\\08:30:%1").arg(i % 60, 2, 10, QLatin1Char('0')),
                           i % 2 ? QStringLiteral("M\u03A9") : QStringLiteral("V"), QString()});
    return records;
}

// The expected file content: the heading line, then one CSV line per record, built with the same
// datafiles functions the journal writes with.
QByteArray csvOf(std::span<const MeasurementRecord> records)
{
    QByteArray out = datafiles::csvHeaderLine();
    for (const MeasurementRecord &r : records)
        out += datafiles::csvRecordLine(r);
    return out;
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    // An unreadable file yields "<missing>", which differs from any expected CSV, including a
    // heading-only one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool lockedByOther(const QString &path)
{
    // Opens a separate descriptor, whose open file description has its own flock lock, so a failed
    // non-blocking exclusive lock means some other description holds one. A file that cannot be
    // opened counts as unlocked.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    const bool locked = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    if (fd >= 0)
        ::close(fd);
    return locked;
}

mode_t modeOf(const QString &path)
{
    // lstat reports a link's own mode rather than its target's; if the call fails, st stays zeroed
    // and the mode reads as 0.
    struct stat st
    {
    };
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

} // namespace

TEST(Journal, EachReadingIsInTheFileWhenTakenAndTheFileFollowsTheStore)
{
    QTemporaryDir home;
    const QString folder = home.path() + QStringLiteral("/state/quenvo");
    const std::vector<MeasurementRecord> records = sampleRecords(20);
    QString path;
    {
        // The folder does not exist yet; the checks below show that both missing levels are
        // created with mode 0700.
        journal::Journal journal(folder, kBegun, 4711);
        ASSERT_TRUE(journal.isWriting()) << journal.failure().toStdString();
        path = journal.path();
        // The name is "journal-", the start moment as date, "T" and time without separators, "-",
        // the pid, ".csv".
        EXPECT_EQ(path, folder + QStringLiteral("/journal-20261213T083012-4711.csv"));
        EXPECT_EQ(modeOf(path), 0600u);
        EXPECT_EQ(modeOf(folder), 0700u);
        EXPECT_EQ(modeOf(home.path() + QStringLiteral("/state")), 0700u);
        EXPECT_TRUE(lockedByOther(path)) << "the running program holds its journal";
        // A journal whose lock is held is not returned by findOrphans.
        EXPECT_TRUE(journal::findOrphans(folder).empty()) << "a live journal is nobody's orphan";

        for (int i = 0; i < 10; ++i) {
            journal.append(records[i]);
            // Checked after every append rather than at the end: each reading must be in the file
            // as soon as append returns.
            ASSERT_EQ(contentOf(path), csvOf(std::span(records).first(i + 1))) << "after reading " << i + 1;
        }
        // "new" or the full store emptied: a fresh journal, the same file.
        journal.restart();
        // restart truncates the same path back to the heading alone.
        EXPECT_EQ(contentOf(path), datafiles::csvHeaderLine());
        for (int i = 10; i < 20; ++i)
            journal.append(records[i]);
        EXPECT_EQ(contentOf(path), csvOf(std::span(records).subspan(10)));
        // Counts only the readings appended since restart.
        EXPECT_EQ(journal.readingsKept(), 10);
    }
    // Ended with readings unsaved: kept, no longer locked, offered.
    EXPECT_EQ(contentOf(path), csvOf(std::span(records).subspan(10)));
    // Once the Journal is destroyed its lock is gone, so the file with readings in it is now
    // found.
    std::vector<journal::Orphan> orphans = journal::findOrphans(folder);
    ASSERT_EQ(orphans.size(), 1u);
    EXPECT_EQ(orphans[0].begun(), kBegun);
    const journal::Contents contents = orphans[0].read();
    EXPECT_EQ(csvOf(contents.records), contentOf(path)) << "read back byte for byte";
    EXPECT_EQ(contents.damagedLines, 0);
    // The Orphan takes the lock itself while it exists.
    EXPECT_TRUE(lockedByOther(path)) << "held while it is offered";
    EXPECT_TRUE(orphans[0].remove());
    EXPECT_FALSE(QFile::exists(path));

    // Ended with the store emptied the way the user chose: nothing left behind.
    {
        journal::Journal journal(folder, kBegun, 4712);
        journal.append(records[0]);
        journal.restart();
    }
    // Hidden and system entries are listed too, so no leftover of any kind escapes the check.
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::System | QDir::Hidden).isEmpty());
}

TEST(Journal, SyncsRunOnTheirOwnThreadAndAStalledDiskHoldsNoReading)
{
    QTemporaryDir home;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> syncsStarted{0};
    std::atomic<bool> onCallersThread{false};
    const std::thread::id caller = std::this_thread::get_id();
    const std::vector<MeasurementRecord> records = sampleRecords(200);
    {
        // The injected sync takes the descriptor and returns what fdatasync would.
        journal::Journal journal(home.path(), kBegun, 1, [&](int fd) {
            // A call on the test's own thread is recorded and returns at once, so the test cannot
            // hang on it.
            if (std::this_thread::get_id() == caller) {
                onCallersThread = true;
                return 0; // would hold the reading for as long as the disk takes
            }
            ++syncsStarted;
            // A background sync blocks here until release, which stands for a disk that stalls.
            released.wait(); // the disk does not answer
            return ::fdatasync(fd);
        });
        journal.append(records[0]);
        // Waits until the first sync has begun, so the appends below all happen while it is stuck.
        while (syncsStarted.load() == 0 && !onCallersThread.load())
            std::this_thread::yield();
        // The sync hangs; every further reading still reaches the file at once.
        for (std::size_t i = 1; i < records.size(); ++i)
            journal.append(records[i]);
        EXPECT_EQ(contentOf(journal.path()), csvOf(records));
        // 199 more appends start no second sync while the first is still pending.
        EXPECT_EQ(syncsStarted.load(), 1) << "one sync at a time, at most every 2 s";
        // Released inside the scope, so the blocked sync can return before the journal is
        // destroyed.
        release.set_value();
    }
    EXPECT_FALSE(onCallersThread.load()) << "a sync ran on the reading's thread";
}

TEST(Journal, FaultsAreToldOnceAndNeverFollowALink)
{
    QTemporaryDir home;
    const std::vector<MeasurementRecord> records = sampleRecords(3);
    QFile target(home.path() + QStringLiteral("/target"));
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    target.write("mine\n");
    target.close();

    // A link planted in the journal's place, and a link in the folder's place.
    const QString folder = home.path() + QStringLiteral("/quenvo");
    QDir().mkpath(folder);
    // The link takes the exact name a journal with pid 99 and this start moment will choose.
    const QString planted = folder + QLatin1Char('/') + journal::fileName(kBegun, 99);
    ASSERT_EQ(
        ::symlink(QFile::encodeName(target.fileName()).constData(), QFile::encodeName(planted).constData()),
        0);
    const QString linkedFolder = home.path() + QStringLiteral("/linked");
    // This link points back at home itself, so the journal's folder would be reached through a
    // link.
    ASSERT_EQ(
        ::symlink(QFile::encodeName(home.path()).constData(), QFile::encodeName(linkedFolder).constData()),
        0);
    // A file where a folder must be: the folder cannot be made.
    QFile blocker(home.path() + QStringLiteral("/file"));
    // A regular file at "file" makes "file/quenvo" impossible to create.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    // The three cases: a link at the journal's path, a folder behind a link, and a folder that
    // cannot be made. Each uses its own pid.
    for (const auto &[where, pid] : {std::pair{folder, 99}, std::pair{linkedFolder, 98},
                                     std::pair{blocker.fileName() + QStringLiteral("/quenvo"), 97}}) {
        journal::Journal journal(where, kBegun, pid);
        EXPECT_FALSE(journal.isWriting()) << where.toStdString();
        EXPECT_FALSE(journal.failure().isEmpty());
        int told = 0;
        // Connected after construction, so it only counts faults raised by append.
        QObject::connect(&journal, &journal::Journal::failed, [&] { ++told; });
        for (const MeasurementRecord &r : records)
            journal.append(r); // the reading goes on
        EXPECT_EQ(told, 0) << "a fault at creation is told by whoever made the journal";
    }
    // The link's target keeps its content.
    EXPECT_EQ(contentOf(target.fileName()), QByteArray("mine\n"));
    // Only target and the blocker are files here; the two links and the folder are not counted.
    EXPECT_EQ(QDir(home.path()).entryList(QDir::Files).size(), 2) << "nothing created through a link";
    EXPECT_TRUE(journal::findOrphans(linkedFolder).empty());
    // The planted link is not offered either.
    EXPECT_TRUE(journal::findOrphans(folder).empty());
}

// A small tmpfs fills up: the journal stops on its last whole line, says so
// once, and the readings go on being taken.
TEST(Journal, AFullDiskCutsTheJournalToItsWholeLines)
{
    QTemporaryDir mountPoint;
    const QByteArray where = QFile::encodeName(mountPoint.path());
    // Needs root; the 16 KiB size is far less than 2000 lines need. The test is skipped otherwise.
    if (::mount("tmpfs", where.constData(), "tmpfs", 0, "size=16k,mode=0700") != 0)
        GTEST_SKIP() << "a small tmpfs cannot be mounted here (needs root): " << std::strerror(errno);
    // A unique_ptr with a custom deleter acts as a scope guard: the lazy unmount runs even when an
    // ASSERT leaves the test early.
    const std::unique_ptr<const char, void (*)(const char *)> unmount(
        where.constData(), [](const char *path) { ::umount2(path, MNT_DETACH); });
    const std::vector<MeasurementRecord> records = sampleRecords(2000);
    {
        journal::Journal journal(mountPoint.path(), kBegun, 7);
        ASSERT_TRUE(journal.isWriting());
        QStringList told;
        QObject::connect(&journal, &journal::Journal::failed, [&](const QString &path, const QString &why) {
            told << path + QStringLiteral(": ") + why;
        });
        for (const MeasurementRecord &r : records)
            journal.append(r);
        // Many appends fail after the disk fills, yet failed is emitted only once.
        ASSERT_EQ(told.size(), 1);
        EXPECT_TRUE(told[0].endsWith(QString::fromLocal8Bit(std::strerror(ENOSPC)))) << told[0].toStdString();
        const qint64 kept = journal.readingsKept();
        EXPECT_GT(kept, 10);
        EXPECT_LT(kept, 2000);
        // The file holds exactly the first kept records, ending on a whole line with no partial
        // one.
        EXPECT_EQ(contentOf(journal.path()), csvOf(std::span(records).first(std::size_t(kept))));
    }
}

TEST(Journal, ADamagedJournalGivesEveryWholeLineAndSaysWhatWasLeftOut)
{
    const std::vector<MeasurementRecord> records = sampleRecords(5);
    const QByteArray whole = csvOf(records);
    // The third record's line, to be swapped for a damaged line in one case.
    const QByteArray line3 = datafiles::csvRecordLine(records[2]);
    struct Case
    {
        const char *name;
        QByteArray bytes;
        // Records expected back, lines counted as damaged, and whether the end of the file was
        // torn.
        std::size_t records;
        qsizetype damaged;
        bool torn;
    } cases[] = {
        {"whole", whole, 5, 0, false},
        {"torn last line", whole.first(whole.size() - 7), 4, 1, true},
        {"torn before the line end", whole.first(whole.size() - 1), 4, 1, true},
        {"NUL tail of a power cut", whole + QByteArray(300, '\0'), 5, 1, true},
        {"heading alone", datafiles::csvHeaderLine(), 0, 0, false},
        {"heading cut short", datafiles::csvHeaderLine().first(9), 0, 0, false},
        {"empty", QByteArray(), 0, 0, false},
        {"not a journal", QByteArray("hello\r\n"), 0, 1, true},
        {"a damaged line inside",
         QByteArray(whole).replace(line3, QByteArray("3,\"VDC\",1e5,\"V\",\"x\"\r\n")), 4, 1, false},
        {"a value the log would write otherwise", QByteArray(whole).replace(",12.345,", ",12.3450,"), 4, 1,
         false},
    };
    for (const Case &c : cases) {
        // parse works on raw bytes, with no file involved.
        const journal::Contents contents = journal::parse(c.bytes);
        EXPECT_EQ(contents.records.size(), c.records) << c.name;
        EXPECT_EQ(contents.damagedLines, c.damaged) << c.name;
        EXPECT_EQ(contents.tornEnd, c.torn) << c.name;
        // When all five records come back, their re-serialised CSV must match the input byte for
        // byte.
        if (c.records == 5) {
            EXPECT_EQ(csvOf(contents.records), whole) << c.name;
        }
    }
}

TEST(Journal, NamesAndFoldersFollowTheStateFolder)
{
    EXPECT_EQ(journal::begunFromName(journal::fileName(kBegun, 123)), kBegun);
    // Rejected: an extra suffix, an impossible month, a missing pid, and a prefix before
    // "journal-".
    for (const char *name : {"journal-20261213T083012-1.csv.bak", "journal-20261313T083012-1.csv",
                             "journal-20261213T083012-.csv", "x-journal-20261213T083012-1.csv"})
        EXPECT_FALSE(journal::begunFromName(QString::fromLatin1(name))) << name;

    // Saved so both variables can be put back afterwards.
    const QByteArray oldState = qgetenv("XDG_STATE_HOME"), oldHome = qgetenv("HOME");
    qputenv("HOME", "/home/u");
    qputenv("XDG_STATE_HOME", "/var/state/");
    // The trailing slash of the variable does not appear in the result.
    EXPECT_EQ(journal::defaultFolder(), QStringLiteral("/var/state/quenvo"));
    qputenv("XDG_STATE_HOME", "relative/state"); // not absolute: ignored
    // Falls back to HOME/.local/state with the folder name appended.
    EXPECT_EQ(journal::defaultFolder(), QStringLiteral("/home/u/.local/state/quenvo"));
    qunsetenv("XDG_STATE_HOME");
    EXPECT_EQ(journal::defaultFolder(), QStringLiteral("/home/u/.local/state/quenvo"));
    qputenv("HOME", oldHome);
    // Put back only if it was set before, so an unset variable stays unset.
    if (!oldState.isNull())
        qputenv("XDG_STATE_HOME", oldState);
}
