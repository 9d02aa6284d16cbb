#include "core/UnixFile.h"
#include "dbf/DbfTestPoints.h"
#include "till/sale/journal/FinaliseJournal.h"
#include "till/sale/journal/RowClaims.h"
#include "till/sale/journal/SaleSnapshot.h"

#include "support/TestFiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace norvik;
using norvik::test::readFile;
using norvik::test::writeFile;
using Record = FinaliseJournal::Record;

namespace {

Record snapshot()
{
    return {QStringLiteral("sale"), {QStringLiteral("clerk=7"), QStringLiteral("line\t1\nsecond \\ part")}};
}

class FinaliseJournalTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    FinaliseJournal journal{dir.path()};
};

TEST_F(FinaliseJournalTest, RecordsComeBackInOrderWithTheirValues)
{
    ASSERT_TRUE(journal.Create(12, snapshot()));
    const std::vector<Record> written = {
        {QStringLiteral("value"), {QStringLiteral("docket"), QStringLiteral("1001")}},
        {QStringLiteral("begin"), {QStringLiteral("7")}},
        {QStringLiteral("change"), {QStringLiteral("TRSUM"), QStringLiteral("4"), QStringLiteral("DDAY"),
                                    QStringLiteral("10.00"), QStringLiteral("2.50")}},
        {QStringLiteral("value"), {QStringLiteral("docket"), QStringLiteral("1002")}},
        {QStringLiteral("done"), {QStringLiteral("7")}},
    };
    for (size_t i = 0; i < written.size(); ++i)
        ASSERT_TRUE(journal.Append(written[i], i + 1 == written.size()));

    const auto c = FinaliseJournal::Read(journal.PathOf(12));
    EXPECT_FALSE(c.Unreadable);
    EXPECT_TRUE(c.Problems.isEmpty());
    ASSERT_EQ(c.Records.size(), written.size() + 1);
    EXPECT_EQ(c.Records.front(), snapshot());
    EXPECT_EQ(c.Records.back(), written.back());
    EXPECT_EQ(FinaliseJournal::Values(c.Records).value(QStringLiteral("docket")), QStringLiteral("1002"));
    EXPECT_TRUE(FinaliseJournal::StepDone(c.Records, QStringLiteral("7")));
    EXPECT_FALSE(FinaliseJournal::StepDone(c.Records, QStringLiteral("8")));
}

// Damage at the end or in the middle costs only the damaged record.
TEST_F(FinaliseJournalTest, DamagedRecordsAreIgnoredAndReported)
{
    const Record begin{QStringLiteral("begin"), {QStringLiteral("1")}};
    const Record done{QStringLiteral("done"), {QStringLiteral("1")}};
    const QByteArray good = FinaliseJournal::Encode(snapshot()) + FinaliseJournal::Encode(begin);
    QByteArray badSum = FinaliseJournal::Encode(done);
    badSum[12] = badSum[12] == 'x' ? 'y' : 'x';
    const QByteArray torn = FinaliseJournal::Encode(done).chopped(3);

    struct Case {
        const char *name;
        QByteArray bytes;
        size_t records;
        const char *problem;
    };
    const Case cases[] = {
        {"torn last record", good + torn, 2, "torn last record"},
        {"bad checksum at the end", good + badSum, 2, "bad checksum"},
        {"bad checksum in the middle", good + badSum + FinaliseJournal::Encode(done), 3, "bad checksum"},
        {"garbage line", good + "not a record\n", 2, "bad checksum"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QDir(dir.path()).filePath(QStringLiteral("case.jnl"));
        writeFile(path, c.bytes);
        const auto got = FinaliseJournal::Read(path);
        EXPECT_FALSE(got.Unreadable);
        EXPECT_EQ(got.Records.size(), c.records);
        ASSERT_EQ(got.Problems.size(), 1);
        EXPECT_TRUE(got.Problems.front().contains(QLatin1String(c.problem))) << got.Problems.front().toStdString();
    }
}

TEST_F(FinaliseJournalTest, JournalWithoutSnapshotIsUnreadable)
{
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"empty", {}},
        {"no snapshot first", FinaliseJournal::Encode({QStringLiteral("begin"), {QStringLiteral("1")}})},
        {"snapshot torn", FinaliseJournal::Encode(snapshot()).chopped(1)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QDir(dir.path()).filePath(QStringLiteral("case.jnl"));
        writeFile(path, c.bytes);
        EXPECT_TRUE(FinaliseJournal::Read(path).Unreadable);
    }
    EXPECT_TRUE(FinaliseJournal::Read(QDir(dir.path()).filePath(QStringLiteral("missing.jnl"))).Unreadable);
}

// A resume after a crash cuts the torn record off, so the next record starts on its own line.
TEST_F(FinaliseJournalTest, ReopenCutsATornRecordOff)
{
    ASSERT_TRUE(journal.Create(3, snapshot()));
    journal.Close();
    const QString path = journal.PathOf(3);
    writeFile(path, readFile(path) + FinaliseJournal::Encode({QStringLiteral("begin"), {}}).chopped(4));

    ASSERT_TRUE(journal.Open(3));
    ASSERT_TRUE(journal.Append({QStringLiteral("done"), {QStringLiteral("2")}}, true));
    const auto c = FinaliseJournal::Read(path);
    EXPECT_TRUE(c.Problems.isEmpty());
    ASSERT_EQ(c.Records.size(), 2u);
    EXPECT_EQ(c.Records.back().Kind, QStringLiteral("done"));
}

