#include "shared/gen_tempname.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "shared/gen_env.h"
#include "shared/gen_file.h"
#include "shared/gen_mem.h"
#include "shared/gen_path.h"
#include "shared/gen_viewpath.h"
#include "shared/platform/plat_dir.h"
#include "shared/platform/plat_file.h"
#include "shared/platform/plat_tempfile.h"

GenTmpDirHook gen_tmpdir_hook = gen_gettmpdir;

namespace {

const char kBase32[] = "0123456789abcdefghijklmnopqrstuv";
const char kBuilderNameVariable[] = "BUILDER_TEMPORARY_NAME";
// Stands in for the root of the current drive, the last directory tried
// before the current one.
const char kDefaultTmpDir[] = "/tmp";
const char kNamePrefix[] = "zl_";

constexpr int32_t kCounterLimit = 0xFFFFF;  // four base-32 digits
constexpr int kMaxAttempts = 0xFFFFF;
constexpr int kMkstempTries = 3;
constexpr int kDirNameDigits = 36;  // 'a'..'z', then '0'..'9'
constexpr unsigned kTmpDirMode = 0700;

std::string g_tmpdir;
bool g_tmpdir_cached = false;
int32_t g_counter = 0;

// Something of that name exists: in any viewpathing tree, or as an entry
// here that the access test looks through (a link to nothing, which a caller
// creating the name would follow). errno is left as it was.
bool name_in_use(const char *path, bool by_stat) {
  int saved = errno;
  GenStat st;
  PlatStat lst;
  // The entry here is asked first; the lower trees only matter while
  // viewpathing is on.
  bool used =
      plat_lstat(path, &lst) == 0 || (V_isactive() && (by_stat ? gen_stat(path, &st) == 0 : V_access(path, 0) == 0));
  errno = saved;
  return used;
}

bool readable(const char *path) { return path != nullptr && *path != '\0' && V_access(path, 4) == 0; }

int32_t next_counter() {
  g_counter = g_counter >= kCounterLimit ? 1 : g_counter + 1;
  return g_counter;
}

// The process id in seven base-32 digits, leading zeros included.
std::string pid_digits() {
  uint32_t pid = static_cast<uint32_t>(gen_getpid());
  std::string out(7, '0');
  for (int i = 6; i >= 0; --i, pid >>= 5) out[i] = kBase32[pid & 31];
  return out;
}

// The counter in base 32 without leading zeros.
std::string counter_digits(int32_t counter) {
  std::string out;
  for (int shift = 15; shift >= 0; shift -= 5) {
    char digit = kBase32[(counter >> shift) & 31];
    if (digit != '0' || !out.empty() || shift == 0) out.push_back(digit);
  }
  return out;
}

const char *skip_dot(const char *suffix) {
  if (suffix == nullptr) return "";
  return *suffix == '.' ? suffix + 1 : suffix;
}

// A stem split into the directory part, kept for every attempt, and its base
// name, which each counter attempt replaces.
struct Stem {
  std::string dir;
  std::string base;
};

Stem split_stem(const char *dir, const char *name) {
  char *joined = gen_pathcat(dir, name);
  std::string text = joined ? joined : "";
  gen_free_hook(joined);
  size_t base_at = text.size() - std::strlen(gen_basename(text.c_str()));
  return Stem{text.substr(0, base_at), text.substr(base_at)};
}

struct Search {
  const char *suffix[3];
  bool wanted[3];
  std::string name[3];
};

// Forms every wanted name from the stems and tells whether all are free.
// Names 1 and 3 come from the first stem, name 2 from the second.
bool attempt(Search &s, const Stem &first, const Stem &second, bool *first_free) {
  const Stem *stem_of[3] = {&first, &second, &first};
  *first_free = false;
  for (int i = 0; i < 3; ++i) {
    if (!s.wanted[i]) continue;
    s.name[i] = stem_of[i]->dir + stem_of[i]->base + s.suffix[i];
    if (name_in_use(s.name[i].c_str(), false)) return false;
    if (i == 0) *first_free = true;
  }
  return true;
}

// Every name of one answer comes from the same attempt, so all share one
// stem: settling them one by one with different counters would give a pair
// whose first stem is taken in the second directory.
bool search_names(const char *dir, const char *second_dir, Search &s) {
  const char *builder = gen_getenv(kBuilderNameVariable, nullptr);
  Stem first, second;
  if (builder != nullptr) {
    first = split_stem(dir, builder);
    if (second_dir) second = split_stem(second_dir, builder);
  } else {
    first = split_stem(dir, kNamePrefix);
    if (second_dir) second = split_stem(second_dir, kNamePrefix);
  }
  if (!second_dir) second = first;
  for (Stem *stem : {&first, &second}) {
    if (builder != nullptr) {
      if (stem->base.empty() || stem->base.back() != '.') stem->base.push_back('.');
    } else {
      stem->base = kNamePrefix + pid_digits();
    }
  }
  const std::string pid_part = first.base;
  const std::string second_pid_part = second.base;

  std::string last_free_first;
  bool first_free = false;
  if (builder != nullptr) {
    if (attempt(s, first, second, &first_free)) return true;
    if (first_free) last_free_first = s.name[0];
  }
  for (int tries = 0; tries < kMaxAttempts; ++tries) {
    std::string digits = counter_digits(next_counter()) + ".";
    // The builder's stem gives way to the counter; the main form carries the
    // counter after the process id.
    first.base = builder != nullptr ? digits : pid_part + digits;
    second.base = builder != nullptr ? digits : second_pid_part + digits;
    if (attempt(s, first, second, &first_free)) return true;
    if (first_free) last_free_first = s.name[0];
  }
  // Out of attempts: name 1 still answers when it was free at some point.
  if (last_free_first.empty()) return false;
  s.name[0] = last_free_first;
  s.wanted[1] = s.wanted[2] = false;
  return true;
}

char *copy_out(const std::string &name, char *buffer, size_t spare) {
  if (buffer == nullptr) buffer = static_cast<char *>(gen_alloc_hook(name.size() + spare + 1, 1));
  std::memcpy(buffer, name.c_str(), name.size() + 1);
  return buffer;
}

char *run_search(const char *dir, const char *second_dir, char *buffer1, const char *suffix1, char *buffer2, bool want2,
                 const char *suffix2, char *buffer3, const char *suffix3) {
  Search s{{skip_dot(suffix1), skip_dot(suffix2), skip_dot(suffix3)}, {true, want2, buffer3 != nullptr}, {}};
  if (!search_names(dir, second_dir, s)) return nullptr;
  if (s.wanted[1] && buffer2 != nullptr) copy_out(s.name[1], buffer2, 0);
  if (s.wanted[2]) copy_out(s.name[2], buffer3, 0);
  // A new name 1 keeps room for a longer counter, as callers have had it.
  return copy_out(s.name[0], buffer1, 4);
}

}  // namespace

