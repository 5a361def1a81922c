// Directories of the operating system: creation, removal, the process's
// working directory.
#pragma once

#include <string>

int plat_mkdir(const char *path, unsigned mode);
int plat_rmdir(const char *path);
int plat_chdir(const char *path);
// The working directory as the system knows it; false when it cannot be read.
bool plat_getcwd(std::string &out);
