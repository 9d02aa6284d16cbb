// Bytes as an index of a fixed table (CODE C 8, AMT N 9 2, 120 records): attach, walk both ways,
// seek, change records (append, key edit, delete), verify.
// Checks: nothing but the engine's own errors leaves it; every walk ends; after a failed index
// update the table is back in browse state with the record written.
#include "dbf/NtxTable.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

using namespace norvik::dbf;

namespace {

constexpr std::uint32_t records = 120;

void check(bool condition)
{
    if (!condition)
        std::abort();
}

std::string code(std::uint32_t i)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "K%05u", i);
    return buf;
}

// Files in memory when the system has a memory file system: the runs are I/O bound otherwise.
std::string scratchFolder()
{
    const char *base = std::getenv("TMPDIR");
    if (base && *base)
        return base;
    return ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
}

struct Fixture {
    std::string dir, table, index, tableBytes;
    Fixture()
    {
        dir = scratchFolder() + "/norvik-fuzz-ntx-XXXXXX";
        check(mkdtemp(dir.data()) != nullptr);
        static std::string made = dir;
        std::atexit([] { std::filesystem::remove_all(made); });
        table = dir + "/FUZZ.DBF";
        index = dir + "/FUZZ.NTX";
        DbfTable::create(table, {"CODE;C;8;0", "AMT;N;9;2"}, true);
        DbfTable t;
        t.open(table);
        for (std::uint32_t i = 1; i <= records; ++i) {
            t.append();
            t.setText("CODE", code(i * 7 % records));
            t.setNumber("AMT", std::int64_t(i * 37 % 1000) - 500, 2);
            t.post();
        }
        t.close();
        FILE *f = std::fopen(table.c_str(), "rb");
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            tableBytes.append(buf, n);
        std::fclose(f);
    }
};

void put(const std::string &path, const void *data, size_t size)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    check(f != nullptr);
    check(size == 0 || std::fwrite(data, 1, size, f) == size);
    check(std::fclose(f) == 0);
}

template <typename Step>
void tolerate(Step step)
{
    try {
        step();
    } catch (const NtxError &) {
    } catch (const DbfError &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const Fixture fx;
    put(fx.table, fx.tableBytes.data(), fx.tableBytes.size());
    put(fx.index, data, size);

    NtxTable t;
    t.open(fx.table);
    try {
        t.attach({fx.index});
    } catch (const NtxError &) {
        return 0;
    }
    t.setOrder("FUZZ");
    tolerate([&] {
        for (t.goTop(); !t.eof(); t.skip()) {
        }
    });
    tolerate([&] {
        for (t.goBottom(); !t.eof() && !t.bof(); t.skip(-1)) {
        }
    });
    for (const char *probe : {"K00007", "K0", "", "Z", "-1.5"}) {
        tolerate([&] { t.seek(probe); });
        tolerate([&] { t.seek(probe, NtxTable::SeekMode::Soft); });
    }
    DbfTable &tb = t.table();
    auto written = [&](std::uint32_t count) {
        check(tb.state() == DbfTable::State::Browse);
        check(tb.recordCount() == count);
    };
    tolerate([&] {
        tb.append();
        tb.setText("CODE", "K00050");
        tb.setNumber("AMT", 0, 0);
        tb.post();
    });
    written(records + 1);
    tolerate([&] {
        t.goTo(3);
        tb.edit();
        tb.setText("CODE", "A00000");
        tb.setNumber("AMT", 12345, 2);
        tb.post();
    });
    written(records + 1);
    tolerate([&] {
        t.goTo(5);
        tb.deleteRecord();
    });
    written(records + 1);
    tolerate([&] { t.verify(); });
    return 0;
}
