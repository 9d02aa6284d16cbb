// Several processes on one indexed table: concurrent appenders with a reader walking and seeking,
// and writers killed in the middle of an index change.

#include "dbf/DbfTestPoints.h"
#include "dbf/NtxTable.h"
#include "support/TestPaths.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <map>
#include <poll.h>
#include <cstring>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

using namespace norvik::dbf;
using norvik::test::TempFolder;

namespace {

const int appendsPerProcess = norvik::test::sanitized() ? 1000 : 5000;

template <typename Body>
pid_t forkChild(Body body)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        int code = 1;
        try {
            code = body();
        } catch (const std::exception &e) {
            std::fprintf(stderr, "child %d: %s\n", int(::getpid()), e.what());
            code = 2;
        }
        std::fflush(nullptr);
        ::_exit(code);
    }
    return pid;
}

int waitFor(pid_t pid)
{
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFSIGNALED(status))
        return -WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string code(int writer, int i)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%c%07d", 'A' + writer, i);
    return buf;
}

class NtxProcesses : public ::testing::Test {
protected:
    TempFolder dir;
    std::string table, codeIndex, amtIndex;

    void SetUp() override
    {
        table = dir.file("SHARED.DBF");
        codeIndex = dir.file("CODE.NTX");
        amtIndex = dir.file("AMT.NTX");
        DbfTable::create(table, {"CODE;C;8;0", "AMT;N;9;2", "NOTE;C;20;0"}, false);
        NtxTable t;
        t.open(table);
        t.createIndex(codeIndex, "CODE");
        t.createIndex(amtIndex, "AMT", "AMT <> 0");
    }
};

TEST_F(NtxProcesses, TwoAppendersAndAReaderLeaveSoundIndexes)
{
    int ready[2], done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    auto appender = [&](int writer) {
        return forkChild([&, writer] {
            NtxTable t;
            t.open(table);
            t.attach({codeIndex, amtIndex});
            char go;
            if (::read(ready[0], &go, 1) != 1)
                return 3;
            for (int i = 0; i < appendsPerProcess; ++i) {
                DbfTable &tb = t.table();
                tb.append();
                tb.setText("CODE", code(writer, i));
                tb.setNumber("AMT", (i % 7 - 3) * 125 + writer, 2); // negatives, zeros, positives
                tb.post();
            }
            return 0;
        });
    };
    const pid_t a = appender(0);
    const pid_t b = appender(1);
    const pid_t reader = forkChild([&] {
        NtxTable t;
        t.open(table);
        t.attach({codeIndex, amtIndex});
        int rounds = 0;
        while (true) {
            pollfd p{done[0], POLLIN, 0};
            const bool last = ::poll(&p, 1, 0) == 1; // the appenders have finished
            t.setOrder("CODE");
            std::string prev;
            std::uint32_t seen = 0;
            for (t.goTop(); !t.eof(); t.skip()) {
                const std::string c = t.table().text("CODE");
                if (c < prev) {
                    std::fprintf(stderr, "order broken: %s after %s\n", c.c_str(), prev.c_str());
                    return 4;
                }
                prev = c;
                ++seen;
            }
            for (int s = 0; s < 50; ++s) {
                const std::string probe = code(s % 2, (s * 97 + rounds) % appendsPerProcess);
                if (t.seek(probe) && t.table().text("CODE") != probe)
                    return 5;
            }
            t.setOrder("AMT");
            XbNumber before(-1000000, 2);
            for (t.goTop(); !t.eof(); t.skip()) {
                const DbfNumber n = t.table().number("AMT");
                const XbNumber v(n.mantissa, n.decimals);
                if (v.compare(before) < 0 || v.isZero())
                    return 6;
                before = v;
            }
            ++rounds;
            if (last)
                return seen == std::uint32_t(2 * appendsPerProcess) ? 0 : 7;
        }
    });
    ASSERT_EQ(::write(ready[1], "gg", 2), 2);
    EXPECT_EQ(waitFor(a), 0);
    EXPECT_EQ(waitFor(b), 0);
    ASSERT_EQ(::write(done[1], "d", 1), 1);
    EXPECT_EQ(waitFor(reader), 0);
    for (int fd : {ready[0], ready[1], done[0], done[1]})
        ::close(fd);

    NtxTable t;
    t.open(table);
    t.attach({codeIndex, amtIndex});
    EXPECT_EQ(t.table().recordCount(), std::uint32_t(2 * appendsPerProcess));
    const std::vector<std::string> problems = t.verify();
    EXPECT_TRUE(problems.empty()) << problems.front();
    t.setOrder("CODE");
    std::set<std::string> codes;
    for (t.goTop(); !t.eof(); t.skip())
        codes.insert(t.table().text("CODE"));
    EXPECT_EQ(codes.size(), size_t(2 * appendsPerProcess));
}

