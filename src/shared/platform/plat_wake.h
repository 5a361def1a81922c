// Wake descriptors: a descriptor that a wait can watch and that code of the
// same process (any thread) can make readable, and putting a socket back
// into blocking mode. The event loop stands its notification window on them.
#pragma once

// A new wake descriptor (non-blocking, closed on exec), or -1 on failure.
// Stands in for the hidden window whose posted messages wake the wait.
int plat_wake_create(void);
// Makes the descriptor readable until it is drained; false on failure.
bool plat_wake_signal(int fd);
// Consumes every pending wake-up (or a timer descriptor's pending
// expirations); true when there was at least one. Stands in for removing
// the window's queued messages.
bool plat_wake_drain(int fd);
void plat_wake_close(int fd);

// Clears the descriptor's non-blocking mode; false on failure. Stands in
// for ioctlsocket(FIONBIO, 0).
bool plat_fd_set_blocking(int fd);
// Whether the descriptor is in blocking mode (false also when it is not open).
bool plat_fd_is_blocking(int fd);
