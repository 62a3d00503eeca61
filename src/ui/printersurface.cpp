/*
 * Prints a document on the system default printer, given one step at a time through perform. The
 * first step looks up the printer. Font, orientation and text steps are kept in m_steps, Width is
 * answered from an A4 page layout, and EndDocument calls submit. submit sets the page from the
 * first kept Orientation step, replays every step through a PainterTarget and ends the job. With
 * CUPS it then checks that a new job number appeared for the queue. Each failure calls fail with a
 * message that says what to do, and noPrinterDetail explains why no printer was found.
 */
#include "ui/printersurface.h"

#include <QFontMetricsF>
#include <QPageLayout>
#include <QPrinter>
#include <QPrinterInfo>

#ifdef QUENVO_HAVE_CUPS
#include <cups/cups.h>
#endif

namespace printing {

namespace {

QString stateText(QPrinter::PrinterState state)
{
    // Gives the printer state as a word used inside failure messages. The return after the switch
    // covers any value outside the four cases.
    switch (state) {
    case QPrinter::Idle:
        return QStringLiteral("idle");
    case QPrinter::Active:
        return QStringLiteral("printing");
    case QPrinter::Aborted:
        return QStringLiteral("stopped");
    case QPrinter::Error:
        return QStringLiteral("in error");
    }
    return QStringLiteral("unknown");
}

#ifdef QUENVO_HAVE_CUPS
// The highest job number this user has on `queue`, 0 when none.
int lastJobId(const QString &queue)
{
    cups_job_t *jobs = nullptr;
    const QByteArray name = queue.toLocal8Bit();
    // Asks only for this user's jobs (the 1) of every state, so a finished job still counts. When
    // n is zero or negative the loop does not run and 0 is returned.
    const int n = cupsGetJobs(&jobs, name.constData(), 1, CUPS_WHICHJOBS_ALL);
    int last = 0;
    for (int i = 0; i < n; ++i)
        last = std::max(last, jobs[i].id);
    cupsFreeJobs(n, jobs);
    return last;
}

// Where the scheduler is looked for ("/run/cups/cups.sock", "host:631"),
// when it does not answer; "" when it does.
QString unreachableScheduler()
{
    cupsSetServer(nullptr); // as the environment and client.conf say now
    const char *server = cupsServer();
    // Blocking connect with a 5000 ms timeout. A connection that opens is closed at once: only
    // whether the scheduler answers matters.
    http_t *http = httpConnect2(server, ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 5000, nullptr);
    if (http) {
        httpClose(http);
        return {};
    }
    const QString where = QString::fromLocal8Bit(server);
    // A socket path is returned as is, and a host gets the port appended. For example, "localhost"
    // with port 631 gives "localhost:631".
    return where.startsWith(QLatin1Char('/')) ? where : where + QLatin1Char(':') + QString::number(ippPort());
}
#endif

} // namespace

QString noPrinterDetail()
{
#ifdef QUENVO_HAVE_CUPS
    // The checks run in order: an unreachable scheduler, then no printer at all, then printers but
    // no default.
    if (const QString where = unreachableScheduler(); !where.isEmpty())
        return QStringLiteral(
                   "The printing system cannot be reached (no CUPS scheduler answers at %1). Start it "
                   "(sudo systemctl start cups) and print again.")
            .arg(where);
#endif
    if (QPrinterInfo::availablePrinterNames().isEmpty())
        return QStringLiteral("No printer is set up. Add one in the system's printer settings (or with "
                              "lpadmin), make it the default, and print again.");
    return QStringLiteral("No default printer is chosen. Choose one in the system's printer settings (or "
                          "with lpoptions -d PRINTER) and print again.");
}

SurfaceFactory defaultPrinterFactory(const QString &title)
{
    // The lambda keeps its own copy of the title. Each call makes a new surface with no printer
    // and no kept steps.
    return
        [title]() -> std::unique_ptr<PrintSurface> { return std::make_unique<DefaultPrinterSurface>(title); };
}

// ----------------------------------------------------------- default printer

DefaultPrinterSurface::DefaultPrinterSurface(const QString &title) : m_title(title) {}

DefaultPrinterSurface::~DefaultPrinterSurface() = default;

bool DefaultPrinterSurface::lookUpPrinter()
{
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull() || info.printerName().isEmpty()) {
        fail(noPrinterDetail());
        return false;
    }
    m_printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
    // Without a usable printer Qt quietly makes a PDF printer with no file.
    if (m_printer->outputFormat() != QPrinter::NativeFormat || m_printer->printerName().isEmpty()) {
        fail(noPrinterDetail());
        return false;
    }
    m_printerName = m_printer->printerName();
    const QPrinter::PrinterState state = info.state();
    // Only Aborted and Error are refused; Idle, Active and unknown states go on.
    if (state == QPrinter::Aborted || state == QPrinter::Error) {
        fail(QStringLiteral("The printer %1 is %2 and takes no job. Start it again in the printer "
                            "settings (or with cupsenable %1) and print again.")
                 .arg(m_printerName, stateText(state)));
        return false;
    }
    m_printer->setDocName(m_title);
    m_printer->setCreator(QStringLiteral("Quenvo"));
    return true;
}

