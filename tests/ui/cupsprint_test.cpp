// The default printer for real: a private CUPS scheduler on its own socket
// with a PDF queue as its default printer. Both reports go through the
// printer path the windows use, and the jobs' PDFs are checked for pages,
// size and orientation. (Text is checked on the PDF writer's output: the
// queue's conversion loses the fonts' text mapping.) Skipped, with the
// reason, where the scheduler cannot run.
#include "core/reports.h"
#include "support/printtesting.h"
#include "ui/printersurface.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Absolute paths are checked before anything starts, so a machine without the scheduler, the PDF
// backend or its PPD is skipped with the missing path as the reason.
const QString kCupsd = QStringLiteral("/usr/sbin/cupsd");
const QString kBackend = QStringLiteral("/usr/lib/cups/backend/cups-pdf");
const QString kPpd = QStringLiteral("/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd");

// One scheduler for the whole suite: the printing library keeps the first
// scheduler address it was given for the life of the process.
class PrivateScheduler
{
public:
    // SetUp skips every test while this holds text; start() sets it once, and it stays empty only
    // when every step of startOrExplain succeeded.
    QString skipReason; // empty once the queue is ready
    // Set to the pid-suffixed name partway through startup, so it can be non-empty even when the
    // suite is skipped.
    QString queue;

    QString outDir() const { return dir.filePath(QStringLiteral("out")); }

    // The suite calls this once; its result is read by every test's SetUp.
    void start() { skipReason = startOrExplain(); }

    // The scheduler gets ten seconds to stop after terminate before it is killed. The per-queue
    // settings file is removed here because it lives under /etc/cups, outside the temporary
    // directory that is deleted with this object.
    ~PrivateScheduler()
    {
        if (scheduler.state() != QProcess::NotRunning) {
            scheduler.terminate();
            if (!scheduler.waitForFinished(10000)) {
                scheduler.kill();
                scheduler.waitForFinished();
            }
        }
        // confPath stays empty when startup stopped before the settings file was named, so nothing
        // outside the temporary directory is touched then.
        if (!confPath.isEmpty())
            QFile::remove(confPath);
    }

private:
    // Returns an empty string on success, otherwise the first reason found. The steps run in
    // order, and each later step relies on the earlier ones, e.g. lpadmin can only reach the
    // scheduler once CUPS_SERVER names the socket that has appeared.
    QString startOrExplain()
    {
        for (const QString &needed : {kCupsd, kBackend, kPpd, QStringLiteral("/usr/sbin/lpadmin")})
            if (!QFileInfo::exists(needed))
                return needed + QStringLiteral(" is not installed");
        if (::geteuid() != 0)
            return QStringLiteral("the scheduler runs its PDF queue's backend as root; this is not root");
        if (!dir.isValid())
            return QStringLiteral("no temporary directory");
        // The scheduler's user must reach its directories.
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                              QFileDevice::ExeOther | QFileDevice::ReadGroup |
                                              QFileDevice::ExeGroup);
        // The subdirectories named in cups-files.conf below, plus the backend's output folder,
        // must exist before the scheduler starts.
        for (const char *sub : {"spool", "tmp", "cache", "state", "log", "etc/ppd", "out"})
            if (!QDir(dir.path()).mkpath(QString::fromLatin1(sub)))
                return QStringLiteral("cannot make its directories");
        QFile::setPermissions(dir.filePath("tmp"), QFileDevice::Permissions(0x7777));
        socket = dir.filePath(QStringLiteral("cups.sock"));
        // The scheduler listens only on a Unix socket inside the temporary directory, and its
        // policy allows every operation without authentication, so lpadmin, cupsenable, cupsreject
        // and the test's jobs need no credentials.
        writeFile("cupsd.conf", QStringLiteral("Listen %1\nLogLevel info\nWebInterface No\nBrowsing No\n"
                                               "DefaultAuthType None\n"
                                               "<Policy default>\n<Limit All>\nOrder deny,allow\nAllow all\n"
                                               "</Limit>\n</Policy>\n")
                                    .arg(socket));
        const QString root = dir.path();
        // Every place the scheduler writes to (configuration, spool, temp, cache, state, logs) is
        // under the temporary directory; only the filters and data come from the system
        // installation.
        writeFile(
            "cups-files.conf",
            QStringLiteral("User lp\nGroup lp\nSystemGroup root\nServerRoot %1/etc\nRequestRoot %1/spool\n"
                           "TempDir %1/tmp\nCacheDir %1/cache\nStateDir %1/state\nErrorLog %1/log/error_log\n"
                           "AccessLog %1/log/access_log\nPageLog %1/log/page_log\nServerBin /usr/lib/cups\n"
                           "DataDir /usr/share/cups\nFileDevice No\nSandboxing Relaxed\n")
                .arg(root));
        // Both output streams are merged so that, if the socket never appears, readAll returns
        // whatever the scheduler printed on either.
        scheduler.setProcessChannelMode(QProcess::MergedChannels);
        // -f keeps cupsd in the foreground, so QProcess owns it and the destructor can stop it; -c
        // and -s point it at the two files written above.
        scheduler.start(kCupsd, {QStringLiteral("-f"), QStringLiteral("-c"), dir.filePath("cupsd.conf"),
                                 QStringLiteral("-s"), dir.filePath("cups-files.conf")});
        if (!scheduler.waitForStarted(10000))
            return QStringLiteral("cupsd does not start: ") + scheduler.errorString();
        QElapsedTimer waited;
        waited.start();
        // Polls every 50 ms for up to ten seconds, leaving early if the scheduler exits, since
        // then the socket will never appear.
        while (!QFileInfo::exists(socket) && waited.elapsed() < 10000 &&
               scheduler.state() == QProcess::Running)
            QThread::msleep(50);
        if (!QFileInfo::exists(socket))
            return QStringLiteral("cupsd did not open its socket: ") +
                   QString::fromLocal8Bit(scheduler.readAll());

