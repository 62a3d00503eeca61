// The trend view: which chart hears of which change, in which order, and what
// the scale hand-over does to the shared scale.
#include "core/trendview.h"

#include "core/graphlink.h"

#include <gtest/gtest.h>

namespace {

using Chart = TrendView::Chart;

class FakeGraph : public GraphWindowLink
{
public:
    bool showing = false;
    int showCalls = 0;
    int questions = 0;
    bool available() const override { return true; }
    bool isShowing() override
    {
        ++questions;
        return showing;
    }
    void showWindow() override
    {
        ++showCalls;
        showing = true;
    }
    void unload() override {}
};

// Every announcement as one line: "page:D:101,150,200", "labels:G:10,...:redraw".
struct Rig
{
    Rig()
    {
        QObject::connect(&view, &TrendView::pageShown, [this](Chart c, const std::array<QString, 3> &l) {
            log << QStringLiteral("page:%1:%2,%3,%4").arg(name(c), l[0], l[1], l[2]);
        });
        QObject::connect(&view, &TrendView::redrawRequested,
                         [this](Chart c) { log << QStringLiteral("redraw:%1").arg(name(c)); });
        QObject::connect(
            &view, &TrendView::scaleLabelsChanged, [this](Chart c, const QStringList &l, bool redraw) {
                log << QStringLiteral("labels:%1:%2%3").arg(name(c), l.join(u','), redraw ? ":redraw" : "");
            });
        QObject::connect(&view, &TrendView::scaleTextHandedOver, [this](Chart c, const QString &t) {
            log << QStringLiteral("text:%1:%2").arg(name(c), t);
        });
    }
    static QString name(Chart c) { return c == Chart::Display ? QStringLiteral("D") : QStringLiteral("G"); }
    void fill(int n)
    {
        for (int i = 0; i < n; ++i)
            state.append({});
        view.follow(n);
        log.clear();
    }

    SharedState state;
    FakeGraph graph;
    TrendView view{state, graph};
    QStringList log;
};

const QString kTen =
    QStringLiteral("10,8.75,7.5,6.25,5,3.75,2.5,1.25,,-1.25,-2.5,-3.75,-5,-6.25,-7.5,-8.75,-10");

} // namespace

TEST(TrendView, FollowingAndPagingRefreshTheDisplayThenTheShowingGraph)
{
    Rig rig;
    rig.fill(250);
    EXPECT_TRUE(rig.view.previousPage(Chart::Display));
    EXPECT_EQ(rig.log, QStringList{"page:D:101,150,200"}); // the graph is hidden
    EXPECT_TRUE(rig.state.gViewBrowsing);

    rig.graph.showing = true;
    rig.log.clear();
    rig.view.follow(251);
    EXPECT_EQ(rig.log, (QStringList{"page:D:201,250,300", "page:G:201,250,300"}));

    // The graph window's own buttons refresh both charts.
    rig.graph.showing = false;
    rig.log.clear();
    EXPECT_TRUE(rig.view.firstPage(Chart::Graph));
    EXPECT_EQ(rig.log, (QStringList{"page:D:1,50,100", "page:G:1,50,100"}));

    // A step whose condition fails announces nothing.
    rig.log.clear();
    EXPECT_FALSE(rig.view.previousPage(Chart::Display));
    EXPECT_TRUE(rig.log.isEmpty());
}

TEST(TrendView, EmptyingTheStoreFollowsAgainAndRedrawsOnlyTheDisplay)
{
    Rig rig;
    rig.fill(150);
    rig.view.firstPage(Chart::Display);
    rig.graph.showing = true;
    rig.log.clear();
    rig.state.empty();
    rig.view.storeEmptied();
    EXPECT_FALSE(rig.state.gViewBrowsing);
    EXPECT_EQ(rig.state.gViewStart, 1); // the window stays until the next reading
    EXPECT_EQ(rig.log, QStringList{"redraw:D"});
}

TEST(TrendView, AScaleChoiceIsHandedToTheOtherWindowWithoutEcho)
{
    Rig rig;
    // The graph window hidden: only the display applies it.
    rig.view.chooseScale(Chart::Display, QStringLiteral("10"));
    EXPECT_EQ(rig.log, QStringList{"labels:D:10,7.5,5,2.5,-2.5,-5,-7.5,-10:redraw"});
    EXPECT_EQ(rig.state.gGraphScale, 10);

    rig.graph.showing = true;
    rig.log.clear();
    rig.view.chooseScale(Chart::Display, QStringLiteral("10"));
    EXPECT_EQ(rig.log, (QStringList{"labels:D:10,7.5,5,2.5,-2.5,-5,-7.5,-10:redraw", "text:G:10",
                                    "labels:G:" + kTen + ":redraw"}));

    // From the graph window the display hears of it whether or not it asks.
    rig.graph.showing = false;
    rig.log.clear();
    rig.view.chooseScale(Chart::Graph, QStringLiteral("2000"));
    ASSERT_EQ(rig.log.size(), 3);
    EXPECT_TRUE(rig.log[0].startsWith("labels:G:2000,1750"));
    EXPECT_EQ(rig.log[1], "text:D:2000");
    EXPECT_EQ(rig.log[2], "labels:D:2000,1500,1000,500,-500,-1000,-1500,-2000:redraw");
    EXPECT_EQ(rig.state.gGraphScale, 2000);
}

