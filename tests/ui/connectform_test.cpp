// The connection strip: creation, the CONNECT blink, opening by hand and by
// discovery with their failures, the watchdog, list choices and a lost link,
// checked against the Closed / Arming / Online table.
#include "ui/connectform.h"

#include "core/graphlink.h"
#include "core/metersession.h"
#include "core/receivepath.h"
#include "core/sharedstate.h"
#include "core/trendview.h"
#include "platform/receiverlookup.h"
#include "support/scripteddialogs.h"
#include "support/scriptedserialcontrol.h"
#include "ui/imagebutton.h"
#include "ui/pictures.h"
#include "ui/showform.h"
#include "ui/uikit.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>

#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {

using OpenError = SerialControl::OpenError;

// Compares the pixels of the two pictures, so two separately made pixmaps of the same face count
// as equal.
bool samePicture(const QPixmap &a, const QPixmap &b)
{
    return a.toImage() == b.toImage();
}

// One row of the strip's state table, read from the elements.
struct StripState
{
    // Whether the scripted port reports itself open.
    bool portOpen = false;
    // The receive threshold the scripted port was given; 0 means reception is not armed, and 14 is
    // the value the online row expects.
    int threshold = 0;
    // Whether the watchdog timer Timer1 is running.
    bool watchdog = false;
    // Whether the CONNECT button can be clicked.
    bool connectEnabled = false;
    // Whether the blink timer btn_connTimer is running.
    bool blinking = false;
    bool onlineWords = false; // ONLINE shown, OFFLINE hidden (exactly one of them)
    bool arrows = false;      // all eight link pictures show the arrow

    // Field-by-field equality lets a whole row be compared with one EXPECT_EQ against the table
    // rows below.
    friend bool operator==(const StripState &, const StripState &) = default;
};

// Lets gtest print a row by name when a comparison fails, instead of dumping raw bytes.
std::ostream &operator<<(std::ostream &out, const StripState &s)
{
    return out << "{open " << s.portOpen << ", threshold " << s.threshold << ", watchdog " << s.watchdog
               << ", connect " << s.connectEnabled << ", blink " << s.blinking << ", online " << s.onlineWords
               << ", arrows " << s.arrows << '}';
}

// Closed: port shut, no threshold, no watchdog, CONNECT usable and blinking, OFFLINE shown, no
// arrows.
const StripState kClosed{false, 0, false, true, true, false, false};
// Arming after CONNECT: port open but threshold still 0 while the watchdog runs, and CONNECT is
// disabled with its blink stopped.
const StripState kArmingFromClosed{true, 0, true, false, false, false, false};
// Online: threshold 14 set and the watchdog stopped, with ONLINE and all eight arrows shown.
const StripState kOnline{true, 14, false, false, false, true, true};
// Same as arming from closed, except that the ONLINE words and arrows stay; a restart of reception
// does not change the online look.
const StripState kArmingFromOnline{true, 0, true, false, false, true, true};

// Members are built in declaration order, so state, trend, port, session, dialogs and show exist
// before form, which is declared last. The lookup lambdas capture this, so later changes to
// receiver or ports are seen each time the form asks.
class ConnectFormTest : public ::testing::Test
{
protected:
    ConnectFormTest()
        : show(state, trend), form(session, dialogs, {[this] { return receiver; }, [this] { return ports; }})
    {
        // Routes the strip's online and offline signals to the display form, so tests can check
        // its look through displayOnline().
        QObject::connect(&form, &ConnectForm::online, &show, &ShowForm::applyOnlineLook);
        QObject::connect(&form, &ConnectForm::offline, &show, &ShowForm::applyOfflineLook);
        form.show();
        show.show();
    }

