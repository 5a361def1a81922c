// UTConfigHooks: the callbacks through which a program takes part in
// reading and writing configuration files (macro values of its own,
// commands for expressions, vetoing and opening files, text at the start of
// every written node). Every call goes through a static operation that also
// accepts a null table, which behaves as a table with no callbacks.
#pragma once
#include <cstdio>

class UTConfigHooks {
 public:
  typedef void (*ReleaseFn)(void *user);
  typedef bool (*HasMacroFn)(void *user, const char *name);
  typedef const char *(*MacroValueFn)(void *user, const char *name);
  // The output is a new string freed by the caller through the free hook.
  typedef char *(*RunCommandFn)(void *user, const char *command);
  // depth: the number of files open at that moment (0 for the top file).
  typedef bool (*AllowIncludeFn)(void *user, const char *including, const char *file, int depth);
  typedef FILE *(*OpenFileFn)(void *user, const char *path, const char *mode);
  typedef void (*WritePrologueFn)(void *user, FILE *stream, const char *prefix, bool dotted);

  UTConfigHooks() = default;
  UTConfigHooks(void *user_data, ReleaseFn release, HasMacroFn has_macro, MacroValueFn macro_value,
                RunCommandFn run_command, AllowIncludeFn allow_include, OpenFileFn open_file,
                WritePrologueFn write_prologue);
  ~UTConfigHooks();
  UTConfigHooks(const UTConfigHooks &) = delete;
  UTConfigHooks &operator=(const UTConfigHooks &) = delete;

  static bool hasMacro(const UTConfigHooks *hooks, const char *name);
  static const char *macroValue(const UTConfigHooks *hooks, const char *name);
  static char *runCommand(const UTConfigHooks *hooks, const char *command);
  static bool allowInclude(const UTConfigHooks *hooks, const char *including, const char *file, int depth);
  static FILE *openFile(const UTConfigHooks *hooks, const char *path, const char *mode);
  static void writePrologue(const UTConfigHooks *hooks, FILE *stream, const char *prefix, bool dotted);

  void *_user_data = nullptr;
  ReleaseFn _release = nullptr;
  HasMacroFn _has_macro = nullptr;
  MacroValueFn _macro_value = nullptr;
  RunCommandFn _run_command = nullptr;
  AllowIncludeFn _allow_include = nullptr;
  OpenFileFn _open_file = nullptr;
  WritePrologueFn _write_prologue = nullptr;
};
