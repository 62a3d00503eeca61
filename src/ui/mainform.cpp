#include "ui/mainform.h"

#include "core/datafiles.h"
#include "core/graphlink.h"
#include "core/serialcontrol.h"
#include "platform/timetexts.h"
#include "ui/connectform.h"
#include "ui/dataform.h"
#include "ui/dialogs.h"
#include "ui/imagebutton.h"
#include "ui/pictures.h"
#include "ui/readingtable.h"
#include "ui/showform.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>
#include <QTimer>
#include <QToolBar>

MeterSession::Options MainForm::sessionOptions()
{
    return {.whenFull = MeterSession::WhenFull::Wait, .recordTime = &TimeTexts::recordTimeNow};
}

MainForm::MainForm(MeterSession &session, Dialogs &dialogs, GraphWindowLink &graph,
                   std::function<QString()> findReceiver,
                   std::function<QList<receiverlookup::PortEntry>()> listPorts, QWidget *parent)
    : QWidget(parent), session(session), MSComm1(session.port()), receivePath(session.receivePath()),
      trendView(session.trendView()), m_state(session.store()), m_dialogs(dialogs), m_graph(graph),
      m_findReceiver(std::move(findReceiver))
{
    // No maximize button; the fixed size keeps window managers from offering
    // to maximise or resize.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Quenvo"));
    setWindowIcon(pictures::appIcon());
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(171, 171, 171)); // application workspace
    setPalette(palette);
    // Fixed size: the frame belongs to the window manager, the client area
    // holds the three windows exactly; minimise and close, no maximise.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(kClientWidth, kClientHeight);

    connectForm = new ConnectForm(session, m_dialogs, {m_findReceiver, std::move(listPorts)}, this);
    connectForm->show();
    showForm = new ShowForm(m_state, trendView, this);
    showForm->show();
    dataForm = new DataForm(session, m_dialogs, this);
    dataForm->show();

    rediscoverTimer = new QTimer(this);
    rediscoverTimer->setInterval(kRediscoverMs);
    connectWindows();
    keepCommandKeys();

    m_state.resetExtremes();
    connectForm->discoverMeterPort(m_findReceiver ? m_findReceiver() : QString());

    // The focus starts on CONNECT while there is something to connect, else
    // on the table, and goes to the table once CONNECT has opened the port;
    // never in a text box, where stray keys would change the port name or a
    // read-out.
    connectForm->setFocusAfterConnect(dataForm->MSFlexGrid1);
    if (connectForm->btn_conn->isEnabled())
        connectForm->btn_conn->setFocus(Qt::OtherFocusReason);
    else
        dataForm->MSFlexGrid1->setFocus(Qt::OtherFocusReason);
}

MainForm::~MainForm() = default;

// Who hears of what: each reading the session stores reaches the meter and
// the table, a full store the question; the strip's link state sets the
// display's look; the data table's file commands restart reception. Each
// chart's window listens to the trend view itself, the data table to the
// store being emptied.
void MainForm::connectWindows()
{
    connect(&session, &MeterSession::readingStored, this, &MainForm::showStoredReading);
    connect(&session, &MeterSession::storeFull, this, &MainForm::fullStore);
    connect(&session, &MeterSession::readingsLost, this, &MainForm::tellReadingsLost);
    connect(connectForm, &ConnectForm::online, showForm, &ShowForm::applyOnlineLook);
    connect(connectForm, &ConnectForm::offline, showForm, &ShowForm::applyOfflineLook);
    connect(connectForm, &ConnectForm::linkDropped, rediscoverTimer, qOverload<>(&QTimer::start));
    connect(connectForm, &ConnectForm::portOpened, rediscoverTimer, &QTimer::stop);
    connect(rediscoverTimer, &QTimer::timeout, this, &MainForm::rediscover);
    connect(dataForm, &DataForm::receptionRestartRequested, connectForm, &ConnectForm::restartReception);
}

void MainForm::keepCommandKeys()
{
    for (const QAction *action : dataForm->Toolbar1->actions())
        if (!action->shortcut().isEmpty())
            m_commandKeys << action->shortcut();
    // A combo box with a text field has the focus itself and hands keys to
    // its field; both are watched. Only these widgets: nothing else pays.
    for (QWidget *box : findChildren<QWidget *>())
        if (qobject_cast<QLineEdit *>(box) || qobject_cast<QComboBox *>(box) ||
            qobject_cast<QAbstractSpinBox *>(box))
            box->installEventFilter(this);
}

