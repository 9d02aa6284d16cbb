// Writing a file in a shared folder where another user planted a link, a FIFO or a folder under the
// name: every writer refuses with an error naming the file, leaves what was planted (and what a link
// points at) as it was, and never waits on the FIFO.
#include "core/AtomicFile.h"
#include "core/CrashReport.h"
#include "core/UnixFile.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <string>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace norvik;
using test::Planted;

namespace {

// Writes a file named path; the error text when refused, empty when written.
struct SharedWriter {
    const char *name;
    std::function<std::string(const QString &path)> write;
};

std::string byDescriptor(int fd, const QString &path)
{
    if (fd < 0)
        return SharedFileError(QFile::encodeName(path).toStdString(), errno);
    WriteAll(fd, "new", 3);
    ::close(fd);
    return {};
}

const SharedWriter SharedWriters[] = {
    {"Rewrite",
     [](const QString &p) {
         return byDescriptor(OpenSharedForWrite(QFile::encodeName(p).constData(), O_WRONLY | O_CREAT | O_TRUNC), p);
     }},
    {"Append",
     [](const QString &p) {
         return byDescriptor(OpenSharedForWrite(QFile::encodeName(p).constData(), O_WRONLY | O_CREAT | O_APPEND), p);
     }},
    {"Temporary",
     [](const QString &p) { return byDescriptor(CreateSharedTemporary(QFile::encodeName(p).constData()), p); }},
    {"Atomic",
     [](const QString &p) {
         QString error;
         return writeFileAtomically(p, "new", &error) ? std::string() : error.toStdString();
     }},
    {"InFolder",
     [](const QString &p) {
         return byDescriptor(OpenSharedInFolder(QFile::encodeName(p).constData(), O_WRONLY | O_APPEND | O_CREAT), p);
     }},
};

class PlantedName : public testing::TestWithParam<std::tuple<Planted, SharedWriter>> {};

TEST_P(PlantedName, IsRefusedAndLeftAsItIs)
{
    const auto &[kind, writer] = GetParam();
    QTemporaryDir dir;
    const QString path = dir.path() + "/data/ZCLOSE100.JNL.tmp", outside = dir.path() + "/outside.txt";
    ASSERT_TRUE(test::plant(kind, path, outside));
    const std::string error = writer.write(path);
    EXPECT_EQ(error, QFile::encodeName(path).toStdString() + " is not a regular file");
    EXPECT_TRUE(test::plantedIntact(kind, path, outside));
    EXPECT_EQ(QDir(dir.path() + "/data").entryList(QDir::Files | QDir::System | QDir::Hidden).size(),
              kind == Planted::Folder ? 0 : 1)
        << "no temporary file left beside it";
}

INSTANTIATE_TEST_SUITE_P(
    SharedWriters, PlantedName,
    testing::Combine(testing::Values(Planted::Link, Planted::Fifo, Planted::Folder), testing::ValuesIn(SharedWriters)),
    [](const testing::TestParamInfo<std::tuple<Planted, SharedWriter>> &i) {
        return std::string(test::plantedName(std::get<0>(i.param))) + std::get<1>(i.param).name;
    });

// A link planted at a subfolder of the shared folder (Print, Debug): nothing is written or read
// through it, neither at a name in it nor at a new one; a real subfolder serves.
TEST(SharedFile, LinkedSubfolderIsRefused)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("data"));
    ASSERT_TRUE(QDir(dir.path()).mkpath("elsewhere"));
    test::writeFile(dir.path() + "/elsewhere/PRN.L01", "kept");
    ASSERT_TRUE(QFile::link(dir.path() + "/elsewhere", dir.path() + "/data/Print"));
    for (const char *name : {"/data/Print/PRN.L01", "/data/Print/PRN.L02"}) {
        const QByteArray path = QFile::encodeName(dir.path() + name);
        for (const int flags : {O_WRONLY | O_APPEND, O_WRONLY | O_CREAT | O_EXCL, O_RDONLY}) {
            EXPECT_EQ(OpenSharedInFolder(path.constData(), flags), -1) << name << " " << flags;
            EXPECT_EQ(errno, ENOTDIR) << name;
        }
    }
    // Held as a folder: nothing listed, renamed or removed through the link.
    const SharedFolder linked(QFile::encodeName(dir.path() + "/data/Print").toStdString());
    EXPECT_FALSE(linked.valid());
    EXPECT_EQ(linked.error(), ENOTDIR);
    EXPECT_TRUE(linked.names().empty());
    EXPECT_FALSE(linked.isRegular("PRN.L01"));
    EXPECT_EQ(linked.renameNoReplace("PRN.L01", "PRN.001"), -1);
    EXPECT_EQ(linked.remove("PRN.L01"), -1);
    EXPECT_EQ(errno, ENOTDIR);
    EXPECT_EQ(test::readFile(dir.path() + "/elsewhere/PRN.L01"), "kept");
    EXPECT_FALSE(QFile::exists(dir.path() + "/elsewhere/PRN.L02"));
    EXPECT_FALSE(QFile::exists(dir.path() + "/elsewhere/PRN.001"));

    // A real folder: its names, a rename that keeps an existing target, a removal.
    const SharedFolder real(QFile::encodeName(dir.path() + "/elsewhere").toStdString());
    ASSERT_TRUE(real.valid());
    test::writeFile(dir.path() + "/elsewhere/PRN.002", "queued");
    EXPECT_EQ(real.renameNoReplace("PRN.L01", "PRN.002"), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(real.renameNoReplace("PRN.L01", "PRN.001"), 0);
    std::vector<std::string> names = real.names();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"PRN.001", "PRN.002"}));
    EXPECT_TRUE(real.isRegular("PRN.001"));
    EXPECT_EQ(real.remove("PRN.002"), 0);
    EXPECT_EQ(real.names(), std::vector<std::string>{"PRN.001"});
    EXPECT_EQ(test::readFile(dir.path() + "/elsewhere/PRN.001"), "kept");
    ASSERT_TRUE(QDir(dir.path()).mkpath("data/Debug"));
    EXPECT_EQ(SharedWriters[4].write(dir.path() + "/data/Debug/STATUS.TXT"), "");
    EXPECT_EQ(test::readFile(dir.path() + "/data/Debug/STATUS.TXT"), "new");
}

