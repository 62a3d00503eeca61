#pragma once

#include "core/receivepath.h"

#include <QByteArray>
#include <QFile>
#include <QString>

// Reads a raw capture (consecutive 14-byte frames) a batch at a time: from a
// file kBatchFrames frames per read; from a stream (a FIFO, a pipe, a
// device) what has come, without waiting, so that each frame is logged as
// soon as it has come and the caller waits in its event loop (see
// isStream()). A piece of a frame left over by a read is kept for the next.
class CaptureReader
{
public:
    static constexpr qsizetype kBatchFrames = 256;

    // Waiting: a stream has nothing now; wait until handle() is readable.
    enum class Batch { Frames, End, Waiting, Failed };

    // False with error() set when the file cannot be opened.
    bool open(const QString &path);
    void close() { m_file.close(); }
    // A stream is read only once handle() has been readable: before its
    // writer comes, a FIFO reads as ended.
    bool isStream() const { return m_stream; }
    int handle() const { return m_file.handle(); }

    // The next batch into frames(); End at the end of the capture (see
    // trailingBytes()), Failed with error() set.
    Batch readBatch();
    qsizetype frameCount() const { return m_batch.size() / qsizetype(kMeterFrameSize); }
    ReceivePath::Frame frame(qsizetype i) const;

    // Bytes at the end of the capture that made no whole frame.
    qsizetype trailingBytes() const { return m_trailing; }
    QString error() const
    {
        return QStringLiteral("cannot read %1: %2")
            .arg(m_path, !m_file.isOpen()          ? m_openError
                         : m_streamError.isEmpty() ? m_file.errorString()
                                                   : m_streamError);
    }

private:
    QString m_path;
    QString m_openError;   // why open() failed
    QString m_streamError; // why a read of a stream failed
    bool m_stream = false;
    QFile m_file;
    QByteArray m_batch;    // whole frames of the last read
    QByteArray m_leftover; // a piece of a frame read with them
    qsizetype m_trailing = 0;
};
