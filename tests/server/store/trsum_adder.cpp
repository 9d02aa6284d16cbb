// A second program booking into a store's sales summary the way a till does: open the table with
// its index, find the section, add under the record lock (appending a missing section without a
// lock), close. Used by the store load test beside the server.
//
// trsum_adder DATA_DIR STORE COUNT PAUSE_MS SECTION...   (SECTION = CATEG:NUMBR)
// Adds quantity 1 and 0.01 to the value columns of each section in turn, COUNT times in all with a
// pause between bookings, and prints "CATEG:NUMBR adds" per section. Exit status 1 when a booking
// failed.

#include "core/FileResolver.h"
#include "core/LockRetry.h"
#include "dbf/DbfTable.h"
#include "dbf/NtxTable.h"

#include <QFile>
#include <QString>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

using namespace norvik;

namespace {

std::string native(const QString &dir, const QString &name)
{
    return QFile::encodeName(FileResolver::resolve(dir, name)).toStdString();
}

void addColumns(dbf::DbfTable &t, const char *stem, std::int64_t raw)
{
    for (const char *period : {"YTD", "MTD", "WTD", "YES"}) {
        const std::string field = std::string(stem) + period;
        t.setNumber(field, t.number(field).scaled(4) + raw, 4);
    }
}

// One booking; false when it could not be made this time (the table busy being packed or reindexed).
bool book(const QString &dir, const QString &store, const std::string &categ, const std::string &numbr)
{
    dbf::NtxTable t;
    try {
        t.open(native(dir, "TRSUM" + store + ".DBF"));
        t.attach({native(dir, "TRNUM" + store + ".NTX")});
        t.setOrder(("TRNUM" + store).toStdString());
    } catch (const dbf::DbfError &) {
        return false;
    } catch (const dbf::NtxError &) {
        return false;
    }
    std::string padded = numbr;
    while (padded.size() < 5)
        padded.insert(padded.begin(), ' ');
    dbf::DbfTable &r = t.table();
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (!t.seek(categ + padded)) {
            r.append();
            r.setText("CATEG", categ);
            r.setText("NUMBR", padded);
            addColumns(r, "Q", 10000);
            addColumns(r, "D", 100);
            r.post();
            return true;
        }
        if (!LockRetry::Server.run([&] { return r.tryLockRecord(); }))
            throw dbf::DbfError("record lock refused");
        if (r.deleted()) { // merged into its twin meanwhile
            r.unlockRecord();
            continue;
        }
        r.edit();
        addColumns(r, "Q", 10000);
        addColumns(r, "D", 100);
        r.post();
        r.unlockRecord();
        return true;
    }
    throw dbf::DbfError("section keeps vanishing");
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 6) {
        std::fprintf(stderr, "usage: trsum_adder DATA_DIR STORE COUNT PAUSE_MS CATEG:NUMBR...\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    const QString store = QString::fromLocal8Bit(argv[2]);
    const int count = std::atoi(argv[3]);
    const std::chrono::milliseconds pause(std::atoi(argv[4]));
    std::vector<std::pair<std::string, std::string>> sections;
    for (int i = 5; i < argc; ++i) {
        const std::string s = argv[i];
        const auto colon = s.find(':');
        sections.emplace_back(s.substr(0, colon), s.substr(colon + 1));
    }
    std::map<std::string, int> done;
    int failures = 0;
    for (int n = 0; n < count; ++n) {
        const auto &[categ, numbr] = sections[std::size_t(n) % sections.size()];
        try {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!book(dir, store, categ, numbr)) {
                if (std::chrono::steady_clock::now() > until)
                    throw dbf::DbfError("table busy for 20 s");
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            ++done[categ + ":" + numbr];
            std::this_thread::sleep_for(pause);
        } catch (const std::exception &e) {
            std::fprintf(stderr, "booking %s:%s failed: %s\n", categ.c_str(), numbr.c_str(), e.what());
            ++failures;
        }
    }
    for (const auto &[categ, numbr] : sections)
        std::printf("%s:%s %d\n", categ.c_str(), numbr.c_str(), done[categ + ":" + numbr]);
    return failures == 0 ? 0 : 1;
}
