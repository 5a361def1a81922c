#include "services/servicerouter_proxy/plugin_launch.h"

#include "shared/gen_env.h"
#include "shared/gen_mem.h"
#include "shared/libcxxutil/process/ut_argv.h"
#include "shared/libcxxutil/process/ut_chdirscope.h"
#include "shared/libcxxutil/process/ut_command.h"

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

namespace {

// A null word would end the command line there: the words behind it would
// be lost to the plugin.
bool hasNullWord(const char *const *words, int32_t count) {
  for (int32_t i = 0; i < count; ++i)
    if (!words[i]) return true;
  return false;
}

}  // namespace

UTCommand *launchPluginForRouter(const char *const *args, int32_t count, const char *working_dir,
                                 const char *const *envs, int32_t env_count, const char **error) {
  if (!args || count < kMinPluginLaunchArgs || hasNullWord(args, count)) {
    *error = router_text_plugin::kInvalidPluginArguments;
    return nullptr;
  }
  char **argv = ut_copy_argv(const_cast<char *const *>(args), count);
  UTCommand *command = nullptr;
  {
    UTChdirScope directory(working_dir, false);
    PluginEnvironmentScope environment(envs, env_count);
    command = new UTCommand(argv, count);
    command->addProgramDirToLibraryPath();
    if (command->start()) {
      // The plugin outlives its command object.
      command->setKillOnDestroy(false);
    } else {
      delete command;
      command = nullptr;
    }
  }
  ut_free_argv(argv);
  if (!command) *error = router_text_plugin::kUnableToLaunchPlugin;
  return command;
}
