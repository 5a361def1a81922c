// Prints the interval of the log-statistics timer on the global event loop
// as the library left it at load time (-1: not queued, or no loop).
#include <cstdio>

#include "shared/libcxxutil/eventloop/ut_idle.h"
#include "shared/libcxxutil/eventloop/ut_zollog.h"

int main() {
  IdleNotifier *loop = IdleNotifier::getGlobalIfExists();
  ZOLLogStatsTimerListener *listener = ZOLLogStatsTimerListener::getGlobal();
  std::printf("%d\n", loop && listener ? loop->getTimerInterval(listener) : -1);
  return 0;
}
