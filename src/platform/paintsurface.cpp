#include "platform/paintsurface.h"

#include <QFileDevice>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>

namespace printing {

namespace {

// "Arial" where it is installed, otherwise its metric twin. Asked once per name.
QString familyFor(const QString &name)
{
    static QHash<QString, QString> resolved;
    const auto it = resolved.constFind(name);
    if (it != resolved.constEnd())
        return *it;
    QString family = name;
    if (name.compare(QLatin1String("Arial"), Qt::CaseInsensitive) == 0 &&
        !QFontDatabase::hasFamily(QStringLiteral("Arial")) &&
        QFontDatabase::hasFamily(QStringLiteral("Liberation Sans")))
        family = QStringLiteral("Liberation Sans");
    resolved.insert(name, family);
    return family;
}

} // namespace

// The font in twips: a point is 20 twips. A pixel-sized font keeps its size
// in the painter's (twip) coordinates whatever the device's resolution.
QFont twipsFont(const TextFont &f)
{
    QFont font(familyFor(f.name));
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(f.pointSize * 20.0))));
    font.setBold(f.bold);
    font.setStyleStrategy(QFont::PreferOutline);
    return font;
}

QPageLayout a4Layout(Orientation orientation, const QMarginsF &margins)
{
    return QPageLayout(QPageSize(QPageSize::A4),
                       orientation == Orientation::Portrait ? QPageLayout::Portrait : QPageLayout::Landscape,
                       margins, QPageLayout::Millimeter);
}

// ------------------------------------------------------------ painter target

PainterTarget::PainterTarget(QPagedPaintDevice &device) : m_device(device)
{
    applyFont();
}

PainterTarget::~PainterTarget()
{
    abandon();
}

bool PainterTarget::active() const
{
    return m_painter && m_painter->isActive();
}

void PainterTarget::applyLayout()
{
    const QPageLayout current = m_device.pageLayout();
    QPageLayout wanted = a4Layout(m_orientation, current.margins(QPageLayout::Millimeter));
    if (!current.isEquivalentTo(wanted))
        m_device.setPageLayout(wanted);
}

bool PainterTarget::ensureBegun()
{
    if (m_begun)
        return true;
    m_painter = std::make_unique<QPainter>();
    if (!m_painter->begin(&m_device)) {
        m_painter.reset();
        m_detail = QStringLiteral("The page could not be started.");
        return false;
    }
    m_begun = true;
    // Twips onto the device's resolution; the origin is the printable area's corner.
    m_scale = m_device.logicalDpiX() / kTwipsPerInch;
    m_painter->scale(m_device.logicalDpiX() / kTwipsPerInch, m_device.logicalDpiY() / kTwipsPerInch);
    m_painter->setRenderHint(QPainter::Antialiasing, true);
    m_painterHasFont = false;
    m_painter->setPen(pen());
    m_painter->setBrush(m_fill ? QBrush(Qt::black) : QBrush(Qt::NoBrush));
    return true;
}

// The thinnest black line. A dotted line is 20 twips on, 40 twips off: a
// dash pattern is counted in device units, where the stock dot (one unit)
// is a twip on a PDF and a printer dot on paper, and either way too small
// to see.
QPen PainterTarget::pen() const
{
    QPen pen(Qt::black, 0, Qt::SolidLine);
    if (m_dotted)
        pen.setDashPattern({kDotTwips * m_scale, kDotGapTwips * m_scale});
    return pen;
}

// The font, its ascent and line height follow the font settings; the
// painter gets the font only when a text needs it and it changed.
void PainterTarget::applyFont()
{
    if (m_font == m_metricsFont && m_haveMetrics)
        return;
    m_qfont = twipsFont(m_font);
    const QFontMetricsF metrics(m_qfont);
    m_ascent = metrics.ascent();
    m_lineSpacing = metrics.lineSpacing();
    m_metricsFont = m_font;
    m_haveMetrics = true;
    m_painterHasFont = false;
}

double PainterTarget::lineHeight() const
{
    return m_lineSpacing;
}

double PainterTarget::textWidth(const QString &text) const
{
    return QFontMetricsF(m_qfont).horizontalAdvance(text);
}

