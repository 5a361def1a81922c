/*
 * Turns a command into a line for the system's command interpreter, directly or by way of a
 * temporary script. The environment decides the form: ut_wrap_in_cmd takes the Windows one when
 * windows_interpreter answers a non-empty string, else the POSIX shell. ut_make_cmd_script writes
 * the text out and then passes the script's name through ut_wrap_in_cmd, so both give lines of the
 * same form.
 */
#include "shared/libcxxutil/process/ut_cmdinterp.h"

#include <cctype>
#include <cstring>
#include <string>

#include "shared/gen_env.h"
#include "shared/gen_escape.h"
#include "shared/gen_mem.h"
#include "shared/gen_tempname.h"
#include "shared/platform/plat_file.h"

namespace {

constexpr size_t kMaxCommandLength = 31999;
constexpr const char kScriptSuffix[] = "cmd";
constexpr const char kSystemInterpreter[] = "\\system32\\cmd.exe";
constexpr const char kWindowsRunSwitch[] = " /c ";
constexpr const char kPosixShell[] = "/bin/sh";
constexpr const char kPosixRunSwitch[] = " -c ";
constexpr unsigned kScriptMode = 0700;

// The interpreter of the original system when the environment names one;
// empty otherwise.
std::string windows_interpreter() {
  if (const char *comspec = gen_getenv("COMSPEC", nullptr)) return comspec;
  for (const char *root : {"SYSTEMROOT", "WINDIR"})
    if (const char *dir = gen_getenv(root, nullptr)) return std::string(dir) + kSystemInterpreter;
  return std::string();
}

// A write may take fewer bytes than asked, so the loop goes on from where the last one stopped; a
// result of 0 counts as failure, which keeps the loop from spinning.
bool write_all(int fd, const char *text) {
  size_t left = strlen(text);
  while (left > 0) {
    int64_t n = plat_write(fd, text, left);
    if (n <= 0) return false;
    text += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool ut_cmd_too_long(const char *command) { return command && strlen(command) > kMaxCommandLength; }

char *ut_wrap_in_cmd(const char *command) {
  if (!command) return nullptr;
  std::string interpreter = windows_interpreter();
  bool windows = !interpreter.empty();
  std::string copy = command;
  if (windows) {
    // Later words keep their '/', which may begin a switch: a/b /x becomes a\b /x.
    for (char &c : copy) {
      if (isspace(static_cast<unsigned char>(c))) break;
      if (c == '/') c = '\\';
    }
  }
  if (copy.find('"') == std::string::npos) {
    char *quoted = gen_squote(copy.c_str());
    copy = quoted;
    gen_free_hook(quoted);
  }
  std::string line = windows ? interpreter + kWindowsRunSwitch : std::string(kPosixShell) + kPosixRunSwitch;
  return gen_strdup((line + copy).c_str());
}

char *ut_make_cmd_script(const char *text, char **interpreter_line) {
  if (interpreter_line) *interpreter_line = nullptr;
  if (!text) return nullptr;
  char *name = gen_tmpname(nullptr, kScriptSuffix);
  if (!name) return nullptr;
  // Created here and now, so no file that someone else placed under the
  // name first is ever written to.
  int fd = plat_open(name, PLAT_O_WRONLY | PLAT_O_CREAT | PLAT_O_EXCL, kScriptMode);
  if (fd < 0) {
    gen_free_hook(name);
    return nullptr;
  }
  bool written = write_all(fd, text);
  // Closing can report a write error that came late, so it counts as a failed write and the script
  // is removed.
  if (plat_close(fd) != 0) written = false;
  if (!written) {
    plat_unlink(name);
    gen_free_hook(name);
    return nullptr;
  }
  plat_chmod(name, kScriptMode);  // whatever the umask took away
  if (interpreter_line) *interpreter_line = ut_wrap_in_cmd(name);
  return name;
}
