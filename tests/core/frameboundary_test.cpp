// Where a flowing stream's frames begin, from the way its bytes arrive.
#include "core/frameboundary.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Arrival
{
    int bytes;
    qint64 quietMs;
};

// A stream of frames, each cut into `pieces` (byte counts adding up to 14)
// with the pause before each piece; the stream is joined `skip` bytes into
// its first frame. Returns the arrivals and, for each, whether it starts a frame.
struct Stream
{
    std::vector<Arrival> arrivals;
    std::vector<bool> atStart;
};

Stream frames(int count, const std::vector<Arrival> &pieces, int skip = 0)
{
    Stream s;
    for (int f = 0; f < count; ++f) {
        int at = 0;
        for (const Arrival &p : pieces) {
            if (f > 0 || at >= skip) {
                s.arrivals.push_back(p);
                s.atStart.push_back(at == 0);
            }
            at += p.bytes;
        }
    }
    return s;
}

std::vector<Arrival> bytePaced(qint64 insideMs, qint64 pauseMs)
{
    std::vector<Arrival> pieces(FrameBoundary::kFrameBytes, Arrival{1, insideMs});
    pieces.front().quietMs = pauseMs;
    return pieces;
}

// Byte-paced with pauses of three byte-times and some jitter: bytes `inside`
// to `inside` + 2 ms apart, now and then one held up to `held` ms, pauses 16
// to 20 ms.
Stream jitteredBytePaced(int count, int skip, qint64 inside, qint64 held)
{
    Stream s = frames(count, bytePaced(0, 0), skip);
    unsigned r = 12345;
    for (std::size_t i = 0; i < s.arrivals.size(); ++i) {
        r = r * 1103515245u + 12345u;
        const unsigned x = (r >> 16) % 100;
        s.arrivals[i].quietMs = s.atStart[i] ? 16 + x % 5 : (x < 5 ? held : inside + x % 3);
    }
    return s;
}

} // namespace

// Every answer falls on a frame's start; streams with a rhythm are answered
// within a few frames, streams without one never.
TEST(FrameBoundary, AnswersOnlyAtAFramesStart)
{
    struct Case
    {
        const char *name;
        Stream stream;
        int firstAnswerBy; // arrival index; -1: never answered
    };
    Stream merged = frames(8, {{14, 2}});
    merged.arrivals[3] = {28, 1}; // two frames read together
    merged.arrivals.erase(merged.arrivals.begin() + 4);
    merged.atStart.erase(merged.atStart.begin() + 4);
    const Case cases[] = {
        {"whole frames, 500 a second", frames(6, {{14, 2}}), 2},
        {"whole frames, read back to back", frames(6, {{14, 0}}), 2},
        {"two frames read as one", merged, 2},
        {"byte-paced, pause of 3 byte-times, joined mid-frame", frames(10, bytePaced(4, 17), 5), 9 + 5 * 14},
        {"byte-paced with 2 ms of jitter", jitteredBytePaced(10, 9, 3, 5), 5 + 5 * 14},
        {"a receiver's chunks, 340 ms apart", frames(10, {{4, 340}, {4, 17}, {3, 17}, {3, 13}}, 4),
         3 + 5 * 4},
        {"chunks with a longer pause inside than between", frames(10, {{4, 13}, {4, 17}, {3, 17}, {3, 13}}),
         -1},
        {"evenly spaced bytes", frames(10, bytePaced(4, 4)), -1},
        {"pause not clearly longer", frames(10, bytePaced(6, 13)), -1},
        {"byte-paced, bytes now and then held up", jitteredBytePaced(12, 9, 3, 14), 5 + 7 * 14},
        {"byte-paced, bytes held up as long as the pause", jitteredBytePaced(12, 9, 14, 14), -1},
    };
    for (const Case &c : cases) {
        FrameBoundary boundary;
        int first = -1;
        for (std::size_t i = 0; i < c.stream.arrivals.size(); ++i) {
            if (!boundary.arrival(c.stream.arrivals[i].bytes, c.stream.arrivals[i].quietMs))
                continue;
            EXPECT_TRUE(c.stream.atStart[i]) << c.name << ": answered inside a frame at arrival " << i;
            if (first < 0)
                first = int(i);
        }
        if (c.firstAnswerBy < 0)
            EXPECT_EQ(first, -1) << c.name;
        else
            EXPECT_TRUE(first >= 0 && first <= c.firstAnswerBy) << c.name << ": first answer at " << first;
    }
}

// A stray byte shifts the rhythm: no answer while its pause stands out in
// the window; reset forgets what was seen.
TEST(FrameBoundary, AStrayByteOrAResetStartsTheCountAgain)
{
    const auto wholeFramesUntilAnswer = [](FrameBoundary &boundary) {
        for (int n = 1; n <= 20; ++n)
            if (boundary.arrival(14, 2))
                return n;
        return 0;
    };
    FrameBoundary boundary;
    EXPECT_EQ(wholeFramesUntilAnswer(boundary), 3);
    EXPECT_FALSE(boundary.arrival(1, 50)); // the stray byte
    EXPECT_EQ(wholeFramesUntilAnswer(boundary), FrameBoundary::kWindowFrames + 1);
    boundary.reset();
    EXPECT_EQ(wholeFramesUntilAnswer(boundary), 3);
    EXPECT_FALSE(boundary.arrival(0, 2));
}
