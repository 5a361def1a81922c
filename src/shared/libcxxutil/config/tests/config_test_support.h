// Test support for the configuration reader and its parts: a fixture that
// captures every reported message (and puts the message hook back), and
// helpers that write configuration text into a directory of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "shared/gen_locale.h"
#include "shared/genout.h"
#include "shared/libcxxutil/config/ut_config_reader.h"
#include "shared/tests/message_capture.h"
#include "shared/tests/test_tempdir.h"

class ConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_hook_ = gen_message_hook;
    gen_message_hook = capture_message;
    // The first reader of a process looks for the install directories and
    // warns once when the program was not started through the library;
    // that warning is not what these tests look at.
    static const bool warmed_up = [] {
      UTConfigReader first("first", nullptr, false);
      return true;
    }();
    (void)warmed_up;
    g_messages.clear();
  }
  void TearDown() override {
    gen_message_hook = saved_hook_;
    g_messages.clear();
  }
  // A file in the test's directory; answers its path.
  std::string file(const std::string &name, const std::string &text) {
    std::string path = dir_ / name;
    write_file(path, text);
    return path;
  }
  const std::vector<std::string> &messages() const { return g_messages; }
  std::string allMessages() const {
    std::string all;
    for (const std::string &m : g_messages) all += m + "|";
    return all;
  }

  TestTempDir dir_;

 private:
  GenMessageHook saved_hook_ = nullptr;
};

// The character-type locale switched to UTF-8 for one test, and put back,
// with the library's record of the longest character, when it goes.
class Utf8LocaleScope {
 public:
  Utf8LocaleScope() : saved_max_(gen_mbcurmax) {
    const char *now = gen_setlocale(LC_CTYPE, nullptr);
    saved_ = now ? now : "C";
    active_ = gen_setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
  }
  ~Utf8LocaleScope() {
    gen_setlocale(LC_CTYPE, saved_.c_str());
    gen_mbcurmax = saved_max_;
  }
  Utf8LocaleScope(const Utf8LocaleScope &) = delete;
  Utf8LocaleScope &operator=(const Utf8LocaleScope &) = delete;
  bool active() const { return active_; }

 private:
  std::string saved_;
  signed char saved_max_;
  bool active_ = false;
};
