// A module with a copy of its own of the child layer, as every service
// library a host loads has one: the process tests start a child through it,
// release the child while it runs and unload the module before the child
// ends.
#include "shared/gen_export.h"
#include "shared/platform/plat_child.h"

// Starts program with one argument, detached, forgets its record while it
// runs and answers its process id (-1 when it did not start).
extern "C" ZOL_EXPORT int zol_child_guest_release_running(const char *program, const char *argument) {
  const char *argv[] = {program, argument, nullptr};
  const int id = plat_child_start(PlatChildStart{program, argv, nullptr, nullptr, {-1, -1, -1}, true});
  if (id <= 0) return -1;
  const int pid = plat_child_pid(id);
  plat_child_release(id);
  return pid;
}
