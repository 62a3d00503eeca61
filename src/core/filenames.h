#pragma once

#include <QByteArray>
#include <QString>

// File names as the system holds them: bytes, which need not be UTF-8. A
// name is kept as text with every byte that is not part of a valid UTF-8
// sequence turned into the lone surrogate U+DC00 + byte (U+DC80 to U+DCFF,
// which no valid UTF-8 decodes to), so that encode(decode(bytes)) == bytes
// for every name. Names that are valid UTF-8 give the same text and bytes as
// QFile::decodeName() and QFile::encodeName().
namespace filenames {

QString decode(const QByteArray &bytes);
QByteArray encode(const QString &name);

} // namespace filenames
