// The digit generator behind the floating conversions: a value is scaled by
// powers of ten into a small range (large values only from 2^64 up, see
// below), then its integer part gives the leading digits and its fraction is
// cut into decimal digits eight at a time. Never more than 17 significant
// digits are produced; rounding is half up on the decimal digits.
//
// All arithmetic is plain double, so every platform produces the same digits
// whatever its long double is.
#include "shared/gen_format.h"

#include <cmath>
#include <cstdint>

namespace {

// The most significant digits the generator ever produces.
constexpr int kMaxDigits = 17;

// Guards the scaling loops should a value too large for any double arrive.
constexpr int kScaleLimit = 20000;

struct ScaleStep {
  int exponent;
  double threshold;
  double factor;
};

// Large values end in [1e7, 1e8) so their integer part has eight digits.
constexpr ScaleStep kDownSteps[] = {
    {100, 1e108, 1e-100},
    {10, 1e18, 1e-10},
    {1, 1e8, 0.1},
};

// Small values end at 1 or above with their integer part within 32 bits.
constexpr ScaleStep kUpSteps[] = {
    {100, 1e-92, 1e100},
    {10, 0.01, 1e10},
    {1, 1.0, 10.0},
};

// Scaling a large value down rounds at every step and so puts noise into
// its last digits: 692222417365414 would print as ...414.2. Below 2^64 the
// integer part is exact in 64 bits and the fraction (value - integer part)
// is exact too, so such a value is not scaled down at all.
constexpr double kUnscaledLimit = 18446744073709551616.0;  // 2^64

// Decimal digits of 2^64 - 1.
constexpr int kMaxWholeDigits = 20;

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
  double value = std::fabs(number);
  int position = 0;
  // Nothing finite to cut into digits; the floating conversions print
  // these as "nan" and "inf" before ever asking here.
  if (!std::isfinite(value)) value = 0;

  if (value >= kUnscaledLimit) {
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

  const uint64_t whole = static_cast<uint64_t>(value);
  double fraction = (value - static_cast<double>(whole)) * 1e8;
  int limit = (fixed || n > kMaxDigits) ? kMaxDigits : n;
  int count = 0;

  // The integer part's digits, without leading zeros (none for 0).
  char whole_digits[kMaxWholeDigits];
  int whole_count = 0;
  for (uint64_t rest = whole; rest != 0; rest /= 10) whole_digits[whole_count++] = static_cast<char>('0' + rest % 10);
  while (whole_count > 0) {
    ++position;
    const char digit = whole_digits[--whole_count];
    if (count <= limit) buf[count++] = digit;
  }

  if (fixed) {
    n += position;
    limit = n < kMaxDigits ? n : kMaxDigits;
  }

  // One digit past the limit is kept so that rounding can look at it.
  while (count <= limit) {
    const uint32_t chunk = static_cast<uint32_t>(fraction);
    fraction = (fraction - chunk) * 1e8;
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
