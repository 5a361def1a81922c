/*
 * Collects the boolean switches of one module in a hash table and settles their values. A switch
 * starts from its compiled value; registration then applies the environment and the switch file,
 * and gen_switch_scan_options applies the command line and ends initialization. Later sources
 * override earlier ones, and registering a new switch after that point is a fatal error. Options
 * taken from the command line or set by name are queued, so that KSwitch_RegisterSharedLibrary can
 * replay them into a library, which takes them through its KSwitch_SORegistrationCallback and the
 * same scan.
 */
#include "shared/gen_switch.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "shared/gen_env.h"
#include "shared/gen_mem.h"
#include "shared/gen_pathext.h"
#include "shared/gen_readers.h"
#include "shared/gen_string.h"
#include "shared/gen_viewpath.h"
#include "shared/genout.h"
#include "shared/platform/plat_module.h"

ZOL_KSWITCH(SampleKSwitch, "SampleKSwitch", 0);

// Bounds of this module's switch section, laid out by the linker. Weak, so a
// module without any switch still links; hidden, so every module sees its own.
extern "C" {
extern KSwitch *__start_kswitch[] __attribute__((weak, visibility("hidden")));
extern KSwitch *__stop_kswitch[] __attribute__((weak, visibility("hidden")));
}

namespace {

constexpr const char kEnvPrefix[] = "ZOL_KSW_";
constexpr const char kUnknownModule[] = "UNABLE_TO_LOAD_MODULE_FILENAME";
constexpr size_t kModulePathSize = 4096;
constexpr uint64_t kBuckets = 8419;

// Indexed by the source field, so the order must follow the KSW_SOURCE_ values.
constexpr const char *kSourceNames[] = {
    "Compiled In", "Environment Variable", "KSW File", "Command Line", "Command Line Arg", "Runtime",
};
constexpr const char kUnknownSource[] = "Unknown";

// The command-line forms, tested in this order.
struct OptionForm {
  const char *prefix;
  bool value;
  uint32_t source;
  // Cleared for the two forms that the queue uses: a library that is handed the queue need not
  // have each switch, and stays silent about those it lacks.
  bool warn_unknown;
};
constexpr OptionForm kOptionForms[] = {
    {"-ZOLX", true, KSW_SOURCE_COMMAND_LINE, true},
    {"-ZOLZ", false, KSW_SOURCE_COMMAND_LINE, true},
    {"-ZOLArgX", true, KSW_SOURCE_COMMAND_LINE_ARG, false},
    {"-ZOLArgZ", false, KSW_SOURCE_COMMAND_LINE_ARG, false},
};
constexpr const char kQueueOn[] = "-ZOLArgX";
constexpr const char kQueueOff[] = "-ZOLArgZ";
constexpr const char kSORegistrationExport[] = "KSwitch_SORegistrationCallback";

constexpr const char kMsgLateRegistration[] =
    "Switch %s being registered after initialization is complete.\n";
constexpr const char kMsgLateRegistrationC[] =
    "C switch %s being registered after initialization is complete.\n";
constexpr const char kMsgMultipleFiles[] = "Error: KSwitch %s is defined in multiple files (%s, %s)\n";
constexpr const char kMsgMultipleLines[] =
    "Error: KSwitch %s is defined on multiple lines of the same file: %s#(%d,%d)\n";
constexpr const char kMsgInsertAssert[] =
    "hash_val != entry->key && !gen_strequal(ksw->name, entry->ksw->name)";
constexpr const char kMsgBadFormat[] = "Invalid switch format on line %d: %s\n";
constexpr const char kMsgBadValueFormat[] = "Invalid switch value format on line %d for switch %s\n";
constexpr const char kMsgBadValue[] = "Invalid switch value %d on line %d for switch %s\n";
constexpr const char kMsgTrailing[] = "Trailing garbage after switch on line %d for switch %s\n";
constexpr const char kMsgUnknownInFile[] = "Unknown switch specified in .ksw file: %s\n";
constexpr const char kMsgNoName[] = "No ZOL XSwitch name specified, ignoring argument.\n";
constexpr const char kMsgNoSuchSwitch[] = "No ZOL switch found for %s, ignoring\n";
constexpr const char kMsgUnregisteredRead[] =
    "Unregistered switch %s is being used after switch initialization is complete.\n";
constexpr const char kMsgUnregisteredWrite[] =
    "Unregistered switch %s is being modified after switch initialization is complete.\n";
constexpr const char kMsgUsedBeforeInit[] =
    "Attempting to modify switch %s that was used before being initialized.\n";
constexpr const char kMsgChangingUsed[] = "Changing switch %s which has been used in the past.\n";
constexpr const char kMsgByNameEarly[] =
    "Attempted to modify switch by name before initialization is done.\n";
constexpr const char kMsgUnknownName[] = "Unknown switch name %s, ignoring.\n";
constexpr const char kMsgNoHandle[] = "KSwitch_RegisterSharedLibrary:No shared object handle passed in.\n";
constexpr const char kMsgNoModuleName[] = "Unable to determine module filename.\n";

struct Node {
  uint64_t key;
  KSwitch *ksw;
  Node *next;
};

// A switch file entry whose switch is not registered yet; claim_pending takes it out of the list,
// or the option scan reports it as unknown.
struct PendingKsw {
  char *name;
  uint8_t value;
  PendingKsw *next;
};

// Process-wide state. Every item is zero- or constant-initialised, so the
// switches can be used from static initialisers of any module in any order.
Node *db[kBuckets];
PendingKsw *pending_ksw_list;
PendingKsw *pending_ksw_tail;
KSwitchOption *queue_head;
KSwitchOption *queue_tail;
bool section_registered;
bool ksw_file_read;
bool option_scan_done;
bool initialization_complete;
bool so_registration_used;
bool module_path_known;
char module_path[kModulePathSize];

// One step is enough, because registration points a duplicate straight at the switch in the table.
// Without a pointer the switch stands for itself.
KSwitch *real(KSwitch *sw) { return sw->real_switch_ptr != nullptr ? sw->real_switch_ptr : sw; }

void *alloc_bytes(size_t n) { return gen_alloc_hook(1, n); }

Node *gen_switch_lookup(Node **table, const char *name) {
  uint64_t key = gen_switch_hash(name);
  for (Node *n = table[key % kBuckets]; n != nullptr; n = n->next) {
    if (n->key == key && gen_strequal(n->ksw->name, name)) return n;
  }
  return nullptr;
}

void gen_switch_insert(Node **table, KSwitch *sw) {
  uint64_t key = gen_switch_hash(sw->name);
  Node **link = &table[key % kBuckets];
  for (; *link != nullptr; link = &(*link)->next) {
    Node *entry = *link;
    // The walk covers the whole chain, so link ends at the empty tail slot. The assertion also
    // trips for two different names with the same 64-bit key, not just for a repeated name.
    gen_assert(key != entry->key && !gen_strequal(sw->name, entry->ksw->name), kMsgInsertAssert, __FILE__,
               __LINE__, 0);
  }
  Node *node = static_cast<Node *>(alloc_bytes(sizeof(Node)));
  node->key = key;
  node->ksw = sw;
  node->next = nullptr;
  *link = node;
}

char *env_name(const char *name) { return gen_strcat_alloc(kEnvPrefix, name); }

void set_value(KSwitch *r, bool value, uint32_t source) {
  // The source changes only together with the value. A switch compiled as 0 with "1" in the
  // environment and 1 in the switch file keeps the environment as its source.
  if (r->value != (value ? 1 : 0)) {
    r->value = value ? 1 : 0;
    r->source = source;
  }
}

void apply_environment(KSwitch *r) {
  char *var = env_name(r->name);
  const char *text = gen_getenv(var, nullptr);
  gen_free_hook(var);
  // Only the exact texts "0" and "1" count; "01", "yes" or an empty value leave the switch alone.
  if (text != nullptr && (text[0] == '0' || text[0] == '1') && text[1] == '\0') {
    set_value(r, text[0] == '1', KSW_SOURCE_ENVIRONMENT);
  }
}

// Applies every entry for this switch in file order, so with "foo 1" followed by "FOO 0" the last
// one decides. link holds the address of the pointer that leads to the entry, which lets the head
// and inner entries be unlinked alike.
void claim_pending(KSwitch *r) {
  PendingKsw **link = &pending_ksw_list;
  PendingKsw *last = nullptr;
  while (*link != nullptr) {
    PendingKsw *entry = *link;
    if (gen_strequal(entry->name, r->name)) {
      set_value(r, entry->value != 0, KSW_SOURCE_KSW_FILE);
      *link = entry->next;
      gen_free_hook(entry->name);
      gen_free_hook(entry);
    } else {
      last = entry;
      link = &entry->next;
    }
  }
  // The old tail may have been freed, so the tail becomes the last entry that stayed, or null for
  // an empty list.
  pending_ksw_tail = last;
}

void append_pending(const char *name, int value) {
  PendingKsw *entry = static_cast<PendingKsw *>(alloc_bytes(sizeof(PendingKsw)));
  entry->name = gen_strdup(name);
  entry->value = static_cast<uint8_t>(value);
  entry->next = nullptr;
  if (pending_ksw_tail != nullptr) {
    pending_ksw_tail->next = entry;
  } else {
    pending_ksw_list = entry;
  }
  pending_ksw_tail = entry;
}

bool is_ksw_space(int c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

// One line of the switch file: "name <white space> 0|1 [white space]".
void parse_ksw_line(char *line, int number) {
  char *p = line;
  while (is_ksw_space(static_cast<unsigned char>(*p))) ++p;
  if (*p == '\0' || *p == '#') return;
  char *name = p;
  while (*p != '\0' && std::isgraph(static_cast<unsigned char>(*p))) ++p;
  if (!is_ksw_space(static_cast<unsigned char>(*p))) {
    gen_warning(kMsgBadFormat, number, line);
    return;
  }
  *p++ = '\0';
  while (is_ksw_space(static_cast<unsigned char>(*p))) ++p;
  int value = 0;
  if (std::sscanf(p, "%d", &value) != 1) {
    gen_warning(kMsgBadValueFormat, number, name);
    return;
  }
  if (value != 0 && value != 1) {
    gen_warning(kMsgBadValue, value, number, name);
    return;
  }
  while (std::isdigit(static_cast<unsigned char>(*p))) ++p;
  while (is_ksw_space(static_cast<unsigned char>(*p))) ++p;
  // sscanf accepts a sign that the digit loop does not skip, so "+1" ends up here, while "01"
  // passes as 1. A comment after the value is refused too.
  if (*p != '\0') {
    gen_warning(kMsgTrailing, number, name);
    return;
  }
  append_pending(name, value);
}

void register_section() {
  if (section_registered) return;
  section_registered = true;
  gen_switch_settled = initialization_complete;
  // The weak symbols have null addresses when the module has no switch section.
  if (__start_kswitch == nullptr || __stop_kswitch == nullptr) return;
  for (KSwitch **entry = __start_kswitch; entry < __stop_kswitch; ++entry) {
    if (*entry != nullptr) gen_switch_register(*entry);
  }
}

void remove_argument(int *argc, char **argv, int index) {
  for (int j = index; j + 1 < *argc; ++j) argv[j] = argv[j + 1];
  --*argc;
  argv[*argc] = nullptr;
}

}  // namespace

// Must give one key to names that gen_strequal treats as equal, hence the lower-casing. "Ab" gives
// 97 * 37 + 98 = 3687; the keys of long names wrap modulo 2^64.
uint64_t gen_switch_hash(const char *name) {
  uint64_t key = 0;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(name); *p != '\0'; ++p) {
    key = key * 37 + static_cast<uint64_t>(std::tolower(*p));
  }
  return key;
}

