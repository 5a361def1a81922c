// Generic sorting of arrays of fixed-size elements through a caller's
// comparison and exchange, in an unstable and a stable variant, with a
// binary search and a comparison for arrays of string pointers. Lists,
// string lists and the configuration classes sort through these.
#pragma once

#include <cstddef>

// Negative, 0 or positive as a orders before, with or after b.
typedef int (*GenCompareFn)(void *context, const void *a, const void *b);
// Exchanges the size bytes at a and b.
typedef void (*GenSwapFn)(void *a, void *b, size_t size);

// Sorts count elements of size bytes at base in place; equal elements may
// change their order. A null swap exchanges 32-bit words when both addresses
// and the size allow it, else bytes. Allocates nothing, recurses nowhere.
void gen_sort(void *context, void *base, size_t count, size_t size, GenCompareFn compare,
              GenSwapFn swap);

// As gen_sort, but equal elements keep their input order.
void gen_stable_sort(void *context, void *base, size_t count, size_t size,
                     GenCompareFn compare, GenSwapFn swap);

// Binary search of a sorted array; compare(context, key, element). Answers
// a matching element (any one of several equal ones) or null.
void *gen_bsearch(void *context, const void *key, const void *base, size_t count, size_t size,
                  GenCompareFn compare);

// For sorting arrays of string pointers: compares the strings that a and b
// point to, bytewise and unsigned, a null string counting as empty. The
// context is ignored.
int gen_compare_string_pointers(void *context, const void *a, const void *b);
