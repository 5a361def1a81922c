// printf-style formatting into a std::string for the command-line program's
// messages and reports; the text is never cut, however long it grows.
#pragma once

#include <string>

std::string text_format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
