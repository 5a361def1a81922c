// The local time of day with microseconds, for time stamps at the start of
// log lines.
#pragma once

struct PlatTimeOfDay {
  int hour;
  int minute;
  int second;
  int microsecond;
};

// Stands in for the local system time (hours to microseconds); 0 on success.
int plat_local_time_of_day(PlatTimeOfDay *out);
