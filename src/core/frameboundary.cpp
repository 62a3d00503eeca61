#include "core/frameboundary.h"

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

namespace {

// How much longer a pause at the boundary must be than every pause inside a
// frame: twice as long and 2 ms more, so that timer jitter of a millisecond
// or two never decides.
bool clearlyLonger(qint64 boundary, qint64 inside)
{
    return boundary > 2 * inside + 2;
}

qint64 median(std::vector<qint64> &values)
{
    const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// About one byte's time on the line at 2400 baud.
constexpr qint64 kByteTimeMs = 4;

} // namespace

bool FrameBoundary::arrival(int bytes, qint64 quietMs)
{
    if (bytes <= 0)
        return false;
    const Seen seen{m_offset, std::max<qint64>(quietMs, 0), bytes};
    const bool starts = startsFrame(seen);
    m_seen.push_back(seen);
    m_offset += bytes;
    const std::int64_t windowStart = m_offset - kWindowFrames * kFrameBytes;
    while (m_seen.size() > 1 && m_seen[1].offset <= windowStart)
        m_seen.pop_front();
    return starts;
}

void FrameBoundary::reset()
{
    m_seen.clear();
    m_offset = 0;
}

bool FrameBoundary::startsFrame(const Seen &arrival) const
{
    const std::int64_t windowStart = arrival.offset - kWindowFrames * kFrameBytes;
    std::array<std::vector<qint64>, kFrameBytes> byPlace; // pauses by place, relative to this arrival
    std::vector<qint64> elsewhere;
    byPlace[0].push_back(arrival.quietMs);
    int fewestBytesAtPlace = std::numeric_limits<int>::max(); // of those seen before
    for (const Seen &seen : m_seen) {
        if (seen.offset < windowStart)
            continue;
        const auto place = std::size_t((arrival.offset - seen.offset) % kFrameBytes);
        byPlace[place].push_back(seen.quietMs);
        if (place == 0)
            fewestBytesAtPlace = std::min(fewestBytesAtPlace, seen.bytes);
        else
            elsewhere.push_back(seen.quietMs);
    }
    if (arrival.bytes < fewestBytesAtPlace)
        return false;
    if (elsewhere.empty()) // whole frames: each arrival starts one
        return int(byPlace[0].size()) >= kArrivalsAtBoundary;
    // Frames in pieces: a pause at this place in nearly every frame of the
    // window, typically clearly longer than the pauses elsewhere and longer
    // than at any other place that is seen often.
    if (int(byPlace[0].size()) < kWindowFrames)
        return false;
    const qint64 here = median(byPlace[0]);
    if (!clearlyLonger(here, median(elsewhere)))
        return false;
    return std::all_of(byPlace.begin() + 1, byPlace.end(), [&](std::vector<qint64> &other) {
        return int(other.size()) < kArrivalsAtBoundary || here > median(other) + kByteTimeMs;
    });
}