TEST(SharedFile, RegularFilesAreWrittenAndLeftoverTemporariesReplaced)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/sales.ecr";
    test::writeFile(path, "old");
    EXPECT_EQ(SharedWriters[1].write(path), "");
    EXPECT_EQ(test::readFile(path), "oldnew");
    EXPECT_EQ(SharedWriters[0].write(path), "");
    EXPECT_EQ(test::readFile(path), "new");
    // A temporary left by a write that was stopped is made again, not appended to.
    test::writeFile(path + ".tmp", "left over");
    EXPECT_EQ(SharedWriters[2].write(path + ".tmp"), "");
    EXPECT_EQ(test::readFile(path + ".tmp"), "new");
    EXPECT_EQ(SharedWriters[3].write(path), "");
    EXPECT_EQ(test::readFile(path), "new");
}

// Whole-file reads of shared names: every planted kind refused at once (a link to /dev/zero too),
// a file past the bound refused unread, one at the bound read whole; the same through a held
// subfolder, and nothing through a link planted at the subfolder.
TEST(SharedFile, BoundedReadsRefusePlantedNamesAndOversizeFiles)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/data/Media", outside = dir.path() + "/outside.txt";
    std::string bytes;
    for (const Planted kind : {Planted::Link, Planted::Fifo, Planted::Folder, Planted::LinkToZero}) {
        const QString path = folder + "/ID_Q50.bmp";
        ASSERT_TRUE(test::plant(kind, path, outside));
        const SharedFolder held(QFile::encodeName(folder).toStdString());
        EXPECT_FALSE(ReadRegularFile(QFile::encodeName(path).constData(), bytes, 1024)) << test::plantedName(kind);
        EXPECT_EQ(errno, EINVAL);
        EXPECT_FALSE(held.read("ID_Q50.bmp", bytes, 1024)) << test::plantedName(kind);
        EXPECT_EQ(SharedFileError(QFile::encodeName(path).toStdString(), errno),
                  QFile::encodeName(path).toStdString() + " is not a regular file");
        EXPECT_TRUE(test::plantedIntact(kind, path, outside));
        QDir(path).removeRecursively();
        QFile::remove(path);
    }
    const QString big = folder + "/big.bmp";
    test::writeFile(big, QByteArray(1024, 'x'));
    EXPECT_FALSE(ReadRegularFile(QFile::encodeName(big).constData(), bytes, 1023));
    EXPECT_EQ(errno, EFBIG);
    EXPECT_TRUE(bytes.empty());
    ASSERT_TRUE(ReadRegularFile(QFile::encodeName(big).constData(), bytes, 1024));
    EXPECT_EQ(bytes, std::string(1024, 'x'));
    ASSERT_TRUE(SharedFolder(QFile::encodeName(folder).toStdString()).read("big.bmp", bytes, 1024));
    EXPECT_EQ(bytes.size(), 1024u);
    EXPECT_TRUE(SharedFolder(QFile::encodeName(folder + "/").toStdString()).valid())
        << "a folder named with a trailing slash is held";

    // Media linked elsewhere: nothing read, removed or moved through it; the text names Media.
    test::writeFile(dir.path() + "/elsewhere/ID_Q50.bmp", "kept");
    QDir(folder).removeRecursively();
    ASSERT_TRUE(QFile::link(dir.path() + "/elsewhere", folder));
    const std::string inLinked = QFile::encodeName(folder + "/ID_Q50.bmp").toStdString();
    EXPECT_FALSE(SharedFolder(QFile::encodeName(folder).toStdString()).read("ID_Q50.bmp", bytes, 1024));
    EXPECT_EQ(RemoveSharedInFolder(inLinked.c_str()), -1);
    EXPECT_EQ(SharedFileError(inLinked, errno), QFile::encodeName(folder).toStdString() + " is not a folder of its own");
    const SharedFolder data(QFile::encodeName(dir.path() + "/data").toStdString());
    test::writeFile(dir.path() + "/data/PRN.L01", "job");
    EXPECT_EQ(data.moveTo("PRN.L01", SharedFolder(QFile::encodeName(folder).toStdString()), "PRN.L01"), -1);
    EXPECT_EQ(errno, ENOTDIR);
    EXPECT_EQ(test::readFile(dir.path() + "/elsewhere/ID_Q50.bmp"), "kept");
    EXPECT_FALSE(QFile::exists(dir.path() + "/elsewhere/PRN.L01"));

    // A real folder: the move and the removal work by name inside it.
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/data/Debug"));
    const SharedFolder debug(QFile::encodeName(dir.path() + "/data/Debug").toStdString());
    EXPECT_EQ(data.moveTo("PRN.L01", debug, "PRN.L01.unread"), 0);
    EXPECT_EQ(test::readFile(dir.path() + "/data/Debug/PRN.L01.unread"), "job");
    EXPECT_EQ(RemoveSharedInFolder(QFile::encodeName(dir.path() + "/data/Debug/PRN.L01.unread").constData()), 0);
    EXPECT_TRUE(debug.names().empty());
}

