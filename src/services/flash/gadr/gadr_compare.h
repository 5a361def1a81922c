// Questions about generic addresses under the current address mode: validity
// and zero tests, comparisons and order across wrap-around, minimum and
// maximum, and range checks that accept ranges wrapping past the top.
#pragma once

#include <cstdint>

#include "services/flash/gadr/gadr.h"

// Predicates: 1 or 0. is_zero/is_set and is_null differ in the 16-bit modes:
// is_null looks at the whole low half, is_set at the offset.
int gadr_is_invalid(const gadr *a);
int gadr_is_valid(const gadr *a);
int gadr_is_zero(const gadr *a);
int gadr_is_nonzero(const gadr *a);
int gadr_is_null(const gadr *a);
int gadr_is_set(const gadr *a);

// Unsigned comparisons of the parts the mode counts: -1, 0 or 1, else 1 or 0.
int gadr_compare(const gadr *a, const gadr *b);
int gadr_compare_u64(const gadr *a, uint64_t n);
int gadr_compare_u32(const gadr *a, uint32_t n);
int gadr_less(const gadr *a, const gadr *b);
int gadr_less_equal(const gadr *a, const gadr *b);
int gadr_less_u32(const gadr *a, uint32_t n);
int gadr_less_equal_u32(const gadr *a, uint32_t n);
int gadr_equal(const gadr *a, const gadr *b);
int gadr_not_equal(const gadr *a, const gadr *b);

// 1 unless b comes before a. An address far below (more than half the space
// in the 16- and 32-bit modes, from the top half to 0 in mode 64bit) counts as
// after it, the range having wrapped.
int gadr_in_order(const gadr *a, const gadr *b);
int gadr_not_after(const gadr *a, const gadr *b);
int gadr_after(const gadr *a, const gadr *b);

// Minimum and maximum; mode 16bit is not implemented: it reports an error and
// answers as mode 32bit would.
void gadr_min(gadr *dst, const gadr *a, const gadr *b);
void gadr_max(gadr *dst, const gadr *a, const gadr *b);
const gadr *gadr_min_of(const gadr *a, const gadr *b);
const gadr *gadr_max_of(const gadr *a, const gadr *b);

// Where v lies against the range from s to just before e: -1 below, 0 inside,
// 1 above. An end below the start wraps when it lies below by more than half
// the space (mode 64bit: start in the top 2^32, end in the bottom); any other
// such range is invalid and warns when the answer has to guess.
int gadr_range_check(const gadr *v, const gadr *s, const gadr *e);
int gadr_range_check_u32(const gadr *v, uint32_t s, uint32_t e);
int gadr_range_check_len(const gadr *v, const gadr *s, int32_t n);
int gadr_range_check_len64(const gadr *v, const gadr *s, uint64_t n);
int gadr_range_check_u32_len(const gadr *v, uint32_t s, int32_t n);
int gadr_in_range(const gadr *v, const gadr *s, const gadr *e);
int gadr_below_range(const gadr *v, const gadr *s, const gadr *e);
int gadr_above_range(const gadr *v, const gadr *s, const gadr *e);
