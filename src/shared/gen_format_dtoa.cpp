// The digit generator behind the floating conversions: the value is scaled by
// powers of ten into a range whose integer part fits 32 bits, then cut into
// decimal digits eight at a time. Never more than 17 significant digits are
// produced; rounding is half up on the decimal digits.
#include "shared/gen_format.h"

#include <cstdint>

namespace {

// The most significant digits the generator ever produces.
constexpr int kMaxDigits = 17;

// Guards the scaling loops should a value too large for any double arrive.
constexpr int kScaleLimit = 20000;

// The scaling runs in long double: each step's rounding then stays well
// below the 17th digit, so that integers below 2^53 and short decimals come
// out exact instead of picking up noise in their last digits.
typedef long double Wide;

struct ScaleStep {
  int exponent;
  Wide threshold;
  Wide factor;
};

// Large values end in [1e7, 1e8) so their integer part has eight digits.
constexpr ScaleStep kDownSteps[] = {
    {100, 1e108L, 1e-100L},
    {10, 1e18L, 1e-10L},
    {1, 1e8L, 0.1L},
};

// Small values end at 1 or above with their integer part within 32 bits.
constexpr ScaleStep kUpSteps[] = {
    {100, 1e-92L, 1e100L},
    {10, 0.01L, 1e10L},
    {1, 1.0L, 10.0L},
};

// Adds one to the decimal number in digits[0, n); answers whether a carry
// left its first digit.
bool increment(char *digits, int n) {
  for (int i = n - 1; i >= 0; --i) {
    if (digits[i] != '9') {
      ++digits[i];
      return false;
    }
    digits[i] = '0';
  }
  return true;
}

}  // namespace

int gen_dtoa_digits(char *buf, double number, int n, int fixed) {
  Wide value = number < 0 ? -static_cast<Wide>(number) : number;
  int position = 0;

  if (value >= 1e8) {
    for (const ScaleStep &step : kDownSteps) {
      while (value >= step.threshold && position <= kScaleLimit) {
        value *= step.factor;
        position += step.exponent;
      }
    }
  } else if (value > 0 && value < 1) {
    for (const ScaleStep &step : kUpSteps) {
      while (value < step.threshold && position >= -kScaleLimit) {
        value *= step.factor;
        position -= step.exponent;
      }
    }
  }

  uint32_t whole = static_cast<uint32_t>(value);
  Wide fraction = (value - whole) * 1e8L;
  int limit = (fixed || n > kMaxDigits) ? kMaxDigits : n;
  int count = 0;

  bool leading = true;
  for (uint32_t divisor = 10000000; divisor != 0; divisor /= 10) {
    uint32_t digit = whole / divisor % 10;
    if (leading && digit == 0) continue;
    leading = false;
    ++position;
    if (count <= limit) buf[count++] = static_cast<char>('0' + digit);
  }

  if (fixed) {
    n += position;
    limit = n < kMaxDigits ? n : kMaxDigits;
  }

  // One digit past the limit is kept so that rounding can look at it.
  while (count <= limit) {
    uint32_t chunk = static_cast<uint32_t>(fraction);
    fraction = (fraction - chunk) * 1e8L;
    for (uint32_t divisor = 10000000; divisor != 0 && count <= limit; divisor /= 10) {
      buf[count++] = static_cast<char>('0' + chunk / divisor % 10);
    }
  }

  if (n < 0) {
    buf[0] = '\0';
    return position;
  }
  if (n > limit) {
    buf[limit] = '\0';
    return position;
  }
  int length = n;
  if (buf[n] >= '5' && (n == 0 || increment(buf, n))) {
    // All nines (or nothing) became a power of ten; a fixed count of
    // fraction digits then needs one more digit.
    length = (n == 0) ? 1 : (fixed ? n + 1 : n);
    buf[0] = '1';
    for (int i = 1; i < length; ++i) buf[i] = '0';
    ++position;
  }
  buf[length] = '\0';
  return position;
}
