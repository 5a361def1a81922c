// The support library's process and host layer: running a command line and
// waiting for it, quoting an argument for a command line, replacing the
// process by another program, sleeping and yielding, priority, waiting for
// readable sockets, the CPU-time limit and the host's processors, memory,
// disk space and versioned file systems.
#pragma once

#include <cstdint>

// Runs command through /bin/sh -c (it is a command line, so the shell is
// what reads it) and waits. A 'q' anywhere in flags gives the child no
// usable standard streams. Answers the exit code, -1 when the child could
// not be started or command is NULL.
int gen_system_flags(const char *command, const char *flags);
int gen_system(const char *command);

// s quoted for a command line that is split by the Windows rules: "" stays
// empty; otherwise between double quotes, with a double quote and the
// backslashes before it escaped and trailing backslashes doubled. New
// string (free hook); NULL for NULL.
char *gen_quote_winarg(const char *s);

// Replaces the process by path with argv (NULL-terminated). Arguments reach
// the program already split here, so they are handed on as they are.
// Answers -1 only when the program could not be started.
int gen_execv_quoted(const char *path, const char *const *argv);

int gen_sleep(int seconds);  // 0
int gen_yield(void);         // 0
// level above 0 lowers the priority to idle, otherwise back to normal.
// 1 on success, 0 on failure.
int gen_setlowpriority(int level);

// Waits at most ms milliseconds until one of the sockets (entries of -1
// skipped, at most 64 taken) is readable. Answers ms on time-out or when no
// socket was given (after sleeping ms), else the milliseconds spent, from 1
// to ms.
int gen_waitread(int ms, int count, const int *sockets);

// Limits the CPU time of this process to seconds; a later call may raise or
// lower it again (up to the system's hard limit). A negative count changes
// nothing. Ends the program (status 1) when the limit cannot be read or is
// refused.
void gen_set_cpu_time_limit(int64_t seconds);

// ZOL_NUM_HOST_PROCESSORS (any base) when above 0 and the switch
// HostProcessorsEnvVariable is on, else the processors of the host.
int gen_numprocessors(void);
// Bytes available to the caller on the volume holding path; 0 when unknown.
uint64_t gen_diskfree(const char *path);
uint64_t gen_totalmemory(void);
// 1 when the directory of path lies on a file system of type "MVFS"
// (letter case ignored: this system names its types in lower case).
int gen_ismvfs(const char *path);
