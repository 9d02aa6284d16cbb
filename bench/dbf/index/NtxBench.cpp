// Times the NTX indexes against plain library and file work doing the same job, in one run:
//   seek    100,000 exact seeks in a 100,000-key index  vs std::map::lower_bound plus pread of the record
//   build   an index of 100,000 records                  vs reading the records, std::sort of the keys and
//                                                           writing as many bytes as the index holds
//   append  100,000 appends with two indexes             vs the same appends without indexes
// Each figure is the best of three runs; the two sides run in turns, so both see the same load. The
// append ratio must stay within its limit (checked on the best-of-three figures, so that one slow run
// on a busy machine does not fail it); the program exits with 1 otherwise.

#include "BenchTiming.h"
#include "support/TempFolder.h"
#include "dbf/NtxTable.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace norvik::dbf;
using namespace norvik::bench;

namespace {

const int records = sized(100000, 2000);
const int runs = sized(3, 1);
const std::vector<std::string> specs = {"CODE;C;10;0", "NAME;C;30;0", "AMT;N;10;2", "DAY;D;8;0"};

void check(bool ok, const char *what)
{
    if (!ok) {
        throw std::runtime_error(std::string("dbf_index_bench: ") + what + " failed: "
                                 + std::strerror(errno));
    }
}

std::string codeOf(int i)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "K%08d", int((std::uint64_t(i) * 7919u) % records));
    return buf;
}

void fill(NtxTable &t, int from, int count)
{
    DbfTable &tb = t.table();
    for (int i = from; i < from + count; ++i) {
        tb.append();
        tb.setText(0, codeOf(i));
        tb.setText(1, "Item number " + std::to_string(i));
        tb.setNumber(2, std::int64_t(i) * 37 - 1000000, 2);
        tb.setText(3, "20240131");
        tb.post();
    }
}

} // namespace

int main(int argc, char **argv)
try {
    const norvik::test::TempFolder scratch("norvik-index-bench", argc > 1 ? argv[1] : "");
    const std::string dir = scratch.path();
    const std::string table = dir + "/BENCH.DBF";
    const std::string codeIndex = dir + "/CODE.NTX";
    const std::string amtIndex = dir + "/AMT.NTX";
    const std::string plain = dir + "/plain.dat";

    DbfTable::create(table, specs, true);
    {
        NtxTable t;
        t.open(table, DbfTable::OpenMode::Exclusive);
        fill(t, 0, records);
    }
    const int headerLength = 32 + 32 * int(specs.size()) + 1;
    int recordLength = 0;
    {
        DbfTable t;
        t.open(table);
        recordLength = t.recordLength();
    }

    // Build.
    NtxTable t;
    t.open(table);
    auto [build, buildBase] = bestOf(
        runs,
        [&] { t.createIndex(codeIndex, "UPPER(CODE)"); },
        [&] {
            const int fd = ::open(table.c_str(), O_RDONLY);
            check(fd >= 0, "open");
            std::vector<std::pair<std::string, std::uint32_t>> keys;
            keys.reserve(records);
            std::string rec(size_t(recordLength), '\0');
            for (int i = 0; i < records; ++i) {
                check(::pread(
                          fd, rec.data(), rec.size(), off_t(headerLength + size_t(i) * size_t(recordLength)))
                        == ssize_t(rec.size()),
                    "pread");
                keys.emplace_back(rec.substr(1, 10), std::uint32_t(i + 1));
            }
            ::close(fd);
            std::sort(keys.begin(), keys.end());
            struct stat st {};
            ::stat(codeIndex.c_str(), &st);
            std::string out(size_t(st.st_size), '\0');
            size_t at = 0;
            for (const auto &[k, r] : keys) { // the keys into pages' worth of bytes
                if (at + 18 > out.size())
                    break;
                std::memcpy(&out[at], k.data(), k.size());
                std::memcpy(&out[at + 10], &r, 4);
                at += 18 + 8;
            }
            const int o = ::open(plain.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            check(o >= 0 && ::write(o, out.data(), out.size()) == ssize_t(out.size()), "write");
            ::close(o);
        });

    // Seek.
    t.attach({codeIndex});
    t.setOrder("CODE");
    std::vector<std::string> probes;
    std::mt19937 rng(1);
    for (int i = 0; i < records; ++i)
        probes.push_back(codeOf(int(rng() % records)));
    std::map<std::string, std::uint32_t> map;
    for (int i = 0; i < records; ++i)
        map.emplace(codeOf(i), std::uint32_t(i + 1));
    size_t sink = 0;
    auto [seek, seekBase] = bestOf(
        runs,
        [&] {
            for (const std::string &p : probes) {
                check(t.seek(p), "seek");
                sink += t.recNo();
            }
        },
        [&] {
            const int fd = ::open(table.c_str(), O_RDONLY);
            check(fd >= 0, "open");
            std::string rec(size_t(recordLength), '\0');
            for (const std::string &p : probes) {
                const auto it = map.lower_bound(p);
                check(it != map.end(), "lower_bound");
                check(::pread(fd, rec.data(), rec.size(),
                              off_t(headerLength + size_t(it->second - 1) * size_t(recordLength)))
                          == ssize_t(rec.size()),
                      "pread");
                sink += size_t(rec[1]);
            }
            ::close(fd);
        });
    t.close();

    // Appends with two indexes against appends without (shared use, as the till appends).
    const std::string fresh = dir + "/FRESH.DBF";
    auto appendRun = [&](bool indexed) {
        DbfTable::create(fresh, specs, true);
        NtxTable a;
        a.open(fresh);
        if (indexed) {
            a.createIndex(dir + "/FCODE.NTX", "UPPER(CODE)");
            a.createIndex(dir + "/FAMT.NTX", "AMT");
            a.attach({dir + "/FCODE.NTX", dir + "/FAMT.NTX"});
        }
        fill(a, 0, records);
    };
    auto [append, appendBase] = bestOf(runs, [&] { appendRun(true); }, [&] { appendRun(false); });
    {
        appendRun(true);
        NtxTable a;
        a.open(fresh);
        a.attach({dir + "/FCODE.NTX", dir + "/FAMT.NTX"});
        check(a.verify().empty(), "verify");
    }

    std::printf("dbf_index_bench: %d records of %d bytes in %s (%zu)\n", records, recordLength, dir.c_str(),
                sink % 10);
    reportRatio("seek", seek, seekBase, 3.0);
    reportRatio("build", build, buildBase, 2.0);
    const bool appendWithin = reportRatio("append", append, appendBase, 4.0);
    if (!appendWithin) {
        std::fprintf(stderr, "dbf_index_bench: appends with two indexes are over their limit\n");
        return 1;
    }
    return 0;
} catch (...) {
    return norvik::bench::endedBy();
}
