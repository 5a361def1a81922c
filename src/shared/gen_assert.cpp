/*
 * Reports a failed assertion through hooks and then asks for the program to end. Both checks
 * return at once when the condition holds; otherwise they call the diagnostic hook, the message,
 * the failure hook and the exit hook, in that order.
 */
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "shared/gen_format.h"
#include "shared/gen_mem.h"
#include "shared/genout.h"

namespace {

constexpr char kAssertWithExpr[] = "Assertion (%s) %sfailed in '%s' on line %d%s%s";
constexpr char kAssertPlain[] = "Assertion %sfailed in '%s' on line %d%s%s";
constexpr char kAssertfPrefix[] = "assertion: ";
constexpr char kFailureText[] = "encountered an assertion failure";

}  // namespace

void gen_assert_message(const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  gen_assert_message_hook(GEN_LEVEL_MESSAGE, fmt, args);
  va_end(args);
}

void gen_assert(int cond, const char *expr_text, const char *file, int line, int tag) {
  if (cond) return;
  gen_diag_hook("ASSERT", 0);
  char tag_text[32] = "";
  if (tag != 0) gen_snprintf(tag_text, sizeof tag_text, "[%d] ", tag);
  const char *prog = gen_getprogname();
  if (!prog) prog = "";
  const char *in = *prog ? " in " : "";
  if (!file) file = "";
  // "x" is what callers pass when the expression text says nothing useful.
  if (expr_text && std::strcmp(expr_text, "x") != 0) {
    gen_assert_message(kAssertWithExpr, expr_text, tag_text, file, line, in, prog);
  } else {
    gen_assert_message(kAssertPlain, tag_text, file, line, in, prog);
  }
  gen_assert_failure_hook(nullptr, kFailureText);
  gen_exit_hook(1);
}

void gen_assertf(int cond, const char *fmt, ...) {
  if (cond) return;
  gen_diag_hook("GEN_ASSERT", 0);
  // The prefix is joined to the format, not to finished text, so the caller's arguments still
  // match it.
  char *format = gen_strcat_alloc(kAssertfPrefix, fmt);
  va_list args;
  va_start(args, fmt);
  gen_message_hook(GEN_LEVEL_PLAIN, format, args);
  va_end(args);
  gen_free_hook(format);
  gen_assert_failure_hook(nullptr, kFailureText);
  gen_exit_hook(1);
}
