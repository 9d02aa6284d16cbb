// Several processes on one table: concurrent appends, record locks, exclusive use, a pack while
// another process opens the table, processes killed in the middle of a write, and scans that meet
// another process's changes.

#include "dbf/DbfTable.h"
#include "dbf/DbfTestPoints.h"
#include "dbf/NtxTable.h"
#include "DbfTestUtil.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <map>
#include <poll.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace norvik::dbf;
using norvik::test::TempFolder;

namespace {

const int appendsPerProcess = norvik::test::sanitized() ? 1000 : 5000;

// A one-way channel of single bytes between two processes.
struct Channel {
    // fork copies both ends into each process and neither is closed there, so the death of one
    // side does not show as end of file; the other side learns of it through the time limit in
    // receive.
    int fds[2] = {-1, -1};
    Channel()
    {
        if (pipe(fds) != 0)
            throw std::runtime_error("pipe failed");
    }
    ~Channel()
    {
        ::close(fds[0]);
        ::close(fds[1]);
    }
    void send(char c = '.') const
    {
        if (::write(fds[1], &c, 1) != 1)
            throw std::runtime_error("pipe write failed");
    }
    // The next byte, or 0 after 20 seconds without one.
    char receive() const
    {
        // poll gives 1 only when the pipe is ready; a timeout and an error both end as 0, so 0
        // cannot serve as a message.
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 20000) != 1)
            return 0;
        char c = 0;
        return ::read(fds[0], &c, 1) == 1 ? c : 0;
    }
};

// Runs body in a forked copy of the test process, with the parent's objects and channels as they
// stood at the fork; globals set in the child, such as test point handlers, do not touch the
// parent. The parent gets the pid and must pass it to waitChild, which also reaps the child.
template <typename Body>
pid_t forkChild(Body body)
{
    pid_t pid = fork();
    if (pid == 0) {
        int code = 98;
        try {
            code = body();
        } catch (const std::exception &e) {
            std::fprintf(stderr, "child: %s\n", e.what());
        }
        // _exit skips static destructors, atexit handlers and the flush of copied stdio buffers,
        // and keeps the child from returning into GoogleTest.
        _exit(code);
    }
    return pid;
}

