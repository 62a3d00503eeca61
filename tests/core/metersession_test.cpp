// The session's contract: what it announces, in which order, on a noisy
// line and on a full store, for both ways a full store can go.
#include "core/metersession.h"

#include "core/frameencoder.h"
#include "core/graphlink.h"
#include "support/meterframes.h"
#include "support/scriptedserialcontrol.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

// Turns an encoded meter frame into the bytes a port delivers. The tests show a count of 1234
// stored as "0.1234", and 500 with the sign set as "-0.0500".
QByteArray wire(int count, bool negative = false)
{
    const auto bytes = encodeMeterFrame(testframes::frame(1, 0, 1, count, negative)); // VDC, 4 V range
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
}

// The watchdog is a timer: it needs an application object.
QCoreApplication &application()
{
    // QCoreApplication keeps references to argc and argv for its whole life, so both are static.
    // An instance that already exists is reused, and only one is ever created.
    static int argc = 1;
    static char name[] = "metersession_test";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    return app ? *app : *QCoreApplication::instance();
}

// Connects a session to a scripted port, a store and a graph window that draws nothing, and
// records each signal as a string so tests can compare what was announced and in what order.
// Members are built in declaration order: the application, the time, the port, the store and the
// graph all exist before the session that uses them. The recordTime lambda reads `time` on each
// call, so setting `time` changes the stamp of later records.
struct Rig
{
    explicit Rig(MeterSession::WhenFull whenFull)
        : session(&port, store, graph, {.whenFull = whenFull, .recordTime = [this] { return time; }})
    {
        QObject::connect(&session, &MeterSession::linkChanged,
                         [this](MeterSession::Link link, const QString &why) {
                             // Link values 0, 1 and 2 map to these names in order; a non-empty
                             // reason is added after a colon.
                             static const char *const names[] = {"closed", "arming", "online"};
                             std::string event = names[int(link)];
                             if (!why.isEmpty())
                                 event.append(1, ':').append(why.toStdString());
                             events.push_back(event);
                         });
        // The string records the view count at the moment of the signal. The first reading after
        // arming therefore shows "view 0", because the trend window takes the reading only after
        // this announcement.
        QObject::connect(&session, &MeterSession::readingStored, [this](const StoredReading &s) {
            // The trend window follows only after the announcement.
            events.push_back("stored " + std::to_string(s.sequence) + " #" + std::to_string(s.record.number) +
                             " " + s.record.data.toStdString() + " " + s.record.function.toStdString() + " " +
                             s.record.time.toStdString() + (s.extremes.maxChanged ? " max" : "") +
                             (s.extremes.minChanged ? " min" : "") + " view " +
                             std::to_string(store.gViewCount));
            // The signal carries the store's own record, compared here by address, not a copy.
            EXPECT_EQ(store.record(s.record.number), &s.record);
            EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(s.frame.bytes.data()), 14).size(), 14);
        });
        QObject::connect(&session, &MeterSession::storeFull, [this] { events.push_back("full"); });
        QObject::connect(&session, &MeterSession::storeEmptied, [this] { events.push_back("emptied"); });
    }

    // Appends `n` identical records; filling kCapacity - 1 makes the next stored reading the one
    // that fills the store.
    void fill(int n)
    {
        for (int i = 0; i < n; ++i)
            store.append({0, 1.0, QStringLiteral("VDC"), QStringLiteral("T"), QStringLiteral("V"),
                          QStringLiteral("1.000")});
    }

    // Returns the events so far and clears them, so each check sees only what happened since the
    // last call.
    std::vector<std::string> take() { return std::exchange(events, {}); }

    QCoreApplication &app = application();
    QString time = QStringLiteral("T"); // the record time now
    ScriptedSerialControl port;
    SharedState store;
    NoGraphWindow graph;
    MeterSession session;
    std::vector<std::string> events;
};