bool PainterTarget::apply(const PrintStep &step, double &widthOut)
{
    using K = PrintStep::Kind;
    switch (step.kind) {
    case K::PaperA4:
        applyLayout();
        return true;
    case K::Orientation:
        m_orientation = static_cast<Orientation>(step.value);
        applyLayout();
        return true;
    case K::FontName:
        m_font.name = step.text;
        applyFont();
        return true;
    case K::FontSize:
        m_font.pointSize = step.x;
        applyFont();
        return true;
    case K::FontBold:
        m_font.bold = step.value != 0;
        applyFont();
        return true;
    case K::CurrentX:
    case K::CurrentY:
        return true;
    case K::Width: {
        const QPageLayout layout = m_device.pageLayout();
        widthOut = layout.paintRect(QPageLayout::Inch).width() * kTwipsPerInch;
        return true;
    }
    case K::PenStyle:
        m_dotted = static_cast<PenStyle>(step.value) == PenStyle::Dotted;
        if (m_painter)
            m_painter->setPen(pen());
        return true;
    case K::FillSolid:
        m_fill = true;
        if (m_painter)
            m_painter->setBrush(QBrush(Qt::black));
        return true;
    case K::Text: {
        if (!ensureBegun())
            return false;
        if (!m_painterHasFont) {
            m_painter->setFont(m_qfont);
            m_painterHasFont = true;
        }
        // The font is sized in twips, so its ascent is in twips too.
        m_painter->drawText(QPointF(step.x, step.y + m_ascent), step.text);
        return true;
    }
    case K::Line:
        if (!ensureBegun())
            return false;
        m_painter->drawLine(QPointF(step.x, step.y), QPointF(step.x2, step.y2));
        return true;
    case K::Circle:
        if (!ensureBegun())
            return false;
        m_painter->drawEllipse(QPointF(step.x, step.y), step.x2, step.x2);
        return true;
    case K::NewPage:
        if (!ensureBegun())
            return false;
        if (!m_device.newPage()) {
            m_detail = QStringLiteral("A new page could not be started.");
            return false;
        }
        return true;
    case K::EndDocument:
        if (!ensureBegun())
            return false;
        return end();
    }
    return false;
}

bool PainterTarget::end()
{
    if (!m_painter)
        return false;
    const bool ok = m_painter->end();
    m_painter.reset();
    if (!ok)
        m_detail = QStringLiteral("The document could not be finished.");
    return ok;
}

void PainterTarget::abandon()
{
    if (m_painter && m_painter->isActive())
        m_painter->end();
    m_painter.reset();
}

// --------------------------------------------------------------------- PDF

PdfSurface::PdfSurface(QIODevice &out, const QString &name, const QString &title) : m_out(out), m_name(name)
{
    m_writer = std::make_unique<QPdfWriter>(&m_out);
    m_writer->setResolution(static_cast<int>(kTwipsPerInch));
    m_writer->setTitle(title);
    m_writer->setCreator(QStringLiteral("Quenvo"));
    m_writer->setPageLayout(a4Layout(Orientation::Portrait, QMarginsF()));
    m_target = std::make_unique<PainterTarget>(*m_writer);
}

PdfSurface::~PdfSurface()
{
    m_target.reset();
}

double PdfSurface::lineHeight() const
{
    return m_target->lineHeight();
}

double PdfSurface::measureText(const QString &text) const
{
    return m_target->textWidth(text);
}

bool PdfSurface::perform(const PrintStep &step, double &widthOut)
{
    if (!m_out.isWritable()) {
        fail(QStringLiteral("%1 is not open for writing.").arg(m_name));
        return false;
    }
    if (!m_target->apply(step, widthOut)) {
        fail(QStringLiteral("%1: %2").arg(m_name, m_target->detail()));
        return false;
    }
    // A write that failed (a full disk) shows on the file; at the end all of
    // the document must have reached it.
    auto *file = qobject_cast<QFileDevice *>(&m_out);
    if (file && step.kind == PrintStep::Kind::EndDocument && !file->flush() &&
        file->error() == QFileDevice::NoError) {
        fail(QStringLiteral("%1: the document could not be written out.").arg(m_name));
        return false;
    }
    if (file && file->error() != QFileDevice::NoError) {
        fail(QStringLiteral("%1: %2").arg(m_name, file->errorString()));
        return false;
    }
    return true;
}

} // namespace printing