// Compares two spellings of one path: letter case and the kind of slash do not matter, so
// "Src\A.h" equals "src/a.h". NULL counts as empty.
bool gen_switch_same_file(const char *a, const char *b) {
  if (a == nullptr) a = "";
  if (b == nullptr) b = "";
  for (;; ++a, ++b) {
    unsigned char ca = static_cast<unsigned char>(*a);
    unsigned char cb = static_cast<unsigned char>(*b);
    if (ca == '\0' || cb == '\0') return ca == cb;
    if (ca == cb) continue;
    if (std::isalpha(ca) && std::isalpha(cb) && std::tolower(ca) == std::tolower(cb)) continue;
    if ((ca == '/' && cb == '\\') || (ca == '\\' && cb == '/')) continue;
    return false;
  }
}

void gen_switch_register(KSwitch *sw) {
  if (sw->registered) return;
  // By now the scan has dropped the file entries left without a switch and consumed the command
  // line, so a late switch would miss those values.
  if (initialization_complete) gen_fatal(1, kMsgLateRegistration, sw->name);
  sw->registered = 1;
  Node *first = gen_switch_lookup(db, sw->name);
  if (first != nullptr) {
    KSwitch *f = first->ksw;
    // The same file and line mean one definition present several times, as from a shared header.
    // Such a duplicate becomes an alias of the first and skips the value sources.
    if (!gen_switch_same_file(sw->file, f->file)) {
      gen_fatal(1, kMsgMultipleFiles, sw->name, sw->file, f->file);
    } else if (sw->line != f->line) {
      gen_fatal(1, kMsgMultipleLines, sw->name, f->file, static_cast<int>(sw->line), static_cast<int>(f->line));
    }
    sw->real_switch_ptr = f;
    return;
  }
  if (initialization_complete) gen_fatal(1, kMsgLateRegistrationC, sw->name);
  gen_switch_insert(db, sw);
  sw->real_switch_ptr = sw;
  // The order sets the precedence: the file is applied after the environment and wins. The file is
  // read at the first registration that gets here, and each switch then picks its entries out of
  // the pending list.
  apply_environment(sw);
  gen_switch_read_ksw_file();
  claim_pending(sw);
}

