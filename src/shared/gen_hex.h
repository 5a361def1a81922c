// Hexadecimal text of byte buffers: two lower-case digits per byte, the low
// nibble first ("f1" for 0x1F). New buffers come from gen_alloc_hook.
#pragma once

#include <cstddef>

// New string of 2n digits.
char *gen_hex_encode(const void *data, size_t n);
// 0 to 15 for a hexadecimal digit of either case, else -1.
int gen_hexval(int c);
// New buffer of the bytes that s encodes; *n receives their count (a last
// unpaired digit is ignored). NULL for an empty s and on a bad digit.
unsigned char *gen_hex_decode(const char *s, int *n);
