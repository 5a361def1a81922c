#include "shared/gen_log.h"

#include <cerrno>
#include <cstring>

#include "shared/gen_format.h"
#include "shared/platform/plat_tls.h"

namespace {

// What the host handed over; all null until it registers.
struct LogClient {
  LogThreadBuffer *(*get_thread_buffer)(void) = nullptr;
  void (*lookup)(uint32_t **slot_out, LogBufferGetter *getter_out) = nullptr;
  void (*free)(void *p) = nullptr;
  void *(*allocate)(size_t count, size_t size) = nullptr;
  LogEventWriter write_event = nullptr;
  uint8_t *activity = nullptr;
  // Thread-buffer lookup, fetched from the host once per process.
  bool lookup_fetched = false;
  uint32_t *slot = nullptr;
  LogBufferGetter getter = nullptr;
};

LogClient g_client;
uint8_t g_own_activity;

// Kept equal to what the client's fields say about a receiver, so that the
// events nobody takes cost one load (see gen_log_has_receiver).
void note_receiver() {
  gen_log_receiver_present =
      g_client.write_event || g_client.get_thread_buffer || (g_client.lookup_fetched && g_client.slot);
}
  // stands in for the host's byte until registration
LogScope g_stack_scope = {"Stack", 0};

constexpr size_t kInlineFormat = 128;
constexpr char kNullFormatText[] = "(null)";

// Logging must leave the caller's error state as it found it. On this
// platform errno is also the thread's last system error code.
class ErrnoKeeper {
 public:
  ErrnoKeeper() : saved_(errno) {}
  ~ErrnoKeeper() { errno = saved_; }

 private:
  int saved_;
};

uint8_t *activity_byte() { return g_client.activity ? g_client.activity : &g_own_activity; }

// The buffer this thread already has, found through the host's slot.
LogThreadBuffer *existing_buffer() {
  if (!g_client.lookup_fetched || !g_client.slot) return nullptr;
  if (g_client.getter) return g_client.getter(*g_client.slot);
  return static_cast<LogThreadBuffer *>(plat_tls_get(*g_client.slot));
}

// Asks the host for the thread's buffer; the first buffer it gives also
// fetches the slot through which later events find buffers directly.
LogThreadBuffer *host_buffer() {
  if (!g_client.get_thread_buffer) return nullptr;
  LogThreadBuffer *buf = g_client.get_thread_buffer();
  if (buf && !g_client.lookup_fetched && g_client.lookup) {
    ErrnoKeeper keep;
    uint32_t *slot = nullptr;
    LogBufferGetter getter = nullptr;
    g_client.lookup(&slot, &getter);
    g_client.slot = slot;
    g_client.getter = getter;
    g_client.lookup_fetched = true;
    note_receiver();
  }
  return buf;
}

// Appends the words of one record behind its time-stamp word.
class RecordWriter {
 public:
  explicit RecordWriter(LogThreadBuffer *buf) : buf_(buf), p_(buf->cursor + 1) {}

  void word(uint32_t w) { *p_++ = w; }

  // Characters four to a word, ending with a NUL inside the last word, whose
  // top byte is therefore always 0. Returns the size in bytes.
  uint32_t packed(const char *s, size_t max_chars) {
    size_t n = strnlen(s, max_chars);
    size_t words = n / 4 + 1;
    unsigned char *bytes = reinterpret_cast<unsigned char *>(p_);
    std::memcpy(bytes, s, n);
    std::memset(bytes + n, 0, words * 4 - n);
    p_ += words;
    return static_cast<uint32_t>(words * 4);
  }

  // The cursor moves only when the record is whole, so the host never sees
  // half a record at the cursor.
  void finish(uint32_t type) {
    word(type);
    buf_->cursor = p_;
    buf_->busy = 0;
  }

 private:
  LogThreadBuffer *buf_;
  uint32_t *p_;
};

uint32_t load32(const void *value) {
  uint32_t v;
  std::memcpy(&v, value, sizeof v);
  return v;
}

uint64_t load64(const void *value) {
  uint64_t v;
  std::memcpy(&v, value, sizeof v);
  return v;
}

// Both marks record the code address they return to.
void write_mark(uint32_t type, uint64_t address) {
  LogThreadBuffer *buf = gen_log_begin_event();
  if (!buf) return;
  RecordWriter out(buf);
  out.word(static_cast<uint32_t>(address));
  out.word(static_cast<uint32_t>(address >> 32));
  out.finish(type);
}

}  // namespace

LogScope *gen_log_stack_scope = &g_stack_scope;
uint64_t (*gen_log_tsc_hook)(void) = plat_read_tsc;

