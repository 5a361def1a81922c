// Generic target addresses: one 64-bit value of two 32-bit halves, read under
// a process-wide address mode (16-bit, 16-bit with segment, 32-bit, 64-bit),
// with construction, the format check and the text forms. The FlashDriver
// message fields and the host-call interface carry addresses in this form.
#pragma once

#include <cstdint>

// The address value; as a number it is high * 2^32 + low.
struct gadr {
  uint32_t low;
  uint32_t high;
};

// Address modes. A mode outside this table (gadr_set_mode stores any value)
// is read as GADR_MODE_64BIT, so no part of a value is ever dropped.
enum GadrMode : int32_t {
  GADR_MODE_16BIT = 0,        // offset: low 16 bits of low
  GADR_MODE_16BIT_16SEG = 1,  // offset as above, segment: bits 16 to 31 of low
  GADR_MODE_32BIT = 2,        // low; high stays 0
  GADR_MODE_64BIT = 3,        // both halves
};

// Size of the buffers of the width-based text forms (heap and scratch); the
// longest text, "0x" + 16 digits + separator, needs 20 of them.
constexpr int GADR_TEXT_BYTES = 56;

// Mode. The mode starts as GADR_MODE_32BIT and is read by every operation at
// the moment of the call.
int32_t gadr_set_mode(int32_t mode);  // returns the previous mode
int32_t gadr_get_mode();
int gadr_is_16bit();
int gadr_is_16bit_16seg();
int gadr_is_32bit();
int gadr_is_64bit();

// Names, sizes and encoding bytes of the modes. An argument outside the table
// reports an error and answers the fallback: "unknown", mode 2, encoding 4.
const char *adr_name_from_mode(int32_t mode);
int32_t gadr_get_mode_for_adr_byte_size(int32_t adr_bytes, int32_t seg_bytes);
int32_t gadr_encoding_from_mode(int32_t mode);
int32_t gadr_mode_from_encoding(int32_t encoding);  // only the low 8 bits count

// Construction and conversion.
void gadr_copy(gadr *dst, const gadr *src);
void gadr_from_u32(gadr *a, uint32_t value);
void gadr_from_u64(gadr *a, uint64_t value);
void gadr_set_zero(gadr *a);
void gadr_set_invalid(gadr *a);  // both halves all ones
uint64_t gadr_to_u64(const gadr *a);

// 1 when the value fits the mode (the invalid address fits every mode). Else
// high is cleared, a warning is given when report is non-zero, and 0 returned.
int gadr_check_format(gadr *a, int report);

// Mode-based text in lower-case hexadecimal, in a scratch buffer that stays
// valid for eight further scratch requests.
const char *gadr_format_fixed(const gadr *a);  // every digit of the mode
const char *gadr_format_short(const gadr *a);  // without leading zeros

// Width-based text: width is the number of bytes to show (0: as many as the
// value needs), separator the character between the halves (0: none).
// gadr_format_into writes at most GADR_TEXT_BYTES bytes and returns buffer.
char *gadr_format_into(const gadr *a, char *buffer, int width, char separator);
// A new GADR_TEXT_BYTES heap buffer without separator; freed through gen_free_hook.
char *gadr_format_new(const gadr *a, int width);
const char *gadr_format_scratch(const gadr *a, int width, char separator);
// As gadr_format_scratch, except that zero shown at width 0 reads "0x0".
const char *gadr_to_text(const gadr *a, int width, char separator);

// Reads blanks, an optional "0x", then up to 8 hexadecimal digits; after
// exactly 8 an optional '_' and up to 8 more digits form a 64-bit number.
// Returns the position after the last character used.
const char *gadr_scan_hex(const char *text, uint32_t *low, uint32_t *high);
// gadr_scan_hex, then the value stored for the mode: in the 16- and 32-bit
// modes divided by scale (0 counts as 1), in mode 64bit unscaled (a scale
// other than 1 is reported as an error).
const char *gadr_scan(const char *text, uint32_t scale, gadr *a);
// gadr_scan at *cursor, *cursor moved to the end; 1 when it moved, else 0.
int gadr_scan_next(const char **cursor, uint32_t scale, gadr *a);
// A number in the prefix notation of gen_strtoul with base 0; "0x" followed by
// more than 8 digits (separator characters allowed, '_' when separator is 0)
// fills both halves. A null text gives the invalid address and null.
const char *gadr_from_string(gadr *a, const char *text, char separator);
