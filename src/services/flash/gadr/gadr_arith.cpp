/*
 * Address arithmetic in which the current mode decides which bits take part and where a result
 * wraps; no overflow is reported. Functions with a separate dst start from a zero result, so parts
 * the mode does not use come out as 0, while most in-place ones keep the parts they do not touch.
 * The functions returning a gadr mostly copy the operand and call an in-place one, so they follow
 * its rules for segment and high half.
 */
#include "services/flash/gadr/gadr_arith.h"

#include "services/flash/gadr/gadr_compare.h"
#include "services/flash/gadr/gadr_parts.h"
#include "shared/genout.h"

using namespace gadr_parts;

namespace {

constexpr char kWarnAlignment[] = "gadr_align_up: expected alignment to be power of 2";

// The largest scaling step of the shifts.
constexpr int32_t kShiftStep = 30;
// After three full steps every mode has reached a value that further steps
// leave alone (zero, or an invalid value they skip), so longer shifts are cut
// here instead of looping for every 30 bits of the count.
constexpr int32_t kShiftLimit = 4 * kShiftStep;

// Sign extension makes a negative n work as a wrapping addition: -1 becomes 64 one bits, and
// adding that in mode 64bit takes one off the whole number. The low 32 bits do the same in the
// narrower modes.
uint64_t widen(int32_t n) { return static_cast<uint64_t>(static_cast<int64_t>(n)); }

// a + n or a - n into dst, n already widened to 64 bits: the offset alone in
// mode 16bit (segment 0), beside the kept segment in mode 16bit-16seg.
void offset_into(gadr *dst, const gadr *a, uint64_t n, bool subtract) {
  // Cutting n to 32 bits loses nothing for the narrower modes, whose results wrap at 16 or 32 bits
  // anyway.
  const uint32_t n32 = static_cast<uint32_t>(n);
  // The result is built apart and stored last, so dst may be the same object as a.
  gadr r{0, 0};
  switch (mode()) {
    case GADR_MODE_16BIT:
      r.low = (subtract ? offset(a) - n32 : offset(a) + n32) & kOffsetMask;
      break;
    case GADR_MODE_16BIT_16SEG:
      r.low = join(segment(a), subtract ? offset(a) - n32 : offset(a) + n32);
      break;
    case GADR_MODE_32BIT:
      r.low = subtract ? a->low - n32 : a->low + n32;
      break;
    default:
      set_number(&r, subtract ? number(a) - n : number(a) + n);
      break;
  }
  *dst = r;
}

// a += n or a -= n in place: the offset in the 16-bit modes, low in 32bit,
// every other part kept.
void offset_in_place(gadr *a, uint64_t n, bool subtract) {
  const uint32_t n32 = static_cast<uint32_t>(n);
  switch (mode()) {
    case GADR_MODE_16BIT:
    case GADR_MODE_16BIT_16SEG:
      set_offset(a, subtract ? offset(a) - n32 : offset(a) + n32);
      break;
    case GADR_MODE_32BIT:
      a->low = subtract ? a->low - n32 : a->low + n32;
      break;
    default:
      set_number(a, subtract ? number(a) - n : number(a) + n);
      break;
  }
}

// Index of the highest set bit: the power of two mode 64bit scales by.
int highest_bit(uint32_t factor) {
  // Factor 12 gives 3. Factor 0 would give -1, but scale returns before calling this for 0 and 1,
  // which keeps the shift count between 1 and 31.
  int k = -1;
  for (; factor != 0; factor >>= 1) ++k;
  return k;
}

void scale(gadr *a, uint32_t factor, bool up) {
  // Factors 0 and 1 change nothing, which also keeps a zero divisor away from the divisions below.
  if (factor <= 1) return;
  switch (mode()) {
    case GADR_MODE_16BIT:
    case GADR_MODE_16BIT_16SEG:
      if (gadr_is_valid(a)) set_offset(a, up ? offset(a) * factor : offset(a) / factor);
      break;
    case GADR_MODE_32BIT:
      // A low of all ones counts as invalid here and is not scaled, whatever high holds; high is
      // cleared in both cases.
      if (a->low != kAllOnes) a->low = up ? a->low * factor : a->low / factor;
      a->high = 0;
      break;
    default: {
      // Only the highest bit of the factor counts in this mode: 12 shifts by 3 and so scales by 8,
      // where the other modes use 12 itself.
      int k = highest_bit(factor);
      set_number(a, up ? number(a) << k : number(a) >> k);
      break;
    }
  }
}

void shift(gadr *a, int32_t n, bool up) {
  // A negative count does nothing; it does not shift the other way.
  if (n <= 0) return;
  if (n > kShiftLimit) n = kShiftLimit;
  // Steps of at most 30 keep 1u << n inside 32 bits. A count of 70 runs as 30, 30 and 10.
  for (; n > 0; n -= kShiftStep) scale(a, 1u << (n < kShiftStep ? n : kShiftStep), up);
}

}  // namespace

