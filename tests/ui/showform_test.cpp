/*
 * Drives the chart form that shows stored readings and checks its widgets and pixels directly. The
 * areas covered are: layout in twips, what is shown at start and in the offline and online looks,
 * the drawing in Picture1, the 41-segment bar graph, page navigation, the cursor read-out, and the
 * scale box with its step buttons. Each test builds a ShowForm over a SharedState and a TrendView
 * whose listener is a RecordingGraph. That lets the tests check what reached the graph window,
 * which happens only while the graph is showing. Readings are appended straight into the state,
 * then placed with paging::showNewest before showPage redraws. The C locale is set before the form
 * exists and restored afterwards, so number labels use '.' unless a test sets another locale.
 */
#include "ui/showform.h"

#include "core/graphlink.h"
#include "core/scaletable.h"
#include "core/trendpaging.h"
#include "support/recordinggraph.h"
#include "ui/chartsurface.h"
#include "ui/imagebutton.h"
#include "ui/pictures.h"
#include "ui/twips.h"
#include "ui/uikit.h"

#include <QComboBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Readings are drawn in pure red. redPixels counts only exact matches.
const QColor kRed(255, 0, 0);

class ShowFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Set before the form is built, so that its first labels are in the C locale too.
        QLocale::setDefault(QLocale::c());
        // The graph listens before the form exists, so that nothing the form sends is missed.
        graph.listenTo(trend);
        form = std::make_unique<ShowForm>(state, trend);
    }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }

    // n readings, the window on the newest page, the chart redrawn.
    void fill(int n, double value = 100.0)
    {
        // The seconds field in the time text differs for each reading, so readings can be told
        // apart in the read-out. The data text has two decimals.
        for (int i = 0; i < n; ++i)
            state.append({0, value, QStringLiteral("VDC"), QStringLiteral("1/2/2024\\10:00:%1").arg(i),
                          QStringLiteral("mV"), QString::number(value, 'f', 2)});
        // The window is moved to the page holding the newest reading, and then Picture1 is redrawn
        // with that page's x labels.
        paging::showNewest(state, state.gRecordCount());
        form->showPage(trend.xLabels());
    }
    // Coordinates are in Picture1's scale, 405 by 245, with the origin at the top left of the
    // plot.
    QColor pixel(int x, int y) const { return form->Picture1->image().pixelColor(x, y); }
    int redPixels() const
    {
        const QImage &img = form->Picture1->image();
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                n += img.pixelColor(x, y) == kRed;
        return n;
    }
    // Uses visibility relative to the form, so the checks work without the form being on screen.
    bool shown(const QWidget *w) const { return w->isVisibleTo(form.get()); }
    // The x-axis numbers at the start, middle and end of the page. An empty store gives 1, 50,
    // 100, and 250 readings give 201, 250, 300.
    QStringList labels7() const
    {
        return {form->Label7[0]->text(), form->Label7[1]->text(), form->Label7[2]->text()};
    }
    // The eight y-axis labels, from top to bottom. The zero line has no label in this list.
    QStringList labels8() const
    {
        QStringList l;
        for (int i = 0; i < 8; ++i)
            l << form->Label8[static_cast<std::size_t>(i)]->text();
        return l;
    }
    // Counts the visible bar-graph segments. There are 41, and index 0 is the zero bar.
    int litSegments() const
    {
        int n = 0;
        for (QWidget *w : form->Lineshow)
            n += shown(w);
        return n;
    }

    SharedState state;
    RecordingGraph graph;
    TrendView trend{state, graph};
    std::unique_ptr<ShowForm> form;
};

// Quarters of scale 400, first above zero and then below it.
const QStringList k400Labels = {"400", "300", "200", "100", "-100", "-200", "-300", "-400"};

} // namespace

