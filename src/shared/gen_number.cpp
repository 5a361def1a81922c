#include "shared/gen_number.h"

#include <cerrno>

#include "shared/genout.h"

namespace {

constexpr const char *kStrtollNull = "gen_strtoll(): str is NULL";
constexpr const char *kStrtoullNull = "gen_strtoull(): str is NULL";

// 0-9, then letters of either case as 10 to 35; 99 for any other byte, so
// that no base accepts it.
int digit_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

bool is_x(char c) { return c == 'x' || c == 'X'; }

struct Parsed {
  uint64_t magnitude;
  bool negative;
  bool overflow;
};

// The common part of gen_strtoll and gen_strtoull; false for a bad base.
bool parse64(const char *s, char **endp, int base, Parsed *out) {
  const char *p = s;
  while (*p == ' ' || (*p >= 8 && *p <= 13)) ++p;
  out->negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  if (base == 0) {
    if (p[0] == '0' && is_x(p[1])) {
      base = 16;
      p += 2;
    } else {
      base = p[0] == '0' ? 8 : 10;
    }
  } else if (base >= 2 && base <= 36) {
    if (base == 16 && p[0] == '0' && is_x(p[1])) p += 2;
  } else {
    if (endp) *endp = const_cast<char *>(s);
    errno = EINVAL;
    return false;
  }
  const uint64_t b = static_cast<uint64_t>(base);
  uint64_t value = 0;
  bool overflow = false;
  const char *digits = p;
  for (int d; (d = digit_value(static_cast<unsigned char>(*p))) < base; ++p) {
    uint64_t ud = static_cast<uint64_t>(d);
    if (value > (UINT64_MAX - ud) / b) overflow = true;
    value = value * b + ud;
  }
  if (endp) *endp = const_cast<char *>(p == digits ? s : p);
  out->magnitude = value;
  out->overflow = overflow;
  return true;
}

}  // namespace

int64_t gen_strtoll(const char *s, char **endp, int base) {
  if (!s) {
    gen_fatal(1, kStrtollNull);
    if (endp) *endp = nullptr;  // only reached under an exit hook that returns
    return 0;
  }
  Parsed v;
  if (!parse64(s, endp, base, &v)) return 0;
  const uint64_t limit = v.negative ? (uint64_t{1} << 63) : static_cast<uint64_t>(INT64_MAX);
  if (v.overflow || v.magnitude > limit) {
    errno = ERANGE;
    return v.negative ? INT64_MIN : INT64_MAX;
  }
  return v.negative ? static_cast<int64_t>(0 - v.magnitude) : static_cast<int64_t>(v.magnitude);
}

uint64_t gen_strtoull(const char *s, char **endp, int base) {
  if (!s) {
    gen_fatal(1, kStrtoullNull);
    if (endp) *endp = nullptr;  // only reached under an exit hook that returns
    return 0;
  }
  Parsed v;
  if (!parse64(s, endp, base, &v)) return 0;
  if (v.overflow) {
    errno = ERANGE;
    return UINT64_MAX;
  }
  return v.negative ? 0 - v.magnitude : v.magnitude;
}

// Written out rather than taken from the C library, whose unsigned long has
// 64 bits here: the limits and errors must be those of a 32-bit one.
uint32_t gen_strtoul(const char *s, char **endp, int base) {
  if (!s) {
    if (endp) *endp = nullptr;
    return 0;
  }
  const char *p = s;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  if (base != 0 && (base < 2 || base > 36)) {
    if (endp) *endp = const_cast<char *>(s);
    errno = EINVAL;
    return 0;
  }
  // "0x" belongs to the number only when a hexadecimal digit follows it;
  // otherwise the "0" alone is the number.
  if ((base == 0 || base == 16) && p[0] == '0' && is_x(p[1]) &&
      digit_value(static_cast<unsigned char>(p[2])) < 16) {
    base = 16;
    p += 2;
  } else if (base == 0) {
    base = p[0] == '0' ? 8 : 10;
  }
  uint64_t value = 0;
  bool overflow = false;
  const char *digits = p;
  for (int d; (d = digit_value(static_cast<unsigned char>(*p))) < base; ++p) {
    value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    if (value > UINT32_MAX) {
      overflow = true;
      value = UINT32_MAX;  // keeps the product within 64 bits
    }
  }
  if (endp) *endp = const_cast<char *>(p == digits ? s : p);
  if (overflow) {
    errno = ERANGE;
    return UINT32_MAX;
  }
  uint32_t r = static_cast<uint32_t>(value);
  return negative ? 0u - r : r;
}

int32_t gen_strtoul_int(const char *s, char **endp, int base) {
  return static_cast<int32_t>(gen_strtoul(s, endp, base));
}

int64_t gen_llabs(int64_t v) {
  return v < 0 ? static_cast<int64_t>(0 - static_cast<uint64_t>(v)) : v;
}