// The child's exit code, or minus the signal that ended it.
int waitChild(pid_t pid)
{
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1000;
    // A SIGKILL comes back as -9, which no exit code can be; -1000 above stands for a failed
    // waitpid.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

// Reads NAME from the first to the last visible record without the width padding, and leaves the
// table at eof, so callers need a goTo before they use a record.
std::vector<std::string> names(DbfTable &t)
{
    std::vector<std::string> r;
    for (t.goTop(); !t.eof(); t.skip()) {
        std::string n = t.text("NAME");
        r.push_back(n.erase(n.find_last_not_of(' ') + 1));
    }
    return r;
}

void appendNamed(DbfTable &t, const std::string &name, const std::string &memo = {})
{
    t.append();
    t.setText("NAME", name);
    // With no memo given NOTE is not touched, so this also serves tables that lack the field.
    if (!memo.empty())
        t.setMemo("NOTE", memo);
    t.post();
}

TEST(DbfProcesses, ConcurrentAppendsStayWholeAndDistinct)
{
    TempFolder dir;
    std::string path = dir.file("APPEND.DBF");
    DbfTable::create(path, {"WHO;C;1;0", "SEQ;N;6;0", "NOTE;M;10;0", "PAD;C;40;0"}, false);
    // Both children open the table before they wait, so the two bytes sent below start them close
    // together and the appends really compete.
    Channel go;
    auto appender = [&](char who) {
        return forkChild([&, who] {
            DbfTable t;
            t.open(path);
            if (go.receive() == 0)
                return 2;
            for (int i = 0; i < appendsPerProcess; ++i) {
                t.append();
                t.setText("WHO", std::string(1, who));
                t.setNumber("SEQ", i);
                t.setText("PAD", std::string(40, who));
                // Sparse memos mix memo writes into the run; each text names its writer and
                // number, so a pointer to the other process's block would show.
                if (i % 100 == 0)
                    t.setMemo("NOTE", std::string(1, who) + std::to_string(i));
                t.post();
            }
            return 0;
        });
    };
    pid_t a = appender('A');
    pid_t b = appender('B');
    go.send();
    go.send();
    EXPECT_EQ(waitChild(a), 0);
    EXPECT_EQ(waitChild(b), 0);

    DbfTable t;
    t.open(path);
    ASSERT_EQ(t.recordCount(), std::uint32_t(2 * appendsPerProcess));
    std::map<char, std::set<std::int64_t>> seen;
    for (t.goTop(); !t.eof(); t.skip()) {
        std::string who = t.text("WHO");
        ASSERT_TRUE(who == "A" || who == "B") << "record " << t.recNo();
        // A record put together from two writers would have a WHO that does not match its 40 pad
        // characters.
        ASSERT_EQ(t.text("PAD"), std::string(40, who[0])) << "record " << t.recNo();
        std::int64_t seq = t.number("SEQ").mantissa;
        // insert fails on a number seen before, and with the sizes checked below this means that
        // nothing was doubled or lost.
        EXPECT_TRUE(seen[who[0]].insert(seq).second) << "record " << t.recNo();
        if (seq % 100 == 0)
            EXPECT_EQ(t.memo("NOTE"), who + std::to_string(seq));
        else
            EXPECT_EQ(t.memo("NOTE"), "");
    }
    EXPECT_EQ(seen['A'].size(), size_t(appendsPerProcess));
    EXPECT_EQ(seen['B'].size(), size_t(appendsPerProcess));
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // A header of 32 bytes, four field entries of 32 and one end byte give 161; a record is 1 + 1
    // + 6 + 10 + 40 = 58 bytes; one end-of-file byte follows. With 5000 appends per process that
    // is 161 + 580000 + 1 = 580162.
    EXPECT_EQ(st.st_size, off_t(32 * 5 + 1) + off_t(2 * appendsPerProcess) * 58 + 1);
}

TEST(DbfProcesses, RecordLockHeldUntilTheHolderIsKilled)
{
    TempFolder dir;
    std::string path = dir.file("LOCK.DBF");
    DbfTable::create(path, {"NAME;C;10;0"}, false);
    {
        DbfTable t;
        t.open(path);
        appendNamed(t, "one");
    }
    Channel toParent, toChild;
    pid_t holder = forkChild([&] {
        DbfTable t;
        t.open(path);
        if (!t.tryLockRecord(1))
            return 2;
        DbfTable second; // another object in the same process is another user
        second.open(path);
        toParent.send(second.tryLockRecord(1) ? 'n' : 'y');
        if (toChild.receive() == 0)
            return 3;
        int fd = ::open(path.c_str(), O_RDONLY); // classic fcntl locks would vanish here
        ::close(fd);
        second.close();
        toParent.send();
        // The child never gives the lock back itself, so the later success can come only from the
        // kernel dropping it with the process.
        while (true)
            pause();
    });
    EXPECT_EQ(toParent.receive(), 'y');
    DbfTable other;
    other.open(path);
    EXPECT_FALSE(other.tryLockRecord(1));
    other.goTo(1);
    EXPECT_THROW(other.edit(), DbfLockError);
    toChild.send();
    ASSERT_NE(toParent.receive(), 0);
    EXPECT_FALSE(other.tryLockRecord(1));
    kill(holder, SIGKILL);
    // Waiting for the child first makes sure that it is gone, and its lock with it, before the
    // next try.
    EXPECT_EQ(waitChild(holder), -SIGKILL);
    EXPECT_TRUE(other.tryLockRecord(1));
}

TEST(DbfProcesses, ExclusiveUseAndSharedUseExcludeEachOther)
{
    TempFolder dir;
    std::string path = dir.file("EXCL.DBF");
    DbfTable::create(path, {"NAME;C;10;0"}, false);
    Channel toParent, toChild;
    pid_t user = forkChild([&] {
        DbfTable t;
        t.open(path);
        toParent.send();
        if (toChild.receive() == 0)
            return 2;
        // Succeeds only if the parent's refused open below left no lock behind; otherwise the
        // child throws and the parent gets no byte.
        t.open(path, DbfTable::OpenMode::Exclusive);
        toParent.send();
        return toChild.receive() == 0 ? 3 : 0;
    });
    ASSERT_NE(toParent.receive(), 0);
    DbfTable t;
    EXPECT_THROW(t.open(path, DbfTable::OpenMode::Exclusive), DbfLockError);
    toChild.send();
    ASSERT_NE(toParent.receive(), 0);
    EXPECT_THROW(t.open(path), DbfLockError);
    toChild.send();
    EXPECT_EQ(waitChild(user), 0);
    t.open(path, DbfTable::OpenMode::Exclusive);
    EXPECT_TRUE(t.isExclusive());
}

// The opener stops between opening the file and taking its open lock while the parent packs.
Channel *openerStopped = nullptr;
Channel *openerGo = nullptr;
// Counts passes through the point, also those that no longer stop; the test expects 2, one for the
// replaced file and one for the new.
int openAttempts = 0;

void stopOnceBeforeLock(const char *point)
{
    if (std::string(point) != "open:before-lock")
        return;
    ++openAttempts;
    if (!openerStopped)
        return;
    openerStopped->send();
    openerGo->receive();
    // Cleared so that the second attempt runs through; it would otherwise wait for a byte that
    // nobody sends.
    openerStopped = nullptr;
}

TEST(DbfProcesses, OpenerDuringPackEndsUpOnTheNewFile)
{
    TempFolder dir;
    std::string path = dir.file("PACK.DBF");
    DbfTable::create(path, {"NAME;C;10;0"}, false);
    {
        DbfTable t;
        t.open(path);
        for (const char *n : {"a", "b", "c", "d"})
            appendNamed(t, n);
        t.goTo(2);
        t.deleteRecord();
    }
    Channel stopped, go;
    pid_t opener = forkChild([&] {
        openerStopped = &stopped;
        openerGo = &go;
        setTestPointHandler(stopOnceBeforeLock);
        DbfTable t;
        t.open(path);
        // Makes a record b that was merely flagged visible, so the count and names prove that it
        // is packed away.
        t.setShowDeleted(true);
        if (openAttempts != 2) // the first file was replaced while the opener waited
            return 4;
        if (t.recordCount() != 3 || names(t) != std::vector<std::string>{"a", "c", "d"})
            return 2;
        appendNamed(t, "e");
        return 0;
    });
    ASSERT_NE(stopped.receive(), 0);
    {
        DbfTable t;
        // Exclusive use is granted because the stopped opener has the file open but holds no open
        // lock yet.
        t.open(path, DbfTable::OpenMode::Exclusive);
        t.pack();
    }
    go.send();
    EXPECT_EQ(waitChild(opener), 0);
    DbfTable t;
    t.open(path);
    // The e must be in the file that now has this name; an append to the replaced file would be
    // missing here.
    EXPECT_EQ(names(t), (std::vector<std::string>{"a", "c", "d", "e"}));
}

const char *killAt = nullptr;

void killHere(const char *point)
{
    // SIGKILL cannot be caught, so no destructor or unlock code runs; what was written before
    // stays in the file.
    if (killAt && std::string(point) == killAt)
        raise(SIGKILL);
}

TEST(DbfProcesses, KilledBetweenRecordAndCountLeavesAConsistentTable)
{
    TempFolder dir;
    std::string path = dir.file("CRASH.DBF");
    DbfTable::create(path, {"NAME;C;10;0", "NOTE;M;10;0"}, false);
    {
        DbfTable t;
        t.open(path);
        appendNamed(t, "a", "memo a");
        appendNamed(t, "b");
    }
    pid_t child = forkChild([&] {
        killAt = "append:record-written";
        setTestPointHandler(killHere);
        DbfTable t;
        t.open(path);
        appendNamed(t, "lost", "memo lost");
        return 0;
    });
    EXPECT_EQ(waitChild(child), -SIGKILL);
    // The lost record's bytes are in the file, beyond the count.
    EXPECT_EQ(dbftest::readFile(path).size(), size_t(32 * 3 + 1) + 3 * 21 + 1);
    DbfTable t;
    t.open(path);
    // The header count decides what is a record, and it was not raised before the kill. The size
    // checked above is 97 + 3 * 21 + 1 = 161 bytes.
    EXPECT_EQ(t.recordCount(), 2u);
    EXPECT_EQ(names(t), (std::vector<std::string>{"a", "b"}));
    // Becomes record 3 and takes the place of the lost bytes, which must not show through in name
    // or memo.
    appendNamed(t, "c", "memo c");
    t.close();
    t.open(path);
    EXPECT_EQ(names(t), (std::vector<std::string>{"a", "b", "c"}));
    t.goTo(1);
    EXPECT_EQ(t.memo("NOTE"), "memo a");
    t.goTo(3);
    EXPECT_EQ(t.memo("NOTE"), "memo c");
}

TEST(DbfProcesses, KilledBeforeTheIndexEntriesLeavesARecordTheRepairIndexes)
{
    TempFolder dir;
    const std::string path = dir.file("HEAD.DBF");
    const std::vector<std::string> indexes = {dir.file("HEADNUM.NTX"), dir.file("HEADUP.NTX")};
    DbfTable::create(path, {"NUMBER;C;9;0", "NAME;C;10;0"}, false);
    {
        NtxTable t;
        t.open(path);
        t.createIndex(indexes[0], "NUMBER");
        t.createIndex(indexes[1], "UPPER(NAME)");
    }
    auto appendOne = [&](const char *number, const char *name) {
        NtxTable t;
        t.open(path);
        t.attach(indexes);
        t.table().append();
        t.table().setText("NUMBER", number);
        t.table().setText("NAME", name);
        t.table().post();
    };
    appendOne("1000", "first");
    pid_t child = forkChild([&] {
        killAt = "append:before-index";
        setTestPointHandler(killHere);
        appendOne("1001", "cut");
        return 0;
    });
    EXPECT_EQ(waitChild(child), -SIGKILL);
    NtxTable t;
    t.open(path);
    t.attach(indexes);
    // The kill came after the count was raised, so record 2 exists although no index knows it.
    ASSERT_EQ(t.table().recordCount(), 2u);
    EXPECT_EQ(t.verify().size(), 2u) << "record 2 in neither index";
    t.setOrder("HEADNUM");
    EXPECT_FALSE(t.seek("1001"));
    t.table().lockAppend();
    // The result is the number of entries added: 2 for the missing record, one per index, then 0
    // once both are there.
    EXPECT_EQ(t.indexRecord(2), 2);
    EXPECT_EQ(t.indexRecord(2), 0) << "a second repair adds nothing";
    EXPECT_EQ(t.indexRecord(1), 0);
    t.table().unlockAppend();
    EXPECT_TRUE(t.verify().empty());
    EXPECT_TRUE(t.seek("1001"));
    EXPECT_EQ(t.recNo(), 2u);
}

TEST(DbfProcesses, KilledBetweenMemoAndPointerLeavesAConsistentTable)
{
    TempFolder dir;
    std::string path = dir.file("CRASHM.DBF");
    DbfTable::create(path, {"NAME;C;10;0", "NOTE;M;10;0"}, false);
    {
        DbfTable t;
        t.open(path);
        appendNamed(t, "a", std::string(600, 'a'));
        appendNamed(t, "b", "memo b");
    }
    // Both ways of writing a memo are cut at the same point, and the second run meets what the
    // first left behind the pointer.
    for (const char *change : {"append", "edit"}) {
        pid_t child = forkChild([&] {
            killAt = "memo:data-written";
            setTestPointHandler(killHere);
            DbfTable t;
            t.open(path);
            if (std::string(change) == "append") {
                appendNamed(t, "lost", std::string(2000, 'x'));
            } else {
                t.goTo(2);
                t.edit();
                t.setMemo("NOTE", "changed memo b");
                t.post();
            }
            return 0;
        });
        EXPECT_EQ(waitChild(child), -SIGKILL) << change;
    }
    // Blocks 1-2 and 3 hold the two memos; the lost ones were written behind the free-block pointer.
    std::string memoFile = dbftest::readFile(dir.file("CRASHM.DBT"));
    // The first four bytes are the next free block, low byte first: 600 bytes take blocks 1 and 2,
    // memo b takes 3, so it is still 4. The length argument is needed since the literal would
    // otherwise end at its first zero.
    EXPECT_EQ(memoFile.substr(0, 4), std::string("\x04\0\0\0", 4));
    EXPECT_GT(memoFile.size(), 4u * 512);
    DbfTable t;
    t.open(path);
    EXPECT_EQ(t.recordCount(), 2u);
    EXPECT_EQ(t.memo("NOTE"), std::string(600, 'a'));
    t.goTo(2);
    EXPECT_EQ(t.memo("NOTE"), "memo b");
    // New memos are written while the lost text still lies behind the pointer; none of it may turn
    // up in them.
    appendNamed(t, "c", "memo c");
    t.goTo(2);
    t.edit();
    t.setMemo("NOTE", "memo b again");
    t.post();
    t.close();
    t.open(path);
    EXPECT_EQ(names(t), (std::vector<std::string>{"a", "b", "c"}));
    std::vector<std::string> memos;
    for (t.goTop(); !t.eof(); t.skip())
        memos.push_back(t.memo("NOTE"));
    EXPECT_EQ(memos, (std::vector<std::string>{std::string(600, 'a'), "memo b again", "memo c"}));
}

// ---------------------------------------------------------------------------------------------------
// Lock meaning between processes.

// The parent's handler for waits: the first round tells the other process to let go.
Channel *releaseOnWait = nullptr;
int parentWaitRounds = 0;

void releaseOtherOnWait(const char *point)
{
    if (std::string(point) != "append:wait-round")
        return;
    // One byte goes out in the first round and later rounds just count, since an extra byte would
    // be taken as the answer to the other process's next receive.
    if (++parentWaitRounds == 1 && releaseOnWait)
        releaseOnWait->send();
}

// Long waits in rounds the test counts, with the first one handing over to the other process.
struct HandOverOnWait {
    // Up to 100000 rounds of 1 ms, about 100 seconds, so a wait that is meant to end does not run
    // out first.
    explicit HandOverOnWait(Channel &release, int rounds = 100000)
    {
        LockWaits w;
        w.append = {rounds, std::chrono::milliseconds(1)};
        setLockWaits(w);
        releaseOnWait = &release;
        parentWaitRounds = 0;
        setTestPointHandler(releaseOtherOnWait);
    }
    ~HandOverOnWait()
    {
        setTestPointHandler(nullptr);
        setLockWaits(LockWaits());
        releaseOnWait = nullptr;
    }
};

Channel *stoppedIn = nullptr;
Channel *goOn = nullptr;

// Stops the appender once its record is written but before the append ends, so it keeps its append
// lock while the parent tries.
void stopInAppend(const char *point)
{
    if (stoppedIn && std::string(point) == "append:record-written") {
        stoppedIn->send();
        goOn->receive();
        stoppedIn = nullptr;
    }
}

// Another process appends while holding record 1: its append byte and record lock are one open file
// description's, and must not read as a whole-file lock to the others, who wait for their turn.
TEST(DbfProcesses, AppendByteNextToARecordLockIsNotAWholeFileLock)
{
    TempFolder dir;
    std::string path = dir.file("MERGE.DBF");
    DbfTable::create(path, {"NAME;C;10;0", "NOTE;M;10;0"}, false);
    {
        DbfTable t;
        t.open(path);
        appendNamed(t, "one");
        appendNamed(t, "two");
    }
    for (const char *change : {"append", "memo edit"}) {
        Channel stopped, go;
        pid_t holder = forkChild([&] {
            DbfTable t;
            t.open(path);
            // The lock on record 1 is kept up to the child's exit, so both locks are held when the
            // parent comes along.
            if (!t.tryLockRecord(1))
                return 2;
            stoppedIn = &stopped;
            goOn = &go;
            setTestPointHandler(stopInAppend);
            appendNamed(t, "holder");
            return 0;
        });
        ASSERT_NE(stopped.receive(), 0) << change;
        DbfTable t;
        t.open(path);
        {
            // The child is already stopped here; the parent's first wait round sends the byte that
            // lets it finish.
            HandOverOnWait waits(go);
            if (std::string(change) == "append") {
                EXPECT_NO_THROW(appendNamed(t, "waited", "memo")) << change;
            } else {
                t.goTo(2);
                t.edit();
                // Storing a changed memo waits at the same point as an append, so this post has to
                // take its turn as well.
                t.setMemo("NOTE", "edited memo");
                EXPECT_NO_THROW(t.post()) << change;
            }
            EXPECT_GE(parentWaitRounds, 1) << change;
        }
        EXPECT_EQ(waitChild(holder), 0) << change;
    }
    DbfTable t;
    t.open(path);
    // In the first pass holder becomes record 3 and waited record 4. The memo edit pass adds just
    // the second holder as record 5.
    EXPECT_EQ(names(t), (std::vector<std::string>{"one", "two", "holder", "waited", "holder"}));
    t.goTo(2);
    EXPECT_EQ(t.memo("NOTE"), "edited memo");
    t.goTo(4);
    EXPECT_EQ(t.memo("NOTE"), "memo");
}

// An index build elsewhere holds the whole-file lock: appends wait for it in rounds and fail only
// when the rounds are spent, naming the table.
TEST(DbfProcesses, AppendWaitsForAWholeFileLockInBoundedRounds)
{
    TempFolder dir;
    std::string path = dir.file("WHOLE.DBF");
    DbfTable::create(path, {"NAME;C;10;0"}, false);
    for (bool released : {true, false}) {
        Channel locked, release;
        pid_t holder = forkChild([&] {
            DbfTable t;
            t.open(path);
            if (!t.lockFile())
                return 2;
            locked.send();
            if (release.receive() == 0)
                return 3;
            t.unlockFile();
            // The second byte keeps the child and its open table alive, so the append succeeds
            // through unlockFile and not because the child ended.
            return release.receive() == 0 ? 4 : 0;
        });
        ASSERT_NE(locked.receive(), 0);
        DbfTable t;
        t.open(path);
        if (released) {
            HandOverOnWait waits(release);
            EXPECT_NO_THROW(appendNamed(t, "waited"));
            EXPECT_GE(parentWaitRounds, 1);
        } else {
            // Nobody listens on this channel, so the first round's byte frees nothing and all 5
            // rounds are spent.
            Channel never;
            HandOverOnWait waits(never, 5);
            t.append();
            t.setText("NAME", "refused");
            try {
                t.post();
                FAIL() << "appended under the whole-file lock";
            } catch (const DbfLockError &e) {
                EXPECT_NE(std::string(e.what()).find("WHOLE.DBF"), std::string::npos) << e.what();
            }
            EXPECT_EQ(parentWaitRounds, 5);
            t.cancel();
            // Two bytes are needed here, as the child has not been told to unlock yet: this one
            // for the lock and the next for its exit.
            release.send();
        }
        release.send();
        EXPECT_EQ(waitChild(holder), 0);
    }
    DbfTable t;
    t.open(path);
    EXPECT_EQ(names(t), std::vector<std::string>{"waited"});
}

// A process holding a record lock takes and gives back the whole-file lock (an index build) before it
// writes: another process must not get the record in between, or its update is lost.
TEST(DbfProcesses, FileLockKeepsTheRecordLockAgainstLostUpdates)
{
    TempFolder dir;
    std::string path = dir.file("QTY.DBF");
    DbfTable::create(path, {"NAME;C;10;0", "QTY;N;5;0"}, false);
    {
        DbfTable t;
        t.open(path);
        t.append();
        t.setText("NAME", "stock");
        t.setNumber("QTY", 10);
        t.post();
    }
    Channel toParent, toChild;
    pid_t first = forkChild([&] {
        DbfTable t;
        t.open(path);
        t.goTo(1);
        if (!t.tryLockRecord())
            return 2;
        // Read before the file lock and used for the write after it, so an update by the parent in
        // between would be overwritten.
        std::int64_t qty = t.number("QTY").mantissa;
        if (!t.lockFile())
            return 3;
        t.unlockFile();
        toParent.send();
        if (toChild.receive() == 0)
            return 4;
        t.edit();
        t.setNumber("QTY", qty + 1);
        t.post();
        t.unlockRecord(1);
        toParent.send();
        return 0;
    });
    ASSERT_NE(toParent.receive(), 0);
    auto increment = [&](DbfTable &t) {
        t.goTo(1);
        if (!t.tryLockRecord())
            return false;
        t.edit();
        t.setNumber("QTY", t.number("QTY").mantissa + 1);
        t.post();
        t.unlockRecord(1);
        return true;
    };
    DbfTable second;
    second.open(path);
    EXPECT_FALSE(increment(second)); // still held by the first
    toChild.send();
    ASSERT_NE(toParent.receive(), 0);
    EXPECT_TRUE(increment(second));
    EXPECT_EQ(waitChild(first), 0);
    second.goTo(1);
    // 10, then 11 from the first process and 12 from the second; a lost update would leave 11.
    EXPECT_EQ(second.number("QTY").mantissa, 12);
}

// A scan half way through the table (past the first reads, which go to the file one by one) while
// another process changes it: each record read afterwards (by the next skip, or a goTo) holds what
// the other process wrote.
struct ChangeMidScan {
    // Also becomes part of the test name, so it must be unique and free of blanks.
    const char *label;
    std::function<void(DbfTable &)> change; // run by the other process
    std::uint32_t from;                     // where the scan goes on (21: the next record)
    std::vector<std::string> seen;          // names from there to the end
};

// GoogleTest prints parameters through this; without it a failure would show the struct as raw
// bytes.
void PrintTo(const ChangeMidScan &c, std::ostream *os) { *os << c.label; }

class DbfScanMeetsWriter : public ::testing::TestWithParam<ChangeMidScan> {};

std::vector<std::string> seq(int from, int to, const std::string &prefix = "r")
{
    std::vector<std::string> r;
    for (int i = from; i <= to; ++i)
        r.push_back(prefix + std::to_string(i));
    return r;
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

constexpr std::uint32_t readBeforeChange = 20;
constexpr int appendedPastFirstReads = 8000; // 1.7 MB of records: far past what the first reads covered

TEST_P(DbfScanMeetsWriter, RecordsReadAfterTheChangeHoldIt)
{
    const ChangeMidScan &c = GetParam();
    TempFolder dir;
    std::string path = dir.file("SCAN.DBF");
    DbfTable::create(path, {"NAME;C;10;0", "PAD;C;200;0"}, false);
    {
        DbfTable t;
        t.open(path);
        for (const std::string &n : seq(1, 40))
            appendNamed(t, n);
    }
    DbfTable reader;
    reader.open(path);
    while (reader.recNo() < readBeforeChange)
        reader.skip();
    pid_t writer = forkChild([&] {
        DbfTable t;
        t.open(path);
        c.change(t);
        return 0;
    });
    // The writer has ended before the reader goes on, so a stale record can come only from what
    // the reader itself had kept.
    ASSERT_EQ(waitChild(writer), 0);
    // 21 is reached by skip, the ordinary next step of a scan; another value jumps, as 12 does,
    // back to a record already read.
    if (c.from != readBeforeChange + 1)
        reader.goTo(c.from);
    else
        reader.skip();
    std::vector<std::string> seen;
    for (; !reader.eof(); reader.skip()) {
        std::string n = reader.text("NAME");
        seen.push_back(n.erase(n.find_last_not_of(' ') + 1));
    }
    EXPECT_EQ(seen, c.seen);
}

// Edits one record's name to "new<n>" (taking the record lock first when asked).
std::function<void(DbfTable &)> renameRecord(std::uint32_t n, bool lockFirst = false)
{
    // Captured by value, since the function runs long after renameRecord has returned. A throw
    // below ends the child with code 98 and so fails the test.
    return [n, lockFirst](DbfTable &t) {
        t.goTo(n);
        if (lockFirst && !t.tryLockRecord())
            throw DbfLockError("record refused");
        t.edit();
        t.setText("NAME", "new" + std::to_string(n));
        t.post();
        if (lockFirst)
            t.unlockRecord();
    };
}

INSTANTIATE_TEST_SUITE_P(
    Changes, DbfScanMeetsWriter,
    ::testing::Values(
        ChangeMidScan{"EditAhead", renameRecord(25), 21,
                      seq(21, 24) + std::vector<std::string>{"new25"} + seq(26, 40)},
        ChangeMidScan{"EditNextUnderLock", renameRecord(21, true), 21,
                      std::vector<std::string>{"new21"} + seq(22, 40)},
        ChangeMidScan{"DeleteAhead",
                      [](DbfTable &table) {
                          table.goTo(23);
                          // The record is flagged and the reader hides deleted records, so 23
                          // drops out of the names while the others keep their numbers.
                          table.deleteRecord();
                      },
                      21, seq(21, 22) + seq(24, 40)},
        ChangeMidScan{"EditBehindSeenByGoTo", renameRecord(12), 12,
                      std::vector<std::string>{"new12"} + seq(13, 40)},
        ChangeMidScan{"AppendsPastTheFirstReads",
                      [](DbfTable &table) {
                          // The reader opened the table with 40 records, so it must also notice
                          // that the count has grown.
                          for (int i = 1; i <= appendedPastFirstReads; ++i) {
                              table.append();
                              table.setText("NAME", "a" + std::to_string(i));
                              table.setText("PAD", std::string(200, 'p'));
                              table.post();
                          }
                      },
                      21, seq(21, 40) + seq(1, appendedPastFirstReads, "a")}),
    [](const auto &row) { return std::string(row.param.label); });

} // namespace
