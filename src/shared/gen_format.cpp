/*
 * Interprets printf-style formats and passes each output character to a sink function. run_format
 * walks the format, parses each conversion into a GenFormatSpec in the fixed order flags, width,
 * precision, size, and fetches the argument; the format_ helpers turn it into bare text, and
 * gen_format_field adds sign, prefix, zeros and padding. The public functions differ mainly in the
 * sink they supply: the caller's own, or bounded_sink, which fills a BoundedBuffer. With a null
 * sink, lengths are computed and nothing is written. The spec is reset for each conversion and
 * lives on the stack, so calls share no state.
 */
#include "shared/gen_format.h"

#include <cctype>
#include <climits>
#include <cstdint>
#include <cstring>
#include <cwchar>

#ifndef GEN_FORMAT_NO_FLOAT
#include "shared/gen_format_float.h"
#endif

namespace {

const char kNullText[] = "(null)";

// Refusal codes handed to the error function of the checked form.
enum : int {
  kRefuseCount = 1,      // %n
  kRefuseNullString = 2, // %s of NULL
  kRefuseWideText = 3,   // wide string that has no byte sequence here
};

// Widths and precisions are saturated here so that a field's length (the
// precision plus prefix and sign) can never overflow an int.
constexpr int kMaxFieldNumber = INT_MAX / 4;

constexpr char kLowerDigits[] = "0123456789abcdef";
constexpr char kUpperDigits[] = "0123456789ABCDEF";

inline void put(const GenFormatSpec *spec, int ch) { spec->sink(ch, spec->context); }

inline void put_run(const GenFormatSpec *spec, int ch, int count) {
  for (int i = 0; i < count; ++i) put(spec, ch);
}

// Byte sequence of one wide character in the current locale; -1 when it has none.
int wide_to_bytes(wchar_t wc, char *out) {
  // Each character starts from a fresh conversion state, so the measuring pass and the writing
  // pass get the same bytes for it.
  std::mbstate_t state;
  std::memset(&state, 0, sizeof state);
  size_t n = std::wcrtomb(out, wc, &state);
  return n == static_cast<size_t>(-1) ? -1 : static_cast<int>(n);
}

// Bytes of the wide string's sequences that fit within limit (never a
// partial character); -1 when a character cannot be converted.
int wide_string_length(const wchar_t *ws, int limit) {
  char bytes[MB_LEN_MAX];
  int total = 0;
  for (; *ws != L'\0'; ++ws) {
    int n = wide_to_bytes(*ws, bytes);
    if (n < 0) return -1;
    // With a limit of 5 and characters of 3 bytes each, the first makes 3, the second would make
    // 6, and the answer is 3.
    if (limit >= 0 && total + n > limit) break;
    total += n;
  }
  return total;
}

int narrow_string_length(const char *s, int limit) {
  int n = 0;
  // A precision bounds the read: the text need not be terminated within it.
  while ((limit < 0 || n < limit) && s[n] != '\0') ++n;
  return n;
}

bool is_sign(char ch) { return ch == '-' || ch == '+' || ch == ' '; }

int lower(char ch) { return std::tolower(static_cast<unsigned char>(ch)); }

bool is_upper(char ch) { return std::isupper(static_cast<unsigned char>(ch)) != 0; }

void reset_spec(GenFormatSpec *spec) {
  void *context = spec->context;
  GenFormatSink sink = spec->sink;
  std::memset(spec, 0, sizeof *spec);
  // Zero would be a real precision, as in "%.0d", so the cleared field needs the marker for none
  // given.
  spec->precision = GEN_FORMAT_NO_PRECISION;
  spec->context = context;
  spec->sink = sink;
}

// Reads decimal digits, saturating so that huge numbers cannot overflow.
int read_number(const char **p) {
  int value = 0;
  while (**p >= '0' && **p <= '9') {
    value = value * 10 + (**p - '0');
    if (value > kMaxFieldNumber) value = kMaxFieldNumber;
    ++*p;
  }
  return value;
}

void read_flags(const char **p, GenFormatSpec *spec) {
  for (;; ++*p) {
    switch (**p) {
      case '-': spec->left_adjust = 1; break;
      case '+': spec->sign = '+'; break;
      // A '+' wins over a space in whichever order the two come.
      case ' ': if (spec->sign != '+') spec->sign = ' '; break;
      case '0': spec->zero_pad = 1; break;
      case '#': spec->alternate = 1; break;
      default: return;
    }
  }
}

void read_width(const char **p, GenFormatSpec *spec, va_list *ap) {
  if (**p != '*') {
    spec->width = read_number(p);
    return;
  }
  ++*p;
  int w = va_arg(*ap, int);
  if (w < 0) {
    // A negative '*' width means left adjustment: -8 gives a field of 8 with the text at its left.
    spec->left_adjust = 1;
    // Negating INT_MIN would overflow; the saturation bound is far below it.
    w = w < -kMaxFieldNumber ? kMaxFieldNumber : -w;
  }
  spec->width = w > kMaxFieldNumber ? kMaxFieldNumber : w;
}

void read_precision(const char **p, GenFormatSpec *spec, va_list *ap) {
  if (**p != '.') return;
  ++*p;
  if (**p == '*') {
    ++*p;
    int prec = va_arg(*ap, int);
    spec->precision = prec < 0 ? GEN_FORMAT_NO_PRECISION
                               : (prec > kMaxFieldNumber ? kMaxFieldNumber : prec);
  } else {
    // A '.' without digits reads as 0, so "%.d" has precision 0 rather than none.
    spec->precision = read_number(p);
  }
}

void read_size(const char **p, GenFormatSpec *spec) {
  switch (**p) {
    case 'l':
      spec->wide = 1;
      if ((*p)[1] == 'l') {
        spec->long_size = 1;
        ++*p;
      }
      break;
    case 'L':
      spec->long_size = 1;
      spec->long_double = 1;
      break;
    case 'j':
    case 'z':
    case 't':
      spec->long_size = 1;
      break;
    case 'I':
      // "I64" and a lone 'I' both mean 64-bit; "I32" is not a size.
      spec->long_size = 1;
      if ((*p)[1] == '6' && (*p)[2] == '4') *p += 2;
      break;
    case 'h':
      spec->short_size = 1;
      if ((*p)[1] == 'h') {
        spec->char_size = 1;
        ++*p;
      }
      break;
    default:
      return;
  }
  ++*p;
}

int64_t read_signed(GenFormatSpec *spec, va_list *ap) {
  // Arguments narrower than int are passed as int, so the value is read whole and cut down
  // afterwards: 300 under "%hhd" becomes 44.
  int64_t v = spec->long_size ? va_arg(*ap, int64_t) : va_arg(*ap, int);
  if (spec->char_size) return static_cast<signed char>(v);
  if (spec->short_size) return static_cast<short>(v);
  return v;
}

uint64_t read_unsigned(GenFormatSpec *spec, va_list *ap) {
  uint64_t v = spec->long_size ? va_arg(*ap, uint64_t) : va_arg(*ap, unsigned int);
  if (spec->char_size) return static_cast<unsigned char>(v);
  if (spec->short_size) return static_cast<unsigned short>(v);
  return v;
}

// Decimal digits from the least significant end; 0 yields no digits so the
// precision rule decides between "0" and nothing.
int format_decimal(GenFormatSpec *spec, uint64_t magnitude, char sign) {
  char area[31];
  char *p = area + sizeof area;
  *--p = '\0';
  for (; magnitude != 0; magnitude /= 10) *--p = static_cast<char>('0' + magnitude % 10);
  if (sign) *--p = sign;
  // gen_format_field would take '#' on a decimal conversion for a two-character prefix, so it is
  // cleared.
  spec->alternate = 0;
  return gen_format_field(spec, p);
}

int format_signed(GenFormatSpec *spec, int64_t value) {
  if (value < 0) {
    // Negating in unsigned arithmetic also works for the lowest int64_t, whose magnitude
    // 9223372036854775808 has no signed counterpart.
    uint64_t magnitude = 0 - static_cast<uint64_t>(value);
    return format_decimal(spec, magnitude, '-');
  }
  return format_decimal(spec, static_cast<uint64_t>(value), static_cast<char>(spec->sign));
}

// Octal (3 bits a digit) or hexadecimal (4 bits) digits.
int format_power_of_two(GenFormatSpec *spec, uint64_t value, int bits) {
  const char *digits = is_upper(spec->conversion) ? kUpperDigits : kLowerDigits;
  const uint64_t mask = (uint64_t{1} << bits) - 1;
  char area[39];
  char *p = area + sizeof area;
  *--p = '\0';
  // A zero value takes no prefix, so "%#x" prints "0". Octal with precision 0 keeps the flag,
  // because its extra zero is then the only digit printed.
  if (value == 0 && !(bits == 3 && spec->precision == 0)) spec->alternate = 0;
  for (; value != 0; value >>= bits) *--p = digits[value & mask];
  return gen_format_field(spec, p);
}

int format_char(GenFormatSpec *spec, va_list *ap) {
  int v = va_arg(*ap, int);
  spec->single_char = 1;
  if (spec->wide) {
    wchar_t wc = static_cast<wchar_t>(v & 0xFFFF);
    return gen_format_field(spec, reinterpret_cast<const char *>(&wc));
  }
  char c = static_cast<char>(v);
  return gen_format_field(spec, &c);
}

int format_literal(GenFormatSpec *spec, char ch) {
  spec->single_char = 1;
  // An unknown letter, or the second '%' of "%%", is printed as a one-character field; wide must
  // go because ch is a plain char.
  spec->wide = 0;
  return gen_format_field(spec, &ch);
}

void store_count(GenFormatSpec *spec, void *where, int count) {
  if (where == nullptr) return;
  if (spec->char_size) {
    *static_cast<signed char *>(where) = static_cast<signed char>(count);
  } else if (spec->short_size) {
    *static_cast<short *>(where) = static_cast<short>(count);
  } else if (spec->long_size) {
    *static_cast<int64_t *>(where) = count;
  } else {
    *static_cast<int *>(where) = count;
  }
}

#ifndef GEN_FORMAT_NO_FLOAT
double read_float(GenFormatSpec *spec, va_list *ap) {
  // Here a long double is wider than a double and travels differently, so the
  // 'L' form must read one; its value is then formatted as a double.
  if (spec->long_double) return static_cast<double>(va_arg(*ap, long double));
  return va_arg(*ap, double);
}
#else
// What every floating conversion prints when the engine is built without
// its floating-point part.
const char kNoFloatText[] = "(float)";

// Stands in for a floating conversion: a text field of its own, so the width
// and '-' still apply; no argument is taken.
int format_no_float(GenFormatSpec *spec) {
  spec->string = 1;
  spec->zero_pad = 0;
  spec->precision = GEN_FORMAT_NO_PRECISION;
  return gen_format_field(spec, kNoFloatText);
}
#endif

struct Outcome {
  int count;
  int refusal;  // 0, or the code for the error function
};

// The interpreter. With check set, %n, a NULL string and unconvertible wide
// text end the formatting with a refusal code instead of being carried out.
Outcome run_format(void *context, GenFormatSink sink, const char *fmt, va_list *ap, bool check) {
  if (fmt == nullptr) fmt = kNullText;
  GenFormatSpec spec;
  std::memset(&spec, 0, sizeof spec);
  spec.context = context;
  spec.sink = sink;
  int count = 0;

  for (const char *p = fmt; *p != '\0';) {
    if (*p != '%') {
      if (sink) sink(static_cast<unsigned char>(*p), context);
      ++count;
      ++p;
      continue;
    }
    ++p;
    reset_spec(&spec);
    read_flags(&p, &spec);
    // Each '*' takes its int from the argument list as it is parsed, ahead of the value to be
    // converted.
    read_width(&p, &spec, ap);
    read_precision(&p, &spec, ap);
    while (*p == ' ') ++p;
    read_size(&p, &spec);
    // A format that ends inside a conversion prints nothing for it: "abc%" gives abc and a count
    // of 3.
    if (*p == '\0') break;
    spec.conversion = *p++;

    int field = 0;
    switch (lower(spec.conversion)) {
      case 'd':
      case 'i':
        field = format_signed(&spec, read_signed(&spec, ap));
        break;
      case 'u':
        field = format_decimal(&spec, read_unsigned(&spec, ap), 0);
        break;
      case 'o':
        field = format_power_of_two(&spec, read_unsigned(&spec, ap), 3);
        break;
      case 'x':
        field = format_power_of_two(&spec, read_unsigned(&spec, ap), 4);
        break;
      case 'p': {
        uint64_t v = reinterpret_cast<uintptr_t>(va_arg(*ap, void *));
        // A pointer is printed as hexadecimal digits; the conversion becomes x or X because
        // gen_format_field writes that letter as part of the prefix under '#'.
        spec.conversion = is_upper(spec.conversion) ? 'X' : 'x';
        field = format_power_of_two(&spec, v, 4);
        break;
      }
      case 'c':
        field = format_char(&spec, ap);
        break;
      case 's': {
        const char *s = va_arg(*ap, const char *);
        if (s == nullptr && check) return {count, kRefuseNullString};
        spec.string = 1;
        // Text is padded with spaces even under '0'; gen_format_field would otherwise fill with
        // zeros.
        spec.zero_pad = 0;
        field = gen_format_field(&spec, s);
        if (field < 0 && check) return {count, kRefuseWideText};
        break;
      }
      case 'n': {
        void *where = va_arg(*ap, void *);
        if (check) return {count, kRefuseCount};
        store_count(&spec, where, count);
        break;
      }
      case 'a':
      case 'e':
      case 'f':
      case 'g':
#ifdef GEN_FORMAT_NO_FLOAT
        field = format_no_float(&spec);
#else
        field = gen_format_float(&spec, read_float(&spec, ap));
#endif
        break;
      default:
        field = format_literal(&spec, spec.conversion);
        break;
    }
    // Characters already handed to the sink stay there; only the count is given up.
    if (field < 0) return {-1, 0};
    // Saturate rather than overflow on absurdly long output.
    count = field > INT_MAX - count ? INT_MAX : count + field;
  }
  return {count, 0};
}

struct BoundedBuffer {
  char *buf;
  size_t size;
  size_t used;
};

void bounded_sink(int ch, void *context) {
  BoundedBuffer *b = static_cast<BoundedBuffer *>(context);
  // Surplus characters are dropped without a sign, while run_format goes on counting them for the
  // full length.
  if (b->used < b->size) b->buf[b->used++] = static_cast<char>(ch);
}

}  // namespace

