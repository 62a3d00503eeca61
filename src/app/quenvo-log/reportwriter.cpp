#include "app/quenvo-log/reportwriter.h"

#include "app/quenvo-log/reportfile.h"

#include "core/savetarget.h"
#include "platform/paintsurface.h"
#include "platform/timetexts.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

QString today()
{
    return TimeTexts::dateText(TimeTexts::now());
}

// The system's reason why writing `file` failed. A short write (the disk
// filled during it) leaves Qt without a reason; one more byte written to
// the temporary file, which is thrown away anyway, gives the system's.
QString writeFailureReason(ReportFile &file)
{
    if (file.device().handle() >= 0 && ::write(file.device().handle(), "", 1) < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    return {};
}

} // namespace

ReportWriter::ReportWriter(const Options &options) : m_options(options)
{
    m_page.reserve(SharedState::kPageSize);
}

ReportWriter::~ReportWriter()
{
    // An unfinished report is thrown away with its temporary file.
    m_dataReport.reset();
    m_dataSurface.reset();
    if (m_dataFile)
        m_dataFile->cancelWriting();
}

bool ReportWriter::isListedScale(std::int32_t scale)
{
    for (std::int32_t s : {4000, 2000, 1000, 400, 200, 100, 40, 20, 10})
        if (s == scale)
            return true;
    return false;
}

bool ReportWriter::failWith(const QString &path, const QString &reason)
{
    m_error = QStringLiteral("cannot write %1: %2").arg(path, reason);
    m_failed = true;
    m_dataReport.reset();
    m_dataSurface.reset();
    if (m_dataFile)
        m_dataFile->cancelWriting();
    return false;
}

// A report goes into a regular file only (a link is followed to the file
// it points at): a save file renames itself over whatever is there, a
// device node as well.
bool ReportWriter::checkTarget(const char *option, const QString &path, QString &writePath)
{
    const SaveTarget target = savetarget::inspect(path);
    if (target.refused()) {
        m_refused = true;
        m_failed = true;
        m_error = QStringLiteral("--%1 %2: %3 Choose a regular file.")
                      .arg(QLatin1String(option), path, target.refusal);
        return false;
    }
    writePath = target.writePath;
    return true;
}

bool ReportWriter::start()
{
    if (!m_options.graphReport.isEmpty()) {
        if (!checkTarget("graph-report", m_options.graphReport, m_graphPath))
            return false;
        // Written at the end of the run; whether its folder takes it is
        // known now.
        ReportFile probe(m_graphPath);
        if (!probe.open())
            return failWith(m_options.graphReport, probe.errorString());
        probe.cancelWriting();
    }
    if (m_options.dataReport.isEmpty())
        return true;
    QString dataPath;
    if (!checkTarget("data-report", m_options.dataReport, dataPath))
        return false;
    m_dataFile = std::make_unique<ReportFile>(dataPath);
    if (!m_dataFile->open())
        return failWith(m_options.dataReport, m_dataFile->errorString());
    m_dataSurface = std::make_unique<printing::PdfSurface>(m_dataFile->device(), m_options.dataReport,
                                                           QStringLiteral("Quenvo Data Report"));
    m_dataReport = std::make_unique<reports::DataReport>(*m_dataSurface, today);
    if (!m_dataReport->begin())
        return failWith(m_options.dataReport, m_dataSurface->failureDetail());
    return true;
}

bool ReportWriter::add(const MeasurementRecord &record)
{
    if (!m_options.graphReport.isEmpty()) {
        // Pages of the run start at 1, 101, 201, ...
        const std::int64_t start =
            (std::int64_t(record.number) - 1) / SharedState::kPageSize * SharedState::kPageSize + 1;
        if (start != m_pageStart || m_page.size() >= std::size_t(SharedState::kPageSize)) {
            m_page.clear();
            m_pageStart = start;
        }
        m_page.push_back(record);
    }
    if (m_failed)
        return false;
    if (m_dataReport && !m_dataReport->add(record)) {
        const QString reason = writeFailureReason(*m_dataFile);
        return failWith(m_options.dataReport, reason.isEmpty() ? m_dataSurface->failureDetail() : reason);
    }
    return true;
}

bool ReportWriter::finish()
{
    if (m_finished)
        return !m_failed;
    m_finished = true;
    // A data report that failed on the way does not hold back the graph report.
    const bool dataFailed = m_failed;
    if (m_dataReport) {
        if (!m_dataReport->finish()) {
            const QString reason = writeFailureReason(*m_dataFile);
            return failWith(m_options.dataReport, reason.isEmpty() ? m_dataSurface->failureDetail() : reason);
        }
        m_dataReport.reset();
        m_dataSurface.reset();
        if (!m_dataFile->commit())
            return failWith(m_options.dataReport, m_dataFile->errorString());
    }
    if (!m_options.graphReport.isEmpty() && !writeGraphReport())
        return false;
    return !dataFailed;
}

bool ReportWriter::writeGraphReport()
{
    const QString &path = m_options.graphReport;
    // The newest page as the chart shows it: its readings from slot 1.
    auto state = std::make_unique<SharedState>();
    state->gGraphScale = m_options.scale;
    for (const MeasurementRecord &r : m_page)
        state->append(r);
    state->gViewStart = 1;
    state->gViewCount = static_cast<std::int32_t>(m_page.size());

    ReportFile file(m_graphPath);
    if (!file.open())
        return failWith(path, file.errorString());
    const QDateTime now = TimeTexts::now();
    const reports::GraphReportLabels labels =
        reports::graphLabelsFor(m_options.scale, m_pageStart, TimeTexts::clockText(now));
    bool ok = false;
    QString detail;
    {
        printing::PdfSurface surface(file.device(), path, QStringLiteral("Quenvo Graph Report"));
        ok = reports::printGraphReport(surface, *state, labels);
        detail = surface.failureDetail();
    }
    if (!ok) {
        file.cancelWriting();
        return failWith(path, detail);
    }
    if (!file.commit())
        return failWith(path, file.errorString());
    return true;
}
