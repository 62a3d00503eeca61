/*
 * Every call appends a line to asked and takes its answer from the front of its own queue, so
 * scripted answers are used in call order. An empty queue gives No, an empty name, or filter 0.
 */
#include "support/scripteddialogs.h"

Dialogs::Answer ScriptedDialogs::askYesNo(QWidget *, const QString &text)
{
    asked << QStringLiteral("ask:") + text;
    if (answers.empty())
        return Answer::No;
    const Answer a = answers.front();
    answers.pop_front();
    return a;
}

void ScriptedDialogs::tell(QWidget *, const QString &text, const QString &detail)
{
    // As the user reads it: without the marks around paths.
    asked << dialogtext::plain(QStringLiteral("tell:") + text + QLatin1Char('|') + detail);
}

QString ScriptedDialogs::saveFileName(QWidget *, const QString &title, const QString &filter)
{
    asked << QStringLiteral("save:") + title + QLatin1Char('|') + filter;
    if (fileNames.empty())
        return {};
    QString name = fileNames.front();
    fileNames.pop_front();
    return name;
}

Dialogs::SaveChoice ScriptedDialogs::saveFileChoice(QWidget *parent, const QString &title,
                                                    const QStringList &filters)
{
    // This goes through saveFileName, so it records one save line with the filters joined, for
    // example "save:T|A;;B". It also uses up one file name, while the filter index comes from its
    // own queue.
    SaveChoice choice{saveFileName(parent, title, filters.join(QStringLiteral(";;"))), 0};
    if (!filterChoices.empty()) {
        choice.filter = filterChoices.front();
        filterChoices.pop_front();
    }
    return choice;
}
