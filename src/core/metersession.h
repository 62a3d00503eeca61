#pragma once

#include "core/reading.h"
#include "core/receivepath.h"
#include "core/recordassembler.h"
#include "core/sharedstate.h"
#include "core/trendview.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <utility>

class GraphWindowLink;
class SerialControl;

// One reading as the session stored it. The references live for the
// duration of the announcement only.
struct StoredReading
{
    std::int64_t sequence;           // 1, 2, ...: readings of this session, never reset
    const ReceivePath::Frame &frame; // the frame's bytes
    const Reading &reading;          // what the frame decoded to
    const MeasurementRecord &record; // as stored; record.number is its place in the store
    SharedState::ExtremesChange extremes;
};

// The one place every reading passes, in both programs: the serial control
// it reads, the receive path with the watchdog that arms it, decoding,
// numbering and assembling the record, the store with its extremes, and the
// trend window's following. Everything else consumes what it announces:
// the link's state, each reading stored, the store full, the store emptied.
// A consumer connects to those signals (directly: a reading's references
// live for the announcement only).
//
// The road of one reading (MSComm1_OnComm): a frame taken by the receive
// path -> decoded -> numbered n = the store's count + 1 -> its record
// assembled with the captions in force and the record time -> stored with
// the extremes folded in -> readingStored -> the trend window follows it
// (unless the user paged away) -> storeFull when the store has filled.
//
// Link states: Closed (port closed, no receive events) -> Arming (port open,
// receive events off, the watchdog running) -> Online (one event per frame,
// watchdog off). restartReception() goes back to Arming; close() and a lost
// link go to Closed.
class MeterSession : public QObject
{
    Q_OBJECT
public:
    enum class Link { Closed, Arming, Online };
    // What a full store does: wait for the program to empty it (the desktop
    // asks the user), or start again from number 1 at the next reading (the
    // logger, whose own numbering goes on).
    enum class WhenFull { Wait, StartAgain };

    struct Options
    {
        WhenFull whenFull = WhenFull::Wait;
        // The record time of a reading stored now ("date\time").
        std::function<QString()> recordTime;
        // Whether the trend window follows the newest reading (a program
        // without charts need not keep it).
        bool followTrend = true;
    };

    // `port`: the serial control read (nullptr: frames come through
    // takeFrame() only, as from a capture). `graph` is the graph window the
    // trend view refreshes while it shows.
    MeterSession(SerialControl *port, SharedState &store, GraphWindowLink &graph, Options options,
                 QObject *parent = nullptr);
    ~MeterSession() override;

    SharedState &store() { return m_store; }
    const SharedState &store() const { return m_store; }
    TrendView &trendView() { return m_trend; }
    // The port and its receive rules; only with a port.
    SerialControl &port() { return *m_port; }
    ReceivePath &receivePath() { return *m_receive; }
    // The watchdog: runs while Arming, one tick every ReceivePath::kWatchdogMs.
    QTimer &watchdog() { return m_watchdog; }

    Link link() const { return m_link; }
    std::int64_t readingsStored() const { return m_sequence; }

    // Opens `device` and arms reception (Closed -> Arming). False when it
    // cannot be opened: the port's openError() and errorString() say why.
    // Without a port the link operations do nothing.
    bool open(const QString &device);
    // Closes the port on purpose (-> Closed).
    void close();
    // Receive events off until the line is quiet on a frame boundary: after
    // anything that held the thread (a dialog, a file, the printer).
    void restartReception();
    // One watchdog tick: waiting bytes are thrown away; a quiet line arms
    // reception (-> Online).
    void watchdogTick();

    // The serial control's receive event: at most one frame stored.
    void MSComm1_OnComm();
    // A frame from elsewhere (a capture): stored as a received one is.
    void takeFrame(const ReceivePath::Frame &frame);

    // Empties the store (the log left it the way the user chose, or "new"),
    // then stores the readings that waited for room, in order.
    void emptyStore();

    // Readings taken while the store was full (WhenFull::Wait), waiting for
    // room: at most kWaitingCapacity, in arrival order. Once there is room,
    // kWaitingPerTurn of them are stored at once and the rest a turn of the
    // event loop later each, so that a long queue never holds up reception
    // (frames still arriving wait behind it).
    static constexpr std::size_t kWaitingCapacity = SharedState::kCapacity;
    static constexpr int kWaitingPerTurn = 32;
    std::size_t readingsWaiting() const { return m_waiting.size(); }
    // Whole frames thrown away because kWaitingCapacity readings already
    // waited, since the last call; the count starts again at 0.
    std::int64_t takeReadingsLost() { return std::exchange(m_readingsLost, 0); }

Q_SIGNALS:
    // The link changed state; `reason` says why a link that was open has
    // been lost (empty for everything else).
    void linkChanged(MeterSession::Link link, const QString &reason);
    // A reading has been stored; the trend window has not followed it yet.
    void readingStored(const StoredReading &stored);
    // The store holds its capacity (WhenFull::Wait): until emptyStore(),
    // every frame taken waits (with its arrival time) for room.
    void storeFull();
    // The store was emptied: by emptyStore(), or by a full store starting
    // again. Readings that waited are stored after this.
    void storeEmptied();
    // The readings that waited have been stored, and some had been thrown
    // away for want of room (takeReadingsLost() says how many).
    void readingsLost();

private:
    struct Waiting
    {
        ReceivePath::Frame frame;
        QString time; // the record time at its arrival
    };

    void take(const ReceivePath::Frame &frame);
    void store(const ReceivePath::Frame &frame, const QString &time);
    void storeWaiting();
    QString recordTime() const { return m_options.recordTime ? m_options.recordTime() : QString(); }
    void setLink(Link link, const QString &reason = {});
    void onLinkLost(const QString &reason);
    void onArmedAtBoundary();

    SerialControl *m_port = nullptr;
    SharedState &m_store;
    Options m_options;
    std::unique_ptr<ReceivePath> m_receive;
    TrendView m_trend;
    RecordAssembler m_assembler;
    QTimer m_watchdog;
    Link m_link = Link::Closed;
    std::int64_t m_sequence = 0;
    std::deque<Waiting> m_waiting;
    QTimer m_waitingTurn;
    std::int64_t m_readingsLost = 0;
};
