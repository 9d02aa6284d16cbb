// Holds the record lock of one row of a table until a line arrives on stdin: another terminal
// in the middle of changing that row.
#include "dbf/DbfTable.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

int main(int argc, char *argv[])
{
    if (argc != 3) {
        std::fputs("usage: shopper_row_holder TABLE.DBF RECNO\n", stderr);
        return 1;
    }
    norvik::dbf::DbfTable table;
    table.open(argv[1]);
    if (!table.tryLockRecord(std::uint32_t(std::strtoul(argv[2], nullptr, 10))))
        return 2;
    std::puts("locked");
    std::fflush(stdout);
    std::string line;
    std::getline(std::cin, line);
    table.close();
    return 0;
}
