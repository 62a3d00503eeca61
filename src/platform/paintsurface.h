#pragma once

#include "core/printsurface.h"

#include <QFont>
#include <QPageLayout>
#include <QPen>
#include <QString>
#include <memory>

class QIODevice;
class QPagedPaintDevice;
class QPainter;
class QPdfWriter;

// Reports on Qt's paged paint devices, with Qt Gui alone: a painter adapter
// that maps twips onto the device's resolution ("Arial" falls back to
// Liberation Sans, and a text's top-left corner stands at the position:
// baseline = top + the font's ascent), and the PDF surface over it. The
// printer surface (Qt PrintSupport) builds on the same adapter.
namespace printing {

inline constexpr double kTwipsPerInch = 1440.0;

// The font of a report text in twips (a point is 20 twips).
QFont twipsFont(const TextFont &font);
// A4 in the orientation, with these margins in millimetres.
QPageLayout a4Layout(Orientation orientation, const QMarginsF &margins);

// Draws steps on a paged paint device. The painter begins at the first
// drawing step, after the page settings are in place.
class PainterTarget
{
public:
    explicit PainterTarget(QPagedPaintDevice &device);
    ~PainterTarget();

    // Carries out a step; false with detail() set when it failed.
    bool apply(const PrintStep &step, double &widthOut);
    // Line height of the current font, in twips.
    double lineHeight() const;
    double textWidth(const QString &text) const;
    // Ends painting: the document is complete. False when the device refused.
    bool end();
    // Ends painting without counting it as a complete document (an
    // unfinished one, to be thrown away by the owner).
    void abandon();
    bool active() const;
    const QString &detail() const { return m_detail; }

    // A dotted line's dots and gaps, in twips.
    static constexpr double kDotTwips = 20;
    static constexpr double kDotGapTwips = 40;

private:
    QPen pen() const;
    bool ensureBegun();
    void applyLayout();
    void applyFont();

    QPagedPaintDevice &m_device;
    std::unique_ptr<QPainter> m_painter;
    double m_scale = 1.0; // device units per twip
    Orientation m_orientation = Orientation::Portrait;
    TextFont m_font;
    TextFont m_metricsFont;
    bool m_haveMetrics = false;
    QFont m_qfont;
    double m_ascent = 0;
    double m_lineSpacing = 0;
    bool m_painterHasFont = false;
    bool m_dotted = false;
    bool m_fill = false;
    bool m_begun = false;
    QString m_detail;
};

// A PDF written to `out` at 1440 dots per inch (device units are twips),
// A4 with no margins: positions are measured from the paper's corner.
class PdfSurface : public PrintSurface
{
public:
    // `out` must be open for writing and outlive the surface; `name` names it
    // in failure details.
    PdfSurface(QIODevice &out, const QString &name, const QString &title);
    ~PdfSurface() override;

protected:
    bool perform(const PrintStep &step, double &widthOut) override;
    double lineHeight() const override;
    double measureText(const QString &text) const override;

private:
    QIODevice &m_out;
    QString m_name;
    std::unique_ptr<QPdfWriter> m_writer;
    std::unique_ptr<PainterTarget> m_target;
};

} // namespace printing
