/*
 * Every answer here starts by reading the current mode and cutting the addresses to the parts that
 * mode counts, so the same two addresses can compare differently after a mode change. Comparisons
 * go through ordinal(), which turns an address into one unsigned number. Range checks pick the
 * width and hand plain numbers to range_narrow or range_wide, which share ordered_range for
 * ordinary ranges and invalid_range for contradictory ones. Apart from the dst of gadr_min and
 * gadr_max, no address is written.
 */
#include "services/flash/gadr/gadr_compare.h"

#include "services/flash/gadr/gadr_parts.h"
#include "shared/genout.h"

using namespace gadr_parts;

namespace {

constexpr char kWarnInvalidRange[] = "gadr: invalid range";
constexpr char kErrUnimplemented16bit[] = "gadr: unimplemented 16bit case";

// Compares instead of subtracting, because an unsigned difference would wrap and lose its sign.
// Both arguments must have the same type for T to be deduced.
template <typename T>
int three_way(T a, T b) {
  return a < b ? -1 : (a > b ? 1 : 0);
}

bool both_ones(const gadr *a) { return a->low == kAllOnes && a->high == kAllOnes; }
bool both_zero(const gadr *a) { return a->low == 0 && a->high == 0; }

// The value each mode compares addresses by.
uint64_t ordinal(const gadr *a) {
  // Parts left out here cannot influence a comparison: in mode 16bit 0x10005 and 0x20005 are
  // equal, and in the three narrow modes so are addresses that differ only in high.
  switch (mode()) {
    case GADR_MODE_16BIT:
      return offset(a);
    case GADR_MODE_16BIT_16SEG:
    case GADR_MODE_32BIT:
      return a->low;
    default:
      return number(a);
  }
}

// An end below its start that is not a wrap: the answer follows the start,
// with a warning unless v lies between the end and the start.
int invalid_range(bool below_start, bool below_end) {
  // With start 0x2000 and end 0x1000, 0x1800 answers -1 silently, 0x800 answers -1 with the
  // warning and 0x2000 answers 1 with the warning.
  if (below_start && !below_end) return -1;
  gen_warning("%s", kWarnInvalidRange);
  return below_start ? -1 : 1;
}

template <typename T>
int ordered_range(T v, T s, T e) {
  // The end is exclusive, so an empty range with s equal to e contains nothing: v equal to both
  // answers 1.
  return v < s ? -1 : (v < e ? 0 : 1);
}

// The range rule at 16 or 32 bits: an end below the start by more than half
// the space means the range wraps past the top.
int range_narrow(uint32_t v, uint32_t s, uint32_t e, int bits) {
  const uint32_t mask = bits == 16 ? kOffsetMask : kAllOnes;
  const uint32_t sign = bits == 16 ? 0x8000u : 0x80000000u;
  // Callers may pass an end that has carried out of the width. At 16 bits, start 0xFFF0 plus
  // length 0x20 arrives as 0x10010 and becomes 0x10, which the next tests recognise as a wrap.
  v &= mask, s &= mask, e &= mask;
  if (s <= e) return ordered_range(v, s, e);
  // The sign bit of e - s is clear only when e lies more than half the space below s. Start 0x8001
  // with end 0 wraps at 16 bits, while 0x8000 with end 0 is exactly half and goes to
  // invalid_range. In a wrapped range the gap between e and s answers -1, never 1.
  if (((e - s) & sign) == 0) return (v < e || v >= s) ? 0 : -1;
  return invalid_range(v < s, v < e);
}

// The 64-bit rule: only a start in the top 2^32 and an end in the bottom wrap.
int range_wide(uint64_t v, uint64_t s, uint64_t e) {
  if (s <= e) return ordered_range(v, s, e);
  if ((s >> 32) == kAllOnes && (e >> 32) == 0) return (v < e || v >= s) ? 0 : -1;
  return invalid_range(v < s, v < e);
}

// Mode 16bit of the minimum and maximum was never written; it says so and
// answers as mode 32bit.
void report_16bit() {
  // This only reports; the caller carries on and compares the whole low half, segment included.
  if (mode() == GADR_MODE_16BIT) gen_error("%s", kErrUnimplemented16bit);
}

}  // namespace

int gadr_is_invalid(const gadr *a) {
  switch (mode()) {
    case GADR_MODE_16BIT:
      return offset(a) == kOffsetMask || a->low == kAllOnes;
    case GADR_MODE_16BIT_16SEG:
      return offset(a) == kOffsetMask;
    case GADR_MODE_32BIT:
      return a->low == kAllOnes;
    default:
      return both_ones(a);
  }
}

