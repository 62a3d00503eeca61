// The two places the main window offers to save the log: the full store at
// 50000 readings and the shutdown. A file that cannot be written is reported
// and the offer made again; the log is dropped only after a written file or
// an explicit No.
#include "mainformharness.h"

#include "core/datafiles.h"
#include "core/decoder.h"
#include "ui/shutdownrequests.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>

using uitesting::FrameCodes;

namespace {

using Answer = Dialogs::Answer;

// Prompts as the scripted dialogs record them, with the kind before the colon and fields joined by
// '|'. The tests compare dialogs.asked against these texts in order, so a changed wording fails
// them.
const QString kFullQuestion = QStringLiteral("ask:Please save data!");
const QString kShutdownQuestion = QStringLiteral("ask:Do you want to save data?");
const QString kSaveDialog = QStringLiteral("save:Save|text files (*.txt)|*.txt");
// The single frame every test feeds. fill() checks that it is stored with the data text 123.45.
const FrameCodes kReading{0, 0, 0, 12345};

// Reads the file whole and splits it on newlines, then drops the one empty element that a trailing
// newline leaves: "a\nb\n" gives a and b. A missing or unreadable file gives an empty list, so the
// size assertions fail cleanly.
QList<QByteArray> fileLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines = file.readAll().split('\n');
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.pop_back();
    return lines;
}

// The notice must begin with the failure text and name the rejected path somewhere after it. The
// rest of its wording is left free.
bool isFailureNotice(const QString &asked, const QString &path)
{
    return asked.startsWith(QStringLiteral("tell:The data could not be saved.|")) && asked.contains(path);
}

// Starts online with one slot left below SharedState::kCapacity. The next reading fed then fills
// the store and raises the full-store question inside feed().
class FullStore : public MainFormHarness
{
protected:
    void SetUp() override
    {
        MainFormHarness::SetUp();
        ASSERT_TRUE(dir.isValid());
        createOnline();
        // One short of capacity, so index 49999 in fill() is the last slot, holding reading number
        // 50000.
        prefill(SharedState::kCapacity - 1);
    }

    // The 50000th reading; it is shown and stored before the question.
    void fill()
    {
        // The scripted answers must be set before this call, because the question is asked while
        // this reading is handled.
        feed(kReading);
        ASSERT_EQ(state.gRecords[49999].number, 50000);
        ASSERT_EQ(state.gRecords[49999].data, QStringLiteral("123.45"));
    }

    // The state after the log is dropped, whether by a written file or an explicit No.
    void expectEmptied()
    {
        EXPECT_EQ(state.gRecordCount(), 0);
        // An empty grid still keeps two rows, with column titles in row 0. Each stored reading
        // adds one row, as the later checks of 2 + count show.
        EXPECT_EQ(grid().rows(), 2);
        EXPECT_EQ(grid().text(0, 4), QStringLiteral("TIME"));
        EXPECT_EQ(window->dataForm->Label4->text(), QStringLiteral("0"));
        EXPECT_FALSE(state.gViewBrowsing);
        // Reception restarts on a frame boundary through the watchdog.
        EXPECT_EQ(port.rThreshold(), 0);
        EXPECT_TRUE(window->connectForm->Timer1->isActive());
    }

    // Reception stays held: the receive threshold stays at 14 and the watchdog is stopped. Nothing
    // restarts it until the store is emptied.
    void expectStillFull()
    {
        EXPECT_EQ(state.gRecordCount(), 50000);
        EXPECT_EQ(window->dataForm->Label4->text(), QStringLiteral("50000"));
        EXPECT_EQ(port.rThreshold(), 14);
        EXPECT_FALSE(window->connectForm->Timer1->isActive());
    }

    QString path(const char *name) const { return dir.filePath(QString::fromUtf8(name)); }

    QTemporaryDir dir;
};

TEST_F(FullStore, NoEmptiesTheStoreAndTheNextReadingIsNumberOne)
{
    // With No and no file name scripted, nothing is written and the store is dropped at once.
    dialogs.answers = {Answer::No};
    fill();
    EXPECT_EQ(dialogs.asked, QStringList{kFullQuestion});
    expectEmptied();
    EXPECT_TRUE(QDir(dir.path()).isEmpty());

    // After emptying, reception waits for this tick before the next frame is taken.
    window->connectForm->Timer1_Timer(); // a silent tick re-arms reception
    feed(kReading);
    EXPECT_EQ(state.gRecordCount(), 1);
    EXPECT_EQ(state.gRecords[0].number, 1);
    // The header rows plus the one new reading, which is numbered from 1 again.
    EXPECT_EQ(grid().rows(), 3);
    EXPECT_EQ(window->dataForm->Label4->text(), QStringLiteral("1"));
}