struct KillCase {
    const char *point;
    bool edit; // change keys of existing records instead of appending
};

void PrintTo(const KillCase &c, std::ostream *os) { *os << c.point; }

class NtxKilled : public NtxProcesses, public ::testing::WithParamInterface<KillCase> {};

const char *g_killPoint = nullptr;
void killAt(const char *point)
{
    if (g_killPoint && std::strcmp(point, g_killPoint) == 0)
        ::raise(SIGKILL);
}

TEST_P(NtxKilled, DamageIsNamedAndReindexRepairs)
{
    const KillCase &c = GetParam();
    {
        NtxTable t;
        t.open(table);
        t.attach({codeIndex, amtIndex});
        for (int i = 0; i < 400; ++i) {
            t.table().append();
            t.table().setText("CODE", code(2, i * 3));
            t.table().setNumber("AMT", i + 1, 0);
            t.table().post();
        }
    }
    const pid_t child = forkChild([&] {
        NtxTable t;
        t.open(table);
        t.attach({codeIndex, amtIndex});
        g_killPoint = c.point;
        setTestPointHandler(killAt);
        for (int i = 0; i < 100000; ++i) {
            DbfTable &tb = t.table();
            if (c.edit) {
                tb.goTo(std::uint32_t(1 + (i * 7) % 400));
                tb.edit();
                tb.setText("CODE", code(3, i));
            } else {
                tb.append();
                tb.setText("CODE", code(2, i * 3 + 1));
                tb.setNumber("AMT", 1, 0);
            }
            tb.post();
        }
        return 0; // never reached the point
    });
    ASSERT_EQ(waitFor(child), -SIGKILL);

    NtxTable t;
    t.open(table);
    t.attach({codeIndex, amtIndex});
    const std::vector<std::string> problems = t.verify();
    ASSERT_FALSE(problems.empty());
    // The record whose index change was cut short is named.
    EXPECT_TRUE(std::any_of(problems.begin(), problems.end(), [](const std::string &p) {
        return p.find(".NTX: record ") != std::string::npos
            && p.find(" is missing from the index") != std::string::npos;
    })) << problems.front();
    t.reindex();
    const std::vector<std::string> after = t.verify();
    EXPECT_TRUE(after.empty()) << after.front();
    // and the repaired index takes changes again
    t.table().append();
    t.table().setText("CODE", "ZZZ");
    t.table().post();
    EXPECT_TRUE(t.verify().empty());
    t.setOrder("CODE");
    t.goBottom();
    EXPECT_EQ(t.table().text("CODE"), "ZZZ     ");
}

INSTANTIATE_TEST_SUITE_P(Points, NtxKilled, ::testing::Values(
    KillCase{"ntx:split-pages-written", false},
    KillCase{"ntx:remove-before-replace", true}));

// One byte at a time between two processes.
struct Pipe {
    int fds[2] = {-1, -1};
    Pipe()
    {
        if (::pipe(fds) != 0)
            throw std::runtime_error("pipe failed");
    }
    ~Pipe()
    {
        ::close(fds[0]);
        ::close(fds[1]);
    }
    void send(char c = '.') const
    {
        if (::write(fds[1], &c, 1) != 1)
            throw std::runtime_error("pipe write failed");
    }
    char receive() const
    {
        char c = 0;
        return ::read(fds[0], &c, 1) == 1 ? c : 0;
    }
};

bool g_split = false;
// Killed at the end of its first change, which must have split a page.
void killAfterSplit(const char *point)
{
    if (std::strcmp(point, "ntx:split-pages-written") == 0)
        g_split = true;
    else if (std::strcmp(point, "ntx:change-before-header") == 0)
        ::kill(::getpid(), g_split ? SIGKILL : SIGABRT);
}

void noteSplit(const char *point)
{
    if (std::strcmp(point, "ntx:split-pages-written") == 0)
        g_split = true;
}

void appendCode(DbfTable &tb, const std::string &code)
{
    tb.append();
    tb.setText("CODE", code);
    tb.post();
}

