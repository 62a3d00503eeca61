/*
 * Fills a MeterFrame's fields for tests, narrowing each int with static_cast, so a count of 70000
 * wraps to 4464 instead of failing.
 */
#pragma once

// Builds a frame's fields for tests.
#include "core/meterframe.h"

#include <cstdint>

namespace testframes {

inline MeterFrame frame(int function, int subMode, int range, int count, bool negative = false,
                        bool acPlusDc = false)
{
    MeterFrame f;
    f.functionCode = static_cast<std::uint8_t>(function);
    f.subMode = static_cast<std::uint8_t>(subMode);
    f.rangeIndex = static_cast<std::uint8_t>(range);
    f.displayCount = static_cast<std::uint16_t>(count);
    f.negative = negative;
    f.acPlusDc = acPlusDc;
    return f;
}

} // namespace testframes
