// Change of working directory under viewpathing: keeps viewpathing's own
// current directory in step, and makes a directory that exists only in a
// lower tree in the working tree before entering it.
#pragma once

struct GenStat;

// The system's chdir result; -1 with ENOENT (found nowhere), ENOTDIR (not a
// directory) or EPERM (could not be made here).
int V_chdir(const char *path);
// Status of a directory in the working tree or, at the same place, below.
int V_stat_dir(const char *path, GenStat *st);
void V_setcwd(const char *path);
