#pragma once

#include "app/quenvo-log/logoutputs.h"
#include "core/sharedstate.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdint>

class QIODevice;
struct StoredReading;

// Where the logger writes each reading: a text-log record line on the
// standard output, and, when asked, the text log, the comma-separated log
// and the capture of the frames' bytes. Lines are made by add() and go out
// together at flush(): the files first, so that a standard output that fails
// or kills the process (a closed pipe) never costs them a reading.
//
// Numbering: the n-th reading of the run is record number
// lastNumber() + n, so a continued log goes on after its last record.
class ReadingLog
{
public:
    struct Files
    {
        QString csv;     // empty: no comma-separated log
        QString text;    // empty: no text log
        QString capture; // empty: no capture
        logoutputs::Existing existing = logoutputs::Existing::Refuse;
        QString replay; // the capture being replayed, which no output may be
    };

    struct Failure
    {
        bool usageError = false; // a refused output the user mends by choosing (status 2)
        QString message;         // names the file and why
        explicit operator bool() const { return !message.isEmpty(); }
    };

    ReadingLog(QIODevice &out, QIODevice &err);

    // Checks and opens the files and writes their first lines. Notices about
    // a continued file go to `err`.
    Failure open(const Files &files);

    // The lines of a reading, made and kept until flush(). Returns its record
    // as logged (numbered as the logs number it).
    MeasurementRecord add(const StoredReading &stored);
    // Hands what waits to the outputs; the message of the first output that
    // failed, or nothing. Nothing waits afterwards.
    QString flush();
    void close();

    std::int64_t lastNumber() const { return m_numberOffset; }

private:
    Failure openOutput(QFile &file, const logoutputs::Output &output, logoutputs::Existing existing,
                       const QByteArray &firstLine, qint64 &lastNumber, bool &needsHeading);

    QIODevice &m_out;
    QIODevice &m_err;
    QFile m_csv;
    QFile m_text;
    QFile m_capture;
    // Lines and bytes made but not yet handed to their output.
    QByteArray m_capturePending;
    QByteArray m_csvPending;
    QByteArray m_textPending;
    QByteArray m_outPending;
    std::int64_t m_numberOffset = 0; // the last record number of the logs continued
};
