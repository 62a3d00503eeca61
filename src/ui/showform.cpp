/*
 * Builds the meter window from fixed-place child widgets over one background picture and keeps
 * them in step with readings, extremes and the trend chart. The constructor creates the LCD, bar
 * graph, controls, chart and scale buttons in that order. Form_Load then fixes the size and shifts
 * the axis labels, and only after that does the window start listening to the trend view. Chart
 * drawing, the scale box, the axis labels and the step and paging buttons are delegated to a
 * ChartPanel that shares the SharedState and TrendView references. Readings arrive through
 * showReading, showExtremes and updateBarGraph, while applyOnlineLook and applyOfflineLook switch
 * between the OFFLINE caption and the live read-out.
 */
#include "ui/showform.h"

#include "core/bargraph.h"
#include "core/chartpath.h"
#include "core/reading.h"
#include "core/recordassembler.h"
#include "core/scaletable.h"
#include "ui/chartpanel.h"
#include "ui/chartsurface.h"
#include "ui/imagebutton.h"
#include "ui/pictures.h"
#include "ui/twips.h"
#include "ui/uikit.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>

#include <optional>

namespace {

using uikit::bgr;
using uikit::designFont;
using uikit::makeLabel;
using uikit::sansSerif;

const QColor kWindowText = Qt::black;       // system colour 8
const QColor kWindowBackground = Qt::white; // system colour 5
const QColor kYellow = bgr(65535);
const QColor kDarkRed = bgr(192);
const QColor kCursorBlue = bgr(12582912);

// A solid bar in the window-text colour (bar segments, minus sign).
QWidget *makeBar(QWidget *parent, const QRect &geometry)
{
    // A plain widget with an auto-filled background becomes a filled rectangle in its palette's
    // Window colour. Without setAutoFillBackground the colour set below would never be painted.
    auto *bar = new QWidget(parent);
    bar->setGeometry(geometry);
    bar->setAutoFillBackground(true);
    QPalette pal = bar->palette();
    pal.setColor(QPalette::Window, kWindowText);
    bar->setPalette(pal);
    return bar;
}

// Bar segment i: 120 twips apart from x = 1080; long ticks every tenth,
// medium ticks every fifth segment.
QRect segmentGeometry(int i)
{
    constexpr int kTop = 2520;
    // Segments 0, 10, 20, 30 and 40 reach 2760 (long ticks), segments 5, 15, 25 and 35 reach 2700,
    // and every other segment stops at 2640. All ticks share the same top, so they grow downward.
    const int bottom = i % 10 == 0 ? 2760 : (i % 5 == 0 ? 2700 : 2640);
    // For example, segment 40 sits at 1080 + 120 * 40 = 5880 twips. Each segment is 2 pixels wide
    // whatever the twip scale, and its height is taken as the difference of the converted edges so
    // that rounding matches.
    const int x = twips::px(1080 + 120 * i);
    return {x, twips::px(kTop), 2, twips::px(bottom) - twips::px(kTop)};
}

// These are the design tops of Label8[0..7] and the twips Form_Load adds to each. The two arrays
// must stay index-aligned with each other and with Label8.
constexpr int kLabel8DesignTops[8] = {4680, 5040, 5400, 5760, 6480, 6840, 7200, 7680};
constexpr int kLabel8Moves[8] = {20, 50, 55, 80, 100, 120, 130, 30};
// This is Label6's design top and the offset Form_Load later adds to it.
constexpr int kLabel6DesignTop = 6120;
constexpr int kLabel6Move = 80;

} // namespace

ShowForm::ShowForm(SharedState &state, TrendView &trend, QWidget *parent)
    : QWidget(parent), m_state(state), m_trend(trend), m_background(pictures::showBackground())
{
    setWindowTitle(QStringLiteral("Form1"));
    // The background picture covers the whole window: nothing under it is painted.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The panel must exist before the create* helpers, because they ask it for the scale box, the
    // paging and step buttons, the axis labels and the chart surface.
    m_panel = new ChartPanel(TrendView::Chart::Display, state, trend, this);
    createLcd();
    createBarGraph();
    createControls();
    createChart();
    createScaleButtons();
    // This runs only after every widget exists, because it paints the chart and moves Label6 and
    // the Y labels.
    Form_Load();
    listenToTrendView();
}

