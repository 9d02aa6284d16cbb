/*
 * Tests how a TRxTx reply is read: by name with GetValue and GetStat, or row by row with Find,
 * NextLine, ParseLine and Field. The row calls share CurrentIndex: Find and NextLine move it, and
 * ParseLine splits the line it stands on, so it must run before Field.
 */
#include "core/base/RxTx.h"

#include <gtest/gtest.h>

using namespace norvik;

namespace {

TRxTx reply(QByteArrayList lines)
{
    TRxTx r;
    r.ReplyLines = std::move(lines);
    return r;
}

TEST(RxTx, GetValue)
{
    TRxTx r = reply({"XSTAT\xA6" "BAD", "NUMBER\xA6" "000123", "NAME", "STAT\xA6OK\xA6" "15"});
    EXPECT_EQ(r.GetValue("NUMBER"), "000123");
    EXPECT_EQ(r.GetValue("NAME"), "NAME");   // no bar: the whole line
    EXPECT_EQ(r.GetValue("number"), "");     // case counts
    EXPECT_EQ(r.GetValue("MISSING"), "");
    EXPECT_EQ(r.GetStat(), "OK\xA6" "15");   // XSTAT is not a match

    EXPECT_EQ(reply({"STAT\xA6"}).GetStat(), "");
    // Only the start of the line is compared, so STAT also matches STATUS, and the value follows
    // the first bar.
    EXPECT_EQ(reply({"STATUS\xA6" "A"}).GetValue("STAT"), "A");
    EXPECT_EQ(reply({"DATA", "\xA6" "DATA"}).GetStat(), "");
    EXPECT_EQ(reply({"STAT\xA6" "Error - a\xA6" "b"}).GetStat(), "Error - a\xA6" "b");
}

TEST(RxTx, ReadRows)
{
    TRxTx r = reply({"HELLO", "DATA", "F\xA6" "CODE\xA6" "NAME", "  ", "1\xA6One ", "\t",
                     " 2\xA6Two", "\xA6" "DATA", "STAT\xA6OK\xA6" "3"});
    EXPECT_EQ(r.Find("DATA"), 1);
    EXPECT_EQ(r.CurrentIndex, 1);
    EXPECT_EQ(r.NextLine(), "F\xA6" "CODE\xA6" "NAME");
    QByteArrayList seen;
    // NextLine skips the blank lines at 3 and 5, so both rows are found. An empty result means the
    // end of the reply and stops the loop if the closing DATA line never comes.
    for (QByteArray line = r.NextLine(); !line.isEmpty() && line != "\xA6" "DATA"; line = r.NextLine()) {
        r.ParseLine();
        seen << r.Field(1) + "=" + r.Field(2);
        EXPECT_EQ(r.Field(3), "");
    }
    EXPECT_EQ(seen, QByteArrayList({"1=One", "2=Two"}));
    EXPECT_EQ(r.CurrentIndex, 7);
    EXPECT_EQ(r.NextLine(), "STAT\xA6OK\xA6" "3");
    EXPECT_EQ(r.NextLine(), "");
    // The index stops at 9, the number of lines, and a further call leaves it there.
    EXPECT_EQ(r.CurrentIndex, 9);
    EXPECT_EQ(r.NextLine(), "");
    EXPECT_EQ(r.CurrentIndex, 9);
}

TEST(RxTx, FindMissKeepsIndex)
{
    TRxTx r = reply({"A", "B", "C"});
    r.CurrentIndex = 2;
    EXPECT_EQ(r.Find("DATA"), -1);
    EXPECT_EQ(r.CurrentIndex, 2);
}

TEST(RxTx, CurrentLine)
{
    TRxTx r = reply({" X\xA6Y ", "   ", "Z"});
    EXPECT_EQ(r.CurrentLine(), "X\xA6Y");
    r.ParseLine();
    // Field 0 is the whole trimmed line; the parts count from 1.
    EXPECT_EQ(r.Field(0), "X\xA6Y");
    EXPECT_EQ(r.Field(2), "Y");
    r.CurrentIndex = 1;   // blank: moves on
    EXPECT_EQ(r.CurrentLine(), "Z");
    EXPECT_EQ(r.CurrentIndex, 2);
    r.CurrentIndex = 3;
    EXPECT_EQ(r.CurrentLine(), "");
    EXPECT_EQ(TRxTx().CurrentLine(), "");
}

TEST(RxTx, ClearAndRequest)
{
    TRxTx r;
    r.AddLine("GLOBAL\xA6TRANS");
    r.AddLine("TWO");
    r.ReplyLines << "STAT\xA6OK\xA6" "1";
    r.CurrentIndex = 1;
    EXPECT_EQ(r.RequestLines, QByteArrayList({"GLOBAL\xA6TRANS", "TWO"}));
    r.Clear();
    EXPECT_TRUE(r.RequestLines.isEmpty());
    EXPECT_TRUE(r.ReplyLines.isEmpty());
    EXPECT_EQ(r.CurrentIndex, 0);
    // After Clear the parser still splits at the bar.
    EXPECT_EQ(r.Parser.Separator(), "\xA6");
}

} // namespace
