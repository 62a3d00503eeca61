#pragma once

#include <QFile>
#include <QString>

// A report's file while it is written: a temporary file beside the target
// (same folder, so the rename stays on one file system) that replaces the
// target only at commit(), after every byte reached the disk. Until then, and
// after a failure, an earlier file of the target's name is untouched. Names
// are used byte for byte (filenames::encode), so a target whose name is not
// UTF-8 is the very file written.
class ReportFile
{
public:
    // `target`: a regular file or an absent one (see savetarget::inspect).
    explicit ReportFile(const QString &target);
    ~ReportFile();
    ReportFile(const ReportFile &) = delete;
    ReportFile &operator=(const ReportFile &) = delete;

    // Creates the temporary file. False with errorString() set.
    bool open();
    // What the report is written to; a QFileDevice, so that its errors show.
    QFile &device() { return m_file; }
    // Flushes, syncs and renames over the target. False with errorString()
    // set; the temporary file is gone either way.
    bool commit();
    // Throws the temporary file away.
    void cancelWriting();
    QString errorString() const { return m_error; }

private:
    bool fail(int error);

    QByteArray m_target;
    QByteArray m_temporary; // empty while none exists
    QFile m_file;
    QString m_error;
};
