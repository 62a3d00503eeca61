// Both reports written as PDF and read back with poppler: page count, size
// and orientation, and where the texts stand; a device that fails its
// writes.
#include "core/reports.h"
#include "platform/paintsurface.h"
#include "support/printtesting.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using printtesting::Word;

// Records are numbered 1 to n with one function, time and unit. Record 2 has ".OL" data and every
// other record "12.345", so the report shows both kinds.
std::vector<MeasurementRecord> records(int n)
{
    std::vector<MeasurementRecord> out;
    for (int i = 1; i <= n; ++i)
        out.push_back({i, 1.0, QStringLiteral("VDC"), QStringLiteral("5/17/24\\14:03:09"),
                       QStringLiteral("V"), i == 2 ? QStringLiteral(".OL") : QStringLiteral("12.345")});
    return out;
}

// Returns the nth (zero-based) match of text on the page, counting only matches, or null if there
// are fewer.
const Word *find(const std::vector<Word> &words, const QString &text, int page, int nth = 0)
{
    for (const Word &w : words)
        if (w.text == text && w.page == page && nth-- == 0)
            return &w;
    return nullptr;
}

// Twips to points.
constexpr double pt(double twips)
{
    // Twenty twips make one point; for example, 1600 twips are 80 points.
    return twips / 20.0;
}

// Expected positions are given in twips and compared in points, within half a point of the word's
// top-left corner.
void expectAt(const std::vector<Word> &words, const QString &text, int page, double x, double y, int nth = 0)
{
    const Word *w = find(words, text, page, nth);
    ASSERT_NE(w, nullptr) << text.toStdString() << " on page " << page;
    EXPECT_NEAR(w->xMin, pt(x), 0.5) << text.toStdString();
    EXPECT_NEAR(w->yMin, pt(y), 0.5) << text.toStdString();
}

class PdfReportTest : public ::testing::Test
{
protected:
    // Each test writes into its own temporary directory, removed along with the fixture.
    QString path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }
    QTemporaryDir dir;
};

TEST_F(PdfReportTest, DataReportReadsBackWithItsPagesAndPositions)
{
    const QString file = path("data.pdf");
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        printing::PdfSurface surface(out, file, QStringLiteral("Quenvo Data Report"));
        // The callback supplies the date text printed on the report.
        ASSERT_TRUE(reports::printDataReport(surface, records(37), [] { return QStringLiteral("5/17/24"); }));
    }
    const printtesting::PdfFacts pdf = printtesting::readPdf(file);
    ASSERT_TRUE(pdf.read) << "pdfinfo could not read " << file.toStdString();
    // Rows are 400 twips apart from 1600 down to 15600, which is 36 rows, so 37 records take two
    // pages.
    EXPECT_EQ(pdf.pages, 2);
    EXPECT_NEAR(pdf.width, 595.3, 0.5); // A4 portrait
    EXPECT_NEAR(pdf.height, 841.9, 0.5);
    for (int page : {1, 2}) {
        // The title and column heads repeat on each page, and "Page" stands 2000 twips left of the
        // page's centre.
        expectAt(pdf.words, QStringLiteral("Quenvo"), page, 2200, 400);
        expectAt(pdf.words, QStringLiteral("NO."), page, 1100, 1200);
        expectAt(pdf.words, QStringLiteral("TIME"), page, 7600, 1200);
        expectAt(pdf.words, QStringLiteral("Page"), page, printing::PrintSurface::kA4WidthTwips / 2 - 2000,
                 16000);
    }
    expectAt(pdf.words, QStringLiteral("VDC"), 1, 2100, 1600);
    // Record 2's ".OL" is one row, 400 twips, below the first row.
    expectAt(pdf.words, QStringLiteral(".OL"), 1, 5100, 2000);
    // The 36th "VDC" (nth 35) is the last row of page 1: 1600 + 35 × 400 = 15600.
    expectAt(pdf.words, QStringLiteral("VDC"), 1, 2100, 15600, 35);
    // Record 37 heads page 2.
    const Word *last = find(pdf.words, QStringLiteral("37"), 2);
    ASSERT_NE(last, nullptr);
    EXPECT_NEAR(last->yMin, pt(1600), 0.5);
    // The number column's text begins with a space, so "37" starts right of the 1100-twip column
    // edge.
    EXPECT_GT(last->xMin, pt(1100)); // after the number form's leading space
    EXPECT_EQ(find(pdf.words, QStringLiteral("37"), 1), nullptr);
    EXPECT_NE(find(pdf.words, QStringLiteral("(5/17/24)"), 2), nullptr);
}

