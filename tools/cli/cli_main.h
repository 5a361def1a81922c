// The whole of strflash-host behind its main: parse the command line, write
// the sample image, show the versions, or program and check an image, and
// answer the exit status. Kept apart from main so that tests run it in
// process on their own streams and clock.
#pragma once

#include <cstdio>

#include "cli/progress_printer.h"

namespace strcli {

constexpr int CLI_EXIT_OK = 0;
constexpr int CLI_EXIT_FAILED = 1;  // the library, the service or the target failed, or out lost output
constexpr int CLI_EXIT_USAGE = 2;   // the command line, or a file it names, cannot be used

// terminal says whether out is a terminal a person watches (a live progress
// line) or a file or pipe (plain lines). clock times the job; null takes the
// system's monotonic clock.
int runCli(int argc, const char *const *argv, FILE *out, FILE *err, bool terminal, MsClock clock = nullptr);

}  // namespace strcli