TEST_F(FullStore, CancelledSaveLeavesItFullAndLaterFramesWait)
{
    // One Yes and no file name scripted, so the save dialog returns no file, as a cancel does.
    dialogs.answers = {Answer::Yes};
    fill();
    EXPECT_EQ(dialogs.asked, (QStringList{kFullQuestion, kSaveDialog}));
    expectStillFull();

    // The frame is still taken off the port, but it goes into the session's waiting readings
    // instead of the full store.
    feed(kReading);
    EXPECT_EQ(port.inBufferCount(), 0);
    EXPECT_EQ(state.gRecordCount(), 50000);
    EXPECT_EQ(session.readingsWaiting(), 1u);
    EXPECT_EQ(dialogs.asked.size(), 2); // no second prompt
}

TEST_F(FullStore, SavedFileHoldsEveryReadingThenTheStoreIsEmptied)
{
    dialogs.answers = {Answer::Yes};
    // The dialog returns this path, so the write succeeds and the store is emptied afterwards.
    dialogs.fileNames = {path("full.txt")};
    fill();
    EXPECT_EQ(dialogs.asked, (QStringList{kFullQuestion, kSaveDialog}));
    const QList<QByteArray> lines = fileLines(path("full.txt"));
    // Two header lines come before one line per reading.
    ASSERT_EQ(lines.size(), 2 + 50000);
    // The full-store file's title has two spaces in it. The shutdown file's title has one space
    // (see YesWritesTheLogWithTheOneSpaceTitle).
    EXPECT_TRUE(lines[0].startsWith("Quenvo  Data Logger")) << lines[0].constData();
    // Each data line is textRecordLine without its trailing newline, because fileLines split on
    // it.
    EXPECT_EQ(lines[2], datafiles::textRecordLine(state.gRecords[0]).chopped(1));
    EXPECT_TRUE(lines.back().trimmed().startsWith("50000 ")) << lines.back().constData();
    expectEmptied();
}

TEST_F(FullStore, UnwritableFileIsReportedAndOfferedAgain)
{
    // The folder does not exist, so opening the file fails.
    const QString bad = path("missing-folder/full.txt");
    dialogs.answers = {Answer::Yes, Answer::Yes};
    dialogs.fileNames = {bad, path("second.txt")};
    fill();
    // The order is: question, save dialog, failure notice, then the question and save dialog once
    // more for the second path.
    ASSERT_EQ(dialogs.asked.size(), 5);
    EXPECT_EQ(dialogs.asked[0], kFullQuestion);
    EXPECT_EQ(dialogs.asked[1], kSaveDialog);
    EXPECT_TRUE(isFailureNotice(dialogs.asked[2], bad)) << qPrintable(dialogs.asked[2]);
    EXPECT_EQ(dialogs.asked[3], kFullQuestion);
    EXPECT_EQ(dialogs.asked[4], kSaveDialog);
    EXPECT_EQ(fileLines(path("second.txt")).size(), 2 + 50000);
    expectEmptied();
}

TEST_F(FullStore, AfterAFailureOnlyAnExplicitNoDropsTheLog)
{
    dialogs.answers = {Answer::Yes, Answer::Yes};
    // The second Yes finds no file name left, so that save dialog is cancelled. A failure followed
    // by a cancel keeps the log.
    dialogs.fileNames = {path("missing-folder/a.txt")}; // then cancel
    fill();
    EXPECT_EQ(dialogs.asked.size(), 5);
    expectStillFull();
}

// Receive events delivered while the question waits re-enter the session:
// the frames wait with their arrival time and are stored, shown and counted
// in order once the store has been emptied (a written file, No, or "new"
// after a cancelled save).
class ReenteringDialogs : public ScriptedDialogs
{
public:
    // Runs inside the first askYesNo call, before the scripted answer is taken. That is where the
    // tests make frames arrive or sample the state.
    std::function<void()> whileAsking; // once, at the first question

    Answer askYesNo(QWidget *parent, const QString &text) override
    {
        // std::exchange empties the hook before calling it, so a question asked from inside it, or
        // any later question, does not run it again.
        if (const std::function<void()> inside = std::exchange(whileAsking, {}))
            inside();
        return ScriptedDialogs::askYesNo(parent, text);
    }
};