// A writer killed after a leaf split, between its page writes and its header write, while another
// process holds every page in its cache: that one's next split must not write back a stale parent.
TEST_F(NtxProcesses, WriterKilledBeforeItsHeaderLeavesNoStaleCaches)
{
    {
        NtxTable t;
        t.open(table);
        t.attach({codeIndex, amtIndex});
        for (int i = 0; i < 219; ++i)
            appendCode(t.table(), code(2, i * 10));
        t.reindex(); // four full leaves of 54 keys: any insert splits one
    }
    Pipe cached, go;
    const pid_t second = forkChild([&] {
        NtxTable t;
        t.open(table);
        t.attach({codeIndex, amtIndex});
        t.setOrder("CODE");
        int seen = 0;
        for (t.goTop(); !t.eof(); t.skip())
            ++seen; // every page of CODE.NTX is cached now
        if (seen != 219)
            return 3;
        cached.send();
        if (go.receive() == 0)
            return 4;
        setTestPointHandler(noteSplit);
        appendCode(t.table(), code(2, 9000)); // into the last leaf
        return g_split ? 0 : 5;
    });
    ASSERT_NE(cached.receive(), 0);
    const pid_t killed = forkChild([&] {
        NtxTable t;
        t.open(table);
        t.attach({codeIndex, amtIndex});
        setTestPointHandler(killAfterSplit);
        appendCode(t.table(), code(2, 1)); // into the first leaf
        return 0;
    });
    ASSERT_EQ(waitFor(killed), -SIGKILL);
    go.send();
    ASSERT_EQ(waitFor(second), 0);

    NtxTable t;
    t.open(table);
    t.attach({codeIndex, amtIndex});
    const std::vector<std::string> problems = t.verify();
    EXPECT_LE(problems.size(), 1u) << problems.front();
    for (const std::string &p : problems)
        EXPECT_NE(p.find("CODE.NTX: record "), std::string::npos) << p;
    t.setOrder("CODE");
    int missing = 0;
    DbfTable plain;
    plain.open(table);
    for (plain.goTop(); !plain.eof(); plain.skip()) {
        if (!t.seek(plain.text("CODE")) || t.recNo() != plain.recNo())
            ++missing;
    }
    EXPECT_EQ(plain.recordCount(), 221u);
    EXPECT_LE(missing, 1); // the entry in flight at most
}

int g_waitRounds = 0;
Pipe *g_stopped = nullptr;

void stopInChange(const char *point)
{
    if (std::strcmp(point, "ntx:change-before-header") == 0 && g_stopped) {
        g_stopped->send();
        ::raise(SIGSTOP);
    }
}

void countIndexWaits(const char *point)
{
    if (std::strcmp(point, "ntx:wait-round") == 0)
        ++g_waitRounds;
}

// A process stopped while it holds an index lock: the others get "index busy" after a bounded wait
// instead of hanging, and go on once it is gone.
TEST_F(NtxProcesses, StoppedLockHolderMakesTheIndexBusyNotAHang)
{
    {
        NtxTable t;
        t.open(table);
        t.attach({codeIndex, amtIndex});
        for (int i = 0; i < 3; ++i)
            appendCode(t.table(), code(0, i));
    }
    NtxTable t;
    t.open(table);
    t.attach({codeIndex, amtIndex});
    t.setOrder("CODE");
    Pipe stopped;
    struct Holder { // stopped processes are not left behind, whatever happens here
        pid_t pid;
        ~Holder()
        {
            if (pid > 0) {
                ::kill(pid, SIGKILL);
                waitFor(pid);
            }
        }
    } holder{forkChild([&] {
        NtxTable own;
        own.open(table);
        own.attach({codeIndex, amtIndex});
        g_stopped = &stopped;
        setTestPointHandler(stopInChange);
        own.table().goTo(3);
        own.table().edit();
        own.table().setText("CODE", "HELD");
        own.table().post();
        return 0;
    })};
    ASSERT_NE(stopped.receive(), 0);

    LockWaits waits;
    waits.index = {4, std::chrono::milliseconds(1)};
    setLockWaits(waits);
    setTestPointHandler(countIndexWaits);
    auto expectBusy = [&](const std::function<void()> &op, const char *what) {
        g_waitRounds = 0;
        try {
            op();
            ADD_FAILURE() << what << " went through a held index lock";
        } catch (const NtxError &e) {
            EXPECT_FALSE(e.damaged());
            EXPECT_NE(std::string(e.what()).find("CODE.NTX: index busy"), std::string::npos) << e.what();
        }
        EXPECT_EQ(g_waitRounds, 4) << what;
    };
    expectBusy([&] { t.seek(code(0, 1)); }, "seek");
    expectBusy([&] {
        t.goTo(1);
        t.table().edit();
        t.table().setText("CODE", "EDITED");
        t.table().post();
    }, "edit");
    EXPECT_EQ(t.table().state(), DbfTable::State::Browse);
    setTestPointHandler(nullptr);
    setLockWaits(LockWaits());
    ::kill(holder.pid, SIGKILL);
    EXPECT_EQ(waitFor(holder.pid), -SIGKILL);
    holder.pid = 0;
    EXPECT_FALSE(t.seek("EDITED")); // the index missed the edit, which the error told
    t.reindex();
    EXPECT_TRUE(t.seek("EDITED"));
    EXPECT_TRUE(t.seek("HELD"));
    EXPECT_TRUE(t.verify().empty());
}