TEST_F(ShowFormTest, CreationPlacesElementsAndKeepsTheScale)
{
    EXPECT_EQ(form->geometry(), QRect(0, 40, 500, 600));
    EXPECT_EQ(form->Picture1->geometry(), QRect(40, 296, 409, 249));
    // The drawing scale is 4 pixels smaller than the widget in each direction.
    EXPECT_EQ(QSize(form->Picture1->scaleWidth(), form->Picture1->scaleHeight()), QSize(405, 245));

    const int label8Tops[8] = {4700, 5090, 5455, 5840, 6580, 6960, 7330, 7710};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(form->Label8[static_cast<std::size_t>(i)]->y(), twips::px(label8Tops[i])) << i;
    EXPECT_EQ(form->Label6->y(), twips::px(6200));

    for (int i : {0, 5, 7, 40}) {
        const QRect r = form->Lineshow[static_cast<std::size_t>(i)]->geometry();
        // Segments are 120 twips apart, so segment 5 starts at 1680 twips.
        EXPECT_EQ(r.x(), twips::px(1080 + 120 * i));
        EXPECT_EQ(r.width(), 2);
        EXPECT_EQ(r.y(), twips::px(2520));
        // Every tenth segment reaches 2760 twips, every other fifth reaches 2700, and the rest
        // reach 2640. Segment 40 reaches 2760 and segment 7 reaches 2640.
        const int bottom = i % 10 == 0 ? 2760 : i % 5 == 0 ? 2700 : 2640;
        EXPECT_EQ(r.y() + r.height(), twips::px(bottom)) << i;
    }

    EXPECT_EQ(form->Combo1->count(), 9);
    EXPECT_EQ(form->Combo1->itemText(0), "4000");
    EXPECT_EQ(form->Combo1->itemText(8), "10");
    EXPECT_EQ(form->Combo1->currentText(), "400");
    // The text 400 is in the edit field, but no list item is selected. The scale itself is already
    // 400.
    EXPECT_EQ(form->Combo1->currentIndex(), -1);
    EXPECT_EQ(state.gGraphScale, 400);
    EXPECT_EQ(labels8(), k400Labels);
    EXPECT_EQ(labels7(), (QStringList{"1", "50", "100"}));
    EXPECT_EQ(form->navButtons[2]->toolTip(), "last page");
    EXPECT_EQ(form->navButtons[4]->toolTip(), "last page");
}

TEST_F(ShowFormTest, VisibilityAtCreation)
{
    for (QWidget *w : std::initializer_list<QWidget *>{
             form->Label5, form->Label1, form->rangelabel, form->Label10, form->TextMIN, form->Label11,
             form->TextMAX, form->Command1, form->Combo1, form->Picture1, form->Label6, form->Image1,
             form->Label14, form->Label15, form->labelline[4], form->Shapeline[3]})
        EXPECT_TRUE(shown(w)) << w->metaObject()->className();
    for (QWidget *w : std::initializer_list<QWidget *>{
             form->Label4, form->Label2, form->Label16, form->Label3, form->rellabel, form->holdlabel,
             form->Picture7, form->LineHH, form->Line1, form->Label12})
        EXPECT_FALSE(shown(w)) << w->metaObject()->className();
    // No segment is lit before the first reading.
    EXPECT_EQ(litSegments(), 0);
}

TEST_F(ShowFormTest, DigitsFitTheirLabelInTheSubstituteFont)
{
    // The label's font resolves to a fixed substitute family. The widest texts shown must fit
    // within the label.
    EXPECT_EQ(QFontInfo(form->Label4->font()).family(), "Liberation Sans");
    const QFontMetrics fm(form->Label4->font());
    for (const char *text : {".OL", "-123.45", "0.0000", "-4000.0"})
        EXPECT_LE(fm.horizontalAdvance(QString::fromLatin1(text)), form->Label4->width()) << text;
    // Only TRMS paints its back colour on the LCD panel.
    EXPECT_TRUE(form->Label16->autoFillBackground());
    EXPECT_FALSE(form->Label4->autoFillBackground());
    EXPECT_FALSE(form->Label2->autoFillBackground());
}

