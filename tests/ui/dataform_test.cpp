// The data table window: its state after creation, the rows the receive path
// inserts, and the toolbar commands with their dialogs, files and the
// reception restart that follows "save", "to_xls" and "print".
#include "core/metersession.h"
#include "core/trendview.h"
#include "ui/dataform.h"

#include "core/datafiles.h"
#include "core/graphlink.h"
#include "platform/timetexts.h"
#include "support/recordingprint.h"
#include "support/scripteddialogs.h"
#include "ui/chartsurface.h"
#include "ui/flexgridmodel.h"
#include "ui/readingtable.h"
#include "ui/showform.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

#include <functional>

namespace {

// A fixed clock makes every date and time text in the window and the saved files predictable.
const QDateTime kClock(QDate(2026, 12, 9), QTime(14, 3, 9));
const QDateTime kLaterClock(QDate(2026, 12, 10), QTime(8, 15, 42));

// Scripted dialogs that can run something while the save dialog is open.
class DialogsWithHook : public ScriptedDialogs
{
public:
    std::function<void()> whileSaveDialogOpen;
    // Runs the hook before the scripted answer is returned, so a test can add readings as if they
    // arrived while the dialog was on screen.
    QString saveFileName(QWidget *parent, const QString &title, const QString &filter) override
    {
        if (whileSaveDialogOpen)
            whileSaveDialogOpen();
        return ScriptedDialogs::saveFileName(parent, title, filter);
    }
};

// Exact colour equality on any pixel; one matching pixel is enough.
bool holdsColour(const QImage &image, QColor colour)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == colour)
                return true;
    return false;
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, which then fails the comparison with the
    // expected content.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class DataFormTest : public ::testing::Test
{
protected:
    // Locale and clock hook are set before the form exists, so its first clock text already uses
    // kClock. The hook reads the member, so a test can move time later by assigning clock.
    DataFormTest()
    {
        TimeTexts::setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        TimeTexts::setClock([this] { return clock; });
        form = std::make_unique<DataForm>(session, dialogs);
        QObject::connect(form.get(), &DataForm::receptionRestartRequested, [this] { ++restarts; });
    }
    // The form goes first so nothing can call the clock hook after it is cleared.
    ~DataFormTest() override
    {
        form.reset();
        TimeTexts::setClock({});
        TimeTexts::setLocale(QLocale::system());
    }

    // What the receive path does with one reading: the counter, a row at
    // position 1, its four cells, and the record.
    void receive(const QString &function, const QString &data, const QString &unit, double value)
    {
        // state.append returns the new count, which becomes the row number. addItem at row 1
        // pushes older rows down, e.g. after three calls the first column reads heading, 3, 2, 1
        // and the empty row.
        const QString time = TimeTexts::recordTime(TimeTexts::now());
        const int n = state.append({0, value, function, time, unit, data});
        form->Label4->setText(QString::number(n));
        FlexGridModel &grid = *form->grid;
        grid.addItem(QString::number(n), 1);
        grid.setText(1, 1, function);
        grid.setText(1, 2, data);
        grid.setText(1, 3, unit);
        grid.setText(1, 4, time);
    }

    void receiveThree()
    {
        receive(QStringLiteral("VDC"), QStringLiteral("12.345"), QStringLiteral("V"), 12.345);
        receive(QStringLiteral("VAC"), QStringLiteral("-0.50"), QStringLiteral("mV"), -0.5);
        receive(QStringLiteral("Resistance"), QStringLiteral(".OL"), QStringLiteral("KΩ"), 40.0);
    }

    QStringList column(int col) const
    {
        QStringList texts;
        for (int row = 0; row < form->grid->rows(); ++row)
            texts << form->grid->text(row, col);
        return texts;
    }

    QStringList headings() const
    {
        QStringList texts;
        for (int col = 0; col < form->grid->cols(); ++col)
            texts << form->grid->headerData(col, Qt::Horizontal, Qt::DisplayRole).toString();
        return texts;
    }

    std::span<const MeasurementRecord> records() const
    {
        // A view over only the counted records, not the whole storage behind them.
        return {state.gRecords.data(), static_cast<std::size_t>(state.gRecordCount())};
    }

    // Built from the current clock and records when called, so a test that changes either before
    // saving must build the expectation afterwards.
    QByteArray expectedTextLog() const
    {
        QByteArray log =
            datafiles::textTitleLine(kTitleSave, TimeTexts::dateText(clock), TimeTexts::timeText(clock));
        log += "\r\n";
        for (const MeasurementRecord &record : records())
            log += datafiles::textRecordLine(record);
        return log;
    }

    QByteArray expectedCsvLog() const
    {
        QByteArray log = datafiles::csvHeaderLine();
        for (const MeasurementRecord &record : records())
            log += datafiles::csvRecordLine(record);
        return log;
    }

    const QStringList kHeadings{"NO.", "FUN", "DATA", "UNIT", "TIME"};
    QDateTime clock = kClock;
    SharedState state;
    NoGraphWindow noGraph;
    // The session and trend view share the test's state with the form, so readings appended here
    // are what the toolbar commands save or print.
    MeterSession session{nullptr, state, noGraph, {}};
    TrendView &trend = session.trendView();
    DialogsWithHook dialogs;
    std::unique_ptr<DataForm> form;
    int restarts = 0;
    QTemporaryDir dir;
};

