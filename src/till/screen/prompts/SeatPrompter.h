#pragma once

#include <QString>

namespace norvik {

// The seat, table-flag and covers questions of the sales screen (the controller's seat and covers
// events, the hub's table flag). They go through one installable prompter, so that tests script
// the answers; by default the seat and covers dialogs, shown modally over the active window in the
// main thread.
class SeatPrompter {
public:
    virtual ~SeatPrompter() = default;
    // The seat padded on the left to 3 characters: "  7", "  -"; "   " when nothing was chosen.
    virtual QString selectSeat() = 0;
    // The table flag trimmed: "7", "-"; empty when nothing was chosen.
    virtual QString selectTableFlag() = 0;
    // The number of covers (0 to 99), starting from number. touchScreen: a click on the field opens
    // the number pad.
    virtual int askCovers(int number, bool touchScreen) = 0;
};

// Ask through the installed prompter. Without widgets (no QApplication): "   ", "" and number.
QString SelectSeat();
QString SelectTableFlag();
int AskCovers(int Number, bool TouchScreen);

// Installs a prompter (not owned; null restores the dialogs) and returns the previous one.
SeatPrompter *setSeatPrompter(SeatPrompter *prompter);

} // namespace norvik