TEST(MeterSession, ArmsOnAQuietLineStoresWholeFramesOnlyAndAnnouncesInOrder)
{
    Rig rig(MeterSession::WhenFull::Wait);
    ASSERT_TRUE(rig.session.open(QStringLiteral("/dev/ttyUSB0")));
    EXPECT_EQ(rig.take(), (std::vector<std::string>{"arming"}));
    rig.port.buffer = "noise";
    // Bytes waiting at a tick are thrown away, and reception stays in arming.
    rig.session.watchdogTick(); // bytes waiting: thrown away, still arming
    EXPECT_TRUE(rig.take().empty());
    EXPECT_TRUE(rig.session.watchdog().isActive());
    // A tick that finds the buffer empty arms reception, and the watchdog stops.
    rig.session.watchdogTick(); // a quiet tick arms
    EXPECT_EQ(rig.take(), (std::vector<std::string>{"online"}));
    EXPECT_FALSE(rig.session.watchdog().isActive());

    rig.port.deliver(wire(1234));
    rig.port.deliver(wire(1234).left(13), 200); // a cut frame ...
    rig.port.deliver(wire(1000), 200);          // ... is dropped at the next pause
    rig.port.receive(wire(7) + wire(8));        // two frames at once: both thrown away
    rig.port.deliver(wire(500, true), 200);
    // The sequence counts only stored readings: the 28 bytes of frames 7 and 8 came as one chunk
    // and were thrown away. The first reading sets both extremes, and 0.1000 and -0.0500 each set
    // a new minimum.
    EXPECT_EQ(rig.take(), (std::vector<std::string>{"stored 1 #1 0.1234 VDC T max min view 0",
                                                    "stored 2 #2 0.1000 VDC T min view 1",
                                                    "stored 3 #3 -0.0500 VDC T min view 2"}));
    EXPECT_EQ(rig.store.gViewCount, 3);
    EXPECT_EQ(rig.session.readingsStored(), 3);

    // Restarting goes back to arming without closing the port.
    rig.session.restartReception();
    EXPECT_EQ(rig.take(), (std::vector<std::string>{"arming"}));
    // Losing the port is announced as closed, with the reason, and stops the watchdog.
    rig.port.loseLink(QStringLiteral("/dev/ttyUSB0 was unplugged"));
    EXPECT_EQ(rig.take(), (std::vector<std::string>{"closed:/dev/ttyUSB0 was unplugged"}));
    EXPECT_FALSE(rig.session.watchdog().isActive());
}

TEST(MeterSession, AFullStoreWaitsForTheProgramOrStartsAgain)
{
    {
        Rig rig(MeterSession::WhenFull::Wait);
        rig.session.open(QStringLiteral("/dev/ttyUSB0"));
        rig.session.watchdogTick();
        rig.fill(SharedState::kCapacity - 1);
        rig.take();
        rig.port.deliver(wire(1));
        rig.port.deliver(wire(2), 200); // the store is full: it waits, nothing announced
        // Reading 1 takes number 50000 and fills the store; "full" follows its announcement, and
        // reading 2 waits without being announced.
        EXPECT_EQ(rig.take(),
                  (std::vector<std::string>{"stored 1 #50000 0.0001 VDC T max min view 0", "full"}));
        rig.session.emptyStore();
        rig.port.deliver(wire(3), 200);
        // "emptied" comes first, then the waiting reading. Sequence numbers go on (2, 3) while
        // record numbers start again at 1.
        EXPECT_EQ(rig.take(), (std::vector<std::string>{"emptied", "stored 2 #1 0.0002 VDC T max view 100",
                                                        "stored 3 #2 0.0003 VDC T max view 1"}));
        EXPECT_FALSE(rig.store.gViewBrowsing);
    }
    {
        // StartAgain is driven through takeFrame directly, so no port is opened. The reading that
        // finds the store full empties it on its own, with no "full" announced.
        Rig rig(MeterSession::WhenFull::StartAgain);
        rig.fill(SharedState::kCapacity - 1);
        for (int count : {4, 5})
            rig.session.takeFrame(
                ReceivePath::Frame::fromBytes(std::span<const std::uint8_t, kMeterFrameSize>(
                    encodeMeterFrame(testframes::frame(1, 0, 1, count)))));
        EXPECT_EQ(rig.take(), (std::vector<std::string>{"stored 1 #50000 0.0004 VDC T max min view 0",
                                                        "emptied", "stored 2 #1 0.0005 VDC T max view 100"}));
    }
}

// Frames taken while the desktop's store is full wait, with their arrival
// time, and are stored in order once it has been emptied: at once up to a
// turn's share, the rest on later turns of the event loop, with frames that
// arrive meanwhile behind them. Beyond what can wait, they are counted.
class WaitingForRoom : public ::testing::Test
{
protected:
    // Leaves the store full, with reading 1 as record 50000, and clears the events, so each test
    // starts with the next frame waiting.
    void SetUp() override
    {
        rig.session.open(QStringLiteral("/dev/ttyUSB0"));
        rig.session.watchdogTick();
        rig.fill(SharedState::kCapacity - 1);
        rig.port.deliver(wire(1));
        ASSERT_TRUE(rig.store.isFull());
        rig.take();
    }

