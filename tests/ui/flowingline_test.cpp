// The desktop program on a pseudo-terminal fed 100 whole frames a second: a
// stream that never falls quiet for a watchdog tick. Reception re-arms on a
// frame boundary after everything that restarts it (a data-table save, the
// full store) and readings go on; the strip never shows ONLINE while nothing
// is taken for long. At the full store, every frame that came while the
// question waited is stored after the answer, in order, with the rest.
#include "mainformharness.h"

#include "platform/pseudoterminal.h"
#include "platform/qtserialcontrol.h"
#include "support/lineplayer.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

using uitesting::LinePlayer;
using uitesting::waitUntil;

namespace {

// The question waits, the event loop running as a modal box runs it, until
// `answerWhen` holds.
class WaitingDialogs : public ScriptedDialogs
{
public:
    std::function<bool()> answerWhen;
    std::function<void()> answering;

    Answer askYesNo(QWidget *parent, const QString &text) override
    {
        if (answerWhen) {
            EXPECT_TRUE(waitUntil(answerWhen));
        }
        if (answering)
            answering();
        return ScriptedDialogs::askYesNo(parent, text);
    }
};

class DesktopInAFlowingStream : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pty.isValid()) << qPrintable(pty.errorString());
        ASSERT_TRUE(dir.isValid());
        window = std::make_unique<MainForm>(session, dialogs, graph, [this] { return pty.slavePath(); });
        window->show();
        ASSERT_TRUE(port.portOpen()) << qPrintable(port.errorString());
        ASSERT_TRUE(waitUntil([&] { return port.rThreshold() == 14; }));
        QObject::connect(&session, &MeterSession::readingStored,
                         [this](const StoredReading &s) { logged << s.record.data; });
        // Taken: stored, or waiting for room in a full store.
        sampler.setInterval(20);
        QObject::connect(&sampler, &QTimer::timeout, [this] {
            const qsizetype taken = logged.size() + qsizetype(session.readingsWaiting());
            if (taken != takenBefore || !online()) {
                takenBefore = taken;
                sinceTaken.restart();
            }
            longestOnlineSilence = std::max(longestOnlineSilence, sinceTaken.elapsed());
        });
    }

    bool online() const
    {
        QLabel *word = window->connectForm->Label1[1];
        return word->isVisibleTo(word->parentWidget());
    }

    // Plays `frames` whole frames at 100 a second; `during` runs on every
    // turn of the event loop meanwhile.
    void play(int frames, const std::function<void()> &during)
    {
        LinePlayer line(pty, {frames, 10, false, 0, 5});
        sinceTaken.start();
        sampler.start();
        line.start();
        ASSERT_TRUE(waitUntil(
            [&] {
                during();
                return line.done();
            },
            int(line.durationMs()) + 30000));
        sampler.stop();
        uitesting::settle(400);
        whole = line.wholeTexts();
    }

    PseudoTerminal pty;
    QTemporaryDir dir;
    SharedState state;
    QtSerialControl port;
    WaitingDialogs dialogs;
    NoGraphWindow graph;
    MeterSession session{&port, state, graph, MainForm::sessionOptions()};
    std::unique_ptr<MainForm> window;
    QStringList logged; // every reading stored, across emptied stores
    QStringList whole;  // what the line sent whole
    QTimer sampler;
    QElapsedTimer sinceTaken;
    qsizetype takenBefore = 0;
    qint64 longestOnlineSilence = 0;
};

// A restart in a flowing stream costs the frame in flight and the frames
// seen before arming on their boundary (three written whole, and one more
// when the restart fell between two arrivals); a strip that says ONLINE
// while deaf would show a silence of seconds.
// Beside those, a loaded machine may hold the program up across a frame's
// arrival: two frames then wait together and both are dropped.
constexpr int kLossPerRestart = 5;
int allowedLoss(int restarts, const QStringList &whole)
{
    return restarts * kLossPerRestart + int(whole.size()) / 50;
}
constexpr qint64 kLongSilenceMs = 1500;

} // namespace

TEST_F(DesktopInAFlowingStream, ReadingsGoOnAfterDataTableSaves)
{
    int saves = 0;
    play(500, [&] {
        if (logged.size() < 100 * (saves + 1) || saves == 3)
            return;
        dialogs.fileNames = {dir.filePath(QStringLiteral("save%1.txt").arg(++saves))};
        window->dataForm->Toolbar1_ButtonClick(QStringLiteral("save"));
    });
    EXPECT_EQ(saves, 3);
    std::printf("data-table saves: %lld of %lld readings kept\n", static_cast<long long>(logged.size()),
                static_cast<long long>(whole.size()));
    EXPECT_EQ(LinePlayer::checkLogged(logged, whole, allowedLoss(saves, whole)), QString());
    EXPECT_LT(longestOnlineSilence, kLongSilenceMs);
}

TEST_F(DesktopInAFlowingStream, TheFullStoreKeepsWhatCameWhileTheQuestionWaitedAndGoesOn)
{
    const int beforeFull = 50;
    for (int i = 0; i < SharedState::kCapacity - beforeFull; ++i)
        state.append(
            {0, 1.0, QStringLiteral("ACV"), QString(), QStringLiteral("V"), QStringLiteral("1.000")});
    dialogs.answers = {Dialogs::Answer::No};
    dialogs.answerWhen = [&] { return session.readingsWaiting() >= 100; }; // a second of readings
    std::size_t waitedAtAnswer = 0;
    dialogs.answering = [&] { waitedAtAnswer = session.readingsWaiting(); };
    play(400, [] {});

    ASSERT_GE(waitedAtAnswer, 100u);
    std::printf("full store: %zu waited for the answer; %lld of %lld readings kept\n", waitedAtAnswer,
                static_cast<long long>(logged.size()), static_cast<long long>(whole.size()));
    ASSERT_GT(logged.size(), beforeFull + qsizetype(waitedAtAnswer));
    // The reading that filled the store, then every one that waited, none missing.
    const qsizetype filled = whole.indexOf(logged[beforeFull - 1]);
    ASSERT_GE(filled, 0);
    EXPECT_EQ(logged.sliced(beforeFull, qsizetype(waitedAtAnswer)),
              whole.sliced(filled + 1, qsizetype(waitedAtAnswer)));
    EXPECT_EQ(LinePlayer::checkLogged(logged, whole, allowedLoss(1, whole)), QString());
    ASSERT_EQ(state.gRecordCount(), logged.size() - beforeFull);
    EXPECT_EQ(state.gRecords[0].number, 1);
    EXPECT_EQ(state.gRecords[0].data, logged[beforeFull]);
    EXPECT_EQ(window->dataForm->Label4->text(), QString::number(state.gRecordCount()));
    EXPECT_LT(longestOnlineSilence, kLongSilenceMs);
}
