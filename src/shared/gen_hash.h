// String hashes of 31 bits for the library's hash tables. gen_strhash looks
// at no more than nine bytes (both ends and the middle) so long keys hash in
// constant time; gen_strhash9 steps over every byte and pads short keys.
#pragma once

#include <cstdint>

uint32_t gen_strhash(const char *s, int64_t len);
// As if s were padded with blanks to nine bytes.
uint32_t gen_strhash9(const char *s, int64_t len);
