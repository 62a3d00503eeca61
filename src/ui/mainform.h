#pragma once

#include "core/metersession.h"
#include "platform/receiverlookup.h"

#include <QKeySequence>
#include <QList>
#include <QWidget>
#include <functional>

class QTimer;
class ConnectForm;
class DataForm;
class Dialogs;
class GraphWindowLink;
class SerialControl;
class ShowForm;

// The main window "Quenvo": a fixed-size container holding the connection
// strip, the display window and the data table, and the one place where they
// are connected to the meter session. It shows each reading the session
// stores in the windows, runs the full-store question and the shutdown save.
class MainForm : public QWidget
{
    Q_OBJECT
public:
    // Client area: the strip (938 x 40) over the display (500 x 600) and the
    // table (438 x 600), whatever frame the window manager adds.
    static constexpr int kClientWidth = 938;
    static constexpr int kClientHeight = 640;
    // While Closed after a lost link, the receiver is looked for this often.
    static constexpr int kRediscoverMs = 2000;

    // `findReceiver` returns the receiver's port ("" when none is found); it
    // is called at start-up, after a lost link to look for it again, and each
    // time the port list opens. `listPorts` gives the serial ports present
    // (unset: none besides the receiver's).
    // The session as the desktop runs it: a full store waits for the user's
    // answer; records carry the time of the user's locale.
    static MeterSession::Options sessionOptions();

    MainForm(MeterSession &session, Dialogs &dialogs, GraphWindowLink &graph,
             std::function<QString()> findReceiver,
             std::function<QList<receiverlookup::PortEntry>()> listPorts = {}, QWidget *parent = nullptr);
    ~MainForm() override;

    MeterSession &session;
    SerialControl &MSComm1;   // the session's port
    ReceivePath &receivePath; // the receive rules over MSComm1
    TrendView &trendView;     // paging and scale of both charts
    ConnectForm *connectForm = nullptr;
    ShowForm *showForm = nullptr;
    DataForm *dataForm = nullptr;
    QTimer *rediscoverTimer = nullptr; // runs only while Closed after a lost link

    // A reading the session stored, on the meter and in the table, in the
    // order of the receive steps.
    void showStoredReading(const StoredReading &stored);

    // Shutdown: close the port, unload the graph window, offer to save.
    // Runs once; the window closes afterwards whatever the answers.
    void MDIForm_Unload();

    // The retry tick while Closed after a lost link: looks for the receiver
    // and reopens it through the arming path. Does nothing when no retry runs
    // (a port closed on purpose is never reopened by itself).
    void rediscover();

protected:
    void closeEvent(QCloseEvent *event) override;
    // Text boxes do not claim the window's command keys (see keepCommandKeys).
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void connectWindows();
    // The toolbar's keys (Ctrl+S, Ctrl+E, Ctrl+P) run their commands from
    // every control of the window: the text boxes (port, scale, MAX and MIN)
    // would otherwise take Ctrl+E as "end of line" and swallow it.
    void keepCommandKeys();
    void fullStore();
    // Says how many readings the session had no room for, if any.
    void tellReadingsLost();
    // Asks `question` until the user answers No, cancels the save dialog or a
    // file has been written. Returns true when the log may be dropped (No or
    // written), false on cancel.
    bool offerSave(const QString &question, const QString &title);
    // MDIForm_Resize: the normal state keeps the outer size fixed.
    void applyFixedSize();

    SharedState &m_state;
    Dialogs &m_dialogs;
    GraphWindowLink &m_graph;
    std::function<QString()> m_findReceiver;
    QList<QKeySequence> m_commandKeys;
    bool m_unloaded = false;
};
