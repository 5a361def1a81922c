/*
 * Runs the in-place sort, the stable sort and the binary search over arrays of different element
 * sizes, orders and lengths. Comparers take a context pointer first, which some tests use to count
 * calls, and an optional swap function replaces the built-in exchange. Plain sorts are checked
 * against std::sort or by comparing neighbours. Stability is checked with a sequence number that
 * the comparer never looks at.
 */
#include "shared/gen_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Compares instead of subtracting, because random inputs span the whole int range and a difference
// could overflow.
int compare_ints(void *, const void *a, const void *b) {
  int x = *static_cast<const int *>(a), y = *static_cast<const int *>(b);
  return x < y ? -1 : x > y;
}

// A record of odd size, so the default exchange goes byte by byte.
struct Odd {
  unsigned char key;
  unsigned char tag[2];
};
static_assert(sizeof(Odd) == 3, "odd record size");

// Both keys are promoted to int, so the difference lies between -255 and 255 and cannot overflow.
int compare_odd(void *, const void *a, const void *b) {
  return static_cast<const Odd *>(a)->key - static_cast<const Odd *>(b)->key;
}

// seq is the position in the input. The comparer ignores it, so among equal keys it shows whether
// the order was kept.
struct Keyed {
  int key;
  int seq;
};

// A non-null context must point to an int, which counts the calls. Subtraction is enough here
// because the tests use keys from 0 to 9 only.
int compare_keyed(void *context, const void *a, const void *b) {
  if (context) ++*static_cast<int *>(context);
  return static_cast<const Keyed *>(a)->key - static_cast<const Keyed *>(b)->key;
}

// The assertion returns before swapping if the sort passes a size other than one whole record.
void swap_keyed(void *a, void *b, size_t size) {
  ASSERT_EQ(size, sizeof(Keyed));
  std::swap(*static_cast<Keyed *>(a), *static_cast<Keyed *>(b));
}

enum class Shape { kRandom, kSorted, kReversed, kEqual, kFewKeys, kOrganPipe };

// The same shape, size and seed give the same data on each run. Random values are cast from 32
// unsigned bits, so about half are negative. The organ pipe climbs and then falls: for n = 6 it is
// 0, 1, 2, 3, 2, 1.
std::vector<int> make(Shape shape, size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<int> v(n);
  for (size_t i = 0; i < n; ++i) {
    int k = static_cast<int>(i);
    switch (shape) {
      case Shape::kRandom: v[i] = static_cast<int>(rng()); break;
      case Shape::kSorted: v[i] = k; break;
      case Shape::kReversed: v[i] = -k; break;
      case Shape::kEqual: v[i] = 7; break;
      case Shape::kFewKeys: v[i] = static_cast<int>(rng() % 3); break;
      case Shape::kOrganPipe: v[i] = i < n / 2 ? k : static_cast<int>(n) - k; break;
    }
  }
  return v;
}

// Besides the empty and one-element arrays, the sizes come in neighbouring groups such as 5 to 7,
// 35 to 37 and 64 to 65, so a change of method near one of them is run on both sides.
constexpr size_t kSizes[] = {0, 1, 2, 3, 5, 6, 7, 35, 36, 37, 64, 65, 100, 1000, 5000};
constexpr Shape kShapes[] = {Shape::kRandom,  Shape::kSorted,  Shape::kReversed,
                             Shape::kEqual,   Shape::kFewKeys, Shape::kOrganPipe};

}  // namespace

TEST(GenSort, SortsEveryShapeAndSize) {
  for (Shape shape : kShapes)
    for (size_t n : kSizes) {
      std::vector<int> v = make(shape, n, static_cast<unsigned>(n));
      std::vector<int> want = v;
      std::sort(want.begin(), want.end());
      gen_sort(nullptr, v.data(), n, sizeof(int), compare_ints, nullptr);
      EXPECT_EQ(v, want) << "shape " << static_cast<int>(shape) << " n " << n;
    }
}

