// Whether a descriptor is an interactive terminal, so that programs draw
// live progress only for a person watching and write plain lines to files
// and pipes.
#pragma once

// True when fd is open on a terminal. Stands in for asking the console
// whether a standard handle is a character device.
bool plat_is_terminal(int fd);