TEST_F(ShowFormTest, EmptyChartHasAxisGridAndTicksOnly)
{
    // Row 123 is the zero axis, and row 23 is the top grid line.
    EXPECT_EQ(pixel(200, 123), QColor(Qt::black));
    int silverOnGrid = 0;
    for (int x = 0; x < 405; ++x)
        silverOnGrid += pixel(x, 23) == QColor(0xC0, 0xC0, 0xC0);
    // The grid line at row 23 is dotted, so only part of its 405 pixels are silver.
    EXPECT_GT(silverOnGrid, 100); // dotted: many dots,
    EXPECT_LT(silverOnGrid, 405); // but gaps between them
    EXPECT_EQ(pixel(4, 244), QColor(0xC0, 0xC0, 0xC0));
    // Two neighbouring pixels near the bottom-left corner have different greys, silver and a
    // lighter grey.
    EXPECT_EQ(pixel(6, 244), QColor(0xE0, 0xE0, 0xE0));
    EXPECT_EQ(redPixels(), 0);
}

TEST_F(ShowFormTest, ReadingsAreRedDotsJoinedByLines)
{
    fill(1, 100.0);
    // At scale 400, 100 px spans the full scale. A reading of 100 sits at 123 − 25 = 98, in slot 1
    // at x = 4.
    EXPECT_EQ(pixel(4, 98), kRed);
    EXPECT_EQ(state.gPlotPoints[0].number, 1);
    EXPECT_EQ(state.gPlotPoints[0].y, 247 - 54); // the graph chart's coordinates, whoever drew
    EXPECT_LT(redPixels(), 30);                  // one small disc

    state.append({0, -100.0, "VDC", "t", "mV", "-100.00"});
    // The second reading, −100, lands at row 148 in slot 2 at x = 8.
    paging::showNewest(state, 2);
    form->redrawChart();
    EXPECT_EQ(pixel(8, 148), kRed);
    // The line from (4, 98) to (8, 148) crosses zero at its midpoint, x = 6.
    EXPECT_EQ(pixel(6, 123), kRed); // the line crosses the zero line

    // Drawing without erasing keeps the trace; erasing first removes it.
    state.empty();
    // Painting without erasing leaves the old trace, even though the store is now empty.
    form->Picture1_Paint();
    EXPECT_EQ(pixel(8, 148), kRed);
    // redrawChart erases first, so no red pixel is left.
    form->redrawChart();
    EXPECT_EQ(redPixels(), 0);
}

TEST_F(ShowFormTest, BarGraphCases)
{
    struct Case
    {
        double fullScale, value;
        bool over;
        int lit;
        bool minus;
        QStringList numbers;
    };
    // Each case sets a full scale and a reading. For example, 200 of 400 lights 21 segments, 2.7
    // of 4 lights 28, and −2.5 of 10 lights 11.
    const Case cases[] = {
        {400, 0, false, 1, false, {"100", "200", "300", "400"}},
        {400, 400, false, 41, false, {"100", "200", "300", "400"}},
        {400, -200, false, 21, true, {"100", "200", "300", "400"}},
        {400, 5, false, 1, false, {"100", "200", "300", "400"}},
        {400, 15, false, 3, false, {"100", "200", "300", "400"}},
        {400, -400, true, 41, true, {"100", "200", "300", "400"}},
        {4, 2.7, false, 28, false, {"1", "2", "3", "4"}},
        {1000, 1100, false, 28, false, {"250", "500", "750", "1000"}}, // beyond the bar: unchanged
        {10, -2.5, false, 11, true, {"2.5", "5", "7.5", "10"}},
    };
    for (const Case &c : cases) {
        // The cases run in sequence on one form, so a case that leaves the bar unchanged keeps the
        // previous case's result.
        form->updateBarGraph(c.fullScale, c.value, c.over);
        EXPECT_EQ(litSegments(), c.lit) << c.value;
        // The first unlit segment must be hidden, unless all 41 are lit.
        if (c.lit < 41) {
            EXPECT_FALSE(shown(form->Lineshow[static_cast<std::size_t>(c.lit)]));
        }
        // The minus sign follows the sign of the value, and over-range does not change it.
        EXPECT_EQ(shown(form->LineHH), c.minus) << c.value;
        EXPECT_EQ((QStringList{form->labelline[1]->text(), form->labelline[2]->text(),
                               form->labelline[3]->text(), form->labelline[4]->text()}),
                  c.numbers);
        // Labels 1 to 4 are quarters of the full scale, and label 0 is always 0.
        EXPECT_EQ(form->labelline[0]->text(), "0");
    }
    // Labels follow the default locale that applies when the bar is updated.
    QLocale::setDefault(QLocale(QLocale::German));
    form->updateBarGraph(10, 1, false);
    EXPECT_EQ(form->labelline[1]->text(), "2,5");
}

