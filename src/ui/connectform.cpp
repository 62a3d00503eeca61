#include "ui/connectform.h"

#include "core/serialcontrol.h"
#include "platform/receiverlookup.h"
#include "ui/dialogs.h"
#include "ui/imagebutton.h"
#include "ui/pictures.h"
#include "ui/showform.h"
#include "ui/twips.h"
#include "ui/uikit.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QWheelEvent>

namespace {

constexpr int kBlinkMs = 500;
const QString kPortError = QStringLiteral("port error!");

} // namespace

ConnectForm::ConnectForm(MeterSession &session, Dialogs &dialogs, PortSources sources, QWidget *parent)
    : QWidget(parent), m_session(session), m_port(session.port()), m_dialogs(dialogs),
      m_sources(std::move(sources))
{
    if (!m_sources.listPorts)
        m_sources.listPorts = [] { return QList<receiverlookup::PortEntry>(); };
    for (int i = 0; i < 4; ++i)
        m_faces[static_cast<std::size_t>(i)] = pictures::connectFace(i + 1);
    m_stopSign = pictures::prohibitionSign();
    m_arrow = pictures::linkArrow();

    setGeometry(0, 0, 938, 40);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setBrush(QPalette::Window, QBrush(pictures::connectBackground()));
    setPalette(palette);

    createElements();
    blinkIndex = 2;
    // The list as the system has it at creation; discovery puts the receiver
    // first. The box starts with the receiver's usual name only when that
    // port is present: a name of a missing device would only fail.
    fillPortList(QString());
    const QString usual = receiverlookup::defaultPortName();
    Combo1->setValue(Combo1->findData(usual) >= 0 ? usual : QString());
    Combo1->move(Combo1->x(), twips::px(200));

    btn_connTimer->start();
    connect(&m_session, &MeterSession::linkChanged, this, &ConnectForm::onLinkChanged);
}

void ConnectForm::createElements()
{
    Combo1 = new ChoiceComboBox(this);
    // Turning the wheel over the box would choose the next port, and a
    // choice closes an open link: the port is changed by choosing only.
    Combo1->setWheelChooses(false);
    // Read again each time the list opens, so a receiver plugged in later
    // shows up.
    Combo1->setBeforePopup(
        [this] { fillPortList(m_sources.findReceiver ? m_sources.findReceiver() : QString()); });
    Combo1->setFont(uikit::sansSerif(8.25));
    Combo1->setGeometry(twips::rect(240, 240, 1695, 315));
    Combo1->setToolTip(QStringLiteral("Serial port of the meter's receiver"));
    Combo1->setAccessibleName(QStringLiteral("Serial port"));
    Combo1->lineEdit()->setPlaceholderText(QStringLiteral("choose a port"));
    connect(Combo1, &ChoiceComboBox::listChosen, this, &ConnectForm::Combo1_Click);

    btn_conn = new ImageButton(this);
    btn_conn->setGeometry(twips::rect(2040, 120, 1500, 450));
    btn_conn->setFace(m_faces[3]);
    btn_conn->setCursor(pictures::connectPointer());
    btn_conn->setAccessibleName(QStringLiteral("CONNECT"));
    connect(btn_conn, &ImageButton::clicked, this, &ConnectForm::btn_conn_Click);

    Image1 = new QLabel(this);
    Image1->setGeometry(twips::rect(3840, 0, 600, 615));
    Image1->setPixmap(pictures::computer());
    for (int k = 0; k < 8; ++k) {
        QLabel *link = new QLabel(this);
        link->setGeometry(twips::rect(4440 + 600 * k, 0, 600, 615));
        link->setPixmap(m_stopSign);
        Image3[static_cast<std::size_t>(k)] = link;
    }
    Image2 = new QLabel(this);
    Image2->setGeometry(twips::rect(9240, 0, 600, 615));
    Image2->setPixmap(pictures::multimeter());

    const std::array<QString, 2> words{QStringLiteral("OFFLINE"), QStringLiteral("ONLINE")};
    const std::array<QColor, 2> colours{QColor(255, 0, 0), QColor(255, 255, 0)};
    for (std::size_t i = 0; i < 2; ++i) {
        Label1[i] =
            uikit::makeLabel(this, twips::rect(9960, 120, 1935, 495), words[i], uikit::sansSerif(18, true),
                             colours[i], std::nullopt, Qt::AlignLeft | Qt::AlignVCenter);
    }
    // Yellow on the light-blue strip needs a dark edge to be read.
    auto *edge = new QGraphicsDropShadowEffect(Label1[1]);
    edge->setColor(QColor(0x40, 0x40, 0x40));
    edge->setOffset(1.0, 1.0);
    edge->setBlurRadius(3.0);
    Label1[1]->setGraphicsEffect(edge);
    Label1[1]->hide();

    btn_connTimer = new QTimer(this);
    btn_connTimer->setInterval(kBlinkMs);
    connect(btn_connTimer, &QTimer::timeout, this, &ConnectForm::btn_connTimer_Timer);
    Timer1 = &m_session.watchdog();
}

