/*
 * Sorts arrays in place with a quicksort that keeps its pending ranges on a fixed stack, and
 * searches sorted arrays by halving. Both public sorts fill an operations struct and pass it to
 * sort_range(), which picks a pivot, partitions around it and leaves ranges of up to five elements
 * to exchange_sort(). The stable variant differs only in its operations: they break ties by input
 * position and move those positions along with the elements.
 */
#include "shared/gen_sort.h"

#include <cstdint>
#include <cstring>

#include "shared/gen_mem.h"
#include "shared/gen_string.h"

namespace {

// Up to this many elements the stable sort keeps their input positions on
// the stack.
constexpr size_t kStackPositions = 64;
// Ranges of at most this many elements are sorted by exchange.
constexpr size_t kExchangeSortMax = 5;
// From this many elements on, each pivot candidate is itself a median of three.
constexpr size_t kNintherMin = 36;
// The larger part is the one pushed, so pending ranges never exceed log2 of
// the element count.
constexpr int kRangeStack = 64;

// size must be a multiple of 4, or the last step would run past both elements; default_swap()
// checks this.
void swap_words(void *a, void *b, size_t size) {
  char *p = static_cast<char *>(a);
  char *q = static_cast<char *>(b);
  for (size_t i = 0; i < size; i += 4) {
    uint32_t x, y;
    std::memcpy(&x, p + i, 4);
    std::memcpy(&y, q + i, 4);
    std::memcpy(p + i, &y, 4);
    std::memcpy(q + i, &x, 4);
  }
}

void swap_bytes(void *a, void *b, size_t size) {
  unsigned char *p = static_cast<unsigned char *>(a);
  unsigned char *q = static_cast<unsigned char *>(b);
  for (size_t i = 0; i < size; ++i) {
    unsigned char t = p[i];
    p[i] = q[i];
    q[i] = t;
  }
}

void default_swap(void *a, void *b, size_t size) {
  // A low bit set in either address or in the size survives the OR: size 12 at addresses 16 and 28
  // goes by words, size 6 goes by bytes since 6 & 3 is 2.
  if (((reinterpret_cast<uintptr_t>(a) | reinterpret_cast<uintptr_t>(b) | size) & 3) == 0)
    swap_words(a, b, size);
  else
    swap_bytes(a, b, size);
}

// The caller's comparison and exchange as they stand.
struct PlainOps {
  void *context;
  size_t size;
  GenCompareFn compare;
  GenSwapFn swap;

  int cmp(const char *a, const char *b) const { return compare(context, a, b); }
  void exchange(char *a, char *b) const { swap(a, b, size); }
};

// Each element paired with its input position: ties are decided by the
// positions, and every exchange carries the positions along.
struct StableOps {
  PlainOps plain;
  const char *base;
  uint32_t *positions;

