// Test helper of the address library: captures the messages the library
// gives (as "level:text") so a table can compare them exactly, and puts the
// message hook and the process-wide address mode back after each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "services/flash/gadr/gadr.h"
#include "shared/genout.h"
#include "shared/tests/scoped_process_state.h"

namespace gadr_test {

inline std::string &captured() {
  static std::string text;
  return text;
}

inline void capture_message(unsigned level, const char *fmt, va_list args) {
  char text[256];
  std::vsnprintf(text, sizeof text, fmt, args);
  std::string &all = captured();
  all += (all.empty() ? "" : "|") + std::to_string(level) + ":" + text;
}

class GadrFixture : public ::testing::Test {
 protected:
  ~GadrFixture() override { gadr_set_mode(mode_); }
  void SetUp() override {
    gen_message_hook = capture_message;
    captured().clear();
  }
  // The messages since the last call, joined by '|'.
  static std::string take() {
    std::string all;
    all.swap(captured());
    return all;
  }

 private:
  ScopedValue<GenMessageHook> hook_{gen_message_hook};
  int32_t mode_ = gadr_get_mode();
};

}  // namespace gadr_test
