// The graph window with the display window beside it, both on one trend
// view, offscreen: creation and re-creation, the chart on its real surface,
// the scale in both directions, paging from this window's buttons, the
// cursor read-out, and the window inside the main window's receive path and
// shutdown.
#include "ui/graphform.h"

#include "core/scaletable.h"
#include "support/scripteddialogs.h"
#include "support/scriptedserialcontrol.h"
#include "support/uitesting.h"
#include "ui/chartsurface.h"
#include "ui/connectform.h"
#include "ui/imagebutton.h"
#include "ui/mainform.h"
#include "ui/pictures.h"
#include "ui/showform.h"
#include "ui/twips.h"
#include "ui/uikit.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Drives the graph window and the display window (ShowForm) through one shared state and trend
// view, offscreen, and checks what each shows. The fixture's fill appends numbered readings to the
// shared state and, while the view follows, moves the trend view to the newest one, which is how a
// live reading reaches both charts. open clicks the display window's picture to bring up the graph
// window, which the host owns. Helpers read back the X captions, the Y labels without the zero
// row, and chart pixels from the surface's image. A second fixture builds the main window around a
// scripted serial port and scripted dialogs, to check the receive path and shutdown.
const QColor kRed(255, 0, 0);
const QColor kSilver(0xC0, 0xC0, 0xC0);
// kBack is the chart background, seen where a tick is clipped off; kSilver marks ticks and the
// dotted grid; kRed marks plotted readings.
const QColor kBack(0xE0, 0xE0, 0xE0);

// Collects the labels' texts in the order given, so a comparison also checks which label holds
// which caption.
QStringList texts(std::initializer_list<QLabel *> labels)
{
    QStringList out;
    for (QLabel *l : labels)
        out << l->text();
    return out;
}

class GraphFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The C locale makes numbers format with a dot, so captions such as 8.75 and 0.50 compare
        // the same on any machine; TearDown puts the system locale back for later tests.
        QLocale::setDefault(QLocale::c());
        // The host must know the trend view before the display window is built on it, since
        // opening and following both go through the host.
        host.attach(trend);
        show = std::make_unique<ShowForm>(state, trend);
    }
    void TearDown() override
    {
        // Unloads the graph window first, while the state, trend view and display window it refers
        // to still exist.
        host.unload();
        QLocale::setDefault(QLocale::system());
    }

    // Clicking the display window's picture creates the graph window if needed and shows it; the
    // host keeps ownership, so the reference is good only until the window is closed or unloaded.
    GraphForm &open()
    {
        show->Image1_Click();
        return *host.window();
    }

    // n readings, following: the newest page, both charts refreshed as a
    // reading refreshes them.
    void fill(
        int n, double (*value)(int) = [](int) { return 100.0; })
    {
        for (int i = 0; i < n; ++i) {
            // Each reading takes the next number from the state, and the value function sees that
            // number, so the first reading gets value(1); its time text ends in that number, which
            // the cursor read-out test relies on.
            const int number = state.nextNumber();
            state.append({0, value(number), QStringLiteral("VDC"),
                          QStringLiteral("1/2/2024\\10:%1").arg(number), QStringLiteral("mV"),
                          QString::number(value(number), 'f', 2)});
            // While browsing, a reading is stored but the page stays put; only a following view is
            // moved to the new reading.
            if (!state.gViewBrowsing)
                trend.follow(number);
        }
    }

    QStringList graphX() const
    {
        GraphForm *g = host.window();
        return texts({g->numlabel1[0], g->numlabel1[1], g->numlabel1[2]});
    }
    QStringList displayX() const { return texts({show->Label7[0], show->Label7[1], show->Label7[2]}); }
    QStringList graphY() const
    {
        QStringList out;
        // Row 8 is the zero line: its caption is Label6, and Label8[8] holds the Y: heading, so
        // the 16 scale captions are the other rows, top to bottom.
        for (int k = 0; k < 17; ++k) {
            if (k != 8)
                out << host.window()->Label8[static_cast<std::size_t>(k)]->text();
        }
        return out;
    }
    static QStringList expectedGraphY(int scale)
    {
        // The same 16 captions as the scale table gives them, for comparison with what the window
        // shows.
        const std::array<QString, 17> all = scales::graphLabels(scale);
        QStringList out;
        for (int k = 0; k < 17; ++k) {
            if (k != 8)
                out << all[static_cast<std::size_t>(k)];
        }
        return out;
    }
    QStringList displayY() const
    {
        QStringList out;
        for (int k = 0; k < 8; ++k)
            out << show->Label8[static_cast<std::size_t>(k)]->text();
        return out;
    }
    // Reads the chart's drawn image in drawing-area coordinates, not widget coordinates.
    QColor pixel(int x, int y) const { return host.window()->Picture1->image().pixelColor(x, y); }
    // Visibility relative to the graph window, so the answer holds while the window itself is
    // offscreen or hidden.
    bool shown(const QWidget *w) const { return w->isVisibleTo(host.window()); }
    // Selects an entry and emits listChosen, as a pick from the list would; a failed ASSERT only
    // ends this helper, and the test goes on.
    void choose(ChoiceComboBox *box, const QString &text)
    {
        const int index = box->findText(text);
        ASSERT_GE(index, 0) << qPrintable(text);
        box->setCurrentIndex(index);
        Q_EMIT box->listChosen(index);
    }

    // Declared in the order they depend on each other: the host and trend view take the state, and
    // the trend view takes the host, so reordering would hand them unbuilt members; destruction
    // runs in reverse, the display window first.
    SharedState state;
    GraphWindowHost host{state};
    TrendView trend{state, host};
    std::unique_ptr<ShowForm> show;
};

