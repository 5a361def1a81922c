// One end of a pipe between this process and a child (UTPipeEnd), and the
// pipe pair that carries a child's standard streams. ut_spawn_redirected
// hands these ends out; UTCommand reads and writes through them.
//
// On this platform a descriptor is the system's handle, so both
// constructors take the same kind of value; UTOSHandle keeps the two apart
// where the callers name them apart.
#pragma once

#include <cstdint>

enum class UTOSHandle : int { Invalid = -1 };

class UTPipeEnd {
 public:
  // A borrowed end closes nothing when it is destroyed.
  UTPipeEnd(int descriptor, bool borrowed);
  UTPipeEnd(UTOSHandle handle, bool borrowed);
  ~UTPipeEnd();
  UTPipeEnd(const UTPipeEnd &) = delete;
  UTPipeEnd &operator=(const UTPipeEnd &) = delete;

  bool isOpen() const { return _open != 0; }
  void markClosed() { _open = 0; }
  void setBorrowed(bool borrowed) { _borrowed = borrowed ? 1 : 0; }
  int getFd() const { return _descriptor; }
  // A handle here is the descriptor itself.
  UTOSHandle getHandle() const { return static_cast<UTOSHandle>(_descriptor); }

  // True when a read will not block: bytes are waiting, or the pipe cannot
  // tell (it has ended or failed).
  bool hasInput() const;
  // One blocking read of at most size - 1 bytes, NUL-terminated after them;
  // count receives the bytes read. False with count 0 when the end is not
  // open; a failed read (or the writer gone, nothing left) closes it.
  bool read(int &count, char *buffer, int size);
  // One write; count receives the bytes written. On a non-blocking end a
  // full pipe writes 0 bytes and is no failure. False with count 0 when the
  // end is not open; a failed write (the reader gone) closes it. Never
  // raises SIGPIPE.
  bool write(int &count, const void *bytes, int length);

 private:
  int32_t _descriptor;
  uint8_t _borrowed;
  uint8_t _open;
};

// The pipe name of the original system: "\\.\pipe\ZOLproc_%d_%d_%d" of the
// process id, a per-process counter (0 for the first pipe) and the tick
// count. A new string; each call counts one pipe.
char *ut_next_pipe_name(void);

// A new pipe, both ends close-on-exec: write_end and read_end receive them,
// or UTOSHandle::Invalid both on failure. Each pipe made also takes the
// next name of ut_next_pipe_name (the pipe itself has no name here).
void ut_make_pipe(UTOSHandle *write_end, UTOSHandle *read_end);