// The trend view's announcements for the display chart.
void ShowForm::listenToTrendView()
{
    m_panel->listenToTrendView();
}

void ShowForm::createLcd()
{
    // "OFFLINE" and the digits occupy the same place; the online and offline looks show only one
    // of them at a time.
    Label5 = makeLabel(this, twips::rect(960, 720, 5535, 1695), QStringLiteral("OFFLINE"),
                       designFont(QStringLiteral("Franklin Gothic Book"), 72, true), kDarkRed);
    Label4 = makeLabel(this, twips::rect(120, 840, 6615, 1455), QStringLiteral("0.0000"),
                       designFont(QStringLiteral("Arial"), 72));
    Label4->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // The digits stay hidden until applyOnlineLook shows them.
    Label4->setVisible(false);
    // The digits change with every reading: they paint the picture under
    // them themselves (see eventFilter) instead of having the window repaint
    // it. The only element under them, "OFFLINE", is never shown with them.
    Label4->setAttribute(Qt::WA_OpaquePaintEvent);
    // The filter routes Label4's paint events through eventFilter, which paints the background
    // piece first.
    Label4->installEventFilter(this);
    Label2 = makeLabel(this, twips::rect(0, 360, 4455, 255), QString(), sansSerif(), kYellow);
    Label2->setVisible(false);
    Label1 = makeLabel(this, twips::rect(1440, 765, 855, 255), QString(), sansSerif());
    Label16 = makeLabel(this, twips::rect(2400, 765, 585, 240), QStringLiteral("TRMS"), sansSerif(),
                        Qt::white, kWindowText);
    Label16->setVisible(false);
    Label3 = makeLabel(this, twips::rect(4200, 765, 1335, 255), RecordAssembler::kUnitStartText, sansSerif());
    Label3->setVisible(false);
    // A bold capital delta serves as the relative-mode annunciator.
    rellabel = makeLabel(this, twips::rect(840, 1200, 375, 375), QString(QChar(0x0394)),
                         designFont(QStringLiteral("Arial"), 14.25, true));
    rellabel->setVisible(false);
    holdlabel = makeLabel(this, twips::rect(3600, 2280, 735, 255), QStringLiteral("HOLD"), sansSerif());
    holdlabel->setVisible(false);
    Picture7 = new QLabel(this);
    Picture7->setGeometry(twips::rect(6840, 2280, 495, 255));
    Picture7->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Picture7->setPixmap(pictures::diodeSymbol());
    Picture7->setVisible(false);
    // Unlike most LCD captions, the range caption starts out visible.
    rangelabel = makeLabel(this, twips::rect(0, 3120, 3375, 255), QString(), sansSerif(), kYellow);
}

void ShowForm::createBarGraph()
{
    // Every segment starts hidden and is shown by setBarScaleVisible or updateBarGraph.
    for (int i = 0; i < kBarSegments; ++i) {
        Lineshow[static_cast<std::size_t>(i)] = makeBar(this, segmentGeometry(i));
        Lineshow[static_cast<std::size_t>(i)]->setVisible(false);
    }
    // These labels read 0, 10, 20, 30, 40 under the long ticks. The empty QSize lets adjustSize
    // fit each label to its text.
    constexpr int kNumberLefts[5] = {1035, 2220, 3420, 4605, 5805};
    for (int i = 0; i < 5; ++i) {
        auto *label = makeLabel(this, QRect(twips::point(kNumberLefts[i], 2880), QSize()),
                                QString::number(10 * i), sansSerif());
        label->adjustSize();
        labelline[static_cast<std::size_t>(i)] = label;
    }
    // Four small boxes sit between the number labels, under the medium ticks.
    constexpr int kMarkLefts[4] = {1665, 2865, 4065, 5265};
    for (int i = 0; i < 4; ++i) {
        auto *mark = new QFrame(this);
        mark->setFrameStyle(QFrame::Box | QFrame::Plain);
        mark->setLineWidth(1);
        QPalette pal = mark->palette();
        pal.setColor(QPalette::WindowText, kWindowText);
        mark->setPalette(pal);
        mark->setGeometry(twips::rect(kMarkLefts[i], 2880, 60, 255));
        Shapeline[static_cast<std::size_t>(i)] = mark;
    }
    // From (720, 2580) to (960, 2580), 2 pixels thick.
    LineHH = makeBar(this, QRect(twips::px(720), twips::px(2580) - 1, twips::px(960) - twips::px(720), 2));
    LineHH->setVisible(false);
}

