/*
 * Brings the support library up for a process and takes it down again. gen_init does the start-up
 * work, and the service and logging variants wrap it. It settles the program path first, because
 * the program name and the start-up hook are both fed from it. File-level flags keep the option
 * scan and the log buffer set-up from running twice if gen_init is called again. The socket
 * start-up result is kept as well, so that gen_destruct undoes a start-up that succeeded, and
 * gen_destruct does its work once however often it is called.
 */
#include "shared/indgeninit.h"

#include <cstring>
#include <string>

#include "shared/gen_log.h"
#include "shared/gen_mem.h"
#include "shared/gen_path.h"
#include "shared/gen_searchlist.h"
#include "shared/gen_string.h"
#include "shared/gen_switch.h"
#include "shared/gen_viewpath.h"
#include "shared/genout.h"
#include "shared/platform/plat_module.h"
#include "shared/platform/plat_startup.h"

ZOL_KSWITCH(HeronLogArgsOnStartup, "HeronLogArgsOnStartup", 1);

namespace {

constexpr const char kChannel[] = "indgeninit";
constexpr const char kArgsEvent[] = "PROGRAM_ARGS";
constexpr const char kExeSuffix[] = ".exe";

constexpr const char kLogEntered[] = "gen_destruct: entered";
constexpr const char kLogEarly[] = "gen_destruct: returning early";
constexpr const char kLogCallingZol[] = "gen_destruct: calling gen_destruct_zol";
constexpr const char kLogReturnedZol[] = "gen_destruct: returned from gen_destruct_zol";
constexpr const char kLogCallingCleanup[] = "gen_destruct: calling WSACleanup";
constexpr const char kLogReturnedCleanup[] = "gen_destruct: returned from WSACleanup";
constexpr const char kLogReturning[] = "gen_destruct: returning";

// Nonzero until a start-up succeeds, so gen_destruct without a prior gen_init leaves the sockets
// alone.
int socket_startup_result = -1;
bool option_scan_done;
bool shut_down;

void log_step(const char *text) { gen_log_string_impl(kChannel, text); }

// The program name is the path's basename without a ".exe" ending.
char *program_name_of(const char *path) {
  const char *base = gen_basename(path);
  if (base == nullptr) base = "";
  size_t len = std::strlen(base);
  size_t suffix = sizeof kExeSuffix - 1;
  // The ending is matched without regard to case, so "Tool.EXE" gives "Tool". A file named just
  // ".exe" keeps its name, since stripping it would leave nothing.
  if (len > suffix && gen_strcasecmp(base + len - suffix, kExeSuffix) == 0) return gen_strndup(base, len - suffix);
  return gen_strdup(base);
}

}  // namespace

__attribute__((weak)) void gen_init_hook(const char *, int) {}

__attribute__((weak)) void gen_destruct_zol(void) {}

void gen_set_memory_priority(void) { plat_set_memory_priority(); }

bool gen_log_setup_done;

void gen_init(int *argc, char **argv, int hook_arg, int vp_mode) {
  gen_set_memory_priority();
  socket_startup_result = plat_socket_startup();

  const char *argv0 = argv != nullptr && argc != nullptr && *argc > 0 ? argv[0] : nullptr;
  char *own_path = nullptr;
  const char *path = argv0;
  if (argv0 == nullptr || !gen_isabspath(argv0)) {
    // A relative argv[0] says nothing reliable about where the program is.
    std::string exe;
    // If the platform cannot tell the path, an empty string stands in, and the program name
    // becomes empty too.
    own_path = gen_strdup(plat_executable_path(&exe) ? exe.c_str() : "");
    path = own_path;
  }
  plat_set_binary_file_mode();

  char *name = program_name_of(path);
  gen_setprogname(name);
  gen_free_hook(name);
  gen_setprogpath(path);

  if (!option_scan_done) {
    option_scan_done = true;
    // The scan needs a count to work on, so a caller without argc gets a local zero.
    int none = 0;
    gen_switch_scan_options(argc != nullptr ? argc : &none, argv);
  }
  if (!gen_log_setup_done) {
    gen_log_setup_thread_buffer();
    gen_log_setup_done = true;
  }
  gen_viewpathing(vp_mode);
  gen_init_hook(path, hook_arg);
  // Freed last because path may point into it and the hook above still reads path.
  gen_free_hook(own_path);
}

char *gen_init_program_args_text(int argc, char **argv) {
  // Room for the separator, two quotes and the terminator beside each argument.
  size_t cap = argc > 0 ? static_cast<size_t>(argc) : 1;
  size_t len = 0;
  char *text = static_cast<char *>(gen_alloc_hook(cap, 1));
  for (int i = 0; i < argc; ++i) {
    const char *arg = argv[i] != nullptr ? argv[i] : "";
    size_t n = std::strlen(arg);
    // For "ab" and "c d" the buffer starts at 2 and grows to 8 for 0 + 2 + 4, then to 16 for 2 + 3
    // + 4. The text becomes ab "c d".
    if (len + n + 4 > cap) {
      size_t grown = cap;
      while (len + n + 4 > grown) grown *= 2;
      text = static_cast<char *>(gen_realloc_hook(text, static_cast<int64_t>(grown)));
      cap = grown;
    }
    if (i > 0) text[len++] = ' ';
    bool quote = std::strchr(arg, ' ') != nullptr;
    if (quote) text[len++] = '"';
    std::memcpy(text + len, arg, n);
    len += n;
    if (quote) text[len++] = '"';
    text[len] = '\0';
  }
  text[len] = '\0';
  return text;
}

void gen_init_and_log_args(int *argc, char **argv, int hook_arg, int vp_mode) {
  gen_init(argc, argv, hook_arg, vp_mode);
  if (!gen_switch_get(&HeronLogArgsOnStartup)) return;
  // Checked after gen_init, whose option scan may have shortened the vector.
  if (argc == nullptr || *argc <= 0 || argv == nullptr || argv[0] == nullptr || argv[0][0] == '\0') return;
  char *text = gen_init_program_args_text(*argc, argv);
  gen_log_string(kArgsEvent, text);
  gen_free_hook(text);
}

void gen_init_service(const char *progname, int hook_arg, int vp_mode) {
  int argc = 1;
  // A progname that is null or not absolute makes gen_init use the path of the running executable
  // instead.
  char *argv[2] = {const_cast<char *>(progname), nullptr};
  gen_init(&argc, argv, hook_arg, vp_mode);
}

void gen_destruct(void) {
  log_step(kLogEntered);
  if (shut_down) {
    log_step(kLogEarly);
    return;
  }
  // Set before the hook runs, so a gen_destruct call made from within gen_destruct_zol returns
  // early.
  shut_down = true;
  log_step(kLogCallingZol);
  gen_destruct_zol();
  log_step(kLogReturnedZol);
  if (socket_startup_result == 0) {
    log_step(kLogCallingCleanup);
    plat_socket_cleanup();
    log_step(kLogReturnedCleanup);
  }
  // Runs after gen_destruct_zol, so a program's own hook still finds the search list and
  // viewpathing in place.
  V_searchlist_clear();
  V_release();
  log_step(kLogReturning);
}
