#pragma once

#include "ui/dialogs.h"

#include <QStringList>
#include <deque>

// Scripted dialogs for tests: answers are taken from the queues in order
// (a question with no scripted answer gets No, a save dialog gets ""), and
// every call is recorded as "ask:<text>", "tell:<text>|<detail>" or
// "save:<title>|<filter>".
class ScriptedDialogs : public Dialogs
{
public:
    std::deque<Answer> answers;
    std::deque<QString> fileNames;
    std::deque<int> filterChoices; // for saveFileChoice(): the filter chosen (0 when none is scripted)
    QStringList asked;

    Answer askYesNo(QWidget *parent, const QString &text) override;
    void tell(QWidget *parent, const QString &text, const QString &detail = {}) override;
    QString saveFileName(QWidget *parent, const QString &title, const QString &filter) override;
    // Recorded as "save:<title>|<filter>;;<filter>..."; the path from fileNames.
    SaveChoice saveFileChoice(QWidget *parent, const QString &title, const QStringList &filters) override;
};
