// The journal in the desktop: it follows the log through the full store,
// "new" and the shutdown, and the journals of runs that ended unsaved are
// offered at the next start.
#include "mainformharness.h"

#include "core/datafiles.h"
#include "core/journal.h"
#include "ui/journalrecovery.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

using uitesting::FrameCodes;

namespace {

using Answer = Dialogs::Answer;

const QDateTime kBegun(QDate(2024, 5, 16), QTime(9, 15, 0));
const QString kRecoverySave = QStringLiteral("save:Save|text files (*.txt)|*.txt;;csv files (*.csv)|*.csv");

// Returns "<missing>" rather than empty bytes when the file can't be opened, so a removed journal
// never equals an expected header-only or empty content.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Builds the bytes a CSV log of these records holds: the header line, then one line per record in
// order; an empty span gives the header alone, which is what a freshly restarted journal holds.
QByteArray csvOf(std::span<const MeasurementRecord> records)
{
    QByteArray out = datafiles::csvHeaderLine();
    for (const MeasurementRecord &r : records)
        out += datafiles::csvRecordLine(r);
    return out;
}

// Scripted dialogs that look at the journal while a question waits: what a
// kill at that moment would leave on the disk.
class WatchingDialogs : public ScriptedDialogs
{
public:
    // Set by a test and run before each scripted answer is taken, so it sees the disk while the
    // question waits; left empty, the dialogs behave as plain ScriptedDialogs.
    std::function<void()> whileAsking;
    Answer askYesNo(QWidget *parent, const QString &text) override
    {
        if (whileAsking)
            whileAsking();
        return ScriptedDialogs::askYesNo(parent, text);
    }
    QString saveFileName(QWidget *parent, const QString &title, const QString &filter) override
    {
        if (whileAsking)
            whileAsking();
        return ScriptedDialogs::saveFileName(parent, title, filter);
    }
};

// The harness window plus a journal in a temporary folder, wired to the session as the program
// wires it.
class JournalInWindow : public MainFormHarness
{
protected:
    void SetUp() override
    {
        MainFormHarness::SetUp();
        // Process id 42 goes into the journal; the ASSERT ends SetUp early if the journal could
        // not open its file.
        journal = std::make_unique<journal::Journal>(dir.path(), kBegun, 42);
        ASSERT_TRUE(journal->isWriting());
        // As the program connects it.
        QObject::connect(&session, &MeterSession::readingStored, journal.get(), &journal::Journal::take);
        QObject::connect(&session, &MeterSession::storeEmptied, journal.get(), &journal::Journal::restart);
    }

    QByteArray journalBytes() const { return contentOf(journal->path()); }

