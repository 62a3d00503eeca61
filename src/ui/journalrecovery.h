#pragma once

#include "core/journal.h"

#include <QString>

class Dialogs;
class QWidget;

// At start-up, before anything else: the journals of runs that ended with
// readings unsaved are offered, oldest first. Yes: the save dialog (text or
// CSV by the filter chosen), then the journal is removed; No: asked once more
// to confirm, then removed; the dialog cancelled: kept for the next start. A
// journal is never removed unasked, unless it holds its heading alone; one
// without a single whole reading is neither offered nor removed.
namespace journalrecovery {

// "N readings from the run begun <date time> were not saved. Save them now?",
// with a second paragraph when lines were left out.
QString questionText(const journal::Contents &contents, const QDateTime &begun);
QString confirmText(qsizetype readings);

enum class Outcome { Saved, Removed, Kept };
Outcome offer(Dialogs &dialogs, journal::Orphan &orphan, QWidget *parent = nullptr);
// Every orphan in `folder`.
void offerAll(Dialogs &dialogs, const QString &folder, QWidget *parent = nullptr);

} // namespace journalrecovery