double DefaultPrinterSurface::lineHeight() const
{
    // The cache is filled on the first call (m_lineHeight starts at -1) and again whenever the
    // font differs from the one last measured. The members are mutable so this const method can
    // fill them.
    if (!(m_font == m_lineFont) || m_lineHeight < 0) {
        m_lineHeight = QFontMetricsF(twipsFont(m_font)).lineSpacing();
        m_lineFont = m_font;
    }
    return m_lineHeight;
}

double DefaultPrinterSurface::measureText(const QString &text) const
{
    // Unlike lineHeight, widths are not cached; every call measures with the current font.
    return QFontMetricsF(twipsFont(m_font)).horizontalAdvance(text);
}

bool DefaultPrinterSurface::perform(const PrintStep &step, double &widthOut)
{
    using K = PrintStep::Kind;
    // The lookup runs only while no QPrinter has been made. If it fails, the step is refused and
    // nothing is kept.
    if (!m_printer && !lookUpPrinter())
        return false;
    switch (step.kind) {
    case K::Orientation:
        // The orientation is kept both here, for Width, and among the steps, where submit reads
        // it.
        m_orientation = static_cast<Orientation>(step.value);
        break;
    // Font settings that change nothing are not kept: a record line sets
    // the same font every time.
    case K::FontName:
        if (m_font.name == step.text)
            return true;
        m_font.name = step.text;
        break;
    case K::FontSize:
        if (m_font.pointSize == step.x)
            return true;
        m_font.pointSize = step.x;
        break;
    case K::FontBold:
        if (m_font.bold == (step.value != 0))
            return true;
        m_font.bold = step.value != 0;
        break;
    case K::Width: {
        // A copy of the printer's layout is set to A4 and the current orientation, and is never
        // applied to the printer. The printable width in inches times kTwipsPerInch gives the
        // width in twips.
        QPageLayout layout = m_printer->pageLayout();
        layout.setPageSize(QPageSize(QPageSize::A4));
        layout.setOrientation(m_orientation == Orientation::Portrait ? QPageLayout::Portrait
                                                                     : QPageLayout::Landscape);
        widthOut = layout.paintRect(QPageLayout::Inch).width() * kTwipsPerInch;
        return true; // nothing to keep
    }
    case K::CurrentX:
    case K::CurrentY:
        return true; // the texts carry their positions
    case K::EndDocument:
        // EndDocument itself is not kept; its result is the result of the whole submission.
        return submit();
    default:
        break;
    }
    m_steps.push_back(step);
    return true;
}

// Paints the kept document on the printer and hands it over.
bool DefaultPrinterSurface::submit()
{
    // Page settings first, while the printer is not yet active.
    Orientation orientation = Orientation::Portrait;
    // Only the first Orientation step decides the page; with none the page is portrait.
    for (const PrintStep &s : m_steps)
        if (s.kind == PrintStep::Kind::Orientation) {
            orientation = static_cast<Orientation>(s.value);
            break;
        }
    QPageLayout layout = m_printer->pageLayout();
    layout.setPageSize(QPageSize(QPageSize::A4));
    layout.setOrientation(orientation == Orientation::Portrait ? QPageLayout::Portrait
                                                               : QPageLayout::Landscape);
    m_printer->setPageLayout(layout);

#ifdef QUENVO_HAVE_CUPS
    // The highest job number before printing, to compare against afterwards.
    const int jobBefore = lastJobId(m_printerName);
#endif
    bool ok = true;
    {
        PainterTarget target(*m_printer);
        double unused = 0;
        for (const PrintStep &s : m_steps) {
            // The first step that fails stops the replay, and the target is abandoned rather than
            // ended.
            if (!target.apply(s, unused)) {
                ok = false;
                break;
            }
        }
        if (ok)
            ok = target.end();
        else
            target.abandon();
        if (!ok) {
            fail(QStringLiteral("The printer %1 did not take the job (%2). Check that it is on and "
                                "ready, then print again.")
                     .arg(m_printerName, target.detail()));
            // The steps are dropped on failure too, so printing again starts from an empty
            // document.
            m_steps.clear();
            return false;
        }
    }
    m_steps.clear();
    // shrink_to_fit also frees the memory held by a long report.
    m_steps.shrink_to_fit();
#ifdef QUENVO_HAVE_CUPS
    // No job numbered above jobBefore means CUPS took nothing. For example, 41 before and still 41
    // after is a failure. A printer no longer found is reported as in error.
    if (lastJobId(m_printerName) <= jobBefore) {
        const QPrinterInfo info = QPrinterInfo::printerInfo(m_printerName);
        fail(QStringLiteral("The printer %1 refused the job: %2 (printer %3). Check the printer in the "
                            "printer settings, then print again.")
                 .arg(m_printerName, QString::fromLocal8Bit(cupsLastErrorString()),
                      stateText(info.isNull() ? QPrinter::Error : info.state())));
        return false;
    }
#endif
    return true;
}

} // namespace printing
