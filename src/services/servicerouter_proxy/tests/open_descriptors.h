// Test helper: the number of descriptors this process holds, to show that
// a connection left nothing open behind it.
#pragma once

#include "shared/libcxxutil/eventloop/ut_idle.h"
#include "shared/platform/plat_pipe.h"

// The event loop keeps descriptors of its own; it is made before counting.
inline int openDescriptors() {
  IdleNotifier::getGlobal();
  return plat_open_fd_count();
}