// Builds its own objects instead of the harness, so the record clock and locale can be controlled.
// Members are constructed in declaration order, so session and window, declared last, get fully
// built state, port, dialogs and graph.
class FullStoreReentry : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Record times come from the fixture's clock field, and a fixed locale keeps the time
        // texts predictable.
        TimeTexts::setClock([this] { return clock; });
        TimeTexts::setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        ASSERT_TRUE(dir.isValid());
        // A watchdog tick arms reception before any frame arrives, as the other fixtures do
        // through createOnline.
        window.connectForm->Timer1_Timer();
        // Identical readings up to one below capacity, so the first received frame fills the
        // store.
        for (int i = 0; i < SharedState::kCapacity - 1; ++i)
            state.append(
                {0, 1.0, QStringLiteral("VDC"), QString(), QStringLiteral("V"), QStringLiteral("1.000")});
    }

    void TearDown() override
    {
        // Restores the real clock and system locale so that later tests are not affected.
        TimeTexts::setClock({});
        TimeTexts::setLocale(QLocale::system());
    }

    // The k-th frame, k seconds after 15:00:00: every one its own reading.
    void arrive(int k)
    {
        // Frame k is stamped k seconds after the base time, and its display count is 1000 + k.
        // Frame 3, for example, carries 1003 at base + 3 s, so every frame differs.
        clock = QDateTime(QDate(2024, 5, 17), QTime(15, 0, 0)).addSecs(k);
        port.receive(uitesting::wire({0, 0, 0, 1000 + k}));
        MeterFrame f;
        f.displayCount = static_cast<std::uint16_t>(1000 + k);
        // The expected "data time" text is computed apart from the session, by decoding the same
        // count, in the shape that stored() builds.
        sent << decodeMeterFrame(f).displayText + QLatin1Char(' ') + TimeTexts::recordTime(clock);
    }

    QStringList stored() const
    {
        QStringList texts;
        // Pairs the data and time of each record so they can be compared with sent in order.
        for (const MeasurementRecord &r : state.records())
            texts << r.data + QLatin1Char(' ') + r.time;
        return texts;
    }

    QDateTime clock{QDate(2024, 5, 17), QTime(14, 59, 0)};
    QTemporaryDir dir;
    SharedState state;
    ScriptedSerialControl port;
    ReenteringDialogs dialogs;
    NoGraphWindow graph;
    MeterSession session{&port, state, graph, MainForm::sessionOptions()};
    MainForm window{session, dialogs, graph, [] { return QStringLiteral("/dev/ttyUSB0"); }};
    QStringList sent;
};

TEST_F(FullStoreReentry, EveryFrameSentWhileTheQuestionWaitsIsStoredAfterTheAnswerInOrder)
{
    enum class Then { No, Written, CancelledThenNew };
    for (const Then then : {Then::No, Then::Written, Then::CancelledThenNew}) {
        SCOPED_TRACE(int(then));
        // From the second case on, refill to one below capacity, clear the expectations and re-arm
        // reception. The store was emptied by the previous case.
        if (then != Then::No) { // the next case: a full store again, nothing waiting
            state.empty();
            for (int i = 0; i < SharedState::kCapacity - 1; ++i)
                state.append(
                    {0, 1.0, QStringLiteral("VDC"), QString(), QStringLiteral("V"), QStringLiteral("1.000")});
            sent.clear();
            dialogs.asked.clear();
            window.connectForm->Timer1_Timer();
        }
        dialogs.answers = {then == Then::No ? Answer::No : Answer::Yes};
        if (then == Then::Written)
            dialogs.fileNames = {dir.filePath(QStringLiteral("full.txt"))};
        // The sentinel -1 shows whether the hook ran at all. 50000 shows that the frames arrived
        // while the store was full.
        int countInside = -1;
        dialogs.whileAsking = [&] {
            for (int k = 1; k <= 40; ++k) // more than one turn's share
                arrive(k);
            countInside = state.gRecordCount();
            // Every frame was taken off the port during the question. None is left in the port's
            // buffer.
            EXPECT_EQ(port.inBufferCount(), 0);
        };
        // This frame fills the store, and the hook runs inside the question it raises.
        port.receive(uitesting::wire(kReading));
        EXPECT_EQ(countInside, 50000);
        if (then == Then::CancelledThenNew) {
            EXPECT_EQ(state.gRecordCount(), 50000);
            // These two arrive after the cancelled save, so 40 + 2 = 42 readings now wait.
            arrive(41); // still full: these wait too
            arrive(42);
            EXPECT_EQ(session.readingsWaiting(), 42u);
            // "new" empties the store, which lets the waiting readings be stored.
            window.dataForm->Toolbar1_ButtonClick(QStringLiteral("new"));
        }
        // The waiting readings are stored in later turns of the event loop, so the test polls
        // until none remain.
        ASSERT_TRUE(uitesting::waitUntil([&] { return session.readingsWaiting() == 0; }));
        // The frame that filled the store left with the emptied store, so the records hold only
        // the frames that waited. They keep their arrival times and order.
        EXPECT_EQ(stored(), sent);
        const int n = int(sent.size());
        ASSERT_EQ(state.gRecordCount(), n);
        EXPECT_EQ(state.gRecords[0].number, 1);
        EXPECT_EQ(window.dataForm->grid->rows(), 2 + n);
        EXPECT_EQ(window.dataForm->Label4->text(), QString::number(n));
        // Row 1 is the newest reading. Columns 2 and 4 hold its data and time.
        EXPECT_EQ(window.dataForm->grid->text(1, 0), QString::number(n)); // the newest row
        EXPECT_EQ(window.dataForm->grid->text(1, 2) + QLatin1Char(' ') + window.dataForm->grid->text(1, 4),
                  sent.back());
        // Nothing was lost, so no notice was shown.
        EXPECT_EQ(dialogs.asked.filter(QStringLiteral("tell:")), QStringList{});
    }
}

