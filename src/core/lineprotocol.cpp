#include "core/lineprotocol.h"

#include "core/sharedstate.h"

#include <charconv>
#include <chrono>

namespace lineprotocol {

namespace {

// Appends `text` in UTF-8 with a backslash before every character for which
// `special` holds (all of them ASCII).
template <typename Special> void appendEscaped(QByteArray &out, QStringView text, Special special)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80) { // the rare text beyond ASCII: whole, through UTF-8
            for (const char byte : text.toUtf8()) {
                if (special(byte))
                    out += '\\';
                out += byte;
            }
            return;
        }
    }
    for (const QChar c : text) {
        const char byte = char(c.unicode());
        if (special(byte))
            out += '\\';
        out += byte;
    }
}

template <typename Number> void appendNumber(QByteArray &out, Number value)
{
    char digits[32];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr - digits);
}

void appendTag(QByteArray &out, QStringView key, QStringView value)
{
    if (value.isEmpty())
        return;
    out += ',';
    appendKey(out, key);
    out += '=';
    appendKey(out, value);
}

} // namespace

void appendMeasurement(QByteArray &out, QStringView name)
{
    appendEscaped(out, name, [](char c) { return c == ',' || c == ' '; });
}

void appendKey(QByteArray &out, QStringView text)
{
    appendEscaped(out, text, [](char c) { return c == ',' || c == '=' || c == ' '; });
}

void appendString(QByteArray &out, QStringView text)
{
    out += '"';
    appendEscaped(out, text, [](char c) { return c == '"' || c == '\\'; });
    out += '"';
}

QString tagProblem(QStringView key, QStringView value)
{
    for (const QStringView text : {key, value}) {
        if (text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')))
            return QStringLiteral("a tag cannot hold a line end");
        if (text.contains(QLatin1Char('\\')))
            return QStringLiteral("a tag cannot hold a backslash (servers read it differently)");
    }
    if (key.isEmpty())
        return QStringLiteral("a tag needs a name before its '='");
    if (key.startsWith(QLatin1Char('_')) || key == QLatin1StringView("time"))
        return QStringLiteral("the tag name '%1' is kept by the servers for their own use").arg(key);
    for (const char *own : {"port", "function", "unit"}) {
        if (key == QLatin1StringView(own))
            return QStringLiteral("the tag '%1' is the logger's own").arg(key);
    }
    return {};
}

LineFormat::LineFormat(const QString &measurement, const QString &port, const QList<Tag> &tags)
{
    appendMeasurement(m_measurement, measurement);
    appendTag(m_measurement, u"port", port);
    for (const Tag &tag : tags)
        appendTag(m_tags, tag.first, tag.second);
}

void LineFormat::append(QByteArray &out, const MeasurementRecord &record, std::int64_t number, bool overRange,
                        std::int64_t ns) const
{
    out += m_measurement;
    appendTag(out, u"function", record.function);
    appendTag(out, u"unit", record.unit);
    out += m_tags;
    out += ' ';
    if (!overRange) {
        out += "value=";
        appendNumber(out, record.value);
        out += ',';
    }
    out += "text=";
    appendString(out, record.data);
    out += ",number=";
    appendNumber(out, number);
    out += overRange ? "i,over_range=true " : "i,over_range=false ";
    appendNumber(out, ns);
    out += '\n';
}

std::int64_t StoreClock::next()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return next(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
}

} // namespace lineprotocol