// Measures the field first and writes it afterwards, since leading padding depends on the full
// length. The order of output is spaces, sign, prefix, zeros, text, trailing spaces. For "%+06d"
// of 42 the text "+42" has length 3, pad is 3, and because of zero_pad it goes into zeros, giving
// "+00042". Numeric text comes in with its sign, if it has one, as the first character, and the
// spec's flags may be changed on the way.
int gen_format_field(GenFormatSpec *spec, const char *text) {
  const wchar_t *wide_text = nullptr;
  char wide_char_bytes[MB_LEN_MAX];
  int length = 0;
  int sign = 0;
  int prefix = 0;
  int zeros = 0;
  bool numeric = false;

  if (text == nullptr) {
    text = kNullText;
    spec->wide = 0;
  }

  if (spec->single_char) {
    if (spec->wide) {
      length = wide_to_bytes(*reinterpret_cast<const wchar_t *>(text), wide_char_bytes);
      if (length < 0) return -1;
      text = wide_char_bytes;
    } else {
      length = 1;
    }
  } else if (spec->string) {
    int limit = spec->precision >= 0 ? spec->precision : -1;
    if (spec->wide) {
      wide_text = reinterpret_cast<const wchar_t *>(text);
      length = wide_string_length(wide_text, limit);
      if (length < 0) return -1;
    } else {
      length = narrow_string_length(text, limit);
    }
  } else {
    numeric = true;
    int octal_zero = 0;
    if (spec->alternate) {
      if (lower(spec->conversion) == 'o') {
        // The octal '0' counts as a digit towards the precision, unlike "0x": 8 prints as "010"
        // under "%#o" and as "00010" under "%#.5o".
        octal_zero = 1;
      } else {
        prefix = 2;
      }
    }
    if (is_sign(text[0])) {
      sign = text[0];
      ++text;
    }
    int precision = spec->precision;
    if (precision < 0) {
      precision = 1;
    } else {
      // A given precision cancels zero padding: "%08.3d" of 5 is five spaces and "005".
      // format_special passes precision 0 so that "inf" is padded with spaces too.
      spec->zero_pad = 0;
    }
    int digits = static_cast<int>(std::strlen(text)) + octal_zero + spec->extra_zeros;
    zeros = octal_zero;
    if (digits < precision) {
      zeros += precision - digits;
      digits = precision;
    }
    length = digits + prefix + (sign ? 1 : 0);
  }

  int field = spec->width > length ? spec->width : length;
  // Counting ends here, so the writing below may call the sink without testing it.
  if (spec->sink == nullptr) return field;

  int pad = field - length;
  int trailing = 0;
  if (spec->left_adjust) {
    trailing = pad;
  } else if (spec->zero_pad) {
    zeros += pad;
  } else {
    put_run(spec, ' ', pad);
  }
  if (sign) put(spec, sign);
  if (prefix) {
    put(spec, '0');
    put(spec, spec->conversion);
  }
  put_run(spec, '0', zeros);

  if (wide_text != nullptr) {
    char bytes[MB_LEN_MAX];
    int written = 0;
    for (const wchar_t *w = wide_text; *w != L'\0'; ++w) {
      int n = wide_to_bytes(*w, bytes);
      // The string is converted a second time instead of being stored; stopping at length keeps
      // the output equal to what was measured.
      if (n < 0 || written + n > length) break;
      for (int i = 0; i < n; ++i) put(spec, static_cast<unsigned char>(bytes[i]));
      written += n;
    }
  } else if (numeric) {
    // In ASCII 'x' - 8 is 'p' and 'X' - 8 is 'P', the exponent mark of a hexadecimal float, before
    // which the extra zeros belong.
    const int mark = spec->conversion - 8;
    for (const char *t = text; *t != '\0'; ++t) {
      if (spec->extra_zeros != 0 && *t == mark) put_run(spec, '0', spec->extra_zeros);
      put(spec, static_cast<unsigned char>(*t));
    }
  } else {
    // Going by length rather than by a terminator lets "%c" write a zero byte.
    for (int i = 0; i < length; ++i) put(spec, static_cast<unsigned char>(text[i]));
  }
  put_run(spec, ' ', trailing);
  return field;
}