bool MainForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Left unaccepted (whoever looked before), so the window's shortcut
        // runs and the box never sees the key.
        if (m_commandKeys.contains(QKeySequence(key->keyCombination()))) {
            event->ignore();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The receive steps of a reading on the windows (the session has numbered,
// decoded and stored it; the charts follow after this).
void MainForm::showStoredReading(const StoredReading &stored)
{
    const Reading &r = stored.reading;
    // 5, 6. Counter and the new row 1 of the table.
    dataForm->insertReadingRow(stored.record.number);
    // 8, 9, 10. The meter: annunciators, captions, digits; 9, 11. the row's cells.
    showForm->showReading(r);
    dataForm->fillReadingRow(r);
    // 13. The extremes' read-outs.
    showForm->showExtremes(stored.extremes, r.displayText);
    // 14. Bar graph.
    showForm->updateBarGraph(r.fullScale, r.value, r.overRange);
    // 15. Time of the reading.
    dataForm->setReadingTime(stored.record.time);
}

// The store holds 50000 readings. Readings that arrive while the question
// waits (receive events re-enter the session from the dialogs) wait in the
// session with their arrival time; a written file or No empties the store,
// they are stored in order, and reception restarts on a frame boundary.
// Cancelling the save dialog leaves the store full and them waiting, with
// every later one, until "new". Readings beyond what the session can hold
// are counted and told, never lost in silence.
void MainForm::fullStore()
{
    if (!offerSave(QStringLiteral("Please save data!"), kTitleSave)) {
        tellReadingsLost();
        return;
    }
    dataForm->emptyLog();
    session.restartReception();
}

void MainForm::tellReadingsLost()
{
    const std::int64_t lost = session.takeReadingsLost();
    if (lost == 0)
        return;
    m_dialogs.tell(
        this, QStringLiteral("Readings were lost while the store was full."),
        QStringLiteral("%1 readings arrived while %2 others were already waiting for room, and were not "
                       "kept. Answer \"Please save data!\" sooner, or empty the store with \"new\".")
            .arg(lost)
            .arg(MeterSession::kWaitingCapacity));
}

// A file that cannot be written is reported and the question asked again, so
// the log is dropped only after a written file or an explicit No.
bool MainForm::offerSave(const QString &question, const QString &title)
{
    for (;;) {
        if (m_dialogs.askYesNo(this, question) == Dialogs::Answer::No)
            return true;
        const QString path = m_dialogs.saveFileName(this, DataForm::kSaveDialogTitle, DataForm::kTextFilter);
        if (path.isEmpty())
            return false;
        const QDateTime now = TimeTexts::now();
        const WriteResult written =
            saveTextLog(path, title, TimeTexts::dateText(now), TimeTexts::timeText(now), m_state.records());
        if (written) {
            dataForm->showNotice(DataForm::savedText(m_state.gRecordCount()), path);
            return true;
        }
        DataForm::tellSaveFailed(m_dialogs, this, path, written.reason);
    }
}

void MainForm::MDIForm_Unload()
{
    if (m_unloaded)
        return;
    m_unloaded = true;
    rediscoverTimer->stop();
    if (MSComm1.portOpen())
        MSComm1.close();
    m_graph.unload();
    // Saved or dropped on purpose, the log has left the store; a cancelled
    // dialog leaves it there (and in the journal, for the next start).
    if (m_state.gRecordCount() > 0 && offerSave(QStringLiteral("Do you want to save data?"), kTitleShutdown))
        session.emptyStore();
}

void MainForm::rediscover()
{
    if (!rediscoverTimer->isActive())
        return; // only while Closed after a lost link
    if (MSComm1.portOpen()) {
        rediscoverTimer->stop();
        return;
    }
    if (m_findReceiver && connectForm->reopenPort(m_findReceiver()))
        rediscoverTimer->stop();
}

void MainForm::closeEvent(QCloseEvent *event)
{
    MDIForm_Unload();
    event->accept();
}

void MainForm::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    if (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) {
        setWindowState(windowState() & ~(Qt::WindowMaximized | Qt::WindowFullScreen));
        return;
    }
    applyFixedSize();
}

void MainForm::applyFixedSize()
{
    if (windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen))
        return;
    const QSize client(kClientWidth, kClientHeight);
    if (minimumSize() != client || maximumSize() != client || size() != client)
        setFixedSize(client);
}
