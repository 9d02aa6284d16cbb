#pragma once

namespace norvik {

// Set once the program was asked to end. Quitting the event loop does nothing before it runs, so
// the start-up checks this before entering it. Safe from any thread.
void SetApplicationTerminating();
bool ApplicationTerminating();

} // namespace norvik