TEST_F(FullStoreReentry, FramesBeyondWhatCanWaitAreToldAfterTheRestIsStored)
{
    const int beyond = 2;
    dialogs.whileAsking = [&] {
        // Two more than the session can hold waiting arrive during the first question.
        for (std::size_t i = 0; i < MeterSession::kWaitingCapacity + beyond; ++i)
            port.receive(uitesting::wire(kReading));
    };
    // The first No empties the store. The waiting readings then fill it again, and the second No
    // empties it again.
    dialogs.answers = {Answer::No, Answer::No};
    port.receive(uitesting::wire(kReading));
    // The waiting readings fill the store again: its question, then the notice.
    ASSERT_TRUE(uitesting::waitUntil([&] { return session.readingsWaiting() == 0; }, 120000));
    ASSERT_EQ(dialogs.asked.size(), 3);
    EXPECT_EQ(dialogs.asked[0], kFullQuestion);
    EXPECT_EQ(dialogs.asked[1], kFullQuestion);
    EXPECT_TRUE(dialogs.asked[2].startsWith(QStringLiteral(
        "tell:Readings were lost while the store was full.|2 readings arrived while 50000 others")))
        << qPrintable(dialogs.asked[2]);
    // The second No leaves nothing stored.
    EXPECT_EQ(state.gRecordCount(), 0);
}

// The window is shown so that close() has a visible window to hide.
class Shutdown : public MainFormHarness
{
protected:
    void SetUp() override
    {
        MainFormHarness::SetUp();
        ASSERT_TRUE(dir.isValid());
        createOnline();
        window->show();
    }

    void readings(int n)
    {
        for (int i = 0; i < n; ++i)
            feed(kReading);
    }

    // The close is accepted, the window is hidden, and the port is closed.
    void closeWindow()
    {
        EXPECT_TRUE(window->close());
        EXPECT_FALSE(window->isVisible());
        EXPECT_FALSE(port.portOpen());
    }

    QString path(const char *name) const { return dir.filePath(QString::fromUtf8(name)); }

    QTemporaryDir dir;
};

TEST_F(Shutdown, WithoutReadingsNothingIsAsked)
{
    closeWindow();
    EXPECT_TRUE(dialogs.asked.isEmpty());
    // Even without a question, the graph window is unloaded exactly once.
    EXPECT_EQ(graph.calls, QStringList{QStringLiteral("unload")});
}