// The graph window's design Y captions at scale 400, each row 50 apart, without the zero row.
const QStringList kDesignY = {"400", "350",  "300",  "250",  "200",  "150",  "100",  "50",
                              "-50", "-100", "-150", "-200", "-250", "-300", "-350", "-400"};

} // namespace

TEST_F(GraphFormTest, CreatedOnFirstUseWithItsDesignAndGeometry)
{
    EXPECT_EQ(host.window(), nullptr);
    EXPECT_FALSE(host.isShowing()); // asking creates it, hidden
    ASSERT_NE(host.window(), nullptr);
    GraphForm &g = *host.window();
    EXPECT_FALSE(g.isVisible());
    EXPECT_TRUE(g.isWindow());
    EXPECT_EQ(g.windowTitle(), "Graph");
    EXPECT_EQ(g.size(), QSize(818, 562));
    EXPECT_EQ(g.minimumSize(), g.maximumSize()); // no resizing
    EXPECT_FALSE(g.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(g.palette().color(QPalette::Window), QColor(0xC0, 0xC0, 0xC0));

    EXPECT_EQ(g.Picture1->geometry(), QRect(56, 40, 707, 496));
    // The drawing area is 4 pixels smaller each way than the widget: 703 x 492 inside 707 x 496.
    EXPECT_EQ(g.Picture1->drawingArea(), QSize(703, 492));
    EXPECT_EQ(g.Combo1->geometry(), twips::rect(840, 195, 1095, 315));
    EXPECT_EQ(g.Command1->geometry(), twips::rect(7680, 195, 1215, 315));
    EXPECT_EQ(g.Command1->text(), "Print");
    EXPECT_TRUE(g.Command1->isEnabled());
    const int lefts[5] = {2280, 3360, 4440, 5520, 6600};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(g.pagingButtons()[static_cast<std::size_t>(i)]->geometry(),
                  twips::rect(lefts[i], 195, 900, 315));
    EXPECT_EQ(g.Image2->geometry(), twips::rect(11520, 3600, 630, 630));
    EXPECT_EQ(g.Image3->geometry(), twips::rect(11520, 4440, 630, 630));

    // Y labels level with the grid rows: row k is 31 + 27k inside the chart.
    const int chartTop = g.Picture1->y() + g.Picture1->origin().y();
    for (int k = 0; k < 17; ++k) {
        const QLabel *label = k == 8 ? g.Label6 : g.Label8[static_cast<std::size_t>(k)];
        // Worked: row 0 is at 31, the zero row 8 at 31 + 216 = 247, and row 16 at 31 + 432 = 463,
        // the pixels the chart test below finds.
        const int row = chartTop + 31 + 27 * k;
        EXPECT_LE(std::abs(label->geometry().center().y() - row), 1) << k;
        if (k != 8) {
            EXPECT_TRUE(label->alignment() & Qt::AlignRight) << k;
        }
    }
    EXPECT_EQ(g.Label8[8]->text(), "Y:");
    EXPECT_EQ(g.Label6->text(), "0");
    EXPECT_EQ(graphY(), kDesignY);
    EXPECT_EQ(graphX(), (QStringList{"1", "50", "100"}));
    EXPECT_TRUE(g.numlabel1[0]->alignment() & Qt::AlignLeft);
    EXPECT_TRUE(g.numlabel1[1]->alignment() & Qt::AlignHCenter);
    EXPECT_TRUE(g.numlabel1[2]->alignment() & Qt::AlignRight);

    EXPECT_EQ(g.Combo1->count(), 9);
    EXPECT_EQ(g.Combo1->itemText(0), "4000");
    EXPECT_EQ(g.Combo1->itemText(8), "10");
    EXPECT_EQ(g.Combo1->currentText(), "400");
    // The box shows 400 as its text with no list entry chosen, so no index is current.
    EXPECT_EQ(g.Combo1->currentIndex(), -1);
    // The cursor line and its three read-out labels stay hidden until the mouse moves over the
    // chart.
    for (const QWidget *w : {g.Line1, static_cast<QWidget *>(g.Label1), static_cast<QWidget *>(g.Label2),
                             static_cast<QWidget *>(g.Label3)})
        EXPECT_FALSE(shown(w));
    EXPECT_EQ(g.Picture1->cursor().shape(), Qt::CrossCursor);
}

TEST_F(GraphFormTest, ClosingEndsTheInstanceAndTheNextUseShowsTheScaleInForce)
{
    fill(150);
    // Typed into the display window's box before the graph window exists; the new window opens
    // showing that scale.
    show->Combo1->setEditText(QStringLiteral("1000"));
    GraphForm &g = open();
    EXPECT_TRUE(host.isShowing());
    EXPECT_EQ(g.Combo1->currentText(), "1000");
    EXPECT_EQ(graphY(), expectedGraphY(1000));
    // The 151st reading moves the following page to 101 .. 200, and the showing graph window is
    // relabelled with it.
    fill(1);
    EXPECT_EQ(graphX(), (QStringList{"101", "150", "200"}));

    QPointer<GraphForm> old = host.window();
    old->close();
    // Closing leaves the deletion to a posted deferred-delete event; flushing it here lets the
    // QPointer show that the instance is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old.isNull());
    EXPECT_EQ(state.gGraphScale, 1000); // the scale outlives the window

    EXPECT_FALSE(host.isShowing()); // a new one, hidden: its design X captions, the scale in force
    EXPECT_EQ(graphY(), expectedGraphY(1000));
    // The new window is not moved to the current page until a reading or a paging step moves it.
    EXPECT_EQ(graphX(), (QStringList{"1", "50", "100"}));
    EXPECT_EQ(host.window()->Combo1->currentText(), "1000");
}

TEST_F(GraphFormTest, FullWindowOnTheRealSurface)
{
    // Reading 1 at +400, reading 100 at -400 and the rest at 0, all at the default scale 400;
    // reading i sits at x = 7i, so they land at x 7, 700 and, for reading 50, 350.
    fill(100, [](int n) { return n == 1 ? 400.0 : n == 100 ? -400.0 : 0.0; });
    GraphForm &g = open();
    EXPECT_EQ(pixel(7, 31), kRed);    // +scale on the top row
    EXPECT_EQ(pixel(700, 463), kRed); // -scale on the bottom row
    EXPECT_EQ(pixel(350, 247), kRed); // zero on the zero line
    // The last plot point is kept as the chart drew it: x 7 x 100 = 700 on the bottom row 463.
    EXPECT_EQ(state.gPlotPoints[99].x, 700);
    EXPECT_EQ(state.gPlotPoints[99].y, 463);
    EXPECT_EQ(pixel(7, 491), kSilver); // tick, clipped at the bottom
    // Left of the tick column, the background shows through on the last drawable row.
    EXPECT_EQ(pixel(3, 491), kBack);
    // Row 58 is grid row 1 (31 + 27); counting its silver pixels tells a dotted line from a solid
    // one or none.
    int silver = 0;
    for (int x = 0; x < 703; ++x)
        silver += pixel(x, 58) == kSilver;
    EXPECT_GT(silver, 200); // a dotted row
    EXPECT_LT(silver, 703);

    // Beyond the scale: not clamped, drawn outside the band (here clipped away).
    state.gRecords[49].value = 1000.0;
    // 1000 at scale 400 is 1000 / 50 x 27 = 540 pixels above the zero row 247, far past the top
    // row, so nothing red is left at x 350 on row 31.
    g.redrawChart();
    EXPECT_EQ(state.gPlotPoints[49].y, 247); // drawing does not rewrite the plot points
    EXPECT_NE(pixel(350, 31), kRed);
}

TEST_F(GraphFormTest, ScaleChoicesRelabelBothWindowsWithoutEcho)
{
    fill(3, [](int) { return 10.0; });
    GraphForm &g = open();
    // Each list choice must set the shared scale, relabel both windows from the scale table, and
    // put the same text in the display window's box.
    for (const QString &text : scales::choices()) {
        choose(g.Combo1, text);
        EXPECT_EQ(state.gGraphScale, text.toInt());
        EXPECT_EQ(graphY(), expectedGraphY(text.toInt())) << qPrintable(text);
        const scales::ScaleRow row = scales::lookup(text);
        EXPECT_EQ(displayY(), QStringList(row.displayLabels.begin(), row.displayLabels.end()));
        EXPECT_EQ(show->Combo1->currentText(), text);
    }
    // After the last choice the scale is 10, as the top row's dot shows: captions fall by 10 / 8 =
    // 1.25 per row from the top.
    EXPECT_EQ(graphY().mid(0, 8), (QStringList{"10", "8.75", "7.5", "6.25", "5", "3.75", "2.5", "1.25"}));
    EXPECT_EQ(pixel(7, 31), kRed); // 10 at scale 10 on the top row

    // From the display window, while showing: this window follows.
    choose(show->Combo1, QStringLiteral("2000"));
    EXPECT_EQ(g.Combo1->currentText(), "2000");
    EXPECT_EQ(graphY(), expectedGraphY(2000));
    // Any scale change reaches both charts: one scale, one set of labels.
    show->setScaleText(QStringLiteral("40"));
    // Taking the typed 40 through Combo1_Clicktwo also relabels the showing graph window.
    show->Combo1_Clicktwo();
    EXPECT_EQ(g.Combo1->currentText(), "40");
    EXPECT_EQ(graphY(), expectedGraphY(40));
}

TEST_F(GraphFormTest, StepButtonsTakeTypedScalesForBothChartsAndStopAtTheEnds)
{
    fill(3, [](int) { return 7.0; });
    GraphForm &g = open();
    // Checks one scale everywhere: the shared value, both boxes, and both sets of Y labels from
    // the scale table.
    auto expectScale = [&](const QString &text) {
        EXPECT_EQ(state.gGraphScale, text.toInt());
        EXPECT_EQ(g.Combo1->currentText(), text);
        EXPECT_EQ(show->Combo1->currentText(), text);
        EXPECT_EQ(graphY(), expectedGraphY(text.toInt()));
        const std::array<QString, 8> display = scales::displayLabels(text.toInt());
        EXPECT_EQ(displayY(), QStringList(display.begin(), display.end()));
    };
    g.setScaleText(QStringLiteral("10")); // typed: taken, and nothing is smaller
    g.Image2_Click();
    expectScale(QStringLiteral("10"));
    g.Image2_Click(); // at the end: nothing at all
    expectScale(QStringLiteral("10"));
    // Image3 steps to the next larger list scale, 10 to 20; Image2 steps to the next smaller, as
    // 4000 to 2000 below.
    g.Image3_Click();
    expectScale(QStringLiteral("20"));
    g.setScaleText(QStringLiteral("4000"));
    // 4000 is the largest, so stepping up stays there.
    g.Image3_Click();
    expectScale(QStringLiteral("4000"));
    g.Image2_Click();
    expectScale(QStringLiteral("2000"));

    // A whole number outside the list: both charts draw at it and say so.
    g.Combo1->setEditText(QStringLiteral("7"));
    // A typed whole number not in the list is taken as it is, not stepped, so Image2 leaves 7.
    g.Image2_Click();
    expectScale(QStringLiteral("7"));
    EXPECT_EQ(pixel(7, 31), kRed); // 7 at scale 7 on the top row
    // Refused are text, zero, a negative, a fraction, exponent form, 10001 and a ten-digit number;
    // 10000 itself is accepted, as the next test shows.
    for (const char *bad : {"abc", "0", "-5", "250.5", "1e9", "10001", "9999999999"}) {
        g.Combo1->setEditText(QString::fromLatin1(bad));
        g.Image3_Click();
        expectScale(QStringLiteral("7")); // refused: the box shows the scale again
    }
}

TEST_F(GraphFormTest, YLabelsFitTheirBoxesAtEveryScale)
{
    GraphForm &g = open();
    // The list scales plus typed whole numbers across the accepted range, up to 10000.
    QStringList typed = scales::choices();
    typed << "1"
          << "3"
          << "7"
          << "49"
          << "123"
          << "999"
          << "4999"
          << "7777"
          << "9999"
          << "10000";
    for (const QString &text : typed) {
        SCOPED_TRACE(text.toStdString());
        g.setScaleText(text);
        g.Combo1_Click();
        ASSERT_EQ(state.gGraphScale, text.toInt());
        // The display window's 8 labels and the graph window's 16 captions are checked together:
        // each text's advance in its label's font must fit the label's width, with the font not
        // shrunk below 5 points.
        std::vector<const QLabel *> labels(show->Label8.begin(), show->Label8.begin() + 8);
        for (std::size_t k = 0; k < 17; ++k) {
            if (k != 8)
                labels.push_back(g.Label8[k]);
        }
        for (const QLabel *label : labels) {
            EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(label->text()), label->width())
                << label->text().toStdString();
            EXPECT_GE(label->font().pointSizeF(), 5.0);
        }
        // The list's scales keep the design font.
        if (scales::choices().contains(text)) {
            EXPECT_EQ(g.Label8[1]->font(), uikit::sansSerif(8.25, true));
        }
    }
}

