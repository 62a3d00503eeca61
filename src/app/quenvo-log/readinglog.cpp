#include "app/quenvo-log/readinglog.h"

#include "core/datafiles.h"
#include "core/metersession.h"
#include "platform/timetexts.h"

#include <QIODevice>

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

bool writeFile(QFile &file, const QByteArray &bytes)
{
    return !file.isOpen() || (file.write(bytes) == bytes.size() && file.flush());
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
ReadingLog::Failure ReadingLog::openOutput(QFile &file, const logoutputs::Output &output,
                                           logoutputs::Existing existing, const QByteArray &firstLine,
                                           qint64 &lastNumber, bool &needsHeading)
{
    const logoutputs::Opened opened = logoutputs::open(file, output, existing);
    if (!opened.ok)
        return {opened.usageError, opened.message};
    if (!opened.notice.isEmpty())
        m_err.write(QStringLiteral("quenvo-log: %1\n").arg(opened.notice).toLocal8Bit());
    lastNumber = std::max(lastNumber, opened.lastNumber);
    needsHeading = opened.needsHeading;
    if (needsHeading && !firstLine.isEmpty() && !writeFile(file, firstLine))
        return {false, QStringLiteral("cannot write %1: %2").arg(file.fileName(), file.errorString())};
    return {};
}

MeasurementRecord ReadingLog::add(const StoredReading &stored)
{
    MeasurementRecord record = stored.record;
    record.number = static_cast<std::int32_t>(m_numberOffset + stored.sequence);

    if (m_capture.isOpen())
        m_capturePending.append(reinterpret_cast<const char *>(stored.frame.bytes.data()), kMeterFrameSize);
    if (m_csv.isOpen())
        datafiles::appendCsvRecordLine(m_csvPending, record);
    const qsizetype stdoutStart = m_outPending.size();
    if (m_text.isOpen()) {
        const qsizetype textStart = m_textPending.size();
        datafiles::appendTextRecordLine(m_textPending, record);
        m_outPending.append(m_textPending.constData() + textStart, m_textPending.size() - textStart);
    } else {
        datafiles::appendTextRecordLine(m_outPending, record);
    }
    endAsStdoutLine(m_outPending, stdoutStart);
    return record;
}

// The files first: a standard output that fails or kills the process (a
// closed pipe) must not cost them a reading. When a file fails, the other
// files still get what waits for them, the standard output does not.
QString ReadingLog::flush()
{
    QString failure;
    const std::pair<QFile *, QByteArray *> files[] = {
        {&m_capture, &m_capturePending}, {&m_csv, &m_csvPending}, {&m_text, &m_textPending}};
    for (const auto &[file, pending] : files) {
        if (pending->isEmpty())
            continue;
        if (!writeFile(*file, *pending) && failure.isEmpty())
            failure = QStringLiteral("cannot write %1: %2").arg(file->fileName(), file->errorString());
        pending->resize(0);
    }
    if (failure.isEmpty() && !m_outPending.isEmpty() && m_out.write(m_outPending) != m_outPending.size())
        failure = QStringLiteral("cannot write the standard output: %1").arg(m_out.errorString());
    m_outPending.resize(0);
    return failure;
}

void ReadingLog::close()
{
    m_csv.close();
    m_text.close();
    m_capture.close();
}
