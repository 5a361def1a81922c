/*
 * Stores a port and a process id as "Name = number" lines and reads them back. Reading loads the
 * whole file within a size limit and then scans it once for each name, so the order of the lines
 * does not matter and unknown lines are skipped. A file that cannot be opened or is too large
 * fails the read, while a missing or malformed number gives only a warning and -1, so a caller
 * must check the values as well as the result.
 */
#include "services/servicerouter_proxy/router_zone_config.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "services/servicerouter_proxy/router_texts.h"
#include "shared/genout.h"
#include "shared/platform/plat_file.h"

namespace {

// Zone files are a few dozen bytes; a larger one is not ours.
constexpr int64_t kMaxZoneFileBytes = 4096;

bool read_small_file(const char *path, std::string *out) {
  int fd = plat_open(path, PLAT_O_RDONLY, 0);
  if (fd < 0) return false;
  char buf[kMaxZoneFileBytes + 1];
  int64_t total = 0;
  for (;;) {
    // Asks for up to one byte more than the limit, so that a file of 4096 bytes passes and one of
    // 4097 is recognised as too large.
    int64_t n = plat_read(fd, buf + total, uint64_t(kMaxZoneFileBytes + 1 - total));
    if (n <= 0) break;
    total += n;
    if (total > kMaxZoneFileBytes) break;
  }
  plat_close(fd);
  if (total > kMaxZoneFileBytes) return false;
  out->assign(buf, size_t(total));
  return true;
}

// The value of "name = number" at the top level, or -1 with the warning.
int32_t required_int32(const std::string &text, const char *name, const char *path) {
  size_t at = 0;
  const size_t name_length = std::strlen(name);
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    size_t p = line.find_first_not_of(" \t");
    // This compares a prefix only; the test for '=' below is what rejects "Portable = 1" when
    // "Port" is wanted.
    if (p == std::string::npos || line.compare(p, name_length, name) != 0) continue;
    p = line.find_first_not_of(" \t", p + name_length);
    if (p == std::string::npos || line[p] != '=') continue;
    const char *value = line.c_str() + p + 1;
    char *stop = nullptr;
    long v = std::strtol(value, &stop, 10);
    if (stop == value || v < INT32_MIN || v > INT32_MAX) break;
    while (*stop == ' ' || *stop == '\t' || *stop == '\r') ++stop;
    // A bad value ends the search, even if a later line repeats the name: "Port = 80 x" gives -1.
    if (*stop) break;
    return int32_t(v);
  }
  gen_warning(router_text::kMissingAttribute, name, path);
  return -1;
}

}  // namespace

bool router_zone_config_write(const char *path, const RouterZoneValues &values) {
  int fd = plat_open(path, PLAT_O_WRONLY | PLAT_O_CREAT | PLAT_O_TRUNC, 0644);
  char text[64];
  // Two ints of at most 11 characters each make 37 characters with the labels, so 64 bytes hold
  // any values.
  int n = std::snprintf(text, sizeof text, "Port = %d\nPid = %d\n", int(values.port), int(values.pid));
  bool ok = fd >= 0 && plat_write(fd, text, uint64_t(n)) == n;
  // A write error may show only at the close, so its result counts too.
  if (fd >= 0 && plat_close(fd) != 0) ok = false;
  if (!ok) gen_error(router_text::kWriteFailed, path);
  return ok;
}

bool router_zone_config_read(const char *path, RouterZoneValues *values) {
  std::string text;
  if (!read_small_file(path, &text)) return false;
  values->port = required_int32(text, "Port", path);
  values->pid = required_int32(text, "Pid", path);
  return true;
}
