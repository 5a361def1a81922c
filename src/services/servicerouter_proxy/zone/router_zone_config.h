// The zone file's content: a configuration tree named "Service Router" with
// the two top-level int32 attributes "Port" and "Pid", each on a line of its
// own ("Port = 4711"), read and written by the configuration reader.
#pragma once

#include <cstdint>

struct RouterZoneValues {
  int32_t port;
  int32_t pid;
};

// Writes both attributes to path, readable by all and writable by the owner
// only. On failure the writer reports "failed when writing %s"; false.
bool router_zone_config_write(const char *path, const RouterZoneValues &values);

// Reads "Port", then "Pid" only when the port is there. False when the file
// cannot be read. A missing or unreadable attribute is warned as the
// configuration reader warns a required one, and reads as -1; a pid not
// read because the port is missing is -1 too.
bool router_zone_config_read(const char *path, RouterZoneValues *values);