extern "C" void HERON_SharedLibraryRegistrationCallbackV2(const LogServiceTable *table) {
  if (!table) return;
  g_client.get_thread_buffer = table->get_thread_buffer;
  g_client.lookup = table->lookup;
  g_client.activity = table->activity;
  g_client.free = table->free;
  g_client.allocate = table->allocate;
  // A writer belongs to the table that brought it: an older table replaces it by none.
  g_client.write_event = (table->version & 0xff) >= 3 ? table->write_event : nullptr;
  note_receiver();
}

extern "C" int HERON_GetSharedLibraryLoggingVersion(void) { return LOG_CLIENT_VERSION; }

void gen_log_register_v1(LogThreadBuffer *(*get_thread_buffer)(void),
                         void (*lookup)(uint32_t **slot_out, LogBufferGetter *getter_out)) {
  g_client.get_thread_buffer = get_thread_buffer;
  g_client.lookup = lookup;
  note_receiver();
}

// A thread that found its buffer once keeps finding it through the slot,
// even after a table without the buffer functions replaced the first.
bool gen_log_receiver_present = false;

LogThreadBuffer *gen_log_thread_buffer(void) {
  ErrnoKeeper keep;
  LogThreadBuffer *buf = existing_buffer();
  if (buf) return buf;
  buf = host_buffer();
  if (buf) buf->busy = 0;
  return buf;
}

LogThreadBuffer *gen_log_get_thread_buffer(void) { return gen_log_thread_buffer(); }

void gen_log_setup_thread_buffer(void) { (void)gen_log_thread_buffer(); }

LogThreadBuffer *gen_log_begin_event(void) {
  ErrnoKeeper keep;
  LogThreadBuffer *buf = existing_buffer();
  if (buf) {
    // Busy: this thread is already inside an event (a host call made while
    // writing logged again); the inner event is dropped.
    if (buf->busy) return nullptr;
  } else {
    buf = host_buffer();
    if (!buf) return nullptr;
  }
  buf->busy = 1;

  if (buf->cursor > buf->limit) {
    buf->wrap_mark = buf->cursor;
    buf->cursor = buf->restart;
  }
  uint64_t tsc = gen_log_tsc_hook();
  uint32_t high = static_cast<uint32_t>(tsc >> 32);
  if (high != buf->last_high) {
    buf->cursor[0] = buf->last_high;
    buf->cursor[1] = LOG_EV_TSC_HIGH;
    buf->cursor += 2;
    buf->last_high = high;
  }
  buf->cursor[0] = static_cast<uint32_t>(tsc);
  return buf;
}

void gen_log_write_event(const char *name, const void *value, uint32_t type, uint32_t depth) {
  LogThreadBuffer *buf = gen_log_begin_event();
  if (!buf) return;
  RecordWriter out(buf);
  if (type == LOG_EV_FLAG_SET || type == LOG_EV_FLAG_CLEAR) {
    out.word(load32(value));
    out.finish(type);
    return;
  }
  uint32_t name_bytes = out.packed(name ? name : "", LOG_NAME_MAX);
  if (type >= LOG_EV_INT32 && type < LOG_EV_INT64) {
    out.word(load32(value));
    out.word(name_bytes);
  } else if (type >= LOG_EV_INT64 && type < LOG_EV_SCOPE_BEGIN) {
    uint64_t v = load64(value);
    out.word(static_cast<uint32_t>(v));
    out.word(static_cast<uint32_t>(v >> 32));
    out.word(name_bytes);
  } else {
    uint32_t value_bytes = value ? out.packed(static_cast<const char *>(value), LOG_VALUE_MAX) : 0;
    out.word(value_bytes << 16 | name_bytes);
    if (type == LOG_EV_SCOPE_BEGIN || type == LOG_EV_SCOPE_END) out.word(depth);
  }
  out.finish(type);
}

void gen_log_event(const char *name, const void *value, uint32_t type, uint32_t depth) {
  if (!gen_log_has_receiver()) return;  // what gen_log_write_event would find too, sooner
  if (g_client.write_event) {
    ErrnoKeeper keep;
    g_client.write_event(name, value, type, depth);
    return;
  }
  gen_log_write_event(name, value, type, depth);
}

