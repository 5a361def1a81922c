// Test helper: the number of descriptors this process holds, to show that
// a connection left nothing open behind it.
#pragma once

#include <dirent.h>

#include "shared/libcxxutil/eventloop/ut_idle.h"

// The event loop keeps descriptors of its own; it is made before counting.
inline int openDescriptors() {
  IdleNotifier::getGlobal();
  int count = 0;
  DIR *dir = opendir("/proc/self/fd");
  while (dirent *entry = readdir(dir))
    if (entry->d_name[0] != '.') ++count;
  closedir(dir);
  return count - 1;  // the directory being read
}