TEST_F(GraphFormTest, ButtonFacesFollowPressAndRelease)
{
    GraphForm &g = open();
    // Each paging button shows its pressed face, navFace(i + 6), while a button is down and its
    // rest face, navFace(i + 1), after release; a right-button press counts as a press too.
    for (int i = 0; i < 5; ++i) {
        ImageButton *b = g.pagingButtons()[static_cast<std::size_t>(i)];
        QTest::mousePress(b, Qt::RightButton);
        EXPECT_EQ(b->pixmap().toImage(), pictures::navFace(i + 6).toImage()) << i;
        QTest::mouseRelease(b, Qt::RightButton);
        EXPECT_EQ(b->pixmap().toImage(), pictures::navFace(i + 1).toImage()) << i;
    }
    // The step buttons have their own faces: Image2 rests on 2 and shows 3 pressed, and Image3
    // rests on 4 and shows 1 pressed.
    QTest::mousePress(g.Image2, Qt::LeftButton);
    EXPECT_EQ(g.Image2->pixmap().toImage(), pictures::stepFace(3).toImage());
    QTest::mouseRelease(g.Image2, Qt::LeftButton);
    EXPECT_EQ(g.Image2->pixmap().toImage(), pictures::stepFace(2).toImage());
    QTest::mousePress(g.Image3, Qt::LeftButton);
    EXPECT_EQ(g.Image3->pixmap().toImage(), pictures::stepFace(1).toImage());
    QTest::mouseRelease(g.Image3, Qt::LeftButton);
    EXPECT_EQ(g.Image3->pixmap().toImage(), pictures::stepFace(4).toImage());
}

