#include "app/quenvo-log/readinglog.h"

#include "core/datafiles.h"
#include "core/metersession.h"
#include "platform/timetexts.h"

#include <QIODevice>

#include <cerrno>
#include <cstring>
#include <limits>
#include <unistd.h>

#include <vector>

namespace {

// The text-log record line that ends `out` (from `lineStart` on) made a line
// for a terminal or a pipe: the line feed alone ends it.
void endAsStdoutLine(QByteArray &out, qsizetype lineStart)
{
    qsizetype end = out.size();
    while (end > lineStart && (out.at(end - 1) == '\n' || out.at(end - 1) == '\r'))
        --end;
    out.resize(end);
    out += '\n';
}

// Writes all of `bytes` to `fd`; the bytes written before a failure, and
// the failure's errno (0 when all went out).
qsizetype writeAll(int fd, const QByteArray &bytes, int &error)
{
    qsizetype done = 0;
    error = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, std::size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            break;
        }
        done += n;
    }
    return done;
}

// The record number made with lines that carry a wider one.
constexpr std::int32_t kWideStandIn = 1;

// Puts `number` in place of the stand-in in the line that starts at
// `lineStart`: the CSV's first field; the text log's first item, " number "
// followed by spaces up to the next zone start (a whole blank zone after an
// item that fills its zones, as the line builder does).
void putWideNumber(QByteArray &lines, qsizetype lineStart, std::int64_t number, bool csv)
{
    constexpr qsizetype kZone = 14;
    const QByteArray digits = QByteArray::number(qint64(number));
    if (csv) {
        lines.replace(lineStart, 1, digits);
        return;
    }
    QByteArray item = ' ' + digits + ' ';
    item.append((item.size() / kZone + 1) * kZone - item.size(), ' ');
    lines.replace(lineStart, kZone, item);
}

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

ReadingLog::ReadingLog(QIODevice &out, QIODevice &err) : m_out(out), m_err(err) {}

// Files are checked, opened and given their first lines before any reading
// arrives; none is opened while any pair of them (or one and the replay file)
// is one file.
ReadingLog::Failure ReadingLog::open(const Files &files)
{
    using logoutputs::Format;
    const std::vector<logoutputs::Output> outputs{
        {QStringLiteral("--csv"), files.csv, Format::Csv},
        {QStringLiteral("--text"), files.text, Format::Text},
        {QStringLiteral("--capture"), files.capture, Format::Capture},
    };
    if (const QString conflict = logoutputs::sameFileConflict(outputs, files.replay); !conflict.isEmpty())
        return {true, conflict};
    qint64 lastNumber = 0;
    bool needsHeading = true;
    if (!files.csv.isEmpty()) {
        if (Failure f = openOutput(m_csv, outputs[0], files.existing, datafiles::csvHeaderLine(), lastNumber,
                                   needsHeading))
            return f;
    }
    if (!files.text.isEmpty()) {
        const QDateTime now = TimeTexts::now();
        const QByteArray title =
            datafiles::textTitleLine(kTitleSave, TimeTexts::dateText(now), TimeTexts::timeText(now)) +
            QByteArrayLiteral("\r\n");
        if (Failure f = openOutput(m_text, outputs[1], files.existing, title, lastNumber, needsHeading))
            return f;
    }
    if (!files.capture.isEmpty()) {
        if (Failure f = openOutput(m_capture, outputs[2], files.existing, {}, lastNumber, needsHeading))
            return f;
    }
    m_numberOffset = lastNumber;
    return {};
}

// Opens one output; `lastNumber` becomes the highest last record number of
// the logs continued so far, so that no number is given twice in either.
ReadingLog::Failure ReadingLog::openOutput(OutputFile &out, const logoutputs::Output &output,
                                           logoutputs::Existing existing, const QByteArray &firstLine,
                                           qint64 &lastNumber, bool &needsHeading)
{
    out.output = output;
    const logoutputs::Opened opened = logoutputs::open(out.file, output, existing);
    if (!opened.ok)
        return {opened.usageError, opened.message};
    if (!opened.notice.isEmpty())
        m_err.write(QStringLiteral("quenvo-log: %1\n").arg(opened.notice).toLocal8Bit());
    lastNumber = std::max(lastNumber, opened.lastNumber);
    needsHeading = opened.needsHeading;
    int error = 0;
    if (needsHeading && !firstLine.isEmpty() &&
        writeAll(out.file.handle(), firstLine, error) != firstLine.size())
        return {
            false,
            QStringLiteral("cannot write %1 %2: %3").arg(output.option, output.path, systemReason(error))};
    return {};
}

