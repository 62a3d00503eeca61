// The chart path both windows draw with: point mapping, the drawing order on
// a recording canvas, and the cursor read-out.
#include "core/chartpath.h"

#include <gtest/gtest.h>

#include <vector>

using chart::Geometry;
using chart::Point;

namespace {

// A disc stores its centre in both a and b, so a test can compare a for either kind of call.
struct Call
{
    enum Kind { Line, Disc } kind;
    Point a, b;
    chart::Bgr color;
    bool dotted = false;
    int radius = 0;
};

// Records canvas calls in order, so tests can check the drawing order as well as the counts.
class RecordingCanvas : public chart::Canvas
{
public:
    std::vector<Call> calls;
    void line(Point from, Point to, chart::Bgr color, bool dotted) override
    {
        calls.push_back({Call::Line, from, to, color, dotted});
    }
    void filledCircle(Point centre, int radius, chart::Bgr outline) override
    {
        calls.push_back({Call::Disc, centre, centre, outline, false, radius});
    }
};

MeasurementRecord reading(double value, const QString &data = QStringLiteral("1.000"))
{
    MeasurementRecord r;
    r.value = value;
    r.function = QStringLiteral("VDC");
    r.unit = QStringLiteral("V");
    r.data = data;
    r.time = QStringLiteral("5/17/24\\14:03:09");
    return r;
}

void fill(SharedState &s, int n, double value = 1.0)
{
    for (int i = 0; i < n; ++i)
        s.append(reading(value));
}

// The fixed part of a chart: zero line, grid rows, ticks.
std::size_t fixedCalls(const Geometry &g)
{
    // The last tick sits at slot 100 (see the empty-store test), so the tick count is
    // SharedState::kPageSize.
    return 1 + g.gridRows.size() + SharedState::kPageSize;
}

} // namespace

TEST(ChartPath, PointsAndSlotsOfBothCharts)
{
    const Geometry &d = Geometry::display();
    // The display maps +scale to row 23 and -scale to 223, zero to 123 and 100 pixels per full
    // scale. So 2 of 400 gives 122.5, which rounds half to even to 122.
    EXPECT_EQ(chart::pointY(d, 400, 400), 23);
    EXPECT_EQ(chart::pointY(d, -400, 400), 223);
    EXPECT_EQ(chart::pointY(d, 600, 400), -27);
    EXPECT_EQ(chart::pointY(d, 2, 400), 122); // 122.5, half to even
    EXPECT_EQ(chart::pointY(d, 6, 400), 122); // 121.5
    EXPECT_EQ(chart::pointY(d, 10, 10), 23);
    // Display slots are 4 pixels wide: x 6 gives 1.5, which rounds to slot 2, and x 10 gives 2.5,
    // which also rounds to 2.
    EXPECT_EQ(chart::slotAt(d, 6), 2);
    EXPECT_EQ(chart::slotAt(d, 10), 2);
    EXPECT_EQ(chart::slotAt(d, 1), 0);

    const Geometry &g = Geometry::graph();
    // The graph puts zero at row 247 with 216 pixels per full scale, so 600 of 400 gives 247 - 324
    // = -77, with no clamping.
    EXPECT_EQ(chart::pointY(g, 400, 400), 31);
    EXPECT_EQ(chart::pointY(g, -400, 400), 463);
    EXPECT_EQ(chart::pointY(g, 0, 400), 247);
    EXPECT_EQ(chart::pointY(g, 1.0, 400), 246);
    EXPECT_EQ(chart::pointY(g, 600, 400), -77); // beyond the scale: not clamped
    // Graph slots are 7 pixels wide, so x 700 is slot 100.
    EXPECT_EQ(chart::slotAt(g, 700), 100);
    EXPECT_EQ(chart::slotAt(g, 2), 0);
    // The 17 grid rows are 27 pixels apart, and row 8 is the zero line.
    ASSERT_EQ(g.gridRows.size(), 17u);
    EXPECT_EQ(g.gridRows.front(), 31);
    EXPECT_EQ(g.gridRows[8], 247);
    EXPECT_EQ(g.gridRows.back(), 463);
}

