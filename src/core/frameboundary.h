#pragma once

#include <QtGlobal>

#include <cstdint>
#include <deque>

// Finds where frames begin in a stream that is already flowing. Frames carry
// no marker; what marks a boundary is the way bytes come: each arrival
// (the bytes one read brings) starts at some place within a frame, and the
// pauses before arrivals that start at the boundary are longer than any
// pause inside a frame. Written whole, every frame is one arrival, and all
// arrivals start at the same place.
//
// Fed every arrival in order, it answers whether the arrival starts a frame.
// Whole frames: when at least three arrivals of the last six frames' worth of
// bytes started at this one place, none elsewhere, and this one brings no
// fewer bytes than they did (a stray byte does not start a frame). Frames in
// pieces: when an arrival started at this place in nearly every one of the
// last six frames, and the pauses before them were typically (by the median,
// so that a read held up now and then decides nothing) clearly longer than
// those elsewhere and longer than at any other place seen as often. A stream
// where no place stands out so plainly (bytes evenly spaced, a pause inside a
// frame as long as the one between frames) gets no answer rather than a wrong
// one: a frame taken from the wrong place would be read as a reading; the
// watchdog's quiet tick is left to arm it.
class FrameBoundary
{
public:
    static constexpr int kFrameBytes = 14;
    static constexpr int kWindowFrames = 6;
    static constexpr int kArrivalsAtBoundary = 3; // of whole frames

    // One arrival of `bytes` after `quietMs` of silence on the line. True when
    // it starts a frame.
    bool arrival(int bytes, qint64 quietMs);
    // Forgets what was seen: the next arrivals are counted from their own start.
    void reset();

private:
    struct Seen
    {
        std::int64_t offset; // bytes of the stream before the arrival
        qint64 quietMs;
        int bytes;
    };
    bool startsFrame(const Seen &arrival) const;

    std::deque<Seen> m_seen; // the arrivals of the last window, oldest first
    std::int64_t m_offset = 0;
};
