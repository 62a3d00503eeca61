/*
 * Builds the graph window and the host that hands it out. The constructor creates a ChartPanel
 * first and makes every scale, paging, step and axis element through it; afterwards the panel does
 * the chart's painting, scale handling and trend-view listening, so most slots here only forward
 * to it or to the TrendView for the graph chart. The cursor read-out is worked out in this file: a
 * line and three labels are placed over the ChartSurface from chart::readCursor's result.
 * GraphWindowHost builds the window lazily once a trend view is attached and tracks it through a
 * QPointer, which goes null when the window deletes itself on close.
 */
#include "ui/graphform.h"

#include "core/chartpath.h"
#include "core/scaletable.h"
#include "ui/chartpanel.h"
#include "ui/chartsurface.h"
#include "ui/imagebutton.h"
#include "ui/pictures.h"
#include "ui/twips.h"
#include "ui/uikit.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>

#include <optional>

namespace {

using uikit::bgr;
using uikit::makeLabel;
using uikit::sansSerif;

const QColor kWindowBack = bgr(12632256);    // 0xC0C0C0
const QColor kCursorBlue = bgr(16711680);    // 0xFF0000
const QColor kMenuBackground(240, 240, 240); // system colour 4
const QColor kWindowBackground = Qt::white;  // system colour 5

// The chart's drawing area inside its 2-pixel border.
constexpr QSize kDrawingArea(703, 492);
constexpr int kBorder = 2;

// A read-out label inside the chart: 13.5 pt bold, black text, single border.
QLabel *makeReadoutLabel(QWidget *chart, const QRect &geometry, QColor back)
{
    QLabel *label =
        makeLabel(chart, geometry, QStringLiteral("0000"), sansSerif(13.5, true), Qt::black, back);
    label->setFrameShape(QFrame::Box);
    label->setLineWidth(1);
    // The label is a child of the chart surface and lets mouse events through, so the pointer
    // moving over a read-out label still reaches Picture1 and keeps the read-out updating.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setVisible(false);
    return label;
}

} // namespace

GraphForm::GraphForm(SharedState &state, TrendView &trend, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_state(state), m_trend(trend)
{
    // Closing deletes the window. GraphWindowHost's QPointer then reads null, and the next
    // instance() builds a fresh window.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Graph"));
    setFixedSize(kClientWidth, kClientHeight);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, kWindowBack);
    setPalette(palette);

    // The panel must exist before createElements, whose create calls all go through it. Form_Load
    // then fills the scale box made in createButtons and paints onto the surface createChart hands
    // the panel, so these calls keep this order.
    m_panel = new ChartPanel(TrendView::Chart::Graph, state, trend, this);
    createElements();
    Form_Load();
    listenToTrendView();
    // A window made after a scale change shows the scale in force.
    m_panel->showScaleInForce();
    // Opened, the window's focus is on its first paging button, not in the scale box.
    imgbtnfirst->setFocus(Qt::OtherFocusReason);
}

GraphForm::~GraphForm() = default;

void GraphForm::createElements()
{
    createButtons();
    createChart();
    createAxisLabels();
}

void GraphForm::createButtons()
{
    Label8Caption =
        makeLabel(this, twips::rect(480, 240, 255, 255), QStringLiteral("Y:"), sansSerif(9.75, true));
    // The caption also fills entry 8 of Label8. createAxisLabels fills the other 16 entries and
    // leaves this one alone.
    Label8[8] = Label8Caption;
    Combo1 = m_panel->createScaleBox(QRect(840, 195, 1095, 315));
    connect(Combo1, &ChoiceComboBox::listChosen, this, &GraphForm::Combo1_Click);

    // Pressed face while a mouse button is down on a paging button, released face after.
    const std::array<ImageButton *, 5> paging = m_panel->createPagingButtons(
        {2280, 3360, 4440, 5520, 6600}, 195, ChartPanel::PagingFaces::Press,
        {[this] { imgbtnfirst_Click(); }, [this] { imgbtnleft_Click(); }, [this] { imgbtncenter_Click(); },
         [this] { imgbtnright_Click(); }, [this] { imgbtnend_Click(); }});
    // Taken in the order of the x positions and callbacks passed above: first, previous, centre,
    // next, last.
    imgbtnfirst = paging[0];
    imgbtnleft = paging[1];
    imgbtncenter = paging[2];
    imgbtnright = paging[3];
    imgbtnend = paging[4];

    Command1 = new QPushButton(QStringLiteral("Print"), this);
    Command1->setGeometry(twips::rect(7680, 195, 1215, 315));
    Command1->setFont(sansSerif());
    connect(Command1, &QPushButton::clicked, this, &GraphForm::Command1_Click);

    const std::array<ImageButton *, 2> steps = m_panel->createStepButtons(11520, 3600, 4440);
    Image2 = steps[0];
    Image3 = steps[1];
}

