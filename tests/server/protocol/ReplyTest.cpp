/*
 * Checks how a request's lines are split into fields, how reply lines are collected and framed for
 * the wire, and how long cached lines stay valid. A message object made without a socket is given
 * its request lines, and BeginRequest runs before anything is read from it. The helper functions
 * then read fields and lines from that object and append to its ReplyLines, so the tests look at
 * plain state and need no running server.
 */
#include "server/protocol/DataType.h"

#include <gtest/gtest.h>
#include <thread>

using namespace norvik;

namespace {

// A connection without socket, as the server window's message object.
struct Request {
    TSvrRxTx c{"test"};
    explicit Request(QList<QByteArray> lines)
    {
        c.RequestLines = std::move(lines);
        c.BeginRequest();
    }
};

TEST(Reply, FramesByLineCount)
{
    EXPECT_EQ(TSvrRxTx::FrameReply({}), QByteArray());
    // A single line goes out bare, without the B header and byte count that several lines get.
    EXPECT_EQ(TSvrRxTx::FrameReply({"STAT\xA6OK\xA6" "3"}), QByteArray("STAT\xA6OK\xA6" "3\r\n"));
    // 15 + 17 + 11 bytes: every line with its CR LF.
    EXPECT_EQ(TSvrRxTx::FrameReply({"TIME\xA6" "10:00:00", "DATE\xA6" "01/01/2024", "STAT\xA6OK\xA6" "0"}),
              QByteArray("B\xA6" "43\xA6" "C\r\nTIME\xA6" "10:00:00\r\nDATE\xA6" "01/01/2024\r\n"
                         "STAT\xA6OK\xA6" "0\r\n"));
    // Counts bytes, not characters: 0xA6 and other CP1252 bytes count one each.
    EXPECT_EQ(TSvrRxTx::FrameReply({"\xE9", ""}), QByteArray("B\xA6" "5\xA6" "C\r\n\xE9\r\n\r\n"));
}

TEST(Reply, FieldsAreTrimmedAndUpperCase)
{
    Request r({"  global\xA6 trans \xA6\xA6x  "});
    EXPECT_EQ(r.c.FieldCount(), 4);
    // Field 0 is the whole line, trimmed at its outer ends alone; the numbered fields are trimmed
    // one by one.
    EXPECT_EQ(r.c.Field(0), QByteArray("GLOBAL\xA6 TRANS \xA6\xA6X"));
    EXPECT_EQ(r.c.Field(1), QByteArray("GLOBAL"));
    EXPECT_EQ(r.c.Field(2), QByteArray("TRANS"));
    EXPECT_EQ(r.c.RawField(2), QByteArray(" trans "));
    EXPECT_EQ(r.c.Field(3), QByteArray());
    try {
        // Four fields exist, so 5 is the first number past the end.
        r.c.Field(5);
        FAIL() << "no exception";
    } catch (const EKAVServer &e) {
        EXPECT_TRUE(e.ClosesConnection());
        EXPECT_STREQ(e.what(), "Command Incomplete : global\xA6 trans \xA6\xA6x");
    }
}

TEST(Reply, NeedFieldsAnswersWithPrefix)
{
    Request r({"GLOBAL"});
    EXPECT_TRUE(NeedFields(&r.c, 1, "P - "));
    EXPECT_FALSE(NeedFields(&r.c, 2, "STAT\xA6" "fMain.Net_Global - "));
    EXPECT_EQ(r.c.ReplyLines,
              QList<QByteArray>{"STAT\xA6" "fMain.Net_Global - Incomplete command : GLOBAL"});
    EXPECT_FALSE(NeedFields(nullptr, 1, "x"));
}

TEST(Reply, StatusLines)
{
    Request r({"FOO"});
    UnknownCommand(&r.c, "FOO");
    ReplyOK(&r.c);
    ASSERT_EQ(r.c.ReplyLines.size(), 2);
    EXPECT_EQ(r.c.ReplyLines[0], QByteArray("STAT\xA6Unknown Command - \"FOO\""));
    EXPECT_TRUE(r.c.ReplyLines[1].startsWith("STAT\xA6OK\xA6"));
    bool ok = false;
    // The first 8 bytes are STAT, a separator, OK and a separator; the rest must read as a whole
    // number.
    r.c.ReplyLines[1].mid(8).toInt(&ok);
    EXPECT_TRUE(ok);
    AddReply(nullptr, "ignored");
    ReplyOK(nullptr);
}

TEST(Reply, LinesOfARequest)
{
    Request r({"  DATA ", "A\xA6" "1", "   ", "", " B\xA6" "2", "\xA6" "DATA"});
    EXPECT_EQ(CurrentLine(&r.c), QByteArray("DATA"));
    EXPECT_EQ(NextLine(&r.c), QByteArray("A\xA6" "1"));
    EXPECT_EQ(NextLine(&r.c), QByteArray("B\xA6" "2"));
    EXPECT_EQ(r.c.CurrentIndex, 4);
    EXPECT_EQ(NextLine(&r.c), QByteArray("\xA6" "DATA"));
    EXPECT_EQ(NextLine(&r.c), QByteArray());
    EXPECT_EQ(NextLine(&r.c), QByteArray());
    EXPECT_EQ(CurrentLine(&r.c), QByteArray());
}

TEST(Reply, TooManyFieldsIsARangeError)
{
    TSvrRxTx c("test");
    // 255 separators make 256 fields.
    c.RequestLines = {QByteArray(255, '\xA6')};
    EXPECT_THROW(c.BeginRequest(), std::range_error);
}

TEST(DataCache, ValidForTwoMinutesUnderItsKey)
{
    auto now = std::chrono::steady_clock::time_point(std::chrono::hours(5));
    // The clock reads now by reference, so moving now ages the cache without waiting.
    TDataCache cache([&now] { return now; });
    EXPECT_FALSE(cache.IsValid(0));
    cache.Store({"DATA", "\xA6" "DATA"}, 7);
    EXPECT_EQ(cache.Lines.size(), 2);
    now += std::chrono::seconds(119);
    EXPECT_TRUE(cache.IsValid(7));
    EXPECT_FALSE(cache.IsValid(8));
    now += std::chrono::seconds(2);
    EXPECT_FALSE(cache.IsValid(7));
    cache.Store({"X"}, 8);
    EXPECT_TRUE(cache.IsValid(8));
    EXPECT_FALSE(cache.IsValid(7));
    cache.Clear();
    EXPECT_FALSE(cache.IsValid(8));
    EXPECT_TRUE(cache.Lines.isEmpty());
}

} // namespace
