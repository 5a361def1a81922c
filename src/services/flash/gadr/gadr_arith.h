// Arithmetic on generic addresses under the current address mode: sums and
// differences with addresses and numbers, bit operations, scaling, shifts and
// alignment. Each mode computes only on the parts it counts, wrapping there.
#pragma once

#include <cstdint>

#include "services/flash/gadr/gadr.h"

// Into a third value (dst may be an operand). Signed offsets are
// sign-extended in mode 64bit.
void gadr_add(gadr *dst, const gadr *a, const gadr *b);
void gadr_sub(gadr *dst, const gadr *a, const gadr *b);
void gadr_add_offset(gadr *dst, const gadr *a, int32_t n);
void gadr_sub_offset(gadr *dst, const gadr *a, int32_t n);
void gadr_add_u64(gadr *dst, const gadr *a, uint64_t n);
void gadr_sub_u64(gadr *dst, const gadr *a, uint64_t n);

// In place.
void gadr_add_to(gadr *a, const gadr *b);
void gadr_sub_from(gadr *a, const gadr *b);
void gadr_add_offset_to(gadr *a, int32_t n);
void gadr_sub_offset_from(gadr *a, int32_t n);
void gadr_add_u64_to(gadr *a, uint64_t n);
void gadr_sub_u64_from(gadr *a, uint64_t n);
void gadr_add_to_valid(gadr *a, const gadr *b);       // nothing for an invalid a
void gadr_add_offset_to_valid(gadr *a, int32_t n);    // nothing for an invalid a

// Value-returning forms; the operand is unchanged except by the increments.
gadr gadr_plus(const gadr *a, const gadr *b);
gadr gadr_minus(const gadr *a, const gadr *b);
gadr gadr_plus_int(const gadr *a, int32_t n);
gadr gadr_plus_uint(const gadr *a, uint32_t n);
gadr gadr_minus_int(const gadr *a, int32_t n);
gadr gadr_minus_uint(const gadr *a, uint32_t n);
// On the 64-bit number whatever the mode.
gadr gadr_plus_long(const gadr *a, int64_t n);
gadr gadr_plus_ulong(const gadr *a, uint64_t n);
gadr gadr_minus_long(const gadr *a, int64_t n);
gadr gadr_minus_ulong(const gadr *a, uint64_t n);
gadr gadr_post_increment(gadr *a);
gadr gadr_post_decrement(gadr *a);
gadr gadr_masked(const gadr *a, int32_t n);
gadr gadr_masked_u(const gadr *a, uint32_t n);
gadr gadr_shifted_right(const gadr *a, int32_t n);
gadr gadr_shifted_left(const gadr *a, int32_t n);
// a - b as a signed distance: the offset in the 16-bit modes, low in 32bit,
// low (gadr_diff) or the 64-bit difference (gadr_diff64) in 64bit.
int32_t gadr_diff(const gadr *a, const gadr *b);
int64_t gadr_diff64(const gadr *a, const gadr *b);

// Bit operations, scaling and alignment, in place.
void gadr_and(gadr *a, const gadr *b);  // both halves, every mode
void gadr_or(gadr *a, const gadr *b);
void gadr_and_u32(gadr *a, uint32_t n);  // low only
void gadr_or_u32(gadr *a, uint32_t n);
// Multiply or divide by a factor; mode 64bit takes the largest power of two
// not above it and shifts. Invalid values stay as they are except in mode
// 64bit. A factor of 0 does nothing.
void gadr_scale_up(gadr *a, uint32_t factor);
void gadr_scale_down(gadr *a, uint32_t divisor);
// Scaling by 2^n in steps of at most 2^30; a count of 0 or less does nothing.
void gadr_shift_left(gadr *a, int32_t n);
void gadr_shift_right(gadr *a, int32_t n);
// Nothing for m 0 or an invalid address; align_up warns when m is not a power of two.
void gadr_align_down(gadr *a, uint32_t m);
void gadr_align_up(gadr *a, uint32_t m);
// Mode 64bit with high 0: copies bit 31 of low into all of high.
void gadr_sign_extend(gadr *a);
