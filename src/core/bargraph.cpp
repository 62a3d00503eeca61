/*
 * Turns a reading into the bar's state: four scale labels, the minus sign and how many segments to
 * light.
 */
#include "core/bargraph.h"

#include "core/numeric.h"

#include <cmath>
#include <cstdlib>

BarUpdate computeBarUpdate(double fullScale, double value, bool overRange, const QLocale &locale)
{
    BarUpdate u;
    u.scaleLabels = {shortestDecimal(fullScale / 4, locale), shortestDecimal(fullScale / 2, locale),
                     shortestDecimal(fullScale / 4 * 3, locale), shortestDecimal(fullScale, locale)};
    u.minusShown = value < 0;
    if (overRange) {
        u.litThrough = kBarSegments - 1;
        return u;
    }
    if (fullScale == 0.0)
        return u;
    // Value 1.5 on full scale 4 gives 15, lighting segments 0..15; a count beyond 40 leaves the
    // segments unchanged.
    const double k = std::abs(static_cast<double>(roundHalfEven(value * 40 / fullScale)));
    if (k <= 40)
        u.litThrough = static_cast<int>(k);
    return u;
}
