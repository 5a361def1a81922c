// What the configuration fuzz targets share: the input cut at NUL bytes
// into small files ("main.cfg", "a.cfg", "b.cfg", "c.cfg") that an open
// hook serves from memory, so includes reach each other without the disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "shared/libcxxutil/config/ut_config_hooks.h"

class MemoryFiles {
 public:
  MemoryFiles(const uint8_t *data, size_t size) {
    const char *p = reinterpret_cast<const char *>(data);
    std::string current;
    for (size_t i = 0; i < size; ++i) {
      if (p[i] == '\0' && files_.size() < 3) {
        files_.push_back(current);
        current.clear();
      } else {
        current += p[i];
      }
    }
    files_.push_back(current);
  }

  // Hooks that open the files by their base name; others do not exist.
  UTConfigHooks *newHooks() {
    return new UTConfigHooks(this, nullptr, nullptr, nullptr, nullptr, nullptr, open, nullptr);
  }

 private:
  static FILE *open(void *user, const char *path, const char *mode) {
    static const char *const kNames[] = {"main.cfg", "a.cfg", "b.cfg", "c.cfg"};
    auto *self = static_cast<MemoryFiles *>(user);
    if (mode[0] != 'r') return nullptr;
    const char *base = std::strrchr(path, '/');
    base = base ? base + 1 : path;
    for (size_t i = 0; i < self->files_.size(); ++i) {
      if (std::strcmp(base, kNames[i]) != 0) continue;
      std::string &text = self->files_[i];
      if (text.empty()) return std::fopen("/dev/null", "r");
      return fmemopen(&text[0], text.size(), "r");
    }
    return nullptr;
  }

  std::vector<std::string> files_;
};
