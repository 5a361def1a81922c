// Starting a plugin process when the router asks this process to: the
// environment and working directory the plugin is to inherit are set for
// the launch only and put back exactly as they were found.
#pragma once

#include <cstdint>

namespace router_text_plugin {
constexpr char kInvalidPluginArguments[] = "Invalid arguments specified when attempting to launch plugin.";
constexpr char kUnableToLaunchPlugin[] = "Unable to launch plugin.";
}  // namespace router_text_plugin

// The router's launch command holds the program and at least six more words.
constexpr int32_t kMinPluginLaunchArgs = 7;

// Sets each (name, value) pair of envs for its lifetime and then restores
// every name: one that was unset is unset again. An odd count leaves the
// environment untouched.
class PluginEnvironmentScope {
 public:
  PluginEnvironmentScope(const char *const *envs, int32_t count);
  ~PluginEnvironmentScope();
  PluginEnvironmentScope(const PluginEnvironmentScope &) = delete;
  PluginEnvironmentScope &operator=(const PluginEnvironmentScope &) = delete;

 private:
  const char *const *envs;
  int32_t pairs = 0;
  char **saved = nullptr;  // the earlier value of each name, null when unset
};

class UTCommand;

// The router's StartPlugin: checks the arguments (at least seven words,
// none of them null), changes into working_dir
// (when given) and sets the environment for the launch, starts the plugin
// with the program's directory on its library path and restores both. The
// started command, which leaves the plugin running when it goes, or null
// with *error one of the texts above.
UTCommand *launchPluginForRouter(const char *const *args, int32_t count, const char *working_dir,
                                 const char *const *envs, int32_t env_count, const char **error);