const char *gen_gettmpdir(const char *hint) {
  if (g_tmpdir_cached && hint == nullptr) return g_tmpdir.c_str();
  const char *found = nullptr;
  for (const char *candidate : {gen_getenv("TMP", nullptr), gen_getenv("TEMP", nullptr), hint}) {
    if (readable(candidate)) {
      found = candidate;
      break;
    }
  }
  if (found == nullptr) found = V_plain_access(kDefaultTmpDir, 0) == 0 ? kDefaultTmpDir : gen_curdir();
  // Always a copy: the environment's text may be replaced under us.
  g_tmpdir = found;
  g_tmpdir_cached = true;
  return g_tmpdir.c_str();
}

char *gen_tmpnames_in(const char *dir, char *buffer1, const char *suffix1, char *buffer2, const char *suffix2,
                      char *buffer3, const char *suffix3) {
  return run_search(dir, nullptr, buffer1, suffix1, buffer2, buffer2 != nullptr, suffix2, buffer3, suffix3);
}

char *gen_tmpnames(const char *hint, char *buffer1, const char *suffix1, char *buffer2, const char *suffix2,
                   char *buffer3, const char *suffix3) {
  return gen_tmpnames_in(gen_tmpdir_hook(hint), buffer1, suffix1, buffer2, suffix2, buffer3, suffix3);
}