    // Declared before journal, so members are destroyed in reverse order and the journal closes
    // before the temporary folder is deleted.
    QTemporaryDir dir;
    std::unique_ptr<journal::Journal> journal;
};

TEST_F(JournalInWindow, HoldsWhatToXlsWouldWriteAtEveryQuestionAndFollowsTheChoice)
{
    createOnline();
    // Three readings whose last code differs, so each row in the journal is distinct.
    for (int i = 0; i < 3; ++i)
        feed(FrameCodes{0, 0, 0, 1000 + i});
    ASSERT_EQ(state.gRecordCount(), 3);
    const QString csv = dir.filePath(QStringLiteral("log.csv"));
    ASSERT_TRUE(saveCsvLog(csv, state.records()));
    // After three readings the journal is byte for byte what a CSV save of the same records
    // writes.
    EXPECT_EQ(journalBytes(), contentOf(csv));

    window->dataForm->Toolbar1_ButtonClick(QStringLiteral("new"));
    EXPECT_EQ(journalBytes(), datafiles::csvHeaderLine()) << "\"new\": a fresh journal";
    feed(FrameCodes{0, 0, 0, 2000});
    EXPECT_EQ(journalBytes(), csvOf(state.records()));

    // Shutdown, Yes and the dialog cancelled: the readings stay in the journal.
    const QString path = journal->path();
    // No file name is scripted, so the save dialog that follows Yes comes back empty, which is the
    // cancel the comment above describes.
    dialogs.answers = {Answer::Yes};
    window->close();
    // Destroying the journal closes it; the file must still hold every reading for the next start
    // to offer.
    journal.reset();
    EXPECT_EQ(contentOf(path), csvOf(state.records()));
}

TEST_F(JournalInWindow, ShutdownWithNoLeavesNoJournal)
{
    createOnline();
    feed(FrameCodes{0, 0, 0, 1234});
    // No at shutdown: once the journal object is gone, its file is gone too, leaving the temporary
    // folder empty.
    dialogs.answers = {Answer::No};
    window->close();
    journal.reset();
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

// At the full-store question and in its save the journal holds all 50000
// readings; once they are saved it starts again.
TEST(JournalFullStore, AllReadingsAtTheQuestionAndInTheSaveThenAFreshJournal)
{
    // A fixed clock makes record times and the journal's name reproducible; it is reset at the end
    // so later tests see the real clock.
    TimeTexts::setClock([] { return kBegun; });
    QTemporaryDir dir;
    SharedState state;
    ScriptedSerialControl port;
    WatchingDialogs dialogs;
    RecordingGraph graph;
    MeterSession session{&port, state, graph, MainForm::sessionOptions()};
    journal::Journal journal(dir.path(), kBegun, 43);
    QObject::connect(&session, &MeterSession::readingStored, &journal, &journal::Journal::take);
    QObject::connect(&session, &MeterSession::storeEmptied, &journal, &journal::Journal::restart);
    // The port lookup always answers the same device name; the one timer tick that follows comes
    // before any frame arrives.
    MainForm window(session, dialogs, graph, [] { return QStringLiteral("/dev/ttyUSB0"); });
    window.connectForm->Timer1_Timer();
    // Fills the store to one short of capacity without the session, so take is never signalled and
    // each record is appended to the journal by hand. append returns the new count, hence the -1
    // index. Values cycle through nine steps, e.g. i = 10 gives 0.25 * (10 % 9) = 0.25.
    for (int i = 0; i < SharedState::kCapacity - 1; ++i) {
        const MeasurementRecord r{0,
                                  0.25 * (i % 9),
                                  QStringLiteral("VDC"),
                                  QStringLiteral("5/16/24\\09:15:00"),
                                  QStringLiteral("V"),
                                  QStringLiteral("0.250")};
        journal.append(state.gRecords[std::size_t(state.append(r) - 1)]);
    }
    QList<QByteArray> atQuestions;
    // Snapshots the journal at each dialog, i.e. what a kill at that moment would leave.
    dialogs.whileAsking = [&] { atQuestions << contentOf(journal.path()); };
    dialogs.answers = {Answer::Yes};
    dialogs.fileNames = {dir.filePath(QStringLiteral("full.txt"))};
    // This single frame fills the last slot, which raises the save question and then the save
    // dialog.
    port.receive(uitesting::wire(FrameCodes{0, 0, 0, 12345}));
    ASSERT_EQ(dialogs.asked, (QStringList{QStringLiteral("ask:Please save data!"),
                                          QStringLiteral("save:Save|text files (*.txt)|*.txt")}));
    ASSERT_TRUE(QFile::exists(dir.filePath(QStringLiteral("full.txt"))));
    // The expected journal: header plus every stored record, including the one the frame added.
    const QByteArray whole = datafiles::csvHeaderLine() + [&] {
        QByteArray lines;
        for (int n = 1; n <= SharedState::kCapacity; ++n)
            lines += datafiles::csvRecordLine(state.gRecords[std::size_t(n - 1)]);
        return lines;
    }();
    ASSERT_EQ(atQuestions.size(), 2);
    for (const QByteArray &atQuestion : atQuestions) {
        // Sizes are compared first for a short failure message; the byte comparison uses
        // EXPECT_TRUE so the huge arrays are not printed.
        EXPECT_EQ(atQuestion.size(), whole.size());
        EXPECT_TRUE(atQuestion == whole) << "the journal while asked is the CSV log of the full store";
    }
    // A completed save empties the store, and storeEmptied restarts the journal.
    EXPECT_EQ(contentOf(journal.path()), datafiles::csvHeaderLine()) << "saved: the journal starts again";
    TimeTexts::setClock({});
}

class Recovery : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fixed clock and US English locale make the date and time texts in questions and text
        // saves predictable; TearDown restores both.
        TimeTexts::setClock([] { return QDateTime(QDate(2024, 5, 17), QTime(14, 3, 9)); });
        TimeTexts::setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        // Three records numbered 1 to 3 with values 1.5 * i - 1, i.e. -1, 0.5 and 2, seconds 0 to
        // 2 in their times, unit kΩ and an empty data text.
        for (int i = 0; i < 3; ++i)
            records.push_back({i + 1,
                               1.5 * i - 1,
                               QStringLiteral("VDC"),
                               QStringLiteral("5/16/24\\09:15:0%1").arg(i),
                               QStringLiteral("k\u03A9"),
                               {}});
    }
    void TearDown() override
    {
        TimeTexts::setClock({});
        TimeTexts::setLocale(QLocale::system());
    }