TEST(ChartPath, PlotPointsFollowTheWindowAndLeaveTheRest)
{
    SharedState s;
    for (int i = 1; i <= 150; ++i)
        s.append(reading(i));
    // Entry 60 is preset to show that entries past the window count are not rewritten.
    s.gPlotPoints[60] = {7, 7, 7};
    // Readings 101 to 150 fill entries 0 to 49 at slots 1 to 50, so x is the slot times the slot
    // width (50 * 4 = 200).
    s.gViewStart = 101;
    s.gViewCount = 50;
    const Geometry &d = Geometry::display();
    EXPECT_EQ(chart::computePlotPoints(s, d), 50);
    EXPECT_EQ(s.gPlotPoints[0].number, 101);
    EXPECT_EQ(s.gPlotPoints[0].x, 4);
    EXPECT_EQ(s.gPlotPoints[0].y, chart::pointY(d, 101, 400));
    EXPECT_EQ(s.gPlotPoints[49].number, 150);
    EXPECT_EQ(s.gPlotPoints[49].x, 200);
    EXPECT_EQ(s.gPlotPoints[60].number, 7);

    // The graph chart writes the same entries with its own coordinates.
    EXPECT_EQ(chart::computePlotPoints(s, Geometry::graph()), 50);
    EXPECT_EQ(s.gPlotPoints[49].x, 350);

    // Once the store is empty, no entries are written and the count is 0.
    s.empty();
    s.gPlotPoints[0] = {};
    EXPECT_EQ(chart::computePlotPoints(s, Geometry::graph()), 0);
    EXPECT_EQ(s.gPlotPoints[0].number, 0);
}

TEST(ChartPath, EmptyStoreDrawsOnlyTheFixedPartInOrder)
{
    for (const Geometry *g : {&Geometry::display(), &Geometry::graph()}) {
        SharedState s;
        // A window count left over with no readings still draws only the fixed part.
        s.gViewCount = 5; // stale window after the store was emptied
        RecordingCanvas canvas;
        chart::drawChart(canvas, *g, s);
        ASSERT_EQ(canvas.calls.size(), fixedCalls(*g));
        const Call &zero = canvas.calls[0];
        EXPECT_EQ(zero.a, (Point{0, g->zeroY}));
        EXPECT_EQ(zero.b, (Point{g->lineEnd, g->zeroY}));
        EXPECT_EQ(zero.color, chart::kBlack);
        EXPECT_FALSE(zero.dotted);
        for (std::size_t k = 0; k < g->gridRows.size(); ++k) {
            const Call &row = canvas.calls[1 + k];
            EXPECT_TRUE(row.dotted);
            EXPECT_EQ(row.color, chart::kGridSilver);
            EXPECT_EQ(row.a.y, g->gridRows[k]);
        }
        const Call &lastTick = canvas.calls.back();
        EXPECT_FALSE(lastTick.dotted);
        EXPECT_EQ(lastTick.color, chart::kGridSilver);
        EXPECT_EQ(lastTick.a, (Point{g->slotWidth * 100, g->tickTop}));
        EXPECT_EQ(lastTick.b, (Point{g->slotWidth * 100, g->tickBottom}));
        EXPECT_EQ(s.gPlotPoints[0].number, 0); // untouched
    }
}

