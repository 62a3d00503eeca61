#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace dialogtext {

// Word joiner (U+2060): keeps the characters on both sides on one line.
inline constexpr char16_t kWordJoiner = 0x2060;

// `text` as a message box shows it: a path in it (a run of non-blank
// characters with a slash or a backslash, "/dev/ttyUSB0") is never broken
// across lines; a word joiner stands at each place inside it where a line
// could otherwise break. Everything else is unchanged.
QString keepPathsWhole(const QString &text);

} // namespace dialogtext

// Every message box and the save dialog go through this seam, so tests can
// script the answers and check what was asked.
class Dialogs
{
public:
    enum class Answer { Yes, No };

    virtual ~Dialogs() = default;

    // Yes/No question without icon; the title is the program's ("Quenvo").
    virtual Answer askYesNo(QWidget *parent, const QString &text) = 0;
    // A message with an OK button. `detail` (may be empty) is shown as a
    // second paragraph under the fixed text.
    virtual void tell(QWidget *parent, const QString &text, const QString &detail = {}) = 0;
    // Save dialog. `filter` is written "description|pattern", for example
    // "text files (*.txt)|*.txt". Returns the chosen path, or "" on cancel.
    virtual QString saveFileName(QWidget *parent, const QString &title, const QString &filter) = 0;
    // Save dialog offering several file types, each "description|pattern"
    // ("PNG image (*.png)|*.png"). `chosenType` gets the index of the type
    // chosen; a name typed without that type's suffix gets it, and a name
    // with another offered type's suffix is of that type. Returns "" on
    // cancel. This one asks saveFileName() with the first type and takes the
    // type from the name's suffix (the first type for any other).
    virtual QString saveFileNameOfType(QWidget *parent, const QString &title, const QStringList &filters,
                                       int &chosenType);
};

// The real dialogs: QMessageBox and QFileDialog, modal. Paths in messages
// stay on one line (dialogtext::keepPathsWhole); copying a message (Ctrl+C)
// gives its texts as they were passed in.
class QtDialogs : public Dialogs
{
public:
    Answer askYesNo(QWidget *parent, const QString &text) override;
    void tell(QWidget *parent, const QString &text, const QString &detail = {}) override;
    QString saveFileName(QWidget *parent, const QString &title, const QString &filter) override;
    QString saveFileNameOfType(QWidget *parent, const QString &title, const QStringList &filters,
                               int &chosenType) override;
};