        // Clients of the printing library and the command-line tools started later follow
        // CUPS_SERVER. PRINTER and LPDEST are cleared so the default destination comes from the
        // scheduler and not from the caller's environment.
        qputenv("CUPS_SERVER", socket.toLocal8Bit());
        qunsetenv("PRINTER");
        qunsetenv("LPDEST");
        // The queue's PDFs go to our directory: the PDF backend reads the
        // settings of a queue named in its address from a fixed place.
        queue = QStringLiteral("quenvotest%1").arg(::getpid());
        confPath = QStringLiteral("/etc/cups/cups-pdf-%1.conf").arg(queue);
        // Both named and anonymous jobs write their PDFs to outDir(), where outputs() looks for
        // them.
        if (!writeAbsolute(confPath, QStringLiteral("Out %1\nAnonDirName %1\nLabel 0\n").arg(outDir())))
            return QStringLiteral("cannot write ") + confPath;
        int status = 0;
        // -E enables the queue and makes it accept jobs, -v gives the backend address that carries
        // the queue name, and -P the PDF PPD; on failure lpadmin's output becomes the skip reason.
        const QString added =
            printtesting::run(QStringLiteral("lpadmin"),
                              {QStringLiteral("-p"), queue, QStringLiteral("-E"), QStringLiteral("-v"),
                               QStringLiteral("cups-pdf:/") + queue, QStringLiteral("-P"), kPpd},
                              &status);
        if (status != 0)
            return QStringLiteral("lpadmin could not add the queue: ") + added;
        // -d makes this queue the scheduler's default, which is the printer DefaultPrinterSurface
        // is expected to pick.
        printtesting::run(QStringLiteral("lpadmin"), {QStringLiteral("-d"), queue}, &status);
        if (status != 0)
            return QStringLiteral("lpadmin could not make the queue the default");
        return {};
    }

    // The result is ignored; a missing configuration file shows up later as a scheduler that does
    // not start or does not open its socket.
    void writeFile(const char *name, const QString &text)
    {
        writeAbsolute(dir.filePath(QString::fromLatin1(name)), text);
    }
    static bool writeAbsolute(const QString &path, const QString &text)
    {
        QFile f(path);
        // A partial write counts as failure: the bytes written must equal the whole UTF-8 length.
        return f.open(QIODevice::WriteOnly) && f.write(text.toUtf8()) == text.toUtf8().size();
    }

    // Declared before the scheduler, so it is destroyed after it; the destructor body has already
    // stopped the process by then.
    QTemporaryDir dir;
    QProcess scheduler;
    QString socket;
    QString confPath;
};

