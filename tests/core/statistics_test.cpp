/*
 * Tests stats::Statistics, which groups readings by function and unit. Each group holds count,
 * mean, sd, min and max with their record numbers, peak-to-peak, an over-range count and first and
 * last times. The main test replays a tab-separated file of readings through a SharedState and a
 * Statistics object, then compares the whole-log and per-page groups with expected rows from the
 * same file. The other tests cover large offsets, constant input, over-range readings, group
 * order, JSON, the page view, clearing and the text table. Readings go through take(), which
 * appends to the store first so each reading carries its record number.
 */
#include "core/statistics.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace {

// The record number is left at 0 here; take() fills it in from the store.
MeasurementRecord rec(double value, const QString &data, const QString &function = QStringLiteral("VDC"),
                      const QString &unit = QStringLiteral("V"), const QString &time = QStringLiteral("t"))
{
    return {0, value, function, time, unit, data};
}

// Appends to the store and feeds the statistics as the session would.
void take(SharedState &store, stats::Statistics &s, MeasurementRecord r, std::int64_t ms)
{
    // The store assigns the number, so minNumber and maxNumber refer to store positions.
    r.number = store.append(r);
    s.add(r, ms);
}

struct Reference
{
    SharedState store;
    stats::Statistics whole;
    // Expected rows by page start (0: the whole log), in the order of first appearance.
    std::map<int, std::vector<QStringList>> expected;
};

// tests/data/statistics_reference.tsv: readings, and the figures Python's
// statistics module gives for them (tests/data/make_statistics_reference.py).
const Reference &reference()
{
    // Built once on first use and never freed, so every test shares one parse of the file. A
    // failed open is only recorded as a test failure, and the empty read then yields no records.
    static Reference *ref = [] {
        auto *r = new Reference;
        QFile file(QStringLiteral(QUENVO_TEST_DATA "/statistics_reference.tsv"));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        for (const QByteArray &line : file.readAll().split('\n')) {
            // An "R" line is a reading: value in field 4, data in 3, function in 1, unit in 2,
            // time in 6 and milliseconds in 7. An "E" line is an expected row: field 1 is the page
            // start and the figures run from field 3 on. Any other line, such as a trailing empty
            // one, is skipped.
            const QStringList f = QString::fromUtf8(line).split(QLatin1Char('\t'));
            if (f[0] == QLatin1String("R"))
                take(r->store, r->whole, rec(f[4].toDouble(), f[3], f[1], f[2], f[6]), f[7].toLongLong());
            else if (f[0] == QLatin1String("E"))
                r->expected[f[1].toInt()].push_back(f.mid(3));
        }
        return r;
    }();
    return *ref;
}

void expectFigures(const stats::Groups &groups, const std::vector<QStringList> &expected)
{
    // The groups must match the expected rows in number and in order.
    ASSERT_EQ(groups.size(), expected.size());
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const stats::Figures &g = groups[i];
        const QStringList &e = expected[i];
        SCOPED_TRACE(e.join(QLatin1Char(' ')).toStdString());
        EXPECT_EQ(g.function, e[0]);
        EXPECT_EQ(g.unit, e[1]);
        EXPECT_EQ(g.count, e[2].toLongLong());
        // Mean is checked to a relative 1e-13 and sd to a relative 1e-11, while min, max, their
        // numbers, p2p and counts must be exact. The figures are dereferenced unchecked, so every
        // reference group needs at least one in-range reading.
        EXPECT_NEAR(*g.mean(), e[3].toDouble(), std::abs(e[3].toDouble()) * 1e-13);
        EXPECT_NEAR(*g.sd(), e[4].toDouble(), e[4].toDouble() * 1e-11);
        EXPECT_EQ(g.min, e[5].toDouble());
        EXPECT_EQ(g.minNumber, e[6].toLongLong());
        EXPECT_EQ(g.max, e[7].toDouble());
        EXPECT_EQ(g.maxNumber, e[8].toLongLong());
        EXPECT_EQ(*g.p2p(), e[9].toDouble());
        EXPECT_EQ(g.overRange, e[10].toLongLong());
        EXPECT_EQ(g.firstTime, e[11]);
        EXPECT_EQ(g.lastTime, e[12]);
    }
}

} // namespace

