// The running process and its neighbours: the own process id, whether
// another process still runs, and sleeping.
#pragma once

int plat_getpid();

// True while the process exists and has not ended; a zombie (ended, not yet
// reaped) counts as ended. A process of another user that cannot be signalled
// still counts as running. Ids of 0 and below name no single process: false.
// Stands in for opening the process for query and reading a still-running
// exit code.
bool plat_process_alive(int pid);

// Sleeps for ms milliseconds, resuming after signals until the time is spent.
void plat_sleep_ms(unsigned ms);
