/*
 * Starts child processes with chosen standard streams, all through ut_start_argv. Any pipes are
 * made first, the child is started on its own ends, and this process then closes those ends and
 * hands the opposite ones to the caller as UTPipeEnd objects. The command-line form splits its
 * text and goes through the argument-vector form, while the shell form builds its own vector and
 * points the output at a stdio stream. When a start fails, the pipe ends made for it are closed
 * before the function returns.
 */
#include "shared/libcxxutil/process/ut_spawn.h"

#include <cstring>
#include <string>

#include "shared/gen_mem.h"
#include "shared/gen_viewpath.h"
#include "shared/libcxxutil/process/ut_argv.h"
#include "shared/libcxxutil/process/ut_cmdline.h"
#include "shared/libcxxutil/ut_stringlist.h"
#include "shared/platform/plat_child.h"
#include "shared/platform/plat_file.h"

namespace {

constexpr const char kShell[] = "/bin/sh";
constexpr const char kShellCommandSwitch[] = "-c";
constexpr const char kLogMode[] = "at+";

// This process's ends and the child's of the piped streams, -1 where none.
struct StreamPipes {
  int ours[3] = {-1, -1, -1};
  int theirs[3] = {-1, -1, -1};

  // Each slot goes back to -1 once closed, so close_all after close_theirs cannot close the same
  // number twice, which by then might belong to another open file.
  void close_theirs() {
    for (int &fd : theirs) {
      if (fd >= 0) plat_close(fd);
      fd = -1;
    }
  }
  void close_all() {
    close_theirs();
    for (int &fd : ours) {
      if (fd >= 0) plat_close(fd);
      fd = -1;
    }
  }
};

// A pipe for stream i (0 stdin: the child reads; else the child writes).
bool make_stream_pipe(StreamPipes &pipes, int i) {
  UTOSHandle write_end, read_end;
  ut_make_pipe(&write_end, &read_end);
  if (write_end == UTOSHandle::Invalid) return false;
  // For stream 0 the child gets the read end and this process the write end; for 1 and 2 it is the
  // other way round.
  bool child_reads = i == 0;
  pipes.theirs[i] = static_cast<int>(child_reads ? read_end : write_end);
  pipes.ours[i] = static_cast<int>(child_reads ? write_end : read_end);
  return true;
}

// The environment block: the additions in list order, then every variable
// of this process whose name is not among them, then the final NUL.
std::string environment_block(const UTStringList *names, const UTStringList *values) {
  std::string block;
  const UTStringListNode *value = values->head();
  // Names and values are paired by position. Names A, B with values 1, 2 give "A=1", NUL, "B=2",
  // NUL. The caller has checked that the counts match, since the loop would stop at the shorter
  // list.
  for (const UTStringListNode *name = names->head(); name && value; name = name->next, value = value->next) {
    block += name->value.c_str();
    block += '=';
    block += value->value.c_str();
    block += '\0';
  }
  for (const std::string &entry : plat_environment()) {
    // "PATH=/bin" gives "PATH". An entry without '=' is taken whole as its name, because find then
    // returns npos and substr clips it.
    std::string name = entry.substr(0, entry.find('='));
    if (!names->find(name.c_str())) {
      block += entry;
      block += '\0';
    }
  }
  block += '\0';
  return block;
}

void clear_outputs(UTPipeEnd **a, UTPipeEnd **b, UTPipeEnd **c) {
  for (UTPipeEnd **end : {a, b, c})
    if (end) *end = nullptr;
}

}  // namespace