    // Reads one table row from the scripted port and the form's widgets. Its EXPECTs also check,
    // on every call, that exactly one status word shows and that the arrows are all or none.
    StripState strip() const
    {
        StripState s;
        s.portOpen = port.portOpen();
        s.threshold = port.rThreshold();
        s.watchdog = form.Timer1->isActive();
        s.connectEnabled = form.btn_conn->isEnabled();
        s.blinking = form.btn_connTimer->isActive();
        const bool offlineShown = form.Label1[0]->isVisible();
        const bool onlineShown = form.Label1[1]->isVisible();
        EXPECT_NE(offlineShown, onlineShown) << "exactly one of OFFLINE and ONLINE is shown";
        s.onlineWords = onlineShown;
        int arrows = 0;
        // Counts link pictures showing the arrow; any count other than 0 or 8 fails the check
        // below, and only 8 counts as arrows.
        for (QLabel *link : form.Image3)
            arrows += samePicture(link->pixmap(), pictures::linkArrow());
        EXPECT_TRUE(arrows == 0 || arrows == 8) << arrows << " arrows";
        s.arrows = arrows == 8;
        return s;
    }

    // Puts the name in the edit box first, because the click opens whatever text the box holds.
    void connectTo(const QString &name)
    {
        form.Combo1->setEditText(name);
        form.btn_conn_Click();
    }

    // The watchdog tick finds the scripted buffer empty, so it is a silent tick and the strip goes
    // online. ASSERT_EQ here returns only from this helper, not from the test.
    void goOnline()
    {
        connectTo(QStringLiteral("/dev/ttyUSB0"));
        form.Timer1_Timer();
        ASSERT_EQ(strip(), kOnline);
    }

    // Lists the entries' texts as shown, which for a port with a description is "path
    // (description)".
    QStringList listed() const
    {
        QStringList texts;
        for (int i = 0; i < form.Combo1->count(); ++i)
            texts << form.Combo1->itemText(i);
        return texts;
    }

    // Opens the list (read afresh) and chooses the entry in `row` with the keyboard.
    void chooseFromList(int row)
    {
        form.Combo1->showPopup();
        QAbstractItemView *list = form.Combo1->view();
        list->setCurrentIndex(list->model()->index(row, 0));
        QTest::keyClick(list, Qt::Key_Return);
    }

    // On the display form, Label5 is shown after an offline signal; online means Label5 hidden and
    // Label4 shown.
    bool displayOnline() const { return !show.Label5->isVisible() && show.Label4->isVisible(); }

    // The serial ports present and the port the receiver lookup finds.
    QList<receiverlookup::PortEntry> ports{
        {QStringLiteral("/dev/ttyS0"), {}},
        {QStringLiteral("/dev/ttyUSB0"), QStringLiteral("FT232R USB UART")},
    };
    // Returned by the form's first lookup callback; it starts empty, and tests set it to make a
    // receiver port appear.
    QString receiver;
    SharedState state;
    NoGraphWindow graph;
    TrendView trend{state, graph};
    ScriptedSerialControl port;
    // The session holds a pointer to the scripted port, so opens, discards and thresholds done
    // through the form show up on port.
    MeterSession session{&port, state, graph, {}};
    ScriptedDialogs dialogs;
    ShowForm show;
    ConnectForm form;
};

