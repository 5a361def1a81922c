// Formatted output of the message module: to streams, into runtime-library
// strings and into strings from the allocate hook, all through the
// library's own engine.
#include <cstdlib>
#include <cstring>

#include "shared/gen_format.h"
#include "shared/gen_mem.h"
#include "shared/genout.h"

namespace {

constexpr char kNullFormat[] = "[%s]: Format was NULL (illegal).";
constexpr char kStr64NullBuffer[] = "gen_str64(): Buffer to fill is NULL";
constexpr char kStr64BadFormat[] = "gen_str64(): Unrecognized format character";

// Characters go to the stream in chunks: standard error is unbuffered and
// would otherwise cost one system call per character.
struct StreamSink {
  FILE *stream;
  int accepted = 0;
  bool failed = false;
  size_t pending = 0;
  char chunk[256];

  void flush() {
    if (pending == 0) return;
    // After one short write, later chunks are discarded, and accepted keeps counting only the
    // bytes fwrite took.
    size_t n = failed ? 0 : std::fwrite(chunk, 1, pending, stream);
    accepted += static_cast<int>(n);
    if (n < pending) failed = true;
    pending = 0;
  }
  static void put(int ch, void *context) {
    StreamSink *s = static_cast<StreamSink *>(context);
    s->chunk[s->pending++] = static_cast<char>(ch);
    // Emptying a full chunk at once guarantees a free byte for the next put.
    if (s->pending == sizeof s->chunk) s->flush();
  }
};

// The first kInline characters stay on the stack; the rest grow a heap area.
constexpr size_t kInline = 1024;
// The heap is used only once the inline area is full, so the text is always the inline part
// followed by the heap part. The sink does not free heap; its user does.
struct GrowingSink {
  char inline_area[kInline];
  size_t inline_count = 0;
  char *heap = nullptr;
  size_t heap_count = 0;
  size_t heap_capacity = 0;

  static void put(int ch, void *context) {
    GrowingSink *s = static_cast<GrowingSink *>(context);
    if (s->inline_count < kInline) {
      s->inline_area[s->inline_count++] = static_cast<char>(ch);
      return;
    }
    if (s->heap_count == s->heap_capacity) {
      // Capacity runs 0, 2, 6, 14, 30, so the number of reallocations grows only logarithmically
      // with the length.
      size_t grown = 2 * (s->heap_capacity + 1);
      char *heap = static_cast<char *>(gen_reallocarray(s->heap, grown, 1));
      if (!heap) return;  // only when a replaced exit hook let the failure return
      s->heap = heap;
      s->heap_capacity = grown;
    }
    s->heap[s->heap_count++] = static_cast<char>(ch);
  }
};

}  // namespace

int gen_vfprintf(FILE *stream, const char *fmt, va_list args) {
  if (!stream || !fmt) return -1;
  StreamSink sink;
  sink.stream = stream;
  va_list copy;
  // Formatting consumes a va_list, so a copy is used and the caller's args stay valid.
  va_copy(copy, args);
  gen_vformat(&sink, StreamSink::put, fmt, copy);
  va_end(copy);
  sink.flush();
  // Read after the final flush; this is the number of bytes the stream took, which can be less
  // than the formatted length.
  return sink.accepted;
}

int gen_fprintf(FILE *stream, const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  int n = gen_vfprintf(stream, fmt, args);
  va_end(args);
  return n;
}

int gen_print_stderr(const char *fmt, va_list args) {
  gen_vfprintf(stderr, fmt, args);
  // The result is that of fflush, 0 on success, not a character count.
  return std::fflush(stderr);
}

int gen_eprintf(const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  int result = gen_print_hook(fmt, args);
  va_end(args);
  return result;
}

char *gen_strdup_vprintf(const char *fmt, va_list args) {
  va_list counting;
  va_copy(counting, args);
  // A first pass without a sink only counts; the second writes. Each pass needs its own copy of
  // args. Five characters give n = 5 and a block of 6; a negative count is treated as empty text.
  int n = gen_vformat(nullptr, nullptr, fmt, counting);
  va_end(counting);
  if (n < 0) n = 0;
  size_t size = static_cast<size_t>(n) + 1;
  // Comes from malloc, not the allocate hook, so the caller must release it with free.
  char *text = static_cast<char *>(std::malloc(size));
  if (!text) {
    gen_out_of_memory(size);
    return nullptr;
  }
  va_list writing;
  va_copy(writing, args);
  gen_vsnprintf(text, size, fmt, writing);
  va_end(writing);
  return text;
}

char *gen_strdup_printf(const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  char *text = gen_strdup_vprintf(fmt, args);
  va_end(args);
  return text;
}

char *gen_vasprintf(const char *fmt, va_list args) {
  if (!fmt) {
    gen_error(kNullFormat, "gen_asprintf");
    return nullptr;
  }
  // Formats once into the sink, then allocates the exact size, instead of counting first as
  // gen_strdup_vprintf does.
  GrowingSink sink;
  va_list copy;
  va_copy(copy, args);
  gen_vformat(&sink, GrowingSink::put, fmt, copy);
  va_end(copy);
  char *text = static_cast<char *>(gen_alloc_hook(sink.inline_count + sink.heap_count + 1, 1));
  if (text) {
    std::memcpy(text, sink.inline_area, sink.inline_count);
    if (sink.heap_count) std::memcpy(text + sink.inline_count, sink.heap, sink.heap_count);
    text[sink.inline_count + sink.heap_count] = '\0';
  }
  // Also runs when the final allocation failed, so the overflow area does not leak.
  gen_free_hook(sink.heap);
  return text;
}

char *gen_asprintf(const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  char *text = gen_vasprintf(fmt, args);
  va_end(args);
  return text;
}

char *gen_str64(char *buf, int64_t value, char format) {
  if (!buf) {
    gen_fatal(1, kStr64NullBuffer);
    return buf;
  }
  // The longest text, "-9223372036854775808", takes 20 characters and a terminator. Digits are
  // produced lowest first, so the area is filled from its end.
  char digits[24];
  char *p = digits + sizeof digits;
  *--p = '\0';
  if (format == 'x') {
    // Unsigned, so the shift brings in zeros and the loop ends; -1 gives sixteen f's.
    uint64_t v = static_cast<uint64_t>(value);
    do {
      *--p = "0123456789abcdef"[v & 0xf];
      v >>= 4;
    } while (v);
  } else if (format == 'd') {
    // Negating in unsigned arithmetic gives 2^63 for the most negative value, where signed
    // negation would overflow.
    uint64_t v = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    do {
      *--p = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v);
    if (value < 0) *--p = '-';
  } else {
    gen_fatal(1, kStr64BadFormat);
    return buf;
  }
  // The length includes the terminator: -5 copies 3 bytes. buf must hold up to 21 bytes for 'd'
  // and 17 for 'x'.
  std::memcpy(buf, p, static_cast<size_t>(digits + sizeof digits - p));
  return buf;
}
