// quenvo-log's printed reports: written as PDF by the program itself, read
// back with poppler; the scale option; failures and interrupted runs.
#include "app/loggerprocess.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>

using namespace replayfixture;

namespace {

// Holds what pdfinfo and pdftotext report about one PDF. Fields stay at zero or empty when a tool
// prints nothing.
struct Pdf
{
    int pages = 0;
    double width = 0;
    double height = 0;
    QString text;  // pdftotext -layout
    QString boxes; // pdftotext -bbox
};

// Returns the tool's standard output. A tool that is missing, fails or outlasts the 60 s wait
// yields whatever it printed, often nothing. No exit status is checked.
QString runTool(const QString &program, const QStringList &arguments)
{
    QProcess p;
    p.start(program, arguments);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

Pdf readPdf(const QString &path)
{
    Pdf pdf;
    const QString info = runTool(QStringLiteral("pdfinfo"), {path});
    pdf.pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info).captured(1).toInt();
    // Page size is in points, so A4 reads about 595.3 x 841.9.
    const auto size = QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+)")).match(info);
    pdf.width = size.captured(1).toDouble();
    pdf.height = size.captured(2).toDouble();
    pdf.text = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    // The -bbox form wraps each word in a <word> element. ">N</word>" therefore matches only a
    // word that is exactly N.
    pdf.boxes = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")});
    return pdf;
}

// No additions: these tests use the fixture's run, path, captureOf, m_process and m_err as they
// are.
class QuenvoLogReportsTest : public LoggerProcessTest
{
};

TEST_F(QuenvoLogReportsTest, DataReportHoldsEveryReadingAs36APage)
{
    struct Case
    {
        int readings;
        int pages;
    };
    // Every case writes to the same data.pdf path, so each run replaces the previous report.
    for (const Case c : {Case{1, 1}, Case{36, 2}, Case{37, 2}, Case{73, 3}}) {
        SCOPED_TRACE(c.readings);
        const QString report = path("data.pdf");
        ASSERT_EQ(run({"--replay", captureOf(c.readings), "--data-report", report}), 0)
            << m_err.toStdString();
        const Pdf pdf = readPdf(report);
        EXPECT_EQ(pdf.pages, c.pages);
        EXPECT_NEAR(pdf.width, 595.3, 0.5);
        EXPECT_NEAR(pdf.height, 841.9, 0.5);
        // The title is printed once on each page, so its count must equal the page count.
        EXPECT_EQ(pdf.text.count(QStringLiteral("Quenvo Data Report")), c.pages);
        // (The reader's layout closes up the footer's three spaces.)
        EXPECT_TRUE(pdf.text.simplified().contains(QStringLiteral("Page %1 (5/17/24)").arg(c.pages)))
            << pdf.text.toStdString();
        // The last reading's number, in the NO. column.
        EXPECT_TRUE(pdf.boxes.contains(QStringLiteral(">%1</word>").arg(c.readings)));
        // The over-range text .OL is required only when the capture has at least 5 readings. With
        // fewer, the check is waived.
        EXPECT_TRUE(pdf.text.contains(QStringLiteral(".OL")) || c.readings < 5);
    }
}

TEST_F(QuenvoLogReportsTest, GraphReportShowsTheNewestPageAtTheChosenScale)
{
    const QString report = path("graph.pdf");
    // 130 readings are replayed at scale 10, yet only one page is expected, and in landscape:
    // 841.9 wide, 595.3 high.
    ASSERT_EQ(run({"--replay", captureOf(130), "--graph-report", report, "--scale", "10"}), 0)
        << m_err.toStdString();
    const Pdf pdf = readPdf(report);
    EXPECT_EQ(pdf.pages, 1);
    EXPECT_NEAR(pdf.width, 841.9, 0.5); // landscape
    EXPECT_NEAR(pdf.height, 595.3, 0.5);
    for (const char *label :
         {"8.75", "-1.25", "101", "150", "200", "Quenvo Graph Report", "5/17/24 2:03:09 PM"})
        EXPECT_TRUE(pdf.text.contains(QLatin1String(label))) << label << "\n" << pdf.text.toStdString();
}