    // Sets the time the session will stamp, then delivers a frame after a 200 pause.
    void arrive(int count, const char *time)
    {
        rig.time = QString::fromLatin1(time);
        rig.port.deliver(wire(count), 200);
    }

    // Lets the event loop store the queue a turn at a time, stopping once it is drained or the
    // store is full again. The bound keeps a queue that never drains from hanging the test.
    void runTurns()
    {
        for (int i = 0; i < 100000 && rig.session.readingsWaiting() > 0 && !rig.store.isFull(); ++i)
            QCoreApplication::processEvents();
    }

    Rig rig{MeterSession::WhenFull::Wait};
};

TEST_F(WaitingForRoom, StoredInOrderWithTheirArrivalTimeAfterTheStoreIsEmptied)
{
    arrive(2, "A");
    arrive(3, "B");
    // Restarting does not empty the store; the three frames taken before and after it stay queued.
    rig.session.restartReception(); // a cancelled save: nothing emptied, reception goes on
    rig.session.watchdogTick();
    arrive(4, "C");
    EXPECT_EQ(rig.store.gRecordCount(), 50000);
    EXPECT_EQ(rig.session.readingsWaiting(), 3u);
    EXPECT_EQ(rig.take(), (std::vector<std::string>{"arming", "online"}));

    // The waiting readings must keep their arrival times A, B and C, not this one; D arrives after
    // the emptying and keeps its own.
    rig.time = QStringLiteral("now");
    rig.session.emptyStore(); // "new"
    arrive(5, "D");
    EXPECT_EQ(rig.take(), (std::vector<std::string>{"emptied", "stored 2 #1 0.0002 VDC A max view 100",
                                                    "stored 3 #2 0.0003 VDC B max view 1",
                                                    "stored 4 #3 0.0004 VDC C max view 2",
                                                    "stored 5 #4 0.0005 VDC D max view 3"}));
    EXPECT_EQ(rig.session.takeReadingsLost(), 0);
}

TEST_F(WaitingForRoom, ALongQueueGoesATurnAtATimeAndLaterFramesWaitBehindIt)
{
    for (int count = 100; count < 200; ++count)
        arrive(count, "Q");
    rig.session.emptyStore();
    // Emptying stores one turn's share at once; the other queued frames wait for later turns.
    EXPECT_EQ(rig.store.gRecordCount(), MeterSession::kWaitingPerTurn);
    arrive(7, "late");
    // A frame that arrives now joins the end of the queue instead of being stored ahead of it.
    EXPECT_EQ(rig.store.gRecordCount(), MeterSession::kWaitingPerTurn);
    runTurns();
    ASSERT_EQ(rig.store.gRecordCount(), 101);
    for (int n = 1; n <= 100; ++n)
        ASSERT_EQ(rig.store.record(n)->data, QString::number((99 + n) / 10000.0, 'f', 4)) << n;
    EXPECT_EQ(rig.store.record(101)->time, QStringLiteral("late"));
}

TEST_F(WaitingForRoom, BeyondOneStoreFramesAreCountedAndToldOnceTheRestIsStored)
{
    int told = 0;
    QObject::connect(&rig.session, &MeterSession::readingsLost, [&] { ++told; });
    // Three more frames than the queue can hold, taken while the store is full, so the last three
    // are counted as lost.
    const int sent = int(MeterSession::kWaitingCapacity) + 3;
    for (int i = 0; i < sent; ++i)
        rig.session.takeFrame(ReceivePath::Frame::fromBytes(std::span<const std::uint8_t, kMeterFrameSize>(
            encodeMeterFrame(testframes::frame(1, 0, 1, i % 9000)))));
    EXPECT_EQ(rig.session.readingsWaiting(), MeterSession::kWaitingCapacity);

    rig.session.emptyStore();
    runTurns();
    EXPECT_EQ(rig.session.readingsWaiting(), 0u);
    ASSERT_EQ(rig.store.gRecordCount(), 50000); // the store full again: its question comes next
    // Record n is the frame with i = n - 1, so record 50000 holds 49999 % 9000 = 4999, stored as
    // "0.4999".
    EXPECT_EQ(rig.store.record(50000)->data, QStringLiteral("0.4999"));
    // The loss is reported once, after the queue has drained.
    EXPECT_EQ(told, 1);
    // takeReadingsLost returns the count and resets it to zero.
    EXPECT_EQ(rig.session.takeReadingsLost(), 3);
    EXPECT_EQ(rig.session.takeReadingsLost(), 0);
}

} // namespace
