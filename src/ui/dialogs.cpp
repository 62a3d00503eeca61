#include "ui/dialogs.h"

#include <QClipboard>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace dialogtext {

namespace {

bool isSeparator(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

// A name longer than this (between separators) of a long path may break
// every kLongName characters.
constexpr qsizetype kLongName = 40;

// One path as shown: spaces that never break, word joiners at the other
// places a line could break, and for a long path break places right after
// its separators (and inside overlong names).
void appendPath(QString &out, const QString &token)
{
    QString path = token;
    path.replace(QLatin1Char(' '), QChar(0x00A0));
    const bool mayBreak = path.size() > kLongPath;
    // The same line-break rules the text layout applies.
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, path);
    qsizetype from = 0;
    qsizetype nameLength = 0;
    const auto copyUpTo = [&](qsizetype to) {
        for (qsizetype i = from; i < to; ++i) {
            const QChar c = path.at(i);
            out += c;
            nameLength = isSeparator(c) ? 0 : nameLength + 1;
            if (!mayBreak || i + 1 >= path.size() || c.isHighSurrogate())
                continue;
            const QChar next = path.at(i + 1);
            if ((isSeparator(c) && !isSeparator(next)) || nameLength >= kLongName) {
                out += QChar(kBreakHere);
                nameLength = 0;
            }
        }
        from = to;
    };
    for (qsizetype b = breaks.toNextBoundary(); b > 0 && b < path.size(); b = breaks.toNextBoundary()) {
        copyUpTo(b);
        if (!out.endsWith(QChar(kBreakHere)))
            out += QChar(kWordJoiner);
    }
    copyUpTo(path.size());
}

// keepPathsWhole for text without isolates: paths are runs of non-blank
// characters with a separator.
void appendWithPathsWhole(QString &out, const QString &text)
{
    static const QRegularExpression pathToken(QStringLiteral(R"([^\s]*[/\\][^\s]*)"));
    qsizetype at = 0;
    for (QRegularExpressionMatchIterator it = pathToken.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        out += QStringView(text).mid(at, match.capturedStart() - at);
        appendPath(out, match.captured());
        at = match.capturedEnd();
    }
    out += QStringView(text).mid(at);
}

} // namespace

QString path(const QString &path)
{
    return QChar(kPathStart) + QDir::toNativeSeparators(path) + QChar(kPathEnd);
}

QString plain(const QString &text)
{
    QString out = text;
    out.remove(QChar(kPathStart));
    out.remove(QChar(kPathEnd));
    return out;
}

QString keepPathsWhole(const QString &text)
{
    QString out;
    out.reserve(text.size() + 8);
    qsizetype at = 0;
    for (;;) {
        const qsizetype start = text.indexOf(QChar(kPathStart), at);
        const qsizetype end = start < 0 ? -1 : text.indexOf(QChar(kPathEnd), start + 1);
        if (end < 0)
            break;
        appendWithPathsWhole(out, text.mid(at, start - at));
        out += QChar(kPathStart);
        appendPath(out, text.mid(start + 1, end - start - 1));
        out += QChar(kPathEnd);
        at = end + 1;
    }
    appendWithPathsWhole(out, text.mid(at));
    return out;
}

QString fileNameTooLong(const QString &fileName, qsizetype limitBytes)
{
    const qsizetype bytes = QFile::encodeName(fileName).size();
    if (bytes <= limitBytes)
        return {};
    return QStringLiteral("The file name is %1 bytes long; file names here can have at most %2 bytes. "
                          "Shorten it to save.")
        .arg(bytes)
        .arg(limitBytes);
}

} // namespace dialogtext

