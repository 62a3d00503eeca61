/*
 * Builds figures per group of readings and formats them. Figures::add folds each reading into its
 * group's counts, extremes, times and a Welford mean and spread kept relative to the first value;
 * groupOf finds a group by function and unit or appends one. Statistics keeps the whole log's
 * groups and each record's arrival, while pageFigures rebuilds groups for a range of the store.
 * newestFirst reorders groups, and table and json turn them into text.
 */
#include "core/statistics.h"

#include "core/reading.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace stats {

bool isOverRange(const QString &text)
{
    return text == kOverRangeText;
}

namespace {

int decimalsOf(const QString &text)
{
    // Digits after the first point: "12.340" gives 6 - 2 - 1 = 3, "12" gives 0.
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    return point < 0 ? 0 : int(text.size() - point - 1);
}

} // namespace

void Figures::add(double value, const QString &text, std::int64_t number, const QString &time,
                  std::int64_t ms)
{
    // The group's first reading, over-range included, starts the time span.
    if (count + overRange == 0) {
        firstTime = time;
        firstMs = ms;
    }
    lastTime = time;
    lastMs = ms;
    // An over-range reading only moves the span and its own count; its clamp value and the digits
    // of ".OL" stay out.
    if (isOverRange(text)) {
        ++overRange;
        return;
    }
    decimals = std::max(decimals, decimalsOf(text));
    if (count == 0) {
        // The first counted value becomes the offset, so the running mean and m2 work on value -
        // offset and start from x = 0.
        m_offset = value;
        min = max = value;
        minNumber = maxNumber = number;
        minTime = maxTime = time;
    } else if (value < min) {
        min = value;
        minNumber = number;
        minTime = time;
    } else if (value > max) {
        max = value;
        maxNumber = number;
        maxTime = time;
    }
    ++count;
    // Welford step: values 4, 7 give x = 0, 3; the second step has delta 3, mean 1.5, m2 = 3 * 1.5
    // = 4.5, so variance() gives 4.5.
    const double x = value - m_offset;
    const double delta = x - m_mean;
    m_mean += delta / double(count);
    m_m2 += delta * (x - m_mean);
}

std::optional<double> Figures::mean() const
{
    if (count == 0)
        return std::nullopt;
    return m_offset + m_mean;
}

std::optional<double> Figures::variance() const
{
    if (count < 2)
        return std::nullopt;
    // The clamp keeps a rounding residue below zero from giving a negative variance.
    return std::max(0.0, m_m2) / double(count - 1);
}

std::optional<double> Figures::sd() const
{
    const auto v = variance();
    if (!v)
        return std::nullopt;
    return std::sqrt(*v);
}

std::optional<double> Figures::p2p() const
{
    if (count == 0)
        return std::nullopt;
    return max - min;
}

std::optional<double> Figures::perMinute() const
{
    const std::int64_t readings = count + overRange;
    // At least two readings and a positive span are needed: 3 readings over 60000 ms give (3 - 1)
    // * 60000 / 60000 = 2 per minute.
    if (readings < 2 || lastMs <= firstMs)
        return std::nullopt;
    return double(readings - 1) * 60000.0 / double(lastMs - firstMs);
}

namespace {

// The group of a reading: the remembered one when it matches, else looked
// up, else a new one.
std::int64_t groupOf(Groups &groups, std::int64_t remembered, const QString &function, const QString &unit)
{
    auto matches = [&](const Figures &f) { return f.unit == unit && f.function == function; };
    // Consecutive readings mostly share a group, so the remembered index is tried before the
    // linear scan.
    if (remembered >= 0 && matches(groups[std::size_t(remembered)]))
        return remembered;
    for (std::size_t i = 0; i < groups.size(); ++i)
        if (matches(groups[i]))
            return std::int64_t(i);
    Figures fresh;
    fresh.function = function;
    fresh.unit = unit;
    groups.push_back(std::move(fresh));
    return std::int64_t(groups.size() - 1);
}

} // namespace

Groups pageFigures(const SharedState &store, std::int32_t first, std::int32_t count,
                   const std::vector<std::int64_t> *arrivals)
{
    Groups groups;
    std::int64_t group = -1;
    // The range is clipped to the valid records: first 101, count 100 with 150 records stops at
    // 150.
    const std::int32_t last = std::min(first + count - 1, store.gRecordCount());
    for (std::int32_t n = std::max(first, 1); n <= last; ++n) {
        const MeasurementRecord &r = *store.record(n);
        group = groupOf(groups, group, r.function, r.unit);
        // The arrival for record n sits at index n - 1; a shorter or absent vector gives 0.
        const std::int64_t ms =
            arrivals && std::size_t(n) <= arrivals->size() ? (*arrivals)[std::size_t(n - 1)] : 0;
        groups[std::size_t(group)].add(r.value, r.data, n, r.time, ms);
    }
    return groups;
}

Statistics::Statistics() : m_arrivals(std::size_t(SharedState::kCapacity), 0) {}

void Statistics::add(const MeasurementRecord &record, std::int64_t ms)
{
    // The newest group's index is remembered for the next add's quick match.
    m_newest = groupOf(m_groups, m_newest, record.function, record.unit);
    m_groups[std::size_t(m_newest)].add(record.value, record.data, record.number, record.time, ms);
    // Numbers outside 1 .. kCapacity are left out of the arrivals but still enter the groups.
    if (record.number >= 1 && record.number <= SharedState::kCapacity)
        m_arrivals[std::size_t(record.number - 1)] = ms;
    ++m_readings;
}

void Statistics::clear()
{
    // m_arrivals is kept as it is; add overwrites each entry when its number is taken again.
    m_groups.clear();
    m_newest = -1;
    m_readings = 0;
}

