// Test helper of the address library: captures the messages the library
// gives (as "level:text") so a table can compare them exactly.
#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "shared/genout.h"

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
};

}  // namespace gadr_test
