// The library's own printf engine: one interpreter of printf-style formats
// that hands every output character to a sink, so the same code fills bounded
// buffers, streams, growing strings and UTString, or only counts.
// The engine allocates nothing and keeps no state between calls.
// Built with GEN_FORMAT_NO_FLOAT defined (for targets without floating
// point) it has no floating-point part: every a, e, f and g conversion then
// prints "(float)" and takes no argument.
#pragma once

#include <cstdarg>
#include <cstddef>

// Receives one output character and the caller's context; the result is ignored.
typedef void (*GenFormatSink)(int ch, void *context);

// Precision value meaning "none given" (also what a negative '*' precision becomes).
constexpr int GEN_FORMAT_NO_PRECISION = -32000;

// One conversion's parsed flags; all fields but context and sink are reset
// for every conversion.
struct GenFormatSpec {
  int width;
  int precision;
  void *context;
  GenFormatSink sink;
  int extra_zeros;        // zeros to insert before the 'p' mark (hex floats only)
  unsigned char zero_pad;
  unsigned char left_adjust;
  unsigned char sign;     // '+', ' ' or 0
  unsigned char alternate;
  unsigned char string;
  unsigned char single_char;
  unsigned char wide;
  unsigned char long_size;
  unsigned char long_double;
  unsigned char short_size;
  unsigned char char_size;
  char conversion;
};

// Error function of the checked form: given the refusal code (1 %n, 2 NULL
// string, 3 unconvertible wide text), its result becomes the call's result.
typedef int (*GenFormatErrorFn)(int code);

// Formats into the sink (NULL: count only). Returns the number of characters
// produced, or -1 when a wide character cannot be converted.
int gen_vformat(void *context, GenFormatSink sink, const char *fmt, va_list args);

// Bounded buffer: stores at most size - 1 characters and a terminator, and
// answers the length of the whole output.
int gen_vsnprintf(char *buf, size_t size, const char *fmt, va_list args);
int gen_snprintf(char *buf, size_t size, const char *fmt, ...);
int gen_vsnprintf_err(char *buf, size_t size, const char *fmt, va_list args, GenFormatErrorFn err);

// Writes one field (padding, sign, prefix, zeros, text) for the conversion's GenFormatSpec; answers
// the field width, or -1 when wide text has no byte sequence in the current
// locale. Shared by every conversion. With wide set, text points at a wchar_t
// (single_char) or a wide string.
int gen_format_field(GenFormatSpec *spec, const char *text);

// Digit generator of the floating conversions: stores up to n significant
// digits (fixed != 0: n digits after the point) and answers the decimal-point
// position X, value = 0.d1d2... x 10^X. At most 17 significant digits come
// out (rounded half up); buf holds at least GEN_DTOA_BUFFER characters.
constexpr int GEN_DTOA_BUFFER = 20;
int gen_dtoa_digits(char *buf, double value, int n, int fixed);