MeasurementRecord ReadingLog::add(const StoredReading &stored)
{
    // Numbers go on past 2^31 - 1 in a continued log: such a number is put
    // into lines made with a stand-in (the line builders take 32 bits).
    const std::int64_t number = m_numberOffset + stored.sequence;
    const bool wide = number > std::numeric_limits<std::int32_t>::max();
    MeasurementRecord record = stored.record;
    record.number = wide ? kWideStandIn : static_cast<std::int32_t>(number);
    for (OutputFile *out : {&m_capture, &m_csv, &m_text})
        if (out->file.isOpen() && out->pending.isEmpty())
            out->firstPending = number;
    if (m_capture.file.isOpen())
        m_capture.pending.append(reinterpret_cast<const char *>(stored.frame.bytes.data()), kMeterFrameSize);
    if (m_csv.file.isOpen()) {
        const qsizetype csvStart = m_csv.pending.size();
        datafiles::appendCsvRecordLine(m_csv.pending, record);
        if (wide)
            putWideNumber(m_csv.pending, csvStart, number, true);
    }
    if (m_text.file.isOpen()) {
        const qsizetype textStart = m_text.pending.size();
        datafiles::appendTextRecordLine(m_text.pending, record);
        if (wide)
            putWideNumber(m_text.pending, textStart, number, false);
        if (!m_outFailed && m_consoleRecords) {
            const qsizetype stdoutStart = m_outPending.size();
            m_outPending.append(m_text.pending.constData() + textStart, m_text.pending.size() - textStart);
            endAsStdoutLine(m_outPending, stdoutStart);
        }
    } else if (!m_outFailed && m_consoleRecords) {
        const qsizetype stdoutStart = m_outPending.size();
        datafiles::appendTextRecordLine(m_outPending, record);
        if (wide)
            putWideNumber(m_outPending, stdoutStart, number, false);
        endAsStdoutLine(m_outPending, stdoutStart);
    }
    return record;
}

// The files first: a standard output that fails must not cost them a
// reading.
void ReadingLog::flush()
{
    for (OutputFile *out : {&m_capture, &m_csv, &m_text})
        if (!out->pending.isEmpty())
            writeFile(*out);
    if (!m_outPending.isEmpty())
        writeStandardOutput();
}

// A write that fails leaves the file on its last whole line: what went out
// of the failed write after that is cut off again (a shorter file needs no
// space), so a continued or parsed log never meets a torn line.
void ReadingLog::writeFile(OutputFile &out)
{
    int error = 0;
    const qsizetype written = writeAll(out.file.handle(), out.pending, error);
    if (error == 0) {
        out.pending.resize(0);
        return;
    }
    const bool frames = out.output.format == logoutputs::Format::Capture;
    const qsizetype whole = frames        ? written - written % qsizetype(kMeterFrameSize)
                            : written > 0 ? out.pending.lastIndexOf('\n', written - 1) + 1
                                          : 0;
    const std::int64_t readings =
        frames ? whole / qsizetype(kMeterFrameSize) : out.pending.left(whole).count('\n');
    QString cut;
    if (whole < written) {
        const off_t end = ::lseek(out.file.handle(), 0, SEEK_END);
        if (end < 0 || ::ftruncate(out.file.handle(), end - (written - whole)) != 0)
            cut = QStringLiteral(" Its last line may be cut off: %1.").arg(systemReason(errno));
    }
    out.lostFrom = out.firstPending + readings;
    out.pending.clear();
    out.file.close();
    m_err.write(QStringLiteral("quenvo-log: cannot write %1 %2: %3. It ends before reading %4 and takes no "
                               "more readings; the other outputs go on.%5\n")
                    .arg(out.output.option, out.output.path, systemReason(error))
                    .arg(out.lostFrom)
                    .arg(cut)
                    .toLocal8Bit());
}

void ReadingLog::writeStandardOutput()
{
    const bool ok = m_out.write(m_outPending) == m_outPending.size();
    m_outPending.resize(0);
    if (ok)
        return;
    m_outFailed = true;
    m_outPending.clear();
    m_err.write(
        QStringLiteral("quenvo-log: the standard output takes no more lines (%1); the console lines stop "
                       "here, the files get every reading.\n")
            .arg(m_out.errorString())
            .toLocal8Bit());
}

bool ReadingLog::takesReadings() const
{
    return !m_outFailed || m_capture.file.isOpen() || m_csv.file.isOpen() || m_text.file.isOpen();
}

QStringList ReadingLog::incomplete() const
{
    QStringList failed;
    for (const OutputFile *out : {&m_capture, &m_csv, &m_text})
        if (out->lostFrom > 0)
            failed << QStringLiteral("%1 %2 from reading %3 on")
                          .arg(out->output.option, out->output.path)
                          .arg(out->lostFrom);
    return failed;
}

void ReadingLog::close()
{
    m_csv.file.close();
    m_text.file.close();
    m_capture.file.close();
}