const int stressOperations = norvik::test::sanitized() ? 500 : 2000;

// Four writers appending and editing records with memos under two indexes, and a reader walking and
// seeking all the while: no errors, sound indexes, and every key a writer was told is written found.
TEST(NtxStress, FourWritersAndAReader)
{
    TempFolder dir;
    const std::string table = dir.file("STRESS.DBF");
    const std::string codeIndex = dir.file("SCODE.NTX"), amtIndex = dir.file("SAMT.NTX");
    DbfTable::create(table, {"CODE;C;8;0", "AMT;N;9;2", "NOTE;M;10;0"}, false);
    {
        NtxTable t;
        t.open(table);
        t.createIndex(codeIndex, "CODE");
        t.createIndex(amtIndex, "AMT", "AMT <> 0");
    }
    Pipe start, done;
    std::vector<pid_t> writers;
    for (int w = 0; w < 4; ++w) {
        writers.push_back(forkChild([&, w] {
            NtxTable t;
            t.open(table);
            t.attach({codeIndex, amtIndex});
            DbfTable &tb = t.table();
            std::map<std::uint32_t, std::string> own; // record -> its code, as acknowledged
            std::vector<std::uint32_t> recs;
            if (start.receive() == 0)
                return 3;
            for (int i = 0; i < stressOperations; ++i) {
                if (i % 3 == 2) {
                    const std::uint32_t rec = recs[size_t(i * 7) % recs.size()];
                    tb.goTo(rec);
                    tb.edit();
                    tb.setText("CODE", code(w, 100000 + i));
                    tb.setNumber("AMT", (i % 5 - 2) * 250 + w, 2);
                    if (i % 2)
                        tb.setMemo("NOTE", "edited " + std::to_string(i));
                    tb.post();
                    own[rec] = code(w, 100000 + i);
                } else {
                    tb.append();
                    tb.setText("CODE", code(w, i));
                    tb.setNumber("AMT", (i % 7 - 3) * 125 + w, 2);
                    if (i % 4 == 0)
                        tb.setMemo("NOTE", std::string(size_t(100 + i % 700), char('a' + w)));
                    tb.post();
                    recs.push_back(tb.recNo());
                    own[tb.recNo()] = code(w, i);
                }
            }
            FILE *f = std::fopen((dir.file("ACK") + std::to_string(w)).c_str(), "w");
            for (const auto &[rec, c] : own)
                std::fprintf(f, "%u %s\n", rec, c.c_str());
            return std::fclose(f) == 0 ? 0 : 4;
        }));
    }
    // Records change under the reader's walks (it takes no locks), so what it checks is that walks
    // and seeks go without error and that a seek lands only on a record holding the sought key.
    const pid_t reader = forkChild([&] {
        NtxTable t;
        t.open(table);
        t.attach({codeIndex, amtIndex});
        for (bool last = false; !last;) {
            pollfd p{done.fds[0], POLLIN, 0};
            last = ::poll(&p, 1, 0) == 1;
            t.setOrder("SCODE");
            std::vector<std::string> probes;
            for (t.goTop(); !t.eof(); t.skip())
                if (probes.size() < 20 && t.recNo() % 97 == 0)
                    probes.push_back(t.table().text("CODE"));
            for (const std::string &c : probes)
                if (t.seek(c) && t.table().text("CODE") != c)
                    return 5;
            t.setOrder("SAMT");
            for (t.goBottom(); !t.eof() && !t.bof(); t.skip(-1)) {
            }
        }
        return 0;
    });
    for (int w = 0; w < 4; ++w)
        start.send();
    for (pid_t w : writers)
        EXPECT_EQ(waitFor(w), 0);
    done.send();
    EXPECT_EQ(waitFor(reader), 0);

    NtxTable t;
    t.open(table);
    t.attach({codeIndex, amtIndex});
    const std::vector<std::string> problems = t.verify();
    EXPECT_TRUE(problems.empty()) << problems.front();
    t.setOrder("SCODE");
    size_t acknowledged = 0;
    for (int w = 0; w < 4; ++w) {
        FILE *f = std::fopen((dir.file("ACK") + std::to_string(w)).c_str(), "r");
        ASSERT_NE(f, nullptr);
        unsigned rec = 0;
        char c[16];
        while (std::fscanf(f, "%u %15s", &rec, c) == 2) {
            ++acknowledged;
            EXPECT_TRUE(t.seek(c)) << c;
            EXPECT_EQ(t.recNo(), rec) << c;
        }
        std::fclose(f);
    }
    EXPECT_EQ(acknowledged, t.table().recordCount());
}

