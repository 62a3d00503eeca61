/*
 * Tests the paging functions that place a trend window of at most 100 records over a SharedState.
 * Pages start at 1, 101, 201 and so on, so the newest page holds 1 to 100 records. showNewest sets
 * the window to the newest page, and xAxisLabels gives a page's three axis labels. The four step
 * functions move the window and report whether they did, setting gViewBrowsing when they leave the
 * newest page and clearing it on return.
 */
#include "core/trendpaging.h"

#include <gtest/gtest.h>

namespace {

// Captures the three view fields so that a whole window compares and prints in one assertion.
struct Window
{
    int start, count;
    bool browsing;
    friend bool operator==(const Window &, const Window &) = default;
    friend std::ostream &operator<<(std::ostream &os, const Window &w)
    {
        return os << w.start << "+" << w.count << (w.browsing ? " browsing" : " following");
    }
};

Window window(const SharedState &s)
{
    return {s.gViewStart, s.gViewCount, s.gViewBrowsing};
}

// A store holding n records, following the newest page.
void fill(SharedState &s, int n)
{
    // Emptying first lets a test refill the same store. The records are default-constructed, and
    // browsing is cleared after the window is set.
    s.empty();
    for (int i = 0; i < n; ++i)
        s.append({});
    paging::showNewest(s, n);
    s.gViewBrowsing = false;
}

} // namespace

TEST(TrendPaging, NewestPageWhileFollowing)
{
    SharedState s;
    struct Case
    {
        int n, start, count;
    };
    for (Case c : {Case{1, 1, 1}, Case{99, 1, 99}, Case{100, 1, 100}, Case{101, 101, 1}, Case{250, 201, 50},
                   Case{50000, 49901, 100}}) {
        // For example, 250 records give the page 201+50, 100 give 1+100, and 101 give 101+1.
        paging::showNewest(s, c.n);
        EXPECT_EQ(s.gViewStart, c.start) << c.n;
        EXPECT_EQ(s.gViewCount, c.count) << c.n;
    }
    paging::showNewest(s, 101);
    // The labels are the first, 50th and 100th numbers of a full page, whatever the page actually
    // holds, so a page with one record still reads 101, 150, 200.
    EXPECT_EQ(paging::xAxisLabels(s), (std::array<QString, 3>{"101", "150", "200"}));
}

TEST(TrendPaging, WalkBackAndForthThrough250Records)
{
    SharedState s;
    fill(s, 250);
    EXPECT_EQ(window(s), (Window{201, 50, false}));
    EXPECT_EQ(paging::xAxisLabels(s), (std::array<QString, 3>{"201", "250", "300"}));

    ASSERT_TRUE(paging::previousPage(s));
    EXPECT_EQ(window(s), (Window{101, 100, true}));
    ASSERT_TRUE(paging::previousPage(s));
    EXPECT_EQ(window(s), (Window{1, 100, true}));
    // At the first page previousPage returns false and leaves the window unchanged.
    EXPECT_FALSE(paging::previousPage(s));
    EXPECT_EQ(window(s), (Window{1, 100, true}));

    ASSERT_TRUE(paging::nextPage(s)); // e = 149
    EXPECT_EQ(window(s), (Window{101, 100, true}));
    ASSERT_TRUE(paging::nextPage(s)); // e = 49: back to following
    EXPECT_EQ(window(s), (Window{201, 50, false}));
    EXPECT_FALSE(paging::nextPage(s));
}

TEST(TrendPaging, NextPageStopsShortOfAPartialNewestPage)
{
    SharedState s;
    fill(s, 301);
    s.gViewStart = 101;
    s.gViewCount = 100;
    s.gViewBrowsing = true;
    ASSERT_TRUE(paging::nextPage(s)); // e = 100: still browsing
    EXPECT_EQ(window(s), (Window{201, 100, true}));
    // From 201+100 of 301 records, nextPage will not step onto the one-record newest page; only
    // newestPage reaches it.
    EXPECT_FALSE(paging::nextPage(s)); // d = 100
    ASSERT_TRUE(paging::newestPage(s));
    EXPECT_EQ(window(s), (Window{301, 1, false}));

    fill(s, 300);
    ASSERT_TRUE(paging::firstPage(s));
    ASSERT_TRUE(paging::nextPage(s));
    EXPECT_EQ(window(s), (Window{101, 100, true}));
    ASSERT_TRUE(paging::nextPage(s));
    EXPECT_EQ(window(s), (Window{201, 100, false}));
}

TEST(TrendPaging, StepsThatDoNothing)
{
    SharedState s; // empty store
    // On an empty store each step returns false and the window stays at start 1, count 0,
    // following.
    for (auto step : {paging::firstPage, paging::previousPage, paging::newestPage, paging::nextPage}) {
        EXPECT_FALSE(step(s));
        EXPECT_EQ(window(s), (Window{1, 0, false}));
    }
    fill(s, 100);
    EXPECT_FALSE(paging::firstPage(s));
    EXPECT_FALSE(paging::nextPage(s));
    // With a single full page, first and next can do nothing, but newestPage still returns true
    // and keeps following.
    ASSERT_TRUE(paging::newestPage(s));
    EXPECT_EQ(window(s), (Window{1, 100, false}));

    fill(s, 101);
    ASSERT_TRUE(paging::firstPage(s));
    EXPECT_FALSE(paging::nextPage(s)); // d = 100
    EXPECT_EQ(window(s), (Window{1, 100, true}));
}

TEST(TrendPaging, FirstPageFrom150ThenNextFollowsAgain)
{
    SharedState s;
    fill(s, 150);
    ASSERT_TRUE(paging::firstPage(s));
    EXPECT_EQ(window(s), (Window{1, 100, true}));
    ASSERT_TRUE(paging::nextPage(s));
    // With 150 records, one step forward from the first page lands on the partial newest page
    // 101+50 and ends browsing.
    EXPECT_EQ(window(s), (Window{101, 50, false}));
}
