/*
 * Two helpers. One rounds a double to int32 with ties to even, saturating at the type's bounds.
 * The other prints a double as the shortest decimal without trailing zeros, using the locale's
 * decimal point.
 */
#include "core/numeric.h"

#include <cmath>
#include <limits>

std::int32_t roundHalfEven(double value)
{
    // NaN has no integer value and gives 0.
    if (std::isnan(value))
        return 0;
    constexpr double lo = std::numeric_limits<std::int32_t>::min();
    constexpr double hi = std::numeric_limits<std::int32_t>::max();
    // Out-of-range values saturate; for example, 3e9 gives INT32_MAX.
    if (value <= lo)
        return std::numeric_limits<std::int32_t>::min();
    if (value >= hi)
        return std::numeric_limits<std::int32_t>::max();
    // nearbyint follows the current rounding mode, which is to-nearest-even.
    return static_cast<std::int32_t>(std::nearbyint(value));
}

QString shortestDecimal(double value, const QLocale &locale)
{
    // Both 0.0 and -0.0 compare equal here, so neither prints as "-0".
    if (value == 0.0)
        return QStringLiteral("0");
    QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
        // Only the decimal point is localized; no group separators are added.
        if (locale.decimalPoint() != QStringLiteral("."))
            text.replace(QLatin1Char('.'), locale.decimalPoint());
    }
    return text;
}