void gen_switch_register_all(void) { register_section(); }

char *gen_switch_ksw_path(const char *path) {
  if (path == nullptr || path[0] == '\0' || std::strcmp(path, kUnknownModule) == 0) return nullptr;
  return gen_replace_ext(path, "ksw");
}

void gen_switch_read_ksw_file(void) {
  if (ksw_file_read) return;
  ksw_file_read = true;
  const char *module = gen_switch_module_path();
  // module_path_known is settled by the call above, so that call has to come first.
  char *path = module_path_known ? gen_switch_ksw_path(module) : nullptr;
  if (path == nullptr) return;
  FILE *fp = V_fopen(path, "rt");
  gen_free_hook(path);
  if (fp == nullptr) return;
  char *buf = nullptr;
  size_t cap = 0;
  int number = 0;
  for (char *line; (line = gen_getline(fp, &buf, &cap)) != nullptr;) {
    parse_ksw_line(line, ++number);
  }
  gen_free_hook(buf);
  V_fclose(fp);
}

// Queues "-ZOLArgXfoo" for foo turned on and sets ZOL_KSW_foo to 1, the same variable that
// apply_environment reads. Repeated names stay in the queue in order, so on replay the last one
// decides.
void gen_switch_queue_option(const char *name, bool value) {
  KSwitchOption *option = static_cast<KSwitchOption *>(alloc_bytes(sizeof(KSwitchOption)));
  option->text = gen_strcat_alloc(value ? kQueueOn : kQueueOff, name);
  option->next = nullptr;
  if (queue_tail != nullptr) {
    queue_tail->next = option;
  } else {
    queue_head = option;
  }
  queue_tail = option;
  char *var = env_name(name);
  gen_setenv(var, value ? "1" : "0");
  gen_free_hook(var);
}