void ShowForm::createControls()
{
    Label10 = makeLabel(this, twips::rect(480, 3645, 405, 240), QStringLiteral("MIN:"), sansSerif(),
                        kWindowText, kWindowBackground);
    TextMIN = new QLineEdit(QStringLiteral("0"), this);
    TextMIN->setGeometry(twips::rect(960, 3600, 1695, 285));
    TextMIN->setFont(sansSerif());
    Label11 = makeLabel(this, twips::rect(2760, 3645, 465, 240), QStringLiteral("MAX:"), sansSerif(),
                        kWindowText, kWindowBackground);
    TextMAX = new QLineEdit(QStringLiteral("0"), this);
    TextMAX->setGeometry(twips::rect(3240, 3600, 1695, 285));
    TextMAX->setFont(sansSerif());
    Command1 = new QPushButton(QStringLiteral("RESET"), this);
    Command1->setGeometry(twips::rect(5040, 3600, 975, 300));
    Command1->setFont(designFont(QStringLiteral("MS Serif"), 9.75));
    connect(Command1, &QPushButton::clicked, this, &ShowForm::Command1_Click);
    TextMIN->setAccessibleName(QStringLiteral("MIN"));
    TextMAX->setAccessibleName(QStringLiteral("MAX"));

    // Slot 8 of Label8 holds the "Y:" caption; slots 0..7 are filled from the panel's Y labels in
    // createChart.
    Label8[8] =
        makeLabel(this, twips::rect(240, 3960, 255, 255), QStringLiteral("Y:"), sansSerif(9.75, true));
    Combo1 = m_panel->createScaleBox(QRect(600, 3960, 1095, 315));
    connect(Combo1, &ChoiceComboBox::listChosen, this, &ShowForm::Combo1_Click);

    // The five lefts pair with the five callbacks in order, so the first button pages to the first
    // page and the last to the newest.
    navButtons = m_panel->createPagingButtons(
        {1800, 2760, 3720, 4680, 5640}, 3960, ChartPanel::PagingFaces::Hover,
        {[this] { Picture2_Click(); }, [this] { Picture3_Click(); }, [this] { Picture4_Click(); },
         [this] { Picture5_Click(); }, [this] { Picture6_Click(); }});
}