class CupsPrintTest : public ::testing::Test
{
protected:
    // One scheduler serves every test in the suite; a failed start is not fatal here, only
    // recorded in skipReason.
    static void SetUpTestSuite()
    {
        server = new PrivateScheduler;
        server->start();
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
    void SetUp() override
    {
        // The queue is re-enabled and set to accept jobs before each test, because the refusal and
        // stopped-queue tests leave it rejecting or disabled; the exit status of these commands is
        // not checked.
        if (!server->skipReason.isEmpty())
            GTEST_SKIP() << "no private printer: " << server->skipReason.toStdString();
        queue = server->queue;
        int status = 0;
        printtesting::run(QStringLiteral("cupsenable"), {queue}, &status);
        printtesting::run(QStringLiteral("cupsaccept"), {queue}, &status);
        // Baselines taken before the test prints, so waitForOutput and completedSince count only
        // this test's jobs.
        jobsBefore = outputs().size();
        completedBefore = completedJobs().count(queue);
    }

    // QDir::Time sorts newest first and Reversed turns that around, so the list runs oldest to
    // newest and last() is the newest PDF.
    QStringList outputs() const
    {
        return QDir(server->outDir())
            .entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Time | QDir::Reversed);
    }

    // The PDF the queue made of the next job, waited for.
    QString waitForOutput(int more)
    {
        // more is how many PDFs this test has already produced. With jobsBefore 2 and more 1, it
        // waits for a fourth file, then also for lpstat -o to list no open jobs, and returns the
        // newest path. After 60 seconds it returns an empty string.
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 60000) {
            const QStringList files = outputs();
            if (files.size() > jobsBefore + more) {
                const QString path = server->outDir() + QLatin1Char('/') + files.last();
                // Finished once the job is no longer pending or printing.
                const QString open =
                    printtesting::run(QStringLiteral("lpstat"), {QStringLiteral("-o"), queue});
                if (open.trimmed().isEmpty())
                    return path;
            }
            QThread::msleep(100);
        }
        return {};
    }

    // lpstat -o prints one line per job, each starting with the queue name, so counting the name
    // in this output counts completed jobs.
    QString completedJobs()
    {
        return printtesting::run(QStringLiteral("lpstat"), {QStringLiteral("-W"), QStringLiteral("completed"),
                                                            QStringLiteral("-o"), queue});
    }

    // E.g. five completed lines before the test and seven now give 2.
    int completedSince() { return completedJobs().count(queue) - completedBefore; }

    // Created in SetUpTestSuite and deleted in TearDownTestSuite, so it exists during every test
    // of the suite.
    static PrivateScheduler *server;
    QString queue;
    int jobsBefore = 0;
    int completedBefore = 0;
};

PrivateScheduler *CupsPrintTest::server = nullptr;

// Where the ink lies on page 1, rendered at 20 dots per inch.
QRect inkBox(const QString &pdf, const QString &dir)
{
    // pdftoppm with -singlefile writes one grey image of the first page as stem plus .pgm, at a
    // size small enough to scan pixel by pixel.
    const QString stem = dir + QStringLiteral("/ink");
    printtesting::run(QStringLiteral("pdftoppm"),
                      {QStringLiteral("-r"), QStringLiteral("20"), QStringLiteral("-gray"),
                       QStringLiteral("-singlefile"), pdf, stem});
    const QImage image(stem + QStringLiteral(".pgm"));
    // The box grows to cover every pixel darker than mid-grey; it stays empty if the image could
    // not be loaded or the page is blank.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                box = box.united(QRect(x, y, 1, 1));
    return box;
}

// Records are numbered 1 to n with value ten times the number, e.g. record 3 has value 30 and data
// text "30"; the function, time and unit are the same for all.
std::vector<MeasurementRecord> records(int n)
{
    std::vector<MeasurementRecord> out;
    for (int i = 1; i <= n; ++i)
        out.push_back({i, i * 10.0, QStringLiteral("VDC"), QStringLiteral("5/17/24\\14:03:09"),
                       QStringLiteral("V"), QString::number(i * 10.0)});
    return out;
}