TEST_F(DataFormTest, CreationShowsHeadingsOneEmptyRowCounterAndClock)
{
    EXPECT_EQ(form->size(), QSize(438, 600));
    EXPECT_EQ(form->pos(), QPoint(500, 40));
    // A heading row plus one empty row, even with no readings.
    EXPECT_EQ(form->grid->rows(), 2);
    EXPECT_EQ(form->grid->cols(), 5);
    EXPECT_EQ(headings(), kHeadings);
    EXPECT_EQ(column(0), (QStringList{"NO.", ""}));
    EXPECT_EQ(form->Label3->text(), QStringLiteral("DataNo."));
    EXPECT_EQ(form->Label4->text(), QStringLiteral("0"));
    EXPECT_EQ(form->Label2->text(), QStringLiteral("MAX:  50000"));
    EXPECT_EQ(form->Label1->text(), TimeTexts::dateText(kClock) + u' ' + TimeTexts::timeText(kClock));
    EXPECT_EQ(form->Label1->y(), 581); // 8640 + 80 twips
    EXPECT_TRUE(form->Timer1->isActive());
    EXPECT_EQ(form->Timer1->interval(), 1000);

    // The toolbar's buttons in order, with their keys and tooltips.
    QStringList keys, tips;
    for (QAction *action : form->Toolbar1->actions()) {
        keys << action->data().toString();
        tips << action->toolTip();
    }
    EXPECT_EQ(keys, (QStringList{"new", "save", "to_xls", "print"}));
    EXPECT_EQ(tips, (QStringList{"New", "Save", "Save as CSV", "Print"}));
}

TEST_F(DataFormTest, ClockTickShowsTheCurrentDateAndTime)
{
    clock = kLaterClock;
    // Called directly instead of waiting a second for the timer.
    form->Timer1_Timer();
    EXPECT_EQ(form->Label1->text(), TimeTexts::clockText(kLaterClock));
}