TEST_F(ShowFormTest, PagingRelabelsRedrawsAndReachesTheGraphOnlyWhenShowing)
{
    graph.showing = true;
    // With an empty store, no navigation button changes the window or reaches the graph, even
    // while the graph is showing.
    for (ImageButton *b : form->navButtons) // empty store: nothing at all
        QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_EQ(graph.repaints, 0);
    EXPECT_EQ(state.gViewStart, 1);
    EXPECT_EQ(state.gViewCount, 0);
    graph.showing = false;

    fill(250);
    EXPECT_EQ(labels7(), (QStringList{"201", "250", "300"}));
    // The newest page holds 201 to 250, so slot 100 at x = 400 is empty.
    EXPECT_NE(pixel(400, 98), kRed);

    QTest::mouseClick(form->navButtons[1], Qt::LeftButton); // previous page
    // The previous page is 101 to 200. Leaving the newest page turns on browsing.
    EXPECT_EQ(state.gViewStart, 101);
    EXPECT_TRUE(state.gViewBrowsing);
    EXPECT_EQ(labels7(), (QStringList{"101", "150", "200"}));
    EXPECT_EQ(pixel(400, 98), kRed);
    // The graph is not showing, so it was not sent labels.
    EXPECT_TRUE(graph.xLabels.empty());

    graph.showing = true;
    form->Picture2_Click();
    ASSERT_EQ(graph.xLabels.size(), 1u);
    // The first page starts at reading 1. Its labels and a repaint reach the graph now that it is
    // showing.
    EXPECT_EQ(graph.xLabels[0][0], "1");
    EXPECT_EQ(graph.repaints, 1);
    // Going to the previous page from the first page changes nothing and repaints nothing.
    form->Picture3_Click(); // no page before the first: nothing
    EXPECT_EQ(graph.repaints, 1);

    form->Picture5_Click();
    form->Picture5_Click();
    // Two next-page presses go 1 → 101 → 201. The last page holds 50 readings, and being on it
    // ends browsing.
    EXPECT_EQ(state.gViewStart, 201);
    EXPECT_EQ(state.gViewCount, 50);
    EXPECT_FALSE(state.gViewBrowsing);
    EXPECT_NE(pixel(400, 98), kRed);
    form->Picture2_Click();
    form->Picture6_Click();
    EXPECT_EQ(labels7(), (QStringList{"201", "250", "300"}));
    // The repaints are: first page 1, two next pages 3, first page again 4, and Picture6 back to
    // the newest page 5.
    EXPECT_EQ(graph.repaints, 5);
}

TEST_F(ShowFormTest, NavigationFacesFollowThePointer)
{
    for (int i = 0; i < 5; ++i) {
        ImageButton *b = form->navButtons[static_cast<std::size_t>(i)];
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(b, &enter);
        // Face i + 6 is shown while the pointer is over button i, and face i + 1 is shown after
        // the pointer leaves.
        EXPECT_EQ(b->pixmap().toImage(), pictures::navFace(i + 6).toImage()) << i;
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(b, &leave);
        EXPECT_EQ(b->pixmap().toImage(), pictures::navFace(i + 1).toImage()) << i;
    }
}