int gen_vformat(void *context, GenFormatSink sink, const char *fmt, va_list args) {
  va_list ap;
  // The copy leaves the caller's list untouched and is a true va_list object, whose address can be
  // passed even where the type is an array.
  va_copy(ap, args);
  Outcome out = run_format(context, sink, fmt, &ap, false);
  va_end(ap);
  return out.count;
}

int gen_vsnprintf_err(char *buf, size_t size, const char *fmt, va_list args, GenFormatErrorFn err) {
  BoundedBuffer b{buf, buf != nullptr ? size : 0, 0};
  va_list ap;
  va_copy(ap, args);
  Outcome out = run_format(&b, b.size != 0 ? bounded_sink : nullptr, fmt, &ap, err != nullptr);
  va_end(ap);
  if (b.size != 0) {
    if (b.used < b.size) {
      b.buf[b.used] = '\0';
    } else {
      // The sink may fill the whole buffer, so the last character gives way: size 4 and "hello"
      // store "hel" and answer 5.
      b.buf[b.size - 1] = '\0';
    }
  }
  // A buffer that was given is terminated by now and holds the text produced up to the refused
  // conversion.
  if (err != nullptr && out.refusal != 0) return err(out.refusal);
  return out.count;
}

int gen_vsnprintf(char *buf, size_t size, const char *fmt, va_list args) {
  return gen_vsnprintf_err(buf, size, fmt, args, nullptr);
}

int gen_snprintf(char *buf, size_t size, const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  int n = gen_vsnprintf(buf, size, fmt, args);
  va_end(args);
  return n;
}