TEST_F(PdfReportTest, GraphReportIsOneLandscapePageWithItsLabels)
{
    const QString file = path("graph.pdf");
    SharedState state;
    // Three readings at +400, 0 and -400; the window starts at 1 by default and is given a count
    // of 3.
    for (double v : {400.0, 0.0, -400.0})
        state.append({0, v, QString(), QString(), QString(), QString()});
    state.gViewCount = 3;
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        printing::PdfSurface surface(out, file, QStringLiteral("Quenvo Graph Report"));
        ASSERT_TRUE(
            reports::printGraphReport(surface, state, reports::graphLabelsFor(400, 1, "5/17/24 2:03:09 PM")));
    }
    const printtesting::PdfFacts pdf = printtesting::readPdf(file);
    ASSERT_TRUE(pdf.read);
    EXPECT_EQ(pdf.pages, 1);
    // Width and height are swapped compared with the data report: A4 landscape.
    EXPECT_NEAR(pdf.width, 841.9, 0.5);
    EXPECT_NEAR(pdf.height, 595.3, 0.5);
    expectAt(pdf.words, QStringLiteral("Quenvo"), 1, 5300, 800);
    expectAt(pdf.words, QStringLiteral("5/17/24"), 1, 7000, 1500);
    // Y labels end 100 twips left of the frame.
    for (const auto &[text, k] : {std::pair{"400", 0}, {"0", 8}, {"-400", 16}}) {
        const Word *w = find(pdf.words, QString::fromLatin1(text), 1);
        ASSERT_NE(w, nullptr) << text;
        EXPECT_NEAR(w->xMax, pt(2900), 1.0) << text;
        EXPECT_NEAR(w->yMin, pt(2834 + 414 * k), 0.5) << text;
    }
    // The X labels sit at 10000 twips, with "1" at 3105, "50" at 8230 and "100" at 13470.
    expectAt(pdf.words, QStringLiteral("1"), 1, 3105, 10000);
    // "50" and "100" are Y labels as well; the X labels come after them.
    expectAt(pdf.words, QStringLiteral("50"), 1, 8230, 10000, 1);
    expectAt(pdf.words, QStringLiteral("100"), 1, 13470, 10000, 1);
}

// Writes the graph report of an empty store for `scale` to `file`.
void writeGraphReport(const QString &file, std::int32_t scale)
{
    // The store is empty, so only the frame, grid and labels are drawn.
    SharedState state;
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    printing::PdfSurface surface(out, file, QStringLiteral("Quenvo Graph Report"));
    ASSERT_TRUE(reports::printGraphReport(surface, state, reports::graphLabelsFor(scale, 1, "clock")));
}

TEST_F(PdfReportTest, GraphReportYLabelsClearTheFrameAndEachOtherAtEveryScale)
{
    // Scales from 1 to 10000 give Y labels of many different lengths.
    for (std::int32_t scale : {1, 3, 7, 10, 49, 123, 400, 999, 2000, 4000, 4999, 7777, 9999, 10000}) {
        SCOPED_TRACE(scale);
        const QString file = path("labels.pdf");
        writeGraphReport(file, scale);
        const printtesting::PdfFacts pdf = printtesting::readPdf(file);
        ASSERT_TRUE(pdf.read);
        const reports::GraphReportLabels labels = reports::graphLabelsFor(scale, 1, "clock");
        double previousBottom = 0;
        for (int k = 0; k < 17; ++k) {
            const QString &text = labels.yLabels[std::size_t(k)];
            const Word *w = nullptr;
            // Labels are matched by text and by lying within a point of their expected row; if
            // several match, the last one wins.
            for (const Word &candidate : pdf.words)
                if (candidate.text == text && std::abs(candidate.yMin - pt(2834 + 414 * k)) < 1)
                    w = &candidate;
            ASSERT_NE(w, nullptr) << text.toStdString();
            // Each label must end at least 2 points left of the frame at 3000 twips, and start
            // right of the page edge. Its top must be more than 2 points below the previous
            // label's bottom.
            EXPECT_LT(w->xMax, pt(3000) - 2) << text.toStdString(); // clear of the frame's left edge
            EXPECT_GT(w->xMin, 0) << text.toStdString();
            EXPECT_GT(w->yMin, previousBottom + 2) << text.toStdString(); // clear of the label above
            previousBottom = w->yMax;
        }
    }
}