TEST_F(ShowFormTest, CursorReadOut)
{
    fill(2, 12.5);
    state.gRecords[1].data = ".OL";
    // Mouse events come in widget coordinates. Subtracting the origin gives the drawing
    // coordinates that Picture1_MouseMove takes.
    const QPoint origin = form->Picture1->origin();

    QMouseEvent move(QEvent::MouseMove, QPointF(origin + QPoint(4, 50)), QPointF(), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form->Picture1, &move);
    EXPECT_TRUE(shown(form->Line1));
    EXPECT_TRUE(shown(form->Label12));
    EXPECT_EQ(form->Line1->x(), origin.x() + 4);
    // The read-out sits 3 px right of and below the pointer: (4, 50) puts it at (7, 53).
    EXPECT_EQ(form->Label12->pos(), origin + QPoint(7, 53));
    // The data text followed by its unit. The function and time labels show the same reading.
    EXPECT_EQ(form->Label12->text(), "12.50mV");
    EXPECT_EQ(form->Label14->text(), "VDC");
    EXPECT_EQ(form->Label15->text(), "1/2/2024\\10:00:0");

    for (double x : {6.0, 10.0}) {
        form->Picture1_MouseMove(x, 10);
        // An over-range text is shown without its unit.
        EXPECT_EQ(form->Label12->text(), ".OL") << x; // slot 2, over range: no unit
    }
    form->Picture1_MouseMove(1, 10); // slot 0
    EXPECT_TRUE(shown(form->Label12));
    // Slot 0 holds no reading. The read-out stays visible but empty.
    EXPECT_EQ(form->Label12->text(), "");
    EXPECT_EQ(form->Label14->text(), "");

    // Pushed back inside at the right and bottom edges.
    form->Picture1_MouseMove(405, 245);
    // The label's right and bottom edges are kept within the 405 by 245 drawing.
    EXPECT_EQ(form->Label12->pos(),
              origin + QPoint(405 - form->Label12->width(), 245 - form->Label12->height()));

    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(form->Picture1, &leave);
    EXPECT_FALSE(shown(form->Line1));
    EXPECT_FALSE(shown(form->Label12));
    // Leaving Picture1 hides the cursor and clears the read-out.
    EXPECT_EQ(form->Label15->text(), "");
}

TEST_F(ShowFormTest, CursorIgnoresStalePlotPoints)
{
    fill(3);
    // Plot points whose number is 0 or beyond capacity are skipped by the read-out.
    state.gPlotPoints[1].number = 0;
    state.gPlotPoints[2].number = SharedState::kCapacity + 1;
    for (double x : {8.0, 12.0}) {
        form->Picture1_MouseMove(x, 10);
        EXPECT_EQ(form->Label14->text(), "") << x;
    }
    // Emptying the store leaves the page window and plot points untouched, so the read-out has to
    // check them against the store.
    state.empty(); // the window and the plot points keep their old values
    form->Picture1_MouseMove(4, 10);
    EXPECT_EQ(form->Label12->text(), "");
}

TEST_F(ShowFormTest, ResetClearsReadOutsAndExtremes)
{
    form->TextMAX->setText("12.3");
    form->TextMIN->setText("-4.0");
    state.takeExtremes(12.3);
    QTest::mouseClick(form->Command1, Qt::LeftButton);
    EXPECT_EQ(form->TextMAX->text(), "0");
    EXPECT_EQ(form->TextMIN->text(), "0");
    // Both extremes go back to the unset mark, not to 0.
    EXPECT_TRUE(SharedState::isUnsetMark(state.varmax));
    EXPECT_TRUE(SharedState::isUnsetMark(state.varmin));
}

TEST_F(ShowFormTest, ListChoiceAppliesTheScaleAndPropagatesWhenShowing)
{
    fill(1, 10.0);
    form->Combo1->setCurrentIndex(8);
    // Activation is emitted by hand, as a list choice would emit it. Setting the index alone does
    // not apply the scale.
    Q_EMIT form->Combo1->activated(8);
    EXPECT_EQ(state.gGraphScale, 10);
    EXPECT_EQ(labels8(), (QStringList{"10", "7.5", "5", "2.5", "-2.5", "-5", "-7.5", "-10"}));
    // At scale 10, the reading of 10 sits on the top grid row.
    EXPECT_EQ(pixel(4, 23), kRed);
    // The graph is not showing, so it does not get the new scale.
    EXPECT_TRUE(graph.scaleTexts.empty());

    graph.showing = true;
    form->Combo1->setCurrentIndex(0);
    Q_EMIT form->Combo1->activated(0);
    EXPECT_EQ(graph.scaleTexts, std::vector<QString>{"4000"});
    EXPECT_EQ(graph.scaleApplications, 1);
    // Applying the same scale again still counts as an application, so both charts stay on one
    // scale.
    form->Combo1_Clicktwo(); // the same: both charts keep one scale
    EXPECT_EQ(graph.scaleApplications, 2);
}

