/*
 * Tests two sets of helper routines, MF and KMF, against fixed results for text and tokens,
 * rounding, file handling, system queries and walks over QObject trees. File tests work in a
 * temporary folder; those that need a write to fail partway run the routine in a forked child
 * under a file size limit, then check the disk from the parent. Token separators, the cash
 * rounding provider and the failure reporter outlive a single test, so tests that set them clear
 * them again.
 */
#include "core/base/Exceptions.h"
#include "core/base/KavMiscFuncs.h"
#include "core/base/MiscFuncs.h"
#include "core/Version.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <cmath>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

using namespace norvik;
using norvik::test::readFile;
using norvik::test::writeFile;
namespace MF = norvik::MiscFuncs;
namespace KMF = norvik::KavMiscFuncs;

namespace {

Currency money(const char *text)
{
    return Currency::parse(text);
}

// Fills a buffer so that shifted or lost data shows. The product alone repeats after 256 bytes;
// the shifted term changes every 512, so neighbouring blocks differ: byte 0 is 0, byte 512 is 0 ^
// 1 = 1.
QByteArray pattern(int size)
{
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = char((i * 131) ^ (i >> 9));
    return b;
}

void setMtime(const QString &path, time_t sec, long nsec)
{
    timespec times[2] = {{sec, nsec}, {sec, nsec}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

// ---- text and tokens

TEST(MiscFuncs, TextBeforeAfter)
{
    EXPECT_EQ(MF::TextAfter("PRINT\xA6JOB1", "\xA6"), "JOB1");
    EXPECT_EQ(MF::TextAfter("PRINT", "\xA6"), "PRINT");
    // When the separator is not found, the result still loses one byte less than the separator's
    // length: XY drops one byte from ABCD, XYZ drops all of A, and a one-byte separator drops
    // nothing.
    EXPECT_EQ(MF::TextAfter("ABCD", "XY"), "BCD");
    EXPECT_EQ(MF::TextAfter("A", "XYZ"), "");
    EXPECT_EQ(MF::TextAfter("A::B::C", "::"), "B::C");
    EXPECT_EQ(MF::TextAfter("AB", ""), "AB");
    EXPECT_EQ(MF::TextBefore("ABC", "\xA6"), "");
    EXPECT_EQ(MF::TextBefore("PRINT\xA6JOB1\xA6X", "\xA6"), "PRINT");
    EXPECT_EQ(MF::TextBefore("\xA6X", "\xA6"), "");
    EXPECT_EQ(KMF::TextAfter("PRINT\xA6JOB1", "\xA6"), "JOB1");
}

TEST(MiscFuncs, Tokens)
{
    MF::TokenSeparator = '\xA6';
    KMF::TokenSeparator = ',';
    // The literals are split because a hex escape takes in every hex digit that follows; B and C
    // would otherwise become part of the escape.
    QByteArray t = "A\xA6" "B\xA6" "C";
    EXPECT_EQ(MF::NextToken(t), "A");
    EXPECT_EQ(t, "B\xA6" "C");
    t = "C";
    EXPECT_EQ(MF::NextToken(t), "C");
    EXPECT_EQ(t, "");
    EXPECT_EQ(MF::NextToken(t), "");
    EXPECT_EQ(t, "");
    // Only the token is trimmed; the rest keeps its leading blank. Upper-casing changes ASCII
    // letters and leaves the byte E9 alone.
    t = " ab\xE9 \xA6 x";
    EXPECT_EQ(MF::NextTokenUpper(t), "AB\xE9");
    EXPECT_EQ(t, " x");

    // Each module has its own separator.
    t = "a,b\xA6" "c";
    EXPECT_EQ(KMF::NextToken(t), "a");
    EXPECT_EQ(KMF::NextTokenUpper(t), "B\xA6" "C");

    t = " 12.50 \xA6-3.2500\xA6\xA6x";
    EXPECT_EQ(MF::NextTokenCurrency(t), money("12.5"));
    EXPECT_EQ(MF::NextTokenCurrency(t), money("-3.25"));
    EXPECT_EQ(MF::NextTokenCurrency(t), Currency());
    t = "abc\xA6" "1";
    // Text that is no number throws and leaves the input whole, so the caller can still see the
    // bad token.
    EXPECT_THROW(MF::NextTokenCurrency(t), ConversionError);
    EXPECT_EQ(t, "abc\xA6" "1");
    MF::TokenSeparator = '\0';
    KMF::TokenSeparator = '\0';
}

TEST(MiscFuncs, Padding)
{
    // PadRightFixed also cuts, so the result has exactly the asked width; MF::PadLeft and
    // MF::PadRight leave longer text as it is.
    EXPECT_EQ(KMF::PadRightFixed("ABCDEF", 4), "ABCD");
    EXPECT_EQ(KMF::PadRightFixed("AB", 4), "AB  ");
    EXPECT_EQ(KMF::PadRightFixed("AB", 0), "");
    EXPECT_EQ(MF::PadLeft("ABCDEF", 4), "ABCDEF");
    EXPECT_EQ(MF::PadLeft("7", 3), "  7");
    EXPECT_EQ(MF::PadLeftChar("7", 3, '0'), "007");
    EXPECT_EQ(MF::PadRight("A", 3), "A  ");
    EXPECT_EQ(MF::PadRight("ABCD", 3), "ABCD");
    EXPECT_EQ(KMF::PadRightChar("A", 3, '*'), "A**");
    EXPECT_EQ(KMF::PadLeft("\xA6", 2), " \xA6");   // bytes, not characters
    EXPECT_EQ(KMF::RepeatText("ab", 3), "ababab");
    EXPECT_EQ(KMF::RepeatText("ab", 0), "");
    EXPECT_EQ(KMF::RepeatText("ab", -2), "");
}

TEST(MiscFuncs, IsBlank)
{
    EXPECT_TRUE(MF::IsBlank(""));
    EXPECT_TRUE(MF::IsBlank(" \t\r\n"));
    // The explicit length keeps the NUL inside the array, where a plain literal would end. NUL and
    // 01 count as blank, A0 below does not.
    EXPECT_TRUE(MF::IsBlank(QByteArray("\x01\x00 ", 3)));
    EXPECT_FALSE(MF::IsBlank(" a "));
    EXPECT_FALSE(MF::IsBlank("\xA0"));
}

// ---- numbers

TEST(MiscFuncs, RoundInt64)
{
    // Ties go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4.
    EXPECT_EQ(MF::RoundInt64(2.5L), 2);
    EXPECT_EQ(MF::RoundInt64(3.5L), 4);
    EXPECT_EQ(MF::RoundInt64(-2.5L), -2);
    EXPECT_EQ(MF::RoundInt64(-2.6L), -3);
    // The range is not symmetric: -2^63 still fits an int64, while 2^63 is one more than the
    // largest value and throws.
    EXPECT_EQ(MF::RoundInt64(-9223372036854775808.0L), INT64_MIN);
    EXPECT_THROW(MF::RoundInt64(9223372036854775808.0L), std::range_error);
    EXPECT_THROW(MF::RoundInt64(NAN), std::range_error);
    EXPECT_THROW(MF::RoundInt64(INFINITY), std::range_error);
}

struct RoundCase {
    const char *amount;
    const char *rounded;
};

class FiveCent : public ::testing::TestWithParam<RoundCase> {};

TEST_P(FiveCent, Rule)
{
    // An empty provider selects the five-cent rule, so RoundCashPayment must agree with
    // RoundCashFiveCent here.
    KMF::SetCashRoundingProvider({});
    EXPECT_EQ(KMF::RoundCashPayment(money(GetParam().amount)), money(GetParam().rounded))
        << GetParam().amount;
    EXPECT_EQ(KMF::RoundCashFiveCent(money(GetParam().amount)), money(GetParam().rounded));
}

// Amounts go to the nearest 0.05, and negative ones mirror positive ones: 10.02 falls to 10.00,
// 10.03 rises to 10.05, -1.23 goes to -1.25. The midpoint 1.2250 goes down to 1.20, and one
// ten-thousandth more reaches 1.25.
INSTANTIATE_TEST_SUITE_P(MiscFuncs, FiveCent, ::testing::Values(
    RoundCase{"10.02", "10.00"}, RoundCase{"10.03", "10.05"}, RoundCase{"10.07", "10.05"},
    RoundCase{"10.08", "10.10"}, RoundCase{"-1.23", "-1.25"}, RoundCase{"-1.27", "-1.25"},
    RoundCase{"-1.22", "-1.20"}, RoundCase{"-1.28", "-1.30"}, RoundCase{"1.25", "1.25"},
    RoundCase{"1.20", "1.20"}, RoundCase{"0", "0"}, RoundCase{"0.03", "0.05"},
    RoundCase{"1.2749", "1.25"}, RoundCase{"1.2250", "1.20"}, RoundCase{"1.2251", "1.25"}));

class TenCent : public ::testing::TestWithParam<RoundCase> {};

TEST_P(TenCent, Rule)
{
    // A provider that answers 1 switches RoundCashPayment to ten-cent steps.
    KMF::SetCashRoundingProvider([] { return 1; });
    EXPECT_EQ(KMF::RoundCashPayment(money(GetParam().amount)), money(GetParam().rounded))
        << GetParam().amount;
    KMF::SetCashRoundingProvider({});
}

INSTANTIATE_TEST_SUITE_P(MiscFuncs, TenCent, ::testing::Values(
    RoundCase{"10.05", "10.10"}, RoundCase{"10.04", "10.00"}, RoundCase{"-10.05", "-10.10"},
    RoundCase{"10.0499", "10.00"}, RoundCase{"0", "0"}));

TEST(MiscFuncs, RoundMoney)
{
    // The first argument is the number of decimals, and halves move away from zero on both sides.
    // One and two decimals are accepted; 0 and 3 throw SilentAbort.
    EXPECT_EQ(KMF::RoundMoney(2, money("0.005")), money("0.01"));
    EXPECT_EQ(KMF::RoundMoney(2, money("-0.005")), money("-0.01"));
    EXPECT_EQ(KMF::RoundMoney(2, money("1.2349")), money("1.23"));
    EXPECT_EQ(KMF::RoundMoney(1, money("-0.05")), money("-0.10"));
    EXPECT_EQ(KMF::RoundMoney(1, money("0.0499")), money("0"));
    EXPECT_THROW(KMF::RoundMoney(0, money("1")), SilentAbort);
    EXPECT_THROW(KMF::RoundMoney(3, money("1")), SilentAbort);
}

// ---- files

class Files : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }
    // Sorted by name, so a test can compare the whole folder and catch a leftover temporary file.
    QStringList entries() const { return QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot); }
};

