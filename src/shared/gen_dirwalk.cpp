/*
 * Reads directories entry by entry and builds listing, searching, removing and moving on that one
 * reader. Opening only checks and copies the path; the system search starts with the first read,
 * so filters can be set in between. Each read replaces the current entry, and entries the filters
 * reject are passed over before the caller sees them. The walks keep their reader on the stack and
 * close it before returning, and the recursive ones open a fresh reader for each directory level.
 */
#include "shared/gen_dirwalk.h"

#include <cstring>

#include "shared/gen_file.h"
#include "shared/gen_mem.h"
#include "shared/gen_path.h"
#include "shared/gen_pathext.h"
#include "shared/gen_viewpath.h"
#include "shared/platform/plat_dir.h"
#include "shared/platform/plat_dirent.h"
#include "shared/platform/plat_file.h"

namespace {

constexpr const char *kVcsDirectories[] = {"CVS", ".svn"};
constexpr const char *kVcsNames[] = {"CVS", "tbk.log", ".svn"};
constexpr const char *kDotNames[] = {".", ".."};
constexpr int kFirstListEntries = 32;
constexpr uint32_t kLinkType = 0xA000;

// N is deduced from the table, so names can be added without keeping a count. The match is exact:
// "cvs" is not "CVS".
template <size_t N>
bool is_one_of(const char *name, const char *const (&names)[N]) {
  for (const char *n : names)
    if (std::strcmp(name, n) == 0) return true;
  return false;
}

// Uses lstat so that the link itself is examined, not its target. A path that cannot be examined
// counts as no link.
bool is_link(const char *path) {
  PlatStat st;
  return plat_lstat(path, &st) == 0 && (st.mode & GEN_S_IFMT) == kLinkType;
}

// The name points into search_data and is only dropped, whereas full_path is owned and must be
// freed before the next entry replaces it.
void clear_entry(GenDirReader *r) {
  r->name = nullptr;
  r->is_directory = 0;
  r->is_link = 0;
  gen_free_hook(r->full_path);
  r->full_path = nullptr;
}

// Leaves search_data in place: a null search beside it marks a finished search, which read_entry
// must not start again.
void end_search(GenDirReader *r) {
  plat_dir_close(r->search);
  r->search = nullptr;
}

// One entry of the listing, filtered or not.
bool read_entry(GenDirReader *r) {
  clear_entry(r);
  if (r->directory == nullptr) return false;
  // The entry buffer doubles as the "started" mark. Testing search instead would reopen the
  // directory after its end and make a read loop run forever.
  if (r->search_data == nullptr) {
    r->search_data = static_cast<PlatDirEntry *>(gen_alloc_hook(1, sizeof(PlatDirEntry)));
    r->search = plat_dir_open(r->directory);
  }
  if (r->search == nullptr) return false;  // never started, or already ended
  if (plat_dir_next(r->search, r->search_data) != 1) {
    // Ended or failed: the descriptor goes now, and every later read ends too.
    end_search(r);
    return false;
  }
  r->name = r->search_data->name;
  r->full_path = gen_pathresolve(r->directory, r->name);
  r->is_directory = r->search_data->is_dir ? 1 : 0;
  r->is_link = r->search_data->is_link ? 1 : 0;
  return true;
}

// The two kinds are judged apart: the extension never applies to directories, and the
// version-control filter never applies to plain files, so a file named "CVS" passes.
bool passes_filters(const GenDirReader *r) {
  if (r->is_directory) {
    if (r->skip_directories) return false;
    if (r->skip_dots && is_one_of(r->name, kDotNames)) return false;
    if (r->skip_vcs && is_one_of(r->name, kVcsDirectories)) return false;
    return true;
  }
  if (r->skip_files) return false;
  return r->extension == nullptr || gen_hasext(r->name, r->extension) == 1;
}

// Hands the full path of every plain file directly in dir (with the
// extension, when one is given) to handle.
template <typename Handle>
void for_each_file(const char *dir, const char *extension, Handle handle) {
  // The path handed to handle is the reader's own and is freed by the next read, so handle must
  // copy it to keep it. Links to directories count as directories here and are left out.
  GenDirReader r;
  if (!gen_opendir(&r, dir)) return;
  gen_dir_filter_dirs(&r, true, true, true);
  gen_dir_filter_files(&r, false, extension);
  while (gen_readdir(&r)) handle(r.full_path);
  gen_closedir(&r);
}

}  // namespace

int gen_opendir(GenDirReader *reader, const char *path) {
  if (reader == nullptr) return 0;
  // Zeroing comes before the checks, so a reader whose opening failed can still be closed. It
  // frees nothing, so a reader in use must be closed before it is opened again.
  std::memset(reader, 0, sizeof *reader);
  if (path == nullptr || gen_isdir(path) == 0) return 0;
  reader->directory = gen_strdup(path);
  reader->skip_dots = 1;
  return 1;
}

void gen_dir_filter_files(GenDirReader *reader, bool skip_files, const char *extension) {
  reader->skip_files = skip_files ? 1 : 0;
  // The old filter is freed before the new one is copied, so extension must not be the reader's
  // own string.
  gen_free_hook(reader->extension);
  reader->extension = extension ? gen_strdup(extension) : nullptr;
}

void gen_dir_filter_dirs(GenDirReader *reader, bool skip_dirs, bool skip_dots, bool skip_vcs) {
  reader->skip_directories = skip_dirs ? 1 : 0;
  reader->skip_dots = skip_dots ? 1 : 0;
  reader->skip_vcs = skip_vcs ? 1 : 0;
}

const char *gen_readdir(GenDirReader *reader) {
  if (reader == nullptr) return nullptr;
  while (read_entry(reader))
    if (passes_filters(reader)) return reader->name;
  return nullptr;
}

