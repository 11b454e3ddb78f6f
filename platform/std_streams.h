// The standard descriptors 0, 1 and 2 of a process started with one of them closed (a launcher
// that closes them, `mirvane >&-`). The kernel hands out the lowest free descriptor, so the first
// file or socket the process opens would become "standard output": whatever is printed would be
// written into it, and the run log, which puts its file on descriptors 1 and 2, would take the
// place of that socket (the display connection, first opened at start, froze the window).
#pragma once

namespace zo {

// Opens /dev/null on each of 0, 1 and 2 that is closed; the ones open are left as they are. Call it
// first thing in main, before anything opens a file. False when one could not be filled.
bool fillStandardDescriptors();

}  // namespace zo