void ShowForm::createChart()
{
    // A 2-pixel sunken border around a 405 x 245 drawing area: 409 x 249 outside.
    Picture1 = new ChartSurface(QSize(405, 245), 2, this);
    Picture1->move(twips::point(600, 4440));
    // This sets the surface's fill colour from the chart's trace red.
    Picture1->setFillColor(bgr(chart::kTraceRed));
    // From here on, the panel draws onto this surface using the display chart's geometry.
    m_panel->setSurface(Picture1, chart::Geometry::display());
    connect(Picture1, &ChartSurface::pointerMoved, this,
            [this](QPointF p) { Picture1_MouseMove(p.x(), p.y()); });
    // Leaving the surface feeds (-1, -1) into the same handler rather than using a separate hide
    // path.
    connect(Picture1, &ChartSurface::pointerLeft, this, [this] { Picture1_MouseMove(-1, -1); });

    // The cursor runs from y = 0 to 248, clipped to the drawing area.
    Line1 = uikit::makeCursorLine(
        Picture1,
        QRect(Picture1->origin() + QPoint(twips::px(4080), 0),
              QSize(1, std::min(chart::Geometry::display().cursorBottom + 1, Picture1->scaleHeight()))),
        kCursorBlue);
    // The value box is a child of the chart surface, so its design rectangle is shifted by the
    // surface's origin, which lies inside the border.
    const QRect box = twips::rect(480, 1440, 1485, 390);
    Label12 = makeLabel(Picture1, box.translated(Picture1->origin()), QStringLiteral("0000"), sansSerif(13.5),
                        kWindowText, kWindowBackground);
    // The value box follows the pointer. Without this attribute, moves over the box would go to
    // the label instead of the surface, and the read-out would stop tracking.
    Label12->setAttribute(Qt::WA_TransparentForMouseEvents);
    Label12->setVisible(false);

    const QFont axisFont = sansSerif(8.25, true);
    // The Y labels start with the default scale's texts until setScaleLabels replaces them.
    const std::array<QString, 8> design = scales::displayLabels(SharedState::kDefaultScale);
    std::vector<QRect> tops;
    for (int top : kLabel8DesignTops)
        tops.emplace_back(0, top, 615, 255);
    const std::vector<QLabel *> yLabels = m_panel->createYLabels(
        tops, QStringList(design.begin(), design.end()), axisFont, Qt::AlignHCenter | Qt::AlignTop);
    // Only Label8[0..7] are filled here; Label8[8] keeps the "Y:" caption.
    std::copy(yLabels.begin(), yLabels.end(), Label8.begin());
    Label6 = m_panel->createZeroLabel(QRect(360, kLabel6DesignTop, 135, 255), axisFont);
    // The last X label is right-aligned, so its text ends at the chart's right edge.
    Label7 = m_panel->createXLabels(
        {QRect(600, 8160, 855, 255), QRect(3600, 8160, 855, 255), QRect(6000, 8160, 735, 255)}, axisFont,
        {Qt::AlignLeft | Qt::AlignTop, Qt::AlignLeft | Qt::AlignTop, Qt::AlignRight | Qt::AlignTop});

    Label9 = makeLabel(this, twips::rect(480, 8400, 615, 255), QStringLiteral("FUN:"), sansSerif());
    Label14 = makeLabel(this, twips::rect(1080, 8400, 3135, 255), QString(), sansSerif());
    Label13 = makeLabel(this, twips::rect(3960, 8400, 735, 255), QStringLiteral("TIME:"), sansSerif());
    Label15 = makeLabel(this, twips::rect(4560, 8400, 2775, 255), QString(), sansSerif());
}

void ShowForm::createScaleButtons()
{
    const QCursor hand = pictures::pointingHand();
    // The lambda holds the cursor by reference, so it may only be called inside this function.
    auto makeButton = [this, &hand](int top, const QPixmap &face) {
        auto *button = new ImageButton(this);
        button->setScaledContents(false);
        button->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        button->setGeometry(twips::rect(6780, top, 630, 630));
        button->setFace(face);
        button->setCursor(hand);
        return button;
    };
    Image1 = makeButton(5040, pictures::magnifier());
    Image1->setAccessibleName(QStringLiteral("open the graph window"));
    connect(Image1, &ImageButton::clicked, this, &ShowForm::Image1_Click);
    // The step buttons show their pressed faces (Image2_MouseDown ...) themselves.
    const std::array<ImageButton *, 2> steps = m_panel->createStepButtons(6780, 5760, 6480);
    Image2 = steps[0];
    Image3 = steps[1];
}

void ShowForm::Form_Load()
{
    // Position and size are given in pixels, not twips, and the fixed size stops the form from
    // being resized.
    move(0, 40);
    setFixedSize(500, 600);
    // The first drawing of the chart happens here, before any trend-view announcement arrives.
    Picture1_Paint();
    // For example, Label6 moves from design top 6120 to 6120 + 80 = 6200 twips; its x stays the
    // same.
    Label6->move(Label6->x(), twips::px(kLabel6DesignTop + kLabel6Move));
    for (int i = 0; i < 8; ++i) {
        QLabel *label = Label8[static_cast<std::size_t>(i)];
        // For example, Label8[0] ends at 4680 + 20 = 4700 twips, and Label8[7] at 7680 + 30 =
        // 7710.
        label->move(label->x(), twips::px(kLabel8DesignTops[i] + kLabel8Moves[i]));
    }
    // Filling an editable combo box selects its first entry: clear the
    // selection and keep the design text.
    m_panel->fillScaleList();
}

