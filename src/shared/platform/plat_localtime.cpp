/*
 * Splits one reading of the real-time clock into local time fields, so the microseconds belong to
 * the same instant as the seconds.
 */
#include "shared/platform/plat_localtime.h"

#include <ctime>

int plat_local_time_of_day(PlatTimeOfDay *out) {
  struct timespec now;
  struct tm local;
  if (clock_gettime(CLOCK_REALTIME, &now) != 0 || !localtime_r(&now.tv_sec, &local)) {
    *out = PlatTimeOfDay{0, 0, 0, 0};
    return -1;
  }
  out->hour = local.tm_hour;
  out->minute = local.tm_min;
  out->second = local.tm_sec;
  // Truncates: 999999999 ns gives 999999, never a carry into the next second.
  out->microsecond = static_cast<int>(now.tv_nsec / 1000);
  return 0;
}
