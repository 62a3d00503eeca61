/*
 * Turns readings into lines of the line protocol that time-series servers read. LineFormat escapes
 * the measurement, port and user tags once, and caches a head made of measurement, port, function,
 * unit and tags. It rebuilds that head only when a record's function or unit differs from the
 * previous record's. append then writes the value, text, number and over_range fields and the time
 * in nanoseconds, mostly through one stack buffer. tagProblem refuses user tags that could not be
 * written as they are.
 */
#include "core/lineprotocol.h"

#include "core/sharedstate.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <string_view>

namespace lineprotocol {

namespace {

// Appends `text` in UTF-8 with a backslash before every character for which
// `special` holds (all of them ASCII), in one append: lines are made for
// every reading, a million a second in a replay.
template <typename Special> void appendEscaped(QByteArray &out, QStringView text, Special special)
{
    // The first pass counts escapes, so the output grows once. Any non-ASCII character switches to
    // escaping the UTF-8 bytes instead. That works because every byte of a multi-byte UTF-8
    // sequence is 0x80 or above and cannot match an ASCII special.
    qsizetype escapes = 0;
    for (const QChar c : text) {
        if (c.unicode() >= 0x80) { // the rare text beyond ASCII: through UTF-8
            QByteArray escaped;
            for (const char byte : text.toUtf8()) {
                if (special(byte))
                    escaped += '\\';
                escaped += byte;
            }
            out += escaped;
            return;
        }
        escapes += special(char(c.unicode())) ? 1 : 0;
    }
    const qsizetype start = out.size();
    out.resize(start + text.size() + escapes);
    char *to = out.data() + start;
    for (const QChar c : text) {
        const char byte = char(c.unicode());
        if (special(byte))
            *to++ = '\\';
        *to++ = byte;
    }
}

void appendTag(QByteArray &out, QStringView key, QStringView value)
{
    // An empty value drops the whole tag, key included, so an empty port, function or unit leaves
    // no tag. Keys and values are both escaped as keys.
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
    // Line ends and backslashes are refused outright rather than escaped, and are checked in both
    // key and value. The remaining checks apply to the key only.
    for (const QStringView text : {key, value}) {
        if (text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')))
            return QStringLiteral("a tag cannot hold a line end");
        if (text.contains(QLatin1Char('\\')))
            return QStringLiteral("a tag cannot hold a backslash (servers read it differently)");
    }
    if (key.isEmpty())
        return QStringLiteral("a tag needs a name before its '='");
    if (key.trimmed() != key)
        return QStringLiteral("a tag's name cannot start or end with a blank (write KEY=VALUE)");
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
    // m_measurement holds the measurement and port tag; m_tags holds the user tags, both escaped
    // already.
    appendMeasurement(m_measurement, measurement);
    appendTag(m_measurement, u"port", port);
    for (const Tag &tag : tags)
        appendTag(m_tags, tag.first, tag.second);
}

void LineFormat::append(QByteArray &out, const MeasurementRecord &record, std::int64_t number, bool overRange,
                        std::int64_t ns)
{
    // Rebuilt on the first call, and whenever function or unit differ from the previous record's.
    if (m_head.isEmpty() || record.function != m_function || record.unit != m_unit) {
        m_function = record.function;
        m_unit = record.unit;
        m_head.resize(0); // into the room it has
        m_head += m_measurement;
        appendTag(m_head, u"function", m_function);
        appendTag(m_head, u"unit", m_unit);
        m_head += m_tags;
        m_head += ' ';
    }
    out += m_head;
    // The fields and the time go in with one append (a line a reading, a
    // million a second in a replay); numbers take at most 24 characters.
    char fields[160];
    char *to = fields;
    const auto put = [&to](std::string_view text) { to = std::copy(text.begin(), text.end(), to); };
    // Over range, the value field is left out and the text field comes first.
    if (!overRange) {
        put("value=");
        to = std::to_chars(to, to + 24, record.value).ptr;
        put(",text=");
    } else {
        put("text=");
    }
    // The reading text: a few ASCII characters, none to escape, as a rule.
    const QString &text = record.data;
    const bool plain = text.size() <= 32 && std::all_of(text.begin(), text.end(), [](QChar c) {
                           return c.unicode() < 0x80 && c != QLatin1Char('"') && c != QLatin1Char('\\');
                       });
    if (plain) {
        *to++ = '"';
        to = std::transform(text.begin(), text.end(), to, [](QChar c) { return char(c.unicode()); });
        *to++ = '"';
    } else {
        // The fields made so far are flushed, appendString escapes the text, and the buffer is
        // filled again from its start.
        out.append(fields, to - fields);
        to = fields;
        appendString(out, text);
    }
    put(",number=");
    to = std::to_chars(to, to + 24, number).ptr;
    // The 'i' marks number as an integer field, and the space before the time ends the fields.
    put(overRange ? "i,over_range=true " : "i,over_range=false ");
    to = std::to_chars(to, to + 24, ns).ptr;
    *to++ = '\n';
    out.append(fields, to - fields);
}

std::int64_t StoreClock::next()
{
    // Nanoseconds since the system clock's epoch.
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return next(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
}

} // namespace lineprotocol
