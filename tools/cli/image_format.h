// Recognising, by their first bytes, the image files that are not raw
// binaries: this program writes a file's bytes to flash as they are, so an
// object or a hex file would land as its own text or headers.
#pragma once

#include <cstdint>
#include <vector>

namespace strcli {

struct ImageFormat {
  const char *name;     // as the refusal names it: "an ELF file"
  const char *objcopy;  // objcopy's options that make a raw binary of it
};

// The format the bytes look like, or null for what may be a raw binary.
const ImageFormat *recogniseImageFormat(const std::vector<uint8_t> &bytes);

}  // namespace strcli
