/*
 * Computes and draws the trend chart shared by the display and graph windows. Geometry::display()
 * and Geometry::graph() hold each chart's fixed pixel layout. pointAt maps a slot of the trend
 * window to a record number and a pixel, and plotPoints, computePlotPoints and refreshPlotPoint
 * fill point arrays from it. drawChart recomputes into a local array and leaves gPlotPoints alone,
 * but readCursor looks records up through gPlotPoints, so that array must be refreshed after
 * paging or scale changes.
 */
#include "core/chartpath.h"

#include "core/numeric.h"
#include "core/reading.h"

#include <algorithm>

namespace chart {

namespace {

// Eight rows 25 pixels apart, skipping 123, where the display's zero line lies; a value equal to
// the scale plots on row 23 (123 - 100).
constexpr int kDisplayRows[] = {23, 48, 73, 98, 148, 173, 198, 223};

// Rows 31 to 463, 27 pixels apart: 31 and 463 are the graph's full scale (247 ∓ 216), and row 8
// falls on its zero line at 247.
constexpr std::array<int, 17> graphRows()
{
    std::array<int, 17> rows{};
    for (int k = 0; k < 17; ++k)
        rows[static_cast<std::size_t>(k)] = 31 + 27 * k;
    return rows;
}
constexpr std::array<int, 17> kGraphRows = graphRows();

} // namespace

const Geometry &Geometry::display()
{
    static const Geometry g{4, 123, 100, 415, kDisplayRows, 244, 247, 2, 248, 3, 3, true};
    return g;
}

const Geometry &Geometry::graph()
{
    static const Geometry g{7, 247, 216, 707, kGraphRows, 490, 494, 2, 496, 0, 3, false};
    return g;
}

// For example, on the display chart a value of 0.5 at scale 1 gives 123 - 50 = 73.
std::int32_t pointY(const Geometry &geometry, double value, std::int32_t scale)
{
    return roundHalfEven(geometry.zeroY - (value * geometry.halfHeight) / scale);
}

// On the display chart (slot width 4), x = 10 gives 2.5, which rounds to slot 2.
std::int32_t slotAt(const Geometry &geometry, double x)
{
    return roundHalfEven(x / geometry.slotWidth);
}

namespace {

// The point of slot k of the trend window.
PlotPoint pointAt(const SharedState &state, const Geometry &geometry, int k)
{
    // The scale selectors never apply a scale below 1; guard the division anyway.
    const std::int32_t scale = state.gGraphScale > 0 ? state.gGraphScale : SharedState::kDefaultScale;
    // Slot k shows record gViewStart + k - 1, so slot 1 is the view's first record; a number
    // outside 1..kCapacity plots as 0, on the zero line.
    const std::int32_t n = state.gViewStart + k - 1;
    const double v =
        n >= 1 && n <= SharedState::kCapacity ? state.gRecords[static_cast<std::size_t>(n - 1)].value : 0.0;
    return {n, geometry.slotWidth * k, pointY(geometry, v, scale)};
}

} // namespace

int plotPoints(const SharedState &state, const Geometry &geometry, PlotPoints &out)
{
    if (state.gRecordCount() == 0)
        return 0;
    // Clamped so that no view count can write past the end of the output array.
    const int count = std::clamp<std::int32_t>(state.gViewCount, 0, SharedState::kPageSize);
    for (int k = 1; k <= count; ++k)
        out[static_cast<std::size_t>(k - 1)] = pointAt(state, geometry, k);
    return count;
}

void refreshPlotPoint(SharedState &state, int k)
{
    // Always in graph coordinates, like refreshPlotPoints; a k outside 1..kPageSize changes
    // nothing.
    if (k >= 1 && k <= SharedState::kPageSize)
        state.gPlotPoints[static_cast<std::size_t>(k - 1)] = pointAt(state, Geometry::graph(), k);
}

int computePlotPoints(SharedState &state, const Geometry &geometry)
{
    return plotPoints(state, geometry, state.gPlotPoints);
}

void Canvas::fixedLines(const Geometry &geometry)
{
    drawFixedLines(*this, geometry);
}

void drawFixedLines(Canvas &canvas, const Geometry &g)
{
    canvas.line({0, g.zeroY}, {g.lineEnd, g.zeroY}, kBlack, false);
    for (int y : g.gridRows)
        canvas.line({0, y}, {g.lineEnd, y}, kGridSilver, true);
    // The ticks keep the grid's colour, drawn solid.
    for (int k = 1; k <= SharedState::kPageSize; ++k)
        canvas.line({g.slotWidth * k, g.tickTop}, {g.slotWidth * k, g.tickBottom}, kGridSilver, false);
}

void drawChart(Canvas &canvas, const Geometry &g, const SharedState &state)
{
    canvas.fixedLines(g);
    if (state.gRecordCount() == 0)
        return;

    PlotPoints points;
    const int count = plotPoints(state, g, points);
    auto point = [&points](int slot) {
        const PlotPoint &p = points[static_cast<std::size_t>(slot - 1)];
        return Point{p.x, p.y};
    };
    // A lone reading has no segment, so it gets its disc here; otherwise each pass draws the
    // segment first and then both end discs, which cover the line ends.
    if (count == 1)
        canvas.filledCircle(point(1), g.discRadius, kTraceRed);
    for (int k = 2; k <= count; ++k) {
        canvas.line(point(k), point(k - 1), kTraceRed, false);
        canvas.filledCircle(point(k), g.discRadius, kTraceRed);
        canvas.filledCircle(point(k - 1), g.discRadius, kTraceRed);
    }
}

CursorReadout readCursor(const Geometry &geometry, const SharedState &state, double x, double y, Size area)
{
    CursorReadout readout;
    readout.inside = x >= 0 && x <= area.width && y >= 0 && y <= area.height;
    if (!readout.inside)
        return readout;
    readout.pointer = {roundHalfEven(x), roundHalfEven(y)};
    readout.lineX = readout.pointer.x;

    // A slot of the trend window whose plot point names a record in the store.
    // After the store is emptied the plot points are stale: nothing is read out.
    const std::int32_t k = slotAt(geometry, x);
    // Also bounded by gViewCount, because entries of gPlotPoints beyond it keep what they held
    // before.
    if (k < 1 || k > state.gViewCount || k > SharedState::kPageSize)
        return readout;
    readout.record = state.record(state.gPlotPoints[static_cast<std::size_t>(k - 1)].number);
    if (!readout.record)
        return readout;
    const MeasurementRecord &r = *readout.record;
    readout.valueText = geometry.overRangeWithoutUnit && r.data == kOverRangeText ? r.data : r.data + r.unit;
    readout.functionText = r.function;
    readout.timeText = r.time;
    return readout;
}

// For example, wanted 400, size 30, limit 415: 430 passes 415, so the box starts at 385.
int pushInside(int wanted, int size, int limit)
{
    return wanted + size > limit ? limit - size : wanted;
}

} // namespace chart