TEST_F(DataFormTest, ReadingsAppearNewestFirstAboveOneEmptyRow)
{
    receiveThree();
    EXPECT_EQ(form->grid->rows(), 5);
    // Newest first between the heading and the trailing empty row.
    EXPECT_EQ(column(0), (QStringList{"NO.", "3", "2", "1", ""}));
    EXPECT_EQ(column(1), (QStringList{"FUN", "Resistance", "VAC", "VDC", ""}));
    EXPECT_EQ(column(3), (QStringList{"UNIT", "KΩ", "mV", "V", ""}));
    // The view's first row is the newest reading.
    const QAbstractItemModel *model = form->MSFlexGrid1->model();
    EXPECT_EQ(model->index(0, 0).data().toString(), QStringLiteral("3"));
    EXPECT_EQ(model->index(0, 2).data().toString(), QStringLiteral(".OL"));
    EXPECT_EQ(model->index(2, 2).data().toString(), QStringLiteral("12.345"));
    // Row 0 of the view keeps a fixed height.
    EXPECT_EQ(form->MSFlexGrid1->verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
}

TEST_F(DataFormTest, NewEmptiesTheLogResetsTheTableAndRedrawsTheDisplayChart)
{
    ShowForm show(state, trend);
    const QColor trace(0xFF, 0x00, 0xFF);
    // Runs "new" twice: with readings, then on an already empty store. Each time stale grid text,
    // the browsing flag and a drawn trace are set up first, so every reset is observable.
    for (const bool withReadings : {true, false}) {
        SCOPED_TRACE(withReadings ? "with readings" : "empty store");
        if (withReadings)
            receiveThree();
        form->grid->setTextArray(2, QStringLiteral("stale"));
        state.gViewBrowsing = true;
        show.Picture1->drawLine({0, 10}, {50, 10}, trace);
        // Guards the later check: the trace must be present before "new" for its absence
        // afterwards to mean anything.
        ASSERT_TRUE(holdsColour(show.Picture1->image(), trace));

        form->Toolbar1_ButtonClick(QStringLiteral("new"));

        EXPECT_EQ(state.gRecordCount(), 0);
        EXPECT_FALSE(state.gViewBrowsing);
        EXPECT_EQ(form->grid->rows(), 2);
        EXPECT_EQ(form->grid->cols(), 5);
        EXPECT_EQ(headings(), kHeadings);
        for (int col = 0; col < 5; ++col)
            EXPECT_TRUE(form->grid->text(1, col).isEmpty()) << col;
        EXPECT_EQ(form->Label4->text(), QStringLiteral("0"));
        // Compares against the exact trace colour, so a redraw in other colours still passes.
        EXPECT_FALSE(holdsColour(show.Picture1->image(), trace)); // erased, drawn without a trace
        EXPECT_TRUE(dialogs.asked.isEmpty());
        EXPECT_EQ(restarts, 0); // "new" leaves reception alone
    }
    // The next reading is number 1 at row 1.
    receive(QStringLiteral("VDC"), QStringLiteral("1.000"), QStringLiteral("V"), 1.0);
    EXPECT_EQ(column(0), (QStringList{"NO.", "1", ""}));
    EXPECT_EQ(state.gRecords[0].number, 1);
}

TEST_F(DataFormTest, ToolbarButtonsDispatchTheirKeys)
{
    receiveThree();
    // Actions are taken by position: 0 is "new" and 1 is "save".
    QAction *newAction = form->Toolbar1->actions().value(0);
    ASSERT_NE(newAction, nullptr);
    newAction->trigger();
    EXPECT_EQ(state.gRecordCount(), 0);

    receiveThree();
    // No file name is scripted here; the test checks only the question asked and the restart that
    // follows.
    form->Toolbar1->actions().value(1)->trigger();
    EXPECT_EQ(dialogs.asked, (QStringList{"save:Save|text files (*.txt)|*.txt"}));
    EXPECT_EQ(restarts, 1);
}

TEST_F(DataFormTest, KeysThatMatchNoCommandExactlyDoNothing)
{
    receiveThree();
    // Matching is exact: case, surrounding spaces and partial keys all miss, and none of them
    // changes the store, the grid, the dialogs or reception.
    for (const char *key : {"New", "SAVE", "To_xls", "Print", "", "new ", "xls"}) {
        form->Toolbar1_ButtonClick(QString::fromLatin1(key));
        EXPECT_EQ(state.gRecordCount(), 3) << key;
    }
    EXPECT_EQ(form->grid->rows(), 5);
    EXPECT_TRUE(dialogs.asked.isEmpty());
    EXPECT_EQ(restarts, 0);
}

TEST_F(DataFormTest, LogCommandsWithAnEmptyStoreDoNothingAtAll)
{
    // With no readings the log commands ask nothing and do not restart reception.
    for (const char *key : {"save", "to_xls", "print"})
        form->Toolbar1_ButtonClick(QString::fromLatin1(key));
    EXPECT_TRUE(dialogs.asked.isEmpty());
    EXPECT_EQ(restarts, 0);
}

// What a command did shows for a few seconds in place of the clock, and only
// then: the window looks as designed while nothing happens.
TEST_F(DataFormTest, CommandsSayWhatTheyDidInPlaceOfTheClockForAFewSeconds)
{
    recordingprint::Kept kept;
    // The recording factory keeps "print" from reaching a real printer.
    form->setPrintSurfaceFactory(recordingprint::factory(kept));
    // The notice counts only while visible; hidden text reads as empty.
    const auto notice = [this] {
        return form->noticeLabel->isHidden() ? QString() : form->noticeLabel->text();
    };
    EXPECT_EQ(notice(), QString());
    EXPECT_FALSE(form->Label1->isHidden());

    // The 60-character folder name makes this path too long for the notice line, so it is the case
    // that gets shortened.
    const QString deep = dir.filePath(QStringLiteral("a folder with a long name/") + QString(60, u'x') +
                                      QStringLiteral("/another folder/readings of today.txt"));
    QDir().mkpath(QFileInfo(deep).path());
    struct Case
    {
        const char *key;
        int readings;
        QString path;   // answered by the save dialog ("": cancel)
        QString expect; // the notice ("": none)
    };
    // Each case empties the log, adds its readings, scripts one dialog answer and presses a key;
    // e.g. "print" with 36 readings is expected to report two pages and with 3 readings one.
    const Case cases[] = {
        {"save", 0, {}, DataForm::kNothingToSaveText},
        {"to_xls", 0, {}, DataForm::kNothingToSaveText},
        {"print", 0, {}, DataForm::kNothingToPrintText},
        {"save", 3, dir.filePath(QStringLiteral("log.txt")),
         QStringLiteral("Saved 3 readings to ") + dir.filePath(QStringLiteral("log.txt"))},
        {"to_xls", 1, dir.filePath(QStringLiteral("log.csv")),
         QStringLiteral("Saved 1 reading to ") + dir.filePath(QStringLiteral("log.csv"))},
        {"save", 3, {}, {}},                                              // cancelled
        {"save", 3, dir.filePath(QStringLiteral("missing/log.txt")), {}}, // told in a message
        {"print", 3, {}, QStringLiteral("1 page printed")},
        {"print", 36, {}, QStringLiteral("2 pages printed")},
        {"save", 2, deep, QStringLiteral("Saved 2 readings to ") + deep},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.readings));
        form->emptyLog();
        for (int i = 0; i < c.readings; ++i)
            receive(QStringLiteral("VDC"), QStringLiteral("1.000"), QStringLiteral("V"), 1.0);
        // Ends any notice left by the previous case so this one starts with the clock shown.
        form->noticeTimer_Timer();
        dialogs.fileNames.clear();
        dialogs.fileNames.push_back(c.path);

        form->Toolbar1_ButtonClick(QString::fromLatin1(c.key));

        if (c.expect.isEmpty()) {
            EXPECT_EQ(notice(), QString());
            continue;
        }
        // The tooltip holds the full text even when the shown line is shortened.
        EXPECT_EQ(form->noticeLabel->toolTip(), c.expect);
        EXPECT_TRUE(form->Label1->isHidden());
        EXPECT_TRUE(form->noticeTimer->isActive());
        const QString shown = notice();
        // A path too long for the line loses its middle; its file name shows.
        const QFontMetrics metrics(form->noticeLabel->font());
        EXPECT_LE(metrics.horizontalAdvance(shown), form->noticeLabel->contentsRect().width())
            << qPrintable(shown);
        // Only the deep path may differ from the full text: it must keep its start and file name
        // and mark the cut with an ellipsis.
        if (shown != c.expect) {
            EXPECT_EQ(c.path, deep);
            EXPECT_TRUE(shown.contains(QChar(0x2026))) << qPrintable(shown);
            EXPECT_TRUE(shown.startsWith(QStringLiteral("Saved 2 readings to /"))) << qPrintable(shown);
            EXPECT_TRUE(shown.endsWith(QStringLiteral("/readings of today.txt"))) << qPrintable(shown);
        }
        // The timer's tick ends the notice and brings the clock back.
        form->noticeTimer_Timer();
        EXPECT_EQ(notice(), QString());
        EXPECT_FALSE(form->Label1->isHidden());
    }
}

