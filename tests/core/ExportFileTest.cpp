/*
 * Checks how lines are appended to an export file and how that file is taken away for sending,
 * with other threads and processes competing for it. Taking moves the content to a second file,
 * which stays until the sender removes it, so a failed send loses nothing. Both operations work
 * under a lock on the export file and throw ExportFileError when they cannot get it. LockHolder
 * plays the other process, and the planted cases put something other than a regular file in the
 * sending file's place.
 */
#include "core/ExportFile.h"
#include "support/TestFiles.h"
#include "support/TestPaths.h"
#include "support/TestPrint.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <set>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace norvik;
using ExportFile::ExportFileError;
using norvik::test::readFile;
using norvik::test::writeFile;

namespace {

// A child process holding the file's whole-file write lock until release() or destruction.
class LockHolder {
public:
    // Two pipes tie parent and child together: the child reports over ready whether it got the
    // lock, and waits on m_release for the end. The constructor returns only after that report, so
    // locked() is settled from then on.
    explicit LockHolder(const QString &path)
    {
        int ready[2];
        // On failure m_child stays -1 and m_locked false, so the test stops at its ASSERT and
        // release() does nothing.
        if (::pipe(ready) != 0 || ::pipe(m_release) != 0)
            return;
        m_child = ::fork();
        if (m_child == 0) {
            ::close(ready[0]);
            ::close(m_release[1]);
            const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT, 0644);
            // Zeroed start and length, counted from SEEK_SET, cover the whole file however long it
            // grows. Open-file-description locks also require l_pid to be 0.
            struct flock fl {};
            fl.l_type = F_WRLCK;
            fl.l_whence = SEEK_SET;
            // F_OFD_SETLK does not wait; a lock already held elsewhere is reported as '0'.
            const char ok = fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &fl) == 0 ? '1' : '0';
            if (::write(ready[1], &ok, 1) != 1)
                ::_exit(1);
            char c;
            // Blocks until the parent closes its write end and read returns 0. The child has to
            // close its own copy of that end first, or the end of file would never come.
            while (::read(m_release[0], &c, 1) > 0) {
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(m_release[0]);
        char c = '0';
        // A child that dies early closes the pipe, read returns 0, and the holder counts as not
        // locked.
        m_locked = ::read(ready[0], &c, 1) == 1 && c == '1';
        ::close(ready[0]);
    }
    ~LockHolder() { release(); }
    bool locked() const { return m_locked; }
    void release()
    {
        // Lets the destructor run after an explicit release() without closing or waiting twice.
        if (m_child <= 0)
            return;
        ::close(m_release[1]);
        // The lock goes when the child exits, so waiting here guarantees that the file is free on
        // return.
        int status = 0;
        ::waitpid(m_child, &status, 0);
        m_child = 0;
    }

private:
    pid_t m_child = -1;
    int m_release[2] = {-1, -1};
    bool m_locked = false;
};

class ExportFileTest : public testing::Test {
protected:
    QString path(const QString &name) const { return dir.filePath(name); }
    QTemporaryDir dir;
    // Kept small so that a call against a held lock gives up soon.
    const LockRetry quick{10, std::chrono::milliseconds(2)};
};

TEST_F(ExportFileTest, AppendCreatesAndAddsAtTheEnd)
{
    const QString file = path(QStringLiteral("vbiTransaction.txt"));
    ExportFile::appendBytes(file, "a,1\r\n");
    ExportFile::appendBytes(file, "b,2\r\n");
    EXPECT_EQ(readFile(file), QByteArray("a,1\r\nb,2\r\n"));
}

TEST_F(ExportFileTest, AppendGivesUpOnALockHeldByAnotherProcess)
{
    const QString file = path(QStringLiteral("vbi.txt"));
    writeFile(file, "kept\r\n");
    LockHolder holder(file);
    ASSERT_TRUE(holder.locked());
    try {
        ExportFile::appendBytes(file, "new\r\n", quick);
        FAIL() << "no error";
    } catch (const ExportFileError &e) {
        // locked() tells a busy file from other failures, such as the folder in the next test.
        EXPECT_TRUE(e.locked());
    }
    // The lock is advisory, so a plain read still works while it is held.
    EXPECT_EQ(readFile(file), QByteArray("kept\r\n"));
    holder.release();
    ExportFile::appendBytes(file, "new\r\n", quick);
    EXPECT_EQ(readFile(file), QByteArray("kept\r\nnew\r\n"));
}

TEST_F(ExportFileTest, AppendToAFolderIsAnError)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    try {
        ExportFile::appendBytes(path(QStringLiteral("sub")), "x");
        FAIL() << "no error";
    } catch (const ExportFileError &e) {
        EXPECT_FALSE(e.locked());
    }
}

