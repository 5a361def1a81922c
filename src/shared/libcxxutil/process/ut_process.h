// The lowest layer of the utility library's child processes: creating a
// child from a program and its words, building the quoted line of an
// argument vector, running a free-form command line (with its "cd DIR ;"
// prefix and batch files), waiting for children and a plain run-and-wait.
// ut_spawn_redirected and UTCommand stand on it; the router client reaches
// it through them.
//
// A child is named by its child id: a signed 32-bit value that names a
// record of this process (never a raw process id, which the system may hand
// to another process once the child is gone); -1 (and 0 from a failed
// creation) name none. Standard handles are descriptors of this process,
// -1 for none.
#pragma once

#include <cstdint>

typedef int32_t UTChildId;
constexpr UTChildId UT_NO_CHILD = -1;
constexpr int UT_NO_STD_HANDLE = -1;

// Creation flags of the original system that these functions understand.
constexpr unsigned UT_DETACHED_PROCESS = 0x8;
constexpr unsigned UT_CREATE_NEW_CONSOLE = 0x10;

// When on, a child asked to start detached gets a hidden console of its own
// instead; returns the previous value. Off at first. Here both start
// without this process's terminal, so the flag changes nothing a child sees.
bool ut_set_hide_console(bool on);
bool ut_get_hide_console(void);

// Whether ut_start_argv also quotes arguments holding '&'. On at first;
// UTCommand sets it around each start and puts it back. Here the words reach
// the child as a vector, unquoted, so the flag changes only the quoted line
// that ut_argv_command_line builds for a log.
extern bool ut_quote_ampersand;

// Creates a child. Its words are those its runtime would read from the
// command line, which is taken as it is (ut_command_line_argv without
// single quoting); the program, when given, is what runs, else the first
// word. The program is looked up once, by gen_findprogram's rule: with a
// directory part as that path (a relative one from this process's
// directory, whatever working_dir is), a bare name along PATH; a name
// without extension that is not found is tried with ".exe", and a first
// word that names the program then carries the ".exe" too. A program not
// found fails the start. env is a block of "name=value" texts each ended
// by a NUL, the block by one more; NULL inherits. A detached child (flags)
// has no stream of this process's terminal: what it is not given is the
// null device. child receives the id, 0 on failure.
bool ut_create_process(const char *program, const char *command_line, const char *working_dir, UTChildId *child,
                       int std_in, int std_out, int std_err, unsigned flags, const char *env);

// Starts program with argv (null-ended), the program looked up as by
// ut_create_process (so an argv[0] equal to the program gets the ".exe" the
// lookup added). Two "bat" names with COMSPEC set run through COMSPEC with
// "/c". The words reach the child as they are; the quoted line
// (ut_argv_command_line) is what a log shows.
bool ut_start_argv(const char *program, char *const *argv, const char *working_dir, UTChildId *child, int std_in,
                   int std_out, int std_err, unsigned flags, const char *env);
bool ut_start_argv(const char *program, char *const *argv, const char *working_dir, UTChildId *child, int std_in,
                   int std_out, int std_err, unsigned flags);
bool ut_start_argv(const char *program, char *const *argv, UTChildId *child, int std_in, int std_out, int std_err,
                   unsigned flags);
bool ut_start_program(const char *path, UTChildId *child, int std_in, int std_out, int std_err, unsigned flags);

// Runs a command line as a person writes it: leading blanks skipped, single
// quoting made double quoting, a "cd DIR ;" prefix taken as the child's
// working directory (never run by a shell; the command after it is taken
// as written, its single quotes plain characters), a "bat" word run through
// COMSPEC /c; then ut_create_process of the line, which reads the child's
// words from it and looks the program up. Fails on an empty line, an
// unterminated quoted program, a "cd " prefix without ';' or without a
// command after it.
bool ut_run_command_line(const char *command_line, UTChildId *child, int std_in, int std_out, int std_err,
                         unsigned flags);
// The steps of ut_run_command_line before the start: the working directory
// of a "cd" prefix (NULL without one) and the line handed to process
// creation, as new strings; false (both NULL) for the lines it refuses.
bool ut_prepare_command_line(const char *command_line, char **working_dir, char **final_line);

// One wait on count children (all of them, or any one) of at most
// timeout_ms (negative: no limit). The child that ended (its exit code
// stored when exit_code is given), -1 when its exit code cannot be read or
// the wait fails, 0 on time-out (exit_code untouched).
UTChildId ut_wait_processes(int *exit_code, bool wait_all, int timeout_ms, const UTChildId *children, int count);

// Runs the command line with no standard input, the output file (emptied
// first; NULL: this process's standard output) and this process's standard
// error, and waits. The exit status, or -1 when the file cannot be opened,
// the command does not start or the wait fails.
int ut_run_and_wait(const char *command_line, const char *output_path);

// The program a name stands for by the lookup of ut_create_process: name
// with ".exe" when name itself is not found but that one is, else a copy
// of name.
char *ut_program_with_exe(const char *name);

// Forgets a child id: the child keeps running when it has not ended (and is
// reaped by the platform layer as soon as it ends). Stands in for closing a
// process handle.
void ut_close_child(UTChildId child);
