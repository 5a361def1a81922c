/*
 * Tables of worked cases run the address arithmetic in modes 0 to 3 (16bit, 16bit_16seg, 32bit,
 * 64bit) and compare both halves of each result. Addresses are written as low, then high. The mode
 * is shared state that the operations read themselves, so each case sets it before calling. One
 * row usually drives several forms of an operation, which pins down where the in-place,
 * three-operand and value-returning forms agree and where they differ in keeping the segment or
 * high.
 */
#include "services/flash/gadr/gadr_arith.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "services/flash/gadr/tests/gadr_messages.h"

namespace {

using GadrArith = gadr_test::GadrFixture;

constexpr uint32_t kOnes = 0xFFFFFFFFu;
// Compared as a whole, so any rewording of the library's warning fails the Alignment test.
constexpr char kAlignWarning[] = "4:gadr_align_up: expected alignment to be power of 2";

// The expectations do not stop the test, so a wrong low half still lets high and the later rows be
// checked. The text in what identifies the row, since a failure is located in this helper.
void expect_gadr(const gadr &got, const gadr &want, const std::string &what) {
  EXPECT_EQ(got.low, want.low) << what;
  EXPECT_EQ(got.high, want.high) << what;
}

TEST_F(GadrArith, AddressWithAddress) {
  // In the narrow modes add and sub clear high, while add_to keeps it and sub_from clears it. Mode
  // 0 shows this: offsets 0xFFFF + 2 wrap to 1, giving {1, 0} from add but {0x10001, 7} from
  // add_to. In mode 1 add sums the segments (1 + 2 = 3), yet add_to leaves the segment at 1. Mode
  // 3 carries: 0xFFFFFFFF + 2 leaves low 1 and high 3 + 5 + 1 = 9.
  struct {
    int32_t mode;
    gadr a, b;
    gadr add, sub, add_to, sub_from;
  } const rows[] = {
      {0, {0x1FFFF, 7}, {0x20002, 9}, {0x1, 0}, {0xFFFD, 0}, {0x10001, 7}, {0xFFFD, 0}},
      // Segment and offset wrap separately.
      {1, {0x1FFFF, 7}, {0x1, 0}, {0x10000, 0}, {0x1FFFE, 0}, {0x10000, 7}, {0x1FFFE, 0}},
      {1, {0x10000, 0}, {0x20000, 0}, {0x30000, 0}, {0xFFFF0000, 0}, {0x10000, 0}, {0xFFFF0000, 0}},
      {2, {kOnes, 3}, {2, 5}, {1, 0}, {0xFFFFFFFD, 0}, {1, 3}, {0xFFFFFFFD, 0}},
      {3, {kOnes, 3}, {2, 5}, {1, 9}, {0xFFFFFFFD, 0xFFFFFFFE}, {1, 9}, {0xFFFFFFFD, 0xFFFFFFFE}},
  };
  for (const auto &r : rows) {
    gadr_set_mode(r.mode);
    const std::string m = "mode " + std::to_string(r.mode);
    // Starting from non-zero halves shows that the operation writes high itself where 0 is
    // expected.
    gadr dst{7, 7};
    gadr_add(&dst, &r.a, &r.b);
    expect_gadr(dst, r.add, m + " add");
    gadr_sub(&dst, &r.a, &r.b);
    expect_gadr(dst, r.sub, m + " sub");
    gadr x = r.a;
    gadr_add(&x, &x, &r.b);  // dst may be an operand
    expect_gadr(x, r.add, m + " add into a");
    x = r.a;
    gadr_add_to(&x, &r.b);
    expect_gadr(x, r.add_to, m + " add_to");
    x = r.a;
    gadr_sub_from(&x, &r.b);
    expect_gadr(x, r.sub_from, m + " sub_from");
    // The value-returning forms follow the in-place columns, so they keep or clear segment and
    // high as those do.
    expect_gadr(gadr_plus(&r.a, &r.b), r.add_to, m + " plus");
    expect_gadr(gadr_minus(&r.a, &r.b), r.sub_from, m + " minus");
  }
}

TEST_F(GadrArith, AddressWithSignedOffset) {
  // Unlike sub_from, subtracting an offset in place keeps segment and high. Adding -1 to {0, 1}
  // shows the widths: mode 2 wraps low to all ones without borrowing from high, while mode 3
  // borrows and ends with high 0.
  struct {
    int32_t mode;
    gadr a;
    int32_t n;
    gadr add, sub, add_to, sub_from;
  } const rows[] = {
      {0, {0x3FFFF, 7}, 1, {0, 0}, {0xFFFE, 0}, {0x30000, 7}, {0x3FFFE, 7}},
      {1, {0x3FFFF, 7}, 1, {0x30000, 0}, {0x3FFFE, 0}, {0x30000, 7}, {0x3FFFE, 7}},
      {2, {kOnes, 7}, 1, {0, 0}, {0xFFFFFFFE, 0}, {0, 7}, {0xFFFFFFFE, 7}},
      {2, {0, 1}, -1, {kOnes, 0}, {1, 0}, {kOnes, 1}, {1, 1}},
      {3, {kOnes, 7}, 1, {0, 8}, {0xFFFFFFFE, 7}, {0, 8}, {0xFFFFFFFE, 7}},
      {3, {0, 1}, -1, {kOnes, 0}, {1, 1}, {kOnes, 0}, {1, 1}},  // sign-extended
  };
  for (const auto &r : rows) {
    gadr_set_mode(r.mode);
    const std::string m = "mode " + std::to_string(r.mode) + " n " + std::to_string(r.n);
    // Widening through int64_t turns -1 into 64 one bits, so the u64 forms must give the same
    // columns as the signed offsets. Zero-extension would break the last row.
    const uint64_t wide = static_cast<uint64_t>(static_cast<int64_t>(r.n));
    gadr dst{7, 7};
    gadr_add_offset(&dst, &r.a, r.n);
    expect_gadr(dst, r.add, m + " add_offset");
    gadr_sub_offset(&dst, &r.a, r.n);
    expect_gadr(dst, r.sub, m + " sub_offset");
    gadr_add_u64(&dst, &r.a, wide);
    expect_gadr(dst, r.add, m + " add_u64");
    gadr_sub_u64(&dst, &r.a, wide);
    expect_gadr(dst, r.sub, m + " sub_u64");
    gadr x = r.a;
    gadr_add_offset_to(&x, r.n);
    expect_gadr(x, r.add_to, m + " add_offset_to");
    x = r.a;
    gadr_sub_offset_from(&x, r.n);
    expect_gadr(x, r.sub_from, m + " sub_offset_from");
    x = r.a;
    gadr_add_u64_to(&x, wide);
    expect_gadr(x, r.add_to, m + " add_u64_to");
    x = r.a;
    gadr_sub_u64_from(&x, wide);
    expect_gadr(x, r.sub_from, m + " sub_u64_from");
    expect_gadr(gadr_plus_int(&r.a, r.n), r.add_to, m + " plus_int");
    expect_gadr(gadr_minus_int(&r.a, r.n), r.sub_from, m + " minus_int");
  }
}

TEST_F(GadrArith, NumbersOfOtherWidths) {
  gadr a{0, 1};
  gadr_set_mode(GADR_MODE_64BIT);
  // A sign-extended n would act as -1 and give high 0 instead of 1.
  expect_gadr(gadr_plus_uint(&a, kOnes), {kOnes, 1}, "plus_uint zero-extends");
  expect_gadr(gadr_minus_uint(&a, 1), {kOnes, 0}, "minus_uint");
  gadr dst;
  gadr b{1, 0};
  gadr_add_u64(&dst, &b, 0x100000002ull);
  expect_gadr(dst, {3, 1}, "add_u64 64bit");
  gadr_set_mode(GADR_MODE_32BIT);
  gadr_add_u64(&dst, &b, 0x100000002ull);
  expect_gadr(dst, {3, 0}, "add_u64 32bit keeps the low 32 bits of n");

  // The long forms work on the 64-bit number whatever the mode.
  gadr_set_mode(GADR_MODE_16BIT);
  // An ordinary add of 1 in this mode would wrap the offset to 0x10000. The long form carries into
  // the segment and gives 0x20000, and subtracting 0x20000 borrows through both halves.
  gadr c{0x1FFFF, 0};
  expect_gadr(gadr_plus_long(&c, 1), {0x20000, 0}, "plus_long");
  expect_gadr(gadr_plus_long(&c, -0x20000), {kOnes, kOnes}, "plus_long negative");
  expect_gadr(gadr_plus_ulong(&c, 0x100000001ull), {0x20000, 1}, "plus_ulong");
  expect_gadr(gadr_minus_long(&c, 0x20000), {kOnes, kOnes}, "minus_long");
  gadr zero{0, 0};
  expect_gadr(gadr_minus_ulong(&zero, 1), {kOnes, kOnes}, "minus_ulong");

  // The increment works on a copy, so c still holds the old value to compare with.
  gadr d = c;
  expect_gadr(gadr_post_increment(&d), c, "post_increment answers the old value");
  expect_gadr(d, {0x10000, 0}, "post_increment wraps the offset");
  gadr_set_mode(GADR_MODE_32BIT);
  // Decrementing low 0 wraps to all ones and leaves high at 5, as mode 32bit does not borrow.
  gadr e{0, 5};
  expect_gadr(gadr_post_decrement(&e), {0, 5}, "post_decrement answers the old value");
  expect_gadr(e, {kOnes, 5}, "post_decrement");
}

TEST_F(GadrArith, Differences) {
  // The two results widen differently. In mode 0 offsets 5 - 0x10 give -11 in both, but in mode 2
  // 0 - 1 is -1 from gadr_diff and 0xFFFFFFFF from gadr_diff64, which zero-extends the 32-bit
  // difference there.
  struct {
    int32_t mode;
    gadr a, b;
    int32_t diff;
    int64_t diff64;
  } const rows[] = {
      {3, {2, 1}, {1, 0}, 1, 0x100000001ll},
      {0, {0x10005, 0}, {0x20010, 0}, -11, -11},
      {1, {0x10005, 0}, {0x30004, 0}, 1, 1},  // the segment difference is dropped
      {2, {0, 0}, {1, 0}, -1, 0xFFFFFFFFll},
      {3, {0, 0}, {1, 0}, -1, -1},
  };
  for (const auto &r : rows) {
    gadr_set_mode(r.mode);
    EXPECT_EQ(gadr_diff(&r.a, &r.b), r.diff) << r.mode;
    EXPECT_EQ(gadr_diff64(&r.a, &r.b), r.diff64) << r.mode;
  }
}

TEST_F(GadrArith, BitOperationsAndMasks) {
  gadr_set_mode(GADR_MODE_16BIT);  // bit operations ignore the mode
  gadr a{0x12345678, 0xF0F0F0F0}, b{0xFF00FF00, 0x0F0F0F0F};
  gadr x = a;
  gadr_and(&x, &b);
  expect_gadr(x, {0x12005600, 0}, "and");
  x = a;
  gadr_or(&x, &b);
  expect_gadr(x, {0xFF34FF78, kOnes}, "or");
  x = a;
  gadr_and_u32(&x, 0xFFFF);
  expect_gadr(x, {0x5678, 0xF0F0F0F0}, "and_u32");
  x = a;
  gadr_or_u32(&x, 0xF);
  expect_gadr(x, {0x1234567F, 0xF0F0F0F0}, "or_u32");
  expect_gadr(gadr_masked_u(&a, 0xFF00), {0x5600, 0xF0F0F0F0}, "masked_u");
  // -256 has the bits 0xFFFFFF00, so only the lowest byte of low is cleared and high is left
  // alone.
  expect_gadr(gadr_masked(&a, -256), {0x12345600, 0xF0F0F0F0}, "masked");
}

TEST_F(GadrArith, Scaling) {
  // In the 16-bit modes only the offset is scaled: 0x8001 * 2 wraps to 2 and the segment stays 2.
  // In mode 2 0x80000001 * 3 wraps to 0x80000003, and a factor above 1 clears high even when the
  // invalid low half is kept. Mode 3 shifts across both halves.
  struct {
    int32_t mode;
    gadr a;
    uint32_t factor;
    gadr up, down;
  } const rows[] = {
      {3, {0x80000000, 0}, 3, {0, 1}, {0x40000000, 0}},  // 3 acts as 2
      {3, {0x80000000, 0}, 4, {0, 2}, {0x20000000, 0}},
      {3, {kOnes, kOnes}, 2, {0xFFFFFFFE, kOnes}, {kOnes, 0x7FFFFFFF}},  // invalid values too
      {2, {kOnes, 5}, 2, {kOnes, 0}, {kOnes, 0}},
      {2, {0x80000001, 5}, 3, {0x80000003, 0}, {0x2AAAAAAB, 0}},
      {2, {kOnes, 5}, 1, {kOnes, 5}, {kOnes, 5}},  // a factor of 1 does nothing at all
      {2, {8, 5}, 0, {8, 5}, {8, 5}},
      {0, {0x2FFFF, 0}, 2, {0x2FFFF, 0}, {0x2FFFF, 0}},  // invalid: untouched
      {0, {0x28001, 1}, 2, {0x20002, 1}, {0x24000, 1}},
      {1, {0x28001, 0}, 3, {0x28003, 0}, {0x22AAB, 0}},
  };
  for (const auto &r : rows) {
    gadr_set_mode(r.mode);
    const std::string m = "mode " + std::to_string(r.mode) + " factor " + std::to_string(r.factor);
    gadr x = r.a;
    gadr_scale_up(&x, r.factor);
    expect_gadr(x, r.up, m + " up");
    x = r.a;
    gadr_scale_down(&x, r.factor);
    expect_gadr(x, r.down, m + " down");
  }
}

TEST_F(GadrArith, Shifts) {
  // A count of 40 is done in two steps, 30 and 10, and moves bit 0 to bit 8 of high. Very large
  // counts must still end at 0 in mode 3, where all ones are shifted like any number, while mode 2
  // keeps the invalid low half. In mode 2 a count of 32 gives 0, though a single 32-bit shift by
  // 32 would be undefined in C++.
  struct {
    int32_t mode;
    gadr a;
    int32_t n;
    gadr left, right;
  } const rows[] = {
      {3, {1, 0}, 40, {0, 0x100}, {0, 0}},
      {3, {0, 0x100}, 40, {0, 0}, {1, 0}},
      {3, {1, 1}, 0, {1, 1}, {1, 1}},
      {3, {1, 1}, -5, {1, 1}, {1, 1}},
      {3, {kOnes, kOnes}, 1000, {0, 0}, {0, 0}},
      {3, {kOnes, kOnes}, INT32_MAX, {0, 0}, {0, 0}},
      {2, {1, 0}, 31, {0x80000000, 0}, {0, 0}},
      {2, {1, 0}, 32, {0, 0}, {0, 0}},
      {2, {0x80000000, 0}, 31, {0, 0}, {1, 0}},
      {2, {kOnes, 5}, 200, {kOnes, 0}, {kOnes, 0}},
      {0, {0x10001, 0}, 15, {0x18000, 0}, {0x10000, 0}},
  };
  for (const auto &r : rows) {
    gadr_set_mode(r.mode);
    const std::string m = "mode " + std::to_string(r.mode) + " n " + std::to_string(r.n);
    gadr x = r.a;
    gadr_shift_left(&x, r.n);
    expect_gadr(x, r.left, m + " left");
    x = r.a;
    gadr_shift_right(&x, r.n);
    expect_gadr(x, r.right, m + " right");
    expect_gadr(gadr_shifted_left(&r.a, r.n), r.left, m + " shifted_left");
    expect_gadr(gadr_shifted_right(&r.a, r.n), r.right, m + " shifted_right");
  }
}

TEST_F(GadrArith, Alignment) {
  // For 0x300, which is no power of two, the directions follow different rules in mode 2: down
  // gives the true multiple 5 * 0x300 = 0xF00, while up masks 0x1300 to 0x1100. In the last row
  // the step 0xBFFFFFFF acts as -0x40000001, so 0x100000010 becomes 0xC000000F and masking leaves
  // 0x40000000.
  struct {
    int32_t mode;
    gadr a;
    uint32_t m;
    gadr down, up;
    bool warns;
  } const rows[] = {
      {2, {0x1001, 0}, 0x1000, {0x1000, 0}, {0x2000, 0}, false},
      {2, {0x1001, 0}, 0x300, {0xF00, 0}, {0x1100, 0}, true},  // (0x1001 + 0x2FF) & ~0x2FF
      {2, {kOnes, 0}, 0x10, {kOnes, 0}, {kOnes, 0}, false},
      {2, {0x1001, 0}, 0, {0x1001, 0}, {0x1001, 0}, false},
      {0, {0x30011, 0}, 0x10, {0x30010, 0}, {0x30020, 0}, false},
      {0, {0x3FFF1, 0}, 0x10, {0x3FFF0, 0}, {0x30000, 0}, false},  // the offset wraps
      {3, {0xFFFFFFF1, 0}, 0x10, {0xFFFFFFF0, 0}, {0, 1}, false},
      // In mode 64bit the step up is a signed 32-bit offset.
      {3, {0x10, 1}, 0xC0000000, {0, 1}, {0x40000000, 0}, true},
  };
  for (const auto &r : rows) {
    gadr_set_mode(r.mode);
    const std::string m = "mode " + std::to_string(r.mode) + " m " + std::to_string(r.m);
    gadr x = r.a;
    gadr_align_down(&x, r.m);
    expect_gadr(x, r.down, m + " down");
    x = r.a;
    gadr_align_up(&x, r.m);
    expect_gadr(x, r.up, m + " up");
    // Read once after both calls, so for a factor that is no power of two the expected text is the
    // single warning of align_up.
    EXPECT_EQ(take(), r.warns ? kAlignWarning : "") << m;
  }
}

TEST_F(GadrArith, SignExtendAndAddsToValidAddresses) {
  gadr_set_mode(GADR_MODE_64BIT);
  // Only a meets both conditions, bit 31 set and high 0. b lacks the first and c the second, so
  // both must stay unchanged.
  gadr a{0x80000000, 0}, b{0x7FFFFFFF, 0}, c{0x80000000, 1};
  gadr_sign_extend(&a);
  gadr_sign_extend(&b);
  gadr_sign_extend(&c);
  expect_gadr(a, {0x80000000, kOnes}, "negative");
  expect_gadr(b, {0x7FFFFFFF, 0}, "positive");
  expect_gadr(c, {0x80000000, 1}, "high already set");
  gadr_set_mode(GADR_MODE_32BIT);
  gadr d{0x80000000, 0};
  gadr_sign_extend(&d);
  expect_gadr(d, {0x80000000, 0}, "32bit");

  // Without the validity test, adding 1 to the all-ones address would wrap it to 0 and make it
  // look valid. The valid address takes both steps: 0x10 + 1 + 2 = 0x13.
  gadr invalid{kOnes, 0}, valid{0x10, 0}, one{1, 0};
  gadr_add_to_valid(&invalid, &one);
  gadr_add_offset_to_valid(&invalid, 1);
  expect_gadr(invalid, {kOnes, 0}, "invalid stays");
  gadr_add_to_valid(&valid, &one);
  gadr_add_offset_to_valid(&valid, 2);
  expect_gadr(valid, {0x13, 0}, "valid moves");
}

}  // namespace
