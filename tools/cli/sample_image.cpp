#include "cli/sample_image.h"

namespace strcli {

namespace {

// xorshift64* with a fixed seed: cheap, and no byte pattern repeats within
// any image size this program handles, so a block programmed at the wrong
// place never passes its CRC check by accident.
constexpr uint64_t kSeed = 0x9E3779B97F4A7C15ull;
constexpr uint64_t kMultiplier = 0x2545F4914F6CDD1Dull;

}  // namespace

std::vector<uint8_t> makeSampleImage(size_t n) {
  std::vector<uint8_t> image(n);
  uint64_t state = kSeed;
  for (size_t i = 0; i < n; i += 8) {
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    uint64_t word = state * kMultiplier;
    for (size_t k = 0; k < 8 && i + k < n; ++k, word >>= 8) image[i + k] = uint8_t(word);
  }
  return image;
}

}  // namespace strcli
