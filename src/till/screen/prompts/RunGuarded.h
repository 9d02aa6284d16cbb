#pragma once

#include <functional>

namespace norvik {

class TillUi;

// Runs action where a Qt slot, timer or start-up step meets the rest of the program: a silent
// abort ends it quietly, any other exception is logged and shown with ui's MessageOk (null: the
// plain message box). True when action finished without an exception.
bool RunGuarded(const char *where, const std::function<void()> &action, TillUi *ui = nullptr);

} // namespace norvik
