// Shared-library loading: a thin layer over the dynamic loader that also
// hands a newly loaded library of the family this library's switch options.
// The loader's last error is kept until it is taken as text.
#pragma once

// Loads the library; null on failure. flags is not used on this platform.
void *zol_open_shared_library(const char *path, int flags);
bool zol_close_shared_library(void *handle);
// Null when the symbol is missing.
void *zol_get_shared_library_func_ptr(void *handle, const char *name);
// The same, reporting a missing symbol as an error.
void *zol_get_shared_library_func_ptr_checked(void *handle, const char *name);
// Text of the last loader error (a process-wide area of 100 characters,
// overwritten by the next call); the error is then forgotten.
const char *zol_shared_library_error(void);