TEST_F(Files, CopyReplacesDest)
{
    QByteArray data = pattern(200000);
    writeFile(path("src"), data);
    // The old destination is longer than the source, so a copy that only overwrote the front would
    // leave 100000 stale bytes.
    writeFile(path("dst"), pattern(300000));
    ::chmod(QFile::encodeName(path("dst")).constData(), 0640);
    MF::FileCopy(path("src"), path("dst"));
    EXPECT_EQ(readFile(path("dst")), data);
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(path("dst")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    KMF::FileCopy(path("src"), path("new"));
    EXPECT_EQ(readFile(path("new")), data);
    writeFile(path("empty"), "");
    MF::FileCopy(path("empty"), path("new"));
    EXPECT_TRUE(QFile::exists(path("new")));
    EXPECT_EQ(readFile(path("new")), "");
    MF::FileCopy(path("src"), path("src"));   // onto itself: unchanged
    EXPECT_EQ(readFile(path("src")), data);
    EXPECT_EQ(entries(), QStringList({"dst", "empty", "new", "src"}));
}

TEST_F(Files, CopyOfMissingSource)
{
    EXPECT_THROW(MF::FileCopy(path("nope"), path("dst")), std::system_error);
    EXPECT_FALSE(QFile::exists(path("dst")));
    writeFile(path("dst"), "keep");
    EXPECT_THROW(MF::FileCopy(path("nope"), path("dst")), std::system_error);
    EXPECT_THROW(MF::FileCopy(dir.path(), path("dst")), std::system_error);   // a folder
    EXPECT_THROW(MF::FileCopy(path("dst"), path("no/such/folder")), std::system_error);
    EXPECT_EQ(readFile(path("dst")), "keep");
    EXPECT_EQ(entries(), QStringList({"dst"}));
}

// Runs body in a child whose files may not grow past limit bytes; the child's exit code.
int underSizeLimit(rlim_t limit, const std::function<int()> &body)
{
    // The limit is set in a child because an ordinary process cannot raise a hard limit again, and
    // later tests would suffer from it. With SIGXFSZ ignored, a write past the limit fails with an
    // error instead of killing the child; _exit skips cleanup inherited from the parent.
    pid_t pid = ::fork();
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit rl{limit, limit};
        if (::setrlimit(RLIMIT_FSIZE, &rl) != 0)
            ::_exit(90);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // 90 means the limit could not be set, 99 that the child did not exit normally; other codes
    // come from body.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

// Turns the outcome into a number, since only an exit code comes back from the child: 0 for the
// expected system_error, 1 for no exception, 2 for another one.
int expectIoError(const std::function<void()> &f)
{
    try {
        f();
    } catch (const std::system_error &) {
        return 0;
    } catch (...) {
        return 2;
    }
    return 1;   // reported success
}

TEST_F(Files, CopyIntoSizeLimitLeavesDest)
{
    // 300000 bytes cannot fit under the 100000 limit, so the copy must fail. The old 5000 bytes
    // must still be there, which rules out writing straight over the destination.
    QByteArray old = pattern(5000);
    writeFile(path("src"), pattern(300000));
    writeFile(path("dst"), old);
    EXPECT_EQ(underSizeLimit(100000, [&] {
        return expectIoError([&] { MF::FileCopy(path("src"), path("dst")); });
    }), 0);
    EXPECT_EQ(readFile(path("dst")), old);
    EXPECT_EQ(underSizeLimit(100000, [&] {
        return expectIoError([&] { MF::FileCopy(path("src"), path("fresh")); });
    }), 0);
    EXPECT_FALSE(QFile::exists(path("fresh")));
    EXPECT_EQ(entries(), QStringList({"dst", "src"}));
}

TEST_F(Files, Append)
{
    writeFile(path("a"), "head-");
    writeFile(path("b"), pattern(150000));
    // The destination comes first here, the reverse of FileCopy.
    MF::FileAppend(path("a"), path("b"));
    EXPECT_EQ(readFile(path("a")), "head-" + pattern(150000));
    KMF::FileAppend(path("c"), path("b"));   // created when missing
    EXPECT_EQ(readFile(path("c")), pattern(150000));
    writeFile(path("s"), "xy");
    MF::FileAppend(path("s"), path("s"));   // onto itself: once, and it ends
    EXPECT_EQ(readFile(path("s")), "xyxy");

    EXPECT_THROW(MF::FileAppend(path("d"), path("nope")), std::system_error);
    EXPECT_FALSE(QFile::exists(path("d")));
}

TEST_F(Files, AppendIntoSizeLimitCutsBack)
{
    // The limit leaves room for at most 95000 bytes after the first 5000. After the failure dst
    // must have its old length again, and fresh, which did not exist before, must not remain.
    QByteArray old = pattern(5000);
    writeFile(path("src"), pattern(300000));
    writeFile(path("dst"), old);
    EXPECT_EQ(underSizeLimit(100000, [&] {
        return expectIoError([&] { MF::FileAppend(path("dst"), path("src")); });
    }), 0);
    EXPECT_EQ(readFile(path("dst")), old);
    EXPECT_EQ(underSizeLimit(100000, [&] {
        return expectIoError([&] { MF::FileAppend(path("fresh"), path("src")); });
    }), 0);
    EXPECT_FALSE(QFile::exists(path("fresh")));
}

TEST_F(Files, Times)
{
    writeFile(path("a"), "a");
    writeFile(path("b"), "b");
    // The times differ by 100 nanoseconds within one second, so a comparison in whole seconds
    // would miss it.
    setMtime(path("a"), 1700000000, 500);
    setMtime(path("b"), 1700000000, 400);
    EXPECT_TRUE(MF::IsFileNewer(path("a"), path("b")));
    EXPECT_FALSE(MF::IsFileNewer(path("b"), path("a")));
    setMtime(path("b"), 1700000000, 500);
    EXPECT_FALSE(MF::IsFileNewer(path("a"), path("b")));
    setMtime(path("b"), 1600000000, 0);
    EXPECT_TRUE(KMF::IsFileNewer(path("a"), path("b")));
    EXPECT_FALSE(MF::IsFileNewer(path("a"), path("a")));
    // A missing second file makes the answer true, even when the first is missing too; a missing
    // first file alone gives false.
    EXPECT_TRUE(MF::IsFileNewer(path("a"), path("missing")));
    EXPECT_FALSE(MF::IsFileNewer(path("missing"), path("a")));
    EXPECT_TRUE(MF::IsFileNewer(path("missing"), path("missing2")));

    setMtime(path("a"), 1700000000, 250000000);
    EXPECT_EQ(MF::GetFileDateTime(path("a")).toMSecsSinceEpoch(), 1700000000250LL);
    EXPECT_EQ(MF::GetFileDateTime(path("a")).timeSpec(), Qt::LocalTime);
    qint64 now = QDateTime::currentMSecsSinceEpoch();
    EXPECT_LE(std::llabs(MF::GetFileDateTime(path("missing")).toMSecsSinceEpoch() - now), 5000);
}

TEST_F(Files, MakeDirectory)
{
    // One reporter, whichever routine set installs it or makes the folder.
    std::vector<std::pair<QString, QString>> shown;
    KMF::SetFailureReporter([&](const QString &t, const QString &c) { shown.emplace_back(t, c); });

    MF::MakeDirectory(path("Debug/"));
    EXPECT_TRUE(QFileInfo(path("Debug")).isDir());
    MF::MakeDirectory(path("Debug"));   // already there
    KMF::MakeDirectory(path("Print"));
    EXPECT_TRUE(QFileInfo(path("Print")).isDir());
    MF::MakeDirectory("/");
    EXPECT_TRUE(shown.empty());

    writeFile(path("Table"), "in the way");
    MF::MakeDirectory(path("Table"));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first, "Could not make directory : " + path("Table") + "\r\n"
                              "Check permissions and read-only status of the path.");
    EXPECT_EQ(shown[0].second, "Program Failure");
    // Parents are not created, so a missing one is reported as a failure too.
    KMF::MakeDirectory(path("no/parent"));
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].first, "Could not make directory : " + path("no/parent") + "\r\n"
                              "Check permissions and read-only status of the path.");

    // The reporter holds a reference to shown, so it must be removed before that vector goes out
    // of scope. Clearing it through MF also removes what KMF installed.
    MF::SetFailureReporter({});
    MF::MakeDirectory(path("Table"));   // stderr; the caller goes on
    EXPECT_FALSE(QFileInfo(path("Table")).isDir());
}

