// Writes a till data folder from the site's table definitions (tests/support/till/TillData.h): every
// general table and the tables of store 100 with their indexes. With --shop the store also has a
// clerk, two items and a receipt printer that terminal 002 drives.
// Usage: make_till_data [--shop] <folder>
#include "support/till/TillData.h"

#include <QString>
#include <cstdio>
#include <exception>
#include <string>

int main(int argc, char **argv)
{
    const bool shop = argc == 3 && std::string(argv[1]) == "--shop";
    if (argc != 2 && !shop) {
        std::fputs("usage: make_till_data [--shop] <folder>\n", stderr);
        return 2;
    }
    try {
        norvik::test::writeTillData(QString::fromLocal8Bit(argv[argc - 1]), shop);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "make_till_data: %s\n", e.what());
        return 1;
    }
    return 0;
}
