/*
 * Loads a service library and gives it a table of logging functions to call back. open resolves
 * the entry points and caches the result by path; openLogs, called on an opened library, registers
 * the table. From then on string events arrive in write_event, which appends them to one list
 * shared by the whole process, whichever library they came from.
 */
#include "host/service_library.h"

#include <cstddef>
#include <cstdlib>
#include <map>

#include "shared/platform/plat_module.h"

namespace strhost {

namespace {

// The logging services table as the library reads it (fixed offsets).
struct HostLogServices {
  int32_t version;
  void *(*get_thread_buffer)();
  void (*lookup)(uint32_t **slot, void **getter);
  uint8_t *activity;
  void (*release)(void *p);
  void *(*allocate)(size_t count, size_t size);
  void *reserved;
  void (*write_event)(const char *name, const void *value, uint32_t type, uint32_t depth);
};
// get_thread_buffer sits at 8 behind 4 bytes of padding, so a changed field type or order that
// shifts these fields fails the build instead of misplacing a callback.
static_assert(offsetof(HostLogServices, get_thread_buffer) == 8 && offsetof(HostLogServices, activity) == 24 &&
                  offsetof(HostLogServices, write_event) == 56,
              "the library reads the table at fixed offsets");

constexpr int32_t kLogServicesVersion = 4;  // 3 and above carry the event writer
constexpr uint32_t kStringEvent = 4;
constexpr uint32_t kStringEventAlt = 5;

void *no_thread_buffer() { return nullptr; }
void no_lookup(uint32_t **slot, void **getter) {
  // Both results are set to null where the caller asked for them, so neither is left unset.
  if (slot) *slot = nullptr;
  if (getter) *getter = nullptr;
}
void host_free(void *p) { std::free(p); }
void *host_allocate(size_t count, size_t size) { return std::calloc(count, size); }

void write_event(const char *name, const void *value, uint32_t type, uint32_t) {
  if ((type != kStringEvent && type != kStringEventAlt) || !value) return;
  // Both strings are copied here, so the list does not depend on the library's memory after the
  // call.
  ServiceLibrary::loggedTexts().push_back({name ? name : "", static_cast<const char *>(value)});
}

uint8_t g_activity = 0;
const HostLogServices kLogServices = {kLogServicesVersion, no_thread_buffer, no_lookup, &g_activity,
                                      host_free,           host_allocate,    nullptr,   write_event};

template <typename Fn>
bool lookup(void *handle, const char *name, Fn *out, std::string *error) {
  *out = reinterpret_cast<Fn>(plat_module_symbol(handle, name));
  if (!*out && error) *error = std::string("missing entry point ") + name;
  return *out != nullptr;
}

}  // namespace

std::vector<LoggedText> &ServiceLibrary::loggedTexts() {
  static std::vector<LoggedText> texts;
  return texts;
}

ServiceLibrary *ServiceLibrary::open(const std::string &path, std::string *error) {
  static std::map<std::string, ServiceLibrary> loaded;
  auto found = loaded.find(path);
  // The returned address stays good, because std::map does not move its elements when others are
  // inserted.
  if (found != loaded.end()) return &found->second;
  void *handle = plat_module_open(path.c_str());
  if (!handle) {
    if (error) *error = plat_module_take_error();
    return nullptr;
  }
  ServiceLibrary lib;
  lib.handle_ = handle;
  // The first missing name ends the chain and sets the error. Nothing is cached then, so a later
  // open of the same path looks again.
  if (!lookup(handle, "initializeService", &lib.initializeService, error) ||
      !lookup(handle, "negotiate", &lib.negotiate, error) || !lookup(handle, "driveIdle", &lib.driveIdle, error) ||
      !lookup(handle, "shutdownService", &lib.shutdownService, error)) {
    // Left loaded all the same: unloading would strand what its
    // initialisers allocated.
    return nullptr;
  }
  return &loaded.emplace(path, lib).first->second;
}

bool ServiceLibrary::openLogs() {
  if (logs_open_) return true;
  typedef void (*RegisterFn)(const HostLogServices *);
  // A missing symbol leaves logs_open_ false, so a later call looks it up again.
  RegisterFn reg = reinterpret_cast<RegisterFn>(plat_module_symbol(handle_, "HERON_SharedLibraryRegistrationCallbackV2"));
  if (!reg) return false;
  reg(&kLogServices);
  logs_open_ = true;
  return true;
}

}  // namespace strhost
