// Loaded modules: where the running code and the executable live on disk,
// and the dynamic loader behind shared-library loading. Paths are plain
// strings; a module handle is the loader's opaque pointer.
#pragma once

#include <string>

// File of the module (executable or shared object) whose image holds addr;
// the executable's own file when addr lies in the main program.
// Stands in for enumerating the process's modules and asking one its file name.
bool plat_module_path_of(const void *addr, std::string *path);

// Keeps the module whose image holds addr loaded until the process ends,
// whatever unloads it meanwhile: for code that a thread of the module runs
// after every call into it has returned. True when the module stays (the
// main program always does).
bool plat_module_pin(const void *addr);

// File of the running executable (/proc/self/exe).
// Stands in for asking the module file name of the process itself.
bool plat_executable_path(std::string *path);

// Loads a shared object with every symbol bound now; null on failure.
void *plat_module_open(const char *path);
// Unloads; 0 on success, -1 on failure.
int plat_module_close(void *handle);
// Address of an exported symbol, or null when the module lacks it.
void *plat_module_symbol(void *handle, const char *name);
// Takes the loader's text for the last failed open, close or lookup on this
// thread (empty when the last call succeeded); the loader forgets it.
// Stands in for the thread's last-error code of the loader calls.
std::string plat_module_take_error();
