/*
 * Runs vsnprintf twice, first to measure the text and then to print it, so no fixed buffer limits
 * it; a format error gives an empty string.
 */
#include "cli/text_format.h"

#include <cstdarg>
#include <cstdio>

std::string text_format(const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  // The first pass uses up args, so the second needs its own copy.
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, fmt, args);
  va_end(args);
  std::string out;
  if (length > 0) {
    out.resize(size_t(length) + 1);
    std::vsnprintf(&out[0], out.size(), fmt, again);
    out.resize(size_t(length));
  }
  va_end(again);
  return out;
}

std::string count_text(uint64_t n, const char *unit) {
  return text_format("%llu %s%s", static_cast<unsigned long long>(n), unit, n == 1 ? "" : "s");
}
