#include "shared/libcxxutil/process/ut_process.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "shared/gen_env.h"
#include "shared/gen_escape.h"
#include "shared/gen_mem.h"
#include "shared/gen_pathext.h"
#include "shared/gen_progdir.h"
#include "shared/gen_string.h"
#include "shared/genout.h"
#include "shared/libcxxutil/process/ut_argv.h"
#include "shared/libcxxutil/process/ut_cmdline.h"
#include "shared/platform/plat_child.h"
#include "shared/platform/plat_file.h"
#include "shared/platform/plat_terminal.h"

bool ut_quote_ampersand = true;

namespace {

constexpr const char kExeExtension[] = "exe";
constexpr const char kBatchExtension[] = "bat";
constexpr const char kInterpreterVariable[] = "COMSPEC";
constexpr const char kInterpreterSwitch[] = "/c";
constexpr const char kCdPrefix[] = "cd ";

bool hide_console = false;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The one lookup of a start: a name with a directory part as that path, a
// bare name along PATH, both by gen_findprogram's rule (a regular file this
// process may execute); a name without extension that is not found is tried
// with ".exe". The full path found (new string) or NULL; with_exe tells
// whether ".exe" was added.
char *find_program(const char *name, bool *with_exe) {
  *with_exe = false;
  if (!name || !*name) return nullptr;
  char *found = gen_findprogram(name, false, true);
  if (found || gen_getext(name)) return found;
  char *exe = gen_asprintf("%s.%s", name, kExeExtension);
  found = gen_findprogram(exe, false, true);
  gen_free_hook(exe);
  *with_exe = found != nullptr;
  return found;
}

bool has_batch_ext(const char *name) { return gen_hasext(name, kBatchExtension) == 1; }

const char *interpreter(void) { return gen_getenv(kInterpreterVariable, nullptr); }

// The environment block as the texts a child gets.
std::vector<const char *> env_vector(const char *block) {
  std::vector<const char *> out;
  for (const char *p = block; p && *p; p += strlen(p) + 1) out.push_back(p);
  out.push_back(nullptr);
  return out;
}

// Starts program (NULL: words[0]) with words, which it may change: a
// words[0] that names the program gets the ".exe" the lookup added.
bool create_from_argv(const char *program, char **words, const char *working_dir, UTChildId *child, int std_in,
                      int std_out, int std_err, unsigned flags, const char *env) {
  if (child) *child = 0;
  if (!words || !words[0]) return false;
  const char *name = program ? program : words[0];
  bool with_exe = false;
  char *path = find_program(name, &with_exe);
  if (!path) return false;
  if (with_exe && strcmp(words[0], name) == 0) {
    char *extended = gen_asprintf("%s.%s", words[0], kExeExtension);
    gen_free_hook(words[0]);
    words[0] = extended;
  }
  if (hide_console && (flags & UT_DETACHED_PROCESS)) flags = (flags & ~UT_DETACHED_PROCESS) | UT_CREATE_NEW_CONSOLE;
  std::vector<const char *> envp = env_vector(env);
  PlatChildStart start{};
  start.program = path;
  start.argv = words;
  start.envp = env ? envp.data() : nullptr;
  start.cwd = working_dir;
  start.std_fds[0] = std_in;
  start.std_fds[1] = std_out;
  start.std_fds[2] = std_err;
  // Neither a detached process nor one with a hidden console of its own
  // has this process's terminal.
  start.detached = (flags & (UT_DETACHED_PROCESS | UT_CREATE_NEW_CONSOLE)) != 0;
  int id = plat_child_start(start);
  gen_free_hook(path);
  if (id <= 0) return false;
  if (child) *child = id;
  return true;
}

}  // namespace

bool ut_set_hide_console(bool on) {
  bool old = hide_console;
  hide_console = on;
  return old;
}

bool ut_get_hide_console(void) { return hide_console; }

char *ut_program_with_exe(const char *name) {
  if (!name) return nullptr;
  bool with_exe = false;
  gen_free_hook(find_program(name, &with_exe));
  return with_exe ? gen_asprintf("%s.%s", name, kExeExtension) : gen_strdup(name);
}

bool ut_create_process(const char *program, const char *command_line, const char *working_dir, UTChildId *child,
                       int std_in, int std_out, int std_err, unsigned flags, const char *env) {
  int count = 0;
  char **words = ut_command_line_argv(command_line, count, false);
  bool ok = create_from_argv(program, words, working_dir, child, std_in, std_out, std_err, flags, env);
  ut_free_argv(words);
  return ok;
}

bool ut_start_argv(const char *program, char *const *argv, const char *working_dir, UTChildId *child, int std_in,
                   int std_out, int std_err, unsigned flags, const char *env) {
  if (child) *child = 0;
  if (!program || !argv || !argv[0]) return false;
  int count = 0;
  while (argv[count]) ++count;
  char **words = ut_copy_argv(argv, count);
  const char *run = program;
  const char *comspec = interpreter();
  if (has_batch_ext(program) && has_batch_ext(argv[0]) && comspec) {
    const char *front[] = {comspec, kInterpreterSwitch, nullptr};
    ut_argv_insert_all(words, count, 0, front);
    run = comspec;
  }
  bool ok = create_from_argv(run, words, working_dir, child, std_in, std_out, std_err, flags, env);
  ut_free_argv(words);
  return ok;
}

