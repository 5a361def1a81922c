// Logging client: once a host has handed over its logging services, every
// call here writes one event record into the calling thread's buffer (or
// passes it to the host's own writer). Without a host every call does nothing.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "shared/gen_export.h"

// The host's per-thread event buffer; the host owns it and reads it backwards
// from the cursor. The library touches only these fields.
struct LogThreadBuffer {
  uint32_t *cursor;     // where the next word goes
  uint8_t busy;         // set while this thread is inside an event
  uint32_t *restart;    // where writing continues after a wrap
  uint32_t *limit;      // an event starting above it wraps first
  uint32_t last_high;   // time-stamp high word of the last event
  uint32_t *wrap_mark;  // the cursor at the last wrap
};

typedef LogThreadBuffer *(*LogBufferGetter)(uint32_t slot);
typedef void (*LogEventWriter)(const char *name, const void *value, uint32_t type, uint32_t depth);

// The host's table of logging services, laid out as the host defines it.
struct LogServiceTable {
  int32_t version;  // only the low byte is read
  LogThreadBuffer *(*get_thread_buffer)(void);
  void (*lookup)(uint32_t **slot_out, LogBufferGetter *getter_out);
  uint8_t *activity;
  void (*free)(void *p);
  void *(*allocate)(size_t count, size_t size);
  void *reserved;
  LogEventWriter write_event;  // read only from version 3 on
};

static_assert(offsetof(LogThreadBuffer, busy) == 8 && offsetof(LogThreadBuffer, restart) == 16 &&
                  offsetof(LogThreadBuffer, limit) == 24 && offsetof(LogThreadBuffer, last_high) == 32 &&
                  offsetof(LogThreadBuffer, wrap_mark) == 40,
              "thread buffer layout is fixed by the host");
static_assert(offsetof(LogServiceTable, get_thread_buffer) == 8 && offsetof(LogServiceTable, lookup) == 16 &&
                  offsetof(LogServiceTable, activity) == 24 && offsetof(LogServiceTable, free) == 32 &&
                  offsetof(LogServiceTable, allocate) == 40 && offsetof(LogServiceTable, write_event) == 56,
              "service table layout is fixed by the host");

// A named channel whose begin and end events nest by depth.
struct LogScope {
  const char *channel;
  uint32_t depth;
};

// Record types; each even type from 4 on shares its layout with the next.
enum LogEventType : uint32_t {
  LOG_EV_ENTER = 1,
  LOG_EV_EXIT = 2,
  LOG_EV_TSC_HIGH = 3,
  LOG_EV_STRING = 4,
  LOG_EV_INT32 = 6,
  LOG_EV_INT32X = 8,
  LOG_EV_FLOAT = 10,
  LOG_EV_INT64 = 12,
  LOG_EV_INT64X = 14,
  LOG_EV_DOUBLE = 16,
  LOG_EV_SCOPE_BEGIN = 18,
  LOG_EV_SCOPE_END = 19,
  LOG_EV_FLAG_SET = 20,
  LOG_EV_FLAG_CLEAR = 21,
};

constexpr size_t LOG_NAME_MAX = 255;       // longer names are cut
constexpr size_t LOG_VALUE_MAX = 16383;    // longer value strings are cut
constexpr size_t LOG_FORMAT_MAX = 16384;   // longest formatted text taken
constexpr uint32_t LOG_CLIENT_VERSION = 4;

// Channel "Stack": message handlers and the library loader nest their scopes on it.
extern LogScope *gen_log_stack_scope;

// Reads the time-stamp counter for every record; replaceable so that records
// can be compared exactly.
extern uint64_t (*gen_log_tsc_hook)(void);

extern "C" {
ZOL_EXPORT void HERON_SharedLibraryRegistrationCallbackV2(const LogServiceTable *table);
ZOL_EXPORT int HERON_GetSharedLibraryLoggingVersion(void);
}

// Sets only the two thread-buffer functions.
void gen_log_register_v1(LogThreadBuffer *(*get_thread_buffer)(void),
                         void (*lookup)(uint32_t **slot_out, LogBufferGetter *getter_out));

// The calling thread's buffer (created by the host when it has none), or null.
LogThreadBuffer *gen_log_thread_buffer(void);
LogThreadBuffer *gen_log_get_thread_buffer(void);
void gen_log_setup_thread_buffer(void);  // what start-up calls

// Whether any event would be taken: the host registered a writer or a way to
// the threads' buffers. Callers that build a text only for the logging
// client ask this first, so that nothing is formatted for no one. Every
// host call passes several events, so the answer is one flag kept up to
// date by the registrations.
extern bool gen_log_receiver_present;
inline bool gen_log_has_receiver(void) { return gen_log_receiver_present; }

