// Which argument vectors ut_argv_command_line writes so that a child's
// runtime reads them back unchanged (ut_command_line_argv), for the tests
// and the fuzz target that check the round trip.
#pragma once

#include <string>
#include <vector>

// argv[0] holds no double quote; every further word is not empty, holds a
// tab only when it is quoted, and when quoted has no backslash before a
// double quote and ends in at most one backslash.
inline bool ut_argv_carried(const std::vector<std::string> &v, bool quote_ampersand) {
  if (v.empty() || v[0].find('"') != std::string::npos) return false;
  for (size_t i = 1; i < v.size(); ++i) {
    const std::string &a = v[i];
    if (a.empty()) return false;
    bool quoted = a.find_first_of(" \"") != std::string::npos || (quote_ampersand && a.find('&') != std::string::npos);
    if (!quoted) {
      if (a.find('\t') != std::string::npos) return false;
      continue;
    }
    if (a.find("\\\"") != std::string::npos) return false;
    if (a.size() >= 2 && a.compare(a.size() - 2, 2, "\\\\") == 0) return false;
  }
  return true;
}
