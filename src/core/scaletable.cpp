/*
 * Converts between full-scale texts and chart labels: the fixed list feeds the selector and its
 * one-step moves, lookup and displayLabels build the display chart's eight labels through rowFor,
 * graphLabels builds the graph window's seventeen, and accept and toWholeScale check typed text
 * before it becomes a scale.
 */
#include "core/scaletable.h"

#include "core/numeric.h"
#include "core/sharedstate.h"

#include <cmath>

namespace scales {

const QStringList &choices()
{
    static const QStringList list = {QStringLiteral("4000"), QStringLiteral("2000"), QStringLiteral("1000"),
                                     QStringLiteral("400"),  QStringLiteral("200"),  QStringLiteral("100"),
                                     QStringLiteral("40"),   QStringLiteral("20"),   QStringLiteral("10")};
    return list;
}

namespace {

ScaleRow rowFor(std::int32_t s)
{
    const double q = s / 4.0;
    // Quarters are taken in double, so a scale not divisible by 4 keeps its fraction: s = 10 gives
    // 10, 7.5, 5, 2.5, -2.5, -5, -7.5, -10.
    const double values[8] = {1.0 * s, 3 * q, 2 * q, q, -q, -2 * q, -3 * q, -1.0 * s};
    ScaleRow row{s, {}};
    for (int i = 0; i < 8; ++i)
        row.displayLabels[static_cast<std::size_t>(i)] = shortestDecimal(values[i]);
    return row;
}

} // namespace

ScaleRow lookup(const QString &text)
{
    const qsizetype i = choices().indexOf(text);
    return rowFor(i >= 0 ? choices()[i].toInt() : SharedState::kDefaultScale);
}

std::optional<std::int32_t> accept(const QString &text)
{
    bool ok = false;
    // toInt refuses "400.0" and "4e2", so only whole digits pass on to the 1 .. kMaxScale range
    // check.
    const int v = text.trimmed().toInt(&ok);
    if (!ok || v < 1 || v > kMaxScale)
        return std::nullopt;
    return v;
}

std::array<QString, 8> displayLabels(std::int32_t s)
{
    return rowFor(s).displayLabels;
}

std::optional<QString> smaller(const QString &text)
{
    const qsizetype i = choices().indexOf(text);
    if (i < 0)
        return text;
    // The list runs largest first, so a smaller scale is the next index; "10" is last and gives
    // nothing.
    if (i == choices().size() - 1)
        return std::nullopt;
    return choices()[i + 1];
}

std::optional<QString> larger(const QString &text)
{
    const qsizetype i = choices().indexOf(text);
    if (i < 0)
        return text;
    if (i == 0)
        return std::nullopt;
    return choices()[i - 1];
}

std::optional<std::int32_t> toWholeScale(const QString &text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    // Beyond 32 bits a scale has no defined value.
    if (!ok || !std::isfinite(v) || v >= 2147483647.5)
        return std::nullopt;
    const std::int32_t c = roundHalfEven(v);
    // Zero, negatives and text that rounds to 0, such as "0.4", are refused here.
    if (c <= 0)
        return std::nullopt;
    return c;
}

std::array<QString, 17> graphLabels(std::int32_t c)
{
    std::array<QString, 17> labels;
    labels[0] = QString::number(c);
    // The negation is done in 64 bits, so it stays defined for any 32-bit value of c.
    labels[16] = QString::number(-static_cast<std::int64_t>(c));
    for (int j = 1; j <= 7; ++j) {
        // j = 1 gives 7/8 of c, so c = 400 gives 350, 300, ... 50 and their negatives; index 8 is
        // never set and stays empty.
        const double v = static_cast<double>(c) * (8 - j) / 8;
        labels[static_cast<std::size_t>(j)] = shortestDecimal(v);
        labels[static_cast<std::size_t>(16 - j)] = shortestDecimal(-v);
    }
    return labels;
}

} // namespace scales