TEST_F(FinaliseJournalTest, PendingFinishedAndSetAside)
{
    for (int n : {10, 2, 7})
        ASSERT_TRUE(journal.Create(n, snapshot()));
    EXPECT_FALSE(journal.Create(7, snapshot())) << "a journal is never overwritten";
    EXPECT_EQ(journal.Pending(), (QList<int>{2, 7, 10}));

    ASSERT_TRUE(journal.Finish(2));
    ASSERT_TRUE(journal.SetAside(10));
    EXPECT_EQ(journal.Pending(), QList<int>{7});
    EXPECT_TRUE(QFileInfo::exists(QDir(journal.Folder()).filePath(QStringLiteral("done/2.jnl"))));
    EXPECT_TRUE(QFileInfo::exists(QDir(journal.Folder()).filePath(QStringLiteral("bad/10.jnl"))));

    // The same number finished again keeps the earlier file.
    ASSERT_TRUE(journal.Create(2, snapshot()));
    ASSERT_TRUE(journal.Finish(2));
    EXPECT_EQ(QDir(QDir(journal.Folder()).filePath(QStringLiteral("done"))).entryList(QDir::Files).size(), 2);

    ASSERT_TRUE(journal.Open(7));
    ASSERT_TRUE(journal.Drop());
    EXPECT_TRUE(journal.Pending().isEmpty());
}

