#pragma once

// How GoogleTest prints Qt's strings in a failure: as quoted text, UTF-8,
// with control and invisible formatting characters (word joiners, isolates,
// no-break spaces) written as \u{XXXX}, and byte arrays with every byte that
// is not printable ASCII as \xNN. Every test program includes this first.
#include <QByteArray>
#include <QString>

#include <ostream>

QT_BEGIN_NAMESPACE

inline void PrintTo(const QString &text, std::ostream *os)
{
    QString shown;
    shown.reserve(text.size() + 2);
    shown += QLatin1Char('"');
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'"' || u == u'\\') {
            shown += QLatin1Char('\\');
            shown += c;
        } else if (u < 0x20 || u == 0x7F || u == 0xA0 || c.category() == QChar::Other_Format) {
            shown += QStringLiteral("\\u{%1}").arg(static_cast<unsigned>(u), 4, 16, QLatin1Char('0'));
        } else {
            shown += c;
        }
    }
    shown += QLatin1Char('"');
    *os << shown.toStdString();
}

inline void PrintTo(const QByteArray &bytes, std::ostream *os)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string shown = "\"";
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b == '"' || b == '\\') {
            shown += '\\';
            shown += ch;
        } else if (b < 0x20 || b >= 0x7F) {
            shown += "\\x";
            shown += kHex[b >> 4];
            shown += kHex[b & 0xF];
        } else {
            shown += ch;
        }
    }
    shown += '"';
    *os << shown;
}

QT_END_NAMESPACE