// ---- system

TEST(MiscFuncs, ComputerName)
{
    char buf[256] = {};
    ASSERT_EQ(::gethostname(buf, sizeof buf - 1), 0);
    EXPECT_EQ(MF::ComputerName(), QByteArray(buf));
    EXPECT_FALSE(MF::ComputerName().isEmpty());
}

TEST(MiscFuncs, FileVersionText)
{
    // The expected version is that of the running test binary, reached by its real path and,
    // further down, through the /proc link itself.
    QString self = QFile::symLinkTarget("/proc/self/exe");
    EXPECT_EQ(MF::FileVersionText(self, false), QByteArray::fromStdString(versionText()));
    EXPECT_EQ(MF::FileVersionText(self, true), QByteArray::fromStdString(versionTextWithBuild()));
    EXPECT_EQ(MF::FileVersionText("/proc/self/exe", false).size(), 8);
    EXPECT_EQ(MF::FileVersionText("/bin/sh", false), "");
    EXPECT_EQ(MF::FileVersionText("/no/such/file", true), "");
    EXPECT_EQ(MF::FileVersionText("", true), "");
}

// ---- components

TEST(MiscFuncs, ForEachComponent)
{
    // The tree is root(a(a1, a2), b(b1)), where a, a2 and b1 are timers. root lives on the stack
    // and, as their parent, deletes the rest.
    QObject root;
    root.setObjectName("root");
    auto *a = new QTimer(&root);
    a->setObjectName("a");
    (new QObject(a))->setObjectName("a1");
    (new QTimer(a))->setObjectName("a2");
    auto *b = new QObject(&root);
    b->setObjectName("b");
    (new QTimer(b))->setObjectName("b1");

    auto names = [&](const QMetaObject *type, bool recursive, bool parentsFirst, bool includeRoot) {
        QStringList out;
        KMF::ForEachComponent(&root, type, recursive, parentsFirst, includeRoot,
                              [&](QObject *o) { out << o->objectName(); });
        return out.join(',');
    };
    EXPECT_EQ(names(nullptr, true, true, true), "root,a,a1,a2,b,b1");
    EXPECT_EQ(names(nullptr, true, false, true), "a1,a2,a,b1,b,root");
    EXPECT_EQ(names(nullptr, true, true, false), "a,a1,a2,b,b1");
    EXPECT_EQ(names(nullptr, false, true, false), "a,b");
    // The type filters what is reported, not where the walk goes: b1 is found under b, which is no
    // timer.
    EXPECT_EQ(names(&QTimer::staticMetaObject, true, true, true), "a,a2,b1");
    EXPECT_EQ(names(&QTimer::staticMetaObject, false, false, true), "a");
    EXPECT_EQ(names(&QObject::staticMetaObject, false, false, true), "a,b,root");
}

TEST(MiscFuncs, FreeAndNilAndMonths)
{
    auto *o = new QObject;
    bool gone = false;
    // The destructor emits destroyed, and no event loop runs here, so gone is true only if
    // FreeAndNil deletes at once.
    QObject::connect(o, &QObject::destroyed, [&] { gone = true; });
    KMF::FreeAndNil(o);
    EXPECT_EQ(o, nullptr);
    EXPECT_TRUE(gone);
    KMF::FreeAndNil(o);   // already nil

    EXPECT_EQ(KMF::EnglishShortMonthName(1), "Jan");
    EXPECT_EQ(KMF::EnglishShortMonthName(12), "Dec");
    EXPECT_EQ(KMF::EnglishLongMonthName(9), "September");
    EXPECT_EQ(KMF::EnglishShortMonthName(13), "");
    EXPECT_EQ(KMF::EnglishShortMonthName(0), "");
}

} // namespace