TEST_F(CupsPrintTest, BothReportsComeOutOfTheDefaultQueueWithTheirPagesAndOrientation)
{
    printing::DefaultPrinterSurface data(QStringLiteral("Quenvo Data Report"));
    // Forty records, with the date supplier fixed so the page text does not depend on the real
    // date.
    ASSERT_TRUE(reports::printDataReport(data, records(40), [] { return QStringLiteral("5/17/24"); }))
        << data.failureDetail().toStdString();
    EXPECT_EQ(data.printerName(), queue);
    // 0 because this is the test's first job; the graph job below passes 1.
    const QString dataPdf = waitForOutput(0);
    ASSERT_FALSE(dataPdf.isEmpty()) << "no job output; jobs: " << completedJobs().toStdString();
    const printtesting::PdfFacts dataFacts = printtesting::readPdf(dataPdf);
    EXPECT_EQ(dataFacts.pages, 2);
    // 595 by 842 points is A4 in portrait; the tolerance allows for rounding in the queue's
    // conversion.
    EXPECT_NEAR(dataFacts.width, 595, 1.5);
    EXPECT_NEAR(dataFacts.height, 842, 1.5);

    SharedState state;
    for (double v : {100.0, -100.0, 50.0})
        state.append({0, v, QString(), QString(), QString(), QString()});
    // Three values that reach both extremes of the chart, with the view count set to match the
    // appended records.
    state.gViewCount = 3;
    printing::DefaultPrinterSurface graph(QStringLiteral("Quenvo Graph Report"));
    ASSERT_TRUE(reports::printGraphReport(graph, state, reports::graphLabelsFor(400, 1, "clock")))
        << graph.failureDetail().toStdString();
    const QString graphPdf = waitForOutput(1);
    ASSERT_FALSE(graphPdf.isEmpty()) << "no job output; jobs: " << completedJobs().toStdString();
    const printtesting::PdfFacts graphFacts = printtesting::readPdf(graphPdf);
    EXPECT_EQ(graphFacts.pages, 1);
    // Landscape: wider than high, on A4.
    // A4 paper; the chart lies across its long side: as a landscape page, or
    // turned on a portrait sheet as the queue feeds it.
    EXPECT_NEAR(std::max(graphFacts.width, graphFacts.height), 842, 1.5);
    EXPECT_NEAR(std::min(graphFacts.width, graphFacts.height), 595, 1.5);
    QTemporaryDir scratch;
    const QRect ink = inkBox(graphPdf, scratch.path());
    ASSERT_FALSE(ink.isEmpty());
    // Compares the chart's drawn extent with the paper's: if the page is landscape the ink must be
    // wider than high, and if it is a portrait sheet the ink must be higher than wide.
    const bool paperLandscape = graphFacts.width > graphFacts.height;
    const bool inkAlongWidth = ink.width() > ink.height();
    EXPECT_EQ(paperLandscape, inkAlongWidth) << "the chart does not lie along the paper's long side";
    // Exactly two jobs reached the completed list: one per report.
    EXPECT_EQ(completedSince(), 2) << completedJobs().toStdString();
}

TEST_F(CupsPrintTest, AReportThatFailsHalfWaySendsNothing)
{
    // The queue refuses nothing; the report itself fails at a late step.
    class FailsLate : public printing::DefaultPrinterSurface
    {
    public:
        FailsLate() : DefaultPrinterSurface(QStringLiteral("Quenvo Data Report")) {}
        int texts = 0;

    protected:
        bool perform(const printing::PrintStep &step, double &widthOut) override
        {
            // The counter counts only text steps, so the failure comes at the 150th text drawn,
            // well into a forty-record report.
            if (step.kind == printing::PrintStep::Kind::Text && ++texts == 150) {
                fail(QStringLiteral("stopped on purpose"));
                return false;
            }
            return DefaultPrinterSurface::perform(step, widthOut);
        }
    };
    {
        FailsLate surface;
        EXPECT_FALSE(
            reports::printDataReport(surface, records(40), [] { return QStringLiteral("5/17/24"); }));
        // More than 100 steps kept shows the report was well under way before it failed, so the
        // next checks test a late failure.
        EXPECT_GT(surface.keptSteps(), 100u);
    }
    // A complete report after it is a job of its own, with only its pages.
    printing::DefaultPrinterSurface data(QStringLiteral("Quenvo Data Report"));
    ASSERT_TRUE(reports::printDataReport(data, records(3), [] { return QStringLiteral("5/17/24"); }));
    // 0, not 1: the failed report must have produced no PDF for the count to line up.
    const QString pdf = waitForOutput(0);
    ASSERT_FALSE(pdf.isEmpty());
    EXPECT_EQ(printtesting::readPdf(pdf).pages, 1);
    // Only the three-record report completed, so the failed one was never submitted as a job.
    EXPECT_EQ(completedSince(), 1) << completedJobs().toStdString();
}