TEST(ChartPath, ReadingsAreDiscsJoinedByLines)
{
    const Geometry &g = Geometry::graph();
    SharedState s;
    // A single reading draws only a disc with radius 2 at slot 1 (x 7). Its y of 31 matches
    // pointY(g, 400, 400).
    fill(s, 1, 400);
    s.gViewCount = 1;
    RecordingCanvas one;
    chart::drawChart(one, g, s);
    ASSERT_EQ(one.calls.size(), fixedCalls(g) + 1);
    EXPECT_EQ(one.calls.back().kind, Call::Disc);
    EXPECT_EQ(one.calls.back().a, (Point{7, 31}));
    EXPECT_EQ(one.calls.back().radius, 2);
    EXPECT_EQ(one.calls.back().color, chart::kTraceRed);

    // A full window: for every slot from 2 a line back, then both discs.
    SharedState full;
    // The readings alternate between 0 and -400. Each slot from 2 to 100 adds a line back to the
    // previous point, a disc at the current point and a disc at the previous one, giving 99 * 3
    // calls.
    for (int i = 0; i < 100; ++i)
        full.append(reading(i % 2 == 0 ? 0.0 : -400.0));
    full.gViewCount = 100;
    RecordingCanvas canvas;
    chart::drawChart(canvas, g, full);
    ASSERT_EQ(canvas.calls.size(), fixedCalls(g) + 99 * 3);
    const std::size_t at = fixedCalls(g);
    EXPECT_EQ(canvas.calls[at].kind, Call::Line);
    EXPECT_EQ(canvas.calls[at].a, (Point{14, 463}));
    EXPECT_EQ(canvas.calls[at].b, (Point{7, 247}));
    EXPECT_EQ(canvas.calls[at + 1].a, (Point{14, 463}));
    EXPECT_EQ(canvas.calls[at + 2].a, (Point{7, 247}));
    // The last call is the previous disc of slot 100, which is slot 99 at x 693.
    EXPECT_EQ(canvas.calls.back().a, (Point{693, 247}));
    EXPECT_EQ(full.gPlotPoints[99].x, 0); // drawing leaves the plot points alone
}

TEST(ChartPath, CursorReadsTheRecordOfTheNearestSlot)
{
    SharedState s;
    fill(s, 3);
    s.append(reading(400, QStringLiteral(".OL")));
    s.gViewCount = 4;
    const Geometry &d = Geometry::display();
    chart::computePlotPoints(s, d);
    // The read-out area is 405 by 245. Points on its bounds count as inside; negative coordinates
    // or points past either bound do not.
    const chart::Size area{405, 245};

    auto at = [&](const Geometry &g, double x, double y = 10) { return chart::readCursor(g, s, x, y, area); };
    EXPECT_FALSE(at(d, -0.5).inside);
    EXPECT_FALSE(at(d, 406).inside);
    EXPECT_FALSE(at(d, 10, 246).inside);
    EXPECT_TRUE(at(d, 405, 245).inside); // the bounds count as inside

    // Slot 2 reads gRecords[1], and the value text is the data followed by the unit.
    const chart::CursorReadout slot2 = at(d, 6); // 1.5 rounds to 2
    EXPECT_EQ(slot2.record, &s.gRecords[1]);
    EXPECT_EQ(slot2.valueText, "1.000V");
    EXPECT_EQ(slot2.functionText, "VDC");
    EXPECT_EQ(slot2.timeText, "5/17/24\\14:03:09");
    EXPECT_EQ(at(d, 10).record, &s.gRecords[1]); // 2.5 rounds to 2
    // Slot 0 is inside the area but has no record, so its texts stay empty.
    const chart::CursorReadout none = at(d, 1);  // slot 0
    EXPECT_TRUE(none.inside);
    EXPECT_EQ(none.record, nullptr);
    EXPECT_TRUE(none.valueText.isEmpty());
    EXPECT_EQ(at(d, 20).record, nullptr); // slot 5: beyond the window

    // Over range: the display shows ".OL" alone, the graph window with its unit.
    EXPECT_EQ(at(d, 16).valueText, ".OL");
    EXPECT_EQ(at(Geometry::graph(), 28).valueText, ".OLV");

    // Plot points left over from before the store was emptied read nothing.
    s.empty();
    EXPECT_EQ(at(d, 6).record, nullptr);
}

TEST(ChartPath, BoxesArePushedInsideAtTheFarEdges)
{
    // A box of width 99 that would end past 405 is moved left to start at 405 - 99 = 306. A box
    // that fits keeps its start.
    EXPECT_EQ(chart::pushInside(103, 99, 405), 103);
    EXPECT_EQ(chart::pushInside(350, 99, 405), 306);
    EXPECT_EQ(chart::pushInside(306, 99, 405), 306); // ending exactly at the edge stays
}