bool gen_switch_settled = false;

bool gen_switch_get_unsettled(KSwitch *sw) {
  register_section();
  if (!initialization_complete) {
    gen_switch_register(sw);
    real(sw)->used_before_init = 1;
  } else if (!sw->registered) {
    gen_error(kMsgUnregisteredRead, sw->name);
    return true;
  }
  KSwitch *r = real(sw);
  r->used = 1;
  return r->value != 0;
}

// The warnings do not stop the change. Unlike gen_switch_set_by_name this does not queue it, so
// libraries registered later do not receive it.
void gen_switch_set(KSwitch *sw, bool value) {
  register_section();
  if (!initialization_complete) {
    gen_switch_register(sw);
  } else if (!sw->registered) {
    gen_error(kMsgUnregisteredWrite, sw->name);
    return;
  }
  KSwitch *r = real(sw);
  if (r->used_before_init) gen_warning(kMsgUsedBeforeInit, sw->name);
  if (r->used) gen_warning(kMsgChangingUsed, sw->name);
  set_value(r, value, KSW_SOURCE_RUNTIME);
}

// Refuses until the table is final. With accept_unknown a name foreign to this module still
// succeeds, because a library may own it. The option is queued even when the value here is
// unchanged.
bool gen_switch_set_by_name(const char *name, bool value, bool accept_unknown) {
  if (!initialization_complete) {
    gen_error(kMsgByNameEarly);
    return false;
  }
  if (name == nullptr || name[0] == '\0') return false;
  Node *node = gen_switch_lookup(db, name);
  if (node != nullptr) {
    KSwitch *r = real(node->ksw);
    if (r->value != (value ? 1 : 0)) {
      if (r->used) gen_warning(kMsgChangingUsed, name);
      set_value(r, value, KSW_SOURCE_RUNTIME);
    }
  } else if (!accept_unknown) {
    gen_warning(kMsgUnknownName, name);
    return false;
  }
  gen_switch_queue_option(name, value);
  return true;
}

