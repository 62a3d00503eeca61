/*
 * Builds and drives the widgets of one chart inside a form window. The create methods place the
 * scale box, paging and step buttons, and axis labels at twip positions and keep pointers to them;
 * setSurface() then attaches the drawing surface and its context menu. listenToTrendView()
 * forwards TrendView's signals, filtered by this panel's Chart value, to page, label and scale
 * updates. The scale box and step buttons send the user's choices back to TrendView. picture() and
 * render() capture the surface with its labels for the chart menu.
 */
#include "ui/chartpanel.h"

#include "core/scaletable.h"
#include "ui/chartsurface.h"
#include "ui/imagebutton.h"
#include "ui/pictures.h"
#include "ui/twips.h"
#include "ui/uikit.h"

#include "ui/chartmenu.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>

namespace {

// The smallest a Y label's font gets to fit its box.
constexpr double kSmallestLabelPoints = 5.0;

// Shrinks the font in 0.25 pt steps until the text fits the width. It stops the first time the
// size is at or below 5 pt, even if the text is still too wide; from 8 pt that is at most 12
// steps.
QFont fittingFont(const QFont &design, const QString &text, int width)
{
    QFont font = design;
    while (QFontMetrics(font).horizontalAdvance(text) > width && font.pointSizeF() > kSmallestLabelPoints)
        font.setPointSizeF(font.pointSizeF() - 0.25);
    return font;
}

} // namespace

ChartPanel::ChartPanel(Chart chart, SharedState &state, TrendView &trend, QWidget *window)
    : QObject(window), m_chart(chart), m_state(state), m_trend(trend), m_window(window)
{
}

ChoiceComboBox *ChartPanel::createScaleBox(const QRect &geometry)
{
    m_box = new ChoiceComboBox(m_window);
    // Positions are given in twips and converted by twips::rect.
    m_box->setGeometry(twips::rect(geometry.x(), geometry.y(), geometry.width(), geometry.height()));
    m_box->setFont(uikit::sansSerif());
    m_box->setEditText(QString::number(SharedState::kDefaultScale));
    m_box->setAccessibleName(QStringLiteral("full scale"));
    // Typed text counts on Enter and when the box is left.
    connect(m_box->lineEdit(), &QLineEdit::editingFinished, this, &ChartPanel::takeTypedText);
    return m_box;
}

std::array<ImageButton *, 5>
ChartPanel::createPagingButtons(const std::array<int, 5> &lefts, int top, PagingFaces faces,
                                const std::array<std::function<void()>, 5> &clicks)
{
    static const char *const kTips[5] = {"first page", "previous page", "last page", "next page",
                                         "last page"};
    const QCursor hand = pictures::pointingHand();
    std::array<ImageButton *, 5> buttons{};
    for (int i = 0; i < 5; ++i) {
        auto *button = new ImageButton(m_window);
        button->setGeometry(twips::rect(lefts[static_cast<std::size_t>(i)], top, 900, 315));
        button->setFace(pictures::navFace(i + 1));
        button->setToolTip(QString::fromLatin1(kTips[i]));
        button->setCursor(hand);
        // With Hover faces, entering and leaving swap the faces; otherwise pressing and releasing
        // do. Face i + 6 is shown in the active state and face i + 1 at rest.
        const auto second = faces == PagingFaces::Hover ? &ImageButton::entered : &ImageButton::pressed;
        const auto first = faces == PagingFaces::Hover ? &ImageButton::left : &ImageButton::released;
        connect(button, second, this, [button, i] { button->setFace(pictures::navFace(i + 6)); });
        connect(button, first, this, [button, i] { button->setFace(pictures::navFace(i + 1)); });
        connect(button, &ImageButton::clicked, this, clicks[static_cast<std::size_t>(i)]);
        buttons[static_cast<std::size_t>(i)] = button;
    }
    return buttons;
}

std::array<ImageButton *, 2> ChartPanel::createStepButtons(int left, int smallerTop, int largerTop)
{
    const QCursor hand = pictures::pointingHand();
    // Each step button shows its `released` face at rest and its `pressed` face while held; the
    // smaller button uses faces 2 and 3, the larger faces 4 and 1.
    auto make = [&](int top, int released, int pressed, const char *name, void (ChartPanel::*step)()) {
        auto *button = new ImageButton(m_window);
        button->setScaledContents(false);
        button->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        button->setGeometry(twips::rect(left, top, 630, 630));
        button->setFace(pictures::stepFace(released));
        button->setCursor(hand);
        button->setAccessibleName(QString::fromLatin1(name));
        connect(button, &ImageButton::pressed, this,
                [button, pressed] { button->setFace(pictures::stepFace(pressed)); });
        connect(button, &ImageButton::released, this,
                [button, released] { button->setFace(pictures::stepFace(released)); });
        // The click calls the member step function on this panel, which passes the box's current
        // text to TrendView.
        connect(button, &ImageButton::clicked, this, step);
        return button;
    };
    ImageButton *smaller = make(smallerTop, 2, 3, "smaller full scale", &ChartPanel::stepSmaller);
    ImageButton *larger = make(largerTop, 4, 1, "larger full scale", &ChartPanel::stepLarger);
    return {smaller, larger};
}

