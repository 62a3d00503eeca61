// The real dialogs, driven offscreen: the save dialog's title and what it
// does to the user-interface thread while the user types a path; message
// boxes that never break a path across lines.
#include "ui/dialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextLayout>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <thread>
#include <unistd.h>

namespace {

// Measures the longest time the user-interface thread went without turning
// its event loop, from a second thread. A thread held for good would hang the
// test: past `giveUpMs` the watcher reports it and ends the process.
class Responsiveness
{
public:
    explicit Responsiveness(qint64 giveUpMs) : m_giveUpMs(giveUpMs)
    {
        m_clock.start();
        m_lastBeat = 0;
        QObject::connect(&m_beat, &QTimer::timeout, [this] { m_lastBeat = m_clock.elapsed(); });
        m_beat.start(5);
        m_watcher = std::thread([this] { watch(); });
    }
    ~Responsiveness()
    {
        m_stop = true;
        m_watcher.join();
    }
    Responsiveness(const Responsiveness &) = delete;
    Responsiveness &operator=(const Responsiveness &) = delete;

    // Only gaps after this call count.
    void startMeasuring()
    {
        m_lastBeat = m_clock.elapsed();
        m_longest = 0;
        m_measuring = true;
    }
    qint64 longestGapMs() const { return m_longest; }

private:
    void watch()
    {
        while (!m_stop) {
            ::usleep(2000);
            if (!m_measuring)
                continue;
            const qint64 gap = m_clock.elapsed() - m_lastBeat;
            if (gap > m_longest)
                m_longest = gap;
            if (gap > m_giveUpMs) {
                std::fprintf(stderr, "the user-interface thread has been held for %lld ms; giving up\n",
                             static_cast<long long>(gap));
                std::fflush(stderr);
                ::_exit(1);
            }
        }
    }

    qint64 m_giveUpMs;
    QElapsedTimer m_clock;
    QTimer m_beat;
    std::atomic<qint64> m_lastBeat{0};
    std::atomic<qint64> m_longest{0};
    std::atomic<bool> m_measuring{false};
    std::atomic<bool> m_stop{false};
    std::thread m_watcher;
};

// Runs steps one after the other on the event loop, `pauseMs` apart, once
// the modal save dialog is up; each step gets the dialog.
class SaveDialogDriver
{
public:
    using Step = std::function<void(QFileDialog &)>;
    SaveDialogDriver(int pauseMs, std::vector<Step> steps) : m_pauseMs(pauseMs), m_steps(std::move(steps))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        m_timer.start(10);
    }

private:
    void tick()
    {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog || m_next >= m_steps.size())
            return;
        if (m_sinceStep.isValid() && m_sinceStep.elapsed() < m_pauseMs)
            return;
        m_sinceStep.start();
        m_steps[m_next++](*dialog);
    }

    int m_pauseMs;
    std::vector<Step> m_steps;
    std::size_t m_next = 0;
    QElapsedTimer m_sinceStep;
    QTimer m_timer;
};

QLineEdit *fileNameEdit(QFileDialog &dialog)
{
    return dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
}

} // namespace

// Typing /proc into the file name lists /proc. With a content-sniffing file
// model the thread was held for good, reading /proc/kmsg (as root; other users
// may not read it, so for them this only shows the dialog stays usable).
TEST(SaveDialog, TypingProcKeepsTheUserInterfaceResponsive)
{
    if (::access("/proc/kmsg", R_OK) != 0)
        std::printf("[  NOTE    ] /proc/kmsg is not readable here (not root): the read that blocked "
                    "cannot happen, the dialog is still driven\n");
    Responsiveness ui(5000);
    QtDialogs dialogs;
    QString seenTitle;
    bool typed = false;
    const SaveDialogDriver driver(
        1500, {
                  [&](QFileDialog &dialog) {
                      seenTitle = dialog.windowTitle();
                      QLineEdit *edit = fileNameEdit(dialog);
                      ASSERT_NE(edit, nullptr);
                      ui.startMeasuring();
                      QTest::keyClicks(edit, QStringLiteral("/proc"));
                      typed = true;
                  },
                  [&](QFileDialog &dialog) { QTest::keyClicks(fileNameEdit(dialog), "/"); },
                  [&](QFileDialog &dialog) { QTest::keyClicks(fileNameEdit(dialog), "km"); },
                  [&](QFileDialog &dialog) { dialog.reject(); },
              });
    const QString chosen =
        dialogs.saveFileName(nullptr, QStringLiteral("Save"), QStringLiteral("text files (*.txt)|*.txt"));
    EXPECT_TRUE(typed);
    EXPECT_EQ(chosen, QString());
    EXPECT_EQ(seenTitle, QStringLiteral("Save"));
    EXPECT_LT(ui.longestGapMs(), 500) << "the user-interface thread was held";
}