// dst may be a or b, as it is written last. In mode 16bit-16seg, low 0x0001FFFF plus 0x00000001
// gives 0x00010000: the offset wraps and the segment stays 1.
void gadr_add(gadr *dst, const gadr *a, const gadr *b) {
  gadr r{0, 0};
  switch (mode()) {
    case GADR_MODE_16BIT:
      r.low = (offset(a) + offset(b)) & kOffsetMask;
      break;
    case GADR_MODE_16BIT_16SEG:
      // Segment and offset add separately: no carry from one into the other.
      r.low = join(segment(a) + segment(b), offset(a) + offset(b));
      break;
    case GADR_MODE_32BIT:
      r.low = a->low + b->low;
      break;
    default:
      set_number(&r, number(a) + number(b));
      break;
  }
  *dst = r;
}

void gadr_sub(gadr *dst, const gadr *a, const gadr *b) {
  gadr r{0, 0};
  switch (mode()) {
    case GADR_MODE_16BIT:
      r.low = (offset(a) - offset(b)) & kOffsetMask;
      break;
    case GADR_MODE_16BIT_16SEG:
      // No borrow passes between the parts: 0x00020000 minus 0x00000001 gives 0x0002FFFF.
      r.low = join(segment(a) - segment(b), offset(a) - offset(b));
      break;
    case GADR_MODE_32BIT:
      r.low = a->low - b->low;
      break;
    default:
      set_number(&r, number(a) - number(b));
      break;
  }
  *dst = r;
}

void gadr_add_offset(gadr *dst, const gadr *a, int32_t n) { offset_into(dst, a, widen(n), false); }
void gadr_sub_offset(gadr *dst, const gadr *a, int32_t n) { offset_into(dst, a, widen(n), true); }
void gadr_add_u64(gadr *dst, const gadr *a, uint64_t n) { offset_into(dst, a, n, false); }
void gadr_sub_u64(gadr *dst, const gadr *a, uint64_t n) { offset_into(dst, a, n, true); }

// Unlike gadr_add, this ignores the segment of b: in mode 16bit-16seg 0x00010010 plus 0x00020005
// gives 0x00010015, where gadr_add gives 0x00030015.
void gadr_add_to(gadr *a, const gadr *b) {
  switch (mode()) {
    case GADR_MODE_16BIT:
    case GADR_MODE_16BIT_16SEG:
      set_offset(a, offset(a) + offset(b));
      break;
    case GADR_MODE_32BIT:
      a->low += b->low;
      break;
    default:
      set_number(a, number(a) + number(b));
      break;
  }
}

// Not the mirror of gadr_add_to: the segments are subtracted as well, and outside mode 64bit the
// parts the mode does not use are cleared instead of kept.
void gadr_sub_from(gadr *a, const gadr *b) {
  switch (mode()) {
    case GADR_MODE_16BIT:
      a->low = (offset(a) - offset(b)) & kOffsetMask;
      a->high = 0;
      break;
    case GADR_MODE_16BIT_16SEG:
      a->low = join(segment(a) - segment(b), offset(a) - offset(b));
      a->high = 0;
      break;
    case GADR_MODE_32BIT:
      a->low -= b->low;
      a->high = 0;
      break;
    default:
      set_number(a, number(a) - number(b));
      break;
  }
}

