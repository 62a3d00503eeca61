// The headless logger on a pseudo-terminal playing a meter's line in real
// time: the same damaged byte-paced line as the desktop program gets, and a
// fast clean run. Counts only.
#include "app/quenvo-log/headlesslogger.h"
#include "platform/pseudoterminal.h"
#include "platform/timetexts.h"
#include "support/lineplayer.h"
#include "support/uitesting.h"

#include <QBuffer>
#include <gtest/gtest.h>

using uitesting::LinePlayer;
using uitesting::waitUntil;

namespace {

struct LoggedRun
{
    QStringList texts;
    int whole = 0;
    int damage = 0;
    int status = -1;
    QByteArray err;
    QString verdict;
};

// `joinAfterMs` > 0: the line is already flowing that long when the logger
// starts; otherwise the logger waits on a quiet line first.
LoggedRun logLine(const LinePlayer::Options &line, int joinAfterMs = 0, int allowedLoss = -1)
{
    PseudoTerminal pty;
    EXPECT_TRUE(pty.isValid());
    LoggerOptions options;
    options.source = LoggerOptions::Source::Port;
    options.port = pty.slavePath();
    QBuffer out;
    QBuffer err;
    out.open(QIODevice::WriteOnly);
    err.open(QIODevice::WriteOnly);
    HeadlessLogger logger(options, out, err);
    LinePlayer player(pty, line);
    if (joinAfterMs > 0) {
        player.start();
        uitesting::settle(joinAfterMs);
    }
    LoggedRun run;
    QObject::connect(&logger, &HeadlessLogger::readingLogged,
                     [&](const MeasurementRecord &record, const MeterFrame &) { run.texts << record.data; });
    logger.start();
    EXPECT_FALSE(logger.isFinished()) << err.data().toStdString();
    if (joinAfterMs == 0) {
        // Give the watchdog its quiet tick before the meter starts.
        uitesting::settle(300);
        player.start();
    }
    EXPECT_TRUE(waitUntil([&] { return player.done(); }, int(player.durationMs()) + 30000));
    uitesting::settle(400);
    logger.stop();
    run.whole = int(player.wholeTexts().size());
    run.damage = player.damageSpots();
    run.status = logger.exitStatus();
    run.err = err.data();
    run.verdict = LinePlayer::checkLogged(run.texts, player.wholeTexts(),
                                          allowedLoss >= 0 ? allowedLoss : 2 * player.damageSpots());
    return run;
}

} // namespace

TEST(LoggerOnANoisyLine, DamagedBytesNeverBecomeAReading)
{
    const LoggedRun run = logLine({150, 200, true, 25, 12});
    EXPECT_TRUE(run.verdict.isEmpty()) << run.verdict.toStdString();
    EXPECT_GT(run.damage, 10);
    EXPECT_EQ(run.status, HeadlessLogger::Success) << run.err.toStdString();
}

TEST(LoggerOnANoisyLine, FiveHundredFramesASecondAllArriveOnceInOrder)
{
    const LoggedRun run = logLine({3000, 2, false, 0, 5});
    EXPECT_TRUE(run.verdict.isEmpty()) << run.verdict.toStdString();
    EXPECT_EQ(run.texts.size(), 3000);
    EXPECT_EQ(run.status, HeadlessLogger::Success) << run.err.toStdString();
}

// Started into a line that is already flowing and never quiet for a whole
// watchdog period, the logger finds where frames begin and logs from there:
// whole frames at 12 and 170 a second, and frames byte by byte with pauses
// of three byte-times. Nothing but whole frames is ever logged.
TEST(LoggerOnANoisyLine, JoiningAFlowingLineFindsTheFrames)
{
    struct Case
    {
        const char *name;
        LinePlayer::Options line;
    };
    const int bytePacedInterval = int((kMeterFrameSize + 3) * LinePlayer::kByteMs + 1);
    for (const Case &c : {Case{"12 whole frames a second", {40, 83, false, 0, 21}},
                          Case{"170 whole frames a second", {600, 6, false, 0, 22}},
                          Case{"byte-paced, 3 byte-times apart", {80, bytePacedInterval, true, 0, 23}}}) {
        const int joinAfterMs = 8 * c.line.intervalMs + 100;
        // What was sent before the start, and a few frames to find the rhythm
        // (more where a busy machine hides the pauses for a while).
        const LoggedRun run =
            logLine(c.line, joinAfterMs, joinAfterMs / c.line.intervalMs + c.line.frames / 4);
        EXPECT_TRUE(run.verdict.isEmpty()) << c.name << ": " << run.verdict.toStdString();
        EXPECT_EQ(run.status, HeadlessLogger::Success) << c.name << run.err.toStdString();
    }
}
