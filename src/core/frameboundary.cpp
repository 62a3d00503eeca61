#include "core/frameboundary.h"

#include <algorithm>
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
    std::vector<qint64> atPlace{arrival.quietMs};
    std::vector<qint64> elsewhere;
    int fewestBytesAtPlace = std::numeric_limits<int>::max(); // of those seen before
    for (const Seen &seen : m_seen) {
        if (seen.offset < windowStart)
            continue;
        if ((arrival.offset - seen.offset) % kFrameBytes == 0) {
            atPlace.push_back(seen.quietMs);
            fewestBytesAtPlace = std::min(fewestBytesAtPlace, seen.bytes);
        } else {
            elsewhere.push_back(seen.quietMs);
        }
    }
    if (int(atPlace.size()) < kArrivalsAtBoundary || arrival.bytes < fewestBytesAtPlace)
        return false;
    return elsewhere.empty() || clearlyLonger(median(atPlace), median(elsewhere));
}