    // A journal left by a run that ended with `records` unsaved.
    QString leaveJournal(qint64 pid, const QByteArray &tail = {})
    {
        // The journal lives in an inner scope so it is closed before the tail is appended, as a
        // run that ended unsaved would leave it; an empty tail adds nothing.
        QString path;
        {
            journal::Journal journal(folder(), kBegun, pid);
            for (const MeasurementRecord &r : records)
                journal.append(r);
            path = journal.path();
        }
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::Append));
        file.write(tail);
        return path;
    }

    // Every journal here goes into this one subfolder, which findOrphans and offerAll scan.
    QString folder() const { return dir.filePath(QStringLiteral("quenvo")); }

    QTemporaryDir dir;
    std::vector<MeasurementRecord> records;
    ScriptedDialogs dialogs;
};

QString question()
{
    // The count is 3 because every fixture journal holds the three fixture records.
    return QStringLiteral("ask:3 readings from the run begun %1 %2 were not saved. Save them now?")
        .arg(TimeTexts::dateText(kBegun), TimeTexts::timeText(kBegun));
}

TEST_F(Recovery, EachAnswerSavesRemovesOrKeepsTheJournal)
{
    const QString confirm = QStringLiteral("ask:The 3 readings will be lost. Remove them for good?");
    const QString kQuestion = question();
    const QString out = dir.filePath(QStringLiteral("out"));
    // A path inside a folder that does not exist, so a save there fails and is told.
    const QString badOut = dir.filePath(QStringLiteral("missing/out"));
    struct Case
    {
        const char *name;
        std::deque<Answer> answers;
        std::deque<QString> fileNames;
        std::deque<int> filters;
        journalrecovery::Outcome outcome;
        QStringList asked; // "save" and "confirm" stand for their texts
    } cases[] = {
        {"yes, csv", {Answer::Yes}, {out}, {1}, journalrecovery::Outcome::Saved, {kQuestion, kRecoverySave}},
        {"yes, text", {Answer::Yes}, {out}, {0}, journalrecovery::Outcome::Saved, {kQuestion, kRecoverySave}},
        {"yes, cancelled", {Answer::Yes}, {}, {}, journalrecovery::Outcome::Kept, {kQuestion, kRecoverySave}},
        {"no, confirmed",
         {Answer::No, Answer::Yes},
         {},
         {},
         journalrecovery::Outcome::Removed,
         {kQuestion, confirm}},
        {"no, then not confirmed, then cancelled",
         {Answer::No, Answer::No, Answer::Yes},
         {},
         {},
         journalrecovery::Outcome::Kept,
         {kQuestion, confirm, kQuestion, kRecoverySave}},
        {"a failed save is told and offered again",
         {Answer::Yes, Answer::Yes},
         {badOut, out},
         {1, 1},
         journalrecovery::Outcome::Saved,
         {kQuestion, kRecoverySave, QStringLiteral("tell"), kQuestion, kRecoverySave}},
    };
    for (const Case &c : cases) {
        // Each case leaves a fresh journal with process id 7, since the previous case's file is
        // removed at the end of the loop.
        const QString path = leaveJournal(7);
        const QByteArray journalBytes = contentOf(path);
        QFile::remove(out);
        // Resetting clears what the previous case asked and any answers it left unused.
        dialogs = {};
        dialogs.answers = c.answers;
        dialogs.fileNames = c.fileNames;
        dialogs.filterChoices = c.filters;
        std::vector<journal::Orphan> orphans = journal::findOrphans(folder());
        ASSERT_EQ(orphans.size(), 1u) << c.name;
        EXPECT_EQ(journalrecovery::offer(dialogs, orphans[0]), c.outcome) << c.name;
        QStringList asked = dialogs.asked;
        // The failure message carries the system's error text, so it is reduced to "tell" before
        // the list is compared.
        for (QString &a : asked)
            if (a.startsWith(QStringLiteral("tell:The data could not be saved.|")) && a.contains(badOut))
                a = QStringLiteral("tell");
        EXPECT_EQ(asked, c.asked) << c.name;
        // Only a kept journal stays on disk; saving or confirmed removal deletes it.
        EXPECT_EQ(QFile::exists(path), c.outcome == journalrecovery::Outcome::Kept) << c.name;
        // The last save decides the outcome, so its filter says which format to check.
        if (c.outcome == journalrecovery::Outcome::Saved && c.filters.back() == 1) {
            EXPECT_EQ(contentOf(out), journalBytes)
                << c.name << ": the CSV save is the journal, byte for byte";
        }
        if (c.outcome == journalrecovery::Outcome::Saved && c.filters.back() == 0) {
            const QString expected = dir.filePath(QStringLiteral("expected.txt"));
            const QDateTime now = TimeTexts::now();
            // The expected text file is rebuilt from the journal's parsed records with the fixed
            // clock's date and time.
            ASSERT_TRUE(saveTextLog(expected, kTitleSave, TimeTexts::dateText(now), TimeTexts::timeText(now),
                                    journal::parse(journalBytes).records));
            EXPECT_EQ(contentOf(out), contentOf(expected)) << c.name;
            // Record 2 holds 0.5, which the text log shows as ".5", with kΩ written as UTF-8.
            EXPECT_TRUE(contentOf(out).contains(" 2            VDC           .5            k\xCE\xA9"))
                << contentOf(out).toStdString();
        }
        orphans.clear();
        // Removing the journal leaves the folder with exactly one orphan for the next case.
        QFile::remove(path);
    }
}