namespace {

// A message box showing its texts with paths kept whole, that copies the
// texts as given.
class MessageBox : public QMessageBox
{
public:
    MessageBox(const QString &title, const QString &text, const QString &detail, StandardButtons buttons,
               QWidget *parent)
        : QMessageBox(NoIcon, title, dialogtext::keepPathsWhole(text), buttons, parent), m_text(text),
          m_detail(detail)
    {
        setTextFormat(Qt::PlainText);
        if (!detail.isEmpty()) {
            setInformativeText(dialogtext::keepPathsWhole(detail));
            // A file name is shown as written, never read as markup.
            if (auto *label = findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
                label->setTextFormat(Qt::PlainText);
        }
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->matches(QKeySequence::Copy)) {
            QGuiApplication::clipboard()->setText(
                dialogtext::plain(m_detail.isEmpty() ? m_text : m_text + QStringLiteral("\n\n") + m_detail));
            event->accept();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }

private:
    QString m_text;
    QString m_detail;
};

QString programTitle()
{
    const QString name = QGuiApplication::applicationDisplayName();
    return name.isEmpty() ? QStringLiteral("Quenvo") : name;
}

// "text files (*.txt)|*.txt" -> "text files (*.txt)"
QString qtFilter(const QString &filter)
{
    const qsizetype bar = filter.indexOf(QLatin1Char('|'));
    if (bar < 0)
        return filter;
    const QString description = filter.left(bar);
    const QString pattern = filter.mid(bar + 1);
    return description.contains(pattern) ? description
                                         : description + QStringLiteral(" (") + pattern + QLatin1Char(')');
}

// Icons and type names of the save dialog's entries from the entry's name and
// kind alone. The stock provider asks the MIME database, which reads a file's
// first bytes when its name says nothing: in /proc that read can block for
// good (/proc/kmsg waits for the next kernel message), and the file model
// runs it on the user-interface thread when a typed folder is listed.
class NameOnlyIconProvider : public QFileIconProvider
{
public:
    NameOnlyIconProvider() { setOptions(DontUseCustomDirectoryIcons); }

    using QFileIconProvider::icon;
    QIcon icon(const QFileInfo &info) const override
    {
        if (info.isRoot() || info.isDir())
            return QFileIconProvider::icon(Folder);
        const QIcon themed = QIcon::fromTheme(mimeOf(info).iconName());
        return themed.isNull() ? QFileIconProvider::icon(File) : themed;
    }
    QString type(const QFileInfo &info) const override
    {
        if (info.isRoot() || info.isDir())
            return QStringLiteral("Folder");
        return mimeOf(info).comment();
    }

private:
    QMimeType mimeOf(const QFileInfo &info) const
    {
        return m_mimes.mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
    }

