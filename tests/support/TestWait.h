#pragma once

// Waiting for what another thread or process makes true: the condition is polled a bounded number
// of times with a short pause between polls. A test asserts the result, never how long it took.

#include <functional>

namespace norvik::test {

// Polls until condition holds; false after `polls` polls 5 ms apart (2000: about 10 s).
bool waitFor(const std::function<bool()> &condition, int polls = 2000);
// The same, running the calling thread's Qt events before each poll.
bool waitForEvents(const std::function<bool()> &condition, int polls = 2000);

} // namespace norvik::test
