// Another terminal saving menus in a shared TLEXMENU pair: "menu_writer <folder>" rewrites the
// buttons of menu 00009 over and over (edits, appends, deletes) until its standard input ends.
// Prints "ready" after the first round.
#include "dbf/DbfTable.h"
#include "dbf/NtxTable.h"

#include <cstdio>
#include <poll.h>
#include <string>
#include <unistd.h>

using namespace norvik::dbf;

namespace {

bool inputEnded()
{
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0)
        return false;
    char c;
    return ::read(STDIN_FILENO, &c, 1) <= 0;
}

std::string itemNo(int i)
{
    char text[4];
    std::snprintf(text, sizeof text, "%03d", i);
    return text;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fputs("usage: till_menu_writer <folder>\n", stderr);
        return 2;
    }
    const std::string folder = argv[1];
    try {
        NtxTable t;
        t.open(folder + "/TLEXMENU.DBF");
        t.attach({folder + "/TLEXMENU.NTX"});
        t.setOrder("TLEXMENU");
        for (long round = 0;; ++round) {
            // A save of a menu whose length changes from round to round.
            const int buttons = 3 + int(round % 5);
            for (int i = 0; i <= buttons; ++i) {
                try {
                    DbfTable &d = t.table();
                    if (t.seek("00009" + itemNo(i))) {
                        d.edit();
                    } else {
                        d.append();
                        d.setText("MENU_NO", "00009");
                        d.setText("ITEM_NO", itemNo(i));
                    }
                    d.setText("TITLE", "Round " + std::to_string(round));
                    d.setLogical("L_PLU", i > 0);
                    d.post();
                } catch (const DbfLockError &) {
                    // The copier holds the table: this row waits for the next round.
                }
            }
            for (int i = buttons + 1; i < 8; ++i) {
                try {
                    if (t.seek("00009" + itemNo(i)))
                        t.table().deleteRecord();
                } catch (const DbfLockError &) {
                }
            }
            if (round == 0) {
                std::fputs("ready\n", stdout);
                std::fflush(stdout);
            }
            if (inputEnded())
                break;
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "till_menu_writer: %s\n", e.what());
        return 1;
    }
    return 0;
}
