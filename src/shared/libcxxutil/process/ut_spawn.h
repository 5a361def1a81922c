// Children with redirected standard streams: ut_spawn_redirected starts a
// program from an argument vector with any of its standard input, output
// and error piped to this process and with environment additions; the
// command-line form splits a line first; the shell runs hand a command to
// /bin/sh with its output going to a log stream. UTCommand is built on
// ut_spawn_redirected; the router client launches plugins through it.
#pragma once

#include <cstdio>

#include "shared/libcxxutil/process/ut_pipe.h"
#include "shared/libcxxutil/process/ut_process.h"

class UTStringList;

// Starts argv[0] (without its first character when argv0_prefixed; the
// child's argv[0] stays as given) with the null-ended argv, non-empty.
// Each end output that is given asks for that stream to be piped and
// receives a new owned UTPipeEnd for this process's side (NULL on failure).
// With stderr_to_stdout the child's standard error is its standard output
// and *stderr_end is set to NULL. A stream not asked for gets /dev/null:
// the child is detached and never has this process's terminal, so a
// terminal can never stop it. The
// environment additions (two lists of equal length, or NULL) replace those
// names in a copy of this process's environment, in list order. True when
// the child runs; otherwise child is UT_NO_CHILD and nothing stays open.
bool ut_spawn_redirected(char *const *argv, const char *working_dir, UTChildId *child, UTPipeEnd **stdin_end,
                         UTPipeEnd **stdout_end, UTPipeEnd **stderr_end, bool stderr_to_stdout, bool argv0_prefixed,
                         const UTStringList *env_names, const UTStringList *env_values);

// Spawns the words of the line as a command line is read everywhere here
// (ut_command_line_argv with single quoting).
bool ut_spawn_command_line(const char *command_line, UTChildId *child, UTPipeEnd **stdin_end,
                           UTPipeEnd **stdout_end, UTPipeEnd **stderr_end, bool stderr_to_stdout,
                           const char *working_dir);

// The system's process id of a child; 0 for an unknown one.
int ut_get_process_id(UTChildId child);
// Ends a child that still runs; false for 0 or an unknown id.
bool ut_terminate_process(UTChildId child);

// Runs command through /bin/sh -c in directory (NULL: here). Its standard
// output and error go to log when asked, else to /dev/null: the child has a
// hidden console of its own, never this process's terminal. With pipe_end
// the child's standard input is the write end of a new pipe whose read end
// the caller receives: reading it ends once the child (and whatever it
// started) has gone; without one it is /dev/null. False at once for a NULL
// log, a NULL or empty command.
bool ut_run_shell(const char *command, UTChildId *child, UTPipeEnd **pipe_end, bool log_stdout, bool log_stderr,
                  FILE *log, bool unbuffered, const char *directory);
// The same with the log file opened for appending (NULL: standard output);
// false when it cannot be opened.
bool ut_run_shell_logged(const char *command, UTChildId *child, UTPipeEnd **pipe_end, bool log_stdout,
                         bool log_stderr, const char *log_path, bool unbuffered, const char *directory);
