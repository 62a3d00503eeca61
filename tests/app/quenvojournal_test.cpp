// The desktop program's journal, with the program itself on its virtual
// meter (a pseudo-terminal): killed at random moments it loses no stored
// reading, two programs keep their own journals, a hang-up after SIGTERM
// keeps the readings, and a read-only, full or planted state folder never
// stops reception.
#include "core/benchsession.h"
#include "core/datafiles.h"
#include "core/decoder.h"
#include "core/journal.h"
#include "core/recordassembler.h"
#include "support/scripteddialogs.h"
#include "ui/journalrecovery.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

constexpr int kWaitMs = 20000; // generous: the suite also runs under sanitizers

class Quenvo
{
public:
    explicit Quenvo(const QString &stateHome)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_STATE_HOME"), stateHome);
        m_process.setProcessEnvironment(env);
        m_process.start(QStringLiteral(QUENVO_BINARY), {QStringLiteral("--demo")});
        m_process.waitForStarted();
    }
    ~Quenvo() { kill(SIGKILL); }

    pid_t pid() const { return static_cast<pid_t>(m_process.processId()); }
    bool running() const { return m_process.state() == QProcess::Running; }
    void kill(int signalNumber)
    {
        if (running()) {
            ::kill(pid(), signalNumber);
            if (signalNumber == SIGKILL)
                m_process.waitForFinished(kWaitMs);
        }
    }
    bool waitForFinished(int ms) { return m_process.waitForFinished(ms); }
    QString standardError() { return QString::fromLocal8Bit(m_err += m_process.readAllStandardError()); }

private:
    QProcess m_process;
    QByteArray m_err;
};

QString journalOf(const QString &folder, pid_t pid)
{
    const QStringList names =
        QDir(folder).entryList({QStringLiteral("journal-*-%1.csv").arg(pid)}, QDir::Files);
    return names.isEmpty() ? QString() : folder + QLatin1Char('/') + names.constFirst();
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

qsizetype readingsIn(const QString &path)
{
    return path.isEmpty() ? 0 : contentOf(path).count("\r\n") - 1;
}

bool heldByAProgram(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    const bool held = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    if (fd >= 0)
        ::close(fd);
    return held;
}

// The journal holds the readings the program stored: numbered from 1, each
// the record of one of the virtual meter's frames, in the order sent (a frame
// the receive path threw away, as when two wait at once on a loaded machine,
// is skipped), line for line what the CSV log writes. The time texts come
// from the program's clock; they are taken as written.
void expectStoredReadings(const QByteArray &bytes)
{
    const journal::Contents contents = journal::parse(bytes);
    ASSERT_EQ(contents.damagedLines, 0);
    ASSERT_FALSE(contents.records.empty());
    ASSERT_EQ(
        datafiles::csvHeaderLine() +
            [&] {
                QByteArray lines;
                for (const MeasurementRecord &r : contents.records)
                    lines += datafiles::csvRecordLine(r);
                return lines;
            }(),
        bytes);
    BenchSession bench(1);
    std::vector<MeterFrame> frames;
    for (std::size_t i = 0; i < contents.records.size() + 200; ++i)
        frames.push_back(bench.next());
    RecordAssembler assembler;
    std::size_t next = 0;
    for (std::size_t i = 0; i < contents.records.size(); ++i) {
        const MeasurementRecord &stored = contents.records[i];
        ASSERT_EQ(stored.number, static_cast<std::int32_t>(i + 1));
        bool found = false;
        for (; next < frames.size() && !found; ++next) {
            RecordAssembler trial = assembler;
            MeasurementRecord r = trial.assemble(decodeMeterFrame(frames[next]), stored.time);
            r.number = stored.number;
            if (datafiles::csvRecordLine(r) == datafiles::csvRecordLine(stored)) {
                assembler = trial;
                found = true;
            }
        }
        ASSERT_TRUE(found) << "reading " << i + 1 << " is none of the meter's frames:\n"
                           << bytes.toStdString();
    }
}

// The recovery's CSV save of the journal left at `path`.
QByteArray recoveredCsv(const QString &folder, const QString &path, const QString &out)
{
    ScriptedDialogs dialogs;
    dialogs.answers = {Dialogs::Answer::Yes};
    dialogs.fileNames = {out};
    dialogs.filterChoices = {1};
    for (journal::Orphan &orphan : journal::findOrphans(folder))
        if (orphan.path() == path)
            journalrecovery::offer(dialogs, orphan);
    return contentOf(out);
}

} // namespace

// Killed at random moments, the program leaves every reading it stored; at
// the next start the journal is offered (held while the question waits, and
// killed there it stays as it was); recovered, it is the CSV log byte for byte.
TEST(QuenvoJournal, KilledAtRandomMomentsEveryStoredReadingIsRecovered)
{
    QTemporaryDir home;
    const QString folder = home.filePath(QStringLiteral("quenvo"));
    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    SCOPED_TRACE("random seed " + std::to_string(seed));
    for (int round = 0; round < 3; ++round) {
        QString path;
        {
            Quenvo program(home.path());
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return readingsIn(path = journalOf(folder, program.pid())) >= 1; }, kWaitMs))
                << program.standardError().toStdString();
            QTest::qWait(static_cast<int>(random.bounded(50, 1500)));
            program.kill(SIGKILL);
        }
        const QByteArray left = contentOf(path);
        expectStoredReadings(left);
        // The second round's journal ends in a torn line, as a write cut
        // short leaves it: every whole line is recovered.
        const QByteArray torn = round == 1 ? QByteArrayLiteral("999,\"VDC\",6.8") : QByteArray();
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::Append));
            file.write(torn);
        }
        {
            Quenvo restarted(home.path());
            EXPECT_TRUE(QTest::qWaitFor([&] { return heldByAProgram(path); }, kWaitMs)) << "not offered";
            restarted.kill(SIGKILL); // while the question waits
        }
        EXPECT_EQ(contentOf(path), left + torn);
        const QString out = home.filePath(QStringLiteral("recovered-%1.csv").arg(round));
        EXPECT_EQ(recoveredCsv(folder, path, out), left);
        EXPECT_FALSE(QFile::exists(path));
    }
}