int gadr_is_valid(const gadr *a) { return !gadr_is_invalid(a); }

int gadr_is_zero(const gadr *a) {
  // The segment is ignored here, so 0x30000 is zero in this mode. The other modes, 16bit included,
  // require all of low and high to be 0.
  if (mode() == GADR_MODE_16BIT_16SEG) return offset(a) == 0 && a->high == 0;
  return both_zero(a);
}

int gadr_is_nonzero(const gadr *a) { return !gadr_is_zero(a); }

// True for a zero or an invalid address. It is not the exact opposite of gadr_is_set: in mode
// 16bit 0x10000 has a non-zero low half but a zero offset, so both answer 0.
int gadr_is_null(const gadr *a) {
  switch (mode()) {
    case GADR_MODE_16BIT:
      return a->low == 0 || offset(a) == kOffsetMask || a->low == kAllOnes;
    case GADR_MODE_16BIT_16SEG:
      return a->low == 0 || offset(a) == kOffsetMask;
    case GADR_MODE_32BIT:
      return a->low == 0 || a->low == kAllOnes;
    default:
      return both_zero(a) || both_ones(a);
  }
}

int gadr_is_set(const gadr *a) {
  switch (mode()) {
    case GADR_MODE_16BIT:
      return offset(a) != 0 && offset(a) != kOffsetMask && a->low != kAllOnes;
    case GADR_MODE_16BIT_16SEG:
      return offset(a) != 0 && offset(a) != kOffsetMask;
    case GADR_MODE_32BIT:
      return a->low != 0 && a->low != kAllOnes;
    default:
      return !both_zero(a) && !both_ones(a);
  }
}

int gadr_compare(const gadr *a, const gadr *b) { return three_way(ordinal(a), ordinal(b)); }
// n is not cut to the width of the mode, so in mode 32bit an n of 0x100000000 is above every
// address.
int gadr_compare_u64(const gadr *a, uint64_t n) { return three_way(ordinal(a), n); }

int gadr_compare_u32(const gadr *a, uint32_t n) {
  if (mode() == GADR_MODE_64BIT && a->high != 0) return 1;
  // The cast gives both arguments the same type, which three_way needs.
  return three_way(ordinal(a), static_cast<uint64_t>(n));
}

int gadr_less(const gadr *a, const gadr *b) { return ordinal(a) < ordinal(b); }
int gadr_less_equal(const gadr *a, const gadr *b) { return ordinal(a) <= ordinal(b); }

int gadr_less_u32(const gadr *a, uint32_t n) {
  // A non-zero high half already puts the address above any 32-bit n.
  if (mode() == GADR_MODE_64BIT && a->high != 0) return 0;
  return ordinal(a) < n;
}

int gadr_less_equal_u32(const gadr *a, uint32_t n) {
  if (mode() == GADR_MODE_64BIT && a->high != 0) return 0;
  return ordinal(a) <= n;
}

int gadr_equal(const gadr *a, const gadr *b) { return ordinal(a) == ordinal(b); }
int gadr_not_equal(const gadr *a, const gadr *b) { return ordinal(a) != ordinal(b); }

int gadr_in_order(const gadr *a, const gadr *b) {
  switch (mode()) {
    case GADR_MODE_16BIT:
      // From 0xFFF0 to 0x10 counts as moving forward through the top, from 0x10 to 8 as going
      // back. The relation is not transitive: 0xF000, 0x100 and 0x8000 are in order pairwise along
      // the chain, but 0xF000 and 0x8000 are not, so it cannot serve as a sort order.
      return !(offset(b) < offset(a) && ((offset(b) - offset(a)) & 0x8000u) != 0);
    case GADR_MODE_16BIT_16SEG:
    case GADR_MODE_32BIT:
      return !(b->low < a->low && ((b->low - a->low) & 0x80000000u) != 0);
    default:
      // A lower high half is in order only when stepping from the top 2^32 to the bottom one.
      if (b->high < a->high) return a->high == kAllOnes && b->high == 0;
      return !(b->high == a->high && b->low < a->low);
  }
}

int gadr_not_after(const gadr *a, const gadr *b) { return gadr_in_order(a, b); }
int gadr_after(const gadr *a, const gadr *b) { return !gadr_in_order(a, b); }

