#include "core/metersession.h"

#include "core/decoder.h"
#include "core/serialcontrol.h"

MeterSession::MeterSession(SerialControl *port, SharedState &store, GraphWindowLink &graph, Options options,
                           QObject *parent)
    : QObject(parent), m_port(port), m_store(store), m_options(std::move(options)), m_trend(store, graph)
{
    m_watchdog.setInterval(ReceivePath::kWatchdogMs);
    connect(&m_watchdog, &QTimer::timeout, this, &MeterSession::watchdogTick);
    m_waitingTurn.setSingleShot(true);
    connect(&m_waitingTurn, &QTimer::timeout, this, &MeterSession::storeWaiting);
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

// A data-received event with exactly one frame waiting; anything else (a
// cut frame, two frames) is thrown away whole. Events delivered while a
// consumer waits in a dialog come back in here: with the store full (the
// desktop asking what to do with it) the frame waits for room.
void MeterSession::MSComm1_OnComm()
{
    if (const std::optional<ReceivePath::Frame> frame = m_receive->takeFrame())
        take(*frame);
}

void MeterSession::takeFrame(const ReceivePath::Frame &frame)
{
    take(frame);
}

// Readings that wait go before any later one, so a frame also waits while
// others wait for their turn (a consumer of one of them still busy).
void MeterSession::take(const ReceivePath::Frame &frame)
{
    if (m_options.whenFull == WhenFull::StartAgain || (!m_store.isFull() && m_waiting.empty())) {
        store(frame, recordTime());
        return;
    }
    if (m_waiting.size() < kWaitingCapacity)
        m_waiting.push_back({frame, recordTime()});
    else
        ++m_readingsLost;
}

void MeterSession::store(const ReceivePath::Frame &frame, const QString &time)
{
    if (m_store.isFull())
        emptyStore(); // WhenFull::StartAgain
    const Reading reading = decodeMeterFrame(frame.frame);
    const std::int32_t n = m_store.append(m_assembler.assemble(reading, time));
    const SharedState::ExtremesChange extremes = m_store.takeExtremes(reading.value);
    ++m_sequence;
    Q_EMIT readingStored({m_sequence, frame, reading, *m_store.record(n), extremes});
    if (m_options.followTrend && !m_store.gViewBrowsing)
        m_trend.follow(n);
    if (m_store.isFull() && m_options.whenFull == WhenFull::Wait)
        Q_EMIT storeFull();
}

void MeterSession::emptyStore()
{
    m_store.empty();
    m_trend.storeEmptied();
    Q_EMIT storeEmptied();
    storeWaiting();
}

// Oldest first, until none waits or the store is full again, a turn's
// share at a time. A full store asks its question inside store(); emptied
// there, it goes on with the rest itself (each reading leaves the queue
// before it is stored, so none goes twice).
void MeterSession::storeWaiting()
{
    for (int i = 0; i < kWaitingPerTurn && !m_waiting.empty() && !m_store.isFull(); ++i) {
        const Waiting next = std::move(m_waiting.front());
        m_waiting.pop_front();
        store(next.frame, next.time);
    }
    if (!m_waiting.empty()) {
        if (!m_store.isFull())
            m_waitingTurn.start();
        return;
    }
    if (m_readingsLost > 0)
        Q_EMIT readingsLost();
}