// Dark pixels along a horizontal line of a rendered page: the share of
// columns from x0 to x1 (points) that are dark, and the number of dark runs.
struct LineInk
{
    double darkShare = 0;
    int runs = 0;
};

LineInk inkAlong(const QImage &page, double dpi, double yPoints, double x0, double x1)
{
    // px is pixels per point; at 300 dpi it is about 4.17.
    const double px = dpi / 72.0;
    const int y = static_cast<int>(yPoints * px);
    LineInk ink;
    int dark = 0;
    bool wasDark = false;
    // Two pixels are trimmed at each end to keep the frame's vertical edges out of the count.
    const int from = static_cast<int>(x0 * px) + 2;
    const int to = static_cast<int>(x1 * px) - 2;
    for (int x = from; x < to; ++x) {
        int darkest = 255;
        // The darkest of five rows around y is used, so a line a pixel or two off the computed row
        // still counts. A gray value under 170 counts as dark.
        for (int dy = -2; dy <= 2; ++dy)
            darkest = std::min(darkest, qGray(page.pixel(x, std::clamp(y + dy, 0, page.height() - 1))));
        const bool isDark = darkest < 170;
        dark += isDark;
        // A run begins at each dark column that follows a light one.
        ink.runs += isDark && !wasDark;
        wasDark = isDark;
    }
    // max(1, …) keeps the division defined when the span is empty.
    ink.darkShare = double(dark) / std::max(1, to - from);
    return ink;
}

TEST_F(PdfReportTest, GraphGridRowsAreDottedOnScreenAndOnPaper)
{
    const QString file = path("grid.pdf");
    writeGraphReport(file, 400);
    // 72 dots per inch is a reader at 100 %; 300 a printer.
    for (int dpi : {72, 300}) {
        SCOPED_TRACE(dpi);
        const QString stem = path("grid") + QString::number(dpi);
        int status = 0;
        // pdftoppm renders the single page in grayscale to stem.pgm; status receives its exit
        // code.
        printtesting::run(QStringLiteral("pdftoppm"),
                          {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-gray"),
                           QStringLiteral("-singlefile"), file, stem},
                          &status);
        ASSERT_EQ(status, 0);
        const QImage page(stem + QStringLiteral(".pgm"));
        ASSERT_FALSE(page.isNull());
        // The zero line is grid row 9, at 2500 + 414 × 9 = 6226 twips, measured across the frame
        // from 3000 to 13605 twips.
        const LineInk zero = inkAlong(page, dpi, pt(6226), pt(3000), pt(13605));
        EXPECT_GT(zero.darkShare, 0.95); // the zero line is solid
        EXPECT_EQ(zero.runs, 1);
        for (int j : {1, 4, 16}) {
            // Solid means over 95 % dark in one run. Dotted means between 15 % and 75 % dark in
            // more than 100 runs.
            const LineInk row = inkAlong(page, dpi, pt(2500 + 414 * j), pt(3000), pt(13605));
            EXPECT_GT(row.darkShare, 0.15) << "row " << j;
            EXPECT_LT(row.darkShare, 0.75) << "row " << j;
            EXPECT_GT(row.runs, 100) << "row " << j; // a dot every 3 points
        }
    }
}

TEST_F(PdfReportTest, AFailingDeviceStopsTheReportWithItsReason)
{
    // /dev/full opens for writing, but each write to it fails for lack of space.
    QFile full(QStringLiteral("/dev/full"));
    if (!full.open(QIODevice::WriteOnly))
        GTEST_SKIP() << "/dev/full cannot be opened here";
    printing::PdfSurface surface(full, QStringLiteral("/dev/full"), QStringLiteral("Quenvo Data Report"));
    // The report returns false and the surface keeps the failure.
    EXPECT_FALSE(reports::printDataReport(surface, records(200), [] { return QStringLiteral("5/17/24"); }));
    EXPECT_TRUE(surface.failed());
    // The failure detail starts with the path given to the surface, followed by ": ".
    EXPECT_TRUE(surface.failureDetail().startsWith(QLatin1String("/dev/full: ")))
        << surface.failureDetail().toStdString();
}

} // namespace
