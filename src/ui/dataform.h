#pragma once

#include "core/sharedstate.h"
#include "ui/printersurface.h"

#include <QWidget>

class QLabel;
class QTimer;
class QToolBar;
class QTableView;
class ReadingTable;
class Dialogs;
class FlexGridModel;
class MeterSession;
struct Reading;

// The data table: the readings newest first, the reading counter with the
// store's capacity, a clock, and the toolbar with the log commands "new",
// "save", "to_xls" and "print". A 438 x 600 borderless child of the main window.
class DataForm : public QWidget
{
    Q_OBJECT
public:
    DataForm(MeterSession &session, Dialogs &dialogs, QWidget *parent = nullptr);

    QToolBar *Toolbar1 = nullptr;
    QLabel *Label3 = nullptr; // "DataNo."
    QLabel *Label4 = nullptr; // reading counter
    QLabel *Label2 = nullptr; // "MAX:  50000"
    ReadingTable *MSFlexGrid1 = nullptr;
    FlexGridModel *grid = nullptr; // the table's cells
    QLabel *Label1 = nullptr;      // clock
    QTimer *Timer1 = nullptr;      // clock tick, 1000 ms
    // What the last command did, for a few seconds in place of the clock;
    // hidden otherwise.
    QLabel *noticeLabel = nullptr;
    QTimer *noticeTimer = nullptr; // single shot: the notice goes, the clock comes back
    static constexpr int kNoticeMs = 6000;

    // Toolbar dispatch by key, exact and case-sensitive.
    void Toolbar1_ButtonClick(const QString &key);
    void Timer1_Timer();

    // Shows `text` followed by `path` as the notice (the path shortened in
    // the middle when the line is too short, so its file name shows); the
    // whole text is the tooltip. It stays kNoticeMs.
    void showNotice(const QString &text, const QString &path = {});
    void noticeTimer_Timer();
    // "Saved 819 readings to " (the path follows).
    static QString savedText(qsizetype readings);
    // "24 pages sent to PDF" ("printed" when the printer has no name).
    static QString printedText(int pages, const QString &printer);
    static inline const QString kNothingToSaveText = QStringLiteral("Nothing to save: the log is empty");
    static inline const QString kNothingToPrintText = QStringLiteral("Nothing to print: the log is empty");

    // A new reading numbered n: the counter, and a new row 1 holding n.
    void insertReadingRow(std::int32_t n);
    // Row 1's FUN, DATA and UNIT cells from the reading (an unset column text
    // leaves its cell empty).
    void fillReadingRow(const Reading &reading);
    // Row 1's TIME cell.
    void setReadingTime(const QString &time);

    // Empties the log: the session empties the store (the trend view follows
    // again, the display chart is redrawn), and the table goes back to its
    // heading row and one empty row, the counter to "0". Used by "new" and
    // by the full store.
    void emptyLog();
    // Resets the table to its heading row and one empty row.
    void resetGrid();

    // The printed data report of the whole store on the default printer.
    // A failure is told once ("print data error!" and why); nothing in the
    // store, the table or the charts changes.
    void printDataReport();
    // Where "print" prints (the default printer unless set).
    void setPrintSurfaceFactory(printing::SurfaceFactory factory) { m_printSurface = std::move(factory); }

    static inline const QString kPrintErrorText = QStringLiteral("print data error!");

    // Fixed text of the message shown when a log file cannot be written; its
    // detail names the file and the reason.
    static inline const QString kSaveFailedText = QStringLiteral("The data could not be saved.");
    // The save dialog of every text-log save: its title and filter.
    static inline const QString kSaveDialogTitle = QStringLiteral("Save");
    static inline const QString kTextFilter = QStringLiteral("text files (*.txt)|*.txt");
    static inline const QString kCsvFilter = QStringLiteral("csv files (*.csv)|*.csv");

    // Tells the user that `path` could not be written and why; the log is
    // unchanged and the previous file intact. Shared by every save.
    static void tellSaveFailed(Dialogs &dialogs, QWidget *parent, const QString &path, const QString &reason);

Q_SIGNALS:
    // "save", "to_xls" and "print" held the thread: reception restarts on a
    // frame boundary.
    void receptionRestartRequested();

private:
    void createElements();
    void createToolbar();
    void createGrid();
    void Form_Load();

    void commandSave();
    void commandToXls();
    // Runs a command that needs logged readings, then restarts reception;
    // with none it only says `nothingText`.
    void runWithReceptionRestart(void (DataForm::*command)(), const QString &nothingText);

    // The store was emptied: the table and the counter start again.
    void storeEmptied();

    MeterSession &m_session;
    SharedState &m_state;
    Dialogs &m_dialogs;
    printing::SurfaceFactory m_printSurface;
};
