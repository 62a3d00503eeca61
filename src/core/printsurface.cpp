/*
 * Each public operation builds a PrintStep, hands it to the subclass's perform() through run(),
 * and only after success copies the new setting (position, font, pen, fill, orientation, page
 * count) into the fields the getters read. run() and width() refuse at once after a failure, and
 * fail() keeps the first detail, so a layout stops at the first refused step. print() also moves
 * the position to the start of the next line using the subclass's lineHeight().
 */
#include "core/printsurface.h"

namespace printing {

namespace {

// Coordinates not given stay 0; `value` and `text` keep their defaults, so callers that need them
// set them on the returned step.
PrintStep makeStep(PrintStep::Kind kind, double x = 0, double y = 0, double x2 = 0, double y2 = 0)
{
    PrintStep step;
    step.kind = kind;
    step.x = x;
    step.y = y;
    step.x2 = x2;
    step.y2 = y2;
    return step;
}

} // namespace

void PrintSurface::fail(const QString &detail)
{
    // A detail recorded earlier, for example by perform() through fail(), is kept, so the generic
    // message run() passes after it does not replace it.
    if (!m_failed && m_detail.isEmpty())
        m_detail = detail;
    m_failed = true;
}

bool PrintSurface::run(const PrintStep &step)
{
    // Sticky failure: once failed, no step reaches perform() again.
    if (m_failed)
        return false;
    // Only a Width step writes this out-parameter; run() discards it.
    double width = 0;
    if (!perform(step, width)) {
        fail(QStringLiteral("The printer reported an error."));
        return false;
    }
    return true;
}

bool PrintSurface::setPaperA4()
{
    return run(makeStep(PrintStep::Kind::PaperA4));
}

bool PrintSurface::setOrientation(Orientation orientation)
{
    PrintStep step = makeStep(PrintStep::Kind::Orientation);
    step.value = static_cast<int>(orientation);
    if (!run(step))
        return false;
    // Cached state changes only after perform() succeeded, so after a failure the getters still
    // report the last setting that reached the printer.
    m_orientation = orientation;
    return true;
}

bool PrintSurface::setFontName(const QString &name)
{
    PrintStep step = makeStep(PrintStep::Kind::FontName);
    step.text = name;
    if (!run(step))
        return false;
    m_font.name = name;
    return true;
}

bool PrintSurface::setFontSize(double points)
{
    PrintStep step = makeStep(PrintStep::Kind::FontSize);
    step.x = points;
    if (!run(step))
        return false;
    m_font.pointSize = points;
    return true;
}

bool PrintSurface::setFontBold(bool bold)
{
    PrintStep step = makeStep(PrintStep::Kind::FontBold);
    step.value = bold ? 1 : 0;
    if (!run(step))
        return false;
    m_font.bold = bold;
    return true;
}

bool PrintSurface::setCurrentX(double x)
{
    PrintStep step = makeStep(PrintStep::Kind::CurrentX);
    step.x = x;
    if (!run(step))
        return false;
    m_x = x;
    return true;
}

bool PrintSurface::setCurrentY(double y)
{
    PrintStep step = makeStep(PrintStep::Kind::CurrentY);
    step.y = y;
    if (!run(step))
        return false;
    m_y = y;
    return true;
}

bool PrintSurface::print(const QString &text)
{
    PrintStep step = makeStep(PrintStep::Kind::Text);
    step.x = m_x;
    step.y = m_y;
    step.text = text;
    if (!run(step))
        return false;
    // The start of the next line.
    m_x = 0;
    // Uses the current font's line height: with 360-twip lines, a text at y 1200 leaves y at 1560.
    m_y += lineHeight();
    return true;
}

std::optional<double> PrintSurface::width()
{
    // The width is read from the printer on every call, never cached.
    if (m_failed)
        return std::nullopt;
    double width = 0;
    if (!perform(makeStep(PrintStep::Kind::Width), width)) {
        fail(QStringLiteral("The printer reported an error."));
        return std::nullopt;
    }
    return width;
}

bool PrintSurface::setPenStyle(PenStyle style)
{
    PrintStep step = makeStep(PrintStep::Kind::PenStyle);
    step.value = static_cast<int>(style);
    if (!run(step))
        return false;
    m_pen = style;
    return true;
}

bool PrintSurface::line(double x1, double y1, double x2, double y2)
{
    return run(makeStep(PrintStep::Kind::Line, x1, y1, x2, y2));
}

bool PrintSurface::setFillSolid()
{
    if (!run(makeStep(PrintStep::Kind::FillSolid)))
        return false;
    m_fillSolid = true;
    return true;
}

bool PrintSurface::circle(double x, double y, double radius)
{
    // The radius travels in x2, as PrintStep::Circle defines it.
    return run(makeStep(PrintStep::Kind::Circle, x, y, radius));
}

bool PrintSurface::newPage()
{
    if (!run(makeStep(PrintStep::Kind::NewPage)))
        return false;
    // The count starts at 1 and grows only when a page break succeeded.
    ++m_pages;
    return true;
}

bool PrintSurface::endDocument()
{
    return run(makeStep(PrintStep::Kind::EndDocument));
}

} // namespace printing