// From the keyboard: the window opens with the focus on its first paging
// button; Tab goes scale box, paging buttons, Print, step buttons; Space
// shows a button's pressed face until it is released, Enter clicks at once.
TEST_F(GraphFormTest, KeyboardReachesAndPressesEveryButton)
{
    // 350 readings give the window pages to move between.
    fill(350);
    GraphForm &g = open();
    g.activateWindow();
    // Focus behaves as on the desktop only in an active window, so the test waits for activation
    // before checking where the focus starts.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&g));
    EXPECT_EQ(QApplication::focusWidget(), g.imgbtnfirst);

    const QList<QWidget *> order = {g.Combo1,    g.imgbtnfirst, g.imgbtnleft, g.imgbtncenter, g.imgbtnright,
                                    g.imgbtnend, g.Command1,    g.Image2,     g.Image3};
    // Starting from the box, nine Tabs must visit each other widget once in order and then wrap
    // back to the box.
    QList<QWidget *> visited{g.Combo1};
    g.Combo1->setFocus();
    for (int i = 1; i < order.size() + 1; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << QApplication::focusWidget();
    }
    EXPECT_EQ(visited, order + QList<QWidget *>{g.Combo1});

    g.imgbtnfirst->setFocus();
    // Space shows the pressed face and clicks on release; the first-page click gives 1 .. 100.
    QTest::keyPress(g.imgbtnfirst, Qt::Key_Space);
    EXPECT_EQ(g.imgbtnfirst->pixmap().toImage(), pictures::navFace(6).toImage());
    QTest::keyRelease(g.imgbtnfirst, Qt::Key_Space);
    EXPECT_EQ(g.imgbtnfirst->pixmap().toImage(), pictures::navFace(1).toImage());
    EXPECT_EQ(graphX(), (QStringList{"1", "50", "100"}));
    g.imgbtnright->setFocus();
    // Return clicks at once; the next-page step moves both windows to 101 .. 200.
    QTest::keyClick(g.imgbtnright, Qt::Key_Return);
    EXPECT_EQ(graphX(), (QStringList{"101", "150", "200"}));
    EXPECT_EQ(displayX(), graphX());

    g.Image2->setFocus();
    QTest::keyPress(g.Image2, Qt::Key_Space);
    EXPECT_EQ(g.Image2->pixmap().toImage(), pictures::stepFace(3).toImage());
    QTest::keyRelease(g.Image2, Qt::Key_Space);
    EXPECT_EQ(g.Image2->pixmap().toImage(), pictures::stepFace(2).toImage());
    // Image2 stepped the scale down from 400 to 200; keypad Enter on Image3 then steps it back up,
    // as the display window's box shows.
    EXPECT_EQ(g.Combo1->currentText(), QStringLiteral("200"));
    g.Image3->setFocus();
    QTest::keyClick(g.Image3, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(show->Combo1->currentText(), QStringLiteral("400"));
}

// The trend window's state table, stepped from this window's buttons: both
// windows relabelled after every step that moves, nothing after one that does not.
TEST_F(GraphFormTest, PagingFromThisWindowMovesBothCharts)
{
    // One row of the trend view's table: the readings present, the page to browse from, the button
    // clicked, and the start, count and browsing flag expected afterwards.
    struct Step
    {
        int records;
        int fromStart; // 0: following
        int button;    // 0 first, 1 previous, 2 centre, 3 next, 4 last
        int start, count;
        bool browsing;
        bool moves; // the step's condition holds: both charts are updated
    };
    // Worked rows: with 150 readings and the view following, First goes to 1 .. 100 and starts
    // browsing; from 1, Next goes to 101 with the last 50 readings and follows again. With 201
    // readings, Next from 101 does not move, while Last goes to 201 with one reading. With no
    // readings nothing moves and the count stays 0.
    const Step steps[] = {
        {150, 0, 0, 1, 100, true, true},    {150, 1, 3, 101, 50, false, true},
        {300, 1, 3, 101, 100, true, true},  {300, 101, 3, 201, 100, false, true},
        {201, 1, 3, 101, 100, true, true},  {201, 101, 3, 101, 100, true, false},
        {201, 101, 4, 201, 1, false, true}, {101, 1, 3, 1, 100, true, false},
        {250, 0, 1, 101, 100, true, true},  {250, 101, 1, 1, 100, true, true},
        {250, 1, 1, 1, 100, true, false},   {100, 0, 0, 1, 100, false, false},
        {100, 0, 2, 1, 100, false, true},   {0, 0, 3, 1, 0, false, false},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(testing::Message()
                     << s.records << " records from " << s.fromStart << ", button " << s.button);
        // Each row starts from an empty state and a following view, since all rows share the
        // fixture and the window.
        state.empty();
        state.gViewStart = 1;
        state.gViewCount = 0;
        state.gViewBrowsing = false;
        fill(s.records);
        GraphForm &g = open();
        // Browsing is set on the state after opening, so the click starts from that page.
        if (s.fromStart > 0) {
            state.gViewStart = s.fromStart;
            state.gViewCount = 100;
            state.gViewBrowsing = true;
        }
        // Marking the first captions shows whether a step moved: a step that does not move must
        // leave both marks in place.
        for (QLabel *l : {g.numlabel1[0], show->Label7[0]})
            l->setText(QStringLiteral("-"));
        QTest::mouseClick(g.pagingButtons()[static_cast<std::size_t>(s.button)], Qt::LeftButton);
        EXPECT_EQ(state.gViewStart, s.start);
        EXPECT_EQ(state.gViewCount, s.count);
        EXPECT_EQ(state.gViewBrowsing, s.browsing);
        if (s.moves) {
            const QStringList expected = {QString::number(s.start), QString::number(s.start + 49),
                                          QString::number(s.start + 99)};
            EXPECT_EQ(graphX(), expected);
            EXPECT_EQ(displayX(), expected);
        } else {
            EXPECT_EQ(g.numlabel1[0]->text(), "-");
            EXPECT_EQ(show->Label7[0]->text(), "-");
        }
    }
}

TEST_F(GraphFormTest, CursorReadOut)
{
    // Reading n has the value n x 0.5, so reading 1 carries the data text 0.50, formatted to two
    // places.
    fill(100, [](int n) { return n * 0.5; });
    // Reading 100 gets a data text that is not a number, so the read-out can be seen to print the
    // data as stored.
    state.gRecords[99].data = ".OL";
    GraphForm &g = open();
    const QPoint origin = g.Picture1->origin();

    // A real mouse move in widget coordinates, offset by the drawing origin, to drawing x 7, the
    // slot of reading 1.
    QMouseEvent move(QEvent::MouseMove, QPointF(origin + QPoint(7, 40)), QPointF(), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(g.Picture1, &move);
    for (const QWidget *w : {g.Line1, static_cast<QWidget *>(g.Label1), static_cast<QWidget *>(g.Label2),
                             static_cast<QWidget *>(g.Label3)})
        EXPECT_TRUE(shown(w));
    EXPECT_EQ(g.Label2->text(), "0.50mV");
    EXPECT_EQ(g.Label1->text(), "VDC");
    EXPECT_EQ(g.Label3->text(), "1/2/2024\\10:1");
    EXPECT_EQ(g.Line1->x(), origin.x() + 7);
    // The value label sits at the cursor, 3 pixels lower: y 40 gives 43.
    EXPECT_EQ(g.Label2->pos(), origin + QPoint(7, 43));
    EXPECT_EQ(g.Label1->y(), origin.y());
    EXPECT_EQ(g.Label3->y(), origin.y() + twips::px(7020));

    // Calls the handler directly with drawing coordinates; x 700 is the slot of reading 100.
    g.Picture1_MouseMove(700, 100);
    EXPECT_EQ(g.Label2->text(), ".OLmV"); // data then unit, nothing between
    EXPECT_EQ(g.Label3->text(), "1/2/2024\\10:100");
    // Pushed inside at the right edge; Label2 also at the bottom.
    EXPECT_EQ(g.Label1->x(), origin.x() + 703 - g.Label1->width());
    EXPECT_EQ(g.Label3->x(), origin.x() + 703 - g.Label3->width());
    // At y 490 the value label would run past the 492-pixel bottom, so it is moved up to end
    // there.
    g.Picture1_MouseMove(700, 490);
    EXPECT_EQ(g.Label2->pos(), origin + QPoint(703 - g.Label2->width(), 492 - g.Label2->height()));
    EXPECT_EQ(g.Label3->y(), origin.y() + twips::px(7020)); // only sideways

    g.Picture1_MouseMove(2, 10); // slot 0: shown, empty
    EXPECT_TRUE(shown(g.Label2));
    EXPECT_EQ(g.Label2->text(), "");
    EXPECT_EQ(g.Label1->text(), "");

    // Leaving the chart hides the line and all three labels and clears the time text.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(g.Picture1, &leave);
    for (const QWidget *w : {g.Line1, static_cast<QWidget *>(g.Label1), static_cast<QWidget *>(g.Label2),
                             static_cast<QWidget *>(g.Label3)})
        EXPECT_FALSE(shown(w));
    EXPECT_EQ(g.Label3->text(), "");
}

TEST_F(GraphFormTest, PrintRunsTheInstalledReport)
{
    // Print runs whatever handler the host holds, once per click, with the window passed in.
    int printed = 0;
    host.setPrintHandler([&](GraphForm &) { ++printed; });
    GraphForm &g = open();
    QTest::mouseClick(g.Command1, Qt::LeftButton);
    EXPECT_EQ(printed, 1);
}

// The graph window in the desktop program's receive path and shutdown.
class GraphInMainWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The main window is built on the fixture's session, dialogs and host with a fixed port
        // name; after one tick of the connect form's timer, the scripted port's receive threshold
        // must be 14.
        window =
            std::make_unique<MainForm>(session, dialogs, host, [] { return QStringLiteral("/dev/ttyUSB0"); });
        host.attach(window->trendView);
        window->connectForm->Timer1_Timer();
        ASSERT_EQ(port.rThreshold(), 14);
    }
    // Feeds one encoded reading frame through the scripted port.
    void reading() { port.receive(uitesting::wire({0, 0, 0, 123})); }

    // Declared in build order: the session takes the port, state and host, so they must come
    // before it.
    SharedState state;
    ScriptedSerialControl port;
    ScriptedDialogs dialogs;
    GraphWindowHost host{state};
    MeterSession session{&port, state, host, MainForm::sessionOptions()};
    std::unique_ptr<MainForm> window;
};

