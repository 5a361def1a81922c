// Pipes between this process and its children: creation with both ends
// close-on-exec, reads, writes that never raise SIGPIPE, and the small
// descriptor controls the pipe ends need. Stands in for named pipes with
// overlapped I/O and for handle duplication.
#pragma once

#include <cstdint>

// fds[0] the read end, fds[1] the write end; 0, or -1 with errno.
int plat_pipe(int fds[2]);

// A close-on-exec duplicate, or -1 with errno.
int plat_dup(int fd);

// One read of at most count bytes: the bytes read, 0 at end of file, -1
// with errno (EAGAIN on an empty non-blocking pipe). Resumes after signals.
int64_t plat_pipe_read(int fd, void *buf, uint64_t count);

// One write: the bytes written, or -1 with errno. A reader that has gone
// gives EPIPE and no signal. Resumes after signals.
int64_t plat_pipe_write(int fd, const void *data, uint64_t count);

// Bytes waiting to be read; -1 when the descriptor cannot tell.
int plat_pipe_pending(int fd);

// Switches O_NONBLOCK; 0 or -1 with errno.
int plat_set_nonblocking(int fd, bool on);

// Descriptors open in this process, for tests that check none is left behind.
int plat_open_fd_count(void);
