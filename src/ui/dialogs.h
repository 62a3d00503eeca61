#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace dialogtext {

// Word joiner (U+2060): keeps the characters on both sides on one line.
inline constexpr char16_t kWordJoiner = 0x2060;
// Zero-width space (U+200B): a place where a line may break.
inline constexpr char16_t kBreakHere = 0x200B;
// First-strong isolate and pop-directional isolate (U+2068, U+2069): they
// enclose a path in a message (see path()).
inline constexpr char16_t kPathStart = 0x2068;
inline constexpr char16_t kPathEnd = 0x2069;
// A path longer than this many characters may break after its separators.
inline constexpr qsizetype kLongPath = 64;

// `path` for a message text: written with the platform's separators and
// enclosed in isolates, so that it is kept whole even with spaces in it and
// reads in its own direction in any language.
QString path(const QString &path);

// `text` as given, without the isolates path() adds.
QString plain(const QString &text);

// `text` as a message box shows it: a path in it (a span made by path(), or
// a run of non-blank characters with a slash or a backslash, "/dev/ttyUSB0")
// is never broken at a space or inside a name; a word joiner stands at each
// place inside it where a line could otherwise break, and spaces in it are
// no-break spaces. A path longer than kLongPath characters breaks only right
// after a separator (and inside a single name too long for a line), so its
// file name is never cut off at the edge of the box. Everything else is unchanged.
QString keepPathsWhole(const QString &text);

// Why the save dialog refuses `fileName` (the last part of what is typed in
// it), or "" when the name is not too long: at most `limitBytes` bytes in
// the file system's encoding.
QString fileNameTooLong(const QString &fileName, qsizetype limitBytes);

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
    // Save dialog offering several filters: the chosen path ("" on cancel)
    // and the index of the filter chosen with it. By default, the first
    // filter through saveFileName().
    struct SaveChoice
    {
        QString path;
        int filter = 0;
    };
    virtual SaveChoice saveFileChoice(QWidget *parent, const QString &title, const QStringList &filters);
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
// gives its texts as they were passed in (dialogtext::plain). The save
// dialog says under the file name why Save is refused when the name is too
// long for the file system.
class QtDialogs : public Dialogs
{
public:
    Answer askYesNo(QWidget *parent, const QString &text) override;
    void tell(QWidget *parent, const QString &text, const QString &detail = {}) override;
    QString saveFileName(QWidget *parent, const QString &title, const QString &filter) override;
    SaveChoice saveFileChoice(QWidget *parent, const QString &title, const QStringList &filters) override;
    QString saveFileNameOfType(QWidget *parent, const QString &title, const QStringList &filters,
                               int &chosenType) override;
};
