#include "services/servicerouter_proxy/plugin_launch.h"

#include <string>

#include "shared/gen_env.h"
#include "shared/gen_mem.h"
#include "shared/gen_progdir.h"
#include "shared/platform/plat_child.h"
#include "shared/platform/plat_dir.h"

namespace {

// The working directory of the launch, put back when the launch is over.
class LaunchDirectoryScope {
 public:
  explicit LaunchDirectoryScope(const char *dir) {
    if (!dir) return;
    const char *current = gen_getcwd();
    if (current) previous = current;
    changed = plat_chdir(dir) == 0;
  }
  ~LaunchDirectoryScope() {
    if (changed && !previous.empty()) plat_chdir(previous.c_str());
  }
  LaunchDirectoryScope(const LaunchDirectoryScope &) = delete;
  LaunchDirectoryScope &operator=(const LaunchDirectoryScope &) = delete;

 private:
  std::string previous;
  bool changed = false;
};

}  // namespace

PluginEnvironmentScope::PluginEnvironmentScope(const char *const *envs, int32_t count) : envs(envs) {
  if (!envs || count <= 0 || count % 2 != 0) return;
  pairs = count / 2;
  saved = static_cast<char **>(gen_calloc(static_cast<size_t>(pairs), sizeof(char *)));
  for (int32_t i = 0; i < pairs; ++i) {
    saved[i] = gen_strdup(gen_getenv(envs[2 * i], nullptr));
    gen_setenv(envs[2 * i], envs[2 * i + 1]);
  }
}

PluginEnvironmentScope::~PluginEnvironmentScope() {
  // Backwards, so that a name given twice ends with the value found first.
  for (int32_t i = pairs - 1; i >= 0; --i) {
    gen_setenv(envs[2 * i], saved[i]);  // a null value unsets the name
    gen_free(saved[i]);
  }
  gen_free(saved);
}

int startPluginProcess(const char *const *argv) { return plat_child_start(argv); }

bool launchPluginForRouter(const char *const *args, int32_t count, const char *working_dir,
                           const char *const *envs, int32_t env_count, int *child_handle, const char **error) {
  if (!args || count < kMinPluginLaunchArgs) {
    *error = router_text_plugin::kInvalidPluginArguments;
    return false;
  }
  // The plugin gets its own null-terminated copy of the words.
  const char **argv = static_cast<const char **>(gen_calloc(static_cast<size_t>(count) + 1, sizeof(char *)));
  for (int32_t i = 0; i < count; ++i) argv[i] = args[i];
  int handle;
  {
    LaunchDirectoryScope directory(working_dir);
    PluginEnvironmentScope environment(envs, env_count);
    handle = argv[0] ? startPluginProcess(argv) : -1;
  }
  gen_free(argv);
  if (handle < 0) {
    *error = router_text_plugin::kUnableToLaunchPlugin;
    return false;
  }
  *child_handle = handle;
  return true;
}