void gadr_add_offset_to(gadr *a, int32_t n) { offset_in_place(a, widen(n), false); }
void gadr_sub_offset_from(gadr *a, int32_t n) { offset_in_place(a, widen(n), true); }
void gadr_add_u64_to(gadr *a, uint64_t n) { offset_in_place(a, n, false); }
void gadr_sub_u64_from(gadr *a, uint64_t n) { offset_in_place(a, n, true); }

// Only a is tested; when it is invalid it stays as it is, so the marker is not turned into an
// ordinary address.
void gadr_add_to_valid(gadr *a, const gadr *b) {
  if (gadr_is_valid(a)) gadr_add_to(a, b);
}

void gadr_add_offset_to_valid(gadr *a, int32_t n) {
  if (gadr_is_valid(a)) gadr_add_offset_to(a, n);
}

gadr gadr_plus(const gadr *a, const gadr *b) {
  gadr r = *a;
  gadr_add_to(&r, b);
  return r;
}

// Goes through gadr_sub_from, so in mode 16bit-16seg the segment of b counts here, though it does
// not in gadr_plus.
gadr gadr_minus(const gadr *a, const gadr *b) {
  gadr r = *a;
  gadr_sub_from(&r, b);
  return r;
}

gadr gadr_plus_int(const gadr *a, int32_t n) {
  gadr r = *a;
  gadr_add_u64_to(&r, widen(n));
  return r;
}

gadr gadr_plus_uint(const gadr *a, uint32_t n) {
  gadr r = *a;
  // n is zero-extended here: in mode 64bit 0xFFFFFFFF adds 4294967295, whereas gadr_plus_int with
  // -1 steps back by one.
  gadr_add_u64_to(&r, n);
  return r;
}

gadr gadr_minus_int(const gadr *a, int32_t n) {
  gadr r = *a;
  gadr_sub_u64_from(&r, widen(n));
  return r;
}

gadr gadr_minus_uint(const gadr *a, uint32_t n) {
  gadr r = *a;
  gadr_sub_u64_from(&r, n);
  return r;
}

gadr gadr_plus_long(const gadr *a, int64_t n) {
  gadr r;
  // There is no switch on the mode in the long variants: they calculate on the whole 64-bit
  // number. r starts uninitialized, so set_number has to fill both halves.
  set_number(&r, number(a) + static_cast<uint64_t>(n));
  return r;
}

gadr gadr_plus_ulong(const gadr *a, uint64_t n) {
  gadr r;
  set_number(&r, number(a) + n);
  return r;
}

gadr gadr_minus_long(const gadr *a, int64_t n) {
  gadr r;
  set_number(&r, number(a) - static_cast<uint64_t>(n));
  return r;
}

gadr gadr_minus_ulong(const gadr *a, uint64_t n) {
  gadr r;
  set_number(&r, number(a) - n);
  return r;
}

gadr gadr_post_increment(gadr *a) {
  gadr old = *a;
  // The step follows the mode: in the 16-bit modes an offset of 0xFFFF wraps to 0 beside an
  // unchanged segment.
  gadr_add_u64_to(a, 1);
  return old;
}

gadr gadr_post_decrement(gadr *a) {
  gadr old = *a;
  gadr_sub_u64_from(a, 1);
  return old;
}

// A negative mask is not extended to the high half: -16 becomes 0xFFFFFFF0, applied to low, and
// high stays whole.
gadr gadr_masked(const gadr *a, int32_t n) { return gadr_masked_u(a, static_cast<uint32_t>(n)); }

gadr gadr_masked_u(const gadr *a, uint32_t n) {
  gadr r = *a;
  r.low &= n;
  return r;
}

gadr gadr_shifted_right(const gadr *a, int32_t n) {
  gadr r = *a;
  gadr_shift_right(&r, n);
  return r;
}

gadr gadr_shifted_left(const gadr *a, int32_t n) {
  gadr r = *a;
  gadr_shift_left(&r, n);
  return r;
}