TEST_F(Shutdown, NoAndCancelWriteNothing)
{
    // Readings exist, so the shutdown asks whether to save.
    readings(2);
    dialogs.answers = {Answer::No};
    closeWindow();
    EXPECT_EQ(dialogs.asked, QStringList{kShutdownQuestion});
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

TEST_F(Shutdown, YesThenCancelWritesNothing)
{
    readings(2);
    // No file name is scripted, so the save dialog acts as a cancel.
    dialogs.answers = {Answer::Yes};
    closeWindow();
    EXPECT_EQ(dialogs.asked, (QStringList{kShutdownQuestion, kSaveDialog}));
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

TEST(ShutdownOrder, PortClosedAndGraphUnloadedBeforeTheQuestionAndOnlyOnce)
{
    SharedState state;
    ScriptedSerialControl port;
    ReenteringDialogs dialogs;
    RecordingGraph graph;
    MeterSession session{&port, state, graph, MainForm::sessionOptions()};
    // Built by hand with ReenteringDialogs, so the hook can look at the port and graph at the
    // moment the question is asked.
    MainForm window(session, dialogs, graph, [] { return QStringLiteral("/dev/ttyUSB0"); });
    window.connectForm->Timer1_Timer();
    port.receive(uitesting::wire(kReading));
    ASSERT_EQ(state.gRecordCount(), 1);

    // Starts at true, so a question that never ran fails the check below.
    bool portOpenAtQuestion = true;
    QStringList graphCallsAtQuestion;
    dialogs.whileAsking = [&] {
        portOpenAtQuestion = port.portOpen();
        graphCallsAtQuestion = graph.calls;
    };
    // Calling unload twice must give one question and one graph unload.
    window.MDIForm_Unload();
    window.MDIForm_Unload();

    EXPECT_FALSE(portOpenAtQuestion);
    EXPECT_EQ(graphCallsAtQuestion, QStringList{QStringLiteral("unload")});
    EXPECT_EQ(dialogs.asked, QStringList{kShutdownQuestion});
    EXPECT_EQ(graph.calls, QStringList{QStringLiteral("unload")});
}

TEST_F(Shutdown, YesWritesTheLogWithTheOneSpaceTitle)
{
    readings(3);
    dialogs.answers = {Answer::Yes};
    dialogs.fileNames = {path("end.txt")};
    closeWindow();
    const QList<QByteArray> lines = fileLines(path("end.txt"));
    // Two header lines followed by the three readings.
    ASSERT_EQ(lines.size(), 2 + 3);
    EXPECT_TRUE(lines[0].startsWith("Quenvo Data Logger ")) << lines[0].constData();
    EXPECT_FALSE(lines[0].startsWith("Quenvo  Data")) << lines[0].constData();
    // The last line, once its leading spaces are trimmed, starts with the record number 3.
    EXPECT_TRUE(lines[4].trimmed().startsWith("3 ")) << lines[4].constData();
}

TEST_F(Shutdown, FailedSaveIsReportedAndOfferedAgain)
{
    readings(2);
    const QString bad = path("missing-folder/end.txt");
    // The first path cannot be written. The second Yes takes the good path.
    dialogs.answers = {Answer::Yes, Answer::Yes};
    dialogs.fileNames = {bad, path("end.txt")};
    closeWindow();
    ASSERT_EQ(dialogs.asked.size(), 5);
    EXPECT_TRUE(isFailureNotice(dialogs.asked[2], bad)) << qPrintable(dialogs.asked[2]);
    EXPECT_EQ(dialogs.asked[3], kShutdownQuestion);
    // The second file holds both readings after the two header lines.
    EXPECT_EQ(fileLines(path("end.txt")).size(), 2 + 2);
}

} // namespace

// A request to end the program from outside (a signal, or the session
// manager at logout) runs the shutdown of a closed window, with its question.
TEST_F(Shutdown, SignalsRunTheShutdownWithItsQuestion)
{
    // Readings exist, so the externally requested shutdown asks its question.
    readings(2);
    {
        // The requests object lives only in this block, and it is destroyed before the checks
        // after it.
        ShutdownRequests requests(*window);
        ASSERT_TRUE(requests.isValid());
        dialogs.answers = {Answer::Yes};
        dialogs.fileNames = {path("term.txt")};
        ::raise(SIGTERM);
        // qWaitFor runs the event loop until the window is hidden, for up to 2 s.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 2000));
    }
    EXPECT_EQ(dialogs.asked, (QStringList{kShutdownQuestion, kSaveDialog}));
    EXPECT_FALSE(port.portOpen());
    const QList<QByteArray> lines = fileLines(path("term.txt"));
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[0].startsWith("Quenvo Data Logger ")) << lines[0].toStdString();
    // This line is not trimmed, so the leading space is part of the expected layout.
    EXPECT_TRUE(lines[3].startsWith(" 2 "));

    // Each further signal gets a fresh window with one reading. A No answer must still end the
    // program after just the question.
    for (int signalNumber : {SIGINT, SIGHUP}) {
        SCOPED_TRACE(signalNumber);
        window.reset();
        state.empty();
        dialogs.asked.clear();
        createOnline();
        window->show();
        readings(1);
        ShutdownRequests requests(*window);
        dialogs.answers = {Answer::No};
        ::raise(signalNumber);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 2000));
        EXPECT_EQ(dialogs.asked, QStringList{kShutdownQuestion});
    }
}