    QMimeDatabase m_mimes;
};

// The longest file name, in bytes, that the file system under `folder`
// takes (the nearest existing folder asks it).
qsizetype nameLimit(QString folder)
{
    constexpr qsizetype kUsualLimit = 255;
#ifdef Q_OS_UNIX
    for (int up = 0; up < 64 && !folder.isEmpty() && !QFileInfo(folder).isDir(); ++up)
        folder = QFileInfo(folder).path();
    const long limit = ::pathconf(QFile::encodeName(folder).constData(), _PC_NAME_MAX);
    return limit > 0 ? limit : kUsualLimit;
#else
    Q_UNUSED(folder);
    return kUsualLimit;
#endif
}

// Qt's dialog greys out Save for a name longer than the file system takes
// and says nothing: a line under the file name says why, and Save stays off
// for a name whose characters are few enough but whose bytes are too many.
void explainLongNames(QFileDialog &dialog)
{
    auto *edit = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    auto *grid = qobject_cast<QGridLayout *>(dialog.layout());
    auto *buttons = dialog.findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    if (!edit || !grid || !buttons)
        return;
    auto *why = new QLabel(&dialog);
    why->setObjectName(QStringLiteral("fileNameTooLong"));
    why->setWordWrap(true);
    why->setTextFormat(Qt::PlainText);
    why->hide();
    grid->addWidget(why, grid->rowCount(), 0, 1, grid->columnCount());
    QObject::connect(edit, &QLineEdit::textChanged, why, [&dialog, why, buttons](const QString &typed) {
        const QString target = dialog.directory().absoluteFilePath(typed.trimmed());
        const QString text = typed.isEmpty()
                                 ? QString()
                                 : dialogtext::fileNameTooLong(QFileInfo(target).fileName(),
                                                               nameLimit(QFileInfo(target).path()));
        why->setText(text);
        why->setVisible(!text.isEmpty());
        if (!text.isEmpty())
            if (QPushButton *save = buttons->button(QDialogButtonBox::Save))
                save->setEnabled(false);
    });
}

} // namespace

Dialogs::Answer QtDialogs::askYesNo(QWidget *parent, const QString &text)
{
    MessageBox box(programTitle(), text, QString(), QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes ? Answer::Yes : Answer::No;
}

void QtDialogs::tell(QWidget *parent, const QString &text, const QString &detail)
{
    MessageBox box(programTitle(), text, detail, QMessageBox::Ok, parent);
    box.exec();
}

// Qt's own dialog on every platform, so that what it reads is known: its file
// model looks at entries by name and kind only (NameOnlyIconProvider) and
// never reads a file's content. No default suffix: the path is used exactly as
// chosen. Replacing an existing file is confirmed by the dialog.
Dialogs::SaveChoice Dialogs::saveFileChoice(QWidget *parent, const QString &title, const QStringList &filters)
{
    return {saveFileName(parent, title, filters.value(0)), 0};
}

QString QtDialogs::saveFileName(QWidget *parent, const QString &title, const QString &filter)
{
    return saveFileChoice(parent, title, {filter}).path;
}

namespace {

// "PNG image (*.png)|*.png" -> "png"
QString suffixOf(const QString &filter)
{
    const qsizetype dot = filter.lastIndexOf(QLatin1String("*."));
    return dot < 0 ? QString() : filter.mid(dot + 2);
}

int typeOfName(const QString &name, const QStringList &filters)
{
    for (qsizetype i = 0; i < filters.size(); ++i)
        if (name.endsWith(QLatin1Char('.') + suffixOf(filters[i]), Qt::CaseInsensitive))
            return int(i);
    return -1;
}

enum class Suffix { AsTyped, OfTheType };

// The one save dialog: `filters` offered in order, the first chosen. With
// Suffix::OfTheType a name typed without a suffix gets the chosen type's.
Dialogs::SaveChoice runSaveDialog(QWidget *parent, const QString &title, const QStringList &filters,
                                  Suffix suffix)
{
    NameOnlyIconProvider icons;
    QStringList qtFilters;
    for (const QString &filter : filters)
        qtFilters << qtFilter(filter);
    QFileDialog dialog(parent, title);
    dialog.setObjectName(QStringLiteral("saveDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::DontUseCustomDirectoryIcons);
    dialog.setIconProvider(&icons);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(qtFilters);
    if (suffix == Suffix::OfTheType) {
        dialog.setDefaultSuffix(suffixOf(filters.value(0)));
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString &selected) {
            dialog.setDefaultSuffix(suffixOf(filters.value(qtFilters.indexOf(selected))));
        });
    }
    dialog.setWindowTitle(title);
    explainLongNames(dialog);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return {};
    return {chosen.constFirst(),
            std::max(0, static_cast<int>(qtFilters.indexOf(dialog.selectedNameFilter())))};
}

} // namespace

Dialogs::SaveChoice QtDialogs::saveFileChoice(QWidget *parent, const QString &title,
                                              const QStringList &filters)
{
    return runSaveDialog(parent, title, filters, Suffix::AsTyped);
}

QString Dialogs::saveFileNameOfType(QWidget *parent, const QString &title, const QStringList &filters,
                                    int &chosenType)
{
    const QString name = saveFileName(parent, title, filters.value(0));
    chosenType = std::max(0, typeOfName(name, filters));
    return name;
}

QString QtDialogs::saveFileNameOfType(QWidget *parent, const QString &title, const QStringList &filters,
                                      int &chosenType)
{
    const SaveChoice choice = runSaveDialog(parent, title, filters, Suffix::OfTheType);
    // A name typed with another offered type's suffix is taken as that type.
    const int named = typeOfName(choice.path, filters);
    chosenType = named >= 0 ? named : choice.filter;
    return choice.path;
}