int g_splits = 0;
// Killed at the eighteenth page split of a batch: past the splits under the root's left child,
// whose pages were linked in and the old leaves freed, into splits that take freed pages again;
// the rest of the batch and its header not written.
void killAtEighteenthSplit(const char *point)
{
    if (std::strcmp(point, "ntx:split-pages-written") == 0 && ++g_splits == 18)
        ::kill(::getpid(), SIGKILL);
}

// Records of the given codes as one run of bytes for appendRecords.
std::string codeRecords(DbfTable &tb, const std::vector<std::string> &codes)
{
    std::string bytes;
    tb.goTo(0);
    for (const std::string &c : codes) {
        tb.append();
        tb.setText("CODE", c);
        bytes.append(tb.recordBytes());
        tb.cancel();
    }
    return bytes;
}

// A writer killed inside a batch of appended records, after splits that freed and reused pages and
// before its one header write, while another process holds every page in its cache: nothing is
// damaged, only entries of the batch are missing, and indexRecord adds them. The code index has
// three levels (3,100 entries, 54 a page); the batch puts two entries into every other leaf.
TEST_F(NtxProcesses, WriterKilledInsideABatchLeavesOnlyEntriesMissing)
{
    const std::uint32_t existing = 3100;
    {
        NtxTable t;
        t.open(table);
        t.attach({codeIndex, amtIndex});
        std::vector<std::string> codes;
        for (std::uint32_t i = 0; i < existing; ++i)
            codes.push_back(code(2, int(i) * 10));
        t.table().appendRecords(codeRecords(t.table(), codes));
        t.reindex();
    }
    Pipe cached, go;
    const pid_t second = forkChild([&] {
        NtxTable t;
        t.open(table);
        t.attach({codeIndex, amtIndex});
        t.setOrder("CODE");
        std::uint32_t seen = 0;
        for (t.goTop(); !t.eof(); t.skip())
            ++seen;
        if (seen != existing)
            return 3;
        cached.send();
        if (go.receive() == 0)
            return 4;
        appendCode(t.table(), code(2, 9001));
        return 0;
    });
    ASSERT_NE(cached.receive(), 0);
    std::vector<std::string> batch;
    for (int i = 28; i >= 0; --i) { // in reverse: the batch sorts them
        batch.push_back(code(2, i * 1080 + 15));
        batch.push_back(code(2, i * 1080 + 5));
    }
    const pid_t killed = forkChild([&] {
        NtxTable t;
        t.open(table);
        t.attach({codeIndex, amtIndex});
        DbfTable &tb = t.table();
        const std::string bytes = codeRecords(tb, batch);
        setTestPointHandler(killAtEighteenthSplit);
        tb.appendRecords(bytes);
        return 0;
    });
    ASSERT_EQ(waitFor(killed), -SIGKILL);
    go.send();
    ASSERT_EQ(waitFor(second), 0);

    NtxTable t;
    t.open(table);
    t.attach({codeIndex, amtIndex});
    const std::vector<std::string> problems = t.verify();
    EXPECT_FALSE(problems.empty());
    for (const std::string &p : problems)
        EXPECT_NE(p.find("is missing from the index"), std::string::npos) << p;
    const std::uint32_t count = t.table().recordCount();
    EXPECT_EQ(count, existing + batch.size() + 1); // the batch, the other writer's one
    for (std::uint32_t n = existing + 1; n <= count; ++n)
        t.indexRecord(n);
    EXPECT_TRUE(t.verify().empty());
}

} // namespace
