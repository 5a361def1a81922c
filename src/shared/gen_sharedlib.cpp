/*
 * Wraps the platform's module calls for opening, closing and symbol lookup, with log scopes around
 * opening and lookup. After such a call keep_loader_error() moves the loader's text into
 * last_loader_error, where it waits until zol_shared_library_error() hands it out once. Both text
 * areas are shared by the whole process, so an error has to be read before the next call here
 * replaces it.
 */
#include "shared/gen_sharedlib.h"

#include <cstring>
#include <string>

#include "shared/gen_format.h"
#include "shared/gen_log.h"
#include "shared/gen_switch.h"
#include "shared/genout.h"
#include "shared/platform/plat_module.h"

namespace {

constexpr size_t kErrorAreaSize = 100;
constexpr const char kScopeOpen[] = "zol_open_shared_library: %s";
constexpr const char kScopeSwitches[] = "zol_open_shared_library: KSwitch_RegisterSharedLibrary";
constexpr const char kScopeLogging[] = "zol_open_shared_library: ZOLLog_RegisterSharedLibrary";
constexpr const char kScopeLookup[] = "zol_get_shared_library_func_ptr: %s";
constexpr const char kMsgUnresolved[] = "Could not resolve \"%s\"";
constexpr const char kMsgUnknownError[] = "Unknown dynamic library error: %d";
constexpr const char kMsgNoPath[] = "no library path given";

// The loader reports its errors as text rather than as a code; the text of
// the last failed call stands for the code, empty meaning none (code 0).
char last_loader_error[512];
char error_area[kErrorAreaSize];

void set_loader_error(const char *text) { gen_snprintf(last_loader_error, sizeof last_loader_error, "%s", text); }

// The string returned is a temporary that lives to the end of this statement, long enough for the
// copy, which is cut after 511 characters.
void keep_loader_error() { set_loader_error(plat_module_take_error().c_str()); }

}  // namespace

void *zol_open_shared_library(const char *path, int flags) {
  (void)flags;
  gen_log_scope_beginf(gen_log_stack_scope, kScopeOpen, path != nullptr ? path : "(null)");
  void *handle = nullptr;
  if (path == nullptr) {
    set_loader_error(kMsgNoPath);
  } else {
    handle = plat_module_open(path);
    keep_loader_error();
  }
  // Only an opened library has its switch options registered. path cannot be null in here, because
  // a null path leaves handle null.
  if (handle != nullptr) {
    gen_log_scope_begin(gen_log_stack_scope, kScopeSwitches);
    KSwitch_RegisterSharedLibrary(path, handle);
    gen_log_scope_end(gen_log_stack_scope);
    gen_log_scope_begin(gen_log_stack_scope, kScopeLogging);
    gen_log_scope_end(gen_log_stack_scope);
  }
  gen_log_scope_end(gen_log_stack_scope);
  return handle;
}

// A null handle answers false and leaves the kept error text as it was; any other close replaces
// that text, even when it succeeds.
bool zol_close_shared_library(void *handle) {
  if (handle == nullptr) return false;
  int result = plat_module_close(handle);
  keep_loader_error();
  return result == 0;
}

void *zol_get_shared_library_func_ptr(void *handle, const char *name) {
  gen_log_scope_beginf(gen_log_stack_scope, kScopeLookup, name != nullptr ? name : "(null)");
  void *sym = handle != nullptr && name != nullptr ? plat_module_symbol(handle, name) : nullptr;
  keep_loader_error();
  gen_log_scope_end(gen_log_stack_scope);
  return sym;
}

void *zol_get_shared_library_func_ptr_checked(void *handle, const char *name) {
  void *sym = zol_get_shared_library_func_ptr(handle, name);
  if (sym == nullptr) gen_error(kMsgUnresolved, name != nullptr ? name : "(null)");
  return sym;
}

const char *zol_shared_library_error(void) {
  // Without a failed call there is no loader text: the system's text for
  // "no error" answers, as the system message of code 0 would.
  const char *text = last_loader_error[0] != '\0' ? last_loader_error : std::strerror(0);
  if (text == nullptr || text[0] == '\0') {
    gen_snprintf(error_area, sizeof error_area, kMsgUnknownError, last_loader_error[0] != '\0' ? 1 : 0);
  } else {
    gen_snprintf(error_area, sizeof error_area, "%s", text);
  }
  // The text already stands in error_area, cut after 99 characters, so it can be forgotten here. A
  // second call in a row then gives the system's text for code 0.
  last_loader_error[0] = '\0';
  return error_area;
}
