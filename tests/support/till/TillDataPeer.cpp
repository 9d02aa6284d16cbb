// Another till holding a table: "lock <path> <recno>" (shared open, record lock), "open <path>"
// (shared open), "filelock <path>" (shared open, whole-file lock) or "exclusive <path>". Prints "ready" once it holds it and keeps it until its
// standard input ends. Or another till writing a row under its lock, then holding the table open:
// "add <path> <recno> <field> <cents>" (a number field raised by cents/100) or "delete <path> <recno>".
#include "dbf/DbfTable.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

using namespace norvik::dbf;

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fputs("usage: till_data_peer lock|open|filelock|exclusive <path> [recno]\n", stderr);
        return 2;
    }
    try {
        DbfTable table;
        const std::string mode = argv[1];
        table.open(argv[2],
                   mode == "exclusive" ? DbfTable::OpenMode::Exclusive : DbfTable::OpenMode::Shared);
        if (mode == "lock" && (argc < 4 || !table.tryLockRecord(std::uint32_t(std::atoi(argv[3]))))) {
            std::fputs("lock refused\n", stderr);
            return 1;
        }
        if (mode == "filelock" && !table.lockFile()) {
            std::fputs("lock refused\n", stderr);
            return 1;
        }
        if (mode == "add" || mode == "delete") {
            if (argc < (mode == "add" ? 6 : 4))
                throw DbfError("add needs recno, field and cents; delete needs recno");
            table.goTo(std::uint32_t(std::atoi(argv[3])));
            if (!table.tryLockRecord()) {
                std::fputs("lock refused\n", stderr);
                return 1;
            }
            if (mode == "add") {
                const std::int64_t cents = table.number(argv[4]).scaled(2) + std::atoll(argv[5]);
                table.edit();
                table.setNumber(argv[4], cents, 2);
                table.post();
            } else {
                table.deleteRecord();
            }
            table.unlockRecord();
        }
        std::fputs("ready\n", stdout);
        std::fflush(stdout);
        std::string line;
        while (std::getline(std::cin, line)) {
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "till_data_peer: %s\n", e.what());
        return 1;
    }
    return 0;
}