void gen_log_format_event(const char *name, uint32_t type, const char *fmt, va_list args, uint32_t depth) {
  if (!gen_log_has_receiver()) return;  // nothing is formatted for no one
  if (!fmt) {
    gen_log_event(name, kNullFormatText, type, depth);
    return;
  }
  if (std::strcmp(fmt, "%s") == 0) {
    va_list copy;
    va_copy(copy, args);
    const char *text = va_arg(copy, const char *);
    va_end(copy);
    gen_log_event(name, text, type, depth);
    return;
  }

  ErrnoKeeper keep;
  char area[kInlineFormat];
  va_list first;
  va_copy(first, args);
  int full = gen_vsnprintf(area, sizeof area, fmt, first);
  va_end(first);
  if (full >= 0 && static_cast<size_t>(full) < sizeof area) {
    gen_log_event(name, area, type, depth);
    return;
  }
  if (full < 0) area[0] = '\0';  // nothing usable was formatted
  area[sizeof area - 1] = '\0';

  // Longer texts need the host's allocator, and its free to give them back;
  // without both the cut text is logged.
  size_t len = full < 0 ? LOG_FORMAT_MAX : static_cast<size_t>(full);
  if (len > LOG_FORMAT_MAX) len = LOG_FORMAT_MAX;
  char *text = (g_client.allocate && g_client.free) ? static_cast<char *>(g_client.allocate(len + 1, 1)) : nullptr;
  if (!text) {
    gen_log_event(name, area, type, depth);
    return;
  }
  va_list second;
  va_copy(second, args);
  gen_vsnprintf(text, len + 1, fmt, second);
  va_end(second);
  text[len] = '\0';
  gen_log_event(name, text, type, depth);
  g_client.free(text);
}