void ConnectForm::fillPortList(const QString &receiver)
{
    QList<ChoiceComboBox::Choice> choices;
    for (const receiverlookup::PortEntry &entry :
         receiverlookup::portChoices(receiver, m_sources.listPorts()))
        choices.append({receiverlookup::entryText(entry), entry.path});
    Combo1->setChoices(choices);
}

void ConnectForm::discoverMeterPort(const QString &found)
{
    if (found.isEmpty())
        return;
    fillPortList(found);
    openAndArm(found, true);
}

bool ConnectForm::reopenPort(const QString &found)
{
    if (found.isEmpty() || m_port.portOpen())
        return false;
    return openAndArm(found, false);
}

bool ConnectForm::openAndArm(const QString &name, bool report)
{
    if (!m_session.open(name)) {
        if (report)
            reportOpenFailure();
        return false;
    }
    Combo1->setValue(name);
    return true;
}

void ConnectForm::btn_conn_Click()
{
    if (m_port.portOpen()) {
        m_dialogs.tell(this, kPortError,
                       QStringLiteral("The serial port %1 is already open.").arg(m_port.commPort()));
        return;
    }
    if (!m_session.open(Combo1->currentText().trimmed()))
        reportOpenFailure();
}

void ConnectForm::reportOpenFailure()
{
    QString detail = m_port.errorString();
    if (m_port.openError() == SerialControl::OpenError::Permission) {
        const QString device = m_port.commPort();
        const QString group = QFileInfo(device).group();
        if (!group.isEmpty())
            detail = QStringLiteral(
                         "No permission to open %1. Add your user to the group \"%2\" and log in again.")
                         .arg(device, group);
    }
    m_dialogs.tell(this, kPortError, detail);
}

// The strip follows the session's link. Arming after Online is a reception
// restart: the strip keeps showing ONLINE until the watchdog arms again.
void ConnectForm::onLinkChanged(MeterSession::Link link, const QString &reason)
{
    const MeterSession::Link was = std::exchange(m_shown, link);
    switch (link) {
    case MeterSession::Link::Arming:
        if (was == MeterSession::Link::Closed)
            enterArming();
        return;
    case MeterSession::Link::Online:
        enterOnline();
        return;
    case MeterSession::Link::Closed:
        Label1[0]->setToolTip(reason);
        enterClosed();
        if (!reason.isEmpty())
            Q_EMIT linkDropped(reason);
        return;
    }
}

// Closed -> Arming: the port is open; the watchdog arms reception once the
// line has been silent for a whole tick.
void ConnectForm::enterArming()
{
    btn_connTimer->stop();
    if (btn_conn->hasFocus() && m_focusAfterConnect)
        m_focusAfterConnect->setFocus(Qt::OtherFocusReason);
    btn_conn->setEnabled(false);
    btn_conn->setFace(m_faces[0]);
    Label1[0]->setToolTip(QString());
    Q_EMIT portOpened();
}

void ConnectForm::Combo1_Click()
{
    if (!m_port.portOpen())
        return;
    m_session.close();
}

// Back to Closed after the port has been closed.
void ConnectForm::enterClosed()
{
    btn_connTimer->start();
    btn_conn->setEnabled(true);
    showLinkPictures(m_stopSign);
    Label1[0]->show();
    Label1[1]->hide();
    Q_EMIT offline();
}

void ConnectForm::btn_connTimer_Timer()
{
    if (blinkIndex == 4)
        blinkIndex = 1;
    ++blinkIndex;
    btn_conn->setFace(m_faces[static_cast<std::size_t>(blinkIndex - 1)]);
}

void ConnectForm::Timer1_Timer()
{
    m_session.watchdogTick();
}

// Arming -> Online: one receive event per frame from now on.
void ConnectForm::enterOnline()
{
    Label1[0]->hide();
    Label1[1]->show();
    Q_EMIT online();
    showLinkPictures(m_arrow);
}

void ConnectForm::restartReception()
{
    m_session.restartReception();
}

void ConnectForm::showLinkPictures(const QPixmap &face)
{
    for (QLabel *link : Image3)
        link->setPixmap(face);
}
