/*
 * Passes each configuration hook to the program's callback together with _user_data, or answers
 * with a default when the table or that callback is null. The defaults let plain file handling go
 * on: no macros, no command output, includes allowed, files opened through V_fopen and no prologue
 * written. The destructor hands _user_data to the release callback, so a table has to outlive the
 * code that still calls through it.
 */
#include "shared/libcxxutil/config/ut_config_hooks.h"

#include "shared/gen_viewpath.h"

UTConfigHooks::UTConfigHooks(void *user_data, ReleaseFn release, HasMacroFn has_macro, MacroValueFn macro_value,
                             RunCommandFn run_command, AllowIncludeFn allow_include, OpenFileFn open_file,
                             WritePrologueFn write_prologue)
    : _user_data(user_data),
      _release(release),
      _has_macro(has_macro),
      _macro_value(macro_value),
      _run_command(run_command),
      _allow_include(allow_include),
      _open_file(open_file),
      _write_prologue(write_prologue) {}

UTConfigHooks::~UTConfigHooks() {
  // The class cannot be copied, so one table releases its _user_data once; a null _release leaves
  // the data to its owner.
  if (_release) _release(_user_data);
}

bool UTConfigHooks::hasMacro(const UTConfigHooks *h, const char *name) {
  return h && h->_has_macro ? h->_has_macro(h->_user_data, name) : false;
}

const char *UTConfigHooks::macroValue(const UTConfigHooks *h, const char *name) {
  return h && h->_macro_value ? h->_macro_value(h->_user_data, name) : nullptr;
}

char *UTConfigHooks::runCommand(const UTConfigHooks *h, const char *command) {
  return h && h->_run_command ? h->_run_command(h->_user_data, command) : nullptr;
}

bool UTConfigHooks::allowInclude(const UTConfigHooks *h, const char *including, const char *file, int depth) {
  return h && h->_allow_include ? h->_allow_include(h->_user_data, including, file, depth) : true;
}

FILE *UTConfigHooks::openFile(const UTConfigHooks *h, const char *path, const char *mode) {
  return h && h->_open_file ? h->_open_file(h->_user_data, path, mode) : V_fopen(path, mode);
}

void UTConfigHooks::writePrologue(const UTConfigHooks *h, FILE *stream, const char *prefix, bool dotted) {
  if (h && h->_write_prologue) h->_write_prologue(h->_user_data, stream, prefix, dotted);
}
