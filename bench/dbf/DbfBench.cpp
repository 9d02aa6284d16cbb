// Times the table engine against plain file I/O doing the same work, in one run:
//   appends   100,000 appends            vs pwrite of the record bytes and of the count
//   walk      100,000 records, one field  vs pread of each record
//   pack      100,000 records, 10% deleted vs reading the file and writing the kept records
// Each figure is the best of five runs; engine and baseline runs alternate, so both see the same load.

#include "BenchTiming.h"
#include "support/TempFolder.h"
#include "dbf/DbfTable.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <string>
#include <unistd.h>

using namespace norvik::dbf;
using namespace norvik::bench;

namespace {

const int records = sized(100000, 2000);
// The widths add up to 45 bytes; with the deletion flag in front, a record takes 46.
const std::vector<std::string> specs = {"NAME;C;20;0", "AMT;N;10;2", "QTY;N;6;0", "DAY;D;8;0", "OK;L;1;0"};

const int runs = sized(5, 1);

// Throws with the text for errno, so a failed call ends the benchmark through main's handler after
// the scratch folder has been unwound.
void check(bool ok, const char *what)
{
    if (!ok) {
        throw std::runtime_error(std::string("dbf_bench: ") + what + " failed: " + std::strerror(errno));
    }
}

// Creates the table and appends all records one by one. As the whole function is the timed work,
// creating, opening and closing the table count in the append figures too.
void fillTable(const std::string &path, DbfTable::OpenMode mode)
{
    DbfTable::create(path, specs, true);
    DbfTable t;
    t.open(path, mode);
    for (int i = 0; i < records; ++i) {
        t.append();
        t.setText(0, "Item number " + std::to_string(i));
        t.setNumber(1, i * 37, 2);
        t.setNumber(2, i % 1000);
        t.setText(3, "20240131");
        t.setLogical(4, i % 2 == 0);
        t.post();
    }
}

} // namespace