std::vector<QLabel *> ChartPanel::createYLabels(const std::vector<QRect> &geometry, const QStringList &texts,
                                                const QFont &font, Qt::Alignment alignment)
{
    // Both vectors are sized to the geometry list so that index k pairs a label with texts[k] and
    // its design font. An empty rectangle leaves a nullptr slot, which setYLabels() and
    // chartArea() skip.
    m_yLabels.assign(geometry.size(), nullptr);
    m_yFonts.assign(geometry.size(), font);
    for (std::size_t k = 0; k < geometry.size(); ++k) {
        const QRect &g = geometry[k];
        if (g.isEmpty())
            continue;
        m_yLabels[k] = uikit::makeLabel(m_window, twips::rect(g.x(), g.y(), g.width(), g.height()),
                                        texts.value(static_cast<qsizetype>(k)), font, Qt::black, std::nullopt,
                                        alignment);
    }
    return m_yLabels;
}

QLabel *ChartPanel::createZeroLabel(const QRect &geometry, const QFont &font)
{
    m_zeroLabel = uikit::makeLabel(
        m_window, twips::rect(geometry.x(), geometry.y(), geometry.width(), geometry.height()),
        QStringLiteral("0"), font);
    return m_zeroLabel;
}

std::array<QLabel *, 3> ChartPanel::createXLabels(const std::array<QRect, 3> &geometry, const QFont &font,
                                                  const std::array<Qt::Alignment, 3> &alignments)
{
    static const char *const kDesign[3] = {"1", "50", "100"};
    for (std::size_t i = 0; i < 3; ++i) {
        const QRect &g = geometry[i];
        m_xLabels[i] =
            uikit::makeLabel(m_window, twips::rect(g.x(), g.y(), g.width(), g.height()),
                             QString::fromLatin1(kDesign[i]), font, Qt::black, std::nullopt, alignments[i]);
    }
    return m_xLabels;
}

void ChartPanel::setSurface(ChartSurface *surface, const chart::Geometry &geometry)
{
    m_surface = surface;
    m_geometry = &geometry;
    // The chart's own menu: the right button, the menu key, and Shift+F10
    // while the chart has focus (a click gives it; Tab passes it by).
    surface->setFocusPolicy(Qt::ClickFocus);
    surface->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(surface, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { openMenu(m_surface->mapToGlobal(at)); });
    surface->installEventFilter(this);
}

