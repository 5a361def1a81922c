#include "shared/gen_format_float.h"

#include <cctype>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// Marker conversion for the fixed form that g chose (it drops trailing zeros).
constexpr char kFixedOfG = 'H';

// Hexadecimal floating point keeps 13 fraction digits of the 52-bit fraction.
constexpr int kHexFractionDigits = 13;

// Longest decimal point taken from the locale into the hexadecimal text.
constexpr size_t kMaxPointLength = 8;

inline void put(const GenFormatSpec *spec, int ch) { spec->sink(ch, spec->context); }

inline void put_run(const GenFormatSpec *spec, int ch, int count) {
  for (int i = 0; i < count; ++i) put(spec, ch);
}

inline void put_text(const GenFormatSpec *spec, const char *text) {
  for (; *text != '\0'; ++text) put(spec, static_cast<unsigned char>(*text));
}

bool is_upper(char ch) { return std::isupper(static_cast<unsigned char>(ch)) != 0; }

// Read at each conversion: the locale may change between calls.
const char *decimal_point() {
  const std::lconv *lc = std::localeconv();
  if (lc == nullptr || lc->decimal_point == nullptr || lc->decimal_point[0] == '\0') return ".";
  return lc->decimal_point;
}

char sign_of(const GenFormatSpec *spec, double value) {
  if (!std::isnan(value) && std::signbit(value)) return '-';
  return static_cast<char>(spec->sign);
}

int format_special(GenFormatSpec *spec, double value) {
  char text[8];
  char *p = text;
  if (char sign = sign_of(spec, value)) *p++ = sign;
  std::strcpy(p, std::isnan(value) ? (is_upper(spec->conversion) ? "NAN" : "nan")
                                   : (is_upper(spec->conversion) ? "INF" : "inf"));
  spec->precision = 0;
  spec->alternate = 0;
  return gen_format_field(spec, text);
}

// Appends the decimal digits of magnitude without leading zeros ("0" for 0).
char *append_decimal(char *p, unsigned magnitude) {
  char digits[12];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  while (n > 0) *p++ = digits[--n];
  return p;
}

int format_hex(GenFormatSpec *spec, double value) {
  const char *alphabet = is_upper(spec->conversion) ? "0123456789ABCDEF" : "0123456789abcdef";
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  uint32_t high = static_cast<uint32_t>((bits >> 32) & 0xFFFFF);
  uint32_t low = static_cast<uint32_t>(bits);
  int exponent = 0;
  if (biased != 0) {
    high |= uint32_t{1} << 20;
    exponent = biased - 1023;
  } else if (high != 0 || low != 0) {
    exponent = -1022;
  }

  const bool given = spec->precision >= 0;
  const int precision = given ? spec->precision : kHexFractionDigits;
  // Round half up at the last kept digit; a carry may make the lead digit 2.
  if (4 * precision < 20) {
    high += uint32_t{1} << (19 - 4 * precision);
  } else if (4 * precision < 52) {
    low >>= 3;
    low += uint32_t{1} << (48 - 4 * precision);
    if (low & (uint32_t{1} << 29)) {
      low &= ~(uint32_t{1} << 29);
      ++high;
    }
    low <<= 3;
  }

  // sign, lead digit, point, 13 digits, 'p', exponent sign and four digits
  char text[2 + kMaxPointLength + kHexFractionDigits + 8];
  char *p = text;
  if (char sign = sign_of(spec, value)) *p++ = sign;
  *p++ = alphabet[high >> 20];
  char *point = p;
  if (precision > 0 || spec->alternate) {
    const char *dp = decimal_point();
    size_t len = std::strlen(dp);
    if (len > kMaxPointLength) len = kMaxPointLength;
    std::memcpy(p, dp, len);
    p += len;
  }
  char *fraction = p;
  const int kept = precision < kHexFractionDigits ? precision : kHexFractionDigits;
  for (int i = 0; i < kept; ++i) {
    uint32_t nibble = i < 5 ? (high >> (16 - 4 * i)) & 0xF : (low >> (28 - 4 * (i - 5))) & 0xF;
    *p++ = alphabet[nibble];
  }
  spec->extra_zeros = 0;
  if (!given) {
    while (p > fraction && p[-1] == '0') --p;
    if (p == fraction && !spec->alternate) p = point;
  } else if (precision > kHexFractionDigits) {
    spec->extra_zeros = precision - kHexFractionDigits;
  }
  *p++ = is_upper(spec->conversion) ? 'P' : 'p';
  *p++ = exponent < 0 ? '-' : '+';
  p = append_decimal(p, static_cast<unsigned>(exponent < 0 ? -exponent : exponent));
  *p = '\0';

  // As a numeric field of x/X with '#', the zero pad lands between "0x" and
  // the digits and the extra zeros before the 'p'.
  spec->alternate = 1;
  spec->precision = GEN_FORMAT_NO_PRECISION;
  spec->conversion = is_upper(spec->conversion) ? 'X' : 'x';
  return gen_format_field(spec, text);
}