// The dialog gives back the path as typed, without a suffix of its own.
TEST(SaveDialog, ReturnsThePathTypedWithoutAddingASuffix)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("readings"));
    QtDialogs dialogs;
    const SaveDialogDriver driver(
        100, {
                 [&](QFileDialog &dialog) { fileNameEdit(dialog)->setText(path); },
                 [&](QFileDialog &dialog) { QTest::keyClick(fileNameEdit(dialog), Qt::Key_Return); },
             });
    EXPECT_EQ(
        dialogs.saveFileName(nullptr, QStringLiteral("Save"), QStringLiteral("csv files (*.csv)|*.csv")),
        path);
}

namespace {

// The lines a word-wrapping label makes of `text` at `width` pixels, with
// the word joiners taken out again.
QStringList wrapped(const QString &text, const QFont &font, int width)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        lines << text.mid(line.textStart(), line.textLength()).remove(QChar(dialogtext::kWordJoiner));
    }
    layout.endLayout();
    return lines;
}

// Whether, at some width from narrow to wide, `path` is split across lines.
bool everSplit(const QString &text, const QString &path, const QFont &font)
{
    for (int width = 30; width <= 500; width += 3) {
        bool whole = false;
        for (const QString &line : wrapped(text, font, width))
            whole = whole || line.contains(path);
        if (!whole)
            return true;
    }
    return false;
}

// What a message box shows of `detail` (the informative text), in which
// font, and what Ctrl+C copies from it.
struct ToldInBox
{
    QString shown;
    QFont font;
    QString copied;
};

ToldInBox toldInBox(const QString &title, const QString &detail)
{
    ToldInBox told;
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        const auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"));
        ASSERT_NE(label, nullptr);
        told.shown = label->text();
        told.font = label->font();
        QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
        told.copied = QGuiApplication::clipboard()->text();
        box->accept();
    });
    QtDialogs().tell(nullptr, title, detail);
    return told;
}

} // namespace

// The "port error!" box as it is shown: the paths in its texts stay whole at
// any width, the words around them still wrap, and Ctrl+C copies the texts as
// they were given, without the invisible joiners.
TEST(MessageBox, PathsAreNeverBrokenAcrossLines)
{
    const QString detail = QStringLiteral(
        "The serial port /dev/ttyUSB0 does not exist or is not a serial device. Check that the receiver "
        "is plugged in, or try \\\\.\\COM12 or /home/bench-user/logs/meter-2024.txt.");
    const QStringList paths = {QStringLiteral("/dev/ttyUSB0"), QStringLiteral("\\\\.\\COM12"),
                               QStringLiteral("/home/bench-user/logs/meter-2024.txt.")};
    const auto [shown, font, copied] = toldInBox(QStringLiteral("port error!"), detail);

    EXPECT_EQ(QString(shown).remove(QChar(dialogtext::kWordJoiner)), detail);
    EXPECT_EQ(copied, QStringLiteral("port error!\n\n") + detail);
    for (const QString &path : paths) {
        EXPECT_TRUE(everSplit(detail, path, font)) << "the check sees a split path: " << qPrintable(path);
        EXPECT_FALSE(everSplit(shown, path, font)) << qPrintable(path);
    }
    EXPECT_GT(wrapped(shown, font, 150).size(), 3) << "the sentence still wraps between words";
    EXPECT_EQ(dialogtext::keepPathsWhole(QStringLiteral("port error!")), QStringLiteral("port error!"));
}

namespace {

// The lines of `shown` at `width` as the user reads them: no joiners, break
// marks or isolates, spaces as typed.
QStringList readLines(const QString &shown, const QFont &font, int width)
{
    QStringList lines;
    for (QString line : wrapped(shown, font, width))
        lines << dialogtext::plain(line.remove(QChar(dialogtext::kBreakHere)).replace(QChar(0x00A0), u' '));
    return lines;
}

} // namespace