bool ut_start_argv(const char *program, char *const *argv, const char *working_dir, UTChildId *child, int std_in,
                   int std_out, int std_err, unsigned flags) {
  return ut_start_argv(program, argv, working_dir, child, std_in, std_out, std_err, flags, nullptr);
}

bool ut_start_argv(const char *program, char *const *argv, UTChildId *child, int std_in, int std_out, int std_err,
                   unsigned flags) {
  return ut_start_argv(program, argv, nullptr, child, std_in, std_out, std_err, flags, nullptr);
}

bool ut_start_program(const char *path, UTChildId *child, int std_in, int std_out, int std_err, unsigned flags) {
  char *argv[] = {const_cast<char *>(path), nullptr};
  return ut_start_argv(path, argv, child, std_in, std_out, std_err, flags);
}

bool ut_prepare_command_line(const char *command_line, char **working_dir, char **final_line) {
  *working_dir = nullptr;
  *final_line = nullptr;
  if (!command_line || !*command_line) return false;
  const char *line = command_line;
  while (is_blank(*line)) ++line;

  // The working-directory prefix; the command after it stays as written.
  std::string command;
  char *dir = nullptr;
  if (strncmp(line, kCdPrefix, strlen(kCdPrefix)) == 0) {
    const char *d = line + strlen(kCdPrefix);
    while (is_blank(*d)) ++d;
    const char *semi = strchr(d, ';');
    if (!semi) return false;
    const char *rest = semi + 1;
    while (is_blank(*rest)) ++rest;
    if (!*rest) return false;
    const char *d_end = semi;
    while (d_end > d && is_blank(d_end[-1])) --d_end;
    char *converted = ut_quote_command_line(std::string(d, d_end).c_str());
    dir = (*converted == '"' || *converted == '\'') ? gen_unquote(converted) : gen_strdup(converted);
    gen_free_hook(converted);
    command = rest;
  } else {
    char *converted = ut_quote_command_line(line);
    command = converted;
    gen_free_hook(converted);
  }

  // The program: up to a blank, or a quoted part, which must be closed.
  bool quoted = !command.empty() && command[0] == '"';
  size_t prog_end = quoted ? command.find('"', 1) : command.find_first_of(" \t");
  if (quoted && prog_end == std::string::npos) {
    gen_free_hook(dir);
    return false;
  }
  if (prog_end == std::string::npos) prog_end = command.size();
  size_t prog_begin = quoted ? 1 : 0;
  bool batch = has_batch_ext(command.substr(prog_begin, prog_end - prog_begin).c_str());
  // The ".exe" a program word may need is found by the start's own lookup,
  // so the line stays as written; a batch file gets the interpreter in front.
  const char *comspec = interpreter();
  if (batch && comspec) command = std::string(comspec) + " " + kInterpreterSwitch + " " + command;
  *working_dir = dir;
  *final_line = gen_strdup(command.c_str());
  return true;
}

bool ut_run_command_line(const char *command_line, UTChildId *child, int std_in, int std_out, int std_err,
                         unsigned flags) {
  if (child) *child = 0;
  char *dir = nullptr;
  char *line = nullptr;
  if (!ut_prepare_command_line(command_line, &dir, &line)) return false;
  bool ok = ut_create_process(nullptr, line, dir, child, std_in, std_out, std_err, flags, nullptr);
  gen_free_hook(dir);
  gen_free_hook(line);
  return ok;
}

UTChildId ut_wait_processes(int *exit_code, bool wait_all, int timeout_ms, const UTChildId *children, int count) {
  int index = plat_child_wait_many(children, count, wait_all, timeout_ms);
  if (index == PLAT_CHILD_TIMED_OUT) return 0;
  if (index < 0) return -1;
  int status = 0;
  if (!plat_child_exit_status(children[index], &status)) return -1;
  if (exit_code) *exit_code = status;
  return children[index];
}

int ut_run_and_wait(const char *command_line, const char *output_path) {
  int fd = -1;
  if (output_path) {
    // Emptied first, so no bytes of an older, longer file survive behind
    // what the command writes.
    fd = plat_open(output_path, PLAT_O_WRONLY | PLAT_O_CREAT | PLAT_O_TRUNC, 0666);
    if (fd < 0) return -1;
  }
  // The child writes into this process's own streams: what is buffered here goes first.
  fflush(stdout);
  fflush(stderr);
  bool has_terminal = plat_is_terminal(0) || plat_is_terminal(1) || plat_is_terminal(2);
  UTChildId child = 0;
  int status = -1;
  if (ut_run_command_line(command_line, &child, UT_NO_STD_HANDLE, fd >= 0 ? fd : 1, 2,
                          has_terminal ? 0 : UT_DETACHED_PROCESS)) {
    if (plat_child_wait(child, -1) != 1 || !plat_child_exit_status(child, &status)) status = -1;
    ut_close_child(child);
  }
  if (fd >= 0) plat_close(fd);
  return status;
}

void ut_close_child(UTChildId child) { plat_child_release(child); }
