// Raw output to the standard-error descriptor and the two ways of ending the
// process, for paths that must not allocate or go through stdio.
#pragma once

#include <cstddef>

// Writes n bytes to descriptor 2 in one raw write, repeated while interrupted;
// any other failure is ignored. Returns the bytes written or -1.
long plat_write_stderr(const void *buf, size_t n);

// Ends the process normally: exit handlers and static destructors run.
[[noreturn]] void plat_exit(int status);

// Ends the process at once, running no exit handlers (stands in for _exit).
[[noreturn]] void plat_exit_now(int status);
