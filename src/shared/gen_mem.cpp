#include "shared/gen_mem.h"

#include <cstdlib>
#include <cstring>

#include "shared/genout.h"
#include "shared/platform/plat_io.h"

namespace {

constexpr char kOverflowFormat[] = "Attempt to allocate %#zx * %#zx bytes\n";
constexpr char kOutOfMemoryHead[] = "fatal: Out of memory (0x";
constexpr char kOutOfMemoryTail[] = " bytes requested)\n";

int no_diagnostics(const char *, int) { return 0; }

void clear_failure_record(void *record, const char *) {
  if (record) std::memset(record, 0, sizeof(uint64_t));
}

bool product_overflows(size_t count, size_t size, size_t *product) {
  return __builtin_mul_overflow(count, size, product);
}

void write_raw(const char *text, size_t n) { (void)plat_write_stderr(text, n); }

}  // namespace

GenAllocHook gen_alloc_hook = gen_calloc;
GenReallocHook gen_realloc_hook = gen_realloc;
GenFreeHook gen_free_hook = gen_free;
int (*gen_diag_hook)(const char *tag, int arg) = no_diagnostics;
void (*gen_assert_failure_hook)(void *record, const char *text) = clear_failure_record;

void *gen_calloc(size_t count, size_t size) {
  if (count == 0) return nullptr;
  size_t total;
  if (product_overflows(count, size, &total)) {
    gen_fatal(3, kOverflowFormat, count, size);
    return nullptr;
  }
  // A request for no bytes still gets a block of its own, as callers free it.
  void *p = total ? std::calloc(count, size) : std::calloc(1, 1);
  if (!p) gen_out_of_memory(total);
  return p;
}

void *gen_realloc(void *p, int64_t size) {
  if (size <= 0) {
    gen_free_hook(p);
    return nullptr;
  }
  if (!p) return gen_alloc_hook(1, static_cast<size_t>(size));
  void *q = std::realloc(p, static_cast<size_t>(size));
  if (!q) gen_out_of_memory(static_cast<size_t>(size));
  return q;
}

void gen_free(void *p) { std::free(p); }

void gen_free_nothing(void *) {}

// A product beyond what the hook's signed size can carry would arrive there
// as a negative size, which frees the caller's block; it is an allocation
// that cannot be satisfied instead, and the block stays the caller's.
void *gen_reallocarray(void *p, size_t count, size_t size) {
  size_t total;
  if (product_overflows(count, size, &total) || total > static_cast<size_t>(INT64_MAX)) {
    gen_fatal(3, kOverflowFormat, count, size);
    return nullptr;
  }
  return gen_realloc_hook(p, static_cast<int64_t>(total));
}

void gen_freep(void **pp) {
  if (!pp) return;
  gen_free_hook(*pp);
  *pp = nullptr;
}

void *gen_memdup(const void *p, size_t n) {
  if (!p) return nullptr;
  void *copy = gen_alloc_hook(1, n);
  if (copy && n) std::memcpy(copy, p, n);
  return copy;
}

char *gen_strdup(const char *s) {
  if (!s) return nullptr;
  size_t n = std::strlen(s) + 1;
  char *copy = static_cast<char *>(gen_alloc_hook(n, 1));
  if (copy) std::memcpy(copy, s, n);
  return copy;
}

char *gen_strndup(const char *s, int64_t n) {
  if (!s || n < 0) return nullptr;
  char *copy = static_cast<char *>(gen_alloc_hook(static_cast<size_t>(n) + 1, 1));
  if (copy) std::memcpy(copy, s, strnlen(s, static_cast<size_t>(n)));
  return copy;
}

char *gen_strcat_alloc(const char *a, const char *b) {
  if (!a || !*a) return gen_strdup(b);
  if (!b || !*b) return gen_strdup(a);
  size_t la = std::strlen(a);
  size_t lb = std::strlen(b);
  char *joined = static_cast<char *>(gen_alloc_hook(la + lb + 1, 1));
  if (!joined) return nullptr;
  std::memcpy(joined, a, la);
  std::memcpy(joined + la, b, lb + 1);
  return joined;
}

// Memory is gone, so nothing here may allocate or go through stdio: each
// piece is one raw write to the standard-error descriptor.
void gen_out_of_memory(size_t size) {
  const char *prog = gen_getprogname();
  if (prog) {
    write_raw(prog, std::strlen(prog));
    write_raw(": ", 2);
  }
  write_raw(kOutOfMemoryHead, sizeof kOutOfMemoryHead - 1);
  char digits[16];
  uint64_t v = size;
  for (int i = 15; i >= 0; --i, v >>= 4) digits[i] = "0123456789ABCDEF"[v & 0xf];
  write_raw(digits, sizeof digits);
  write_raw(kOutOfMemoryTail, sizeof kOutOfMemoryTail - 1);
  gen_diag_hook("OUT_OF_MEM", 0);
  gen_exit_hook(3);
}