// Value events. A null text logs a string event without a value.
void gen_log_string(const char *name, const char *text);
void gen_log_string_alt(const char *name, const char *text);
void gen_log_int32(const char *name, int32_t v);
void gen_log_int32_alt(const char *name, int32_t v);
void gen_log_int32x(const char *name, uint32_t v);
void gen_log_int32x_alt(const char *name, uint32_t v);
void gen_log_float(const char *name, float v);
void gen_log_float_alt(const char *name, float v);
void gen_log_int64(const char *name, int64_t v);
void gen_log_int64_alt(const char *name, int64_t v);
void gen_log_int64x(const char *name, uint64_t v);
void gen_log_int64x_alt(const char *name, uint64_t v);
void gen_log_double(const char *name, double v);
void gen_log_double_alt(const char *name, double v);
// The flag event once a receiver is known to take it.
void gen_log_flag_taken(uint32_t v, int flag);
inline void gen_log_flag(uint32_t v, int flag) {
  if (gen_log_has_receiver()) gen_log_flag_taken(v, flag);
}

void gen_log_printf(const char *name, const char *fmt, ...);
void gen_log_vprintf(const char *name, const char *fmt, va_list args);
void gen_log_printf_alt(const char *name, const char *fmt, ...);
void gen_log_vprintf_alt(const char *name, const char *fmt, va_list args);

// Scopes; a null scope makes each of them do nothing. The depth is kept
// whether or not anyone takes the events, so that a receiver registered
// inside a scope sees the nesting as it is.
void gen_log_scope_begin_taken(LogScope *scope, const char *label);  // depth already raised
void gen_log_scope_end_taken(LogScope *scope);                       // depth not yet lowered
inline void gen_log_scope_begin(LogScope *scope, const char *label) {
  if (!scope) return;
  ++scope->depth;
  if (gen_log_has_receiver()) gen_log_scope_begin_taken(scope, label);
}
inline void gen_log_scope_end(LogScope *scope) {
  if (!scope || scope->depth == 0) return;
  if (gen_log_has_receiver()) gen_log_scope_end_taken(scope);
  --scope->depth;
}
void gen_log_scope_beginf(LogScope *scope, const char *fmt, ...);
void gen_log_scope_vbeginf(LogScope *scope, const char *fmt, va_list args);
void gen_log_scope_end_label(LogScope *scope, const char *label);
void gen_log_scope_endf(LogScope *scope, const char *fmt, ...);
void gen_log_scope_vendf(LogScope *scope, const char *fmt, va_list args);
// Scope and channel copy come from the host's allocator; null without one.
LogScope *gen_log_scope_new(const char *channel);
void gen_log_scope_delete(LogScope *scope);

// Enter and exit marks for instrumented code: they record the caller's code
// address and raise the host's activity byte.
void gen_log_enter(void);
void gen_log_exit(void);
void gen_log_exit_value(uint32_t v);

// Internal twins of the entry points above; the library's modules call either.
void gen_log_string_impl(const char *name, const char *text);
void gen_log_string_alt_impl(const char *name, const char *text);
void gen_log_int32_impl(const char *name, int32_t v);
void gen_log_int32_alt_impl(const char *name, int32_t v);
void gen_log_int32x_impl(const char *name, uint32_t v);
void gen_log_int32x_alt_impl(const char *name, uint32_t v);
void gen_log_float_impl(const char *name, float v);
void gen_log_float_alt_impl(const char *name, float v);
void gen_log_int64_impl(const char *name, int64_t v);
void gen_log_int64_alt_impl(const char *name, int64_t v);
void gen_log_int64x_impl(const char *name, uint64_t v);
void gen_log_int64x_alt_impl(const char *name, uint64_t v);
void gen_log_double_impl(const char *name, double v);
void gen_log_double_alt_impl(const char *name, double v);
void gen_log_flag_impl(uint32_t v, int flag);
void gen_log_printf_impl(const char *name, const char *fmt, ...);
void gen_log_vprintf_impl(const char *name, const char *fmt, va_list args);
void gen_log_printf_alt_impl(const char *name, const char *fmt, ...);
void gen_log_vprintf_alt_impl(const char *name, const char *fmt, va_list args);
void gen_log_scope_begin_impl(LogScope *scope, const char *label);
void gen_log_scope_beginf_impl(LogScope *scope, const char *fmt, ...);
void gen_log_scope_vbeginf_impl(LogScope *scope, const char *fmt, va_list args);
void gen_log_scope_end_impl(LogScope *scope);
void gen_log_scope_end_label_impl(LogScope *scope, const char *label);
void gen_log_scope_endf_impl(LogScope *scope, const char *fmt, ...);
void gen_log_scope_vendf_impl(LogScope *scope, const char *fmt, va_list args);

// The machinery under every entry point.
void gen_log_event(const char *name, const void *value, uint32_t type, uint32_t depth);
LogThreadBuffer *gen_log_begin_event(void);  // null: the event is dropped
void gen_log_write_event(const char *name, const void *value, uint32_t type, uint32_t depth);
void gen_log_format_event(const char *name, uint32_t type, const char *fmt, va_list args, uint32_t depth);
