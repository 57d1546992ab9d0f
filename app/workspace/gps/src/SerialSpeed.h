// The line speed of a terminal in bits per second, any number the driver takes (the classic
// terminal interface only knows a fixed list of speeds).
#pragma once

// True when the driver took the speed for both directions.
bool SetLineSpeed(int fd, unsigned bitsPerSecond);
// The output speed, or -1 when it cannot be read.
int GetLineSpeed(int fd);