  // p must be the start of an element, and base the start of the whole array, not of the range
  // being sorted; otherwise the positions of other elements would be read.
  size_t index(const char *p) const { return static_cast<size_t>(p - base) / plain.size; }
  int cmp(const char *a, const char *b) const {
    int r = plain.cmp(a, b);
    if (r != 0) return r;
    uint32_t pa = positions[index(a)], pb = positions[index(b)];
    return pa < pb ? -1 : pa > pb ? 1 : 0;
  }
  void exchange(char *a, char *b) const {
    plain.exchange(a, b);
    uint32_t &pa = positions[index(a)];
    uint32_t &pb = positions[index(b)];
    uint32_t t = pa;
    pa = pb;
    pb = t;
  }
};

// Answers an address and moves nothing. Values 3, 1, 2 take the first branch, where 1 < 2 and 3 >
// 2 leave c, the 2.
template <class Ops>
char *median_of_three(const Ops &ops, char *a, char *b, char *c) {
  if (ops.cmp(a, b) > 0) {
    if (ops.cmp(b, c) >= 0) return b;
    return ops.cmp(a, c) <= 0 ? a : c;
  }
  if (ops.cmp(b, c) <= 0) return b;
  return ops.cmp(a, c) <= 0 ? c : a;
}

// After pass i, slot i holds the smallest of the elements from i on. The bound i + 1 < n also
// holds up for n = 0, where n - 1 would wrap around.
template <class Ops>
void exchange_sort(const Ops &ops, char *lo, size_t n, size_t size) {
  for (size_t i = 0; i + 1 < n; ++i)
    for (size_t j = i + 1; j < n; ++j) {
      char *a = lo + i * size, *b = lo + j * size;
      if (ops.cmp(a, b) > 0) ops.exchange(a, b);
    }
}

template <class Ops>
char *choose_pivot(const Ops &ops, char *lo, size_t n, size_t size) {
  char *first = lo;
  char *middle = lo + (n % 2 ? (n + 1) / 2 : n / 2) * size;
  char *last = lo + (n - 1) * size;
  // With 36 elements s spans 4 of them, so the candidates come from positions 0, 4, 8, then 14,
  // 18, 22, then 27, 31, 35.
  if (n >= kNintherMin) {
    size_t s = (n / 8) * size;
    first = median_of_three(ops, first, first + s, first + 2 * s);
    middle = median_of_three(ops, middle - s, middle, middle + s);
    last = median_of_three(ops, last - 2 * s, last - s, last);
  }
  return median_of_three(ops, first, middle, last);
}

// Answers the pivot's final place. The pivot is followed by address as
// exchanges move it.
template <class Ops>
char *partition(const Ops &ops, char *lo, char *hi, char *p, size_t size) {
  // Elements before i order no later than the pivot, those after j no earlier, and p lies between
  // them, which stops both scans. With pivot 4, 4 1 6 3 2 5 becomes 2 1 6 3 4 5, then 2 1 4 3 6 5,
  // then 2 1 3 4 6 5.
  char *i = lo;
  char *j = hi - size;
  while (i < j) {
    while (i < p && ops.cmp(i, p) <= 0) i += size;
    while (p < j && ops.cmp(p, j) <= 0) j -= size;
    if (i == j) break;
    ops.exchange(i, j);
    // The exchange has put the pivot at the other end, so p follows it there and that end stays;
    // only the end that received the other element moves on.
    if (i == p) {
      p = j;
      i += size;
    } else if (j == p) {
      p = i;
      j -= size;
    } else {
      i += size;
      j -= size;
    }
  }
  return p;
}

template <class Ops>
void sort_range(const Ops &ops, char *base, size_t count, size_t size) {
  struct Range {
    char *lo, *hi;
  } stack[kRangeStack];
  int depth = 0;
  char *lo = base;
  char *hi = base + count * size;
  for (;;) {
    size_t n = static_cast<size_t>(hi - lo) / size;
    if (n > kExchangeSortMax) {
      char *p = partition(ops, lo, hi, choose_pivot(ops, lo, n, size), size);
      size_t left = static_cast<size_t>(p - lo) / size;
      size_t right = n - left - 1;
      char *right_lo = p + size;
      if (left >= 2 && right >= 1) {
        // With 20 elements and the pivot at 12, the left 12 are pushed and the right 7 are sorted
        // next. Going on with the smaller part keeps the stack within its bound.
        if (right - 1 >= left) {
          stack[depth++] = {right_lo, hi};
          hi = p;
        } else {
          stack[depth++] = {lo, p};
          lo = right_lo;
        }
        continue;
      }
      if (left >= 2) {
        hi = p;
        continue;
      }
      if (right >= 1) {
        lo = right_lo;
        continue;
      }
    } else {
      exchange_sort(ops, lo, n, size);
    }
    if (depth == 0) return;
    --depth;
    lo = stack[depth].lo;
    hi = stack[depth].hi;
  }
}

}  // namespace

void gen_sort(void *context, void *base, size_t count, size_t size, GenCompareFn compare,
              GenSwapFn swap) {
  // An empty array returns before base is used. size must not be 0, because sort_range() divides
  // by it.
  if (count == 0) return;
  PlainOps ops{context, size, compare, swap ? swap : default_swap};
  sort_range(ops, static_cast<char *>(base), count, size);
}

void gen_stable_sort(void *context, void *base, size_t count, size_t size,
                     GenCompareFn compare, GenSwapFn swap) {
  if (count == 0) return;
  uint32_t on_stack[kStackPositions];
  uint32_t *positions = on_stack;
  if (count > kStackPositions)
    positions = static_cast<uint32_t *>(gen_alloc_hook(count, sizeof(uint32_t)));
  for (size_t i = 0; i < count; ++i) positions[i] = static_cast<uint32_t>(i);
  // A caller's swap exchanges the elements alone, as StableOps moves the positions itself.
  StableOps ops{{context, size, compare, swap ? swap : default_swap},
                static_cast<const char *>(base), positions};
  sort_range(ops, static_cast<char *>(base), count, size);
  if (positions != on_stack) gen_free_hook(positions);
}

void *gen_bsearch(void *context, const void *key, const void *base, size_t count, size_t size,
                  GenCompareFn compare) {
  const char *lo = static_cast<const char *>(base);
  while (count > 0) {
    size_t half = count / 2;
    const char *probe = lo + half * size;
    int r = compare(context, key, probe);
    if (r == 0) return const_cast<char *>(probe);
    // The probe is ruled out either way: of 7 elements it is number 3 from 0, leaving 3 below it
    // or 7 - 4 = 3 above.
    if (r < 0) {
      count = half;
    } else {
      lo = probe + size;
      count -= half + 1;
    }
  }
  return nullptr;
}

int gen_compare_string_pointers(void *, const void *a, const void *b) {
  return gen_strcmp_null(*static_cast<const char *const *>(a), *static_cast<const char *const *>(b));
}
