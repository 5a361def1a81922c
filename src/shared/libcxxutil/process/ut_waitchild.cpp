/*
 * Waits for children with a time-out and reduces each outcome to one question: is the caller
 * finished with this child? Both public functions pass the result of wait_result to end_wait,
 * which logs it and, on a time-out, warns and terminates as asked. The array form uses no callback
 * and waits strictly in order, so three entries at 500 ms can take 1500 ms.
 */
#include "shared/libcxxutil/process/ut_waitchild.h"

#include <cstdio>

#include "shared/gen_log.h"
#include "shared/gen_mem.h"
#include "shared/genout.h"
#include "shared/libcxxutil/process/ut_spawn.h"
#include "shared/platform/plat_child.h"

namespace {

constexpr const char kChannel[] = "ut_waitpid";
constexpr const char kWaitChildFormat[] =
    "ut_wait_for_child: pid=%d,name='%s', timeout=%d, warn_if_no_exit=%s, kill_if_no_exit=%s";
constexpr const char kWaitChildrenFormat[] =
    "ut_wait_for_children: num_children=%d,timeout=%d,warn_if_no_exit=%s,kill_if_no_exit=%s";
constexpr const char kWaitOneFormat[] = "ut_wait_for_children: WaitForSingleObject(%d,%d)";
constexpr const char kWaitOneResultFormat[] = "ut_wait_for_children: WaitForSingleObject(%d,%d) returns %d";
constexpr const char kExitedFormat[] = "%s (handle=%d) exited";
constexpr const char kTimedOutFormat[] = "%s: %s (handle=%d) took more than %d msecs to shut down%s\n";
constexpr const char kTerminating[] = ", terminating process";
constexpr const char kTerminateFormat[] = "TerminateProcess(%d)";
constexpr const char kWaitResultFormat[] = "%s (handle=%d) wait returned %d";
constexpr const char kDefaultProgram[] = "KORAL";
constexpr const char kNullName[] = "(null)";

// The results of the original system's wait.
constexpr int kWaitObject = 0;
constexpr int kWaitTimeout = 258;
constexpr int kWaitFailed = -1;

const char *yes_no(bool b) { return b ? "true" : "false"; }
const char *shown(const char *name) { return name ? name : kNullName; }

// Maps the platform's answer, 1 for ended and 0 for timed out, to the codes that end_wait tests
// and the log shows. Other answers count as a failed wait.
int wait_result(UTChildId child, int timeout_ms) {
  switch (plat_child_wait(child, timeout_ms)) {
    case 1: return kWaitObject;
    case 0: return kWaitTimeout;
    default: return kWaitFailed;
  }
}

// Answers false in one case only: the wait timed out and kill is not set.
bool end_wait(int result, UTChildId child, const char *name, int timeout_ms, bool warn, bool kill,
              UTWaitKillCallback callback) {
  if (result == kWaitObject) {
    gen_log_printf(kChannel, kExitedFormat, shown(name), child);
    return true;
  }
  // A failed wait counts as finished, without a warning or a termination even when both were asked
  // for.
  if (result != kWaitTimeout) {
    gen_log_printf(kChannel, kWaitResultFormat, shown(name), child, result);
    return true;
  }
  if (warn) {
    const char *program = gen_getprogname();
    // The text is built once because it goes both to standard error and to the log. A null or
    // empty program name falls back to the default.
    char *text = gen_asprintf(kTimedOutFormat, program && *program ? program : kDefaultProgram, shown(name), child,
                              timeout_ms, kill ? kTerminating : "");
    fputs(text, stderr);
    gen_log_string(kChannel, text);
    gen_free_hook(text);
  }
  if (!kill) return false;
  if (callback) callback(child, name);
  gen_log_printf(kChannel, kTerminateFormat, child);
  // The result is not looked at: the answer is true even if the child ended by itself just before.
  ut_terminate_process(child);
  return true;
}

}  // namespace

bool ut_wait_for_child(UTChildId child, const char *name, int timeout_ms, bool warn_if_no_exit,
                       bool kill_if_no_exit, UTWaitKillCallback callback) {
  gen_log_printf(kChannel, kWaitChildFormat, child, shown(name), timeout_ms, yes_no(warn_if_no_exit),
                 yes_no(kill_if_no_exit));
  int result = wait_result(child, timeout_ms);
  // A null name was logged above as "(null)", but from here on it is the empty string, so the
  // callback never receives null.
  return end_wait(result, child, name ? name : "", timeout_ms, warn_if_no_exit, kill_if_no_exit, callback);
}

void ut_wait_for_children(int count, UTWaitChild *children, int timeout_ms, bool warn_if_no_exit,
                          bool kill_if_no_exit) {
  gen_log_printf(kChannel, kWaitChildrenFormat, count, timeout_ms, yes_no(warn_if_no_exit), yes_no(kill_if_no_exit));
  for (int i = 0; i < count; ++i) {
    UTWaitChild &entry = children[i];
    gen_log_printf(kChannel, kWaitOneFormat, entry.child, timeout_ms);
    int result = wait_result(entry.child, timeout_ms);
    gen_log_printf(kChannel, kWaitOneResultFormat, entry.child, timeout_ms, result);
    const char *name = entry.name.isNull() ? nullptr : entry.name.c_str();
    // done is only ever set here, so an entry that timed out and was left running keeps the value
    // it came with.
    if (end_wait(result, entry.child, name, timeout_ms, warn_if_no_exit, kill_if_no_exit, nullptr)) entry.done = true;
  }
}
