#pragma once

#include "core/sharedstate.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

// Figures of a run of readings: per group of readings with the same function
// caption and unit (V and mV are two groups), the count, mean, sample
// standard deviation (n - 1), the extremes with their reading numbers and
// time texts, peak-to-peak, the time span and the readings per minute.
// Over-range readings (the text ".OL", whose value is only the range's clamp)
// are counted apart and never enter the figures; they do count for the time
// span and the rate, which say when and how fast the group was read.
namespace stats {

// One group. The mean and the spread are kept as a running mean and sum of
// squared deviations (Welford) of the values less the group's first value,
// so that a large offset costs no precision (1e9 + 4, 7, 13, 16 gives a
// variance of 30 exactly) and equal values give a deviation of exactly 0.
struct Figures
{
    QString function;
    QString unit;
    std::int64_t count = 0;     // readings in the figures
    std::int64_t overRange = 0; // readings on over-range, left out
    double min = 0.0;           // valid when count > 0
    double max = 0.0;
    std::int64_t minNumber = 0; // the first reading that showed the extreme
    std::int64_t maxNumber = 0;
    QString minTime;
    QString maxTime;
    QString firstTime; // the group's first and last readings, over-range included
    QString lastTime;
    std::int64_t firstMs = 0; // their arrival, ms since the epoch
    std::int64_t lastMs = 0;
    int decimals = 0; // the most digits after the point among the texts shown

    // Takes one reading. `text` is the reading as shown ("12.34", ".OL").
    void add(double value, const QString &text, std::int64_t number, const QString &time, std::int64_t ms);

    std::optional<double> mean() const;
    // Sample standard deviation; none below two readings.
    std::optional<double> sd() const;
    std::optional<double> variance() const;
    std::optional<double> p2p() const;
    // From the first reading to the last, in seconds.
    double spanSeconds() const { return double(lastMs - firstMs) / 1000.0; }
    // Readings (over-range included) per minute over the span; none for a
    // span of 0.
    std::optional<double> perMinute() const;

private:
    double m_offset = 0.0; // the first value in the figures
    double m_mean = 0.0;   // of value - m_offset
    double m_m2 = 0.0;     // sum of squared deviations from the mean
};

bool isOverRange(const QString &text);

// Groups in the order they first appeared.
using Groups = std::vector<Figures>;

// The figures of the readings [first, first + count) of the store, as the
// charts' page shows them. `arrivals` gives each record's arrival (ms) by
// number; nullptr takes 0 for all.
Groups pageFigures(const SharedState &store, std::int32_t first, std::int32_t count,
                   const std::vector<std::int64_t> *arrivals = nullptr);

// The whole log: every reading taken in O(1) (the newest reading's group is
// remembered; another is looked up among the few groups a meter has), with
// each reading's arrival kept by its number for pageFigures().
class Statistics
{
public:
    Statistics();

    // `record.number` numbers the reading; `ms` is its arrival.
    void add(const MeasurementRecord &record, std::int64_t ms);
    void clear();

    const Groups &groups() const { return m_groups; }
    // The group of the newest reading, or nullptr.
    const Figures *newest() const { return m_newest < 0 ? nullptr : &m_groups[std::size_t(m_newest)]; }
    std::int64_t readings() const { return m_readings; }
    // Arrivals by record number - 1, for the numbers 1 .. SharedState::kCapacity.
    const std::vector<std::int64_t> &arrivals() const { return m_arrivals; }

    // The page the charts show (the trend window of `store`).
    Groups page(const SharedState &store) const;

private:
    Groups m_groups;
    std::vector<std::int64_t> m_arrivals;
    std::int64_t m_newest = -1;
    std::int64_t m_readings = 0;
};

// The newest group first, then the others in their order.
Groups newestFirst(const Groups &groups, const Figures *newest);

// A number as the figures show it: fixed with `decimals` digits, "-" for none.
QString numberText(std::optional<double> v, int decimals);
// A time span as "h:mm:ss", to the nearest second.
QString spanText(double seconds);

// A table a person reads: one row per group, columns aligned, a header line.
QString table(const Groups &groups);
// One JSON object per group, in an array: function, unit, count, mean, sd,
// min, min_number, max, max_number, p2p, over_range, first_time, last_time
// (null for a figure the group does not have).
QByteArray json(const Groups &groups);

} // namespace stats
