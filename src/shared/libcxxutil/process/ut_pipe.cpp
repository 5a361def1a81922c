#include "shared/libcxxutil/process/ut_pipe.h"

#include <cerrno>

#include "shared/gen_env.h"
#include "shared/gen_mem.h"
#include "shared/genout.h"
#include "shared/libcxxutil/ut_system.h"
#include "shared/platform/plat_file.h"
#include "shared/platform/plat_pipe.h"
#include "shared/platform/plat_poll.h"

namespace {

constexpr const char kPipeNameFormat[] = "\\\\.\\pipe\\ZOLproc_%d_%d_%d";
int pipe_counter = 0;

}  // namespace

UTPipeEnd::UTPipeEnd(int descriptor, bool borrowed)
    : _descriptor(descriptor), _borrowed(borrowed ? 1 : 0), _open(1) {}

UTPipeEnd::UTPipeEnd(UTOSHandle handle, bool borrowed)
    : _descriptor(static_cast<int>(handle)), _borrowed(borrowed ? 1 : 0), _open(1) {}

UTPipeEnd::~UTPipeEnd() {
  if (!_borrowed && _descriptor >= 0) plat_close(_descriptor);
}

bool UTPipeEnd::hasInput() const {
  // Readable covers waiting bytes and a writer that has gone (the read
  // then ends at once); an error report means a read fails at once.
  PlatPollEntry entry = {_descriptor, PLAT_POLL_IN, 0};
  return plat_poll(&entry, 1, 0) != 0;
}

bool UTPipeEnd::read(int &count, char *buffer, int size) {
  count = 0;
  if (!_open || size < 1) return false;
  int64_t n = plat_pipe_read(_descriptor, buffer, static_cast<uint64_t>(size - 1));
  if (n <= 0) {
    buffer[0] = 0;
    // An empty non-blocking pipe is not an end.
    if (n < 0 && errno == EAGAIN) return true;
    _open = 0;
    return false;
  }
  count = static_cast<int>(n);
  buffer[count] = 0;
  return true;
}

bool UTPipeEnd::write(int &count, const void *bytes, int length) {
  count = 0;
  if (!_open) return false;
  int64_t n = plat_pipe_write(_descriptor, bytes, static_cast<uint64_t>(length < 0 ? 0 : length));
  if (n < 0) {
    if (errno == EAGAIN) return true;
    _open = 0;
    return false;
  }
  count = static_cast<int>(n);
  return true;
}

char *ut_next_pipe_name(void) {
  return gen_asprintf(kPipeNameFormat, gen_getpid(), pipe_counter++, ut_get_tick_count());
}

void ut_make_pipe(UTOSHandle *write_end, UTOSHandle *read_end) {
  // Each pipe takes a number of the name sequence, as a named one would.
  ++pipe_counter;
  int fds[2];
  bool ok = plat_pipe(fds) == 0;
  if (write_end) *write_end = ok ? static_cast<UTOSHandle>(fds[1]) : UTOSHandle::Invalid;
  if (read_end) *read_end = ok ? static_cast<UTOSHandle>(fds[0]) : UTOSHandle::Invalid;
}