TEST_F(CupsPrintTest, AQueueThatRefusesJobsIsReportedWithTheReason)
{
    int status = 0;
    // The reason given with -r is stored by the scheduler; the assertion below only checks the
    // surface's own wording and the queue name.
    printtesting::run(QStringLiteral("cupsreject"),
                      {QStringLiteral("-r"), QStringLiteral("closed for the test"), queue}, &status);
    ASSERT_EQ(status, 0);
    printing::DefaultPrinterSurface data(QStringLiteral("Quenvo Data Report"));
    EXPECT_FALSE(reports::printDataReport(data, records(3), [] { return QStringLiteral("5/17/24"); }));
    EXPECT_TRUE(data.failureDetail().contains(QStringLiteral("The printer %1 refused the job").arg(queue)))
        << data.failureDetail().toStdString();
    // The refused job must not reach the completed list.
    EXPECT_EQ(completedSince(), 0);
}

TEST_F(CupsPrintTest, AStoppedQueueIsReportedWithItsNameAndState)
{
    int status = 0;
    // The queue is both stopped and rejecting; the next test's SetUp enables it again.
    printtesting::run(QStringLiteral("cupsdisable"), {queue}, &status);
    ASSERT_EQ(status, 0);
    printtesting::run(QStringLiteral("cupsreject"), {queue}, &status);
    ASSERT_EQ(status, 0);
    printing::DefaultPrinterSurface data(QStringLiteral("Quenvo Data Report"));
    EXPECT_FALSE(reports::printDataReport(data, records(3), [] { return QStringLiteral("5/17/24"); }));
    EXPECT_TRUE(data.failureDetail().contains(queue)) << data.failureDetail().toStdString();
}

// Runs without the fixture, so it needs no running scheduler: CUPS_SERVER names a socket path
// inside an empty temporary directory.
TEST(DefaultPrinterTest, WithTheSchedulerUnreachableBothReportsFailAtTheirFirstStep)
{
    // A scheduler that is not there: the message says so, not that no
    // printer is set up.
    QTemporaryDir dir;
    const QString socket = dir.filePath(QStringLiteral("no-scheduler.sock"));
    qputenv("CUPS_SERVER", socket.toLocal8Bit());
    qunsetenv("PRINTER");
    qunsetenv("LPDEST");
    printing::DefaultPrinterSurface data(QStringLiteral("Quenvo Data Report"));
    EXPECT_FALSE(reports::printDataReport(data, records(3), [] { return QStringLiteral("5/17/24"); }));
    EXPECT_TRUE(data.failureDetail().startsWith(QLatin1String("The printing system cannot be reached")))
        << data.failureDetail().toStdString();
    EXPECT_TRUE(data.failureDetail().contains(socket)) << data.failureDetail().toStdString();
    // Failing at the first step means no print step was kept at all.
    EXPECT_EQ(data.keptSteps(), 0u);

    SharedState state;
    printing::DefaultPrinterSurface graph(QStringLiteral("Quenvo Graph Report"));
    // An empty store still reaches the scheduler first, so the graph report also fails.
    EXPECT_FALSE(reports::printGraphReport(graph, state, reports::graphLabelsFor(400, 1, "clock")));
    EXPECT_TRUE(graph.failed());
    EXPECT_FALSE(graph.failureDetail().isEmpty());
}

} // namespace
