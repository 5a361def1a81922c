// Memory mapping of files: a view of any offset and size, whose record the
// caller keeps and hands back to gen_unmapfile.
#pragma once

#include <cstdint>

struct GenMapping {
  uint64_t length;  // of the whole view, from the granularity boundary
  void *base;
};

// Answers the address of the byte at offset in a view of size bytes (0: to
// the end of the file), or NULL with *out NULL. A writable view larger than
// the file grows the file; a read-only one fails.
void *gen_mapfd(int fd, uint64_t size, uint64_t offset, bool read_only, bool copy_on_write,
                GenMapping **out);
void *gen_mapfile(const char *path, uint64_t size, uint64_t offset, bool read_only,
                  bool copy_on_write, GenMapping **out);
int gen_unmapfile(GenMapping *mapping);
