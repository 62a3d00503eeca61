/*
 * DataReport lays out numbered record lines under column headings, breaking pages after 36 lines;
 * printDataReport drives it over a span of records. The graph part builds axis labels and draws a
 * framed, gridded landscape plot of the chart's points. Every drawing call is chained, so the
 * first refused step ends the report with false.
 */
#include "core/reports.h"

#include "core/chartpath.h"
#include "core/scaletable.h"

namespace reports {

using printing::Orientation;
using printing::PenStyle;
using printing::PrintSurface;

namespace {

const QString kArial = QStringLiteral("Arial");

} // namespace

DataReport::DataReport(PrintSurface &surface, std::function<QString()> date)
    : m_surface(surface), m_date(std::move(date))
{
}

QString DataReport::numberText(std::int32_t number)
{
    // For example, 12 becomes " 12 ".
    return QLatin1Char(' ') + QString::number(number) + QLatin1Char(' ');
}

QString DataReport::footerText(int page, const QString &date)
{
    return QStringLiteral("Page %1   (%2)").arg(page).arg(date);
}

bool DataReport::begin()
{
    // A reused report restarts its page numbering here.
    m_pageNumber = 1;
    return pageStart();
}

bool DataReport::pageStart()
{
    PrintSurface &s = m_surface;
    if (!s.setPaperA4() || !s.setOrientation(Orientation::Portrait))
        return false;
    if (!s.setFontName(kArial) || !s.setFontSize(24) || !s.setFontBold(true))
        return false;
    if (!s.moveTo(2200, 400) || !s.print(QStringLiteral("Quenvo Data Report")))
        return false;
    // Restored on every page start, since add() and footer() lay out from these.
    m_reportLeft = kReportLeft;
    m_headingTop = kHeadingTop;
    if (!s.setFontSize(15))
        return false;
    m_columnX = m_reportLeft;
    if (!s.moveTo(m_columnX, m_headingTop) || !s.print(QStringLiteral("NO.")))
        return false;
    static const QString headings[4] = {QStringLiteral("FUN"), QStringLiteral("DATA"), QStringLiteral("UNIT"),
                                        QStringLiteral("TIME")};
    // Column positions add up from the left edge: NO. at 1100, FUN at 2100, DATA at 5100, UNIT at
    // 6600 and TIME at 7600.
    for (int c = 0; c < 4; ++c) {
        m_columnX += kColumnSteps[c];
        if (!s.moveTo(m_columnX, m_headingTop) || !s.print(headings[c]))
            return false;
    }
    // The first record line lands one step below, at 1600.
    m_lineY = m_headingTop;
    return true;
}

bool DataReport::add(const MeasurementRecord &r)
{
    PrintSurface &s = m_surface;
    m_columnX = m_reportLeft;
    // Lines fall at 1600, 2000, and so on; the 36th is at 1200 + 36 × 400 = 15600, which is
    // kLastLineTop.
    m_lineY += kLineStep;
    // The font is set again on every line because pageStart() leaves it at 15-point bold.
    if (!s.setFontName(kArial) || !s.setFontSize(12) || !s.setFontBold(false))
        return false;
    if (!s.moveTo(m_columnX, m_lineY) || !s.print(numberText(r.number)))
        return false;
    const QString *items[4] = {&r.function, &r.data, &r.unit, &r.time};
    for (int c = 0; c < 4; ++c) {
        m_columnX += kColumnSteps[c];
        if (!s.moveTo(m_columnX, m_lineY) || !s.print(*items[c]))
            return false;
    }
    // The page breaks right after the 36th line. If the records end exactly there, the last page
    // carries only the headings and the footer.
    if (m_lineY >= kLastLineTop) {
        if (!footer() || !s.newPage() || !pageStart())
            return false;
        // Incremented after pageStart(), so the footer printed just before still showed the old
        // page number.
        ++m_pageNumber;
    }
    return true;
}

bool DataReport::footer()
{
    // The width is read from the printer: an A4 portrait width of 11906 puts the footer at 11906 /
    // 2 − 2000 = 3953.
    const std::optional<double> width = m_surface.width();
    if (!width)
        return false;
    // With no date function set, the parentheses stay empty.
    return m_surface.moveTo(*width / 2.0 - kFooterOffset, kFooterTop) &&
           m_surface.print(footerText(m_pageNumber, m_date ? m_date() : QString()));
}

bool DataReport::finish()
{
    return footer() && m_surface.endDocument();
}

bool printDataReport(PrintSurface &surface, std::span<const MeasurementRecord> records,
                     const std::function<QString()> &date)
{
    DataReport report(surface, date);
    if (!report.begin())
        return false;
    // The count is taken once: the report holds the records present now.
    for (const MeasurementRecord &r : records)
        if (!report.add(r))
            return false;
    return report.finish();
}

// ------------------------------------------------------------- graph report

GraphReportLabels graphLabelsFor(std::int32_t scale, std::int64_t pageStart, const QString &clock)
{
    GraphReportLabels labels;
    // The scale's 17 labels are copied, and the middle one is then forced to "0".
    const std::array<QString, 17> y = scales::graphLabels(scale);
    for (std::size_t k = 0; k < 17; ++k)
        labels.yLabels[k] = y[k];
    labels.yLabels[8] = QStringLiteral("0");
    labels.xLabels = {QString::number(pageStart),
                      QString::number(pageStart + SharedState::kMiddleLabelOffset),
                      QString::number(pageStart + SharedState::kLastLabelOffset)};
    labels.clock = clock;
    return labels;
}

namespace {

constexpr double kFrameLeft = 3000;
constexpr double kFrameTop = 2500;
constexpr double kFrameRight = 13605;
constexpr double kFrameBottom = 9940;
constexpr double kZeroLine = 6226;
constexpr double kTickStep = 105;
constexpr double kTickTop = 9880;
constexpr double kRowStep = 414;
// Y labels end this far left of the frame, whatever their width.
constexpr double kYLabelGap = 100;
constexpr double kYLabelTop = 2834;
constexpr double kXLabelTop = 10000;
constexpr double kXLabelLeft[3] = {3105, 8230, 13470};
constexpr double kDotRadius = 30;

} // namespace

double yLabelLeft(double textWidth)
{
    // A 500-twip label starts at 3000 − 100 − 500 = 2400 and ends 100 twips clear of the frame.
    return kFrameLeft - kYLabelGap - textWidth;
}

bool printGraphReport(PrintSurface &s, SharedState &state, const GraphReportLabels &labels)
{
    if (!s.setPaperA4() || !s.setOrientation(Orientation::Landscape))
        return false;
    if (!s.setFontName(kArial) || !s.setFontSize(24) || !s.setFontBold(true))
        return false;
    if (!s.moveTo(5300, 800) || !s.print(QStringLiteral("Quenvo Graph Report")))
        return false;
    if (!s.setFontSize(10) || !s.setFontBold(false))
        return false;
    for (int k = 0; k < 17; ++k) {
        const QString &text = labels.yLabels[std::size_t(k)];
        // Labels go 414 twips apart from 2834, so the 17th starts at 2834 + 16 × 414 = 9458.
        if (!s.moveTo(yLabelLeft(s.textWidth(text)), kYLabelTop + kRowStep * k) || !s.print(text))
            return false;
    }
    for (int i = 0; i < 3; ++i)
        if (!s.moveTo(kXLabelLeft[i], kXLabelTop) || !s.print(labels.xLabels[std::size_t(i)]))
            return false;
    if (!s.moveTo(7000, 1500) || !s.print(labels.clock))
        return false;

    if (!s.setPenStyle(PenStyle::Solid) || !s.line(kFrameLeft, kFrameTop, kFrameRight, kFrameTop) ||
        !s.line(kFrameLeft, kFrameBottom, kFrameRight, kFrameBottom) ||
        !s.line(kFrameLeft, kFrameTop, kFrameLeft, kFrameBottom) ||
        !s.line(kFrameRight, kFrameTop, kFrameRight, kFrameBottom) ||
        !s.line(kFrameLeft, kZeroLine, kFrameRight, kZeroLine))
        return false;
    // One short tick per page slot, 105 twips apart, running from 9880 down to the frame bottom at
    // 9940.
    for (int i = 1; i <= SharedState::kPageSize; ++i)
        if (!s.line(kFrameLeft + kTickStep * i, kTickTop, kFrameLeft + kTickStep * i, kFrameBottom))
            return false;
    if (!s.setPenStyle(PenStyle::Dotted))
        return false;
    // Rows 414 apart from the top: the 17th is at 2500 + 17 × 414 = 9538, still above the bottom
    // edge.
    for (int j = 1; j <= 17; ++j)
        if (!s.line(kFrameLeft, kFrameTop + kRowStep * j, kFrameRight, kFrameTop + kRowStep * j))
            return false;
    // The plotted line must be solid, not dotted like the grid.
    if (!s.setPenStyle(PenStyle::Solid))
        return false;

    if (state.gRecordCount() > 0) {
        // Rewrites state.gPlotPoints and returns how many of them are valid.
        const int count = chart::computePlotPoints(state, chart::Geometry::graph());
        auto at = [&state](int index) {
            const PlotPoint &p = state.gPlotPoints[static_cast<std::size_t>(index)];
            return std::pair{graphPaperX(p.x), graphPaperY(p.y)};
        };
        if (!s.setFillSolid())
            return false;
        // A lone point has no segment, so it gets only a dot.
        if (count == 1) {
            const auto [x, y] = at(0);
            if (!s.circle(x, y, kDotRadius))
                return false;
        }
        // Each segment joins point i−2 to i−1 and dots both ends, so inner points are dotted
        // twice. Chart (10, 20) lands at paper (3150, 2800).
        for (int i = 2; i <= count; ++i) {
            const auto [x1, y1] = at(i - 1);
            const auto [x0, y0] = at(i - 2);
            if (!s.line(x1, y1, x0, y0) || !s.circle(x1, y1, kDotRadius) || !s.circle(x0, y0, kDotRadius))
                return false;
        }
    }
    // With no records the page still ends, with frame and labels only.
    return s.endDocument();
}

} // namespace reports