void ShowForm::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The whole picture is drawn at the origin with no clipping. WA_OpaquePaintEvent relies on it
    // covering the window, or stale pixels would show through.
    p.drawPixmap(0, 0, m_background);
}

// The digits' background: their part of the window's picture, painted
// before the label draws its text.
bool ShowForm::eventFilter(QObject *watched, QEvent *event)
{
    // Only paint events of the digits are handled here; every other event passes straight to the
    // base class.
    if (watched == Label4 && event->type() == QEvent::Paint) {
        const QRect area = static_cast<QPaintEvent *>(event)->rect();
        QPainter p(Label4);
        // The source rectangle is the damaged area shifted by the label's position in the window.
        // For example, an area of (0,0,10,10) on a label at (8,56) copies the picture's
        // (8,56,10,10).
        p.drawPixmap(area, m_background, area.translated(Label4->pos()));
    }
    // The base class returns false here, so the label's own paint still runs and draws the digits
    // over the copied background.
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------- bar graph

void ShowForm::updateBarGraph(double fullScale, double value, bool overRange)
{
    // All the scale and segment arithmetic happens in computeBarUpdate, which formats with the
    // default locale.
    const BarUpdate update = computeBarUpdate(fullScale, value, overRange, QLocale());
    for (std::size_t i = 0; i < update.scaleLabels.size(); ++i) {
        // Scale texts go into labelline from index 1 onward, so labelline[0] keeps its "0".
        labelline[i + 1]->setText(update.scaleLabels[i]);
        labelline[i + 1]->adjustSize();
    }
    LineHH->setVisible(update.minusShown);
    // When litThrough is empty, the segments keep whatever visibility they already had.
    if (update.litThrough) {
        for (int i = 0; i < kBarSegments; ++i)
            Lineshow[static_cast<std::size_t>(i)]->setVisible(i <= *update.litThrough);
    }
}

// ----------------------------------------------------------------- reading

void ShowForm::showReading(const Reading &r)
{
    // Annunciators; the diode symbol only in diode mode.
    holdlabel->setVisible(r.hold);
    rellabel->setVisible(r.rel);
    // The diode symbol is hidden first and shown again only when the reading asks for it, so each
    // reading decides afresh.
    Picture7->setVisible(false);
    // Captions the reading sets; unset ones stay as they are.
    if (r.functionCaption)
        Label2->setText(*r.functionCaption);
    if (r.couplingCaption)
        Label1->setText(*r.couplingCaption);
    if (r.trmsShown)
        Label16->setVisible(*r.trmsShown);
    if (r.rangeCaption)
        rangelabel->setText(*r.rangeCaption);
    if (r.diodeSymbolShown)
        Picture7->setVisible(true);
    if (r.unitCaption)
        Label3->setText(*r.unitCaption);
    // The digits are set by every reading, unlike the optional captions above.
    Label4->setText(r.displayText);
}

void ShowForm::showExtremes(SharedState::ExtremesChange change, const QString &text)
{
    // When both extremes change, both boxes receive the same text.
    if (change.maxChanged)
        TextMAX->setText(text);
    if (change.minChanged)
        TextMIN->setText(text);
}

// ------------------------------------------------------------------- looks

void ShowForm::applyOfflineLook()
{
    Label5->setVisible(true);
    // Hold, relative and diode annunciators and the MIN/MAX controls are not in this list, so they
    // keep their current visibility.
    for (QWidget *w :
         std::initializer_list<QWidget *>{Label2, rangelabel, Label1, Label16, Label3, Label4, LineHH})
        w->setVisible(false);
    setBarScaleVisible(false);
}

void ShowForm::applyOnlineLook()
{
    Label5->setVisible(false);
    // The minus sign LineHH is left out here; updateBarGraph alone decides whether it shows.
    for (QWidget *w : std::initializer_list<QWidget *>{Label2, rangelabel, Label3, Label4, Label10, Label11,
                                                       TextMAX, TextMIN, Label1, Label16, Command1})
        w->setVisible(true);
    // This shows all segments until the next updateBarGraph that carries a lit-through index.
    setBarScaleVisible(true);
}

void ShowForm::setBarScaleVisible(bool visible)
{
    for (QLabel *w : labelline)
        w->setVisible(visible);
    for (QWidget *w : Shapeline)
        w->setVisible(visible);
    for (QWidget *w : Lineshow)
        w->setVisible(visible);
}

// ------------------------------------------------------------------- chart

void ShowForm::Picture1_Paint()
{
    m_panel->paint();
}

void ShowForm::redrawChart()
{
    m_panel->redraw();
}

void ShowForm::showPage(const std::array<QString, 3> &xLabels)
{
    m_panel->showPage(xLabels);
}

void ShowForm::Picture2_Click()
{
    m_trend.firstPage(TrendView::Chart::Display);
}
void ShowForm::Picture3_Click()
{
    m_trend.previousPage(TrendView::Chart::Display);
}
void ShowForm::Picture4_Click()
{
    m_trend.newestPage(TrendView::Chart::Display);
}
void ShowForm::Picture5_Click()
{
    m_trend.nextPage(TrendView::Chart::Display);
}
void ShowForm::Picture6_Click()
{
    m_trend.newestPage(TrendView::Chart::Display);
}

void ShowForm::Picture1_MouseMove(double x, double y)
{
    // The drawing area's size bounds both the hit test and the placement of the value box.
    const QSize area = Picture1->drawingArea();
    const chart::CursorReadout readout =
        chart::readCursor(chart::Geometry::display(), m_state, x, y, {area.width(), area.height()});
    // Outside the chart, the cursor line and value box are hidden and all three read-out texts are
    // emptied.
    if (!readout.inside) {
        Line1->setVisible(false);
        Label12->clear();
        Label14->clear();
        Label15->clear();
        Label12->setVisible(false);
        return;
    }
    const chart::Geometry &g = chart::Geometry::display();
    Line1->setVisible(true);
    Label12->setVisible(true);
    // The box sits at the pointer plus the display geometry's offset and is pushed back inside the
    // drawing area when it would stick out.
    const int left = chart::pushInside(readout.pointer.x + g.boxOffsetX, Label12->width(), area.width());
    const int top = chart::pushInside(readout.pointer.y + g.boxOffsetY, Label12->height(), area.height());
    // readCursor works in drawing-area pixels; adding the surface origin converts them to child
    // coordinates inside the border.
    Label12->move(Picture1->origin() + QPoint(left, top));
    Line1->move(Picture1->origin() + QPoint(readout.lineX, 0));
    Label12->setText(readout.valueText);
    Label14->setText(readout.functionText);
    Label15->setText(readout.timeText);
}

// ------------------------------------------------------- MAX/MIN and scale

void ShowForm::Command1_Click()
{
    // The boxes are zeroed before the shared extremes are reset, so the next reading starts the
    // read-out afresh.
    TextMAX->setText(QStringLiteral("0"));
    TextMIN->setText(QStringLiteral("0"));
    m_state.resetExtremes();
}

void ShowForm::setScaleText(const QString &text)
{
    m_panel->setScaleText(text);
}

void ShowForm::setScaleLabels(const QStringList &labels)
{
    m_panel->setYLabels(labels);
}

void ShowForm::Combo1_Clicktwo()
{
    m_panel->applyBoxText();
}

// This applies the same panel call as Combo1_Clicktwo.
void ShowForm::Combo1_Click()
{
    m_panel->applyBoxText();
}

void ShowForm::Image2_Click()
{
    m_panel->stepSmaller();
}

void ShowForm::Image3_Click()
{
    m_panel->stepLarger();
}

void ShowForm::Image2_MouseDown()
{
    // The Image2 and Image3 handlers each swap one face of the step button; none of them changes
    // the scale.
    Image2->setFace(pictures::stepFace(3));
}
void ShowForm::Image2_MouseUp()
{
    Image2->setFace(pictures::stepFace(2));
}
void ShowForm::Image3_MouseDown()
{
    Image3->setFace(pictures::stepFace(1));
}
void ShowForm::Image3_MouseUp()
{
    Image3->setFace(pictures::stepFace(4));
}

void ShowForm::Image1_Click()
{
    // The graph window opens with whatever text the scale box currently shows, even if it has not
    // been applied.
    m_trend.openGraph(Combo1->currentText());
}
