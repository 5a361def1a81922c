/*
 * Runs the gadr comparison functions over tables of operands and expected answers. The address
 * mode is a process-wide setting rather than an argument, so it must be set before the calls that
 * depend on it. Addresses are written {low, high}, and many rows fill bits that the mode
 * disregards, which shows what part of the value counts. Messages pile up in the fixture until
 * take() fetches and empties them, so a test that provokes some has to take them before it can
 * expect silence.
 */
#include "services/flash/gadr/gadr_compare.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "services/flash/gadr/tests/gadr_messages.h"

namespace {

using GadrCompare = gadr_test::GadrFixture;

constexpr uint32_t kOnes = 0xFFFFFFFFu;
constexpr char kInvalidRange[] = "4:gadr: invalid range";
constexpr char kUnimplemented[] = "3:gadr: unimplemented 16bit case";

// Null and zero differ. In modes 0 and 2 the address {0, 1} is null, as high is disregarded, but
// not zero. In mode 0 the value 0x00010000 is not zero, while mode 1 calls it zero. Invalid means
// all ones in the bits that count: 0x0001FFFF is enough in modes 0 and 1, but mode 3 wants both
// halves.
TEST_F(GadrCompare, Predicates) {
  struct {
    int32_t mode;
    gadr a;
    int invalid, zero, null, set;
  } const rows[] = {
      {0, {0x1234, 0}, 0, 0, 0, 1},
      {0, {0x0001FFFF, 0}, 1, 0, 1, 0},
      {0, {0x00010000, 0}, 0, 0, 0, 0},  // offset 0: not set, yet not null either
      {0, {kOnes, 0}, 1, 0, 1, 0},
      {0, {0, 0}, 0, 1, 1, 0},
      {0, {0, 1}, 0, 0, 1, 0},
      {1, {0x00010000, 0}, 0, 1, 0, 0},
      {1, {0x0001FFFF, 0}, 1, 0, 1, 0},
      {1, {0x00010001, 0}, 0, 0, 0, 1},
      {2, {kOnes, 5}, 1, 0, 1, 0},
      {2, {0, 0}, 0, 1, 1, 0},
      {2, {0, 1}, 0, 0, 1, 0},
      {2, {1, 0}, 0, 0, 0, 1},
      {3, {kOnes, 0}, 0, 0, 0, 1},
      {3, {kOnes, kOnes}, 1, 0, 1, 0},
      {3, {0, 0}, 0, 1, 1, 0},
      {3, {0, 1}, 0, 0, 0, 1},
  };
  for (const auto &r : rows) {
    gadr_set_mode(r.mode);
    SCOPED_TRACE(std::to_string(r.mode) + " " + std::to_string(gadr_to_u64(&r.a)));
    EXPECT_EQ(gadr_is_invalid(&r.a), r.invalid);
    EXPECT_EQ(gadr_is_valid(&r.a), !r.invalid);
    EXPECT_EQ(gadr_is_zero(&r.a), r.zero);
    EXPECT_EQ(gadr_is_nonzero(&r.a), !r.zero);
    EXPECT_EQ(gadr_is_null(&r.a), r.null);
    EXPECT_EQ(gadr_is_set(&r.a), r.set);
  }
}

// Mode 0 compares the low 16 bits, so 0x10005 against 0x20004 is 5 against 4 and gives 1; mode 1
// takes all of low and gives -1. Mode 2 disregards high and treats low as unsigned. In mode 3 high
// decides first: {5, 1} is 0x100000005 and lies above 6.
TEST_F(GadrCompare, CompareAddresses) {
  struct {
    int32_t mode;
    gadr a, b;
    int compare;
  } const rows[] = {
      {0, {0x10005, 0}, {0x20004, 0}, 1},  // offsets only
      {0, {0x10005, 3}, {0x5, 0}, 0},
      {1, {0x10005, 0}, {0x20004, 0}, -1},  // the segment counts
      {2, {5, 1}, {5, 0}, 0},
      {2, {kOnes, 0}, {0, 0}, 1},
      {3, {5, 1}, {6, 0}, 1},
      {3, {5, 1}, {5, 1}, 0},
      {3, {6, 0}, {5, 1}, -1},
  };
  for (const auto &r : rows) {
    gadr_set_mode(r.mode);
    EXPECT_EQ(gadr_compare(&r.a, &r.b), r.compare) << r.mode;
    EXPECT_EQ(gadr_less(&r.a, &r.b), r.compare < 0) << r.mode;
    EXPECT_EQ(gadr_less_equal(&r.a, &r.b), r.compare <= 0) << r.mode;
    EXPECT_EQ(gadr_equal(&r.a, &r.b), r.compare == 0) << r.mode;
    EXPECT_EQ(gadr_not_equal(&r.a, &r.b), r.compare != 0) << r.mode;
  }
}

// The address is cut to the width of its mode, but the number is not. In mode 0 the address
// 0x10005 counts as 5: it equals the number 5 but lies below the number 0x10005, hence -1.
TEST_F(GadrCompare, CompareWithNumbers) {
  struct {
    int32_t mode;
    gadr a;
    uint64_t n64;
    uint32_t n32;
    int compare_u64, compare_u32, less_u32, less_equal_u32;
  } const rows[] = {
      {0, {0x10005, 0}, 5, 5, 0, 0, 0, 1},
      {0, {0x10005, 0}, 0x10005, 0x10005, -1, -1, 1, 1},
      {2, {5, 0}, 0x100000000ull, 0, -1, 1, 0, 0},  // any n of 2^32 or more is greater
      {2, {5, 7}, 5, 5, 0, 0, 0, 1},
      {3, {5, 1}, 0x100000005ull, 5, 0, 1, 0, 0},
      {3, {5, 0}, 6, 6, -1, -1, 1, 1},
  };
  for (const auto &r : rows) {
    gadr_set_mode(r.mode);
    EXPECT_EQ(gadr_compare_u64(&r.a, r.n64), r.compare_u64) << r.mode;
    EXPECT_EQ(gadr_compare_u32(&r.a, r.n32), r.compare_u32) << r.mode;
    EXPECT_EQ(gadr_less_u32(&r.a, r.n32), r.less_u32) << r.mode;
    EXPECT_EQ(gadr_less_equal_u32(&r.a, r.n32), r.less_equal_u32) << r.mode;
  }
}

// In modes 0 and 2 the rows fit a distance rule: with d = a - b in the width of the mode, the pair
// is out of order for d from 1 to half the range. In mode 0, 0x9000 - 5 is 0x8FFB, above 0x8000,
// so a counts as wrapped and comes first; 0x8005 - 5 is exactly 0x8000 and still counts as after.
TEST_F(GadrCompare, OrderAcrossWrapAround) {
  struct {
    int32_t mode;
    gadr a, b;
    int in_order;
  } const rows[] = {
      {0, {0x0010, 0}, {0x0005, 0}, 0},
      {0, {0x9000, 0}, {0x0005, 0}, 1},  // far below: the value has wrapped
      {0, {0x8005, 0}, {0x0005, 0}, 0},  // 0x8000 below still counts as before
      {0, {0x0005, 0}, {0x0010, 0}, 1},
      {0, {0x0005, 0}, {0x0005, 0}, 1},
      {0, {0x10010, 0}, {0x20005, 0}, 0},  // segments do not count
      {1, {0x10, 0}, {0x5, 0}, 0},
      {2, {0x90000000, 0}, {0x5, 0}, 1},
      {2, {0x80000005, 0}, {0x5, 0}, 0},
      {3, {0, kOnes}, {0, 0}, 1},  // wrapped past the top of the 64-bit space
      {3, {0, 5}, {0, 4}, 0},
      {3, {0x10, 5}, {0x5, 5}, 0},
      {3, {0x10, 5}, {0x5, 6}, 1},
      {3, {0, 1}, {kOnes, 0}, 0},
  };
  for (const auto &r : rows) {
    gadr_set_mode(r.mode);
    EXPECT_EQ(gadr_in_order(&r.a, &r.b), r.in_order) << r.mode << " " << r.a.low << " " << r.b.low;
    EXPECT_EQ(gadr_not_after(&r.a, &r.b), r.in_order);
    EXPECT_EQ(gadr_after(&r.a, &r.b), !r.in_order);
  }
}

TEST_F(GadrCompare, MinimumAndMaximum) {
  gadr_set_mode(GADR_MODE_16BIT);
  // The offsets are 1 and 5, so a 16-bit comparison would make a the minimum; b is expected
  // because all 32 bits of low are compared. dst starts with sevens so that a call that writes
  // nothing is noticed.
  gadr a{0x20001, 4}, b{0x10005, 0}, dst{7, 7};
  gadr_min(&dst, &a, &b);
  EXPECT_EQ(dst.low, 0x10005u);  // mode 16bit answers as mode 32bit
  EXPECT_EQ(dst.high, 0u);
  gadr_max(&dst, &a, &b);
  EXPECT_EQ(dst.low, 0x20001u);
  EXPECT_EQ(gadr_min_of(&a, &b), &b);
  EXPECT_EQ(gadr_max_of(&a, &b), &a);
  // The four calls above gave one message each. Taking them here lets the last check of the test
  // show that the 32-bit and 64-bit calls give none.
  EXPECT_EQ(take(), std::string(kUnimplemented) + "|" + kUnimplemented + "|" + kUnimplemented + "|" + kUnimplemented);

  gadr_set_mode(GADR_MODE_32BIT);
  gadr c{5, 3}, d{5, 0};
  gadr_min(&c, &c, &d);  // dst may be an operand
  EXPECT_EQ(c.high, 0u);
  EXPECT_EQ(gadr_min_of(&c, &d), &d);
  EXPECT_EQ(gadr_max_of(&c, &d), &d);

  gadr_set_mode(GADR_MODE_64BIT);
  gadr e{5, 1}, f{6, 0}, g{5, 1};
  gadr_min(&dst, &e, &f);
  EXPECT_EQ(gadr_to_u64(&dst), 6u);
  gadr_max(&dst, &e, &f);
  EXPECT_EQ(gadr_to_u64(&dst), 0x100000005ull);
  EXPECT_EQ(gadr_min_of(&e, &f), &f);
  EXPECT_EQ(gadr_max_of(&e, &f), &e);
  EXPECT_EQ(gadr_min_of(&e, &g), &g);  // ties: the minimum is b, the maximum a
  EXPECT_EQ(gadr_max_of(&e, &g), &e);
  EXPECT_EQ(take(), "");
}

// The start belongs to the range and the end does not. An end below the start is taken as a wrap
// for 0xFFFFFF00 to 0x100, so 0x80 is inside, but not for 0x200 to 0x100. In that invalid range
// 0x50, below the end, and 0x300, past the start, give the message, while 0x150 between them gives
// -1 in silence.
TEST_F(GadrCompare, RangeCheck) {
  struct {
    int32_t mode;
    gadr v, s, e;
    int result;
    bool warns;
  } const rows[] = {
      {2, {5, 0}, {0x10, 0}, {0x20, 0}, -1, false},
      {2, {0x10, 0}, {0x10, 0}, {0x20, 0}, 0, false},
      {2, {0x18, 0}, {0x10, 0}, {0x20, 0}, 0, false},
      {2, {0x20, 0}, {0x10, 0}, {0x20, 0}, 1, false},
      {2, {0x80, 0}, {0xFFFFFF00, 0}, {0x100, 0}, 0, false},  // wraps past the top
      {2, {0xFFFFFF80, 0}, {0xFFFFFF00, 0}, {0x100, 0}, 0, false},
      {2, {0x1000, 0}, {0xFFFFFF00, 0}, {0x100, 0}, -1, false},
      {2, {0x100, 0}, {0xFFFFFF00, 0}, {0x100, 0}, -1, false},
      {2, {0x150, 0}, {0x200, 0}, {0x100, 0}, -1, false},  // invalid range
      {2, {0x50, 0}, {0x200, 0}, {0x100, 0}, -1, true},
      {2, {0x300, 0}, {0x200, 0}, {0x100, 0}, 1, true},
      {1, {0x10018, 0}, {0x10, 0}, {0x20, 0}, 1, false},  // the segment counts
      {0, {0x10018, 0}, {0x10, 0}, {0x20, 0}, 0, false},
      {0, {0x80, 0}, {0xFF00, 0}, {0x100, 0}, 0, false},
      {0, {0x1000, 0}, {0xFF00, 0}, {0x100, 0}, -1, false},
      {0, {0x300, 0}, {0x200, 0}, {0x100, 0}, 1, true},
      {3, {0x80, 0}, {0, kOnes}, {0x100, 0}, 0, false},  // wraps past the top
      {3, {0x10, kOnes}, {0, kOnes}, {0x100, 0}, 0, false},
      {3, {0, 1}, {0, kOnes}, {0x100, 0}, -1, false},
      {3, {0, 6}, {0, 5}, {0, 4}, 1, true},  // invalid: no wrap below the top
      {3, {0, 3}, {0, 5}, {0, 4}, -1, true},
      {3, {0x10, 4}, {0, 5}, {0, 4}, -1, false},
      {3, {kOnes, 1}, {0, 1}, {0, 2}, 0, false},
      {3, {0, 2}, {0, 1}, {0, 2}, 1, false},
  };
  for (const auto &r : rows) {
    gadr_set_mode(r.mode);
    SCOPED_TRACE(std::to_string(r.mode) + " v " + std::to_string(gadr_to_u64(&r.v)));
    EXPECT_EQ(gadr_range_check(&r.v, &r.s, &r.e), r.result);
    // Taken before the predicates below run, as they may give the message again; the take() that
    // closes the row drops theirs.
    EXPECT_EQ(take(), r.warns ? kInvalidRange : "");
    EXPECT_EQ(gadr_in_range(&r.v, &r.s, &r.e), r.result == 0);
    EXPECT_EQ(gadr_below_range(&r.v, &r.s, &r.e), r.result == -1);
    EXPECT_EQ(gadr_above_range(&r.v, &r.s, &r.e), r.result == 1);
    take();
  }
}

TEST_F(GadrCompare, RangeCheckWithNumbersAndLengths) {
  // 32-bit start and end.
  gadr_set_mode(GADR_MODE_16BIT);
  gadr v{0x10015, 0};
  EXPECT_EQ(gadr_range_check_u32(&v, 0x30010, 0x30020), 0);  // low 16 bits of all three
  gadr_set_mode(GADR_MODE_32BIT);
  v = {5, 1};
  EXPECT_EQ(gadr_range_check_u32(&v, 0, 0x10), 0);
  gadr_set_mode(GADR_MODE_64BIT);
  EXPECT_EQ(gadr_range_check_u32(&v, 0, 0x10), 1);  // above every 32-bit range
  v = {5, 0};
  EXPECT_EQ(gadr_range_check_u32(&v, 0, 0x10), 0);

  // Start address and 32-bit length.
  gadr s{0xFFF0, 0};
  // 0xFFF0 + 0x20 is 0x10010, which mode 0 cuts to 0x10. The range then runs over the top: 5 is
  // inside, and 0x100 lies in the gap between end and start.
  gadr_set_mode(GADR_MODE_16BIT);
  v = {0x5, 0};
  EXPECT_EQ(gadr_range_check_len(&v, &s, 0x20), 0);  // the end wraps at 2^16
  v = {0x100, 0};
  EXPECT_EQ(gadr_range_check_len(&v, &s, 0x20), -1);
  s = {0xFFFFFFF0, 0};
  v = {5, 0};
  gadr_set_mode(GADR_MODE_32BIT);
  EXPECT_EQ(gadr_range_check_len(&v, &s, 0x20), 0);
  gadr_set_mode(GADR_MODE_64BIT);
  EXPECT_EQ(gadr_range_check_len(&v, &s, 0x20), -1);  // the end carries into high
  v = {5, 1};
  EXPECT_EQ(gadr_range_check_len(&v, &s, 0x20), 0);
  s = {0x10, 0};
  v = {0x20, 0};
  // 0x10 - 0x10 puts the end at 0, below the start, so the range is invalid and 0x20 is above it.
  // Without the sign extension the end would be 0x100000000 and 0x20 would be inside.
  EXPECT_EQ(gadr_range_check_len(&v, &s, -0x10), 1);  // a negative length is sign-extended
  EXPECT_EQ(take(), kInvalidRange);

  // Start address and 64-bit length.
  s = {0, 0};
  v = {kOnes, 0};
  EXPECT_EQ(gadr_range_check_len64(&v, &s, 0x100000000ull), 0);
  gadr_set_mode(GADR_MODE_32BIT);
  s = {0x10, 0};
  v = {0x18, 0};
  EXPECT_EQ(gadr_range_check_len64(&v, &s, 0x100000010ull), 0);  // low 32 bits of the length
  gadr_set_mode(GADR_MODE_16BIT);
  s = {0xFFF0, 0};
  v = {0x5, 0};
  EXPECT_EQ(gadr_range_check_len64(&v, &s, 0x20), 0);

  // 32-bit start and length.
  gadr_set_mode(GADR_MODE_64BIT);
  v = {5, 1};
  // In 64-bit mode both readings of the end are accepted: 0x100000010 covers {5, 1} here, and its
  // low half 0x10 covers the plain 5 below.
  EXPECT_EQ(gadr_range_check_u32_len(&v, 0xFFFFFFF0, 0x20), 0);  // 64-bit end
  v = {5, 0};
  EXPECT_EQ(gadr_range_check_u32_len(&v, 0xFFFFFFF0, 0x20), 0);  // 32-bit end, wrapped
  gadr_set_mode(GADR_MODE_16BIT);
  v = {0x10005, 0};
  EXPECT_EQ(gadr_range_check_u32_len(&v, 0xFFF0, 0x20), 0);
  v = {0x10100, 0};
  EXPECT_EQ(gadr_range_check_u32_len(&v, 0xFFF0, 0x20), -1);
  EXPECT_EQ(take(), "");
}

}  // namespace
