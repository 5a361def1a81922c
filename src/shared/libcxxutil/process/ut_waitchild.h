// Waiting for children by name, with a time-out after which a child is
// reported, and terminated when asked. The router client waits this way in
// its destructor for the plugins it launched. Both functions log on the
// channel "ut_waitpid".
#pragma once

#include "shared/libcxxutil/process/ut_process.h"
#include "shared/libcxxutil/ut_string.h"

// One entry of the array that ut_wait_for_children takes.
struct UTWaitChild {
  UTWaitChild() {}
  UTWaitChild(const UTString &name_, UTChildId child_) : child(child_), name(name_) {}
  UTWaitChild(const char *name_, UTChildId child_) : child(child_), name(name_) {}

  UTChildId child = 0;
  UTString name;      // the null string by default
  bool done = false;  // set when the wait ended as ut_wait_for_child answers true
};

// Called with the child and its name just before a child is terminated.
typedef void (*UTWaitKillCallback)(UTChildId child, const char *name);

// Waits at most timeout_ms for the child. True when it ended, was
// terminated (kill_if_no_exit) or the wait failed; false when it timed out
// and was left running. warn_if_no_exit prints the time-out to standard error.
bool ut_wait_for_child(UTChildId child, const char *name, int timeout_ms, bool warn_if_no_exit,
                       bool kill_if_no_exit, UTWaitKillCallback callback);

// Waits for each entry in turn, each with the whole time-out, and marks the
// entries done as ut_wait_for_child would answer true.
void ut_wait_for_children(int count, UTWaitChild *children, int timeout_ms, bool warn_if_no_exit,
                          bool kill_if_no_exit);
