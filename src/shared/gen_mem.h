// Memory of the whole runtime: three replaceable allocation hooks whose
// defaults never return null for a real request (exhaustion ends the program
// with status 3), allocation helpers, the scratch-buffer ring, string vectors
// and the assertion routines.
#pragma once

#include <cstddef>
#include <cstdint>

typedef void *(*GenAllocHook)(size_t count, size_t size);
typedef void *(*GenReallocHook)(void *p, int64_t size);
typedef void (*GenFreeHook)(void *p);

extern GenAllocHook gen_alloc_hook;      // default gen_calloc
extern GenReallocHook gen_realloc_hook;  // default gen_realloc
extern GenFreeHook gen_free_hook;        // default gen_free

// Called with a tag ("OUT_OF_MEM", "PERROR_EXIT", "GEN_ASSERT", "ASSERT")
// just before the library ends the program on a failure.
extern int (*gen_diag_hook)(const char *tag, int arg);
// Called with a null record before an assertion ends the program.
extern void (*gen_assert_failure_hook)(void *record, const char *text);

void *gen_calloc(size_t count, size_t size);
void *gen_realloc(void *p, int64_t size);
void gen_free(void *p);
void gen_free_nothing(void *p);  // the free hook while the program exits
void *gen_reallocarray(void *p, size_t count, size_t size);
void gen_freep(void **pp);
void *gen_memdup(const void *p, size_t n);
char *gen_strdup(const char *s);
char *gen_strndup(const char *s, int64_t n);
char *gen_strcat_alloc(const char *a, const char *b);
void gen_out_of_memory(size_t size);

void *gen_scratch_buffer(int slots, size_t size);
void *gen_scratch_buffer_zeroed(int slots, size_t size);
char *gen_scratch_strdup(int slots, const char *s);

void gen_assert(int cond, const char *expr_text, const char *file, int line, int tag);
void gen_assertf(int cond, const char *fmt, ...);
void gen_assert_message(const char *fmt, ...);

#define GEN_ASSERT(cond) gen_assert((cond) ? 1 : 0, #cond, __FILE__, __LINE__, 0)
