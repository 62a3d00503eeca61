#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

// Lines waiting for a server: an append-only file that holds every line
// from the moment it is made until the server has taken it, so that an
// outage, a cut network or a restart of the program loses none.
//
// The file is <folder>/<stem>.lp, 0600 in a folder kept 0700, never opened
// through a symbolic link, and held with an exclusive lock (flock) by the
// one program that feeds it. Its first line is a comment of fixed width
// that says how far the server has taken it; the lines after it are those
// made, in order. The file goes back to its first line whenever the server
// has taken everything, so it only grows while the server is away. Lines
// the server refuses move to <folder>/<stem>.rejected.
//
// Memory does not grow with what waits: lines are read back from the file
// a batch at a time.
class LineSpool
{
public:
    LineSpool() = default;
    ~LineSpool();
    LineSpool(const LineSpool &) = delete;
    LineSpool &operator=(const LineSpool &) = delete;

    // "<host>-<port>-<16 hex digits>": one spool per server address and source.
    static QString stem(const QString &url, const QString &source);

    // Creates or continues the spool; false with error() set when it cannot
    // (another program holds it: busy() is true then).
    bool open(const QString &folder, const QString &stem);
    void close();
    bool isOpen() const { return m_fd >= 0; }
    bool busy() const { return m_busy; }
    const QString &error() const { return m_error; }
    QString path() const;
    QString rejectedPath() const;

    // Lines made, kept until write(); `lines` of them, each ending in '\n'.
    void add(QByteArrayView text, std::int64_t lines);
    // Writes what add() kept to the file. False with error() set when the
    // file takes it not whole: it is cut back to its last whole line, and
    // what was not written is counted in lost().
    bool write();
    // Makes what was written durable (fdatasync); once in a while, not per line.
    bool sync();

    // Lines not yet taken by the server, written or not.
    std::int64_t waiting() const { return m_waiting + m_pendingLines; }
    std::int64_t lost() const { return m_lost; }
    // Lines found cut short when the spool was opened (a power cut while one
    // was written), left out.
    std::int64_t tornAtOpen() const { return m_tornAtOpen; }

    // The oldest written lines not yet taken: at most `maxLines` lines and
    // about `maxBytes`, whole lines only; the same ones until taken() or
    // rejected(). Empty when nothing written waits.
    QByteArray batch(int maxLines, qint64 maxBytes);
    std::int64_t batchLines() const { return m_batchLines; }
    // The last batch is to be read afresh (with the lines written since).
    void putBack()
    {
        m_batch.clear();
        m_batchLines = 0;
    }
    // The server took the last batch.
    bool taken();
    // The server refused the last batch: it goes to the rejected file, and
    // the spool goes on after it.
    bool rejected();

private:
    bool fail(const QString &what, int error);
    bool writeOffset();
    bool readHeader(qint64 size);

    int m_fd = -1;
    QString m_folder;
    QString m_stem;
    QString m_error;
    bool m_busy = false;
    QByteArray m_pending;
    std::int64_t m_pendingLines = 0;
    qint64 m_sent = 0; // the file's offset up to which the server took it
    qint64 m_end = 0;  // the file's size
    std::int64_t m_waiting = 0;
    std::int64_t m_lost = 0;
    std::int64_t m_tornAtOpen = 0;
    bool m_unsynced = false;
    QByteArray m_batch;
    std::int64_t m_batchLines = 0;
};
