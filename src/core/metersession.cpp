#include "core/metersession.h"

#include "core/decoder.h"
#include "core/serialcontrol.h"

MeterSession::MeterSession(SerialControl *port, SharedState &store, GraphWindowLink &graph, Options options,
                           QObject *parent)
    : QObject(parent), m_port(port), m_store(store), m_options(std::move(options)), m_trend(store, graph)
{
    m_watchdog.setInterval(ReceivePath::kWatchdogMs);
    connect(&m_watchdog, &QTimer::timeout, this, &MeterSession::watchdogTick);
    if (!m_port)
        return;
    m_receive = std::make_unique<ReceivePath>(*m_port);
    connect(m_receive.get(), &ReceivePath::armedAtBoundary, this, &MeterSession::onArmedAtBoundary);
    connect(m_port, &SerialControl::onComm, this, &MeterSession::MSComm1_OnComm);
    connect(m_port, &SerialControl::linkLost, this, &MeterSession::onLinkLost);
}

MeterSession::~MeterSession() = default;

bool MeterSession::open(const QString &device)
{
    if (!m_port)
        return false;
    m_port->setCommPort(device);
    if (!m_port->open())
        return false;
    restartReception();
    return true;
}

void MeterSession::close()
{
    if (!m_port)
        return;
    if (m_port->portOpen())
        m_port->close();
    m_receive->pause();
    m_watchdog.stop();
    setLink(Link::Closed);
}

void MeterSession::restartReception()
{
    if (!m_port)
        return;
    m_receive->pause();
    m_watchdog.start(); // on a closed port its first tick stops it
    if (m_port->portOpen())
        setLink(Link::Arming);
}

void MeterSession::watchdogTick()
{
    if (!m_port) {
        m_watchdog.stop();
        return;
    }
    switch (m_receive->watchdogTick()) {
    case ReceivePath::Tick::PortClosed:
        m_watchdog.stop();
        return;
    case ReceivePath::Tick::Discarded:
        return;
    case ReceivePath::Tick::Armed:
        m_watchdog.stop();
        setLink(Link::Online);
        return;
    }
}

void MeterSession::onArmedAtBoundary()
{
    m_watchdog.stop();
    setLink(Link::Online);
}

// A lost device: the port is already closed. A port opened again meanwhile
// (the receiver found anew) is not this loss.
void MeterSession::onLinkLost(const QString &reason)
{
    if (m_port->portOpen())
        return;
    m_receive->pause();
    m_watchdog.stop();
    setLink(Link::Closed, reason);
}

void MeterSession::setLink(Link link, const QString &reason)
{
    m_link = link;
    Q_EMIT linkChanged(link, reason);
}

// A data-received event with exactly one frame waiting and room in the
// store; anything else (a cut frame, two frames, a full store) is thrown
// away whole. Events delivered while a consumer waits in a dialog come back
// in here and find the store as that consumer left it.
void MeterSession::MSComm1_OnComm()
{
    const bool room = !m_store.isFull() || m_options.whenFull == WhenFull::StartAgain;
    if (const std::optional<ReceivePath::Frame> frame = m_receive->takeFrame(room))
        store(*frame);
}

void MeterSession::takeFrame(const ReceivePath::Frame &frame)
{
    if (m_store.isFull() && m_options.whenFull == WhenFull::Wait)
        return;
    store(frame);
}

void MeterSession::store(const ReceivePath::Frame &frame)
{
    if (m_store.isFull())
        emptyStore(); // WhenFull::StartAgain
    const Reading reading = decodeMeterFrame(frame.frame);
    const QString time = m_options.recordTime ? m_options.recordTime() : QString();
    const std::int32_t n = m_store.append(m_assembler.assemble(reading, time));
    const SharedState::ExtremesChange extremes = m_store.takeExtremes(reading.value);
    ++m_sequence;
    Q_EMIT readingStored({m_sequence, frame, reading, *m_store.record(n), extremes});
    if (!m_store.gViewBrowsing)
        m_trend.follow(n);
    if (m_store.isFull() && m_options.whenFull == WhenFull::Wait)
        Q_EMIT storeFull();
}

void MeterSession::emptyStore()
{
    m_store.empty();
    m_trend.storeEmptied();
    Q_EMIT storeEmptied();
}