// Value events: the dispatcher gets the address of a local copy.
#define ZOL_LOG_VALUE_EVENT(fn, ctype, type)                                    \
  void fn##_impl(const char *name, ctype v) { gen_log_event(name, &v, type, 0); } \
  void fn(const char *name, ctype v) { fn##_impl(name, v); }

ZOL_LOG_VALUE_EVENT(gen_log_int32, int32_t, LOG_EV_INT32)
ZOL_LOG_VALUE_EVENT(gen_log_int32_alt, int32_t, LOG_EV_INT32 + 1)
ZOL_LOG_VALUE_EVENT(gen_log_int32x, uint32_t, LOG_EV_INT32X)
ZOL_LOG_VALUE_EVENT(gen_log_int32x_alt, uint32_t, LOG_EV_INT32X + 1)
ZOL_LOG_VALUE_EVENT(gen_log_float, float, LOG_EV_FLOAT)
ZOL_LOG_VALUE_EVENT(gen_log_float_alt, float, LOG_EV_FLOAT + 1)
ZOL_LOG_VALUE_EVENT(gen_log_int64, int64_t, LOG_EV_INT64)
ZOL_LOG_VALUE_EVENT(gen_log_int64_alt, int64_t, LOG_EV_INT64 + 1)
ZOL_LOG_VALUE_EVENT(gen_log_int64x, uint64_t, LOG_EV_INT64X)
ZOL_LOG_VALUE_EVENT(gen_log_int64x_alt, uint64_t, LOG_EV_INT64X + 1)
ZOL_LOG_VALUE_EVENT(gen_log_double, double, LOG_EV_DOUBLE)
ZOL_LOG_VALUE_EVENT(gen_log_double_alt, double, LOG_EV_DOUBLE + 1)
#undef ZOL_LOG_VALUE_EVENT

void gen_log_string_impl(const char *name, const char *text) { gen_log_event(name, text, LOG_EV_STRING, 0); }
void gen_log_string(const char *name, const char *text) { gen_log_string_impl(name, text); }
void gen_log_string_alt_impl(const char *name, const char *text) {
  gen_log_event(name, text, LOG_EV_STRING + 1, 0);
}
void gen_log_string_alt(const char *name, const char *text) { gen_log_string_alt_impl(name, text); }

void gen_log_flag_impl(uint32_t v, int flag) {
  gen_log_event(nullptr, &v, flag ? LOG_EV_FLAG_SET : LOG_EV_FLAG_CLEAR, 0);
}
void gen_log_flag_taken(uint32_t v, int flag) { gen_log_flag_impl(v, flag); }

void gen_log_vprintf_impl(const char *name, const char *fmt, va_list args) {
  gen_log_format_event(name, LOG_EV_STRING, fmt, args, 0);
}
void gen_log_vprintf(const char *name, const char *fmt, va_list args) { gen_log_vprintf_impl(name, fmt, args); }
void gen_log_vprintf_alt_impl(const char *name, const char *fmt, va_list args) {
  gen_log_format_event(name, LOG_EV_STRING + 1, fmt, args, 0);
}
void gen_log_vprintf_alt(const char *name, const char *fmt, va_list args) {
  gen_log_vprintf_alt_impl(name, fmt, args);
}

#define ZOL_LOG_VARIADIC(fn, first_type, first, vfn) \
  void fn(first_type first, const char *fmt, ...) {  \
    va_list args;                                    \
    va_start(args, fmt);                             \
    vfn(first, fmt, args);                           \
    va_end(args);                                    \
  }

ZOL_LOG_VARIADIC(gen_log_printf_impl, const char *, name, gen_log_vprintf_impl)
ZOL_LOG_VARIADIC(gen_log_printf, const char *, name, gen_log_vprintf_impl)
ZOL_LOG_VARIADIC(gen_log_printf_alt_impl, const char *, name, gen_log_vprintf_alt_impl)
ZOL_LOG_VARIADIC(gen_log_printf_alt, const char *, name, gen_log_vprintf_alt_impl)
ZOL_LOG_VARIADIC(gen_log_scope_beginf_impl, LogScope *, scope, gen_log_scope_vbeginf_impl)
ZOL_LOG_VARIADIC(gen_log_scope_beginf, LogScope *, scope, gen_log_scope_vbeginf_impl)
ZOL_LOG_VARIADIC(gen_log_scope_endf_impl, LogScope *, scope, gen_log_scope_vendf_impl)
ZOL_LOG_VARIADIC(gen_log_scope_endf, LogScope *, scope, gen_log_scope_vendf_impl)
#undef ZOL_LOG_VARIADIC

// A begin raises the depth before it is written, an end lowers it after, so
// matching begin and end records carry the same depth.
void gen_log_scope_begin_impl(LogScope *scope, const char *label) {
  if (!scope) return;
  ++scope->depth;
  gen_log_event(scope->channel, label, LOG_EV_SCOPE_BEGIN, scope->depth);
}
void gen_log_scope_begin_taken(LogScope *scope, const char *label) {
  gen_log_event(scope->channel, label, LOG_EV_SCOPE_BEGIN, scope->depth);
}

void gen_log_scope_vbeginf_impl(LogScope *scope, const char *fmt, va_list args) {
  if (!scope) return;
  ++scope->depth;
  gen_log_format_event(scope->channel, LOG_EV_SCOPE_BEGIN, fmt, args, scope->depth);
}
void gen_log_scope_vbeginf(LogScope *scope, const char *fmt, va_list args) {
  gen_log_scope_vbeginf_impl(scope, fmt, args);
}

void gen_log_scope_end_label_impl(LogScope *scope, const char *label) {
  if (!scope || scope->depth == 0) return;
  gen_log_event(scope->channel, label, LOG_EV_SCOPE_END, scope->depth);
  --scope->depth;
}
void gen_log_scope_end_label(LogScope *scope, const char *label) { gen_log_scope_end_label_impl(scope, label); }
void gen_log_scope_end_impl(LogScope *scope) { gen_log_scope_end_label_impl(scope, nullptr); }
void gen_log_scope_end_taken(LogScope *scope) {
  gen_log_event(scope->channel, nullptr, LOG_EV_SCOPE_END, scope->depth);
}

void gen_log_scope_vendf_impl(LogScope *scope, const char *fmt, va_list args) {
  if (!scope || scope->depth == 0) return;
  gen_log_format_event(scope->channel, LOG_EV_SCOPE_END, fmt, args, scope->depth);
  --scope->depth;
}
void gen_log_scope_vendf(LogScope *scope, const char *fmt, va_list args) {
  gen_log_scope_vendf_impl(scope, fmt, args);
}

LogScope *gen_log_scope_new(const char *channel) {
  if (!g_client.allocate || !channel) return nullptr;
  ErrnoKeeper keep;
  LogScope *scope = static_cast<LogScope *>(g_client.allocate(1, sizeof(LogScope)));
  if (!scope) return nullptr;
  size_t len = std::strlen(channel);
  char *copy = static_cast<char *>(g_client.allocate(len + 1, 1));
  if (!copy) {
    if (g_client.free) g_client.free(scope);
    return nullptr;
  }
  std::memcpy(copy, channel, len + 1);
  scope->channel = copy;
  scope->depth = 0;
  return scope;
}

void gen_log_scope_delete(LogScope *scope) {
  if (!scope || !g_client.free) return;
  ErrnoKeeper keep;
  g_client.free(const_cast<char *>(scope->channel));
  g_client.free(scope);
}

__attribute__((noinline)) void gen_log_enter(void) {
  *activity_byte() = 1;
  write_mark(LOG_EV_ENTER, reinterpret_cast<uintptr_t>(__builtin_return_address(0)));
}

__attribute__((noinline)) void gen_log_exit(void) {
  *activity_byte() = 1;
  write_mark(LOG_EV_EXIT, reinterpret_cast<uintptr_t>(__builtin_return_address(0)));
}

void gen_log_exit_value(uint32_t v) { write_mark(LOG_EV_EXIT, v); }
