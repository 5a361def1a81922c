// Test helpers of the router client: a scoped message hook that keeps
// every reported text, and a temporary directory that TMP names while a
// test runs.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "shared/genout.h"
#include "shared/tests/message_capture.h"
#include "shared/tests/scoped_process_state.h"
#include "shared/tests/test_tempdir.h"

class ScopedMessages {
 public:
  ScopedMessages() : saved_(gen_message_hook) {
    g_messages.clear();
    gen_message_hook = capture_message;
  }
  ~ScopedMessages() {
    gen_message_hook = saved_;
    g_messages.clear();
  }
  ScopedMessages(const ScopedMessages &) = delete;
  ScopedMessages &operator=(const ScopedMessages &) = delete;

  const std::vector<std::string> &texts() const { return g_messages; }
  bool has(const std::string &text) const {
    for (const auto &m : g_messages)
      if (m == text) return true;
    return false;
  }
  bool hasPrefix(const std::string &text) const {
    for (const auto &m : g_messages)
      if (m.compare(0, text.size(), text) == 0) return true;
    return false;
  }

 private:
  GenMessageHook saved_;
};

// TMP names a fresh directory, TEMP is unset.
class ScopedZoneDir {
 public:
  ScopedZoneDir() : tmp_("TMP", dir_.path().c_str()), temp_("TEMP", nullptr) {}
  const std::string &path() const { return dir_.path(); }
  std::string operator/(const std::string &name) const { return dir_ / name; }

 private:
  TestTempDir dir_;
  ScopedEnvValue tmp_;
  ScopedEnvValue temp_;
};

// The sockets this process has open, to show that something opened none.
inline int count_sockets() {
  int n = 0;
  DIR *dir = opendir("/proc/self/fd");
  while (dirent *e = dir ? readdir(dir) : nullptr) {
    char target[256] = {0};
    std::string path = std::string("/proc/self/fd/") + e->d_name;
    if (readlink(path.c_str(), target, sizeof target - 1) > 0 && std::string(target).rfind("socket:", 0) == 0) ++n;
  }
  if (dir) closedir(dir);
  return n;
}