bool ChartPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_surface && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // The modifiers must be exactly Shift, so Ctrl+Shift+F10 passes through. Returning true
        // consumes the key.
        if (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier) {
            // From the keyboard the menu opens at the centre of the surface.
            openMenu(m_surface->mapToGlobal(m_surface->rect().center()));
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void ChartPanel::openMenu(const QPoint &globalPos)
{
    // Without a registered ChartMenu, the request does nothing.
    if (ChartMenu *menu = ChartMenu::instance())
        menu->popup(*this, globalPos);
}

QRect ChartPanel::chartArea() const
{
    // The area is the union of the surface and every existing label; a null starting rectangle
    // contributes nothing to the union.
    QRect area = m_surface ? m_surface->geometry() : QRect();
    for (const QLabel *label : m_yLabels)
        if (label)
            area |= label->geometry();
    if (m_zeroLabel)
        area |= m_zeroLabel->geometry();
    for (const QLabel *label : m_xLabels)
        if (label)
            area |= label->geometry();
    return area;
}

namespace {

// The cursor line and value box (the surface's children) are hidden while
// the chart is taken, and shown again as they were.
class CursorHidden
{
public:
    // Hides only direct children that are visible relative to the surface and remembers them, so
    // the destructor restores exactly those and children already hidden stay hidden.
    explicit CursorHidden(QWidget *surface)
    {
        if (!surface)
            return;
        for (QWidget *child : surface->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (child->isVisibleTo(surface)) {
                child->setVisible(false);
                m_hidden.push_back(child);
            }
    }
    ~CursorHidden()
    {
        for (QWidget *child : m_hidden)
            child->setVisible(true);
    }
    CursorHidden(const CursorHidden &) = delete;
    CursorHidden &operator=(const CursorHidden &) = delete;

private:
    std::vector<QWidget *> m_hidden;
};

} // namespace

QImage ChartPanel::picture() const
{
    const CursorHidden hidden(m_surface);
    // The window is grabbed over the chart area only, and the result is converted to RGB32 so the
    // image carries no alpha channel.
    return m_window->grab(chartArea()).toImage().convertToFormat(QImage::Format_RGB32);
}

void ChartPanel::render(QPainter &painter) const
{
    const CursorHidden hidden(m_surface);
    const QRect area = chartArea();
    // The area's top-left is drawn at the painter's origin, matching the SVG view box and PDF page
    // that writeChart() sizes to chartArea().
    m_window->render(&painter, QPoint(), QRegion(area),
                     QWidget::DrawWindowBackground | QWidget::DrawChildren);
}

void ChartPanel::fillScaleList()
{
    // Adding the items can change the edit text; clearing the selection and restoring the earlier
    // text keeps what the user saw.
    const QString text = m_box->currentText();
    m_box->addItems(scales::choices());
    m_box->setCurrentIndex(-1);
    m_box->setEditText(text);
}

void ChartPanel::listenToTrendView()
{
    connect(&m_trend, &TrendView::pageShown, this, [this](Chart chart, const std::array<QString, 3> &labels) {
        if (chart == m_chart)
            showPage(labels);
    });
    connect(&m_trend, &TrendView::redrawRequested, this, [this](Chart chart) {
        if (chart == m_chart)
            redraw();
    });
    connect(&m_trend, &TrendView::scaleLabelsChanged, this,
            [this](Chart chart, const QStringList &labels, bool redrawToo) {
                if (chart != m_chart)
                    return;
                setYLabels(labels);
                if (redrawToo)
                    redraw();
            });
    connect(&m_trend, &TrendView::scaleTextHandedOver, this, [this](Chart to, const QString &text) {
        if (to == m_chart)
            setScaleText(text);
    });
}

void ChartPanel::showScaleInForce()
{
    // When the box already shows the scale in force, the Y labels are left as they are.
    const QString text = m_trend.scaleText();
    if (m_box->currentText() == text)
        return;
    setScaleText(text);
    QStringList labels;
    // The display chart has 8 Y labels and the graph chart 17, both derived from the shared
    // gGraphScale.
    if (m_chart == Chart::Display) {
        const std::array<QString, 8> y = scales::displayLabels(m_state.gGraphScale);
        labels = QStringList(y.begin(), y.end());
    } else {
        const std::array<QString, 17> y = scales::graphLabels(m_state.gGraphScale);
        labels = QStringList(y.begin(), y.end());
    }
    setYLabels(labels);
}

void ChartPanel::paint()
{
    chart::drawChart(*m_surface, *m_geometry, m_state);
}

void ChartPanel::redraw()
{
    m_surface->setBackColor(uikit::bgr(chart::kBackColor));
    paint();
}

void ChartPanel::showPage(const std::array<QString, 3> &xLabels)
{
    for (std::size_t i = 0; i < xLabels.size(); ++i)
        m_xLabels[i]->setText(xLabels[i]);
    redraw();
}

void ChartPanel::setYLabels(const QStringList &labels)
{
    // The loop covers the shorter of the two lists, so extra texts or extra labels are ignored.
    for (std::size_t k = 0; k < m_yLabels.size() && k < static_cast<std::size_t>(labels.size()); ++k) {
        QLabel *label = m_yLabels[k];
        if (!label)
            continue;
        const QString &text = labels[static_cast<qsizetype>(k)];
        // Fitting always starts from the design font, so a short text regains the full size after
        // a long one had shrunk it.
        label->setFont(fittingFont(m_yFonts[k], text, label->width()));
        label->setText(text);
    }
}

void ChartPanel::setScaleText(const QString &text)
{
    // An exact, case-sensitive match selects the list item. The edit text is set in every case, so
    // a typed value not in the list still shows.
    const int index = m_box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        m_box->setCurrentIndex(index);
    m_box->setEditText(text);
}

void ChartPanel::applyBoxText()
{
    m_trend.chooseScale(m_chart, m_box->currentText());
}

void ChartPanel::takeTypedText()
{
    // Sending only text that differs from the scale in force keeps focus loss and Enter on an
    // unchanged box from reapplying the scale.
    if (m_box->currentText() != m_trend.scaleText())
        applyBoxText();
}

void ChartPanel::stepSmaller()
{
    // The flag gives the direction: false steps to a smaller full scale, true (in stepLarger) to a
    // larger one, starting from the box's current text.
    m_trend.stepScale(m_chart, m_box->currentText(), false);
}

void ChartPanel::stepLarger()
{
    m_trend.stepScale(m_chart, m_box->currentText(), true);
}
