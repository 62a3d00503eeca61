/*
 * Collects statistics of the logged readings and puts them out as a text table on a given device
 * and as a JSON file saved through QSaveFile. check() and writeJson() both inspect the named
 * place, and every failure goes through fail(), which builds the one error message.
 */
#include "app/quenvo-log/runstatistics.h"

#include "core/savetarget.h"

#include <QIODevice>
#include <QSaveFile>

bool RunStatistics::fail(const QString &reason)
{
    m_error = QStringLiteral("cannot write %1: %2").arg(m_jsonFile, reason);
    return false;
}

bool RunStatistics::check()
{
    if (m_jsonFile.isEmpty())
        return true;
    const SaveTarget target = savetarget::inspect(m_jsonFile);
    if (target.refused())
        return fail(target.refusal);
    return true;
}

void RunStatistics::printTable(QIODevice &err) const
{
    const qint64 readings = m_stats.readings();
    QString text = QStringLiteral("quenvo-log: statistics of %1 reading%2\n")
                       .arg(readings)
                       .arg(readings == 1 ? QString() : QStringLiteral("s"));
    // With no readings only the heading line is written; exactly one reading drops the plural s.
    if (readings > 0)
        text += stats::table(m_stats.groups());
    err.write(text.toUtf8());
}

bool RunStatistics::writeJson()
{
    if (m_jsonFile.isEmpty())
        return true;
    // Looked at again: the place may have changed during the run.
    const SaveTarget target = savetarget::inspect(m_jsonFile);
    if (target.refused())
        return fail(target.refusal);
    QSaveFile file(target.writePath);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    const QByteArray bytes = stats::json(m_stats.groups());
    if (file.write(bytes) != bytes.size() || !file.flush() || file.error() != QFileDevice::NoError) {
        // Read before cancelWriting(), which replaces the error string with its own.
        const QString reason = file.errorString();
        file.cancelWriting();
        return fail(reason);
    }
    if (!file.commit())
        return fail(file.errorString());
    return true;
}
