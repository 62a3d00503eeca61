// Failures show Qt's strings as text: what a test compares is readable, and
// the invisible characters the message boxes add can be seen.
#include <QStringList>
#include <gtest/gtest.h>

TEST(QtPrinters, StringsAndByteArraysPrintAsQuotedText)
{
    const struct
    {
        QString text;
        const char *printed;
    } strings[] = {
        {QStringLiteral("/dev/ttyUSB0"), R"("/dev/ttyUSB0")"},
        {QString(), R"("")"},
        {QStringLiteral("K\u03A9 \"quoted\" back\\slash"), "\"K\u03A9 \\\"quoted\\\" back\\\\slash\""},
        {QStringLiteral("a\u2060b\u00A0c\u2068d\u2069\n"),
         R"("a\u{2060}b\u{00a0}c\u{2068}d\u{2069}\u{000a}")"},
    };
    for (const auto &s : strings)
        EXPECT_EQ(::testing::PrintToString(s.text), s.printed);

    EXPECT_EQ(::testing::PrintToString(QByteArray("12.345\r\n\x00\xC3\xA9\"", 12)),
              R"("12.345\x0D\x0A\x00\xC3\xA9\"")");
    EXPECT_EQ(::testing::PrintToString((QStringList{QStringLiteral("NO."), QStringLiteral("FUN")})),
              R"({ "NO.", "FUN" })");
}
