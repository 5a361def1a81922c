// Messages and exits: one replaceable sink prints leveled messages with the
// program-name prefix, counts them per level and copies them to the logging
// client; the fatal functions then end the process through the exit hook.
// Also the library's formatted output to streams and into new strings.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>

// Message levels; a level above 100 appends ": " and the system error text.
enum GenMessageLevel : unsigned {
  GEN_LEVEL_PLAIN = 0,
  GEN_LEVEL_DISASTER = 1,
  GEN_LEVEL_FATAL = 2,
  GEN_LEVEL_ERROR = 3,
  GEN_LEVEL_WARNING = 4,
  GEN_LEVEL_INFO = 5,
  GEN_LEVEL_MESSAGE = 6,
  GEN_LEVEL_SYSERR = 100,
};

typedef void (*GenMessageHook)(unsigned level, const char *fmt, va_list args);
typedef int (*GenPrintHook)(const char *fmt, va_list args);
typedef void (*GenExitHook)(int status);

extern GenMessageHook gen_message_hook;         // default gen_message_sink
extern GenMessageHook gen_assert_message_hook;  // default gen_message_sink
extern GenPrintHook gen_print_hook;             // default gen_print_stderr
extern GenExitHook gen_exit_hook;               // default gen_exit

extern uint32_t gen_error_count[7];
extern uint32_t gen_error_total;
extern bool gen_use_sorrel_prefixes;  // selects the upper-case level words
extern bool gen_exiting;              // set by the first gen_exit

void gen_message_sink(unsigned level, const char *fmt, va_list args);

void gen_error(const char *fmt, ...);
void gen_warning(const char *fmt, ...);
void gen_info(const char *fmt, ...);
void gen_message(const char *fmt, ...);
void gen_perror(const char *fmt, ...);

const char *gen_getprogname(void);
void gen_setprogname(const char *name);
const char *gen_getprogpath(void);
void gen_setprogpath(const char *path);

void gen_fatal(int status, const char *fmt, ...);
void gen_perror_exit(int status, const char *fmt, ...);
void gen_exit_ok(void);
void gen_exit(int status);

int gen_vfprintf(FILE *stream, const char *fmt, va_list args);
int gen_fprintf(FILE *stream, const char *fmt, ...);
int gen_print_stderr(const char *fmt, va_list args);
int gen_eprintf(const char *fmt, ...);
char *gen_strdup_vprintf(const char *fmt, va_list args);
char *gen_strdup_printf(const char *fmt, ...);
char *gen_vasprintf(const char *fmt, va_list args);
char *gen_asprintf(const char *fmt, ...);
char *gen_str64(char *buf, int64_t value, char format);
