// Bytes as a table and its memo file: open, walk both ways, read every field, append and edit.
// Input: a 2-byte little-endian length n, n bytes of .DBF, the rest is the .DBT.
// Checks: nothing but the engine's own errors leaves it; a failed write leaves the table usable;
// the files grow by no more than what was written.
#include "dbf/DbfTable.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace norvik::dbf;

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// Files in memory when the system has a memory file system: the runs are I/O bound otherwise.
std::string scratchFolder()
{
    const char *base = std::getenv("TMPDIR");
    if (base && *base)
        return base;
    return ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
}

std::string folder()
{
    static std::string dir = [] {
        std::string tmpl = scratchFolder() + "/norvik-fuzz-dbf-XXXXXX";
        check(mkdtemp(tmpl.data()) != nullptr);
        static std::string made = tmpl;
        std::atexit([] { std::filesystem::remove_all(made); });
        DbfTable::setWarningHandler([](const std::string &) {});
        return tmpl;
    }();
    return dir;
}

void put(const std::string &path, const uint8_t *data, size_t size)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    check(f != nullptr);
    check(size == 0 || std::fwrite(data, 1, size, f) == size);
    check(std::fclose(f) == 0);
}

std::uint64_t sizeOf(const std::string &path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? std::uint64_t(st.st_size) : 0;
}

void readEverything(DbfTable &t)
{
    for (size_t i = 0; i < t.fields().size(); ++i) {
        try {
            const std::string text = t.text(int(i));
            switch (t.fields()[i].type) {
            case 'N':
                t.number(int(i));
                break;
            case 'D':
                t.date(int(i));
                break;
            case 'L':
                t.logical(int(i));
                break;
            default:
                break;
            }
        } catch (const DbfError &) {
            // a damaged memo of this record
        }
    }
}

// Values every field type takes; those a field refuses are errors, not crashes.
void fill(DbfTable &t, int round)
{
    for (size_t i = 0; i < t.fields().size(); ++i) {
        try {
            switch (t.fields()[i].type) {
            case 'N':
                t.setNumber(int(i), 12345 * round, 2);
                break;
            case 'D':
                t.setText(int(i), "20240229");
                break;
            case 'L':
                t.setLogical(int(i), round % 2 == 0);
                break;
            case 'M':
                t.setMemo(int(i), std::string(size_t(100 + 700 * round), char('a' + round)));
                break;
            default:
                t.setText(int(i), "fuzz " + std::to_string(round));
            }
        } catch (const DbfError &) {
        }
    }
}

void post(DbfTable &t)
{
    try {
        t.post();
    } catch (const DbfError &) {
        t.cancel(); // nothing was written: the caller may try again or give up
    }
    check(t.state() == DbfTable::State::Browse);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const size_t tableBytes = std::min<size_t>(size - 2, size_t(data[0] | data[1] << 8));
    const std::string path = folder() + "/FUZZ.DBF";
    const std::string memoPath = folder() + "/FUZZ.DBT";
    put(path, data + 2, tableBytes);
    put(memoPath, data + 2 + tableBytes, size - 2 - tableBytes);

    DbfTable t;
    try {
        t.open(path);
    } catch (const DbfError &) {
        return 0;
    }
    const std::uint32_t count = t.recordCount();
    std::uint32_t walked = 0;
    for (t.goTop(); !t.eof(); t.skip()) {
        check(++walked <= count);
        readEverything(t);
    }
    t.goBottom();
    for (std::uint32_t back = 0; !t.bof() && back <= count; ++back)
        t.skip(-1);

    const std::uint64_t tableBefore = sizeOf(path), memoBefore = sizeOf(memoPath);
    // Two appends and an edit of the first record, each with up to two 1.6 KB memos per memo field.
    for (int round = 1; round <= 2; ++round) {
        t.append();
        fill(t, round);
        post(t);
    }
    t.goTop();
    if (!t.eof()) {
        try {
            t.edit();
            fill(t, 2);
            post(t);
        } catch (const DbfError &) {
            check(t.state() == DbfTable::State::Browse);
        }
        readEverything(t);
    }
    std::size_t memoFields = 0;
    for (const DbfField &f : t.fields())
        memoFields += f.type == 'M';
    check(sizeOf(path) <= tableBefore + 3 * std::uint64_t(t.recordLength()) + 1);
    check(sizeOf(memoPath) <= (memoBefore + 511) / 512 * 512 + memoFields * 3 * 4 * 512 + 512);
    return 0;
}