TEST(QuenvoJournal, TwoProgramsKeepTheirOwnJournals)
{
    QTemporaryDir home;
    const QString folder = home.filePath(QStringLiteral("quenvo"));
    Quenvo first(home.path()), second(home.path());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return readingsIn(journalOf(folder, first.pid())) >= 3 &&
                   readingsIn(journalOf(folder, second.pid())) >= 3;
        },
        kWaitMs));
    const QString firstPath = journalOf(folder, first.pid()), secondPath = journalOf(folder, second.pid());
    EXPECT_NE(firstPath, secondPath);
    first.kill(SIGKILL);
    expectStoredReadings(contentOf(firstPath));
    // A third program offers the first one's journal, never the second's,
    // which goes on growing.
    Quenvo third(home.path());
    EXPECT_TRUE(QTest::qWaitFor([&] { return heldByAProgram(firstPath); }, kWaitMs));
    const qsizetype before = readingsIn(secondPath);
    EXPECT_TRUE(QTest::qWaitFor([&] { return readingsIn(secondPath) > before; }, kWaitMs));
    EXPECT_TRUE(second.running());
    second.kill(SIGKILL);
    expectStoredReadings(contentOf(secondPath));
}

// A hang-up 20 ms after SIGTERM (what ending a login session sends) ends the
// program while its save question waits: the readings stay in the journal,
// and standard error says where.
TEST(QuenvoJournal, AHangUpAfterSigtermKeepsTheReadingsAndSaysWhere)
{
    QTemporaryDir home;
    const QString folder = home.filePath(QStringLiteral("quenvo"));
    Quenvo program(home.path());
    QString path;
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return readingsIn(path = journalOf(folder, program.pid())) >= 3; }, kWaitMs));
    ::kill(program.pid(), SIGTERM);
    QTest::qWait(20);
    ::kill(program.pid(), SIGHUP);
    ASSERT_TRUE(program.waitForFinished(5000));
    const QByteArray left = contentOf(path);
    expectStoredReadings(left);
    EXPECT_TRUE(program.standardError().contains(
        QStringLiteral("quenvo: %1 readings not saved are kept in %2; the next start offers them.")
            .arg(readingsIn(path))
            .arg(path)))
        << program.standardError().toStdString();
}

// A state folder that cannot hold the journal (read-only, full, a planted
// link) is told once on standard error; the program goes on receiving.
class QuenvoJournalFaults : public ::testing::Test
{
protected:
    void mountTmpfs(const char *options)
    {
        if (::mount("tmpfs", QFile::encodeName(home.path()).constData(), "tmpfs", 0, options) != 0)
            GTEST_SKIP() << "a small tmpfs cannot be mounted here (needs root): " << std::strerror(errno);
        mounted = true;
    }
    void TearDown() override
    {
        if (mounted)
            ::umount2(QFile::encodeName(home.path()).constData(), MNT_DETACH);
    }

    // Fills the file system until it takes no more.
    void fillUp()
    {
        QFile filler(home.filePath(QStringLiteral("filler")));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray block(512, 'x');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }

    void expectToldOnceAndRunning(Quenvo &program)
    {
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return program.standardError().contains(QStringLiteral("quenvo: the journal is not kept: "));
            },
            kWaitMs))
            << program.standardError().toStdString();
        QTest::qWait(1500);
        EXPECT_TRUE(program.running());
        EXPECT_EQ(program.standardError().count(QStringLiteral("the journal is not kept")), 1)
            << program.standardError().toStdString();
    }

    QTemporaryDir home;
    bool mounted = false;
};

TEST_F(QuenvoJournalFaults, ReadOnlyStateFolder)
{
    mountTmpfs("size=64k,ro");
    Quenvo program(home.path());
    expectToldOnceAndRunning(program);
    EXPECT_TRUE(program.standardError().contains(QString::fromLocal8Bit(std::strerror(EROFS))));
}

// (A journal that fills the disk in mid-run is cut on its last whole line:
// tests/core/journal_test.cpp, where the disk fills a line at a time.)
TEST_F(QuenvoJournalFaults, FullStateFolder)
{
    mountTmpfs("size=64k");
    fillUp();
    Quenvo program(home.path());
    expectToldOnceAndRunning(program);
    EXPECT_TRUE(program.standardError().contains(QString::fromLocal8Bit(std::strerror(ENOSPC))));
}

TEST_F(QuenvoJournalFaults, APlantedLinkIsNeverFollowed)
{
    QTemporaryDir elsewhere;
    ASSERT_TRUE(QFile::link(elsewhere.path(), home.filePath(QStringLiteral("quenvo"))));
    Quenvo program(home.path());
    expectToldOnceAndRunning(program);
    program.kill(SIGKILL);
    EXPECT_TRUE(QDir(elsewhere.path()).isEmpty());
}