bool ut_spawn_redirected(char *const *argv, const char *working_dir, UTChildId *child, UTPipeEnd **stdin_end,
                         UTPipeEnd **stdout_end, UTPipeEnd **stderr_end, bool stderr_to_stdout, bool argv0_prefixed,
                         const UTStringList *env_names, const UTStringList *env_values) {
  // The outputs are cleared before the arguments are checked, so the early returns below leave
  // them defined.
  if (child) *child = UT_NO_CHILD;
  clear_outputs(stdin_end, stdout_end, stderr_end);
  if (!argv || !argv[0]) return false;
  if (env_names && (!env_values || env_names->count() != env_values->count())) return false;

  // With stderr_to_stdout the third slot is null, so no separate pipe is made for standard error
  // even if the caller passed stderr_end.
  UTPipeEnd **outputs[3] = {stdin_end, stdout_end, stderr_to_stdout ? nullptr : stderr_end};
  StreamPipes pipes;
  for (int i = 0; i < 3; ++i) {
    if (outputs[i] && !make_stream_pipe(pipes, i)) {
      pipes.close_all();
      return false;
    }
  }
  // The merged case reuses the write end of the stdout pipe, which is -1 when standard output is
  // not piped either.
  int child_err = stderr_to_stdout ? pipes.theirs[1] : pipes.theirs[2];

  // Declared outside the condition because the start call below reads the block through
  // env.data().
  std::string env;
  bool has_env = env_names && !env_names->empty();
  if (has_env) env = environment_block(env_names, env_values);
  // With the prefix flag "-sh" starts "sh". An empty argv[0] is not advanced, as that would step
  // past its terminator.
  const char *program = argv0_prefixed ? argv[0] + (argv[0][0] ? 1 : 0) : argv[0];
  UTChildId id = 0;
  bool ok = ut_start_argv(program, argv, working_dir, &id, pipes.theirs[0], pipes.theirs[1], child_err,
                          UT_DETACHED_PROCESS, has_env ? env.data() : nullptr);
  if (!ok) {
    pipes.close_all();
    return false;
  }
  // This process must drop its copies of the child's ends: while it held the write end of an
  // output pipe, reading that pipe would never reach the end.
  pipes.close_theirs();
  for (int i = 0; i < 3; ++i)
    if (outputs[i]) *outputs[i] = new UTPipeEnd(static_cast<UTOSHandle>(pipes.ours[i]), false);
  if (child) *child = id;
  return true;
}

bool ut_spawn_command_line(const char *command_line, UTChildId *child, UTPipeEnd **stdin_end,
                           UTPipeEnd **stdout_end, UTPipeEnd **stderr_end, bool stderr_to_stdout,
                           const char *working_dir) {
  int count = 0;
  // A null or empty vector needs no check here, as ut_spawn_redirected refuses it. The vector is
  // freed after success and failure alike.
  char **argv = ut_command_line_argv(command_line, count, true);
  bool ok = ut_spawn_redirected(argv, working_dir, child, stdin_end, stdout_end, stderr_end, stderr_to_stdout,
                                false, nullptr, nullptr);
  ut_free_argv(argv);
  return ok;
}

int ut_get_process_id(UTChildId child) { return plat_child_pid(child); }

bool ut_terminate_process(UTChildId child) { return child != 0 && plat_child_terminate(child); }

bool ut_run_shell(const char *command, UTChildId *child, UTPipeEnd **pipe_end, bool log_stdout, bool log_stderr,
                  FILE *log, bool unbuffered, const char *directory) {
  if (pipe_end) *pipe_end = nullptr;
  if (!log || !command || !*command) return false;
  if (unbuffered) setvbuf(log, nullptr, _IONBF, 0);
  // Text still buffered here has to go out before the child writes to the same descriptor, or it
  // would appear after the child's output.
  fflush(log);

  int fds[2] = {-1, -1};
  if (pipe_end) {
    UTOSHandle write_end, read_end;
    ut_make_pipe(&write_end, &read_end);
    if (write_end == UTOSHandle::Invalid) return false;
    fds[0] = static_cast<int>(read_end);
    fds[1] = static_cast<int>(write_end);
  }
  int log_fd = plat_fileno(log);
  char *argv[] = {const_cast<char *>(kShell), const_cast<char *>(kShellCommandSwitch), const_cast<char *>(command),
                  nullptr};
  // The previous setting is kept and put back right after the start, whether or not that
  // succeeded.
  bool old_hide = ut_set_hide_console(true);
  UTChildId id = 0;
  bool ok = ut_start_argv(kShell, argv, directory, &id, fds[1], log_stdout ? log_fd : UT_NO_STD_HANDLE,
                          log_stderr ? log_fd : UT_NO_STD_HANDLE, UT_DETACHED_PROCESS);
  ut_set_hide_console(old_hide);
  // The child now holds the write end. A copy left open here would keep the caller's read from
  // ever ending.
  if (fds[1] >= 0) plat_close(fds[1]);
  if (!ok) {
    if (fds[0] >= 0) plat_close(fds[0]);
    if (child) *child = UT_NO_CHILD;
    return false;
  }
  if (pipe_end) *pipe_end = new UTPipeEnd(fds[0], false);
  if (child) *child = id;
  return true;
}

bool ut_run_shell_logged(const char *command, UTChildId *child, UTPipeEnd **pipe_end, bool log_stdout,
                         bool log_stderr, const char *log_path, bool unbuffered, const char *directory) {
  FILE *log = log_path ? V_fopen(log_path, kLogMode) : stdout;
  if (!log) return false;
  bool ok = ut_run_shell(command, child, pipe_end, log_stdout, log_stderr, log, unbuffered, directory);
  // The child has its own descriptor by now, so closing the file here does not cut off its output.
  // Standard output is not ours to close.
  if (log != stdout) fclose(log);
  return ok;
}
