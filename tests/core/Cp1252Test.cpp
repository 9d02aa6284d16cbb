/*
 * Checks the conversion between Windows-1252 bytes and Unicode text in both directions.
 */
#include "core/base/Cp1252.h"

#include <gtest/gtest.h>

using namespace norvik;

TEST(Cp1252, EveryByteRoundTrips)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    // Starts as true to prove that a clean conversion resets the flag.
    bool lossy = true;
    EXPECT_EQ(Cp1252::fromUnicode(Cp1252::toUnicode(all), &lossy), all);
    EXPECT_FALSE(lossy);
}

TEST(Cp1252, KnownCharacters)
{
    EXPECT_EQ(Cp1252::toUnicode(QByteArray("\x80")), QString(QChar(0x20AC)));
    EXPECT_EQ(Cp1252::toUnicode(QByteArray("\xA6")), QString(QChar(0x00A6)));
    // The code page leaves these five bytes undefined; they map to the control characters of equal
    // value, so they survive a round trip.
    EXPECT_EQ(Cp1252::toUnicode(QByteArray("\x81\x8D\x8F\x90\x9D")),
              QString::fromUtf16(u"\u0081\u008D\u008F\u0090\u009D"));
    EXPECT_EQ(Cp1252::fromUnicode(QString::fromUtf16(u"\u20AC\u00A6")), QByteArray("\x80\xA6"));
}

TEST(Cp1252, OutsideCharactersBecomeQuestionMarks)
{
    bool lossy = false;
    // The emoji is two UTF-16 units but gives one question mark.
    EXPECT_EQ(Cp1252::fromUnicode(QString::fromUtf16(u"a\u4E2Db\U0001F600c"), &lossy), QByteArray("a?b?c"));
    EXPECT_TRUE(lossy);
}
