// The whole of strflash-host behind its main: parse the command line, write
// the sample image or program and check an image, and answer the exit status.
// Kept apart from main so that tests run it in process on their own streams.
#pragma once

#include <cstdio>

namespace strcli {

constexpr int CLI_EXIT_OK = 0;
constexpr int CLI_EXIT_FAILED = 1;  // the service, the target or a file failed
constexpr int CLI_EXIT_USAGE = 2;   // the command line was wrong

// terminal says whether out is a terminal a person watches (live progress
// bars) or a file or pipe (plain lines).
int runCli(int argc, const char *const *argv, FILE *out, FILE *err, bool terminal);

}  // namespace strcli