TEST(Statistics, WholeLogAndPagesMatchTheIndependentReference)
{
    const Reference &ref = reference();
    // The reference file holds 250 readings; page start 0 selects the whole-log rows.
    ASSERT_EQ(ref.store.gRecordCount(), 250);
    expectFigures(ref.whole.groups(), ref.expected.at(0));
    // A copy of the store acts as the page, so the window moves without touching the reference.
    // With 250 records, windows 101+100 and 201+50 are the second page and the partial third.
    SharedState page = ref.store;
    for (const auto &[first, count] : {std::pair{101, 100}, std::pair{201, 50}}) {
        page.gViewStart = first;
        page.gViewCount = count;
        expectFigures(ref.whole.page(page), ref.expected.at(first));
    }
}

TEST(Statistics, NumericallySoundAtEveryMagnitude)
{
    stats::Statistics s;
    // The deviations from the mean 1e9+10 are -6, -3, 3 and 6, so the sample variance is
    // (36+9+9+36)/3 = 30 exactly. A plain sum of squares at this magnitude would lose those
    // digits.
    for (double v : {1e9 + 4, 1e9 + 7, 1e9 + 13, 1e9 + 16})
        s.add(rec(v, QStringLiteral("x")), 0);
    EXPECT_EQ(*s.newest()->variance(), 30.0);
    EXPECT_EQ(*s.newest()->mean(), 1e9 + 10);

    stats::Statistics flat;
    // Fifty thousand equal readings must give an sd of exactly 0 and a mean equal to the value,
    // with no drift from accumulation.
    for (int i = 0; i < 50000; ++i)
        flat.add(rec(6.8180, QStringLiteral("6.8180")), i);
    EXPECT_EQ(*flat.newest()->sd(), 0.0);
    EXPECT_EQ(*flat.newest()->mean(), 6.8180);
    EXPECT_EQ(*flat.newest()->p2p(), 0.0);
    EXPECT_EQ(stats::numberText(flat.newest()->sd(), 5), QStringLiteral("0.00000"));
}

