// Scoped savers for what a test changes in the whole process: environment
// variables (saved, or set for a scope), the current directory, the locale, the program's name and
// directory, the logging host, a named switch, and any process-wide value (a
// hook, a flag). A test (or its fixture) holds one for the time it runs, so
// that the next test, in any order, finds the process as it was.
#pragma once

#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "shared/gen_locale.h"
#include "shared/gen_log.h"
#include "shared/gen_progdir.h"
#include "shared/gen_switch.h"
#include "shared/genout.h"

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

// Sets one variable (or, given a null value, removes it) for its scope and
// then puts it back as it was.
class ScopedEnvValue {
 public:
  ScopedEnvValue(const char *name, const char *value) : saved_{name} {
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }

 private:
  ScopedEnv saved_;
};

// Returns to the directory that was current when it was made. The library
// keeps a copy of the current directory (gen_getcwd); it is forgotten at both
// ends, so that it is read again where the test or the next one stands.
class ScopedCwd {
 public:
  ScopedCwd() : saved_(std::filesystem::current_path()) { gen_forgetcwd(); }
  ~ScopedCwd() {
    std::error_code ec;
    std::filesystem::current_path(saved_, ec);
    gen_forgetcwd();
  }
  ScopedCwd(const ScopedCwd &) = delete;
  ScopedCwd &operator=(const ScopedCwd &) = delete;

 private:
  std::filesystem::path saved_;
};

// Puts a process-wide value (a hook, a flag) back to what it held when the
// saver was made:  ScopedValue<GenMessageHook> keep(gen_message_hook);
template <class T>
class ScopedValue {
 public:
  explicit ScopedValue(T &place) : place_(place), saved_(place) {}
  ~ScopedValue() { place_ = saved_; }
  ScopedValue(const ScopedValue &) = delete;
  ScopedValue &operator=(const ScopedValue &) = delete;

 private:
  T &place_;
  T saved_;
};

// Puts back the locale and the character bound the library derived from it.
class ScopedLocale {
 public:
  ScopedLocale() : saved_(std::setlocale(LC_ALL, nullptr)), mbcurmax_(gen_mbcurmax) {}
  ~ScopedLocale() {
    std::setlocale(LC_ALL, saved_.c_str());
    gen_mbcurmax = mbcurmax_;
  }
  ScopedLocale(const ScopedLocale &) = delete;
  ScopedLocale &operator=(const ScopedLocale &) = delete;

 private:
  std::string saved_;
  signed char mbcurmax_;
};

// Puts back the program's name and path, and forgets a program directory
// that was set or found meanwhile (it is found again when next asked for).
class ScopedProgram {
 public:
  ScopedProgram() : name_(copy(gen_getprogname())), path_(copy(gen_getprogpath())) {}
  ~ScopedProgram() {
    gen_setprogname(name_.first ? name_.second.c_str() : nullptr);
    gen_setprogpath(path_.first ? path_.second.c_str() : nullptr);
    gen_setprogdir(nullptr);
  }
  ScopedProgram(const ScopedProgram &) = delete;
  ScopedProgram &operator=(const ScopedProgram &) = delete;

 private:
  static std::pair<bool, std::string> copy(const char *s) { return {s != nullptr, s ? s : ""}; }
  std::pair<bool, std::string> name_, path_;
};

// Leaves the logging client with no host again, as before a test registered
// one of its own.
class ScopedLogHost {
 public:
  ScopedLogHost() = default;
  ~ScopedLogHost() {
    LogServiceTable none{};
    none.version = 3;  // a table that brings no writer takes the old one away
    HERON_SharedLibraryRegistrationCallbackV2(&none);
  }
  ScopedLogHost(const ScopedLogHost &) = delete;
  ScopedLogHost &operator=(const ScopedLogHost &) = delete;
};

// Puts a named switch's value and its source back, on the record that holds
// them (a second definition points at the first).
class ScopedSwitch {
 public:
  explicit ScopedSwitch(KSwitch &sw)
      : record_(sw.real_switch_ptr ? *sw.real_switch_ptr : sw), value_(record_.value), source_(record_.source) {}
  ~ScopedSwitch() {
    record_.value = value_;
    record_.source = source_;
  }
  ScopedSwitch(const ScopedSwitch &) = delete;
  ScopedSwitch &operator=(const ScopedSwitch &) = delete;

 private:
  KSwitch &record_;
  uint8_t value_;
  uint32_t source_;
};
