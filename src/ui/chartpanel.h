#pragma once

#include "core/chartpath.h"
#include "core/sharedstate.h"
#include "core/trendview.h"

#include <QFont>
#include <QImage>
#include <QObject>
#include <QRect>
#include <QStringList>
#include <array>
#include <functional>
#include <vector>

class QLabel;
class QPainter;
class QWidget;
class ChartSurface;
class ChoiceComboBox;
class ImageButton;

// What both trend charts have around them: the scale box with its two step
// buttons, the five paging buttons, the axis labels, and the chart's redraw
// on the trend view's announcements. Each window makes the elements at its
// own geometry (twips) and in its own order, which is its tab order; the
// elements are the window's children. The box's typed text is taken on
// Enter, on leaving the box and by the step and graph buttons; text the
// trend view refuses is replaced by the scale in force.
class ChartPanel : public QObject
{
    Q_OBJECT
public:
    using Chart = TrendView::Chart;
    // How the paging buttons show their second face: under the pointer, or
    // while pressed.
    enum class PagingFaces { Hover, Press };

    ChartPanel(Chart chart, SharedState &state, TrendView &trend, QWidget *window);

    ChoiceComboBox *createScaleBox(const QRect &geometry);
    std::array<ImageButton *, 5> createPagingButtons(const std::array<int, 5> &lefts, int top,
                                                     PagingFaces faces,
                                                     const std::array<std::function<void()>, 5> &clicks);
    // The step buttons (40 x 40 faces at `left`, `smallerTop` and `largerTop`).
    std::array<ImageButton *, 2> createStepButtons(int left, int smallerTop, int largerTop);
    // Y labels top to bottom at their geometry; an empty rectangle leaves a
    // null entry (the graph window's "Y:" caption stands there).
    std::vector<QLabel *> createYLabels(const std::vector<QRect> &geometry, const QStringList &texts,
                                        const QFont &font, Qt::Alignment alignment);
    QLabel *createZeroLabel(const QRect &geometry, const QFont &font);
    std::array<QLabel *, 3> createXLabels(const std::array<QRect, 3> &geometry, const QFont &font,
                                          const std::array<Qt::Alignment, 3> &alignments);
    void setSurface(ChartSurface *surface, const chart::Geometry &geometry);

    // Fills the box's list, keeping its text and selecting no entry.
    void fillScaleList();
    // From here on the chart follows the trend view's announcements for it.
    void listenToTrendView();
    // The box and Y labels show the scale in force (a window made after a change).
    void showScaleInForce();

    // Draws the chart without erasing it; erases and draws it.
    void paint();
    void redraw();
    // A new trend window: the X labels, then the chart redrawn.
    void showPage(const std::array<QString, 3> &xLabels);
    // Y labels top to bottom; a label too wide for its box at its design
    // font is drawn smaller, never cut.
    void setYLabels(const QStringList &labels);
    // Puts a scale text into the box (marking its list entry) without applying it.
    void setScaleText(const QString &text);

    // The box's text applied (a list choice, or the typed text taken).
    void applyBoxText();
    // The step buttons' work.
    void stepSmaller();
    void stepLarger();

    Chart chart() const { return m_chart; }
    QWidget *window() const { return m_window; }
    ChartSurface *surface() const { return m_surface; }
    // The chart as it is shown: the surface with its axis labels, in the
    // window's coordinates.
    QRect chartArea() const;
    // The chart area as on screen, the cursor hidden.
    QImage picture() const;
    // The same onto another device (a PDF, an SVG), from its origin.
    void render(QPainter &painter) const;
    // The chart's menu at a global position (the program's ChartMenu).
    void openMenu(const QPoint &globalPos);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void takeTypedText();

    Chart m_chart;
    SharedState &m_state;
    TrendView &m_trend;
    QWidget *m_window;
    ChoiceComboBox *m_box = nullptr;
    ChartSurface *m_surface = nullptr;
    const chart::Geometry *m_geometry = nullptr;
    std::vector<QLabel *> m_yLabels;
    std::vector<QFont> m_yFonts;
    std::array<QLabel *, 3> m_xLabels{};
    QLabel *m_zeroLabel = nullptr;
};