TEST_F(Recovery, ATornJournalOffersItsWholeLinesAndSaysSo)
{
    // The tail is the start of a fourth line with no newline, so the journal ends in one damaged
    // line.
    const QString path = leaveJournal(8, QByteArrayLiteral("4,\"VDC\",2.5,\"k"));
    dialogs.answers = {Answer::Yes};
    dialogs.fileNames = {dir.filePath(QStringLiteral("out.csv"))};
    dialogs.filterChoices = {1};
    journalrecovery::offerAll(dialogs, folder());
    ASSERT_EQ(dialogs.asked.size(), 2);
    EXPECT_EQ(dialogs.asked[0],
              question() + QStringLiteral("\n\nThe journal was damaged at its end: 3 whole lines "
                                          "are recovered, 1 damaged line is left out."));
    // The save holds only the three whole records; the damaged line is left out.
    EXPECT_EQ(contentOf(dir.filePath(QStringLiteral("out.csv"))), csvOf(records));
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(Recovery, OnlyOrphansWithReadingsAreAskedAbout)
{
    // A live journal (this process holds it), one with its heading alone, one
    // planted as a link, and one orphan with readings.
    journal::Journal live(folder(), kBegun, 1);
    // Process 1 is this test's live journal, which holds a reading yet must not be offered.
    live.append(records[0]);
    const QString empty = folder() + QLatin1Char('/') + journal::fileName(kBegun, 2);
    {
        QFile file(empty);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(datafiles::csvHeaderLine());
    }
    // Only a partial reading follows the heading, so there is no whole line to offer.
    const QString damaged = folder() + QLatin1Char('/') + journal::fileName(kBegun, 5);
    {
        QFile file(damaged);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(datafiles::csvHeaderLine() + "1,\"VDC\",1.");
    }
    const QString link = folder() + QLatin1Char('/') + journal::fileName(kBegun, 3);
    // A symbolic link named like process 3's journal pointing at the live one.
    ASSERT_TRUE(QFile::link(live.path(), link));
    // Process 4 is the only orphan with whole readings.
    leaveJournal(4);

    // No to its question, then Yes to the confirmation, removes that orphan.
    dialogs.answers = {Answer::No, Answer::Yes};
    journalrecovery::offerAll(dialogs, folder());
    EXPECT_EQ(
        dialogs.asked,
        (QStringList{question(), QStringLiteral("ask:The 3 readings will be lost. Remove them for good?")}));
    EXPECT_FALSE(QFile::exists(empty)) << "a heading alone holds no reading";
    EXPECT_TRUE(QFile::exists(damaged)) << "no whole reading: neither offered nor removed";
    EXPECT_TRUE(QFile::exists(live.path()));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
}

} // namespace
