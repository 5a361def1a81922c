// Scoped savers for what a test changes in the whole process: environment
// variables and the current directory. A test (or its fixture) holds one for
// the time it runs, so that the next test, in any order, finds the process as
// it was.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

// Saves the named variables and puts each back (or unsets it) at the end.
class ScopedEnv {
 public:
  ScopedEnv(std::initializer_list<const char *> names) {
    for (const char *name : names) save(name);
  }
  template <size_t N>
  explicit ScopedEnv(const char *const (&names)[N]) {
    for (const char *name : names) save(name);
  }
  ~ScopedEnv() {
    for (const Saved &s : saved_) {
      if (s.was_set) {
        setenv(s.name.c_str(), s.value.c_str(), 1);
      } else {
        unsetenv(s.name.c_str());
      }
    }
  }
  ScopedEnv(const ScopedEnv &) = delete;
  ScopedEnv &operator=(const ScopedEnv &) = delete;

 private:
  void save(const char *name) {
    const char *value = std::getenv(name);
    saved_.push_back({name, value != nullptr, value ? value : ""});
  }
  struct Saved {
    std::string name;
    bool was_set;
    std::string value;
  };
  std::vector<Saved> saved_;
};

// Returns to the directory that was current when it was made.
class ScopedCwd {
 public:
  ScopedCwd() : saved_(std::filesystem::current_path()) {}
  ~ScopedCwd() {
    std::error_code ec;
    std::filesystem::current_path(saved_, ec);
  }
  ScopedCwd(const ScopedCwd &) = delete;
  ScopedCwd &operator=(const ScopedCwd &) = delete;

 private:
  std::filesystem::path saved_;
};