TEST(Statistics, OverRangeIsCountedApartAndGroupsFollowFunctionAndUnit)
{
    SharedState store;
    stats::Statistics s;
    const QString ol = QStringLiteral(".OL");
    // Data ".OL" marks over-range. The first and last readings are in mV and the rest in V, so two
    // groups form in order of first appearance.
    take(store, s, rec(400.0, ol, QStringLiteral("VDC"), QStringLiteral("mV"), QStringLiteral("a")), 1000);
    take(store, s, rec(1.25, QStringLiteral("1.2500")), 2000);
    take(store, s, rec(4.0, ol), 3000);
    take(store, s, rec(-1.25, QStringLiteral("-1.2500")), 4000);
    take(store, s, rec(-400.0, ol, QStringLiteral("VDC"), QStringLiteral("mV"), QStringLiteral("b")), 61000);

    ASSERT_EQ(s.groups().size(), 2u);
    const stats::Figures &mv = s.groups()[0];
    const stats::Figures &v = s.groups()[1];
    // A group of over-range readings alone has no figures, only its count and times.
    EXPECT_EQ(mv.unit, QStringLiteral("mV"));
    EXPECT_EQ(mv.count, 0);
    EXPECT_EQ(mv.overRange, 2);
    EXPECT_FALSE(mv.mean() || mv.sd() || mv.p2p());
    EXPECT_EQ(mv.firstTime + mv.lastTime, QStringLiteral("ab"));
    // The two mV readings are 60000 ms apart, and the group's rate comes out as 1.0 per minute.
    EXPECT_EQ(*mv.perMinute(), 1.0);
    // The clamp value 4.0 enters nothing.
    EXPECT_EQ(v.count, 2);
    EXPECT_EQ(v.overRange, 1);
    // The in-range values 1.25 and -1.25 average to 0. Their record numbers, 2 and 4, count every
    // stored record, over-range ones included.
    EXPECT_EQ(*v.mean(), 0.0);
    EXPECT_EQ(v.max, 1.25);
    EXPECT_EQ(v.maxNumber, 2);
    EXPECT_EQ(v.minNumber, 4);
    // This matches the four decimals in the data texts "1.2500" and "-1.2500".
    EXPECT_EQ(v.decimals, 4);
    // The newest reading's group is shown first.
    EXPECT_EQ(s.newest(), &mv);
    const stats::Groups ordered = stats::newestFirst(s.groups(), s.newest());
    EXPECT_EQ(ordered[0].unit + ordered[1].unit, QStringLiteral("mVV"));

    // JSON: the keys as documented, null for what a group does not have.
    const QJsonArray a = QJsonDocument::fromJson(stats::json(s.groups())).array();
    ASSERT_EQ(a.size(), 2);
    QStringList keys = a[0].toObject().keys();
    keys.sort();
    EXPECT_EQ(
        keys.join(QLatin1Char(',')),
        QStringLiteral("count,first_time,function,last_time,max,max_number,mean,min,min_number,over_range,"
                       "p2p,sd,unit"));
    EXPECT_TRUE(a[0].toObject()[QStringLiteral("mean")].isNull());
    EXPECT_TRUE(a[0].toObject()[QStringLiteral("min_number")].isNull());
    EXPECT_EQ(a[0].toObject()[QStringLiteral("over_range")].toInt(), 2);
    EXPECT_EQ(a[1].toObject()[QStringLiteral("sd")].toDouble(), *v.sd());
    EXPECT_EQ(a[1].toObject()[QStringLiteral("min")].toDouble(), -1.25);

    // The page the charts show: only its own readings.
    store.gViewStart = 1;
    store.gViewCount = 2;
    const stats::Groups page = s.page(store);
    ASSERT_EQ(page.size(), 2u);
    EXPECT_EQ(page[1].count, 1);
    EXPECT_EQ(page[1].spanSeconds(), 0.0);

    s.clear();
    EXPECT_TRUE(s.groups().empty());
    EXPECT_EQ(s.newest(), nullptr);
    EXPECT_EQ(s.readings(), 0);
}

TEST(Statistics, TableIsAlignedForAPerson)
{
    SharedState store;
    stats::Statistics s;
    take(store, s, rec(1.5, QStringLiteral("1.50"), QStringLiteral("VDC"), QStringLiteral("V")), 0);
    take(store, s, rec(2.5, QStringLiteral("2.50"), QStringLiteral("VDC"), QStringLiteral("V")), 60000);
    take(store, s, rec(-0.0001, QStringLiteral("-0.0001"), QStringLiteral("TEMP"), QStringLiteral("C")), 0);
    // Mean and sd show one decimal more than the data, while min, max and p2p keep the data's
    // decimals: "1.50" gives mean "2.000" and p2p "1.00", and "-0.0001" gives mean "-0.00010". A
    // single reading has no sd, and a zero span has no per-minute rate; both print "-".
    EXPECT_EQ(
        stats::table(s.groups()).toStdString(),
        "FUNCTION  UNIT  COUNT      MEAN     SD           MIN           MAX     P2P  OVER     SPAN  /MIN\n"
        "VDC       V         2     2.000  0.707     1.50 (#1)     2.50 (#2)    1.00     0  0:01:00   1.0\n"
        "TEMP      C         1  -0.00010      -  -0.0001 (#3)  -0.0001 (#3)  0.0000     0  0:00:00     -\n");
}