TEST_F(DataFormTest, CancelledSaveWritesNothingAndRestartsReception)
{
    receiveThree();
    struct Case
    {
        const char *key;
        const char *asked;
    };
    // No file name is scripted, so each save dialog is cancelled; the filter text shows which
    // command asked.
    const Case cases[] = {{"save", "save:Save|text files (*.txt)|*.txt"},
                          {"to_xls", "save:Save|csv files (*.csv)|*.csv"}};
    for (const Case &c : cases) {
        dialogs.asked.clear();
        restarts = 0;
        form->Toolbar1_ButtonClick(QString::fromLatin1(c.key));
        EXPECT_EQ(dialogs.asked, QStringList{QString::fromUtf8(c.asked)}) << c.key;
        EXPECT_EQ(restarts, 1) << c.key;
    }
    // Nothing was written to the temporary directory.
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
    EXPECT_EQ(state.gRecordCount(), 3);
}

TEST_F(DataFormTest, SaveCommandsWriteTheWholeLogAndKeepIt)
{
    receiveThree();
    struct Case
    {
        const char *key;
        const char *file;
        bool csv;
        const char *firstBytes;
    };
    // The text log starts with its title; the CSV quotes headings and texts but not numbers, e.g.
    // 12.345 stays bare, and lines end in CR LF.
    const Case cases[] = {
        {"save", "log.txt", false, "Quenvo  Data Logger "},
        {"to_xls", "log.csv", true, "\"NO.\",\"FUN\",\"DATA\",\"UNIT\",\"TIME\"\r\n1,\"VDC\",12.345,\"V\","},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        restarts = 0;
        const QString path = dir.filePath(QString::fromLatin1(c.file));
        dialogs.fileNames.push_back(path);

        form->Toolbar1_ButtonClick(QString::fromLatin1(c.key));

        const QByteArray content = contentOf(path);
        EXPECT_EQ(content, c.csv ? expectedCsvLog() : expectedTextLog());
        EXPECT_TRUE(content.startsWith(c.firstBytes)) << content.left(80).constData();
        EXPECT_EQ(restarts, 1);
        // Saving never empties the log.
        EXPECT_EQ(state.gRecordCount(), 3);
        EXPECT_EQ(form->grid->rows(), 5);
        EXPECT_EQ(form->Label4->text(), QStringLiteral("3"));
    }
}

