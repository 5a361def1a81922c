// Reading and writing whole binary image files for the command-line host.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace strcli {

// Reads the whole file, refusing one larger than max_bytes. False when the
// file cannot be opened or read, with the system's reason in *why, or is too
// large (*too_large tells which).
bool readImageFile(const std::string &path, uint64_t max_bytes, std::vector<uint8_t> *bytes, bool *too_large,
                   std::string *why);

// Writes bytes as the whole file; false with the system's reason in *why.
bool writeImageFile(const std::string &path, const std::vector<uint8_t> &bytes, std::string *why = nullptr);

}  // namespace strcli
