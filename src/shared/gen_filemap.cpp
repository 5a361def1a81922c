#include "shared/gen_filemap.h"

#include <cerrno>

#include "shared/gen_fileio.h"
#include "shared/gen_mem.h"
#include "shared/platform/plat_file.h"

namespace {

uint64_t g_granularity = 0;

uint64_t granularity(void) {
  if (g_granularity == 0) g_granularity = plat_map_granularity();
  return g_granularity;
}

}  // namespace

void *gen_mapfd(int fd, uint64_t size, uint64_t offset, bool read_only, bool copy_on_write,
                GenMapping **out) {
  if (out) *out = nullptr;
  PlatStat st;
  if (!out || plat_fstat(fd, &st) != 0) return nullptr;
  uint64_t file_size = st.size > 0 ? static_cast<uint64_t>(st.size) : 0;
  if (size == 0) {
    if (offset >= file_size) {
      errno = EINVAL;
      return nullptr;
    }
    size = file_size - offset;
  }
  // Touching a mapped page past the end of a file kills the process here, so
  // the view must lie inside it: a writable view grows the file, as a mapping
  // object larger than its file does elsewhere; a read-only one cannot.
  if (offset + size > file_size) {
    if (read_only) {
      errno = EINVAL;
      return nullptr;
    }
    if (plat_ftruncate(fd, static_cast<int64_t>(offset + size)) != 0) return nullptr;
  }
  uint64_t delta = offset % granularity();
  void *base = plat_map(fd, size + delta, offset - delta, read_only, copy_on_write);
  if (!base) return nullptr;
  GenMapping *m = static_cast<GenMapping *>(gen_alloc_hook(1, sizeof(GenMapping)));
  m->length = size + delta;
  m->base = base;
  *out = m;
  return static_cast<char *>(base) + delta;
}

void *gen_mapfile(const char *path, uint64_t size, uint64_t offset, bool read_only, bool copy_on_write,
                  GenMapping **out) {
  if (out) *out = nullptr;
  int fd = gen_open(path, read_only ? GEN_O_RDONLY : GEN_O_RDWR, 0);
  if (fd < 0) return nullptr;
  void *p = gen_mapfd(fd, size, offset, read_only, copy_on_write, out);
  int saved = errno;
  plat_close(fd);
  errno = saved;
  return p;
}

int gen_unmapfile(GenMapping *mapping) {
  if (!mapping) return -1;
  int r = plat_unmap(mapping->base, mapping->length);
  gen_free_hook(mapping);
  return r == 0 ? 0 : -1;
}
