// Viewpathing is read once per process; a test that turns it on holds a
// ViewpathReset, which starts it from nothing (no viewpath variables set) and
// leaves it so, with the variables and the current directory it found.
#pragma once

#include <cstdlib>

#include "scoped_process_state.h"
#include "shared/gen_viewpath.h"

class ViewpathReset {
 public:
  ViewpathReset() {
    for (const char *name : kNames) unsetenv(name);
    V_reset_state();
  }
  ~ViewpathReset() { V_reset_state(); }
  ViewpathReset(const ViewpathReset &) = delete;
  ViewpathReset &operator=(const ViewpathReset &) = delete;

 private:
  static constexpr const char *kNames[] = {"NVPATH",      "NVSRPATH",   "ZOL_VP_DEBUG",
                                           "ZOL_VP_SLOW", "ZOL_VP_OFF", "ZOL_VP_XSW"};
  ScopedEnv env_{kNames};
  ScopedCwd cwd_;
};
