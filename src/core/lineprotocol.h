#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>
#include <algorithm>
#include <cstdint>
#include <utility>

struct MeasurementRecord;

// Readings as lines of the time-series line protocol, the text every common
// time-series database takes over HTTP:
//
//   quenvo,port=/dev/quenvo-meter,function=VDC,unit=mV value=6.818,text="06.818",number=12i,over_range=false
//   1765612345123456789
//
// measurement, tags (port, function, unit, then the user's own), fields
// (value left out on over-range), and the time in nanoseconds since the epoch.
namespace lineprotocol {

// The protocol's escapes: a measurement escapes commas and spaces; tag keys,
// tag values and field keys escape commas, equals signs and spaces; a string
// field is quoted and escapes double quotes and backslashes. Appended to `out`.
void appendMeasurement(QByteArray &out, QStringView name);
void appendKey(QByteArray &out, QStringView text); // tag keys and values, field keys
void appendString(QByteArray &out, QStringView text);

// Why `text` cannot be a tag key or value read back alike by every server
// (a line end, which nothing escapes; a backslash, which servers read
// differently; a key the servers keep for themselves); empty when it can.
QString tagProblem(QStringView key, QStringView value);

// The lines of one logger run: the measurement and the tags every line
// carries are escaped once.
class LineFormat
{
public:
    using Tag = std::pair<QString, QString>;

    // `port`: the port's path, "replay" or "demo". `tags`: the user's own,
    // in order, each checked with tagProblem() beforehand.
    LineFormat(const QString &measurement, const QString &port, const QList<Tag> &tags);

    // Appends the line of one reading, with its line end. `number` is the
    // reading's number as the logs give it; `ns` the moment it was stored.
    void append(QByteArray &out, const MeasurementRecord &record, std::int64_t number, bool overRange,
                std::int64_t ns);

private:
    QByteArray m_measurement; // escaped, with the port tag
    QByteArray m_tags;        // ",key=value" of the user's tags, escaped
    // Everything before the fields, for the function and unit of the last
    // line: they change only when the meter's dial or range does.
    QString m_function;
    QString m_unit;
    QByteArray m_head;
};

// The moment a reading is stored, in nanoseconds since the epoch, never the
// same twice in a run: a reading taken within the clock's last tick gets
// the next nanosecond, so no two readings of a run overwrite each other in
// a database that keys them by time and tags.
class StoreClock
{
public:
    std::int64_t next();
    std::int64_t next(std::int64_t now) { return m_last = std::max(now, m_last + 1); }

private:
    std::int64_t m_last = 0;
};

} // namespace lineprotocol