TEST_F(ConnectFormTest, CreationPlacesTheStripClosedAndBlinking)
{
    // The strip measures 938 by 40.
    EXPECT_EQ(form.size(), QSize(938, 40)); // placed at 0, 0 inside the main window
    // The receiver's usual port is present: the box starts with it.
    EXPECT_EQ(form.Combo1->currentText(), QStringLiteral("/dev/ttyUSB0"));
    EXPECT_TRUE(form.Combo1->isEditable());
    EXPECT_EQ(form.Combo1->geometry(), QRect(16, 13, 113, 21)); // Top moved from 240 to 200 twips
    // The port with a description gets it in brackets; the plain port is listed by path alone.
    EXPECT_EQ(listed(), (QStringList{"/dev/ttyS0", "/dev/ttyUSB0 (FT232R USB UART)"}));

    EXPECT_EQ(form.btn_conn->geometry(), QRect(136, 8, 100, 30));
    EXPECT_EQ(form.Image1->geometry(), QRect(256, 0, 40, 41));
    // Eight link pictures 40 wide follow Image1; for k = 7 the x is 296 + 280 = 576, so the last
    // one ends at 616, where Image2 starts.
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(form.Image3[k]->geometry(), QRect(296 + 40 * k, 0, 40, 41));
    EXPECT_EQ(form.Image2->geometry(), QRect(616, 0, 40, 41));
    EXPECT_EQ(form.Label1[0]->text(), QStringLiteral("OFFLINE"));
    EXPECT_EQ(form.Label1[1]->text(), QStringLiteral("ONLINE"));
    EXPECT_EQ(form.Label1[0]->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    EXPECT_EQ(form.Label1[1]->palette().color(QPalette::WindowText), QColor(255, 255, 0));
    EXPECT_EQ(form.Label1[0]->font().pointSizeF(), 18.0);
    EXPECT_TRUE(form.Label1[0]->font().bold());

    // The blink changes every 500 ms and the watchdog ticks every 100 ms; the blink starts on face
    // 2.
    EXPECT_EQ(form.btn_connTimer->interval(), 500);
    EXPECT_EQ(form.Timer1->interval(), 100);
    EXPECT_EQ(form.blinkIndex, 2);
    EXPECT_EQ(strip(), kClosed);
    EXPECT_EQ(port.openCalls, 0);
}

TEST_F(ConnectFormTest, BlinkShowsMagentaGreenBlueInTurn)
{
    // Starting from face 2, each blink tick moves on one face and wraps after 4: 3, 4, 2, 3, and
    // so on. Face 1 is the arming face.
    const std::array<int, 7> expected{3, 4, 2, 3, 4, 2, 3};
    for (int face : expected) {
        form.btn_connTimer_Timer();
        EXPECT_EQ(form.blinkIndex, face);
        EXPECT_TRUE(samePicture(form.btn_conn->pixmap(), pictures::connectFace(face))) << face;
    }
}

TEST_F(ConnectFormTest, ConnectOpensTheTrimmedNameAndArms)
{
    // Leading and trailing spaces are dropped before the port is opened.
    connectTo(QStringLiteral("  /dev/ttyACM1 "));
    EXPECT_EQ(port.commPort(), QStringLiteral("/dev/ttyACM1"));
    EXPECT_EQ(strip(), kArmingFromClosed);
    EXPECT_TRUE(samePicture(form.btn_conn->pixmap(), pictures::connectFace(1)));
    EXPECT_TRUE(dialogs.asked.isEmpty());
    EXPECT_FALSE(displayOnline());
}

struct OpenFailureCase
{
    OpenError error;
    const char *text;
};

// Gives each open error a stable name, used to print cases and to name the parameterised tests;
// other values print as their number.
std::string errorName(OpenError error)
{
    switch (error) {
    case OpenError::NotFound:
        return "NotFound";
    case OpenError::InUse:
        return "InUse";
    case OpenError::Other:
        return "Other";
    default:
        return "Error" + std::to_string(static_cast<int>(error));
    }
}

// gtest calls this to print a case, so failures show the error's name rather than the struct's
// bytes.
void PrintTo(const OpenFailureCase &c, std::ostream *os)
{
    *os << errorName(c.error);
}

class ConnectFailure : public ConnectFormTest, public ::testing::WithParamInterface<OpenFailureCase>
{
};

TEST_P(ConnectFailure, SaysPortErrorWithTheReasonAndStaysClosed)
{
    // The scripted port fails the next open with this error and text, and the text should appear
    // unchanged after "port error!|".
    port.failWith = GetParam().error;
    port.failText = QString::fromUtf8(GetParam().text);
    connectTo(QStringLiteral("/dev/ttyUSB7"));
    EXPECT_EQ(dialogs.asked, QStringList{QStringLiteral("tell:port error!|") + port.failText});
    EXPECT_EQ(strip(), kClosed);
}

// The third argument names each instance after its error, for example
// ConnectFailure/SaysPortErrorWithTheReasonAndStaysClosed/InUse.
INSTANTIATE_TEST_SUITE_P(
    Causes, ConnectFailure,
    ::testing::Values(OpenFailureCase{OpenError::NotFound, "The serial port /dev/ttyUSB7 does not exist."},
                      OpenFailureCase{OpenError::InUse,
                                      "The serial port /dev/ttyUSB7 is in use by another program."},
                      OpenFailureCase{OpenError::Other, "The serial port /dev/ttyUSB7 could not be opened."}),
    [](const ::testing::TestParamInfo<OpenFailureCase> &info) { return errorName(info.param.error); });

TEST_F(ConnectFormTest, PermissionFailureNamesTheDeviceAndItsGroup)
{
    // A real temporary file stands in as the device path, so QFileInfo gives a real group name for
    // the message to include.
    QTemporaryFile device;
    ASSERT_TRUE(device.open());
    const QString group = QFileInfo(device.fileName()).group();
    ASSERT_FALSE(group.isEmpty());
    port.failWith = OpenError::Permission;
    port.failText = QStringLiteral("generic text");

    connectTo(device.fileName());

    ASSERT_EQ(dialogs.asked.size(), 1);
    // Takes everything after the first bar, which is the detail text of the message.
    const QString detail = dialogs.asked.front().section(QLatin1Char('|'), 1);
    EXPECT_TRUE(dialogs.asked.front().startsWith(QStringLiteral("tell:port error!|")));
    EXPECT_EQ(detail,
              QStringLiteral("No permission to open %1. Add your user to the group \"%2\" and log in again.")
                  .arg(device.fileName(), group));
    EXPECT_EQ(strip(), kClosed);
}

// Clicking CONNECT on a port that is already open gives a port error, calls no open and leaves the
// strip online.
TEST_F(ConnectFormTest, ConnectWhileOpenIsAPortErrorAndOpensNothing)
{
    goOnline();
    const int opens = port.openCalls;
    form.btn_conn_Click();
    ASSERT_EQ(dialogs.asked.size(), 1);
    EXPECT_TRUE(dialogs.asked.front().startsWith(QStringLiteral("tell:port error!|")));
    EXPECT_EQ(port.openCalls, opens);
    EXPECT_EQ(strip(), kOnline);
}

TEST_F(ConnectFormTest, WatchdogDiscardsUntilASilentTickThenGoesOnline)
{
    QSignalSpy online(&form, &ConnectForm::online);
    connectTo(QStringLiteral("/dev/ttyUSB0"));

    // Bytes arriving between ticks keep it discarding and reception unarmed.
    for (int tick = 0; tick < 3; ++tick) {
        // The buffer holds 5, 6 and then 7 bytes, so each of these ticks sees data and is not
        // silent.
        port.buffer = QByteArray(5 + tick, '\x11');
        form.Timer1_Timer();
        EXPECT_EQ(port.inBufferCount(), 0);
        EXPECT_EQ(strip(), kArmingFromClosed) << "tick " << tick;
    }
    EXPECT_EQ(online.count(), 0);
    EXPECT_FALSE(displayOnline());

    // The buffer was emptied by the last discard, so this fourth tick is silent and arms
    // reception.
    form.Timer1_Timer();
    EXPECT_EQ(strip(), kOnline);
    EXPECT_EQ(online.count(), 1);
    EXPECT_TRUE(displayOnline());
    // One discard for each of the three ticks that found bytes; the silent tick discards nothing.
    EXPECT_EQ(port.discardCalls, 3);
}

TEST_F(ConnectFormTest, ReceptionRestartGoesBackThroughTheWatchdog)
{
    goOnline();
    // Restarting reception drops the threshold and starts the watchdog again, but keeps the online
    // look.
    form.restartReception();
    EXPECT_EQ(strip(), kArmingFromOnline);
    // Bytes pending at the next tick keep it arming; only the tick after that is silent.
    port.buffer = QByteArray(20, '\x22');
    form.Timer1_Timer();
    EXPECT_EQ(strip(), kArmingFromOnline);
    form.Timer1_Timer();
    EXPECT_EQ(strip(), kOnline);
}

TEST_F(ConnectFormTest, WatchdogOnAClosedPortStopsWithoutTouchingIt)
{
    // The timer is started by hand with the port shut; the tick must stop the timer and leave the
    // port untouched.
    form.Timer1->start();
    form.Timer1_Timer();
    EXPECT_FALSE(form.Timer1->isActive());
    EXPECT_EQ(port.discardCalls, 0);
    EXPECT_EQ(port.rThreshold(), 0);
    EXPECT_EQ(strip(), kClosed);
}

TEST_F(ConnectFormTest, ListChoiceClosesAnOpenPortAndOpensNothing)
{
    // The same list choice is checked while arming and while online; each pass starts from the
    // closed state the last pass left.
    for (bool online : {false, true}) {
        SCOPED_TRACE(online ? "online" : "arming");
        if (online)
            goOnline();
        else
            connectTo(QStringLiteral("/dev/ttyUSB0"));
        const int opens = port.openCalls;
        QSignalSpy offline(&form, &ConnectForm::offline);

        form.Combo1->setEditText(QStringLiteral("/dev/ttyS0"));
        // Stands for a choice made from the list; with the port open it closes the port and sends
        // offline once.
        form.Combo1_Click();

        EXPECT_EQ(strip(), kClosed);
        EXPECT_EQ(port.openCalls, opens);
        EXPECT_EQ(offline.count(), 1);
        EXPECT_EQ(form.Combo1->currentText(), QStringLiteral("/dev/ttyS0"));
        EXPECT_TRUE(show.Label5->isVisible());
        EXPECT_FALSE(show.Label4->isVisible());
        // A late watchdog tick must not touch the closed port.
        form.Timer1_Timer();
        EXPECT_EQ(strip(), kClosed);
    }
}

TEST_F(ConnectFormTest, TypedPortNameIsNoListChoice)
{
    goOnline();
    form.Combo1->addItems({QStringLiteral("/dev/ttyUSB6"), QStringLiteral("/dev/ttyUSB7")});
    QSignalSpy offline(&form, &ConnectForm::offline);
    // Keys and focus changes arrive at the combo box, the edit box's focus proxy.
    form.Combo1->lineEdit()->selectAll();
    QTest::keyClicks(form.Combo1, "/dev/ttyUSB7");
    QTest::keyClick(form.Combo1, Qt::Key_Return);
    // Clearing the index and setting the text by code, as the edit box does, must not count as a
    // list choice either.
    form.Combo1->setCurrentIndex(-1);
    form.Combo1->setEditText(QStringLiteral("/dev/ttyUSB7"));
    QFocusEvent focusOut(QEvent::FocusOut);
    QCoreApplication::sendEvent(form.Combo1, &focusOut);
    EXPECT_EQ(form.Combo1->currentText(), QStringLiteral("/dev/ttyUSB7"));
    EXPECT_EQ(offline.count(), 0);
    EXPECT_EQ(strip(), kOnline);

    // Turning the wheel over the box chooses nothing.
    const QPointF centre = QRectF(form.Combo1->rect()).center();
    // One wheel notch, 120 units up, over the box's centre.
    QWheelEvent wheel(centre, form.Combo1->mapToGlobal(centre), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(form.Combo1, &wheel);
    EXPECT_EQ(form.Combo1->currentText(), QStringLiteral("/dev/ttyUSB7"));
    EXPECT_EQ(offline.count(), 0);

    // Choosing another entry from the list still closes the port.
    QTest::keyClick(form.Combo1, Qt::Key_Up);
    EXPECT_EQ(form.Combo1->currentText(), QStringLiteral("/dev/ttyUSB6"));
    EXPECT_EQ(offline.count(), 1);
    EXPECT_EQ(strip(), kClosed);
}

TEST_F(ConnectFormTest, ListChoiceWhileClosedChangesOnlyTheText)
{
    QSignalSpy offline(&form, &ConnectForm::offline);
    // With the port closed, a list choice changes only the box's text: no open, no offline signal
    // and no message.
    form.Combo1->setEditText(QStringLiteral("/dev/ttyS0"));
    form.Combo1_Click();
    EXPECT_EQ(strip(), kClosed);
    EXPECT_EQ(offline.count(), 0);
    EXPECT_EQ(port.openCalls, 0);
    EXPECT_TRUE(dialogs.asked.isEmpty());
}

TEST_F(ConnectFormTest, LostLinkReturnsToClosedWithoutAMessageBox)
{
    goOnline();
    QSignalSpy dropped(&form, &ConnectForm::linkDropped);
    QSignalSpy offline(&form, &ConnectForm::offline);
    const QString reason =
        QStringLiteral("Lost the connection to the serial port /dev/ttyUSB0 (read error).");

    // The scripted port reports the link lost with this reason, as a read error would.
    port.loseLink(reason);

    EXPECT_EQ(strip(), kClosed);
    EXPECT_EQ(dropped.count(), 1);
    // The reason is the signal's first argument; it is also kept as the OFFLINE word's tool tip
    // instead of being shown in a message box.
    EXPECT_EQ(dropped.front().front().toString(), reason);
    EXPECT_EQ(offline.count(), 1);
    EXPECT_TRUE(dialogs.asked.isEmpty());
    EXPECT_EQ(form.Label1[0]->toolTip(), reason);
    EXPECT_TRUE(show.Label5->isVisible());

    // Connecting again clears the note.
    form.btn_conn_Click();
    EXPECT_EQ(strip(), kArmingFromClosed);
    EXPECT_TRUE(form.Label1[0]->toolTip().isEmpty());
}

TEST_F(ConnectFormTest, DiscoveryOpensTheFoundPortSilently)
{
    QSignalSpy opened(&form, &ConnectForm::portOpened);
    // An empty discovered name opens nothing and leaves the strip closed.
    form.discoverMeterPort(QString());
    EXPECT_EQ(port.openCalls, 0);
    EXPECT_EQ(strip(), kClosed);

    // A found port is opened without asking, put in the box and announced by portOpened.
    form.discoverMeterPort(QStringLiteral("/dev/ttyUSB3"));
    EXPECT_EQ(port.commPort(), QStringLiteral("/dev/ttyUSB3"));
    EXPECT_EQ(form.Combo1->currentText(), QStringLiteral("/dev/ttyUSB3"));
    EXPECT_EQ(strip(), kArmingFromClosed);
    EXPECT_EQ(opened.count(), 1);
    EXPECT_TRUE(dialogs.asked.isEmpty());
}

TEST_F(ConnectFormTest, DiscoveredPortThatFailsIsReportedButAReopenIsQuiet)
{
    port.failWith = OpenError::InUse;
    port.failText = QStringLiteral("The serial port /dev/ttyUSB3 is in use by another program.");
    form.discoverMeterPort(QStringLiteral("/dev/ttyUSB3"));
    EXPECT_EQ(dialogs.asked, QStringList{QStringLiteral("tell:port error!|") + port.failText});
    EXPECT_EQ(strip(), kClosed);

    // A failing reopen returns false and adds no second message.
    EXPECT_FALSE(form.reopenPort(QStringLiteral("/dev/ttyUSB3")));
    EXPECT_EQ(dialogs.asked.size(), 1);
    EXPECT_EQ(strip(), kClosed);

    port.failWith = OpenError::None;
    EXPECT_TRUE(form.reopenPort(QStringLiteral("/dev/ttyUSB3")));
    EXPECT_EQ(strip(), kArmingFromClosed);
    // Returns false when the port is already open, without touching it.
    EXPECT_FALSE(form.reopenPort(QStringLiteral("/dev/ttyUSB3"))); // already open
}

} // namespace

namespace {

TEST_F(ConnectFormTest, BoxStartsEmptyWhenTheUsualPortIsMissing)
{
    ports = {{QStringLiteral("/dev/ttyS0"), {}}};
    // This second form gets no receiver lookup and only the plain serial port.
    ConnectForm bare(session, dialogs, {{}, [this] { return ports; }});
    EXPECT_EQ(bare.Combo1->currentText(), QString());
    // With no port chosen, the empty box shows a hint text instead.
    EXPECT_FALSE(bare.Combo1->lineEdit()->placeholderText().isEmpty());
    EXPECT_EQ(bare.Combo1->count(), 1);

    // CONNECT with nothing chosen is a port error, as for a missing port.
    port.failWith = OpenError::NotFound;
    // The scripted port gives this text for the failed open, and the message passes it on
    // unchanged.
    port.failText = QStringLiteral("No serial port is selected. Choose the receiver's port.");
    bare.btn_conn_Click();
    EXPECT_EQ(dialogs.asked, QStringList{QStringLiteral("tell:port error!|") + port.failText});
    EXPECT_FALSE(port.portOpen());
}

// A receiver plugged in after start-up: the list, read again as it opens,
// shows it first with what the system knows of it; choosing it puts its path
// alone into the box, and CONNECT opens that path. Unplugged, it is gone from
// the list at the next opening, and a typed path still connects.
TEST_F(ConnectFormTest, ListIsReadAgainEachTimeItOpens)
{
    chooseFromList(0);
    EXPECT_EQ(form.Combo1->currentText(), QStringLiteral("/dev/ttyS0"));

    // The new port is both present and the one the receiver lookup now finds.
    ports.append({QStringLiteral("/dev/ttyUSB3"), QStringLiteral("CP2102 USB to UART Bridge Controller")});
    receiver = QStringLiteral("/dev/ttyUSB3");
    chooseFromList(0);
    // The receiver's port is listed first, with its description, ahead of the ports in their usual
    // order.
    EXPECT_EQ(listed(), (QStringList{"/dev/ttyUSB3 (CP2102 USB to UART Bridge Controller)", "/dev/ttyS0",
                                     "/dev/ttyUSB0 (FT232R USB UART)"}));
    EXPECT_EQ(form.Combo1->currentText(), QStringLiteral("/dev/ttyUSB3"));
    EXPECT_EQ(strip(), kClosed) << "a choice opens nothing";
    form.btn_conn_Click();
    EXPECT_EQ(port.commPort(), QStringLiteral("/dev/ttyUSB3"));
    EXPECT_EQ(strip(), kArmingFromClosed);

    // While open, choosing another entry closes the port, and the box takes the path.
    chooseFromList(2);
    EXPECT_EQ(form.Combo1->currentText(), QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(strip(), kClosed);

    // Removes the ttyUSB3 entry appended above; with receiver cleared, no port is put first any
    // more.
    ports.removeLast();
    receiver.clear();
    form.Combo1->showPopup();
    EXPECT_EQ(listed(), (QStringList{"/dev/ttyS0", "/dev/ttyUSB0 (FT232R USB UART)"}));
    // The open list marks the entry of the path in the box.
    EXPECT_EQ(form.Combo1->currentIndex(), 1);
    form.Combo1->hidePopup();

    // A path typed that is in no list entry is kept as typed, and CONNECT opens it.
    form.Combo1->lineEdit()->selectAll();
    QTest::keyClicks(form.Combo1, "/dev/ttyACM9");
    QTest::keyClick(form.Combo1, Qt::Key_Return);
    EXPECT_EQ(form.Combo1->currentText(), QStringLiteral("/dev/ttyACM9"));
    form.btn_conn_Click();
    EXPECT_EQ(port.commPort(), QStringLiteral("/dev/ttyACM9"));
}

// A typed or pasted entry text commits as the entry's path.
TEST_F(ConnectFormTest, TypedEntryTextStandsForItsPath)
{
    // Typing an entry's whole shown text, description included, commits only its path.
    form.Combo1->lineEdit()->selectAll();
    QTest::keyClicks(form.Combo1, "/dev/ttyUSB0 (FT232R USB UART)");
    QTest::keyClick(form.Combo1, Qt::Key_Return);
    EXPECT_EQ(form.Combo1->currentText(), QStringLiteral("/dev/ttyUSB0"));
    // The same for another entry than the current one.
    form.Combo1->lineEdit()->selectAll();
    QTest::keyClicks(form.Combo1, "/dev/ttyS0");
    QTest::keyClick(form.Combo1, Qt::Key_Return);
    EXPECT_EQ(form.Combo1->currentText(), QStringLiteral("/dev/ttyS0"));
    form.Combo1->lineEdit()->selectAll();
    QTest::keyClicks(form.Combo1, "/dev/ttyUSB0 (FT232R USB UART)");
    QTest::keyClick(form.Combo1, Qt::Key_Return);
    EXPECT_EQ(form.Combo1->currentText(), QStringLiteral("/dev/ttyUSB0"));
    // Committing typed text never opens the port.
    EXPECT_EQ(port.openCalls, 0);
}

TEST_F(ConnectFormTest, DiscoveryListsTheFoundPortFirst)
{
    form.discoverMeterPort(QStringLiteral("/dev/pts/7")); // the virtual meter's pseudo-terminal
    // The found port goes to the top of the list, ahead of the ports present, with no description.
    EXPECT_EQ(listed(), (QStringList{"/dev/pts/7", "/dev/ttyS0", "/dev/ttyUSB0 (FT232R USB UART)"}));
    EXPECT_EQ(form.Combo1->currentText(), QStringLiteral("/dev/pts/7"));
    EXPECT_EQ(form.Combo1->currentIndex(), 0);
}

} // namespace
