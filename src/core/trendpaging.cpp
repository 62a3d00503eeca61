/*
 * Moves the charts' trend window over the record store in pages of kPageSize, keeping gViewStart
 * at 1, 101, 201, ... The page moves set gViewBrowsing and redraw every plot point through the
 * chart module; showNewest follows new readings and redraws only the new point when the window
 * just grew by one.
 */
#include "core/trendpaging.h"

#include "core/chartpath.h"

namespace paging {

namespace {
constexpr std::int32_t kPage = SharedState::kPageSize;
}

void showNewest(SharedState &s, std::int32_t n)
{
    // n = 250 gives count 50 and start 201; n = 200 gives count 100 and start 101; n = 0 gives
    // count 0.
    std::int32_t count = n % kPage;
    if (count == 0 && n >= kPage)
        count = kPage;
    const std::int32_t start = n - count + 1;
    // When the window only grew by this one reading, just its point is redrawn; a new page or any
    // other change redraws all.
    const bool grown = s.gViewStart == start && s.gViewCount == count - 1;
    s.gViewCount = count;
    s.gViewStart = start;
    if (grown)
        chart::refreshPlotPoint(s, count);
    else
        chart::refreshPlotPoints(s);
}

bool firstPage(SharedState &s)
{
    if (s.gRecordCount() < kPage + 1)
        return false;
    s.gViewBrowsing = true;
    s.gViewStart = 1;
    s.gViewCount = kPage;
    chart::refreshPlotPoints(s);
    return true;
}

bool previousPage(SharedState &s)
{
    // There must be a page before this one.
    if (s.gViewStart < kPage + 1 || s.gRecordCount() < 1)
        return false;
    s.gViewBrowsing = true;
    s.gViewStart -= kPage;
    s.gViewCount = kPage;
    chart::refreshPlotPoints(s);
    return true;
}

bool newestPage(SharedState &s)
{
    if (s.gRecordCount() < 1)
        return false;
    s.gViewBrowsing = false;
    // This uses the same rule as showNewest: a full last page shows 100, otherwise the remainder.
    s.gViewCount = s.gRecordCount() % kPage == 0 ? kPage : s.gRecordCount() % kPage;
    s.gViewStart = s.gRecordCount() - s.gViewCount + 1;
    chart::refreshPlotPoints(s);
    return true;
}

bool nextPage(SharedState &s)
{
    const std::int32_t d = s.gRecordCount() - s.gViewStart;
    // Records must lie past this page: start 101 with 250 records gives d = 149, then start 201, e
    // = 49, count 50, and browsing ends so the window follows new readings.
    if (d < kPage + 1 || s.gRecordCount() < 1)
        return false;
    s.gViewStart += kPage;
    s.gViewBrowsing = true;
    const std::int32_t e = s.gRecordCount() - s.gViewStart;
    if (e >= kPage) {
        s.gViewCount = kPage;
    } else {
        s.gViewBrowsing = false;
        s.gViewCount = e + 1;
    }
    chart::refreshPlotPoints(s);
    return true;
}

std::array<QString, 3> xAxisLabels(const SharedState &s)
{
    return {QString::number(s.gViewStart), QString::number(s.gViewStart + SharedState::kMiddleLabelOffset),
            QString::number(s.gViewStart + SharedState::kLastLabelOffset)};
}

} // namespace paging