TEST_F(ShowFormTest, TypedScaleIsTakenOnEnterOrLeavingTheBoxAndRefusedTextIsRestored)
{
    fill(1, 7.0);
    form->show();
    QLineEdit *edit = form->Combo1->lineEdit();
    struct Case
    {
        const char *typed;
        bool enter; // or leaving the box
        const char *shown;
        int scale;
    };
    // Whole numbers are accepted with surrounding spaces trimmed. Text, exponents, fractions,
    // 10001 and an empty box bring back the last accepted scale.
    const Case cases[] = {{"200", true, "200", 200},   {"7", false, "7", 7},   {"abc", true, "7", 7},
                          {"1e9", false, "7", 7},      {"7.5", true, "7", 7},  {"10001", false, "7", 7},
                          {" 100 ", true, "100", 100}, {"", false, "100", 100}};
    // Keys and focus changes arrive at the combo box (the edit box's focus
    // proxy), which hands them on; the edit box itself is covered as well.
    for (QWidget *target : {static_cast<QWidget *>(form->Combo1), static_cast<QWidget *>(edit)}) {
        SCOPED_TRACE(target->metaObject()->className());
        for (const Case &c : cases) {
            SCOPED_TRACE(c.typed);
            // Select all and delete replaces the previous text each time, through the target that
            // the keys go to.
            edit->selectAll();
            QTest::keyClick(target, Qt::Key_Delete);
            QTest::keyClicks(target, c.typed);
            if (c.enter) {
                QTest::keyClick(target, Qt::Key_Return);
            } else {
                QFocusEvent focusOut(QEvent::FocusOut);
                QCoreApplication::sendEvent(target, &focusOut);
            }
            EXPECT_EQ(form->Combo1->currentText(), c.shown);
            EXPECT_EQ(state.gGraphScale, c.scale);
            const std::array<QString, 8> labels = scales::displayLabels(c.scale);
            EXPECT_EQ(labels8(), QStringList(labels.begin(), labels.end()));
            // The reading of 7 reaches the top row only when the scale is 7.
            EXPECT_EQ(pixel(4, 23) == kRed, c.scale == 7); // the reading of 7 on the top row at 7 only
        }
    }
}

TEST_F(ShowFormTest, StepButtonsWalkTheListAndStopAtItsEnds)
{
    graph.showing = true;
    // Image2 steps down the list and stops at 10, where the sixth press changes nothing.
    for (const char *expected : {"200", "100", "40", "20", "10", "10"}) {
        form->Image2_Click();
        EXPECT_EQ(form->Combo1->currentText(), expected);
        EXPECT_EQ(state.gGraphScale, QString::fromLatin1(expected).toInt());
    }
    EXPECT_EQ(graph.scaleApplications, 5); // the last press did nothing at all
    // Image3 steps up to 4000, and the ninth press is again a no-op, which gives 5 + 8 = 13
    // applications.
    for (const char *expected : {"20", "40", "100", "200", "400", "1000", "2000", "4000", "4000"}) {
        form->Image3_Click();
        EXPECT_EQ(form->Combo1->currentText(), expected);
    }
    EXPECT_EQ(graph.scaleApplications, 13);
    EXPECT_EQ(graph.scaleTexts.back(), "4000");

    // A whole number outside the list: taken by both charts, and a step
    // leaves it (it has no neighbour in the list).
    form->Combo1->setEditText("123");
    // A step from a value not in the list applies the typed value instead of moving.
    form->Image2_Click();
    EXPECT_EQ(form->Combo1->currentText(), "123");
    EXPECT_EQ(state.gGraphScale, 123);
    EXPECT_EQ(graph.scaleTexts.back(), "123");
    const std::array<QString, 8> labels123 = scales::displayLabels(123);
    EXPECT_EQ(labels8(), QStringList(labels123.begin(), labels123.end()));
    const int applications = graph.scaleApplications;
    // A second step from 123 finds no neighbour in the list, so neither the scale nor the graph
    // changes.
    form->Image2_Click();
    EXPECT_EQ(state.gGraphScale, 123);
    EXPECT_EQ(graph.scaleApplications, applications);
}