TEST_F(ExportFileTest, TakeForSendingRenamesOrAddsToALeftOver)
{
    const QString file = path(QStringLiteral("vbiX.txt"));
    const QString sending = path(QStringLiteral("vbiX.sending"));
    // Missing and empty files give nothing to send.
    EXPECT_FALSE(ExportFile::takeForSending(file, sending));
    writeFile(file, "");
    EXPECT_FALSE(ExportFile::takeForSending(file, sending));
    EXPECT_FALSE(QFile::exists(sending));

    writeFile(file, "one\r\n");
    EXPECT_TRUE(ExportFile::takeForSending(file, sending));
    // With no left-over file the export file itself is renamed, so it is missing until the next
    // append creates it.
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(readFile(sending), QByteArray("one\r\n"));

    // The send failed: the next take adds the new lines after the old ones and empties the file.
    ExportFile::appendBytes(file, "two\r\n");
    EXPECT_TRUE(ExportFile::takeForSending(file, sending));
    EXPECT_EQ(readFile(sending), QByteArray("one\r\ntwo\r\n"));
    EXPECT_EQ(readFile(file), QByteArray());
    EXPECT_TRUE(QFile::exists(file));
    // A left-over file alone is still something to send.
    EXPECT_TRUE(ExportFile::takeForSending(file, sending));
    EXPECT_EQ(readFile(sending), QByteArray("one\r\ntwo\r\n"));
}

TEST_F(ExportFileTest, TakeForSendingWaitsForTheLock)
{
    const QString file = path(QStringLiteral("vbi.txt"));
    const QString sending = path(QStringLiteral("vbi.sending"));
    writeFile(file, "line\r\n");
    LockHolder holder(file);
    ASSERT_TRUE(holder.locked());
    // Giving up must come before anything is moved: the line stays in the export file and no
    // sending file appears.
    EXPECT_THROW(ExportFile::takeForSending(file, sending, quick), ExportFileError);
    EXPECT_EQ(readFile(file), QByteArray("line\r\n"));
    EXPECT_FALSE(QFile::exists(sending));
}

// Writers append numbered lines while a sender keeps taking the file away: every line ends up
// exactly once in what was taken or in what is left.
TEST_F(ExportFileTest, NoLineLostOrDoubledWhileTakenAway)
{
    const QString file = path(QStringLiteral("vbi.txt"));
    const QString sending = path(QStringLiteral("vbi.sending"));
    const int perWriter = norvik::test::sanitized() ? 150 : 600;
    const int writers = 3;
    // Four threads compete for one lock here. A writer that gave up would throw out of its thread
    // and end the whole program, so the limit is generous.
    const LockRetry patient{1000, std::chrono::milliseconds(1)};
    std::atomic<int> done{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w) {
        // w is copied because the loop changes it while the thread runs; everything else is shared
        // by reference.
        threads.emplace_back([&, w] {
            for (int i = 0; i < perWriter; ++i)
                ExportFile::appendBytes(file, QByteArray::number(w) + "," + QByteArray::number(i) + "\r\n",
                                        patient);
            ++done;
        });
    }
    QByteArray taken;
    auto takeOnce = [&] {
        if (ExportFile::takeForSending(file, sending, patient)) {
            // Reading and removing need no lock, since the writers touch only the export file and
            // this thread is the only taker.
            taken += readFile(sending);
            QFile::remove(sending);
        }
    };
    while (done < writers)
        takeOnce();
    for (std::thread &t : threads)
        t.join();
    // Lines appended after the loop's last take are still in the export file, so one more take is
    // needed once the writers are joined.
    takeOnce();

    // A multiset keeps duplicates, so a doubled line shows up in the counts; a plain set would
    // hide it.
    std::multiset<QByteArray> lines;
    for (const QByteArray &line : taken.split('\n')) {
        if (!line.isEmpty())
            lines.insert(line);
    }
    // 3 writers with 600 lines each make 1800, or 450 in a sanitized build. Together with a count
    // of one for each expected line, this leaves no room for torn or foreign lines.
    EXPECT_EQ(int(lines.size()), writers * perWriter);
    for (int w = 0; w < writers; ++w) {
        for (int i = 0; i < perWriter; ++i)
            ASSERT_EQ(lines.count(QByteArray::number(w) + "," + QByteArray::number(i) + "\r"), 1u)
                << w << "," << i;
    }
}

// A link, a FIFO or a folder planted as the left-over sending file: refused at once with an error
// naming it, nothing written through it, the export file and its lock free for the tills.
class PlantedSending : public ExportFileTest, public testing::WithParamInterface<test::Planted> {};

TEST_P(PlantedSending, IsRefusedAndTheExportStaysAppendable)
{
    const test::Planted kind = GetParam();
    const QString file = path(QStringLiteral("vbiX.txt"));
    const QString sending = path(QStringLiteral("vbiX.sending"));
    const QString outside = path(QStringLiteral("elsewhere/outside.txt"));
    writeFile(file, "one\r\n");
    ASSERT_TRUE(test::plant(kind, sending, outside));
    try {
        ExportFile::takeForSending(file, sending, quick);
        FAIL() << "no error";
    } catch (const ExportFileError &e) {
        EXPECT_EQ(std::string(e.what()), QFile::encodeName(sending).toStdString() + " is not a regular file");
        EXPECT_FALSE(e.locked());
    }
    // For a link this also means that its target outside was not written to.
    EXPECT_TRUE(test::plantedIntact(kind, sending, outside));
    EXPECT_EQ(readFile(file), QByteArray("one\r\n"));
    // With the quick limit this append would throw if the refused take had kept its lock.
    ExportFile::appendBytes(file, "two\r\n", quick);
    EXPECT_EQ(readFile(file), QByteArray("one\r\ntwo\r\n"));
}

INSTANTIATE_TEST_SUITE_P(Kinds, PlantedSending,
                         testing::Values(test::Planted::Link, test::Planted::Fifo, test::Planted::Folder),
                         [](const testing::TestParamInfo<test::Planted> &row) {
                             return std::string(test::plantedName(row.param));
                         });

} // namespace
