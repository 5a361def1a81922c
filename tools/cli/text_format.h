// printf-style formatting into a std::string for the command-line program's
// messages and reports; the text is never cut, however long it grows.
#pragma once

#include <cstdint>
#include <string>

std::string text_format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// "1 block", "2 blocks": a count with its unit, plural from two on and at 0.
std::string count_text(uint64_t n, const char *unit);
