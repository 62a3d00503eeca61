#pragma once

#include "core/sharedstate.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

struct StoredReading;

// The desktop's journal: every reading stored is also written, as it is
// stored, to a file in the user's state folder, in the lines of the
// comma-separated log (its heading first), so that readings not yet saved
// survive a crash, a kill or a power cut and are offered at the next start.
//
// One file per run, journal-<yyyyMMddTHHmmss>-<pid>.csv, created 0600 in a
// folder kept 0700, never through a symbolic link. The running program holds
// an exclusive lock (flock) on its journal for as long as it runs: a journal
// nobody holds is an orphan of a run that ended without saving.
namespace journal {

// $XDG_STATE_HOME/quenvo (an absolute XDG_STATE_HOME only), else
// $HOME/.local/state/quenvo.
QString defaultFolder();

// "journal-20261213T083012-4711.csv"; the start time in local time.
QString fileName(const QDateTime &begun, qint64 pid);
// The start time a journal's name carries; nullopt for other names.
std::optional<QDateTime> begunFromName(const QString &name);

// What a journal's bytes hold: every whole record line, in order. A line that
// is not one the journal writes (cut short, or damaged) is counted and left
// out; `tornEnd` says the last line lacks its line end.
struct Contents
{
    std::vector<MeasurementRecord> records;
    qsizetype damagedLines = 0;
    bool tornEnd = false;
};
Contents parse(QByteArrayView bytes);
// One record line without its line end, read back only when the journal
// writes exactly these bytes for the record (so a recovered log is the same
// file byte for byte).
std::optional<MeasurementRecord> parseRecordLine(QByteArrayView line);

// The journal of a run that ended without saving, found at start-up. It is
// held (locked) until it is removed or let go, so no other program offers it
// meanwhile.
class Orphan
{
public:
    Orphan(int folderFd, int fd, QString folder, QString name, QDateTime begun);
    ~Orphan();
    Orphan(Orphan &&other) noexcept;
    Orphan &operator=(Orphan &&other) noexcept;
    Orphan(const Orphan &) = delete;

    QString path() const { return m_folder + QLatin1Char('/') + m_name; }
    const QString &name() const { return m_name; }
    const QDateTime &begun() const { return m_begun; }
    // Reads the journal (at most kMaxBytes).
    Contents read() const;
    // Removes the file (only if it is still the file that was found).
    bool remove();

    static constexpr qint64 kMaxBytes = qint64(64) * 1024 * 1024;

private:
    int m_folderFd = -1;
    int m_fd = -1;
    QString m_folder;
    QString m_name;
    QDateTime m_begun;
};

// The journals in `folder` that no running program holds, oldest first. A
// folder that is missing, a symbolic link or not the user's gives none; so do
// entries that are links or not regular files of the user's.
std::vector<Orphan> findOrphans(const QString &folder);

// The running program's journal: the consumer of the meter session's stored
// readings. take() writes each reading's line with one write(2), so it is in
// the kernel when take() returns; a worker thread syncs it to the disk at most
// every kSyncIntervalMs, never on the reading's path. restart() follows the
// store being emptied (the log left it the way the user chose, or "new"): the
// journal then holds the heading alone. Destroyed holding no reading, the file
// is removed; holding readings, it is kept for the next start.
//
// A journal that cannot be created or written never stops a reading: failed()
// is announced once with the reason and the run goes on without it (what was
// written before the fault stays, cut back to its last whole line).
class Journal : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kSyncInterval{2000};
    // Makes the data of the file descriptor durable (fdatasync by default);
    // 0 on success, else -1 with errno.
    using SyncFn = std::function<int(int fd)>;

    Journal(const QString &folder, const QDateTime &begun, qint64 pid, SyncFn sync = {},
            QObject *parent = nullptr);
    ~Journal() override;

    // Journal in use: created and not failed.
    bool isWriting() const { return m_fd >= 0 && m_failure.isEmpty(); }
    QString path() const { return m_path; }
    // Why the journal is not kept ("" while it is).
    const QString &failure() const { return m_failure; }
    // Readings in the file now.
    qint64 readingsKept() const { return m_kept; }
    // Syncs done by the worker.
    qint64 syncsDone() const { return m_syncs.load(); }

    void take(const StoredReading &stored);
    void append(const MeasurementRecord &record);
    void restart();

Q_SIGNALS:
    // The journal could not be created or written; told once.
    void failed(const QString &path, const QString &reason);

private:
    void create(const QString &folder, const QString &name);
    bool writeAll(const char *data, qsizetype size);
    void fail(const QString &reason);
    void markDirty();
    void runSyncs();
    void stopSyncs(bool finalSync);

    QString m_path;
    QString m_failure;
    int m_fd = -1;
    qint64 m_size = 0; // bytes of whole lines in the file
    qint64 m_kept = 0;
    QByteArray m_line;

    SyncFn m_sync;
    std::thread m_worker;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::atomic<bool> m_dirty{false};
    std::atomic<int> m_syncError{0};
    std::atomic<qint64> m_syncs{0};
    bool m_stop = false;      // under m_mutex
    bool m_finalSync = false; // under m_mutex
};

} // namespace journal
