// Test support for the process tests: the helper child's path, argument
// vectors built from words, and the counts that show whether a test left
// descriptors or children behind.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "shared/gen_mem.h"
#include "shared/libcxxutil/ut_system.h"
#include "shared/platform/plat_child.h"
#include "shared/platform/plat_pipe.h"
#include "shared/platform/plat_time.h"
#include "shared/tests/scoped_process_state.h"

inline std::string child_path() { return std::string(ZOL_TEST_CHILD_DIR) + "/ut_proc_child"; }

// A null-ended vector over words; the strings belong to the object.
class Words {
 public:
  Words(std::initializer_list<std::string> words) : words_(words) { rebuild(); }
  explicit Words(const std::vector<std::string> &words) : words_(words) { rebuild(); }
  char **argv() { return ptrs_.data(); }
  int count() const { return static_cast<int>(words_.size()); }

 private:
  void rebuild() {
    ptrs_.clear();
    for (std::string &w : words_) ptrs_.push_back(&w[0]);
    ptrs_.push_back(nullptr);
  }
  std::vector<std::string> words_;
  std::vector<char *> ptrs_;
};

// Checks at the end of a test that it left no descriptor and no child
// record behind.
class NoLeaks {
 public:
  NoLeaks() : fds_(plat_open_fd_count()), children_(plat_child_count()) {}
  ~NoLeaks() {
    EXPECT_EQ(plat_open_fd_count(), fds_) << "descriptors left open";
    EXPECT_EQ(plat_child_count(), children_) << "child records left behind";
  }

 private:
  int fds_;
  int children_;
};

// The real tick count for the test's life: waits with a time-out measure
// real time, whatever clock an earlier test left behind.
class RealClock {
 public:
  RealClock() : saved_(ut_tick_source) { ut_tick_source = plat_monotonic_ms; }
  ~RealClock() { ut_tick_source = saved_; }

 private:
  UTTickSource saved_;
};

// The hex form the helper child prints for an argument.
inline std::string hex_of(const std::string &s) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// The words the helper child reported with "args": one "arg:" line each.
inline std::vector<std::string> reported_words(const std::string &out) {
  std::vector<std::string> words;
  for (size_t at = out.find("arg:"); at != std::string::npos; at = out.find("arg:", at)) {
    at += 4;
    std::string word;
    for (; at + 1 < out.size() && out[at] != '\n'; at += 2) word += static_cast<char>(std::stoi(out.substr(at, 2), nullptr, 16));
    words.push_back(word);
  }
  return words;
}

// The text of a new string (freed here); "(null)" for none.
inline std::string owned(char *s) {
  std::string out = s ? s : "(null)";
  gen_free_hook(s);
  return out;
}
