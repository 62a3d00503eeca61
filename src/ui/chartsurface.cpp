/*
 * Keeps the chart's drawing in an off-screen image and copies it to the widget only on paint.
 * Drawing calls share one painter on that image. A new back colour is only noted, and the fill
 * happens when the image is next drawn on, read or shown. Each drawing call clears the erased flag
 * and asks for at most one repaint until the next paint event. On an erased surface, the fixed
 * lines are kept as a whole-image snapshot and copied back when the geometry, back colour and size
 * match.
 */
#include "ui/chartsurface.h"

#include "ui/uikit.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cstring>

ChartSurface::ChartSurface(QSize drawingArea, int border, QWidget *parent)
    : QWidget(parent), m_image(drawingArea, QImage::Format_RGB32), m_border(border)
{
    // The widget is the drawing area plus the border on each side: a 400 x 200 area with border 2
    // makes a 404 x 204 widget.
    setFixedSize(drawingArea.width() + 2 * border, drawingArea.height() + 2 * border);
    // The paint covers every pixel (up to two rings of border, then the
    // image): nothing under the surface needs painting first.
    setAttribute(Qt::WA_OpaquePaintEvent, border <= 2);
    setMouseTracking(true);
    setCursor(Qt::CrossCursor);
    m_image.fill(m_back);
}

ChartSurface::~ChartSurface()
{
    // Members are destroyed in reverse declaration order, so m_image goes before m_painter; the
    // painter must be ended here while its device still exists.
    finishDrawing();
}

QPainter &ChartSurface::painter()
{
    if (!m_painter) {
        // Filling before the painter opens means the first stroke lands on the new back colour,
        // not on the old pixels.
        fillIfPending();
        m_painter = std::make_unique<QPainter>(&m_image);
        m_painter->setRenderHint(QPainter::Antialiasing, false);
    }
    return *m_painter;
}

void ChartSurface::finishDrawing() const
{
    if (m_painter) {
        m_painter->end();
        m_painter.reset();
    }
}

void ChartSurface::fillIfPending() const
{
    if (!m_fillPending)
        return;
    m_fillPending = false;
    m_image.fill(m_back);
}

void ChartSurface::drawn()
{
    m_erased = false;
    if (m_repaintPending)
        return;
    m_repaintPending = true;
    update();
}

const QImage &ChartSurface::image() const
{
    // Closing the painter and applying any pending fill makes the returned image match what a
    // paint would show.
    finishDrawing();
    fillIfPending();
    return m_image;
}

void ChartSurface::setBackColor(QColor color)
{
    finishDrawing();
    m_back = color;
    m_fillPending = true;
    m_erased = true;
    // Set before update(), so drawing that follows adds no second repaint request.
    m_repaintPending = true;
    update();
}

bool ChartSurface::FixedLines::drawnFor(const chart::Geometry &g, QColor backColor, QSize size) const
{
    return !image.isNull() && image.size() == size && back == backColor && slotWidth == g.slotWidth &&
           zeroY == g.zeroY && lineEnd == g.lineEnd && tickTop == g.tickTop && tickBottom == g.tickBottom &&
           std::equal(gridRows.begin(), gridRows.end(), g.gridRows.begin(), g.gridRows.end());
}

void ChartSurface::fixedLines(const chart::Geometry &g)
{
    // After anything has been drawn, the snapshot would hold the wrong pixels, so the lines are
    // drawn normally and are not stored.
    if (!m_erased) {
        chart::Canvas::fixedLines(g);
        return;
    }
    if (m_fixedLines.drawnFor(g, m_back, m_image.size())) {
        // The same lines on the same erased surface: the same pixels.
        finishDrawing();
        // The copy overwrites every pixel, including the back colour, so the pending fill is
        // dropped.
        m_fillPending = false;
        // drawnFor has checked that the sizes match, and copy() keeps the same format, so the byte
        // counts agree.
        std::memcpy(m_image.bits(), m_fixedLines.image.constBits(),
                    static_cast<std::size_t>(m_image.sizeInBytes()));
        drawn();
        return;
    }
    chart::Canvas::fixedLines(g);
    finishDrawing();
    m_fixedLines.image = m_image.copy();
    m_fixedLines.back = m_back;
    m_fixedLines.slotWidth = g.slotWidth;
    m_fixedLines.zeroY = g.zeroY;
    m_fixedLines.lineEnd = g.lineEnd;
    m_fixedLines.tickTop = g.tickTop;
    m_fixedLines.tickBottom = g.tickBottom;
    m_fixedLines.gridRows.assign(g.gridRows.begin(), g.gridRows.end());
}

void ChartSurface::drawLine(QPoint from, QPoint to, QColor color, bool dotted)
{
    QPainter &p = painter();
    QPen pen(color, 1, dotted ? Qt::DotLine : Qt::SolidLine);
    pen.setCapStyle(Qt::FlatCap);
    p.setPen(pen);
    p.drawLine(from, to);
    drawn();
}

void ChartSurface::drawFilledCircle(QPoint centre, int radius, QColor outline)
{
    // The sprite is rebuilt only when the radius, outline or fill colour differs from the last
    // disc drawn.
    if (radius != m_discRadius || outline != m_discOutline || m_fill != m_discFill) {
        // A side of 2r+3 leaves room for the outline: radius 3 gives a 9 x 9 sprite centred at (4,
        // 4).
        const int side = 2 * radius + 3;
        m_disc = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
        m_disc.fill(Qt::transparent);
        QPainter sprite(&m_disc);
        sprite.setRenderHint(QPainter::Antialiasing, false);
        sprite.setPen(QPen(outline, 1));
        sprite.setBrush(m_fill);
        sprite.drawEllipse(QPoint(radius + 1, radius + 1), radius, radius);
        m_discRadius = radius;
        m_discOutline = outline;
        m_discFill = m_fill;
    }
    // The offset of radius+1 puts the sprite's centre on `centre`.
    painter().drawImage(centre - QPoint(m_discRadius + 1, m_discRadius + 1), m_disc);
    drawn();
}

void ChartSurface::line(chart::Point from, chart::Point to, chart::Bgr color, bool dotted)
{
    drawLine({from.x, from.y}, {to.x, to.y}, uikit::bgr(color), dotted);
}

void ChartSurface::filledCircle(chart::Point centre, int radius, chart::Bgr outline)
{
    drawFilledCircle({centre.x, centre.y}, radius, uikit::bgr(outline));
}

void ChartSurface::paintEvent(QPaintEvent *)
{
    // Cleared first, so that drawing after this paint requests a new one.
    m_repaintPending = false;
    finishDrawing();
    fillIfPending();
    QPainter p(this);
    if (m_border > 0) {
        // Sunken single border.
        const QRect r = rect();
        p.setPen(QColor(0x80, 0x80, 0x80));
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(Qt::white);
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
        if (m_border > 1) {
            p.setPen(QColor(0x40, 0x40, 0x40));
            p.drawRect(r.adjusted(1, 1, -2, -2));
        }
    }
    p.drawImage(origin(), m_image);
}

// A hidden surface is not repainted: what is drawn meanwhile asks again.
void ChartSurface::hideEvent(QHideEvent *event)
{
    m_repaintPending = false;
    QWidget::hideEvent(event);
}

void ChartSurface::mouseMoveEvent(QMouseEvent *event)
{
    // Subtracting the border offset turns widget coordinates into drawing-area pixels.
    Q_EMIT pointerMoved(event->position() - QPointF(origin()));
}

void ChartSurface::leaveEvent(QEvent *event)
{
    Q_EMIT pointerLeft();
    QWidget::leaveEvent(event);
}
