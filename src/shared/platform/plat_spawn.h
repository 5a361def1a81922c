// Running other programs and the limits of this process: a child started
// from an argument vector and waited for, replacing the process image, the
// CPU-time limit, scheduling priority and the host's processors, memory,
// disk space and file-system type.
#pragma once

#include <cstdint>
#include <string>

// Starts argv[0] (searched along PATH when it holds no slash) with the
// NULL-terminated argv and waits for it. quiet gives the child /dev/null as
// standard input, output and error instead of this process's own (stands in
// for passing invalid standard handles). Answers the exit status, 128 plus
// the signal number for a child ended by a signal, or -1 when it could not
// be started.
int plat_spawn_wait(const char *const *argv, bool quiet);

// Replaces the process by path with the NULL-terminated argv; answers -1
// with errno only when that fails.
int plat_execv(const char *path, const char *const *argv);

// Stands in for a job object's per-process user-time limit: the CPU-time
// limit of this process in seconds (RLIMIT_CPU, which counts user and
// system time). The soft limit is the one in force and may be raised and
// lowered again up to the hard limit, which only privilege can raise.
// PLAT_NO_CPU_TIME_LIMIT stands for no limit.
constexpr uint64_t PLAT_NO_CPU_TIME_LIMIT = UINT64_MAX;
// The soft and hard limit; 0, or -1 with errno.
int plat_get_cpu_time_limit(uint64_t *soft, uint64_t *hard);
// Sets the soft limit and leaves the hard one as it is; 0, or -1 with errno
// (EINVAL above the hard limit).
int plat_set_cpu_time_limit(uint64_t seconds);

// Stands in for the idle and normal priority classes: nice 19 or nice 0.
// Going back to 0 needs the privilege to raise priority. 0 or -1 with errno.
int plat_set_low_priority(bool low);

// Gives up the rest of the time slice.
void plat_yield(void);

// Processors online.
int plat_num_processors(void);
// Physical memory in bytes; 0 when the system does not tell.
uint64_t plat_total_memory(void);
// Bytes on the file system holding path that an unprivileged caller may
// use; false when it cannot be asked.
bool plat_disk_free(const char *path, uint64_t *bytes);
// The type name of the file system mounted at the longest mount point that
// contains path (as /proc/self/mounts names it); false when none is found.
bool plat_fs_type(const char *path, std::string &type);