char *gen_tmpname_into(const char *hint, char *buffer, const char *suffix) {
  return gen_tmpnames(hint, buffer, suffix, nullptr, nullptr, nullptr, nullptr);
}

char *gen_tmpname_pair(const char *hint, char *buffer, const char *suffix1, const char *second_dir,
                       const char *suffix2) {
  // Name 2 is only tested, never handed out.
  return run_search(gen_tmpdir_hook(hint), second_dir, buffer, suffix1, nullptr, true, suffix2, nullptr, nullptr);
}

char *gen_tmpname(const char *near, const char *suffix) {
  if (near == nullptr) return gen_tmpname_into(nullptr, nullptr, suffix);
  char *dir = gen_dirname(near);
  char *name = gen_tmpnames_in(dir, nullptr, suffix, nullptr, nullptr, nullptr, nullptr);
  gen_free_hook(dir);
  return name;
}

char *gen_tmpdirname(const char *hint) {
  static const char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  char base[16];
  std::snprintf(base, sizeof base, "zl%04X", static_cast<unsigned>(gen_getpid()) & 0xFFFFu);
  const char *answer = gen_tmpdir_hook(hint);
  const std::string dir = answer ? answer : "";
  for (int hi = 0; hi < kDirNameDigits; ++hi) {
    for (int lo = 0; lo < kDirNameDigits; ++lo) {
      std::string name = std::string(base) + kDigits[hi] + kDigits[lo];
      char *path = gen_pathcat(dir.c_str(), name.c_str());
      if (path == nullptr) return nullptr;
      if (!name_in_use(path, true)) return path;
      gen_free_hook(path);
    }
  }
  return nullptr;
}

char *gen_mktmpdir(const char *hint, int mode) {
  (void)mode;
  // A name that another process creates between the test and the creation
  // is passed over; gen_tmpdirname then finds it in use.
  for (int tries = 0; tries < kDirNameDigits * kDirNameDigits; ++tries) {
    char *path = gen_tmpdirname(hint);
    if (path == nullptr) return nullptr;
    if (plat_mkdir(path, kTmpDirMode) == 0) return path;
    int err = errno;
    gen_free_hook(path);
    if (err != EEXIST) return nullptr;
  }
  return nullptr;
}

int gen_mkstemp(char *tmpl) {
  if (tmpl == nullptr) return -1;
  std::string original = tmpl;
  for (int tries = 0; tries < kMkstempTries; ++tries) {
    int fd = plat_mkstemp(tmpl);
    if (fd >= 0) return fd;
    int err = errno;
    std::memcpy(tmpl, original.c_str(), original.size() + 1);
    errno = err;
    if (err == EINVAL) break;  // not a template
  }
  return -1;
}

FILE *gen_mkstemp_stream(char *tmpl, const char *mode) {
  int fd = gen_mkstemp(tmpl);
  if (fd < 0) return nullptr;
  FILE *fp = mode ? plat_fdopen(fd, mode) : nullptr;
  if (fp == nullptr) {
    int err = errno;
    plat_close(fd);
    plat_unlink(tmpl);
    errno = err;
  }
  return fp;
}

uint32_t gen_strhash_rot7(const char *text) {
  uint32_t h = 0;
  if (text == nullptr) return 0;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; ++p) h = ((h << 7) | (h >> 25)) ^ *p;
  return h;
}

char *gen_hashname(const char *path, int length, bool hash_tail_only) {
  if (path == nullptr || length <= 9) return nullptr;
  size_t keep = static_cast<size_t>(length - 9);
  size_t len = std::strlen(path);
  const char *tail = len > keep ? path + (len - keep) : path;
  char digits[9];
  std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(gen_strhash_rot7(hash_tail_only ? tail : path)));
  std::string name = std::string(digits) + tail;
  for (char &c : name)
    if (c == '/' || c == '\\' || c == ':') c = '@';
  return copy_out(name, nullptr, 0);
}

char *gen_shortname(const char *path) { return gen_hashname(path, 64, true); }
