/*
 * Turns bytes into digit pairs and back; both directions must agree on the order within a pair, or
 * round trips swap nibbles.
 */
#include "shared/gen_hex.h"

#include <cstring>

#include "shared/gen_mem.h"
#include "shared/gen_string.h"

namespace {
constexpr char kDigits[] = "0123456789abcdef";
}  // namespace

char *gen_hex_encode(const void *data, size_t n) {
  const unsigned char *p = static_cast<const unsigned char *>(data);
  // The loop writes no terminator, so the string's end relies on gen_alloc_hook returning zeroed
  // memory.
  char *r = static_cast<char *>(gen_alloc_hook(1, 2 * n + 1));
  for (size_t i = 0; i < n; ++i) {
    r[2 * i] = kDigits[p[i] & 0xF];
    r[2 * i + 1] = kDigits[p[i] >> 4];
  }
  return r;
}

int gen_hexval(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

unsigned char *gen_hex_decode(const char *s, int *n) {
  int count = (s && *s) ? gen_strlen_int(s) / 2 : 0;
  // Set before the digits are checked, so after a bad digit *n keeps the full count and only the
  // null result shows the failure.
  if (n) *n = count;
  if (!s || !*s) return nullptr;
  unsigned char *r = static_cast<unsigned char *>(gen_alloc_hook(1, strlen(s)));
  for (int i = 0; i < count; ++i) {
    int low = gen_hexval(s[2 * i]);
    int high = gen_hexval(s[2 * i + 1]);
    if (low < 0 || high < 0) {
      gen_free_hook(r);
      return nullptr;
    }
    r[i] = static_cast<unsigned char>(low + 16 * high);
  }
  return r;
}