// A path with spaces is kept whole like any other; a path too long for the
// box breaks only right after a separator, so its file name is never cut.
TEST(MessageBox, PathsWithSpacesStayWholeAndLongPathsBreakAtSeparators)
{
    const QString shortPath = QStringLiteral("/home/bench user/my logs/log 1.txt");
    QString longPath = QStringLiteral("/media/bench user/USB stick");
    for (int i = 0; i < 6; ++i)
        longPath += QStringLiteral("/measurement folder %1").arg(i);
    longPath += QStringLiteral("/readings of today.txt");
    const QString detail = QStringLiteral("%1: No space left on device. Also %2 could not be written.")
                               .arg(dialogtext::path(shortPath), dialogtext::path(longPath));
    const auto [shown, font, copied] = toldInBox(QStringLiteral("The data could not be saved."), detail);
    EXPECT_EQ(copied, QStringLiteral("The data could not be saved.\n\n") + dialogtext::plain(detail));

    const int shortWidth = QFontMetrics(font).horizontalAdvance(shortPath) + 4;
    for (int width = shortWidth; width <= 600; width += 7) {
        SCOPED_TRACE(width);
        const QStringList lines = readLines(shown, font, width);
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QString &l) {
            return l.contains(shortPath);
        })) << qPrintable(lines.join(u'\n'));
        // The long path, line by line: every line of it but the last ends
        // with a separator, and the file name is whole.
        const QString all = lines.join(QString());
        const qsizetype from = all.indexOf(QStringLiteral("/media/"));
        ASSERT_GE(from, 0);
        qsizetype at = 0;
        for (const QString &line : lines) {
            const qsizetype end = at + line.size();
            if (end > from && end < from + longPath.size()) {
                EXPECT_TRUE(line.endsWith(u'/')) << qPrintable(line);
            }
            at = end;
        }
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString &l) {
            return l.contains(QStringLiteral("readings of today.txt"));
        })) << qPrintable(lines.join(u'\n'));
    }
}

// A file name longer than the file system takes: the dialog says why Save
// is off, naming the limit, and the line goes once the name is short again.
TEST(SaveDialog, SaysWhyALongFileNameCannotBeSaved)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Seen
    {
        bool shown = false;
        QString text;
        bool saveEnabled = true;
    };
    std::vector<Seen> seen;
    const auto look = [&](QFileDialog &dialog) {
        const auto *why = dialog.findChild<QLabel *>(QStringLiteral("fileNameTooLong"));
        const auto *buttons = dialog.findChild<QDialogButtonBox *>();
        ASSERT_NE(why, nullptr);
        ASSERT_NE(buttons, nullptr);
        seen.push_back({!why->isHidden(), why->text(), buttons->button(QDialogButtonBox::Save)->isEnabled()});
    };
    const QString asciiName = QString(300, u'a') + QStringLiteral(".txt"); // 304 characters
    const QString wideName =
        QString(200, QChar(0x00E9)) + QStringLiteral(".txt"); // 204 characters, 404 bytes
    QtDialogs dialogs;
    const SaveDialogDriver driver(
        50, {
                [&](QFileDialog &d) { d.setDirectory(dir.path()); },
                [&](QFileDialog &d) { fileNameEdit(d)->setText(asciiName); },
                look,
                [&](QFileDialog &d) { fileNameEdit(d)->setText(wideName); },
                look,
                [&](QFileDialog &d) { fileNameEdit(d)->setText(QStringLiteral("log.txt")); },
                look,
                [&](QFileDialog &d) { d.reject(); },
            });
    EXPECT_EQ(
        dialogs.saveFileName(nullptr, QStringLiteral("Save"), QStringLiteral("text files (*.txt)|*.txt")),
        QString());
    ASSERT_EQ(seen.size(), 3u);
    for (int i : {0, 1}) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(seen[i].shown);
        EXPECT_TRUE(seen[i].text.contains(QStringLiteral("at most 255 bytes"))) << qPrintable(seen[i].text);
        EXPECT_FALSE(seen[i].saveEnabled);
    }
    EXPECT_TRUE(seen[0].text.contains(QStringLiteral("304 bytes"))) << qPrintable(seen[0].text);
    EXPECT_TRUE(seen[1].text.contains(QStringLiteral("404 bytes"))) << qPrintable(seen[1].text);
    EXPECT_FALSE(seen[2].shown);
    EXPECT_TRUE(seen[2].saveEnabled);
}