// The pieces of an e, f or g layout, in output order.
struct Layout {
  char sign;
  int lone_zero;         // "0" written when there is no integer digit
  const char *digits;    // the generator's digit string
  int digit_count;
  int int_digits;
  int point;             // decimal point written
  int zeros_after_point;
  int fraction_start;    // index in digits of the first fraction digit
  int fraction_digits;
  char exponent[8];      // empty for the fixed forms
};

char digit_at(const Layout &l, int i) { return i < l.digit_count ? l.digits[i] : '0'; }

// g without '#': trailing zeros of the fraction go; digits past the
// generator's string are zeros, so only its digits need looking at.
void drop_trailing_zeros(Layout *l) {
  int available = l->digit_count - l->fraction_start;
  if (available < 0) available = 0;
  if (l->fraction_digits > available) l->fraction_digits = available;
  while (l->fraction_digits > 0 && l->digits[l->fraction_start + l->fraction_digits - 1] == '0') {
    --l->fraction_digits;
  }
  if (l->fraction_digits == 0) l->zeros_after_point = 0;
}

void set_exponent(Layout *l, char mark, int exponent) {
  char *p = l->exponent;
  *p++ = mark;
  *p++ = exponent < 0 ? '-' : '+';
  unsigned magnitude = static_cast<unsigned>(exponent < 0 ? -exponent : exponent);
  if (magnitude >= 100) *p++ = static_cast<char>('0' + magnitude / 100 % 10);
  *p++ = static_cast<char>('0' + magnitude / 10 % 10);
  *p++ = static_cast<char>('0' + magnitude % 10);
  *p = '\0';
}

int write_layout(const GenFormatSpec *spec, const Layout &l, const char *dp) {
  const int dp_length = l.point ? static_cast<int>(std::strlen(dp)) : 0;
  const int exp_length = static_cast<int>(std::strlen(l.exponent));
  const int length = l.int_digits + dp_length + l.zeros_after_point + l.fraction_digits + exp_length +
                     (l.sign ? 1 : 0) + l.lone_zero;
  const int field = spec->width > length ? spec->width : length;
  if (spec->sink == nullptr) return field;

  const int pad = field - length;
  int leading = 0, pad_zeros = 0, trailing = 0;
  if (spec->left_adjust) {
    trailing = pad;
  } else if (spec->zero_pad) {
    pad_zeros = pad;
  } else {
    leading = pad;
  }
  put_run(spec, ' ', leading);
  if (l.sign) put(spec, l.sign);
  put_run(spec, '0', pad_zeros + l.lone_zero);
  for (int i = 0; i < l.int_digits; ++i) put(spec, digit_at(l, i));
  if (l.point) put_text(spec, dp);
  put_run(spec, '0', l.zeros_after_point);
  for (int i = 0; i < l.fraction_digits; ++i) put(spec, digit_at(l, l.fraction_start + i));
  put_text(spec, l.exponent);
  put_run(spec, ' ', trailing);
  return field;
}

int format_decimal_float(GenFormatSpec *spec, double value) {
  const char conv = spec->conversion;
  const bool upper = is_upper(conv);
  const char kind = static_cast<char>(std::tolower(static_cast<unsigned char>(conv)));
  char digits[GEN_DTOA_BUFFER];

  if (kind == 'g') {
    int p = spec->precision < 0 ? 6 : spec->precision;
    if (p <= 0) p = 1;
    int x = gen_dtoa_digits(digits, value, p, 0);
    if (x <= -4 || x > p) {
      spec->precision = p - 1;
    } else {
      spec->precision = (value == 0 && spec->alternate) ? p - x - 1 : p - x;
      spec->conversion = kFixedOfG;
    }
  }

  const bool g_form = kind == 'g';
  const bool fixed = kind == 'f' || spec->conversion == kFixedOfG;
  const int precision = spec->precision < 0 ? 6 : spec->precision;

  Layout l;
  std::memset(&l, 0, sizeof l);
  l.sign = sign_of(spec, value);
  l.digits = digits;
  const int x = gen_dtoa_digits(digits, value, fixed ? precision : precision + 1, fixed ? 1 : 0);
  l.digit_count = static_cast<int>(std::strlen(digits));

  if (fixed) {
    if (x > 0) {
      l.int_digits = x;
      l.fraction_start = x;
      l.fraction_digits = precision;
    } else {
      l.lone_zero = 1;
      l.zeros_after_point = -x < precision ? -x : precision;
      l.fraction_digits = precision - l.zeros_after_point;
    }
  } else {
    l.int_digits = 1;
    l.fraction_start = 1;
    l.fraction_digits = precision;
    set_exponent(&l, upper ? 'E' : 'e', value == 0 ? 0 : x - 1);
  }
  if (g_form && !spec->alternate) drop_trailing_zeros(&l);

  const char *dp = decimal_point();
  l.point = (l.fraction_digits > 0 || l.zeros_after_point > 0 || spec->alternate) ? 1 : 0;
  return write_layout(spec, l, dp);
}

}  // namespace

int gen_format_float(GenFormatSpec *spec, double value) {
  if (std::isnan(value) || std::isinf(value)) return format_special(spec, value);
  if (spec->conversion == 'a' || spec->conversion == 'A') return format_hex(spec, value);
  return format_decimal_float(spec, value);
}
