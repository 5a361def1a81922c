// The run-and-capture helpers and the IDE launcher built on UTCommand.
#include <cstring>

#include "shared/gen_env.h"
#include "shared/gen_filestat.h"
#include "shared/gen_mem.h"
#include "shared/gen_path.h"
#include "shared/genout.h"
#include "shared/indconfig.h"
#include "shared/libcxxutil/process/ut_command.h"
#include "shared/libcxxutil/ut_system.h"
#include "shared/platform/plat_debugger.h"
#include "shared/platform/plat_process.h"

int ut_ide_attach_wait_ms = 5000;

namespace {

constexpr int kIdeInstallType = 4;
constexpr const char kIdeProgram[] = "../win64-ide/koral.exe";
constexpr const char kIdeArguments[] = "-sr_private -nosplash -P";
constexpr const char kIdeProgramWord[] = "ide";
constexpr unsigned kAttachPollMs = 10;

}  // namespace

bool ut_run_capture(const char *command_line, char **stdout_text, char **stderr_text, int *stdout_length,
                    int *stderr_length, int *exit_status) {
  UTCommand *command = new UTCommand(command_line);
  if (stdout_text) command->setCollectStdout(true);
  if (stderr_text) command->setCollectStderr(true);
  bool ok = command->start() && command->wait(-1);
  if (ok) {
    if (exit_status) *exit_status = command->getExitStatus();
    if (stdout_text) *stdout_text = command->getStdoutText(stdout_length);
    if (stderr_text) *stderr_text = command->getStderrText(stderr_length);
  }
  delete command;
  return ok;
}

bool ut_run_capture_string(UTString &result, const char *command_line, bool want_stdout, bool want_stderr,
                           bool *had_stderr, int *exit_status) {
  char *out = nullptr;
  char *err = nullptr;
  bool ok = ut_run_capture(command_line, want_stdout ? &out : nullptr, want_stderr ? &err : nullptr, nullptr,
                           nullptr, exit_status);
  if (had_stderr) *had_stderr = err && *err;
  result.setNull();
  if (err && *err) result.append(err);
  if (out && *out) result.append(out);
  gen_free_hook(out);
  gen_free_hook(err);
  return ok;
}

bool ut_launch_ide(int process_id, const char *program, const char *arguments) {
  char *path = nullptr;
  if (program) {
    path = gen_strdup(program);
  } else {
    const char *install = gen_getinstalldir(kIdeInstallType);
    if (!install) return false;
    path = gen_pathresolve(install, kIdeProgram);
    if (gen_isexecutable(path) == 0) {
      gen_free_hook(path);
      return false;
    }
  }
  // The line of the program, the arguments and the process id, read as
  // every command line is; the program then becomes the path itself, so
  // that a path with blanks stays one word.
  char *line = gen_asprintf("%s %s %d", kIdeProgramWord, arguments ? arguments : kIdeArguments, process_id);
  UTCommand *command = new UTCommand(line);
  gen_free_hook(line);
  command->setArg(path, 0);
  gen_free_hook(path);
  command->setKillOnDestroy(false);
  bool ok = command->start();
  delete command;
  if (!ok) return false;
  if (process_id == gen_getpid()) {
    // The IDE attaches its debugger to us: give it the time to do so, and
    // go on as soon as it is there.
    plat_sleep_ms(1);
    int64_t deadline = ut_get_tick_count64() + ut_ide_attach_wait_ms;
    while (!plat_debugger_attached() && ut_get_tick_count64() < deadline) plat_sleep_ms(kAttachPollMs);
  }
  return true;
}

bool ut_launch_ide_on_self(const char *program, const char *arguments) {
  return ut_launch_ide(gen_getpid(), program, arguments);
}