// A crash report and a debug-break report whose name was planted: the event is not written, the fatal
// signal still ends the process as it would (the handler neither followed the link nor waited).
class PlantedCrashReport : public testing::TestWithParam<Planted> {};

TEST_P(PlantedCrashReport, IsNotWrittenAndTheProcessStillEnds)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/data/Debug", outside = dir.path() + "/outside.txt";
    QDir().mkpath(folder);
    const pid_t child = ::fork();
    if (child == 0) {
        CrashReport::install("Norvik_Server", CrashReport::Style::PerProcess);
        CrashReport::setFolder(folder);
        if (!test::plant(GetParam(), folder + QString("/crash-%1.txt").arg(::getpid()), outside))
            ::_exit(2);
        if (!CrashReport::writeEvent("Debug break").isEmpty())
            ::_exit(3);
        ::raise(SIGSEGV);
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    EXPECT_TRUE(test::plantedIntact(GetParam(), folder + QString("/crash-%1.txt").arg(child), outside));
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Kinds, PlantedCrashReport, testing::Values(Planted::Link, Planted::Fifo, Planted::Folder),
                         [](const testing::TestParamInfo<Planted> &i) { return test::plantedName(i.param); });

// Whole-file reads stop at their bound; a copy starts only from a regular file.
TEST(SharedRead, IsBoundedAndCopiesOnlyARegularFile)
{
    QTemporaryDir dir;
    const QString file = dir.path() + "/data/SUSP_101.JNL";
    test::writeFile(file, QByteArray(100, 'x'));
    const QByteArray name = QFile::encodeName(file);
    std::string bytes;
    EXPECT_TRUE(ReadRegularFile(name.constData(), bytes, 100));
    EXPECT_EQ(bytes, std::string(100, 'x'));
    EXPECT_FALSE(ReadRegularFile(name.constData(), bytes, 99));
    EXPECT_EQ(errno, EFBIG);
    EXPECT_TRUE(bytes.empty());

    const QString copy = dir.path() + "/data/copy.sqd";
    ASSERT_EQ(CopySharedFile(name.constData(), QFile::encodeName(copy).constData()), 0);
    EXPECT_EQ(test::readFile(copy), QByteArray(100, 'x'));
    for (const Planted kind : {Planted::Link, Planted::Fifo, Planted::Folder}) {
        const QString planted = dir.path() + "/data/planted-" + test::plantedName(kind);
        const QString outside = dir.path() + "/outside-" + test::plantedName(kind);
        ASSERT_TRUE(test::plant(kind, planted, outside));
        const QString target = planted + ".copy";
        EXPECT_FALSE(ReadRegularFile(QFile::encodeName(planted).constData(), bytes)) << test::plantedName(kind);
        EXPECT_EQ(errno, EINVAL) << test::plantedName(kind);
        EXPECT_NE(CopySharedFile(QFile::encodeName(planted).constData(), QFile::encodeName(target).constData()), 0);
        EXPECT_EQ(errno, EINVAL) << test::plantedName(kind);
        EXPECT_FALSE(QFile::exists(target));
        EXPECT_TRUE(test::plantedIntact(kind, planted, outside));
    }
}

} // namespace