int32_t gadr_diff(const gadr *a, const gadr *b) {
  gadr d;
  gadr_sub(&d, a, b);
  const int32_t m = mode();
  // The 16-bit difference is read as signed: offsets 0x0010 and 0x0020 give 0xFFF0, which is -16.
  // A difference between the segments does not enter the result.
  if (m == GADR_MODE_16BIT || m == GADR_MODE_16BIT_16SEG) return static_cast<int16_t>(offset(&d));
  // In mode 64bit this is just the low half of the difference; gadr_diff64 returns all of it.
  return static_cast<int32_t>(d.low);
}

int64_t gadr_diff64(const gadr *a, const gadr *b) {
  gadr d;
  gadr_sub(&d, a, b);
  switch (mode()) {
    case GADR_MODE_16BIT:
    case GADR_MODE_16BIT_16SEG:
      return static_cast<int16_t>(offset(&d));
    case GADR_MODE_32BIT:
      // low is unsigned, so in mode 32bit the result is never negative: 0x10 against 0x20 gives
      // 4294967280, where gadr_diff gives -16.
      return d.low;
    default:
      return static_cast<int64_t>(number(&d));
  }
}

// Both halves take part in every mode, whereas the u32 forms below leave high alone.
void gadr_and(gadr *a, const gadr *b) {
  a->low &= b->low;
  a->high &= b->high;
}

void gadr_or(gadr *a, const gadr *b) {
  a->low |= b->low;
  a->high |= b->high;
}

void gadr_and_u32(gadr *a, uint32_t n) { a->low &= n; }
void gadr_or_u32(gadr *a, uint32_t n) { a->low |= n; }

void gadr_scale_up(gadr *a, uint32_t factor) { scale(a, factor, true); }
void gadr_scale_down(gadr *a, uint32_t divisor) { scale(a, divisor, false); }
void gadr_shift_left(gadr *a, int32_t n) { shift(a, n, true); }
void gadr_shift_right(gadr *a, int32_t n) { shift(a, n, false); }

void gadr_align_down(gadr *a, uint32_t m) {
  if (m == 0 || gadr_is_invalid(a)) return;
  switch (mode()) {
    case GADR_MODE_16BIT:
    case GADR_MODE_16BIT_16SEG:
      // Dividing and multiplying back works for any non-zero m, not just powers of two: offset 57
      // with m 10 becomes 50.
      set_offset(a, offset(a) / m * m);
      break;
    default:
      // high can stay as it is for a power of two, because 2^32 is then a multiple of m.
      a->low = a->low / m * m;
      break;
  }
}

void gadr_align_up(gadr *a, uint32_t m) {
  if (m == 0 || gadr_is_invalid(a)) return;
  // A step that is not a power of two is reported, but the calculation still goes on with it.
  if ((m & (m - 1)) != 0) gen_warning("%s", kWarnAlignment);
  const uint32_t below = m - 1;
  switch (mode()) {
    case GADR_MODE_16BIT:
    case GADR_MODE_16BIT_16SEG:
      set_offset(a, (offset(a) + below) & ~below);
      break;
    case GADR_MODE_32BIT:
      // With m 16, 0x21 becomes 0x30 and 0x20 stays. Near the top the sum wraps: 0xFFFFFFF8
      // becomes 0.
      a->low = (a->low + below) & ~below;
      break;
    default:
      // The step up is a signed 32-bit offset, as for gadr_add_offset_to.
      set_number(a, number(a) + widen(static_cast<int32_t>(below)));
      // Clearing comes after the addition so that a carry has already reached high: 0xFFFFFFF8
      // with m 16 becomes high 1, low 0.
      a->low &= ~below;
      break;
  }
}

void gadr_sign_extend(gadr *a) {
  // 0x80000000 becomes 0xFFFFFFFF80000000. A non-zero high means the value already uses 64 bits,
  // so it is left alone.
  if (mode() == GADR_MODE_64BIT && a->high == 0 && (a->low & 0x80000000u) != 0) a->high = kAllOnes;
}