int main(int argc, char **argv)
try {
    const norvik::test::TempFolder scratch("norvik-bench", argc > 1 ? argv[1] : "");
    const std::string dir = scratch.path();
    std::string table = dir + "/BENCH.DBF";
    std::string plain = dir + "/plain.dat";

    // A record as the engine stores it, for the baselines.
    DbfTable::create(table, specs, true);
    // Copied out as a string because the table it comes from closes at the end of the block below.
    std::string record;
    std::string header;
    {
        DbfTable t;
        t.open(table);
        t.append();
        t.setText(0, "Item number 1");
        t.setNumber(1, 37, 2);
        t.setNumber(2, 1);
        t.setText(3, "20240131");
        t.setLogical(4, true);
        t.post();
        record = std::string(t.recordBytes());
    }
    const size_t length = record.size();

    // Appends.
    auto appendBaseline = [&] {
        int fd = ::open(plain.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        check(fd >= 0, "open");
        // The end-of-file mark goes out with each record, and the next record overwrites it. With
        // 46-byte records, record 0 fills offsets 97 to 142 and its mark sits at 143, where record
        // 1 starts.
        std::string bytes = record + '\x1A';
        // Seven bytes written at offset 1 cover the header's three date bytes and the four-byte
        // record count after them, so the number goes in at count + 3.
        char count[7] = {};
        for (int i = 0; i < records; ++i) {
            check(pwrite(fd, bytes.data(), bytes.size(), off_t(97 + size_t(i) * length)) > 0, "pwrite");
            std::memcpy(count + 3, &i, 4);
            check(pwrite(fd, count, sizeof count, 1) > 0, "pwrite");
        }
        ::close(fd);
    };
    auto [appendExclusive, appendBaseX] =
        bestOf(runs, [&] { fillTable(table, DbfTable::OpenMode::Exclusive); }, appendBaseline);
    auto [appendShared, appendBase] =
        bestOf(runs, [&] { fillTable(table, DbfTable::OpenMode::Shared); }, appendBaseline);

    // Walk: the table from the last fill holds 100,000 records.
    size_t sink = 0;
    // A 32-byte file header, 32 bytes for each field and one terminator: 32 + 32 * 5 + 1 = 193.
    // Both baselines below find the records by it, so it must follow the number of specs.
    int headerLength = 32 + 32 * int(specs.size()) + 1;
    auto [walk, walkBase] = bestOf(
        runs,
        [&] {
            DbfTable t;
            t.open(table);
            // Adding up the text lengths gives the loop a result that is used, so the field reads
            // cannot be optimised away.
            for (t.goTop(); !t.eof(); t.skip())
                sink += t.text(0).size();
        },
        [&] {
        int fd = ::open(table.c_str(), O_RDONLY);
        check(fd >= 0, "open");
        std::string buf(length, '\0');
        for (int i = 0; i < records; ++i) {
            check(pread(fd, buf.data(), length, off_t(headerLength + size_t(i) * length)) == ssize_t(length),
                  "pread");
            // Byte 0 is the deletion flag, so byte 1 is the first character of NAME.
            sink += size_t(buf[1]);
        }
        ::close(fd);
        });

    // Pack: every tenth record deleted; each run packs a fresh copy.
    std::string source = dir + "/SOURCE.DBF";
    fillTable(source, DbfTable::OpenMode::Exclusive);
    {
        DbfTable t;
        t.open(source, DbfTable::OpenMode::Exclusive);
        // Record numbers start at 1, so this marks 1, 11, 21 and so on up to 99991: 10,000 of
        // 100,000. Deleting only marks a record; it stays in the file until a pack.
        for (std::uint32_t n = 1; n <= std::uint32_t(records); n += 10) {
            t.goTo(n);
            t.deleteRecord();
        }
    }
    // Packing changes the table in place, so every run needs the source again. The copy is made
    // before either timer starts.
    auto copySource = [&] {
        check(std::system(("cp '" + source + "' '" + table + "'").c_str()) == 0, "cp");
    };
    double pack = 0, packBase = 0;
    {
        double best = 1e9, bestBase = 1e9;
        for (int run = 0; run < runs; ++run) {
            copySource();
            DbfTable t;
            t.open(table, DbfTable::OpenMode::Exclusive);
            // The table is already open here, so the engine's figure covers the pack alone, while
            // the baseline's also takes in opening and closing its files.
            auto start = Clock::now();
            t.pack();
            best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
            // Expects 90,000 records left of 100,000, or 1,800 of 2,000 in a smoke run. The count
            // is exact only while records is a multiple of ten.
            check(t.recordCount() == std::uint32_t(records - records / 10), "pack count");

            start = Clock::now();
            int in = ::open(source.c_str(), O_RDONLY);
            int out = ::open(plain.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            check(in >= 0 && out >= 0, "open");
            // Room for the header, all records and the end mark: 193 + 100,000 * 46 + 1 =
            // 4,600,194 bytes. The read below must fill it in one call, so a file of another
            // layout that is shorter fails the check.
            std::string all(size_t(headerLength) + records * length + 1, '\0');
            check(read(in, all.data(), all.size()) == ssize_t(all.size()), "read");
            std::string kept = all.substr(0, size_t(headerLength));
            kept.reserve(all.size());
            for (int i = 0; i < records; ++i) {
                const char *rec = all.data() + headerLength + size_t(i) * length;
                // An asterisk in the first byte marks a deleted record, a space a live one.
                if (rec[0] != '*')
                    kept.append(rec, length);
            }
            // Only the header and the live records were copied, so the end-of-file mark has to be
            // added again.
            kept += '\x1A';
            check(write(out, kept.data(), kept.size()) == ssize_t(kept.size()), "write");
            ::close(in);
            ::close(out);
            bestBase = std::min(bestBase, std::chrono::duration<double>(Clock::now() - start).count());
        }
        pack = best;
        packBase = bestBase;
    }

    std::printf("dbf_bench: %d records of %zu bytes in %s\n", records, length, dir.c_str());
    reportRatio("append", appendShared, appendBase, 3.0);
    reportRatio("append-x", appendExclusive, appendBaseX, 3.0);
    reportRatio("walk", walk, walkBase, 1.5);
    reportRatio("pack", pack, packBase, 1.5);
    // The status is 1 only if sink stayed zero, meaning the walks read nothing. The ratios above
    // are printed and do not change it.
    return sink == 0;
} catch (...) {
    return norvik::bench::endedBy();
}
