#include "core/filenames.h"

#include <QFile>
#include <gtest/gtest.h>

// Every byte sequence comes back as it was; valid UTF-8 reads as Qt reads it.
TEST(FileNames, EveryNameRoundTripsByteForByte)
{
    const QByteArray names[] = {
        "plain.csv",
        "\xce\xa9-ohm.txt",          // valid two-byte sequence
        "x\xff\xfe.csv",             // bytes that never start a sequence
        "cut\xe2\x82",               // a sequence cut off at the end
        "\xc0\xaf overlong",         // an overlong form of '/'
        "\xed\xa0\x80 surrogate",    // an encoded surrogate
        "\xf4\x90\x80\x80 too high", // above U+10FFFF
        "\xf0\x9f\x98\x80 emoji\x80",
    };
    for (const QByteArray &name : names) {
        SCOPED_TRACE(name.toHex().toStdString());
        const QString text = filenames::decode(name);
        EXPECT_EQ(filenames::encode(text), name);
        if (name.isValidUtf8()) {
            EXPECT_EQ(text, QFile::decodeName(name));
        }
    }
    // Text with a real surrogate pair is not mistaken for escaped bytes.
    const QString pair = QString::fromUtf8("\xf0\x9f\x98\x80");
    EXPECT_EQ(filenames::encode(pair), QByteArray("\xf0\x9f\x98\x80"));
}
