#pragma once

namespace norvik::CommBaud {

// Sets both speeds of a serial line to any rate (termios2 BOTHER), keeping the other settings;
// false with errno set when the driver refuses.
bool setOther(int fd, int rate);
// The output speed that the line reports, in baud; -1 when it cannot be read.
int outputSpeed(int fd);

} // namespace norvik::CommBaud
