// Test helper: a message hook that keeps the formatted text of every message
// (without level or prefix), so a test can compare what the library reported.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

inline std::vector<std::string> g_messages;

inline void capture_message(unsigned, const char *fmt, va_list args) {
  char text[1024];
  std::vsnprintf(text, sizeof text, fmt, args);
  g_messages.push_back(text);
}
