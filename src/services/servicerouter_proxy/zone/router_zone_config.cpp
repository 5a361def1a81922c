#include "services/servicerouter_proxy/zone/router_zone_config.h"

#include "shared/libcxxutil/config/ut_config_reader.h"
#include "shared/platform/plat_file.h"

namespace {

constexpr const char *kReaderName = "Service Router";
// Clients believe only a zone file that others cannot write, whatever the
// writer's umask.
constexpr unsigned kZoneFileMode = 0644;

}  // namespace

bool router_zone_config_write(const char *path, const RouterZoneValues &values) {
  UTConfigReader tree(kReaderName, nullptr, false);
  ut_config_add_int32(&tree, "Port", values.port);
  ut_config_add_int32(&tree, "Pid", values.pid);
  if (!ut_config_write_file(&tree, path)) return false;
  plat_chmod(path, kZoneFileMode);
  return true;
}

bool router_zone_config_read(const char *path, RouterZoneValues *values) {
  UTConfigReader reader(kReaderName, nullptr, false);
  if (!ut_config_read_file(&reader, path)) return false;
  values->port = ut_config_get_required_int32(&reader, "Port", -1);
  // Without a port the file names no router, and its pid is not asked for
  // (nor warned about).
  values->pid = values->port == -1 ? -1 : ut_config_get_required_int32(&reader, "Pid", -1);
  return true;
}