void GraphForm::createChart()
{
    Picture1 = new ChartSurface(kDrawingArea, kBorder, this);
    Picture1->move(twips::point(840, 600));
    Picture1->setFillColor(bgr(chart::kTraceRed));
    m_panel->setSurface(Picture1, chart::Geometry::graph());
    Picture1->setCursor(Qt::CrossCursor);
    // (-1, -1) stands for the pointer having left the chart. Picture1_MouseMove hides the read-out
    // whenever readCursor reports the point as not inside.
    connect(Picture1, &ChartSurface::pointerMoved, this,
            [this](QPointF p) { Picture1_MouseMove(p.x(), p.y()); });
    connect(Picture1, &ChartSurface::pointerLeft, this, [this] { Picture1_MouseMove(-1, -1); });

    // Elements inside the chart stand in its pixels, from the drawing area's corner.
    const QPoint origin = Picture1->origin();
    // cursorBottom is capped at the drawing area's 492 pixels, so the line never reaches past the
    // area into the border.
    const int lineHeight = std::min(chart::Geometry::graph().cursorBottom, kDrawingArea.height());
    Line1 = uikit::makeCursorLine(Picture1, QRect(origin + QPoint(twips::px(6360), 0), QSize(1, lineHeight)),
                                  kCursorBlue);
    // Positions are taken relative to the drawing area and shifted by origin. Picture1_MouseMove
    // later changes only Label2's top; Label1 and Label3 keep the tops set here (0 and 7020
    // twips).
    Label1 = makeReadoutLabel(Picture1, twips::rect(4320, 0, 3165, 390).translated(origin), kMenuBackground);
    Label2 =
        makeReadoutLabel(Picture1, twips::rect(4320, 2520, 1485, 390).translated(origin), kWindowBackground);
    Label3 = makeReadoutLabel(Picture1, twips::rect(4440, 7020, 3165, 390).translated(origin), Qt::white);
}

void GraphForm::createAxisLabels()
{
    const QFont axisFont = sansSerif(8.25, true);
    const std::array<QString, 17> design = scales::graphLabels(SharedState::kDefaultScale);
    std::vector<QRect> geometry(17);
    // Rows above the caption start at 975 + 405k and rows below it at 4635 + 405(k - 9). For
    // example, k = 0 gives 975, k = 7 gives 3810, k = 9 gives 4635 and k = 16 gives 7470. Entry 8
    // stays an empty QRect.
    for (int k = 0; k < 17; ++k) {
        if (k != 8) // the "Y:" caption's entry
            geometry[static_cast<std::size_t>(k)] =
                QRect(120, k < 8 ? 975 + 405 * k : 4635 + 405 * (k - 9), 615, 255);
    }
    const std::vector<QLabel *> yLabels = m_panel->createYLabels(
        geometry, QStringList(design.begin(), design.end()), axisFont, Qt::AlignRight | Qt::AlignTop);
    // Entry 8 of yLabels is skipped, so Label8[8] keeps the "Y:" caption set in createButtons.
    for (std::size_t k = 0; k < 17; ++k)
        if (k != 8)
            Label8[k] = yLabels[k];
    Label6 = m_panel->createZeroLabel(QRect(600, 4230, 135, 255), axisFont);
    // The three X labels sit at the chart's left edge, middle and right edge, each aligned toward
    // its own position.
    numlabel1 = m_panel->createXLabels(
        {QRect(840, 8160, 855, 255), QRect(5640, 8160, 855, 255), QRect(10560, 8160, 855, 255)}, axisFont,
        {Qt::AlignLeft | Qt::AlignTop, Qt::AlignHCenter | Qt::AlignTop, Qt::AlignRight | Qt::AlignTop});
}

// Creation: the list is filled in its order; the text stays "400", nothing
// is selected and no scale change runs.
void GraphForm::Form_Load()
{
    m_panel->fillScaleList();
    Picture1_Paint();
}

// The trend view's announcements for the graph chart.
void GraphForm::listenToTrendView()
{
    m_panel->listenToTrendView();
}

std::array<ImageButton *, 5> GraphForm::pagingButtons() const
{
    return {imgbtnfirst, imgbtnleft, imgbtncenter, imgbtnright, imgbtnend};
}

// Showing the window paints its chart afresh, as an exposed surface is.
void GraphForm::showEvent(QShowEvent *event)
{
    // Redrawing happens before the base handler runs, so the chart is erased and complete by the
    // time the window appears.
    redrawChart();
    QWidget::showEvent(event);
}

// ------------------------------------------------------------------- chart

void GraphForm::Picture1_Paint()
{
    m_panel->paint();
}

void GraphForm::redrawChart()
{
    m_panel->redraw();
}