TEST_F(GraphInMainWindow, FollowingReachesTheWindowOnlyWhileShowingAndShutdownUnloadsIt)
{
    // 120 readings arrive while the graph window is hidden; following does not reach it, so it
    // keeps its design captions.
    for (int i = 0; i < 120; ++i)
        reading();
    ASSERT_EQ(state.gRecordCount(), 120);
    ASSERT_NE(host.window(), nullptr); // created hidden by the first reading's question
    EXPECT_EQ(host.window()->numlabel1[0]->text(), "1");

    window->showForm->Image1_Click();
    ASSERT_TRUE(host.isShowing());
    // Once the window is showing, the 121st reading moves its page to 101 .. 200; reading 121 is
    // slot 20, at x 7 x 21 = 147.
    reading();
    EXPECT_EQ(host.window()->numlabel1[0]->text(), "101");
    EXPECT_EQ(host.window()->numlabel1[2]->text(), "200");
    EXPECT_EQ(state.gPlotPoints[20].x, 7 * 21); // the graph chart painted last

    QPointer<GraphForm> open = host.window();
    // Shutdown asks one question, answered No here; unloading the main window then destroys the
    // graph window.
    dialogs.answers = {Dialogs::Answer::No};
    window->MDIForm_Unload();
    EXPECT_TRUE(open.isNull());
    EXPECT_EQ(dialogs.asked.size(), 1);
}