TEST_F(DataFormTest, SavedLogHoldsReadingsLoggedWhileTheDialogWasOpen)
{
    receiveThree();
    // The expectation is built after saving, so it uses the later clock and the fourth reading;
    // the file matches only if both were read after the dialog closed.
    clock = kLaterClock; // the title's date and time are read after the dialog too
    dialogs.whileSaveDialogOpen = [this] {
        receive(QStringLiteral("VDC"), QStringLiteral("2.000"), QStringLiteral("V"), 2.0);
    };
    const QString path = dir.filePath(QStringLiteral("log.txt"));
    dialogs.fileNames.push_back(path);

    form->Toolbar1_ButtonClick(QStringLiteral("save"));

    EXPECT_EQ(state.gRecordCount(), 4);
    EXPECT_EQ(contentOf(path), expectedTextLog());
}

TEST_F(DataFormTest, UnwritableFileIsReportedAndReceptionStillRestarts)
{
    receiveThree();
    const QString missingFolder = dir.filePath(QStringLiteral("no such folder/log.txt"));
    struct Case
    {
        const char *key;
        QString path;
    };
    // A missing folder for both formats, and a directory given as the file name.
    const Case cases[] = {{"save", missingFolder}, {"to_xls", missingFolder}, {"save", dir.path()}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        dialogs.asked.clear();
        restarts = 0;
        dialogs.fileNames.push_back(c.path);

        form->Toolbar1_ButtonClick(QString::fromLatin1(c.key));

        // Two entries: the save question and the message about the failure.
        ASSERT_EQ(dialogs.asked.size(), 2);
        const QString told = dialogs.asked[1];
        EXPECT_TRUE(told.startsWith(QStringLiteral("tell:") + DataForm::kSaveFailedText + u'|'))
            << told.toStdString();
        const QString detail = told.section(u'|', 1);
        // "<path>: <reason>. Choose another folder or file name."
        const QString advice = QStringLiteral(". Choose another folder or file name.");
        EXPECT_TRUE(detail.startsWith(c.path + QStringLiteral(": "))) << detail.toStdString();
        EXPECT_TRUE(detail.endsWith(advice)) << detail.toStdString();
        // Strips "path: " and the advice; e.g. a 30-character path leaves the text from index 32
        // up to the advice. The reason must be non-empty and not end in a period, so the message
        // never shows two periods.
        const QString reason = detail.mid(c.path.size() + 2).chopped(advice.size());
        EXPECT_FALSE(reason.trimmed().isEmpty() || reason.endsWith(u'.')) << detail.toStdString();
        EXPECT_EQ(restarts, 1);
        EXPECT_EQ(state.gRecordCount(), 3);
        EXPECT_EQ(form->grid->rows(), 5);
    }
}