KSwitch *gen_switch_find(const char *name) {
  if (name == nullptr) return nullptr;
  Node *node = gen_switch_lookup(db, name);
  return node != nullptr ? node->ksw : nullptr;
}

// Adds to *count instead of setting it, so the caller must start it at 0. Entries come in bucket
// order, not in order of registration; the caller frees the array but not the switches.
void gen_switch_list(int *count, KSwitch ***array) {
  int n = 0;
  for (Node *bucket : db) {
    for (Node *node = bucket; node != nullptr; node = node->next) ++n;
  }
  KSwitch **out = static_cast<KSwitch **>(gen_alloc_hook(static_cast<size_t>(n) + 1, sizeof(KSwitch *)));
  int i = 0;
  for (Node *bucket : db) {
    for (Node *node = bucket; node != nullptr; node = node->next) out[i++] = real(node->ksw);
  }
  *count += n;
  *array = out;
}

const char *gen_switch_source_name(const KSwitch *sw) {
  const KSwitch *r = sw->real_switch_ptr != nullptr ? sw->real_switch_ptr : sw;
  return r->source < sizeof kSourceNames / sizeof kSourceNames[0] ? kSourceNames[r->source] : kUnknownSource;
}

// Given "prog", "-ZOLXfoo", "in.c", the scan sets foo, queues "-ZOLArgXfoo" and leaves "prog",
// "in.c" with a count of 2. The work is done once; later calls leave the vector as it is.
void gen_switch_scan_options(int *argc, char **argv) {
  if (option_scan_done) return;
  option_scan_done = true;
  // Registration must come first: it claims the file entries, and what is left below belongs to no
  // switch here.
  register_section();
  gen_switch_read_ksw_file();
  while (pending_ksw_list != nullptr) {
    PendingKsw *entry = pending_ksw_list;
    pending_ksw_list = entry->next;
    gen_warning(kMsgUnknownInFile, entry->name);
    gen_free_hook(entry->name);
    gen_free_hook(entry);
  }
  pending_ksw_tail = nullptr;
  for (int i = 0; argv != nullptr && i < *argc;) {
    const char *arg = argv[i];
    if (arg == nullptr) {
      ++i;
      continue;
    }
    if (std::strcmp(arg, "--") == 0) break;
    const OptionForm *form = nullptr;
    for (const OptionForm &f : kOptionForms) {
      if (std::strncmp(arg, f.prefix, std::strlen(f.prefix)) == 0) {
        form = &f;
        break;
      }
    }
    if (form == nullptr) {
      ++i;
      continue;
    }
    const char *name = arg + std::strlen(form->prefix);
    if (name[0] == '\0') {
      gen_warning(kMsgNoName);
    } else {
      Node *node = gen_switch_lookup(db, name);
      if (node != nullptr) set_value(real(node->ksw), form->value, form->source);
      gen_switch_queue_option(name, form->value);
      if (node == nullptr && form->warn_unknown) gen_warning(kMsgNoSuchSwitch, name);
    }
    // The next argument has moved to index i, so i is not advanced.
    remove_argument(argc, argv, i);
  }
  initialization_complete = true;
  gen_switch_settled = section_registered;
}

