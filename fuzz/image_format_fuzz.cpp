// Bytes of an image file through the recogniser that tells object and hex
// files from raw binaries: any first bytes, of any length, get an answer
// without a read past them.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "cli/image_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // A copy of exactly the input, so that a read past it is caught.
  const std::vector<uint8_t> bytes(data, data + size);
  const strcli::ImageFormat *format = strcli::recogniseImageFormat(bytes);
  if (format && (!format->name || !format->objcopy)) __builtin_trap();
  return 0;
}