void gen_closedir(GenDirReader *reader) {
  if (reader == nullptr) return;
  clear_entry(reader);
  end_search(reader);
  gen_free_hook(reader->directory);
  gen_free_hook(reader->extension);
  gen_free_hook(reader->search_data);
  std::memset(reader, 0, sizeof *reader);
}

int gen_listdir(const char *path, char ***list) {
  if (list) *list = nullptr;
  GenDirReader r;
  if (!gen_opendir(&r, path)) return 0;
  // Opening turned skip dots on; it is turned off here because the count includes "." and "..".
  gen_dir_filter_dirs(&r, false, false, false);
  int count = 0;
  int room = kFirstListEntries;
  char **out = list ? static_cast<char **>(gen_alloc_hook(room + 1, sizeof(char *))) : nullptr;
  while (gen_readdir(&r)) {
    if (out) {
      // room leaves out the terminator's slot: the first array has 33 slots for 32 entries, and
      // the 33rd entry grows it to 65 slots for 64.
      if (count == room) {
        room *= 2;
        out = static_cast<char **>(gen_realloc_hook(out, static_cast<int64_t>(room + 1) * sizeof(char *)));
      }
      out[count] = gen_strdup(r.full_path);
      out[count + 1] = nullptr;
    }
    ++count;
  }
  gen_closedir(&r);
  if (list) *list = out;
  return count;
}

char *gen_findfile(const char *dir, const char *name, int mode, bool recursive) {
  // The pointer comparison accepts only a name that is its own base name, so one with a directory
  // part, such as "sub/x", is refused.
  if (name == nullptr || gen_basename(name) != name || dir == nullptr || gen_isdir(dir) == 0) return nullptr;
  char *candidate = gen_pathcat(dir, name);
  // The directory itself is tried before anything below it, so a match here wins over deeper ones.
  // On success the candidate passes to the caller, who frees it.
  if (V_access(candidate, mode) == 0 && gen_isdir(candidate) == 0) return candidate;
  gen_free_hook(candidate);
  if (!recursive) return nullptr;
  GenDirReader r;
  char *found = nullptr;
  if (!gen_opendir(&r, dir)) return nullptr;
  // Only directories are needed for the descent. Skip dots stays on from gen_opendir; without it
  // "." would lead back into the same directory endlessly.
  gen_dir_filter_files(&r, true, nullptr);
  // A linked directory is another tree (and may lead back into this one).
  while (found == nullptr && gen_readdir(&r))
    if (!r.is_link) found = gen_findfile(r.full_path, name, mode, true);
  gen_closedir(&r);
  return found;
}

int gen_isemptydir(const char *path) {
  GenDirReader r;
  if (!gen_opendir(&r, path)) return 0;
  int empty = gen_readdir(&r) == nullptr ? 1 : 0;
  gen_closedir(&r);
  return empty;
}

int gen_isvcsname(const char *name) { return name != nullptr && is_one_of(name, kVcsNames) ? 1 : 0; }

int gen_removetree(const char *path, bool remove_self) {
  // A link named for removal goes as itself; what it points at stays.
  if (remove_self && path != nullptr && is_link(path)) return gen_remove(path);
  GenDirReader r;
  if (gen_opendir(&r, path)) {
    while (gen_readdir(&r)) {
      // is_directory is also set for a link to a directory, so the second test is what keeps the
      // removal out of the link's target.
      if (r.is_directory && !r.is_link)
        gen_rmtree(r.full_path);
      else
        gen_remove(r.full_path);  // a link is unlinked, never followed
    }
    // The reader is closed before the directory is removed, since some systems refuse to remove a
    // directory that is still open.
    gen_closedir(&r);
  }
  // Clearing ends here with 0 even if entries remain. With remove_self, a leftover entry shows
  // indirectly, because a directory that is not empty cannot be removed.
  if (!remove_self) return 0;
  return path != nullptr && plat_rmdir(path) == 0 ? 0 : -1;
}

int gen_rmtree(const char *path) { return gen_removetree(path, true); }

int gen_cleardir(const char *path) { return gen_removetree(path, false); }

int gen_removefiles(const char *dir) { return gen_removefiles_ext(dir, nullptr); }

int gen_removefiles_ext(const char *dir, const char *extension) {
  for_each_file(dir, extension, [](const char *path) { gen_remove(path); });
  return 0;
}

int gen_removefiles_except(const char *dir, const char *keep1, const char *keep2, const char *keep3) {
  // The entries' paths are normalised, so the kept ones are compared in the
  // same form: a file is never lost to a stray "./" in its keep path.
  char *keep[3] = {};
  const char *given[3] = {keep1, keep2, keep3};
  for (int i = 0; i < 3; ++i) {
    // The copies let gen_normpath rewrite the text in place without touching the caller's strings.
    // Whole paths are compared later, so a keep argument has to name the directory as well as the
    // file.
    keep[i] = given[i] ? gen_strdup(given[i]) : nullptr;
    gen_normpath(keep[i]);
  }
  for_each_file(dir, nullptr, [&keep](const char *path) {
    for (const char *k : keep)
      if (k != nullptr && std::strcmp(k, path) == 0) return;
    gen_remove(path);
  });
  for (char *k : keep) gen_free_hook(k);
  return 0;
}

int gen_movefiles(const char *src, const char *dst, const char *extension) {
  if (extension == nullptr) return -1;
  // A null filter is how for_each_file takes every file, so "*" is translated rather than compared
  // as an extension.
  const char *filter = std::strcmp(extension, "*") == 0 ? nullptr : extension;
  for_each_file(src, filter, [dst](const char *path) {
    char *target = gen_pathcat(dst, gen_basename(path));
    gen_move(path, target);
    gen_free_hook(target);
  });
  return 0;
}
