// Named switches: boolean settings that code asks where behaviour may be
// changed without a rebuild. A switch's value is its compiled-in default,
// overridden in turn by ZOL_KSW_<name>, the ".ksw" file beside the module,
// the -ZOLX/-ZOLZ/-ZOLArgX/-ZOLArgZ options and calls at run time.
#pragma once

#include <cstdint>

#include "shared/gen_export.h"

// One definition of a switch. Definitions are static records collected by
// ZOL_KSWITCH; value, used flags and source are read and written through
// real_switch_ptr, the first record registered under the name.
struct KSwitch {
  const char *name;
  uint8_t value;
  KSwitch *real_switch_ptr;
  uint8_t used;
  uint8_t registered;
  uint8_t used_before_init;
  uint32_t source;
  const char *file;
  uint32_t line;
};

// Where a switch's value came from (gen_switch_source_name gives the text).
enum KSwitchSource : uint32_t {
  KSW_SOURCE_COMPILED_IN = 0,
  KSW_SOURCE_ENVIRONMENT = 1,
  KSW_SOURCE_KSW_FILE = 2,
  KSW_SOURCE_COMMAND_LINE = 3,
  KSW_SOURCE_COMMAND_LINE_ARG = 4,
  KSW_SOURCE_RUNTIME = 5,
};

// One queued option text ("-ZOLArgX<name>" or "-ZOLArgZ<name>") for child
// programs and shared libraries loaded later.
struct KSwitchOption {
  char *text;
  KSwitchOption *next;
};

// Every definition's address lands in this section of its module, so that
// all switches are known at the first read, whatever the order of static
// initialisers.
#define ZOL_KSWITCH_SECTION "kswitch"

#define ZOL_KSWITCH_ENTRY_(var)                                                          \
  __attribute__((used, section(ZOL_KSWITCH_SECTION))) static KSwitch *var##_kswitch_entry = \
      &var

// Defines the switch `var` named `name` with default `dflt` (0 or 1).
#define ZOL_KSWITCH(var, name, dflt)                                            \
  KSwitch var = {name, (dflt), nullptr, 0, 0, 0, 0, __FILE__, __LINE__}; \
  ZOL_KSWITCH_ENTRY_(var)
// The same with internal linkage.
#define ZOL_KSWITCH_LOCAL(var, name, dflt)                                             \
  static KSwitch var = {name, (dflt), nullptr, 0, 0, 0, 0, __FILE__, __LINE__}; \
  ZOL_KSWITCH_ENTRY_(var)

extern KSwitch SampleKSwitch;  // an example definition that nothing reads

// Reads a switch. Code on the path of every message reads some: once every
// definition is known and the options have been applied, a registered
// switch is read inline.
extern bool gen_switch_settled;
bool gen_switch_get_unsettled(KSwitch *sw);
inline bool gen_switch_get(KSwitch *sw) {
  if (!gen_switch_settled || !sw->registered) return gen_switch_get_unsettled(sw);
  KSwitch *r = sw->real_switch_ptr != nullptr ? sw->real_switch_ptr : sw;
  r->used = 1;
  return r->value != 0;
}
void gen_switch_set(KSwitch *sw, bool value);
// Sets by name after start-up and queues the setting for children; true when accepted.
bool gen_switch_set_by_name(const char *name, bool value, bool accept_unknown);
KSwitch *gen_switch_find(const char *name);
// Adds the number of registered names to *count and hands back a new array
// (allocate hook, caller frees) of their real records in table order.
void gen_switch_list(int *count, KSwitch ***array);
const char *gen_switch_source_name(const KSwitch *sw);

// Applies and removes the switch options of a vector; runs once per process.
void gen_switch_scan_options(int *argc, char **argv);
KSwitchOption *gen_switch_queued_options(void);
// Inserts copies of the queued options after (*argv)[0]; returns how many.
int gen_switch_insert_queued_options(int *argc, char ***argv, bool release_old);
// Path of the module that holds this library (process-wide buffer).
const char *gen_switch_module_path(void);
// The ".ksw" file that belongs to a module path (new string), or null when the
// module's path is unknown: a switch file is never taken from elsewhere.
char *gen_switch_ksw_path(const char *module_path);

// Hands this library's queued options to a newly loaded shared library.
void KSwitch_RegisterSharedLibrary(const char *library_path, void *handle);

extern "C" {
// Export through which a host passes its command line to a shared library
// that contains this library.
ZOL_EXPORT void KSwitch_SORegistrationCallback(const char *progpath, int argc, char **argv);
}

// Internal steps, visible for the library's own modules.
void gen_switch_register(KSwitch *sw);
void gen_switch_register_all(void);
void gen_switch_read_ksw_file(void);
void gen_switch_queue_option(const char *name, bool value);
uint64_t gen_switch_hash(const char *name);
bool gen_switch_same_file(const char *a, const char *b);