TEST(GenSort, OddSizedElementsMoveWhole) {
  std::mt19937 rng(1);
  std::vector<Odd> v(300);
  // Both tags are computed from the key, so a record that got bytes from another one is noticed:
  // key 0x10 goes with 0x4a and 0x11. With 300 records and 256 possible keys some keys must
  // repeat, hence the check for not greater below.
  for (Odd &o : v) {
    o.key = static_cast<unsigned char>(rng());
    o.tag[0] = static_cast<unsigned char>(o.key ^ 0x5a);
    o.tag[1] = static_cast<unsigned char>(o.key + 1);
  }
  gen_sort(nullptr, v.data(), v.size(), sizeof(Odd), compare_odd, nullptr);
  for (size_t i = 0; i < v.size(); ++i) {
    if (i) {
      EXPECT_LE(v[i - 1].key, v[i].key);
    }
    EXPECT_EQ(v[i].tag[0], static_cast<unsigned char>(v[i].key ^ 0x5a));
    EXPECT_EQ(v[i].tag[1], static_cast<unsigned char>(v[i].key + 1));
  }
}

TEST(GenSort, StableSortKeepsInputOrderOfEqualKeys) {
  // 64 positions fit on the stack, 65 and more are allocated.
  for (size_t n : {2, 6, 36, 64, 65, 1000}) {
    for (GenSwapFn swap : {static_cast<GenSwapFn>(nullptr), swap_keyed}) {
      std::mt19937 rng(static_cast<unsigned>(n));
      std::vector<Keyed> v(n);
      // Only four keys exist, so from five elements on there must be ties.
      for (size_t i = 0; i < n; ++i) v[i] = {static_cast<int>(rng() % 4), static_cast<int>(i)};
      int comparisons = 0;
      gen_stable_sort(&comparisons, v.data(), n, sizeof(Keyed), compare_keyed, swap);
      // A count above zero shows that the context pointer reached the comparer.
      EXPECT_GT(comparisons, 0);
      for (size_t i = 1; i < n; ++i) {
        ASSERT_LE(v[i - 1].key, v[i].key) << n;
        if (v[i - 1].key == v[i].key) {
          ASSERT_LT(v[i - 1].seq, v[i].seq) << n;
        }
      }
    }
  }
}

TEST(GenSort, CallerSwapAndContextAreUsed) {
  std::vector<Keyed> v = {{3, 0}, {1, 1}, {2, 2}, {0, 3}, {5, 4}, {4, 5}, {9, 6}};
  int comparisons = 0;
  gen_sort(&comparisons, v.data(), v.size(), sizeof(Keyed), compare_keyed, swap_keyed);
  EXPECT_GT(comparisons, 0);
  // The seven keys are all different, so the order must be strict.
  for (size_t i = 1; i < v.size(); ++i) EXPECT_LT(v[i - 1].key, v[i].key);
}

// Three elements equal 3 and the search may return whichever it meets, so only the value found is
// checked, not its position.
TEST(GenSort, BinarySearch) {
  const int sorted[] = {1, 3, 3, 3, 5, 8, 13};
  struct Case {
    int key;
    bool found;
  } cases[] = {{0, false}, {1, true}, {3, true}, {4, false}, {13, true}, {14, false}};
  for (const Case &c : cases) {
    const int *hit = static_cast<const int *>(
        gen_bsearch(nullptr, &c.key, sorted, 7, sizeof(int), compare_ints));
    if (c.found) {
      ASSERT_NE(hit, nullptr) << c.key;
      EXPECT_EQ(*hit, c.key);
    } else {
      EXPECT_EQ(hit, nullptr) << c.key;
    }
  }
  int key = 1;
  // The key 1 is the first element, but with a count of 0 the array must not be looked at.
  EXPECT_EQ(gen_bsearch(nullptr, &key, sorted, 0, sizeof(int), compare_ints), nullptr);
}

TEST(GenSort, StringPointers) {
  // The order is by unsigned byte: 'Z' comes before the small letters and 0xE9 after them. A null
  // pointer is allowed as an element and ranks with the empty string.
  const char *words[] = {"pear", nullptr, "apple", "\xe9t\xe9", "", "apples", "Zebra"};
  gen_sort(nullptr, words, 7, sizeof(char *), gen_compare_string_pointers, nullptr);
  // The null and the empty string tie, so their order is free.
  EXPECT_TRUE((!words[0] && !*words[1]) || (!*words[0] && !words[1]));
  const char *rest[] = {"Zebra", "apple", "apples", "pear", "\xe9t\xe9"};
  for (int i = 0; i < 5; ++i) EXPECT_STREQ(words[i + 2], rest[i]);

  // The elements are pointers, so the key is passed as the address of a pointer too. "apples"
  // lands at index 4, after the two tied entries, "Zebra" and "apple".
  const char *key = "apples";
  const char *const *hit = static_cast<const char *const *>(
      gen_bsearch(nullptr, &key, words, 7, sizeof(char *), gen_compare_string_pointers));
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit, &words[4]);
}