void gadr_min(gadr *dst, const gadr *a, const gadr *b) {
  report_16bit();
  if (mode() == GADR_MODE_64BIT) {
    *dst = gadr_compare(a, b) < 0 ? *a : *b;
    return;
  }
  // The result is held in a local before dst is written, so dst may be a or b. The narrow modes
  // always clear high.
  uint32_t low = a->low < b->low ? a->low : b->low;
  dst->low = low;
  dst->high = 0;
}

void gadr_max(gadr *dst, const gadr *a, const gadr *b) {
  report_16bit();
  if (mode() == GADR_MODE_64BIT) {
    *dst = gadr_compare(a, b) < 0 ? *b : *a;
    return;
  }
  uint32_t low = a->low > b->low ? a->low : b->low;
  dst->low = low;
  dst->high = 0;
}

const gadr *gadr_min_of(const gadr *a, const gadr *b) {
  report_16bit();
  if (mode() == GADR_MODE_64BIT) return gadr_compare(a, b) < 0 ? a : b;
  // Returns one of the caller's own pointers with its high half untouched. On equal low halves
  // this gives b, which matters when the high halves differ.
  return a->low < b->low ? a : b;
}

const gadr *gadr_max_of(const gadr *a, const gadr *b) {
  report_16bit();
  if (mode() == GADR_MODE_64BIT) return gadr_compare(a, b) < 0 ? b : a;
  // A tie gives b here, but a in mode 64bit above.
  return b->low >= a->low ? b : a;
}

int gadr_range_check(const gadr *v, const gadr *s, const gadr *e) {
  switch (mode()) {
    case GADR_MODE_16BIT:
      return range_narrow(offset(v), offset(s), offset(e), 16);
    case GADR_MODE_16BIT_16SEG:
    case GADR_MODE_32BIT:
      return range_narrow(v->low, s->low, e->low, 32);
    default:
      return range_wide(number(v), number(s), number(e));
  }
}

int gadr_range_check_u32(const gadr *v, uint32_t s, uint32_t e) {
  switch (mode()) {
    case GADR_MODE_16BIT:
      return range_narrow(offset(v), s, e, 16);
    case GADR_MODE_64BIT:
      // An address above 32 bits is past any range given by 32-bit ends, even one that wraps.
      if (v->high != 0) return 1;
      return range_narrow(v->low, s, e, 32);
    default:
      return range_narrow(v->low, s, e, 32);
  }
}

// A negative length is sign-extended, which the narrow modes then cut back
// to their own width: the same end as adding the length there directly.
int gadr_range_check_len(const gadr *v, const gadr *s, int32_t n) {
  return gadr_range_check_len64(v, s, static_cast<uint64_t>(static_cast<int64_t>(n)));
}

int gadr_range_check_len64(const gadr *v, const gadr *s, uint64_t n) {
  switch (mode()) {
    case GADR_MODE_16BIT:
      // Only the low 16 bits of the length count in the end, so a length of 0x10000 makes an empty
      // range.
      return range_narrow(offset(v), offset(s), offset(s) + static_cast<uint32_t>(n), 16);
    case GADR_MODE_16BIT_16SEG:
    case GADR_MODE_32BIT:
      return range_narrow(v->low, s->low, s->low + static_cast<uint32_t>(n), 32);
    default:
      return range_wide(number(v), number(s), number(s) + n);
  }
}

int gadr_range_check_u32_len(const gadr *v, uint32_t s, int32_t n) {
  const int32_t m = mode();
  // A 32-bit start plus a length can end above 2^32: 0xFFFFFFF0 plus 0x20 ends at 0x100000010, so
  // low 5 with high 1 is inside. That needs the 64-bit rule.
  if (m == GADR_MODE_64BIT && v->high != 0)
    return range_wide(number(v), s, s + static_cast<uint64_t>(static_cast<int64_t>(n)));
  if (m == GADR_MODE_16BIT) return range_narrow(offset(v), s, s + static_cast<uint32_t>(n), 16);
  return range_narrow(v->low, s, s + static_cast<uint32_t>(n), 32);
}

// These three rely on the check answering exactly -1, 0 or 1. Each runs the check again, so asking
// several of them about an invalid range can repeat the warning.
int gadr_in_range(const gadr *v, const gadr *s, const gadr *e) { return gadr_range_check(v, s, e) == 0; }
int gadr_below_range(const gadr *v, const gadr *s, const gadr *e) { return gadr_range_check(v, s, e) == -1; }
int gadr_above_range(const gadr *v, const gadr *s, const gadr *e) { return gadr_range_check(v, s, e) == 1; }
