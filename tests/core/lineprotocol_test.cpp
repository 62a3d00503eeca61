// Lines of the time-series line protocol: the escapes of each part, the
// line of a reading, the tags refused, and the store clock.
#include "core/lineprotocol.h"

#include "core/sharedstate.h"

#include <gtest/gtest.h>

namespace {

using namespace lineprotocol;

// Each case pairs one append function with its input and expected bytes. The output starts as "<"
// to show that appends add to existing bytes rather than replace them.
TEST(LineProtocol, EscapesEachPartAsTheProtocolSays)
{
    struct Case
    {
        void (*append)(QByteArray &, QStringView);
        const char16_t *text;
        const char *expected;
    };
    const Case cases[] = {
        {appendMeasurement, u"quenvo", "quenvo"},
        {appendMeasurement, u"lab meter,1=a", "lab\\ meter\\,1=a"}, // '=' is plain in a measurement
        {appendKey, u"Lab 3, bench=2", "Lab\\ 3\\,\\ bench\\=2"},
        {appendKey, u"M\u03A9", "M\xCE\xA9"},
        {appendKey, u"Zo\u00EB \u00D8deg\u00E5rd,x",
         "Zo\xC3\xAB\\ \xC3\x98"
         "deg\xC3\xA5rd\\,x"},                      // escapes past UTF-8
        {appendKey, u"say \"hi\"", "say\\ \"hi\""}, // quotes are plain in a tag
        {appendString, u"06.818", "\"06.818\""},
        {appendString, u"a \"b\" \\c, d=e", "\"a \\\"b\\\" \\\\c, d=e\""},
        {appendString, u"", "\"\""},
    };
    for (const Case &c : cases) {
        QByteArray out("<");
        c.append(out, QStringView(c.text));
        EXPECT_EQ(out, QByteArray("<") + c.expected) << QString::fromUtf16(c.text).toStdString();
    }
}

TEST(LineProtocol, MakesTheLineOfAReading)
{
    // Arguments: measurement name, port, and extra tags. A tag with an empty value is left out of
    // the line, as the expected output shows.
    LineFormat format(
        QStringLiteral("quenvo"), QStringLiteral("/dev/quenvo-meter"),
        {{QStringLiteral("station"), QStringLiteral("bench 3")}, {QStringLiteral("empty"), QString()}});
    QByteArray out;
    // After the record come the integer field, the over-range flag and the timestamp. 2147483660
    // is above the 32-bit maximum and is written with an "i" suffix.
    format.append(
        out, {12, 6.818, QStringLiteral("VDC"), QString(), QStringLiteral("mV"), QStringLiteral("06.818")},
        2147483660LL, false, 1765612345123456789LL);
    // Over range: no value; an unknown function leaves its tag out.
    format.append(out, {13, 4000, QString(), QString(), QStringLiteral("M\u03A9"), QStringLiteral(".OL")}, 13,
                  true, 1765612345123456790LL);
    format.append(
        out,
        {14, -0.012, QStringLiteral("VAC/HZ/%"), QString(), QStringLiteral("V"), QStringLiteral("-.012")}, 14,
        false, 1);
    // The same tags again; a text the fields' fast path leaves to the escapes.
    format.append(
        out, {15, 1, QStringLiteral("VAC/HZ/%"), QString(), QStringLiteral("V"), QStringLiteral("say \"1\\")},
        15, false, 2);
    // Tags follow in the order port, function, unit, then the extra tags. Fields follow in the
    // order value, text, number, over_range, then the timestamp and a newline.
    EXPECT_EQ(out, QByteArray("quenvo,port=/dev/quenvo-meter,function=VDC,unit=mV,station=bench\\ 3 "
                              "value=6.818,text=\"06.818\",number=2147483660i,over_range=false "
                              "1765612345123456789\n"
                              "quenvo,port=/dev/quenvo-meter,unit=M\xCE\xA9,station=bench\\ 3 "
                              "text=\".OL\",number=13i,over_range=true 1765612345123456790\n"
                              "quenvo,port=/dev/quenvo-meter,function=VAC/HZ/%,unit=V,station=bench\\ 3 "
                              "value=-0.012,text=\"-.012\",number=14i,over_range=false 1\n"
                              "quenvo,port=/dev/quenvo-meter,function=VAC/HZ/%,unit=V,station=bench\\ 3 "
                              "value=1,text=\"say \\\"1\\\\\",number=15i,over_range=false 2\n"));
}

// tagProblem gives an empty string for an accepted tag and a reason otherwise. Refused here: line
// breaks, a backslash, an empty key, surrounding spaces, and names the line itself or the store
// reserves.
TEST(LineProtocol, RefusesTagsNoServerReadsBackAlike)
{
    struct Case
    {
        const char16_t *key;
        const char16_t *value;
        bool refused;
    };
    const Case cases[] = {
        {u"room", u"Lab 3, bench=2", false},
        {u"owner", u"Zo\u00EB", false},
        {u"room", u"", false},
        {u"room", u"a\nb", true},
        {u"room", u"a\rb", true},
        {u"room", u"C:\\lab", true},
        {u"", u"x", true},
        {u"room ", u" 3", true},
        {u"_field", u"x", true},
        {u"time", u"x", true},
        {u"port", u"x", true},
        {u"unit", u"x", true},
        {u"function", u"x", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(!tagProblem(QStringView(c.key), QStringView(c.value)).isEmpty(), c.refused)
            << QString::fromUtf16(c.key).toStdString() << "=" << QString::fromUtf16(c.value).toStdString();
}

TEST(LineProtocol, StoreClockNeverRepeatsAMoment)
{
    // next(t) gives t unless t is not past the last moment handed out, and then gives the last one
    // plus one.
    StoreClock clock;
    EXPECT_EQ(clock.next(100), 100);
    EXPECT_EQ(clock.next(100), 101); // within the clock's tick
    EXPECT_EQ(clock.next(50), 102);  // the clock stepped back
    EXPECT_EQ(clock.next(500), 500);
    // Without an argument, next reads the current clock, still past 500 and still strictly rising.
    const std::int64_t now = clock.next();
    EXPECT_GT(now, 500);
    EXPECT_GT(clock.next(), now);
}

} // namespace