TEST_F(ShowFormTest, StepButtonsShowPressedFaces)
{
    QTest::mousePress(form->Image2, Qt::LeftButton);
    // Each step button has its own pressed face and released face.
    EXPECT_EQ(form->Image2->pixmap().toImage(), pictures::stepFace(3).toImage());
    QTest::mouseRelease(form->Image2, Qt::LeftButton);
    EXPECT_EQ(form->Image2->pixmap().toImage(), pictures::stepFace(2).toImage());
    // Pressing and releasing over Image2 counts as a click and steps down one place, from 400 to
    // 200.
    EXPECT_EQ(form->Combo1->currentText(), "200"); // press and release over it: a click

    QTest::mousePress(form->Image3, Qt::LeftButton);
    EXPECT_EQ(form->Image3->pixmap().toImage(), pictures::stepFace(1).toImage());
    QTest::mouseRelease(form->Image3, Qt::LeftButton);
    EXPECT_EQ(form->Image3->pixmap().toImage(), pictures::stepFace(4).toImage());
    EXPECT_EQ(form->Combo1->currentText(), "400");
}

TEST_F(ShowFormTest, GraphButton)
{
    graph.canOpen = false;
    form->Combo1->setEditText("1000");
    // If the graph cannot open, the typed scale is not applied either.
    form->Image1_Click();
    EXPECT_EQ(graph.shows, 0);
    EXPECT_EQ(state.gGraphScale, 400);

    graph.canOpen = true;
    form->Image1_Click();
    EXPECT_EQ(graph.shows, 1);
    // Opening the graph applies the typed scale to both charts and sends the graph its y labels.
    EXPECT_EQ(graph.scaleTexts, std::vector<QString>{"1000"});
    EXPECT_EQ(state.gGraphScale, 1000);
    ASSERT_EQ(graph.yLabels.size(), 1u);
    const auto labels1000 = scales::graphLabels(1000);
    EXPECT_EQ(graph.yLabels[0], QStringList(labels1000.begin(), labels1000.end()));
    // This chart took the scale too: its labels say what both draw.
    const std::array<QString, 8> own1000 = scales::displayLabels(1000);
    EXPECT_EQ(labels8(), QStringList(own1000.begin(), own1000.end()));

    // Text that is no scale is refused: both boxes show the scale in force.
    for (const char *text : {"abc", "0", "-5", "", "1e12"}) {
        // Each refused text puts 1000 back into the box and sends it to the graph again.
        form->Combo1->setEditText(QString::fromLatin1(text));
        form->Image1_Click();
        EXPECT_EQ(form->Combo1->currentText(), "1000") << text;
        EXPECT_EQ(graph.scaleTexts.back(), "1000") << text;
        EXPECT_EQ(state.gGraphScale, 1000) << text;
        EXPECT_EQ(graph.yLabels.back(), QStringList(labels1000.begin(), labels1000.end())) << text;
    }
    EXPECT_EQ(labels8(), QStringList(own1000.begin(), own1000.end()));
}

TEST_F(ShowFormTest, OfflineAndOnlineLooks)
{
    // Hidden beforehand, so the check below shows that the offline look does not show it.
    form->Command1->setVisible(false); // the offline look leaves it as it is
    form->applyOfflineLook();
    EXPECT_TRUE(shown(form->Label5));
    for (QWidget *w : std::initializer_list<QWidget *>{
             form->Label2, form->rangelabel, form->Label1, form->Label16, form->Label3, form->Label4,
             form->LineHH, form->labelline[0], form->Shapeline[2], form->Command1})
        EXPECT_FALSE(shown(w));
    EXPECT_EQ(litSegments(), 0);
    EXPECT_TRUE(shown(form->TextMAX));

    form->applyOnlineLook();
    EXPECT_FALSE(shown(form->Label5));
    for (QWidget *w : std::initializer_list<QWidget *>{
             form->Label2, form->rangelabel, form->Label3, form->Label4, form->Label10, form->Label11,
             form->TextMAX, form->TextMIN, form->Label1, form->Label16, form->Command1, form->labelline[4],
             form->Shapeline[0]})
        EXPECT_TRUE(shown(w));
    // The online look lights all 41 segments and shows no minus sign.
    EXPECT_EQ(litSegments(), 41);
    EXPECT_FALSE(shown(form->LineHH));
}
