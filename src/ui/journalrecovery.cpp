/*
 * Offers the journals of earlier runs back to the user. offerAll hands each orphan that
 * journal::findOrphans returns for a folder, in that order, to offer. offer reads the orphan once
 * and builds its question from the record and damage counts. It then loops over the yes/no and
 * save dialogs until a file is written, removal is confirmed, or the save dialog is cancelled.
 */
#include "ui/journalrecovery.h"

#include "core/datafiles.h"
#include "platform/timetexts.h"
#include "ui/dataform.h"
#include "ui/dialogs.h"

namespace journalrecovery {

namespace {

// Singular only for exactly 1; zero and every other count read "%1 readings".
QString readingsText(qsizetype n)
{
    return n == 1 ? QStringLiteral("1 reading") : QStringLiteral("%1 readings").arg(n);
}

} // namespace

QString questionText(const journal::Contents &contents, const QDateTime &begun)
{
    const qsizetype n = static_cast<qsizetype>(contents.records.size());
    QString text = QStringLiteral("%1 from the run begun %2 %3 %4 not saved. Save them now?")
                       .arg(readingsText(n), TimeTexts::dateText(begun), TimeTexts::timeText(begun),
                            n == 1 ? QStringLiteral("was") : QStringLiteral("were"));
    // The damage paragraph appears only when damagedLines is positive; tornEnd adds " at its end",
    // and each count picks its own "line is" or "lines are".
    if (contents.damagedLines > 0)
        text +=
            QStringLiteral("\n\nThe journal was damaged%1: %2 whole %3 recovered, %4 damaged %5 left out.")
                .arg(contents.tornEnd ? QStringLiteral(" at its end") : QString(), QString::number(n),
                     n == 1 ? QStringLiteral("line is") : QStringLiteral("lines are"),
                     QString::number(contents.damagedLines),
                     contents.damagedLines == 1 ? QStringLiteral("line is") : QStringLiteral("lines are"));
    return text;
}

QString confirmText(qsizetype readings)
{
    return QStringLiteral("The %1 will be lost. Remove %2 for good?")
        .arg(readingsText(readings), readings == 1 ? QStringLiteral("it") : QStringLiteral("them"));
}

Outcome offer(Dialogs &dialogs, journal::Orphan &orphan, QWidget *parent)
{
    const journal::Contents contents = orphan.read();
    // With no record at all, one or more damaged lines keeps the journal and none removes it.
    if (contents.records.empty()) {
        // A heading alone holds no reading to lose. Nothing whole but damage:
        // nothing to offer, and not ours to remove unasked.
        if (contents.damagedLines > 0)
            return Outcome::Kept;
        orphan.remove();
        return Outcome::Removed;
    }
    const QString question = questionText(contents, orphan.begun());
    // A No to the confirmation goes back to the first question, and a failed write is reported and
    // loops too, so only a written file, a confirmed removal or a cancelled dialog leaves the
    // loop.
    for (;;) {
        if (dialogs.askYesNo(parent, question) == Dialogs::Answer::No) {
            if (dialogs.askYesNo(parent, confirmText(static_cast<qsizetype>(contents.records.size()))) ==
                Dialogs::Answer::No)
                continue;
            orphan.remove();
            return Outcome::Removed;
        }
        const Dialogs::SaveChoice choice = dialogs.saveFileChoice(
            parent, DataForm::kSaveDialogTitle, {DataForm::kTextFilter, DataForm::kCsvFilter});
        if (choice.path.isEmpty())
            return Outcome::Kept;
        WriteResult written;
        // Index 1 is the second filter passed, the CSV one; any other index writes the text log,
        // stamped with the time of saving rather than the run's start.
        if (choice.filter == 1) {
            written = saveCsvLog(choice.path, contents.records);
        } else {
            const QDateTime now = TimeTexts::now();
            written = saveTextLog(choice.path, kTitleSave, TimeTexts::dateText(now), TimeTexts::timeText(now),
                                  contents.records);
        }
        if (written) {
            orphan.remove();
            return Outcome::Saved;
        }
        DataForm::tellSaveFailed(dialogs, parent, choice.path, written.reason);
    }
}

void offerAll(Dialogs &dialogs, const QString &folder, QWidget *parent)
{
    std::vector<journal::Orphan> orphans = journal::findOrphans(folder);
    // The outcome of each offer is not used; every orphan is offered in turn whatever the previous
    // one's answer.
    for (journal::Orphan &orphan : orphans)
        offer(dialogs, orphan, parent);
}

} // namespace journalrecovery
