// Several processes on one indexed table: concurrent appenders with a reader walking and seeking,
// and writers killed in the middle of an index change.

#include "DbfTestPoints.h"
#include "NtxTable.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <poll.h>
#include <cstring>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

using namespace norvik::dbf;
using norvik::dbf::test::TempDir;

namespace {

#ifdef NORVIK_SANITIZED
constexpr int appendsPerProcess = 1000;
#else
constexpr int appendsPerProcess = 5000;
#endif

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
    TempDir dir;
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

} // namespace