TEST(TrendView, TypedTextIsOneScaleForBothChartsOrIsRefusedAndRestored)
{
    Rig rig;
    rig.graph.showing = true;
    // A typed whole number outside the list: both charts take it, labels and all.
    EXPECT_TRUE(rig.view.chooseScale(Chart::Display, QStringLiteral("123")));
    EXPECT_EQ(rig.log,
              (QStringList{"labels:D:123,92.25,61.5,30.75,-30.75,-61.5,-92.25,-123:redraw", "text:G:123",
                           "labels:G:" +
                               QStringList({"123", "107.625", "92.25", "76.875", "61.5", "46.125", "30.75",
                                            "15.375", "", "-15.375", "-30.75", "-46.125", "-61.5", "-76.875",
                                            "-92.25", "-107.625", "-123"})
                                   .join(u',') +
                               ":redraw"}));
    EXPECT_EQ(rig.state.gGraphScale, 123);
    // Spaces around it are dropped in the box.
    rig.log.clear();
    EXPECT_TRUE(rig.view.chooseScale(Chart::Graph, QStringLiteral(" 10 ")));
    EXPECT_EQ(rig.log[0], "text:G:10");
    EXPECT_EQ(rig.log[1], "labels:G:" + kTen + ":redraw");
    EXPECT_EQ(rig.state.gGraphScale, 10);

    // Anything else changes nothing; the box gets the scale in force back.
    for (const char *text : {"abc", "0", "-10", "0.4", "7.5", "10001", "1e9", "3000000000", ""}) {
        for (Chart in : {Chart::Display, Chart::Graph}) {
            rig.log.clear();
            EXPECT_FALSE(rig.view.chooseScale(in, QString::fromLatin1(text))) << text;
            EXPECT_EQ(rig.log, QStringList{QStringLiteral("text:%1:10").arg(Rig::name(in))}) << text;
            EXPECT_EQ(rig.state.gGraphScale, 10) << text;
        }
    }
    EXPECT_TRUE(rig.view.chooseScale(Chart::Display, QStringLiteral("10000")));
}

TEST(TrendView, StepsTakeTheTypedTextFirstAndWalkTheList)
{
    Rig rig;
    struct Case
    {
        const char *scale; // in force
        const char *box;   // the box's text when the button is pressed
        bool larger;
        bool applied;
        std::int32_t after;
    };
    const Case cases[] = {
        {"400", "400", false, true, 200},   {"400", "400", true, true, 1000},
        {"10", "10", false, false, 10},     {"4000", "4000", true, false, 4000},
        {"400", "1000", false, true, 400},  // typed list value, then one step from it
        {"400", "7", false, true, 7},       // outside the list: taken, and it stays
        {"7", "7", true, false, 7},         // nothing more to do
        {"400", "abc", false, false, 400},  // refused: restored, no step
        {"400", "20000", true, false, 400}, // beyond the largest scale
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.scale) + " / " + c.box);
        rig.state.gGraphScale = QString::fromLatin1(c.scale).toInt();
        EXPECT_EQ(rig.view.stepScale(Chart::Graph, QString::fromLatin1(c.box), c.larger), c.applied);
        EXPECT_EQ(rig.state.gGraphScale, c.after);
    }
}

TEST(TrendView, OpeningTheGraphTakesTheDisplaysTextAndSetsTheGraphsLabelsWithoutRedrawing)
{
    Rig rig;
    rig.view.openGraph(QStringLiteral("10"));
    EXPECT_EQ(rig.graph.showCalls, 1);
    // The display's own labels first: both charts at one scale.
    EXPECT_EQ(rig.log, (QStringList{"labels:D:10,7.5,5,2.5,-2.5,-5,-7.5,-10:redraw", "text:G:10",
                                    "labels:G:" + kTen}));
    EXPECT_EQ(rig.state.gGraphScale, 10);

    rig.log.clear();
    rig.view.openGraph(QStringLiteral("1e9"));
    EXPECT_EQ(rig.log, (QStringList{"text:D:10", "text:G:10", "labels:G:" + kTen}));
    EXPECT_EQ(rig.state.gGraphScale, 10);
}

TEST(TrendView, PlotPointsFollowTheWindowAndTheScale)
{
    Rig rig;
    for (int i = 1; i <= 150; ++i)
        rig.state.append({0, 100.0, {}, {}, {}, {}});
    rig.view.follow(150);
    EXPECT_EQ(rig.state.gPlotPoints[0].number, 101);
    EXPECT_EQ(rig.state.gPlotPoints[49].number, 150);
    EXPECT_EQ(rig.state.gPlotPoints[49].x, 350); // the graph chart's (and the report's) coordinates
    EXPECT_EQ(rig.state.gPlotPoints[49].y, 247 - 54);
    rig.view.previousPage(Chart::Display);
    EXPECT_EQ(rig.state.gPlotPoints[0].number, 1);
    EXPECT_EQ(rig.state.gPlotPoints[99].number, 100);
    rig.view.chooseScale(Chart::Display, QStringLiteral("100"));
    EXPECT_EQ(rig.state.gPlotPoints[99].y, 247 - 216);
}
