// The project's sample image: deterministic pseudo-random bytes, the same on
// every machine and run, so that a programmed flash can be compared with a
// known image and benchmarks measure the same work each time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace strcli {

// The first n bytes of the sample; a shorter sample is a prefix of a longer one.
std::vector<uint8_t> makeSampleImage(size_t n);

}  // namespace strcli