TEST_F(DataFormTest, PrintPrintsTheWholeLogAndRestartsReception)
{
    recordingprint::Kept kept;
    form->setPrintSurfaceFactory(recordingprint::factory(kept));
    receiveThree();
    // Action 3 is "print"; printing asks no dialog.
    form->Toolbar1->actions().value(3)->trigger();
    EXPECT_TRUE(dialogs.asked.isEmpty());
    EXPECT_EQ(restarts, 1);
    ASSERT_EQ(kept.surfacesMade, 1);
    EXPECT_TRUE(kept.documentEnded);
    QStringList texts;
    for (const auto &e : kept.entries)
        if (e.step.kind == printing::PrintStep::Kind::Text && e.step.y == 2400)
            texts << e.step.text;
    // The third record line: the over-range reading, stored captions unchanged.
    EXPECT_EQ(texts, (QStringList{" 3 ", "Resistance", ".OL", "KΩ", records()[2].time}));
    // The second-to-last step is the page footer with the clock's date.
    EXPECT_EQ(kept.entries[kept.entries.size() - 2].step.text,
              QStringLiteral("Page 1   (%1)").arg(TimeTexts::dateText(clock)));
}

TEST_F(DataFormTest, PrintWithAnEmptyStoreMakesNoSurface)
{
    recordingprint::Kept kept;
    form->setPrintSurfaceFactory(recordingprint::factory(kept));
    form->Toolbar1_ButtonClick(QStringLiteral("print"));
    // No surface is made and reception is not restarted when there is nothing to print.
    EXPECT_EQ(kept.surfacesMade, 0);
    EXPECT_EQ(restarts, 0);
}

TEST_F(DataFormTest, PrintFailingAtAnyStepTellsOnceAndChangesNothing)
{
    receiveThree();
    recordingprint::Kept complete;
    form->setPrintSurfaceFactory(recordingprint::factory(complete));
    // A full run first, to learn how many steps a complete report asks for.
    form->printDataReport();
    const int steps = complete.stepsAsked;
    ASSERT_GT(steps, 20);
    const QStringList numbers = column(0);
    // Fails at each step in turn. Every time the user is told once, steps after the failing one
    // are never kept, the document is not ended, reception still restarts, and the store, grid and
    // counter stay as they were.
    for (int k = 1; k <= steps; ++k) {
        SCOPED_TRACE(k);
        recordingprint::Kept kept;
        kept.failAt = k;
        form->setPrintSurfaceFactory(recordingprint::factory(kept));
        dialogs.asked.clear();
        restarts = 0;
        form->Toolbar1_ButtonClick(QStringLiteral("print"));
        EXPECT_EQ(dialogs.asked,
                  QStringList{QStringLiteral("tell:print data error!|step %1 refused").arg(k)});
        EXPECT_EQ(kept.entries.size(), std::size_t(k - 1)); // nothing after the failing step
        EXPECT_FALSE(kept.documentEnded);
        EXPECT_EQ(restarts, 1);
        EXPECT_EQ(state.gRecordCount(), 3);
        EXPECT_EQ(column(0), numbers);
        EXPECT_EQ(form->Label4->text(), QStringLiteral("3"));
    }
}

} // namespace

// Scrolled back, the rows on screen stay while readings arrive; at the top
// the view follows the newest row.
TEST_F(DataFormTest, ScrolledBackTheRowsOnScreenStayWhileReadingsArrive)
{
    // Shown so the view has a size and indexAt can find the row under a point.
    form->show();
    auto add = [this](int count) {
        for (int i = 0; i < count; ++i) {
            // The row goes in before the record is appended, which is what makes nextNumber the
            // new row's number.
            form->insertReadingRow(state.nextNumber());
            state.append(
                {0, 1.0, QStringLiteral("VDC"), QString(), QStringLiteral("V"), QStringLiteral("1.000")});
            // Lets the view process the inserted row before the next one arrives.
            QCoreApplication::processEvents();
        }
    };
    auto topNumber = [this] {
        QTableView *view = form->MSFlexGrid1;
        // The row under a point near the top left of the viewport, read through its first column,
        // which holds the reading number.
        return view->indexAt(QPoint(5, 5)).siblingAtColumn(0).data().toString();
    };
    add(200);
    EXPECT_EQ(topNumber(), "200");

    // Scrolled away from the top, so the newest row is no longer first on screen.
    form->MSFlexGrid1->verticalScrollBar()->setValue(60);
    QCoreApplication::processEvents();
    const QString before = topNumber();
    ASSERT_NE(before, "200");
    add(200);
    EXPECT_EQ(topNumber(), before);
    // The scroll range grew with the new rows while the view stayed on the same row.
    EXPECT_GE(form->MSFlexGrid1->verticalScrollBar()->maximum(), 350);

    // Back at the top the view follows new rows again, so the newest, 403, is first.
    form->MSFlexGrid1->verticalScrollBar()->setValue(0);
    add(3);
    EXPECT_EQ(topNumber(), "403");
}
