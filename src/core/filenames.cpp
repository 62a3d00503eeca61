/*
 * Maps file-name bytes to text and back so that any byte string survives the round trip. decode()
 * keeps valid UTF-8 sequences and turns each byte outside one into a lone low surrogate. encode()
 * turns each such lone surrogate back into its byte and UTF-8 encodes the rest. Names with nothing
 * to escape take QFile's own decodeName and encodeName.
 */
#include "core/filenames.h"

#include <QFile>

namespace filenames {
namespace {

// Byte b maps to U+DC00 + b. Only bytes 0x80 to 0xFF are ever escaped, since ASCII bytes always
// form a valid sequence.
constexpr char16_t kEscapeBase = 0xDC00;

// The length of the valid UTF-8 sequence at `at`, or 0 when the byte there
// does not start one (a stray continuation byte, an overlong form, a
// surrogate, a code point above U+10FFFF, a cut sequence).
int validSequence(const QByteArray &bytes, qsizetype at)
{
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(bytes.at(i)); };
    const unsigned char lead = byte(at);
    int length = 0;
    char32_t point = 0;
    if (lead < 0x80)
        return 1;
    // C0 and C1 are rejected because they can only start overlong two-byte forms.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        point = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        point = lead & 0x07;
    } else {
        return 0;
    }
    if (at + length > bytes.size())
        return 0;
    for (int i = 1; i < length; ++i) {
        const unsigned char next = byte(at + i);
        if ((next & 0xC0) != 0x80)
            return 0;
        point = (point << 6) | (next & 0x3F);
    }
    // The overlong test: E0 80 80 decodes to 0, below 0x800, so it is rejected and its first byte
    // is escaped.
    const char32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
        return 0;
    return length;
}

bool isEscape(char16_t unit)
{
    return unit >= kEscapeBase + 0x80 && unit <= kEscapeBase + 0xFF;
}

} // namespace

QString decode(const QByteArray &bytes)
{
    // When all bytes are valid UTF-8, nothing needs escaping.
    if (bytes.isValidUtf8())
        return QFile::decodeName(bytes);
    QString name;
    name.reserve(bytes.size());
    qsizetype runStart = 0;
    qsizetype at = 0;
    while (at < bytes.size()) {
        const int length = validSequence(bytes, at);
        if (length > 0) {
            at += length;
            continue;
        }
        // Flushes the valid run before the bad byte, then escapes that single byte. Scanning
        // resumes at the next byte, so one bad byte never swallows the bytes after it.
        name += QString::fromUtf8(bytes.constData() + runStart, at - runStart);
        name += QChar(char16_t(kEscapeBase + static_cast<unsigned char>(bytes.at(at))));
        runStart = ++at;
    }
    name += QString::fromUtf8(bytes.constData() + runStart, at - runStart);
    return name;
}

QByteArray encode(const QString &name)
{
    // A lone low surrogate is one that does not follow a high surrogate.
    const auto escapeAt = [&name](qsizetype i) {
        // A unit in U+DC80 to U+DCFF right after a high surrogate is half of a real pair, not an
        // escape.
        return isEscape(name.at(i).unicode()) && (i == 0 || !name.at(i - 1).isHighSurrogate());
    };
    qsizetype first = 0;
    while (first < name.size() && !escapeAt(first))
        ++first;
    if (first == name.size())
        return QFile::encodeName(name);
    QByteArray bytes;
    bytes.reserve(name.size() * 3);
    qsizetype runStart = 0;
    for (qsizetype i = first; i < name.size(); ++i) {
        if (!escapeAt(i))
            continue;
        bytes += QStringView(name).mid(runStart, i - runStart).toUtf8();
        // Subtracting the base gives back the original byte, 0x80 to 0xFF.
        bytes += char(name.at(i).unicode() - kEscapeBase);
        runStart = i + 1;
    }
    bytes += QStringView(name).mid(runStart).toUtf8();
    return bytes;
}

} // namespace filenames