void GraphForm::showPage(const std::array<QString, 3> &xLabels)
{
    m_panel->showPage(xLabels);
}

void GraphForm::setScaleLabels(const QStringList &labels)
{
    m_panel->setYLabels(labels);
}

void GraphForm::setScaleText(const QString &text)
{
    m_panel->setScaleText(text);
}

// ------------------------------------------------------------------- scale

void GraphForm::Combo1_Clicktwo()
{
    m_panel->applyBoxText();
}

void GraphForm::Combo1_Click()
{
    m_panel->applyBoxText();
}

void GraphForm::Image2_Click()
{
    m_panel->stepSmaller();
}

void GraphForm::Image3_Click()
{
    m_panel->stepLarger();
}

// ------------------------------------------------------------------ paging

void GraphForm::imgbtnfirst_Click()
{
    // Both the centre button and the last button go to the newest page.
    m_trend.firstPage(TrendView::Chart::Graph);
}
void GraphForm::imgbtnleft_Click()
{
    m_trend.previousPage(TrendView::Chart::Graph);
}
void GraphForm::imgbtncenter_Click()
{
    m_trend.newestPage(TrendView::Chart::Graph);
}
void GraphForm::imgbtnright_Click()
{
    m_trend.nextPage(TrendView::Chart::Graph);
}
void GraphForm::imgbtnend_Click()
{
    m_trend.newestPage(TrendView::Chart::Graph);
}

// ----------------------------------------------------------------- read-out

void GraphForm::Picture1_MouseMove(double x, double y)
{
    // The drawing area's size goes to readCursor, so the readout's pointer and line positions are
    // in drawing-area pixels, not in Picture1's pixels with its border.
    const QSize area = Picture1->drawingArea();
    const chart::CursorReadout readout =
        chart::readCursor(chart::Geometry::graph(), m_state, x, y, {area.width(), area.height()});
    // Outside the chart, the labels are both cleared and hidden, so no stale text shows on the
    // next entry.
    if (!readout.inside) {
        Line1->setVisible(false);
        for (QLabel *label : {Label1, Label2, Label3}) {
            label->clear();
            label->setVisible(false);
        }
        return;
    }
    const chart::Geometry &g = chart::Geometry::graph();
    const QPoint origin = Picture1->origin();
    for (QWidget *w : {static_cast<QWidget *>(Line1), static_cast<QWidget *>(Label1),
                       static_cast<QWidget *>(Label2), static_cast<QWidget *>(Label3)})
        w->setVisible(true);
    // Label2 follows the pointer both ways; Label1 and Label3 only sideways.
    const int top2 = chart::pushInside(readout.pointer.y + g.boxOffsetY, Label2->height(), area.height());
    for (QLabel *label : {Label1, Label3, Label2}) {
        const int left = chart::pushInside(readout.pointer.x + g.boxOffsetX, label->width(), area.width());
        // Label1 and Label3 keep their current top. Subtracting origin.y converts it to
        // drawing-area coordinates, and the move below adds origin back, so only their x follows
        // the pointer.
        const int top = label == Label2 ? top2 : label->y() - origin.y();
        label->move(origin + QPoint(left, top));
    }
    Line1->move(origin + QPoint(readout.lineX, 0));
    Label2->setText(readout.valueText);
    Label1->setText(readout.functionText);
    Label3->setText(readout.timeText);
}

void GraphForm::Command1_Click()
{
    // With no handler installed, Print does nothing.
    if (m_print)
        m_print(*this);
}

// ------------------------------------------------------------------- host

GraphWindowHost::GraphWindowHost(SharedState &state) : m_state(state) {}

GraphWindowHost::~GraphWindowHost()
{
    unload();
}

GraphForm &GraphWindowHost::instance()
{
    if (!m_window) {
        // attach() must have been called before the first use; the handler is installed only on a
        // window built here.
        Q_ASSERT(m_trend);
        m_window = new GraphForm(m_state, *m_trend);
        if (m_print)
            m_window->setPrintHandler(m_print);
    }
    return *m_window;
}

bool GraphWindowHost::isShowing()
{
    // Without a trend view no window can be built, so it reports false instead of reaching
    // instance()'s assert.
    if (!m_trend)
        return false;
    return instance().isVisible();
}

void GraphWindowHost::showWindow()
{
    // The same guard as in isShowing: with no trend view attached, nothing is shown.
    if (!m_trend)
        return;
    GraphForm &w = instance();
    w.show();
    // Bring it to the front when it was already open behind the main window.
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
        w.raise();
        w.activateWindow();
    }
}

void GraphWindowHost::unload()
{
    // If the user already closed the window, the QPointer is null and deleting it does nothing.
    // Clearing the pointer afterwards makes instance() build anew.
    delete m_window.data();
    m_window = nullptr;
}