// What makes two journals one sale: the identity; the docket only for a journal without one.
TEST(FinaliseJournalKey, IdentityElseDocket)
{
    const struct {
        const char *identity, *docket, *key;
    } cases[] = {
        {"a1f", "      501", "journal a1f"},
        {"a1f", "", "journal a1f"},
        {"", "      501", "docket 501"},
        {"", "   ", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(FinaliseJournal::KeyOf(QString::fromLatin1(c.identity), QString::fromLatin1(c.docket)),
                  QString::fromLatin1(c.key))
            << c.identity << "/" << c.docket;
        std::vector<Record> records{{QStringLiteral("sale"), {QStringLiteral("clerk=7")}}};
        if (*c.identity)
            records.front().Fields << QStringLiteral("journal=") + QString::fromLatin1(c.identity);
        records.push_back({QStringLiteral("value"), {QStringLiteral("docket"), QString::fromLatin1(c.docket)}});
        EXPECT_EQ(FinaliseJournal::KeyOf(records), QString::fromLatin1(c.key)) << c.identity << "/" << c.docket;
    }
}

// The keys of the finished journals come from the index, which journals filed without a note (a
// stop between the move and the note) join once; notes of journals gone leave it.
TEST_F(FinaliseJournalTest, FiledKeysAreNotedOnceAndFollowTheFolder)
{
    const auto file = [&](int n, const char *identity, const char *docket, bool noted) {
        Record sale = snapshot();
        if (*identity)
            sale.Fields << QStringLiteral("journal=") + QString::fromLatin1(identity);
        ASSERT_TRUE(journal.Create(n, sale));
        ASSERT_TRUE(journal.Append({QStringLiteral("value"), {QStringLiteral("docket"), QString::fromLatin1(docket)}}));
        ASSERT_TRUE(journal.Finish(n, nullptr,
                                   noted ? FinaliseJournal::KeyOf(QString::fromLatin1(identity),
                                                                  QString::fromLatin1(docket))
                                         : QString()));
    };
    file(1, "aa", "      501", true);
    file(2, "", "      502", false);
    file(3, "cc", "      503", true);
    file(4, "dd", "      504", false);
    const QDir done(QDir(journal.Folder()).filePath(QStringLiteral("done")));
    ASSERT_TRUE(QFile::remove(done.filePath(QStringLiteral("3.jnl"))));
    const QMap<QString, QString> expected{{QStringLiteral("journal aa"), QStringLiteral("1.jnl")},
                                          {QStringLiteral("docket 502"), QStringLiteral("2.jnl")},
                                          {QStringLiteral("journal dd"), QStringLiteral("4.jnl")}};
    EXPECT_EQ(journal.Filed(), expected);

    // Noted now: the journals are not read again; a torn note is dropped, the index written whole.
    writeFile(done.filePath(QStringLiteral("2.jnl")), "garbage\n");
    const QString index = done.filePath(QLatin1String(FinaliseJournal::FiledIndex));
    writeFile(index, readFile(index) + "0000 torn");
    EXPECT_EQ(journal.Filed(), expected);
    EXPECT_FALSE(readFile(index).contains("torn"));
    EXPECT_FALSE(readFile(index).contains("3.jnl"));
    EXPECT_EQ(journal.Filed(), expected);
}

TEST_F(FinaliseJournalTest, FinishedJournalsAreKeptThirtyDays)
{
    const QDateTime now = QDateTime::currentDateTime();
    for (int n : {1, 2})
        ASSERT_TRUE(journal.Create(n, snapshot()) && journal.Finish(n));
    const QString done = QDir(journal.Folder()).filePath(QStringLiteral("done"));
    ASSERT_TRUE(norvik::test::setFileTime(QDir(done).filePath(QStringLiteral("1.jnl")), now.addDays(-31)));
    ASSERT_TRUE(norvik::test::setFileTime(QDir(done).filePath(QStringLiteral("2.jnl")), now.addDays(-29)));

    EXPECT_EQ(journal.PurgeDone(now), 1);
    EXPECT_EQ(QDir(done).entryList(QDir::Files), QStringList{QStringLiteral("2.jnl")});
}

TEST_F(FinaliseJournalTest, SnapshotThatCannotBeStoredLeavesNothing)
{
    // A file where the folder should be: the snapshot cannot be written.
    writeFile(journal.Folder());
    QString error;
    EXPECT_FALSE(journal.Create(1, snapshot(), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(journal.IsOpen());
    EXPECT_FALSE(journal.Append({QStringLiteral("begin"), {}}));
}

TEST(FinaliseFaultPoints, InertUntilAHandlerIsInstalled)
{
    static QStringList seen;
    dbf::testPoint("fin.1.begin");
    dbf::setTestPointHandler([](const char *p) { seen.append(QString::fromLatin1(p)); });
    dbf::testPoint("fin.1.written");
    dbf::testPoint("fin.1.done");
    dbf::setTestPointHandler(nullptr);
    dbf::testPoint("fin.2.begin");
    EXPECT_EQ(seen, (QStringList{QStringLiteral("fin.1.written"), QStringLiteral("fin.1.done")}));
}

TEST(FinaliseJournalRecords, ChangeRecordsKeepExactAmounts)
{
    const BookingWriter::Change change{"TRSUM100.DBF", 42, "2   02", "DDAY", Currency::parse("-12.3456"),
                                       Currency::parse("0.0001")};
    QString step;
    BookingWriter::Change back;
    ASSERT_TRUE(FinaliseJournal::ParseChange(FinaliseJournal::ChangeRecord("15", change), step, back));
    EXPECT_EQ(step, "15");
    EXPECT_EQ(back.Table, change.Table);
    EXPECT_EQ(back.RecNo, change.RecNo);
    EXPECT_EQ(back.Key, change.Key);
    EXPECT_EQ(back.Field, change.Field);
    EXPECT_EQ(back.Before, change.Before);
    EXPECT_EQ(back.Amount, change.Amount);

    const Record bad[] = {
        {"change", {"15", "TRSUM100.DBF", "x", "k", "DDAY", "0", "1"}},
        {"change", {"15", "TRSUM100.DBF", "1", "k", "DDAY", "0"}},
        FinaliseJournal::AppendRecord("10", "POSLINE.DBF", 1234),
    };
    for (const Record &r : bad)
        EXPECT_FALSE(FinaliseJournal::ParseChange(r, step, back)) << r.Fields.join(',').toStdString();
}

// A change record written straight from the booking writer's change is the record itself, byte for
// byte, and reads back as that change.
TEST(FinaliseJournalEncoding, ChangeWrittenDirectlyIsTheChangeRecord)
{
    const struct {
        const char *name;
        BookingWriter::Change change;
    } cases[] = {
        {"plain", {QStringLiteral("TRSUM100.DBF"), 2001, QStringLiteral("2   01"), QStringLiteral("DYTD"),
                   Currency::parse("1234.5"), Currency::parse("10")}},
        {"negative and zero", {QStringLiteral("STOCK10_.DBF"), 1, QStringLiteral("S1"),
                               QStringLiteral("TOTALSTOCK"), Currency::parse("-3"), Currency()}},
        {"escaped text", {QStringLiteral("PLU__100.DBF"), 4294967295u, QStringLiteral("a\tb\\c\nd\u00e9"),
                          QStringLiteral("QSALEP_YTD"), Currency::fromRaw(-9223372036854775807LL),
                          Currency::fromRaw(9223372036854775807LL)}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString step = QStringLiteral("25");
        QByteArray direct = "x";
        FinaliseJournal::EncodeChangeInto(direct, step, c.change);
        EXPECT_EQ(direct, "x" + FinaliseJournal::Encode(FinaliseJournal::ChangeRecord(step, c.change)));

        QString readStep;
        BookingWriter::Change back;
        QTemporaryDir dir;
        FinaliseJournal journal(dir.path());
        ASSERT_TRUE(journal.Create(1, snapshot()));
        ASSERT_TRUE(journal.AppendEncoded(direct.mid(1)));
        const auto contents = FinaliseJournal::Read(journal.PathOf(1));
        ASSERT_EQ(contents.Records.size(), 2u);
        ASSERT_TRUE(FinaliseJournal::ParseChange(contents.Records.back(), readStep, back));
        EXPECT_EQ(readStep, step);
        EXPECT_EQ(back.Key, c.change.Key);
        EXPECT_EQ(back.RecNo, c.change.RecNo);
        EXPECT_EQ(back.Before, c.change.Before);
        EXPECT_EQ(back.Amount, c.change.Amount);
    }
}

// The checksum is the standard CRC-32 of the payload, so journals written by earlier versions read.
TEST(FinaliseJournalEncoding, ChecksumIsTheStandardCrc32)
{
    const struct {
        Record record;
        QByteArray line;
    } cases[] = {
        {{QStringLiteral("begin"), {QStringLiteral("3")}}, "981b33fa begin\t3\n"},
        {{QStringLiteral("value"), {QStringLiteral("docket"), QStringLiteral("     1100")}},
         "13554b37 value\tdocket\t     1100\n"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FinaliseJournal::Encode(c.record), c.line);
}

// The snapshot record written straight from the sale's named values is the record of their
// "name=value" texts, byte for byte.
TEST(FinaliseJournalEncoding, SnapshotWrittenDirectlyIsTheRecordOfItsTexts)
{
    const SaleSnapshot::Fields fields = {
        {QStringLiteral("clerk.Name"), QStringLiteral("ANN")},
        {QStringLiteral("line.1.DESCR"), QStringLiteral("Caf\u00e9 \\ tab\there\nnext")},
        {QStringLiteral("line.10.CODE"), QStringLiteral("I00010")},
        {QStringLiteral("money.cash"), QStringLiteral("-200000")},
        {QStringLiteral("shopper.account"), QString()},
    };
    QByteArray direct;
    FinaliseJournal::EncodeNamedInto(direct, QStringLiteral("sale"), fields);
    EXPECT_EQ(direct, FinaliseJournal::Encode({QStringLiteral("sale"), SaleSnapshot::ToTexts(fields)}));
}

// Record bytes packed (runs of blanks as a length, the marker bytes doubled, with a record length
// runs repeating the record before as a length) read back as they were written, whatever bytes they
// hold and whatever the record length; mostly blank bytes take less room.
class PackedBytes : public testing::TestWithParam<std::string> {};

TEST_P(PackedBytes, ReadBackAsWritten)
{
    const std::string &bytes = GetParam();
    QTemporaryDir dir;
    FinaliseJournal journal(dir.path());
    ASSERT_TRUE(journal.Create(1, snapshot()));
    for (const qsizetype length : {0, 1, 2, 3, 8, 13, 40}) {
        QByteArray encoded;
        const qsizetype start = FinaliseJournal::BeginRecord(encoded, "recs");
        FinaliseJournal::AppendPackedBytes(encoded, QByteArrayView(bytes.data(), qsizetype(bytes.size())), length);
        FinaliseJournal::EndRecord(encoded, start);
        ASSERT_TRUE(journal.AppendEncoded(encoded));
        const auto contents = FinaliseJournal::Read(journal.PathOf(1));
        ASSERT_FALSE(contents.Records.empty());
        ASSERT_EQ(contents.Records.back().Fields.size(), 1);
        EXPECT_EQ(FinaliseJournal::UnpackBytes(contents.Records.back().Fields[0], length), bytes) << length;
        if (bytes.find_first_not_of(' ') == std::string::npos && bytes.size() >= 100) {
            EXPECT_LT(encoded.size(), qsizetype(bytes.size()));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, PackedBytes,
    testing::Values(std::string(), std::string("  "), std::string(3, ' '), std::string(300, ' '),
                    std::string(9, ' '), std::string(10, ' '), std::string(13, ' '), std::string(92, ' '),
                    std::string(200, ' '), std::string(" \x01 \x01\x01   x"),
                    std::string("caf\xe9 \\ tab\there\r\n\x80\xff        end"),
                    std::string("abcdefghijklmnop\x01qrstuvwxyz0123456789   \\\tABCDEFGHIJ\xe9KLMNOPQRSTUV\n"),
                    std::string(" 119999          Item number 19999                          1.0000   50.9900"),
                    std::string(255, ' '), std::string(256, ' '), std::string(258, ' ') + "x",
                    std::string(" !  !   ! !! x !  !   ! !! x !  !   ! !! x"), std::string("abcdefg   "),
                    std::string("\x02\x02\x02\x02\x02\x02\x02\x02\x02\x02\x01\x02 \x02\x02\x02"),
                    std::string(600, 'r'), std::string("abcabcabcabcabcabcabcabcabcabd  abcabc\x02" "abc"),
                    std::string("abcdefgh   "), std::string("abcdefghi  x"), std::string("abcdefghij  "),
                    // Each byte that is not copied as it is, at each place of an eight-byte word.
                    [] {
                        std::string s;
                        for (const char special : {' ', '\x01', '\x02', '\\', '\t', '\n', '\r', '\xe9'})
                            for (std::size_t lead = 0; lead < 9; ++lead)
                                s += std::string(lead, 'a') + special + std::string(lead % 5, ' ') + "bcdefghij";
                        return s;
                    }()));

// The packed text byte for byte: runs of 3 to 255 blanks as the marker and the run's length, shorter
// runs as they are, the marker doubled, escapes and Latin-1 as in any field.
TEST(FinaliseJournalEncoding, PackedBytesAsStored)
{
    const std::string bytes = "ab  cd   ef\x01" + std::string(300, ' ') + "\\\xe9" + std::string(9, ' ') + "12345678";
    QByteArray packed;
    FinaliseJournal::AppendPackedBytes(packed, QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    EXPECT_EQ(packed, QByteArray("\tab  cd\x01\x03" "ef\x01\x01\x01\xc3\xbf\x01-\\\\\xc3\xa9\x01\\t12345678"));
}

// Packed bytes as the plain rule makes them, byte by byte: record-like bytes of blanks, words
// and the bytes that are escaped, in every mix.
TEST(FinaliseJournalEncoding, PackedBytesFollowThePlainRule)
{
    auto plainRule = [](const std::string &Bytes) {
        QByteArray out("\t");
        auto put = [&out](unsigned char u) {
            if (u == '\\' || u == '\t' || u == '\n' || u == '\r')
                out += QByteArray("\\") + (u == '\t' ? 't' : u == '\n' ? 'n' : u == '\r' ? 'r' : '\\');
            else if (u >= 0x80)
                out += QString(QChar(u)).toUtf8();
            else
                out += char(u);
        };
        for (std::size_t i = 0; i < Bytes.size();) {
            std::size_t run = 0;
            while (i + run < Bytes.size() && Bytes[i + run] == ' ' && run < 255)
                ++run;
            if (run >= 3) {
                out += '\x01';
                put(static_cast<unsigned char>(run));
                i += run;
            } else if (run > 0) {
                out += QByteArray(qsizetype(run), ' ');
                i += run;
            } else {
                if (Bytes[i] == '\x01')
                    out += '\x01';
                put(static_cast<unsigned char>(Bytes[i++]));
            }
        }
        return out;
    };
    std::uint32_t seed = 78;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    static const char pieces[] = {' ', ' ', ' ', ' ', 'a', '7', '.', '!', '\x01', '\\', '\t', '\n', '\r', '\xe9'};
    for (int round = 0; round < 200; ++round) {
        std::string bytes;
        const std::size_t length = next() % 600;
        while (bytes.size() < length) {
            const char piece = pieces[next() % sizeof pieces];
            bytes.append(piece == ' ' ? next() % 12 + 1 : next() % 3 + 1, piece);
        }
        QByteArray packed;
        FinaliseJournal::AppendPackedBytes(packed, QByteArrayView(bytes.data(), qsizetype(bytes.size())));
        ASSERT_EQ(packed, plainRule(bytes)) << "round " << round;
    }
}

// Records made one from another as archive rows are (a few bytes changed from the record before,
// blanks, markers and bytes to escape among them) read back whatever the record length, and take
// far less room when the length is theirs.
TEST(FinaliseJournalEncoding, RepeatedRecordsReadBackAndShrink)
{
    QTemporaryDir dir;
    FinaliseJournal journal(dir.path());
    ASSERT_TRUE(journal.Create(1, snapshot()));
    // The packed field as a journal written with it reads it.
    auto readBack = [&journal](const QByteArray &Packed) {
        QByteArray encoded;
        const qsizetype start = FinaliseJournal::BeginRecord(encoded, "recs");
        encoded += Packed;
        FinaliseJournal::EndRecord(encoded, start);
        EXPECT_TRUE(journal.AppendEncoded(encoded));
        const auto contents = FinaliseJournal::Read(journal.PathOf(1));
        return contents.Records.empty() || contents.Records.back().Fields.size() != 1 ? QString()
                                                                                       : contents.Records.back().Fields[0];
    };
    std::uint32_t seed = 79;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    static const char pieces[] = {' ', 'a', '7', '.', '\x01', '\x02', '\\', '\t', '\n', '\r', '\xe9'};
    for (int round = 0; round < 100; ++round) {
        const std::size_t length = next() % 300 + 1;
        std::string record(length, ' '), bytes;
        for (std::size_t i = 0; i < length; ++i)
            record[i] = pieces[next() % sizeof pieces];
        for (std::size_t rows = next() % 40 + 2; rows > 0; --rows) {
            for (std::size_t changes = next() % 6; changes > 0; --changes)
                record[next() % length] = pieces[next() % sizeof pieces];
            bytes += record;
        }
        bytes.resize(bytes.size() - next() % length); // a last record cut short
        const QByteArrayView view(bytes.data(), qsizetype(bytes.size()));
        QByteArray plain, repeating;
        FinaliseJournal::AppendPackedBytes(plain, view);
        FinaliseJournal::AppendPackedBytes(repeating, view, qsizetype(length));
        for (const qsizetype asked : {qsizetype(0), qsizetype(length), qsizetype(length + 1)}) {
            QByteArray packed;
            FinaliseJournal::AppendPackedBytes(packed, view, asked);
            ASSERT_EQ(FinaliseJournal::UnpackBytes(readBack(packed), asked), bytes)
                << "round " << round << " length " << asked;
        }
        if (length >= 20 && bytes.size() >= 10 * length) {
            EXPECT_LT(repeating.size() * 2, plain.size()) << "round " << round;
        }
    }
}

TEST(FinaliseJournalEncoding, PackedBytesThatAreNotSuchAreRefused)
{
    EXPECT_FALSE(FinaliseJournal::UnpackBytes(QStringLiteral("ab\u0001")));
    EXPECT_FALSE(FinaliseJournal::UnpackBytes(QStringLiteral("\u0001\u0002")));
    EXPECT_FALSE(FinaliseJournal::UnpackBytes(QStringLiteral("\u20ac")));
    // A repeat needs a record before it, a length of 3 to 255 and the record length it was made with.
    for (const QString &field : {QStringLiteral("ab\u0002\u0003"), QStringLiteral("abcd\u0002"),
                                 QStringLiteral("abcd\u0002\u0001"), QStringLiteral("abcd\u0002\u0100")})
        EXPECT_FALSE(FinaliseJournal::UnpackBytes(field, 4)) << field.toStdString();
    EXPECT_EQ(FinaliseJournal::UnpackBytes(QStringLiteral("abcd\u0002\u0006"), 4), std::string("abcdabcdab"));
    EXPECT_EQ(FinaliseJournal::UnpackBytes(QStringLiteral("ab\u0002\u0002"), 4), std::string("ab\x02"));
    EXPECT_EQ(FinaliseJournal::UnpackBytes(QStringLiteral("ab\u0002\u0002")), std::string("ab\x02\x02"));
}

// A record made from bytes (UTF-8 texts, Latin-1 record bytes) is the record of their texts, byte
// for byte, and reads back as them.
TEST(FinaliseJournalEncoding, RecordFromBytesIsTheRecordOfItsTexts)
{
    static const char bytes[] = "caf\xe9 \\ tab\there\r\n\x80\xff";
    const QByteArray latin1(bytes, sizeof bytes - 1);
    const QByteArray utf8 = QStringLiteral("Caf\u00e9 \u20ac").toUtf8();
    const FinaliseJournal::ByteField fields[] = {{"PLU"}, {utf8}, {latin1, true}, {""}};
    QByteArray direct = "x";
    FinaliseJournal::EncodeBytesInto(direct, "recs", fields);
    const Record texts{QStringLiteral("recs"),
                       {QStringLiteral("PLU"), QString::fromUtf8(utf8), QString::fromLatin1(latin1), QString()}};
    EXPECT_EQ(direct, "x" + FinaliseJournal::Encode(texts));
    // The same record written piece by piece.
    QByteArray pieces = "x";
    const qsizetype start = FinaliseJournal::BeginRecord(pieces, "recs");
    FinaliseJournal::AppendText(pieces, QStringLiteral("PLU"));
    FinaliseJournal::AppendBytes(pieces, utf8);
    FinaliseJournal::AppendBytes(pieces, latin1, true);
    FinaliseJournal::AppendBytes(pieces, "");
    FinaliseJournal::EndRecord(pieces, start);
    EXPECT_EQ(pieces, direct);

    QTemporaryDir dir;
    FinaliseJournal journal(dir.path());
    ASSERT_TRUE(journal.Create(1, snapshot()));
    ASSERT_TRUE(journal.AppendEncoded(direct.mid(1)));
    const auto contents = FinaliseJournal::Read(journal.PathOf(1));
    ASSERT_EQ(contents.Records.size(), 2u);
    EXPECT_EQ(contents.Records.back(), texts);
    EXPECT_EQ(contents.Records.back().Fields[2].toLatin1(), latin1);
}

// Row claims: what the row's values say of a claim nobody wrote over, and the round of a claim left
// by a writer that died: settled by the next writer, its outcome kept for the owner's resume.
TEST(RowClaims, JudgedByTheRowAsItIsNow)
{
    using O = RowClaims::Outcome;
    // Stored: what the fields hold once written, when not before + amount ("" for that).
    const struct {
        const char *before, *amount, *stored, *now1, *now2;
        O judged;
    } cases[] = {
        {"10", "2.5", "", "12.5", "12.5", O::Written},
        {"10", "2.5", "", "10", "10", O::NotWritten},
        {"10", "-2.5", "", "7.5", "7.5", O::Written},
        {"10", "2.5", "", "12.5", "10", O::Conflict},
        {"10", "2.5", "", "13", "13", O::Conflict},
        // A tax with four places into fields of two: written, untouched, or changed by another.
        {"10", "1.1291", "11.13", "11.13", "11.13", O::Written},
        {"10", "1.1291", "11.13", "10", "10", O::NotWritten},
        {"10", "-1.1291", "8.87", "8.87", "8.87", O::Written},
        {"10", "1.1291", "11.13", "11.1291", "11.1291", O::Conflict},
        {"10", "1.1291", "11.13", "12.26", "12.26", O::Conflict},
        // An amount the field could not take: the row written without it reads as written.
        {"10", "5", "10", "10", "10", O::Written},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.before) + " + " + c.amount + " (" + c.stored + ") -> " + c.now1 + ", " + c.now2);
        const Currency b = Currency::parse(c.before), a = Currency::parse(c.amount);
        std::optional<Currency> stored;
        if (*c.stored)
            stored = Currency::parse(c.stored);
        const RowClaims::Claim claim{"001-1001#7", {{"QYES", b, a, stored}, {"DYES", b, a, stored}}};
        const auto now = [&](const QString &Field) {
            return Currency::parse(Field == QLatin1String("QYES") ? c.now1 : c.now2);
        };
        EXPECT_EQ(RowClaims::Judge(claim, now), c.judged);
        // Judged alike once read back from its slot.
        QTemporaryDir dir;
        const RowClaims claims(dir.path());
        ASSERT_TRUE(claims.Place("TRSUM100.DBF", 3, claim));
        const auto found = claims.Find("TRSUM100.DBF", 3);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->Counters.front().Stored, stored);
        EXPECT_EQ(RowClaims::Judge(*found, now), c.judged);
    }
}

TEST(RowClaims, ALeftClaimIsSettledOnceForItsOwner)
{
    QTemporaryDir dir;
    const RowClaims claims(dir.path());
    const RowClaims::Claim claim{RowClaims::OwnerOf("001", " 1001") + "#42",
                                 {{"QYES", Currency::fromInt(1), Currency::fromInt(1)},
                                  {"DYES", Currency::parse("4.50"), Currency::parse("-4.50")}}};
    EXPECT_EQ(claim.Owner, "001-1001#42");
    EXPECT_FALSE(claims.Find("TRSUM100.DBF", 7));
    ASSERT_TRUE(claims.Place("TRSUM100.DBF", 7, claim));
    const auto found = claims.Find("trsum100.dbf", 7);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->Owner, claim.Owner);
    ASSERT_EQ(found->Counters.size(), 2u);
    EXPECT_EQ(found->Counters[1].Amount, Currency::parse("-4.50"));
    EXPECT_FALSE(claims.Find("TRSUM100.DBF", 6)) << "a neighbour's slot is its own";

    claims.Settle("TRSUM100.DBF", 7, *found, RowClaims::Outcome::NotWritten);
    EXPECT_FALSE(claims.Find("TRSUM100.DBF", 7));
    EXPECT_EQ(claims.OutcomeOf(claim.Owner, "TRSUM100.DBF", 7), RowClaims::Outcome::NotWritten);
    EXPECT_EQ(claims.OutcomeOf("001-1001#43", "TRSUM100.DBF", 7), RowClaims::Outcome::None)
        << "another claim of the sale has its own outcome";
    claims.ForgetOwner("001-1001");
    EXPECT_EQ(claims.OutcomeOf(claim.Owner, "TRSUM100.DBF", 7), RowClaims::Outcome::None);
}

// A link, FIFO or folder planted under a claim file or an outcome file: the claim is refused with
// an error naming the file, the outcome is not stored (the claim stays for the next till), the
// planted name and what a link points at are left as they were, and nothing waits on the FIFO.
class PlantedClaimFile : public testing::TestWithParam<test::Planted> {};

TEST_P(PlantedClaimFile, IsRefusedAndLeftAsItIs)
{
    QTemporaryDir dir;
    const QString outside = dir.path() + "/outside.txt";
    const RowClaims claims(dir.path() + "/data");
    const RowClaims::Claim claim{"001-1001#1", {{"QYES", Currency::fromInt(1), Currency::fromInt(1)}}};

    const QString claimFile = dir.path() + "/data/PENDING/TRSUM100.CLM";
    ASSERT_TRUE(test::plant(GetParam(), claimFile, outside));
    QString error;
    EXPECT_FALSE(claims.Place("TRSUM100.DBF", 7, claim, &error));
    EXPECT_TRUE(error.endsWith("TRSUM100.CLM is not a regular file")) << error.toStdString();
    EXPECT_FALSE(claims.Find("TRSUM100.DBF", 7));
    EXPECT_TRUE(test::plantedIntact(GetParam(), claimFile, outside));

    ASSERT_TRUE(claims.Place("PLU__100.DBF", 3, claim, &error)) << error.toStdString();
    const QString outcome = dir.path() + "/data/PENDING/001-1001#1.PLU__100.DBF.3.out";
    ASSERT_TRUE(test::plant(GetParam(), outcome, outside));
    claims.Settle("PLU__100.DBF", 3, claim, RowClaims::Outcome::Written);
    EXPECT_TRUE(claims.Find("PLU__100.DBF", 3)) << "the claim stays when its outcome cannot be stored";
    EXPECT_EQ(claims.OutcomeOf(claim.Owner, "PLU__100.DBF", 3), RowClaims::Outcome::None);
    EXPECT_TRUE(test::plantedIntact(GetParam(), outcome, outside));
}

INSTANTIATE_TEST_SUITE_P(Kinds, PlantedClaimFile,
                         testing::Values(test::Planted::Link, test::Planted::Fifo, test::Planted::Folder),
                         [](const testing::TestParamInfo<test::Planted> &i) { return test::plantedName(i.param); });

// A link planted at the PENDING folder itself: no claim is placed through it, and nothing lands in
// the folder it points at.
TEST(RowClaims, ALinkedPendingFolderIsRefused)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("data"));
    ASSERT_TRUE(QDir(dir.path()).mkpath("elsewhere"));
    ASSERT_TRUE(QFile::link(dir.path() + "/elsewhere", dir.path() + "/data/PENDING"));
    const RowClaims claims(dir.path() + "/data");
    QString error;
    EXPECT_FALSE(claims.Place("TRSUM100.DBF", 7, {"001-1001#1", {{"QYES", Currency(), Currency::fromInt(1)}}}, &error));
    EXPECT_TRUE(error.endsWith("/data/PENDING is not a folder of its own")) << error.toStdString();
    EXPECT_TRUE(QDir(dir.path() + "/elsewhere").entryList(QDir::Files).isEmpty());
}

// A booking's mark is listed from its placing to its removal, again and again (a removed mark is
// kept aside for the terminal's next booking), beside another sale's of the same terminal, and a
// mark placed again (a resume) is listed once; the marks of one table are not another's.
TEST(RowClaims, BookingMarksAreListedWhileTheBookingIsUnderWay)
{
    QTemporaryDir dir;
    const RowClaims claims(dir.path() + "/data");
    const QString table = QStringLiteral("TRSUM100.DBF");
    const auto listed = [&](const QString &Table) { return claims.Bookings(Table).join(' ').toStdString(); };
    EXPECT_EQ(listed(table), "");
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const QString sale = "001-" + QString::number(1001 + round);
        QString error;
        ASSERT_TRUE(claims.PlaceBooking(table, sale, &error)) << error.toStdString();
        EXPECT_EQ(listed(table), sale.toStdString());
        EXPECT_EQ(listed("TRSUM200.DBF"), "");
        claims.RemoveBooking(table, sale);
        EXPECT_EQ(listed(table), "");
    }
    ASSERT_TRUE(claims.PlaceBooking(table, "001-7"));
    ASSERT_TRUE(claims.PlaceBooking(table, "001-8"));
    ASSERT_TRUE(claims.PlaceBooking(table, "001-7"));
    ASSERT_TRUE(claims.PlaceBooking("TRSUM200.DBF", "001-9"));
    EXPECT_EQ(listed(table), "001-7 001-8");
    EXPECT_EQ(listed("TRSUM200.DBF"), "001-9");
    claims.RemoveBooking(table, "001-7");
    EXPECT_EQ(listed(table), "001-8");
    claims.RemoveBooking(table, "001-8");
    claims.RemoveBooking("TRSUM200.DBF", "001-9");
    EXPECT_EQ(listed(table), "");
    EXPECT_EQ(listed("TRSUM200.DBF"), "");
    EXPECT_TRUE(QDir(dir.path() + "/data/PENDING").entryList({"*.bkg"}, QDir::Files).isEmpty());

    // The folder removed and made again while the till runs: marks still come and go.
    ASSERT_TRUE(QDir(dir.path() + "/data/PENDING").removeRecursively());
    ASSERT_TRUE(claims.PlaceBooking(table, "001-10"));
    EXPECT_EQ(listed(table), "001-10");
    claims.RemoveBooking(table, "001-10");
    EXPECT_EQ(listed(table), "");
    ASSERT_TRUE(claims.PlaceBooking(table, "001-11"));
    EXPECT_EQ(listed(table), "001-11");
}

// A mark held by the running till that left it reads as held until it goes (its spare then marks the
// next sale unheld); a retired mark leaves its record, listed until a report took it and read after.
TEST(RowClaims, HeldAndRetiredBookingMarks)
{
    QTemporaryDir dir;
    const RowClaims claims(dir.path() + "/data");
    const QString table = QStringLiteral("TRSUM100.DBF");
    ASSERT_TRUE(claims.PlaceBooking(table, "001-1001"));
    EXPECT_FALSE(claims.BookingHeld(table, "001-1001"));
    std::unique_ptr<UniqueFd> held = claims.HoldBooking(table, "001-1001");
    EXPECT_TRUE(held);
    EXPECT_TRUE(claims.BookingHeld(table, "001-1001"));
    held.reset();
    EXPECT_FALSE(claims.BookingHeld(table, "001-1001"));
    claims.RemoveBooking(table, "001-1001");
    ASSERT_TRUE(claims.PlaceBooking(table, "001-1002"));
    EXPECT_FALSE(claims.BookingHeld(table, "001-1002"));

    EXPECT_FALSE(claims.RetiredBooking(table, "001-1002"));
    ASSERT_TRUE(claims.RetireBooking(table, "001-1002", "Closed without it"));
    EXPECT_TRUE(claims.Bookings(table).isEmpty());
    EXPECT_EQ(claims.RetiredBookings(table), QStringList{"001-1002"});
    EXPECT_EQ(claims.RetiredBooking(table, "001-1002").value_or("(none)"), "Closed without it");
    claims.ReportedBooking(table, "001-1002");
    EXPECT_TRUE(claims.RetiredBookings(table).isEmpty());
    EXPECT_EQ(claims.RetiredBooking(table, "001-1002").value_or("(none)"), "Closed without it");
    EXPECT_FALSE(claims.RetiredBooking(table, "002-1002"));
    EXPECT_EQ(RowClaims::DocketOf("001-1002"), "1002");
}

TEST(RowClaims, AClaimCutShortIsNone)
{
    QTemporaryDir dir;
    const RowClaims claims(dir.path());
    ASSERT_TRUE(claims.Place("PLU__100.DBF", 3, {"001-5#1", {{"QSALEP_YES", Currency(), Currency::fromInt(1)}}}));
    QFile file(dir.path() + "/PENDING/PLU__100.CLM");
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // The end line and what follows it never reached the file.
    ASSERT_TRUE(file.seek(3 * 1024 + 10));
    file.write(QByteArray(1014, '\0'));
    file.close();
    EXPECT_FALSE(claims.Find("PLU__100.DBF", 3));
}

// Claims of adjacent rows placed, read and removed at once are the claims placed one by one; a
// row of the run left alone keeps its own claim.
TEST(RowClaims, ARunOfClaimsIsItsClaimsOneByOne)
{
    QTemporaryDir dir;
    const RowClaims claims(dir.path());
    const QString table = QStringLiteral("PLU__100.DBF");
    const std::vector<RowClaims::Claim> run{
        {"ZCLOSE100-5#1", {{"QSALEP_YES", Currency::fromInt(3), Currency::fromInt(-3)}}},
        {"ZCLOSE100-5#2", {{"QSALEP_YES", Currency::parse("0.4"), Currency::parse("-0.4")},
                           {"DSALEP_YES", Currency::fromInt(12), Currency::fromInt(-12)}}},
    };
    const RowClaims::Claim other{"001-7#1", {{"QSALEP_YES", Currency(), Currency::fromInt(1)}}};
    ASSERT_TRUE(claims.Place(table, 9, other));
    ASSERT_TRUE(claims.PlaceRun(table, 7, run));
    const auto found = claims.FindRun(table, 6, 5);
    ASSERT_EQ(found.size(), 5u);
    EXPECT_FALSE(found[0]);
    for (std::size_t i = 0; i < run.size(); ++i) {
        ASSERT_TRUE(found[i + 1]);
        EXPECT_EQ(found[i + 1]->Owner, run[i].Owner);
        ASSERT_EQ(found[i + 1]->Counters.size(), run[i].Counters.size());
        for (std::size_t k = 0; k < run[i].Counters.size(); ++k) {
            EXPECT_EQ(found[i + 1]->Counters[k].Field, run[i].Counters[k].Field);
            EXPECT_EQ(found[i + 1]->Counters[k].Before, run[i].Counters[k].Before);
            EXPECT_EQ(found[i + 1]->Counters[k].Amount, run[i].Counters[k].Amount);
        }
        EXPECT_EQ(claims.Find(table, 7 + std::uint32_t(i))->Owner, run[i].Owner);
    }
    ASSERT_TRUE(found[3]);
    EXPECT_EQ(found[3]->Owner, other.Owner);
    EXPECT_FALSE(found[4]) << "past the end of the file";
    claims.RemoveRun(table, 7, 2);
    EXPECT_FALSE(claims.Find(table, 7));
    EXPECT_FALSE(claims.Find(table, 8));
    ASSERT_TRUE(claims.Find(table, 9));

    const RowClaims::Claim tooLong{QString(1100, u'x'), {}};
    QString why;
    EXPECT_FALSE(claims.PlaceRun(table, 1, std::vector<RowClaims::Claim>{tooLong}, &why));
    EXPECT_FALSE(why.isEmpty());
    EXPECT_FALSE(claims.Find(table, 1));

    // Slots made one after another, a claim too long left out, a stretch of them placed.
    RowClaims::RunSlots made;
    EXPECT_TRUE(made.Add(run[0]));
    EXPECT_FALSE(made.Add(tooLong));
    EXPECT_TRUE(made.Add(run[1]));
    EXPECT_TRUE(made.Add(other));
    ASSERT_EQ(made.Size(), 3u);
    ASSERT_TRUE(claims.PlaceRun(table, 20, made, 1, 2));
    EXPECT_FALSE(claims.Find(table, 19));
    ASSERT_TRUE(claims.Find(table, 20));
    EXPECT_EQ(claims.Find(table, 20)->Owner, run[1].Owner);
    EXPECT_EQ(claims.Find(table, 20)->Counters.size(), 2u);
    ASSERT_TRUE(claims.Find(table, 21));
    EXPECT_EQ(claims.Find(table, 21)->Owner, other.Owner);
}

// A run longer than one gathered write is placed whole; removed (across whole blocks of the file
// and parts of others) its slots read as free, the claims either side of it and the append's stay,
// and a freed slot takes a claim again.
TEST(RowClaims, ARunIsPlacedWholeAndRemovedAlone)
{
    QTemporaryDir dir;
    const RowClaims claims(dir.path());
    const QString table = QStringLiteral("STOCK100.DBF");
    const auto claimOf = [](std::uint32_t RecNo) {
        return RowClaims::Claim{"ZCLOSE100-6#" + QString::number(RecNo),
                                {{"QSALES_YES", Currency::fromInt(int(RecNo)), Currency::fromInt(-int(RecNo))}}};
    };
    std::vector<RowClaims::Claim> run;
    for (std::uint32_t n = 3; n <= 602; ++n)
        run.push_back(claimOf(n));
    ASSERT_TRUE(claims.PlaceAppend(table, 40));
    ASSERT_TRUE(claims.Place(table, 2, claimOf(2)));
    ASSERT_TRUE(claims.PlaceRun(table, 3, run));
    ASSERT_TRUE(claims.Place(table, 603, claimOf(603)));
    const auto placed = claims.FindRun(table, 3, std::uint32_t(run.size()));
    for (std::size_t i = 0; i < run.size(); ++i) {
        ASSERT_TRUE(placed[i]) << "record " << i + 3;
        EXPECT_EQ(placed[i]->Owner, run[i].Owner);
        EXPECT_EQ(placed[i]->Counters.front().Amount, run[i].Counters.front().Amount);
    }

    claims.RemoveRun(table, 3, std::uint32_t(run.size()));
    const auto found = claims.FindRun(table, 2, 602);
    ASSERT_EQ(found.size(), 602u);
    for (std::size_t i = 1; i <= run.size(); ++i)
        EXPECT_FALSE(found[i]) << "record " << i + 2;
    ASSERT_TRUE(found.front());
    EXPECT_EQ(found.front()->Owner, claimOf(2).Owner);
    ASSERT_TRUE(found.back());
    EXPECT_EQ(found.back()->Owner, claimOf(603).Owner);
    EXPECT_EQ(claims.FindAppend(table), 40u);

    ASSERT_TRUE(claims.Place(table, 9, claimOf(9)));
    ASSERT_TRUE(claims.Find(table, 9));
    EXPECT_EQ(claims.Find(table, 9)->Counters.front().Before, Currency::fromInt(9));
    EXPECT_FALSE(claims.Find(table, 10));
}

} // namespace
