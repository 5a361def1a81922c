// Advisory whole-file locks on open descriptors, which lock files use to
// tell a lock that is held from one that a holder left behind.
#pragma once

// Stands in for opening a file without sharing: takes an exclusive (or a
// shared) lock on fd, waiting for it when wait is set. The lock goes with
// the last descriptor of the open file. 0, or -1 with errno (EWOULDBLOCK
// when another holds a lock that conflicts and wait is not set).
int plat_lock_fd(int fd, bool exclusive, bool wait);
