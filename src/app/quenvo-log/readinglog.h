#pragma once

#include "app/quenvo-log/logoutputs.h"
#include "core/sharedstate.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <cstdint>

class QIODevice;
struct StoredReading;

// Where the logger writes each reading: a text-log record line on the
// standard output, and, when asked, the text log, the comma-separated log
// and the capture of the frames' bytes. Lines are made by add() and go out
// together at flush(): the files first, so that a standard output that fails
// never costs them a reading.
//
// Outputs fail one by one. A file that cannot take what it is given (a full
// disk) is cut back to its last whole line (a capture: its last whole frame),
// closed and named once on the error output with the system's reason; the
// other outputs and the readings go on, and incomplete() says from which
// reading it lacks lines. A standard output that fails or goes away (a closed
// pipe) stops taking lines, said once; the files get every reading.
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
    // The standard output's line of each reading: the text-log record line
    // (on by default), or, when off, what addConsoleLine() gives.
    void setConsoleRecords(bool on) { m_consoleRecords = on; }
    void addConsoleLine(QByteArrayView line)
    {
        if (!m_outFailed)
            m_outPending.append(line);
    }
    // Hands what waits to the outputs; nothing waits afterwards. A failure is
    // reported on the error output and ends that output only.
    void flush();
    void close();

    // True while some output (a file or the standard output) still takes
    // readings.
    bool takesReadings() const;
    // The files that failed, each as "--csv PATH from reading N on".
    QStringList incomplete() const;

    std::int64_t lastNumber() const { return m_numberOffset; }

private:
    // One output file and what waits for it: whole lines (a capture: whole
    // frames), one per reading, from reading `firstPending` on.
    struct OutputFile
    {
        QFile file;
        logoutputs::Output output;
        QByteArray pending;
        std::int64_t firstPending = 0;
        std::int64_t lostFrom = 0; // the first reading it lacks; 0 while whole
    };

    Failure openOutput(OutputFile &out, const logoutputs::Output &output, logoutputs::Existing existing,
                       const QByteArray &firstLine, qint64 &lastNumber, bool &needsHeading);
    void writeFile(OutputFile &out);
    void writeStandardOutput();

    QIODevice &m_out;
    QIODevice &m_err;
    OutputFile m_capture;
    OutputFile m_csv;
    OutputFile m_text;
    QByteArray m_outPending; // lines made but not yet handed to the standard output
    bool m_outFailed = false;
    bool m_consoleRecords = true;
    std::int64_t m_numberOffset = 0; // the last record number of the logs continued
};