KSwitchOption *gen_switch_queued_options(void) { return queue_head; }

// Builds argv[0], the queued options, then the other arguments: 2 options and a count of 3 give 5
// entries plus the null one. The options are fresh copies for the caller to free, the rest are the
// old pointers. release_old frees just the old array, which must then come from the allocation
// hook.
int gen_switch_insert_queued_options(int *argc, char ***argv, bool release_old) {
  GEN_ASSERT(argc != nullptr && argv != nullptr);
  GEN_ASSERT(*argv != nullptr && *argc >= 1 && (*argv)[0] != nullptr);
  int n = 0;
  for (KSwitchOption *o = queue_head; o != nullptr; o = o->next) ++n;
  char **old = *argv;
  char **fresh = static_cast<char **>(gen_alloc_hook(static_cast<size_t>(n + *argc + 1), sizeof(char *)));
  int k = 0;
  fresh[k++] = old[0];
  for (KSwitchOption *o = queue_head; o != nullptr; o = o->next) fresh[k++] = gen_strdup(o->text);
  for (int i = 1; i < *argc; ++i) fresh[k++] = old[i];
  fresh[k] = nullptr;
  if (release_old) gen_free_hook(old);
  *argv = fresh;
  *argc += n;
  return n;
}

// Found once and cached. A failure is cached too, as the placeholder name, so the error is
// reported a single time. A path must leave room for its terminator.
const char *gen_switch_module_path(void) {
  if (module_path[0] != '\0') return module_path;
  std::string path;
  // Any address of this file's code names the module the library was linked into.
  if (plat_module_path_of(reinterpret_cast<const void *>(&gen_switch_module_path), &path) && !path.empty() &&
      path.size() < kModulePathSize) {
    std::memcpy(module_path, path.c_str(), path.size() + 1);
    module_path_known = true;
  } else {
    gen_error(kMsgNoModuleName);
    std::memcpy(module_path, kUnknownModule, sizeof kUnknownModule);
  }
  return module_path;
}

void KSwitch_RegisterSharedLibrary(const char *library_path, void *handle) {
  if (handle == nullptr) {
    gen_error(kMsgNoHandle);
    return;
  }
  typedef void (*Callback)(const char *, int, char **);
  Callback callback = reinterpret_cast<Callback>(plat_module_symbol(handle, kSORegistrationExport));
  plat_module_take_error();
  if (callback == nullptr) return;
  int argc = 1;
  char **argv = static_cast<char **>(gen_alloc_hook(2, sizeof(char *)));
  argv[0] = const_cast<char *>(gen_switch_module_path());
  gen_switch_insert_queued_options(&argc, &argv, true);
  callback(library_path, argc, argv);
  // Starts at 1 because argv[0] is the static module path; the others are copies made for this
  // call.
  for (int i = 1; i < argc; ++i) gen_free_hook(argv[i]);
  gen_free_hook(argv);
}

extern "C" void KSwitch_SORegistrationCallback(const char *progpath, int argc, char **argv) {
  if (so_registration_used) return;
  so_registration_used = true;
  if (argc < 1) argc = 1;
  // The scan removes the options it consumes from the vector, so the copies
  // are also kept aside to be released whether or not they were consumed.
  size_t n = static_cast<size_t>(argc);
  char **copy = static_cast<char **>(gen_alloc_hook(n + 1, sizeof(char *)));
  char **owned = static_cast<char **>(gen_alloc_hook(n + 1, sizeof(char *)));
  copy[0] = gen_strdup(progpath);
  for (size_t i = 1; i < n; ++i) copy[i] = argv != nullptr ? gen_strdup(argv[i]) : nullptr;
  std::memcpy(owned, copy, n * sizeof(char *));
  int count = argc;
  gen_switch_scan_options(&count, copy);
  // The copies can go now, because the scan builds new strings for the queue and keeps no pointer
  // into its arguments.
  for (size_t i = 0; i < n; ++i) gen_free_hook(owned[i]);
  gen_free_hook(owned);
  gen_free_hook(copy);
}
