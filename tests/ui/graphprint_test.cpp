// The graph window's "Print": the report takes its labels from the scale and
// the trend window, the clock at that moment and the trend window's points,
// and a failure is told once.
#include "ui/graphprint.h"

#include "platform/timetexts.h"
#include "support/recordingprint.h"
#include "support/scripteddialogs.h"
#include "ui/graphform.h"
#include "ui/showform.h"

#include <QLabel>
#include <gtest/gtest.h>

namespace {

using Kind = printing::PrintStep::Kind;

// Checks the graph window's print routine against a recording printer that keeps every step asked
// of it. The fixture opens the graph window through the display window on a shared trend view, and
// fill adds readings of 400 that follow the newest page. printedTexts then picks out the text
// steps in the order they were printed. The tests fix the clock to check the printed time, install
// the routine as the window's print handler, and make each step fail in turn.
class GraphPrintTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host.attach(trend);
        show = std::make_unique<ShowForm>(state, trend);
        show->Image1_Click(); // opens the graph window
        ASSERT_NE(host.window(), nullptr);
    }
    void TearDown() override { host.unload(); }

    // Each reading is 400 and follows the newest page as it is added.
    void fill(int n)
    {
        for (int i = 0; i < n; ++i) {
            const int number = state.nextNumber();
            state.append(
                {0, 400.0, QStringLiteral("VDC"), QString(), QStringLiteral("V"), QStringLiteral("400")});
            trend.follow(number);
        }
    }

    QStringList printedTexts() const
    {
        QStringList out;
        for (const auto &e : kept.entries)
            if (e.step.kind == Kind::Text)
                out << e.step.text;
        return out;
    }

    SharedState state;
    GraphWindowHost host{state};
    TrendView trend{state, host};
    std::unique_ptr<ShowForm> show;
    ScriptedDialogs dialogs;
    recordingprint::Kept kept;
};

TEST_F(GraphPrintTest, PrintsTheLabelsOfTheScaleAndPageTheClockAndTheChartsPoints)
{
    const QDateTime at(QDate(2026, 12, 10), QTime(8, 15, 42));
    // A fixed clock makes the printed time known; the empty function set afterwards restores the
    // real one.
    TimeTexts::setClock([at] { return at; });
    fill(150); // the second page: 101 .. 200, 50 readings
    GraphForm &g = *host.window();
    g.Image2_Click(); // 400 -> 200
    // What a label widget shows is not what is printed: the scale is.
    g.Label8[3]->setText(QStringLiteral("typed"));
    graphprint::printFromWindow(g, state, dialogs, recordingprint::factory(kept));
    TimeTexts::setClock({});
    EXPECT_TRUE(dialogs.asked.isEmpty());
    ASSERT_TRUE(kept.documentEnded);
    const QStringList texts = printedTexts();
    // 22 texts: the heading, the 17 Y captions, the three X captions and the time.
    ASSERT_EQ(texts.size(), 22);
    EXPECT_EQ(texts[0], QStringLiteral("Quenvo Graph Report"));
    // At scale 200 the captions fall by 200 / 8 = 25 per row, from 200 at the top to 0 at the zero
    // row and -200 at the bottom.
    EXPECT_EQ(texts.mid(1, 9), (QStringList{"200", "175", "150", "125", "100", "75", "50", "25", "0"}));
    EXPECT_EQ(texts[17], QStringLiteral("-200"));
    EXPECT_EQ(texts.mid(18, 3), (QStringList{"101", "150", "200"}));
    EXPECT_EQ(texts[21], TimeTexts::clockText(at));
    // 50 readings at twice the full scale: the last dot on slot 50, the points the chart's.
    int circles = 0;
    double lastX = 0;
    for (const auto &e : kept.entries)
        if (e.step.kind == Kind::Circle) {
            ++circles;
            // 400 at scale 200 is 16 rows of 27 above the zero row 247, so the dot is at y 247 -
            // 432 = -185 drawing pixels, printed unclamped at 15 units a pixel from the report's
            // origin.
            EXPECT_DOUBLE_EQ(e.step.y, 2500 + 15 * (247 - 432));
            lastX = std::max(lastX, e.step.x);
        }
    EXPECT_EQ(circles, 2 * 49);
    // The last slot is 50, at x 7 x 50 = 350 pixels, the same point the chart keeps for reading
    // 150.
    EXPECT_DOUBLE_EQ(lastX, 3000 + 15 * 7 * 50);
    EXPECT_EQ(state.gPlotPoints[49].number, 150);
    EXPECT_EQ(state.gPlotPoints[49].x, 350);
}

TEST_F(GraphPrintTest, TheButtonPrintsThroughTheInstalledHandler)
{
    fill(3);
    host.setPrintHandler([this](GraphForm &form) {
        graphprint::printFromWindow(form, state, dialogs, recordingprint::factory(kept));
    });
    // The window is re-created after the handler is installed, and its Print button then goes
    // through that handler: one surface made, one document ended.
    host.unload();
    show->Image1_Click();
    host.window()->Command1_Click();
    EXPECT_EQ(kept.surfacesMade, 1);
    EXPECT_TRUE(kept.documentEnded);
}

TEST_F(GraphPrintTest, AFailureAtAnyStepIsToldOnceAndLeavesTheWindowAlone)
{
    fill(3);
    graphprint::printFromWindow(*host.window(), state, dialogs, recordingprint::factory(kept));
    // A full print first counts how many steps the routine asks for, so each one can be made to
    // fail.
    const int steps = kept.stepsAsked;
    const QString x0 = host.window()->numlabel1[0]->text();
    for (int k = 1; k <= steps; ++k) {
        SCOPED_TRACE(k);
        recordingprint::Kept failing;
        failing.failAt = k;
        dialogs.asked.clear();
        graphprint::printFromWindow(*host.window(), state, dialogs, recordingprint::factory(failing));
        // Step k failing gives exactly one message naming it, keeps the k - 1 steps before it,
        // ends no document, and leaves the records, the view and the captions as they were.
        EXPECT_EQ(dialogs.asked, QStringList{QStringLiteral("tell:printer error!|step %1 refused").arg(k)});
        EXPECT_EQ(failing.entries.size(), std::size_t(k - 1));
        EXPECT_FALSE(failing.documentEnded);
        EXPECT_EQ(state.gRecordCount(), 3);
        EXPECT_EQ(state.gViewCount, 3);
        EXPECT_EQ(host.window()->numlabel1[0]->text(), x0);
    }
}

} // namespace
