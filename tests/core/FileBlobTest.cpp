/*
 * Checks how a blob object takes in bytes from streams, length-prefixed records, files and Qt
 * resources, and how it gives them back. The helpers pattern() and record() build the input, and
 * the results are compared byte for byte in memory or read back from a temporary folder. Failed
 * loads are checked for what they leave behind, as well as for the exception.
 */
#include "core/FileBlob.h"
#include "support/TestFiles.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace norvik;
using norvik::test::readFile;

namespace {

QByteArray pattern(int size)
{
    QByteArray b(size, '\0');
    // 37 is odd, so i * 37 alone would repeat every 256 bytes; mixing in i >> 8 makes neighbouring
    // 256-byte blocks differ, and a misplaced block shows.
    for (int i = 0; i < size; ++i)
        b[i] = char((i * 37) ^ (i >> 8));
    return b;
}

QByteArray record(const QByteArray &bytes)
{
    QByteArray r(4, '\0');
    quint32 n = quint32(bytes.size());
    for (int i = 0; i < 4; ++i)
        r[i] = char(n >> (8 * i));
    return r + bytes;
}

TEST(FileBlob, DataPropertyRoundTrip)
{
    const QByteArray bytes = pattern(260096);
    QByteArray stored = record(bytes);
    EXPECT_EQ(uint8_t(stored[0]), 0x00);
    EXPECT_EQ(uint8_t(stored[1]), 0xF8);   // 260096 = 0x0003F800, little-endian
    EXPECT_EQ(uint8_t(stored[2]), 0x03);

    QBuffer in(&stored);
    in.open(QIODevice::ReadOnly);
    TqkBlobFile blob;
    blob.ReadDataProperty(in);
    EXPECT_EQ(blob.Data(), bytes);

    QByteArray again;
    QBuffer out(&again);
    out.open(QIODevice::WriteOnly);
    blob.WriteDataProperty(out);
    EXPECT_EQ(again, stored);

    QTemporaryDir dir;
    blob.SaveToFile(dir.filePath("sqlite3.dll"));
    EXPECT_EQ(readFile(dir.filePath("sqlite3.dll")), bytes);
}

TEST(FileBlob, BadRecordChangesNothing)
{
    TqkBlobFile blob;
    QByteArray good = record("abc");
    QBuffer g(&good);
    g.open(QIODevice::ReadOnly);
    blob.ReadDataProperty(g);

    // Three ways for a record to be short: 2 of the 4 length bytes, a length of 6 followed by 3
    // bytes (4 + 3 = 7), and a length with all bits set followed by one byte. The blob must still
    // hold "abc" after each, so the length has to be checked before the old data is dropped.
    for (QByteArray bad : {QByteArray("\x05\x00", 2), record("abcdef").left(7),
                           QByteArray("\xFF\xFF\xFF\xFF" "x", 5)}) {
        QBuffer b(&bad);
        b.open(QIODevice::ReadOnly);
        EXPECT_THROW(blob.ReadDataProperty(b), std::runtime_error);
        EXPECT_EQ(blob.Data(), "abc");
    }
}

TEST(FileBlob, StreamsAndEmpty)
{
    QByteArray src("payload");
    QBuffer in(&src);
    in.open(QIODevice::ReadOnly);
    TqkBlobFile blob;
    blob.LoadFromStream(in);
    EXPECT_EQ(blob.Data(), "payload");

    TqkBlobFile empty;
    QByteArray out;
    QBuffer o(&out);
    o.open(QIODevice::WriteOnly);
    empty.WriteData(o);
    EXPECT_TRUE(out.isEmpty());
    // WriteData() puts out the bare bytes, here none, while the property form still writes its
    // length: four zero bytes.
    empty.WriteDataProperty(o);
    EXPECT_EQ(out, QByteArray(4, '\0'));

    QTemporaryDir dir;
    QFile::remove(dir.filePath("x"));
    empty.SaveToFile(dir.filePath("x"));
    EXPECT_TRUE(QFile::exists(dir.filePath("x")));
    EXPECT_EQ(readFile(dir.filePath("x")), "");
    EXPECT_THROW(blob.SaveToFile(dir.filePath("no/such/x")), std::runtime_error);
}

TEST(FileBlob, EqualsAndStored)
{
    TqkBlobFile a, b, empty1, empty2;
    QByteArray one = "same bytes", other = "same bytez";
    QBuffer ba(&one), bb(&other);
    ba.open(QIODevice::ReadOnly);
    bb.open(QIODevice::ReadOnly);
    a.LoadFromStream(ba);
    b.LoadFromStream(bb);
    EXPECT_TRUE(empty1.Equals(&empty2));
    EXPECT_FALSE(a.Equals(&empty1));
    EXPECT_FALSE(empty1.Equals(&a));
    EXPECT_FALSE(a.Equals(&b));
    EXPECT_FALSE(a.Equals(nullptr));
    // The load left the buffer at its end, so it has to be rewound before each further load or the
    // blob would get nothing.
    ba.seek(0);
    b.LoadFromStream(ba);
    EXPECT_TRUE(a.Equals(&b));
    TPosBlobFile till;   // the till's name for the same class
    ba.seek(0);
    till.LoadFromStream(ba);
    EXPECT_TRUE(till.Equals(&a));
    struct Derived : TqkBlobFile {};
    Derived d;
    ba.seek(0);
    d.LoadFromStream(ba);
    EXPECT_FALSE(d.Equals(&a));   // another class
    EXPECT_FALSE(a.Equals(&d));

    // With no ancestor, data is stored when there is some. With one, it is stored when the two
    // differ, so an empty blob must be stored against a filled ancestor, or the ancestor's bytes
    // would come back on loading.
    EXPECT_TRUE(a.StoresData(nullptr));
    EXPECT_FALSE(empty1.StoresData(nullptr));
    EXPECT_FALSE(a.StoresData(&b));
    EXPECT_TRUE(a.StoresData(&empty1));
    EXPECT_TRUE(empty1.StoresData(&a));
}

TEST(FileBlob, BlobName)
{
    QTemporaryDir dir;
    QFile f(dir.filePath("Round Gradient.gib"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("GIF89a...");
    f.close();

    TqkBlobFile blob;
    blob.SetBlobName(dir.filePath("Round Gradient.gib"));
    EXPECT_EQ(blob.BlobName(), "Round Gradient.gib");
    EXPECT_EQ(blob.Data(), "GIF89a...");

    blob.SetBlobName("");
    EXPECT_EQ(blob.BlobName(), "");
    EXPECT_TRUE(blob.IsEmpty());

    blob.SetBlobName(dir.filePath("missing.dll"));   // no such file: the name only
    EXPECT_EQ(blob.BlobName(), "missing.dll");
    EXPECT_TRUE(blob.IsEmpty());

    TqkBlobFile loading;
    // While loading, a name does not pull in the file, even though it exists; compare the first
    // call above, which read it.
    loading.SetLoading(true);
    loading.SetBlobName(dir.filePath("Round Gradient.gib"));
    EXPECT_EQ(loading.BlobName(), "Round Gradient.gib");
    EXPECT_TRUE(loading.IsEmpty());
}

TEST(FileBlob, FromResource)
{
    TqkBlobFile blob;
    blob.SetBlobName(":/media/sample.bin");
    EXPECT_EQ(blob.BlobName(), "sample.bin");
    EXPECT_EQ(blob.Data(), readFile(QStringLiteral(NORVIK_TEST_DIR) + "/fixtures/blob/sample.bin"));
    EXPECT_FALSE(blob.IsEmpty());
    // The failed load throws and leaves the sample bytes in place.
    EXPECT_THROW(blob.LoadFromFile(":/media/none"), std::runtime_error);
    EXPECT_FALSE(blob.IsEmpty());
}

} // namespace
