// Another till holding a table: "lock <path> <recno>" (shared open, record lock), "open <path>"
// (shared open), "filelock <path>" (shared open, whole-file lock) or "exclusive <path>". Prints "ready" once it holds it and keeps it until its
// standard input ends.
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