TEST_F(QuenvoLogReportsTest, ScaleOutsideTheListIsAUsageError)
{
    const QString report = path("graph.pdf");
    // A value not in the list, a non-number and a fraction all give status 2, a message naming
    // --scale, and no report file.
    for (const char *scale : {"7", "0", "-400", "many", "400.5"}) {
        SCOPED_TRACE(scale);
        EXPECT_EQ(run({"--replay", captureOf(3), "--graph-report", report, "--scale", scale}), 2);
        EXPECT_TRUE(m_err.contains("--scale")) << m_err.toStdString();
        EXPECT_FALSE(QFile::exists(report));
    }
}

TEST_F(QuenvoLogReportsTest, AReportThatCannotBeWrittenExitsWith1AndKeepsTheOldFile)
{
    const QString missing = path("missing/data.pdf");
    // A report into a folder that does not exist fails while writing: status 1, not 2, with the
    // path in the message.
    EXPECT_EQ(run({"--replay", captureOf(3), "--data-report", missing}), 1);
    EXPECT_TRUE(m_err.contains(missing.toUtf8())) << m_err.toStdString();

    // A directory where the graph report should go: refused before the
    // first reading (a usage error), so no data report is made either.
    const QString data = path("data.pdf");
    const QString dirAsFile = path("adir");
    ASSERT_TRUE(QDir().mkpath(dirAsFile));
    EXPECT_EQ(run({"--replay", captureOf(3), "--data-report", data, "--graph-report", dirAsFile}), 2);
    EXPECT_TRUE(m_err.contains(dirAsFile.toUtf8())) << m_err.toStdString();
    EXPECT_FALSE(QFile::exists(data));

    // The report as the replay file: refused before anything is written.
    const QString capturePath = captureOf(3);
    // The capture's bytes are read before the run, so the check below can show the refusal left
    // the input unchanged.
    const QByteArray before = [&] {
        QFile f(capturePath);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    EXPECT_EQ(run({"--replay", capturePath, "--data-report", capturePath}), 2);
    QFile after(capturePath);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before);
}

// Live runs: a stop signal finishes the reports with what was received; a
// run killed outright leaves an earlier report of that name as it was.
TEST_F(QuenvoLogReportsTest, SigtermFinishesTheReportsAndAKilledRunKeepsTheOldOne)
{
    const QString data = path("data.pdf");
    const QString graph = path("graph.pdf");
    // m_process keeps these arguments, so the second start below writes to the same two report
    // paths.
    m_process.setArguments({"--demo", "--data-report", data, "--graph-report", graph});
    m_process.start();
    ASSERT_TRUE(m_process.waitForStarted());
    QByteArray out;
    // Two output lines mean at least two readings reached the reports before the signal.
    while (out.count('\n') < 2 && m_process.waitForReadyRead(10000))
        out += m_process.readAllStandardOutput();
    ASSERT_GE(out.count('\n'), 2);
    m_process.terminate();
    ASSERT_TRUE(m_process.waitForFinished(10000));
    EXPECT_EQ(m_process.exitCode(), 0) << m_process.readAllStandardError().toStdString();
    out += m_process.readAllStandardOutput();
    const Pdf pdf = readPdf(data);
    EXPECT_EQ(pdf.pages, 1);
    // Output is read to the end after the program stops, so the line count is the last reading's
    // number. That number must appear as a word in the data report.
    EXPECT_TRUE(pdf.boxes.contains(QStringLiteral(">%1</word>").arg(out.count('\n'))));
    EXPECT_EQ(readPdf(graph).pages, 1);

    QFile old(data);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    // The first run's finished report is kept so it can be compared after the killed run.
    const QByteArray earlier = old.readAll();
    old.close();
    // start() with no arguments reuses the program and arguments set earlier.
    m_process.start();
    ASSERT_TRUE(m_process.waitForStarted());
    out.clear();
    while (out.count('\n') < 1 && m_process.waitForReadyRead(10000))
        out += m_process.readAllStandardOutput();
    // kill sends SIGKILL, which the program cannot handle. The earlier data.pdf must survive byte
    // for byte.
    m_process.kill();
    ASSERT_TRUE(m_process.waitForFinished(10000));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), earlier);
}

} // namespace
