/*
 * Folds bytes into two running sums, each step picking its mask by the hash so far, so the result
 * depends on the order of the bytes.
 */
#include "shared/gen_hash.h"

namespace {

constexpr uint32_t kMix[16] = {
    0x96696996, 0x3CC3C33C, 0x5AA5A55A, 0xF00F0FF0, 0x66999966, 0xCC3333CC, 0xAA5555AA, 0x00FFFF00,
    0x69699696, 0xC3C33C3C, 0xA5A55A5A, 0x0F0FF0F0, 0x99999999, 0x33333333, 0x55555555, 0xFFFFFFFF,
};

// Keys of up to this many bytes are hashed whole.
constexpr int64_t kSampled = 9;

struct HashState {
  uint32_t t = 0;
  uint32_t h = 0;
  // Bytes are sign-extended, so bytes from 0x80 hash as negative values.
  void step(char c) {
    t += static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c))) ^ kMix[h & 15];
    h += t;
  }
  uint32_t value() const { return h & 0x7FFFFFFF; }
};

}  // namespace

uint32_t gen_strhash(const char *s, int64_t len) {
  HashState st;
  if (!s || len <= 0) return st.value();
  if (len <= kSampled) {
    for (int64_t i = 0; i < len; ++i) st.step(s[i]);
  } else {
    // For length 10, m is 5 and the samples skip only s[3]; long keys that differ only in skipped
    // bytes collide.
    const int64_t m = len / 2;
    const int64_t at[kSampled] = {0, 1, 2, m - 1, m, m + 1, len - 3, len - 2, len - 1};
    for (int64_t i : at) st.step(s[i]);
  }
  return st.value();
}

uint32_t gen_strhash9(const char *s, int64_t len) {
  HashState st;
  int64_t steps = 0;
  if (s)
    for (; steps < len; ++steps) st.step(s[steps]);
  // The padding makes "ab" and "ab " hash alike, and a null s counts as nine blanks.
  for (; steps < kSampled; ++steps) st.step(' ');
  return st.value();
}