Groups Statistics::page(const SharedState &store) const
{
    return pageFigures(store, store.gViewStart, store.gViewCount, &m_arrivals);
}

Groups newestFirst(const Groups &groups, const Figures *newest)
{
    Groups ordered;
    ordered.reserve(groups.size());
    // Groups are matched by function and unit, not by address, so newest may come from another
    // Groups, such as the whole log's when a page is ordered.
    const auto same = [newest](const Figures &f) {
        return newest && f.function == newest->function && f.unit == newest->unit;
    };
    for (const Figures &f : groups)
        if (same(f))
            ordered.push_back(f);
    for (const Figures &f : groups)
        if (!same(f))
            ordered.push_back(f);
    return ordered;
}

QString numberText(std::optional<double> v, int decimals)
{
    // Absent and non-finite values both show as "-".
    if (!v || !std::isfinite(*v))
        return QStringLiteral("-");
    QString text = QString::number(*v, 'f', decimals);
    // No "-0.000": a rounded zero is shown unsigned.
    if (text.startsWith(QLatin1Char('-')) &&
        std::none_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'1' && c <= u'9'; }))
        text.remove(0, 1);
    return text;
}

QString spanText(double seconds)
{
    // The span is rounded to whole seconds first: 3725.4 gives 3725, shown as 1:02:05.
    const auto whole = std::int64_t(std::llround(seconds));
    return QStringLiteral("%1:%2:%3")
        .arg(whole / 3600)
        .arg(whole / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(whole % 60, 2, 10, QLatin1Char('0'));
}

namespace {

QString numberedText(std::optional<double> v, int decimals, std::int64_t number)
{
    if (!v)
        return QStringLiteral("-");
    return QStringLiteral("%1 (#%2)").arg(numberText(v, decimals)).arg(number);
}

} // namespace

QString table(const Groups &groups)
{
    const QStringList header{QStringLiteral("FUNCTION"), QStringLiteral("UNIT"), QStringLiteral("COUNT"),
                             QStringLiteral("MEAN"),     QStringLiteral("SD"),   QStringLiteral("MIN"),
                             QStringLiteral("MAX"),      QStringLiteral("P2P"),  QStringLiteral("OVER"),
                             QStringLiteral("SPAN"),     QStringLiteral("/MIN")};
    std::vector<QStringList> rows{header};
    for (const Figures &f : groups) {
        // Min and max hold nothing until a value is counted, so a group of only over-range
        // readings shows "-" for both.
        const auto min = f.count ? std::optional<double>(f.min) : std::nullopt;
        const auto max = f.count ? std::optional<double>(f.max) : std::nullopt;
        // Mean and SD get one digit more than the most precise reading shown; P2P keeps the
        // readings' own digits.
        rows.push_back({f.function.isEmpty() ? QStringLiteral("-") : f.function,
                        f.unit.isEmpty() ? QStringLiteral("-") : f.unit, QString::number(f.count),
                        numberText(f.mean(), f.decimals + 1), numberText(f.sd(), f.decimals + 1),
                        numberedText(min, f.decimals, f.minNumber),
                        numberedText(max, f.decimals, f.maxNumber), numberText(f.p2p(), f.decimals),
                        QString::number(f.overRange), spanText(f.spanSeconds()),
                        numberText(f.perMinute(), 1)});
    }
    // Each column is as wide as its widest cell, header included.
    std::vector<qsizetype> widths(header.size(), 0);
    for (const QStringList &row : rows)
        for (qsizetype c = 0; c < row.size(); ++c)
            widths[std::size_t(c)] = std::max(widths[std::size_t(c)], row[c].size());
    QString out;
    for (const QStringList &row : rows) {
        QString line;
        for (qsizetype c = 0; c < row.size(); ++c) {
            if (c > 0)
                line += QStringLiteral("  ");
            // Names to the left, figures to the right.
            line += c < 2 ? row[c].leftJustified(widths[std::size_t(c)])
                          : row[c].rightJustified(widths[std::size_t(c)]);
        }
        while (line.endsWith(QLatin1Char(' ')))
            line.chop(1);
        out += line + QLatin1Char('\n');
    }
    return out;
}

QByteArray json(const Groups &groups)
{
    // An absent or non-finite figure becomes null, since JSON has no NaN or infinity.
    const auto number = [](std::optional<double> v) {
        return v && std::isfinite(*v) ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
    };
    QJsonArray array;
    for (const Figures &f : groups) {
        const bool any = f.count > 0;
        QJsonObject o;
        o.insert(QStringLiteral("function"), f.function);
        o.insert(QStringLiteral("unit"), f.unit);
        o.insert(QStringLiteral("count"), qint64(f.count));
        o.insert(QStringLiteral("mean"), number(f.mean()));
        o.insert(QStringLiteral("sd"), number(f.sd()));
        // Min, max and their numbers are written only when the group has counted values; otherwise
        // they are null.
        o.insert(QStringLiteral("min"), any ? QJsonValue(f.min) : QJsonValue(QJsonValue::Null));
        o.insert(QStringLiteral("min_number"),
                 any ? QJsonValue(qint64(f.minNumber)) : QJsonValue(QJsonValue::Null));
        o.insert(QStringLiteral("max"), any ? QJsonValue(f.max) : QJsonValue(QJsonValue::Null));
        o.insert(QStringLiteral("max_number"),
                 any ? QJsonValue(qint64(f.maxNumber)) : QJsonValue(QJsonValue::Null));
        o.insert(QStringLiteral("p2p"), number(f.p2p()));
        o.insert(QStringLiteral("over_range"), qint64(f.overRange));
        o.insert(QStringLiteral("first_time"), f.firstTime);
        o.insert(QStringLiteral("last_time"), f.lastTime);
        array.append(o);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

} // namespace stats
