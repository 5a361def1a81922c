// Text to number with the library's own rules: 64-bit signed and unsigned
// conversions that report a bad base and overflow through errno, and the
// strtoul of a runtime whose unsigned long has 32 bits.
#pragma once

#include <cstdint>

// Blanks (space and bytes 8 to 13), a sign, then digits of base 2 to 36, or
// base 0: "0x"/"0X" selects 16, a leading '0' 8, else 10 ("0x" is skipped
// only for base 0 or 16). *endp receives the first byte not used, or s when
// no digit was used. A bad base gives 0 and EINVAL; overflow gives the
// nearest 64-bit limit and ERANGE. A NULL s ends the program (status 1).
int64_t gen_strtoll(const char *s, char **endp, int base);
// The same in unsigned arithmetic: '-' negates in two's complement, and
// overflow gives 2^64-1 and ERANGE whatever the sign.
uint64_t gen_strtoull(const char *s, char **endp, int base);

// The standard strtoul with 32-bit results: a magnitude above 0xFFFFFFFF
// gives 0xFFFFFFFF and ERANGE, '-' negates modulo 2^32. A NULL s gives 0 and
// sets *endp (when given) to NULL.
uint32_t gen_strtoul(const char *s, char **endp, int base);
int32_t gen_strtoul_int(const char *s, char **endp, int base);

// |v|; the most negative value, which has no positive twin, is returned as is.
int64_t gen_llabs(int64_t v);
