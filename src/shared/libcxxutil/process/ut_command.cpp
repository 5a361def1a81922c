/*
 * Runs one child process at a time and moves data between it and the caller without threads.
 * start() launches the argument vector and sets a bit in _io_flags for the process and for each
 * collected stream; pump() waits on those and clears a bit when its source ends. With no bit left,
 * finishIfDone() closes the child and ends the run. wait(), readLine(), readTail() and
 * writeStdin() work by calling pumpOnce(), so output is collected while the caller is inside such
 * a call, not in the background.
 */
#include "shared/libcxxutil/process/ut_command.h"

#include <cerrno>
#include <cstring>

#include "shared/gen_env.h"
#include "shared/gen_mem.h"
#include "shared/gen_path.h"
#include "shared/gen_progdir.h"
#include "shared/genout.h"
#include "shared/libcxxutil/process/ut_argv.h"
#include "shared/libcxxutil/process/ut_cmdline.h"
#include "shared/libcxxutil/process/ut_spawn.h"
#include "shared/libcxxutil/ut_bytebuffer.h"
#include "shared/libcxxutil/ut_stringlist.h"
#include "shared/libcxxutil/ut_system.h"
#include "shared/platform/plat_child.h"
#include "shared/platform/plat_pipe.h"
#include "shared/platform/plat_poll.h"

namespace {

constexpr int kChunkSize = 8192;
constexpr int kSliceMs = 1000;
// Without a descriptor for the process's end, waits are cut into steps of
// this length so that its end is still noticed.
constexpr int kNoProcessFdStepMs = 5;
// A killed child is gone within this time; it is reaped before the object
// goes, so that no zombie stays behind.
constexpr int kKillReapMs = 1000;
constexpr const char kLibraryPathVariable[] = "LD_LIBRARY_PATH";
constexpr const char kNoExitStatus[] = "Unable to get exit status of program";

}  // namespace

UTCommand::UTCommand(const char *command_line) { setCommandLine(command_line); }

UTCommand::UTCommand(char **argv, int count) {
  GEN_ASSERT(argv != NULL);
  setArgv(argv, count);
}

// Ending the child comes first, because wait() may still pump output into the buffers that are
// deleted further down. After a run that finished, _child_pid is UT_NO_CHILD again, so the child
// is not closed twice.
UTCommand::~UTCommand() {
  if (_kill_on_destroy && running()) {
    kill();
    plat_child_wait(_child_pid, kKillReapMs);
  }
  if (_wait_on_destroy) wait(-1);
  if (_child_pid != UT_NO_CHILD) ut_close_child(_child_pid);
  gen_free_hook(_stdout_chunk);
  gen_free_hook(_stderr_chunk);
  ut_free_argv(_argv);
  gen_free_hook(_working_dir);
  delete _stdout_buffer;
  delete _stderr_buffer;
  GEN_ASSERT(!_stderr_handle || _stderr_handle != _stdout_handle);
  delete _stdin_handle;
  delete _stdout_handle;
  delete _stderr_handle;
  delete _env_names;
  delete _env_values;
}

void UTCommand::setCommandLine(const char *command_line) {
  ut_free_argv(_argv);
  _argv = nullptr;
  // -1 marks that no command is set, unlike the 0 of an empty text; start() refuses both.
  _argc = -1;
  if (!command_line) return;
  int count = 0;
  _argv = ut_command_line_argv(command_line, count, true);
  _argc = count;
}

void UTCommand::setArgv(char **argv, int count) {
  if (count < 0) {
    count = 0;
    while (argv && argv[count]) ++count;
  }
  ut_free_argv(_argv);
  _argv = ut_copy_argv(argv, count);
  _argc = count;
}

void UTCommand::addArg(const char *word) { insertArg(word, _argc < 0 ? 0 : _argc); }

void UTCommand::insertArg(const char *word, int index) {
  if (!word) return;
  if (!_argv) {
    _argv = ut_copy_argv(nullptr, 0);
    _argc = 0;
  }
  ut_argv_insert(_argv, _argc, index, word);
}

void UTCommand::setArg(const char *word, int index) {
  if (!word || !_argv || index < 0 || index >= _argc) return;
  gen_free_hook(_argv[index]);
  _argv[index] = gen_strdup(word);
}

void UTCommand::setWorkingDirectory(const char *directory) {
  gen_free_hook(_working_dir);
  _working_dir = directory ? gen_strdup(directory) : nullptr;
}

// The two lists run in parallel: the value of a name stands at the same index, so they must be
// made and extended together.
void UTCommand::addEnvironment(const char *name, const char *value) {
  if (!_env_names) {
    _env_names = new UTStringList;
    _env_values = new UTStringList;
  }
  _env_names->append(name);
  _env_values->append(value);
}

void UTCommand::setCollectStdout(bool on) {
  _collect_stdout = on;
  if (on && !_stdout_buffer) _stdout_buffer = new UTByteBuffer;
  // Turning collection off also throws away what was collected. During a run the pipe stays open,
  // and readChunk() goes on emptying it.
  if (!on) {
    delete _stdout_buffer;
    _stdout_buffer = nullptr;
  }
}

void UTCommand::setCollectStderr(bool on) {
  _collect_stderr = on;
  if (on) {
    _stderr_to_stdout = false;
    if (!_stderr_buffer) _stderr_buffer = new UTByteBuffer;
  } else {
    delete _stderr_buffer;
    _stderr_buffer = nullptr;
  }
}

void UTCommand::setStderrToStdout(bool on) {
  _stderr_to_stdout = on;
  if (on) setCollectStderr(false);
}

char **UTCommand::getArgv(int *count) const {
  if (count) *count = _argc;
  return _argv;
}

UTChildId UTCommand::getChildPid(bool as_process_id) const {
  if (as_process_id && _child_pid != 0 && _child_pid != UT_NO_CHILD) return ut_get_process_id(_child_pid);
  return _child_pid;
}

bool UTCommand::start() {
  if (!_argv || _argc < 1 || running()) return false;
  // The ends of an earlier run have served their time.
  for (UTPipeEnd **end : {&_stdin_handle, &_stdout_handle, &_stderr_handle}) {
    delete *end;
    *end = nullptr;
  }
  // The start looks the program up and gives argv[0] the ".exe" it may need.
  char **argv = ut_copy_argv(_argv, _argc);

  if (_add_progdir_to_libpath) {
    // With a prefixed argv[0] the first character isn't part of the program's name, so "-sh" is
    // looked up as sh.
    const char *path = _argv[0] + (_argv0_prefixed && _argv[0][0] ? 1 : 0);
    char *dir = nullptr;
    if (gen_isabspath(path)) {
      dir = gen_dirname(path);
    } else if (char *found = gen_findprogram(path, false, true)) {
      dir = gen_dirname(found);
      gen_free_hook(found);
    }
    if (dir) {
      const char *current = gen_getenv(kLibraryPathVariable, nullptr);
      // The program's own directory goes last, so directories already listed are searched first:
      // /lib and /opt/x/tool give /lib:/opt/x.
      char *value = current ? gen_asprintf("%s:%s", current, dir) : gen_strdup(dir);
      addEnvironment(kLibraryPathVariable, value);
      gen_free_hook(value);
      gen_free_hook(dir);
    }
  }

  // ut_quote_ampersand outlives this call, so it is set for this one launch and then put back,
  // also when the launch fails.
  bool saved_quote_ampersand = ut_quote_ampersand;
  ut_quote_ampersand = !_no_quote_ampersand;
  _is_executing = ut_spawn_redirected(argv, _working_dir, &_child_pid, _pipe_stdin ? &_stdin_handle : nullptr,
                                      _collect_stdout ? &_stdout_handle : nullptr,
                                      _collect_stderr ? &_stderr_handle : nullptr, _stderr_to_stdout,
                                      _argv0_prefixed, _env_names, _env_values);
  ut_quote_ampersand = saved_quote_ampersand;
  ut_free_argv(argv);
  if (!_is_executing) {
    _child_pid = UT_NO_CHILD;
    return false;
  }
  _io_flags = kProcessRuns;
  _exit_valid = false;
  _exit_status = -1;
  // Writes must not block while the child waits for its output to be read:
  // a full pipe writes nothing and the writer pumps the output meanwhile.
  if (_stdin_handle) plat_set_nonblocking(_stdin_handle->getFd(), true);
  if (_stdout_handle) _io_flags |= kStdoutRead;
  if (_stderr_handle) _io_flags |= kStderrRead;
  return true;
}

// Asks for the end but doesn't wait for it: the command counts as executing until a later pump has
// seen the process and its streams end.
bool UTCommand::kill() {
  if (!_is_executing || _child_pid == UT_NO_CHILD) return false;
  ut_terminate_process(_child_pid);
  return true;
}

void UTCommand::readChunk(uint32_t stream) {
  bool out = stream == kStdoutRead;
  char *&chunk = out ? _stdout_chunk : _stderr_chunk;
  UTPipeEnd *end = out ? _stdout_handle : _stderr_handle;
  UTByteBuffer *buffer = out ? _stdout_buffer : _stderr_buffer;
  if (!chunk) chunk = static_cast<char *>(gen_alloc_hook(kChunkSize + 1, 1));
  int count = 0;
  if (end->read(count, chunk, kChunkSize + 1) && count > 0) {
    // The buffer is gone when collection was turned off during the run; the bytes are still read
    // and then dropped, since a full pipe would stop the child.
    if (buffer) buffer->appendText(chunk, count);
    return;
  }
  if (!end->isOpen()) _io_flags &= ~stream;
}

// The process may end before its output has been read, so this clears its own bit alone; the
// streams' bits keep the run going until they close.
void UTCommand::noteProcessEnd() {
  int status = -1;
  _exit_valid = plat_child_exit_status(_child_pid, &status);
  _exit_status = _exit_valid ? status : -1;
  _io_flags &= ~kProcessRuns;
}

void UTCommand::finishIfDone() {
  if (_io_flags != 0 || !_is_executing) return;
  if (_child_pid != UT_NO_CHILD) ut_close_child(_child_pid);
  _child_pid = UT_NO_CHILD;
  _is_executing = false;
}

void UTCommand::pump(int ms) {
  if (_io_flags != 0) {
    ++_pump_count;
    // The wait set, in the order in which members are served: the two
    // streams (swapped on odd passes so that neither always goes first),
    // the process, and standard input while a write waits for room.
    PlatPollEntry set[4];
    uint32_t member[4];
    uint32_t n = 0;
    uint32_t streams[2] = {kStdoutRead, kStderrRead};
    if ((_io_flags & (kStdoutRead | kStderrRead)) == (kStdoutRead | kStderrRead) && (_pump_count & 1)) {
      streams[0] = kStderrRead;
      streams[1] = kStdoutRead;
    }
    for (uint32_t stream : streams) {
      if (!(_io_flags & stream)) continue;
      UTPipeEnd *end = stream == kStdoutRead ? _stdout_handle : _stderr_handle;
      set[n] = {end->getFd(), PLAT_POLL_IN, 0};
      member[n++] = stream;
    }
    int process_fd = plat_child_wait_fd(_child_pid);
    bool step = false;
    if (_io_flags & kProcessRuns) {
      if (process_fd >= 0) {
        set[n] = {process_fd, PLAT_POLL_IN, 0};
        member[n++] = kProcessRuns;
      } else {
        step = true;
      }
    }
    if ((_io_flags & kStdinWrite) && _stdin_handle) {
      set[n] = {_stdin_handle->getFd(), PLAT_POLL_OUT, 0};
      member[n++] = kStdinWrite;
    }
    // A wait of 1000 becomes 5 here, so callers with a time limit must measure the clock and not
    // count passes.
    if (step && (ms < 0 || ms > kNoProcessFdStepMs)) ms = kNoProcessFdStepMs;
    int ready = plat_poll(set, n, ms < 0 ? -1 : static_cast<int64_t>(ms) * 1000);
    if (ready > 0) {
      for (uint32_t i = 0; i < n; ++i) {
        // Serves one ready member per pass, and the streams stand before the process, so output
        // that is ready goes before the process's end. For standard input there is nothing to do
        // here: writeStdin() writes when the pass returns.
        if (!set[i].revents) continue;
        if (member[i] == kProcessRuns)
          noteProcessEnd();
        else if (member[i] != kStdinWrite)
          readChunk(member[i]);
        break;
      }
    } else if (ready < 0 && errno == EINTR) {
      // A signal cut the wait short: nothing happened.
    } else if (ready < 0) {
      // Polling can't go on, so the run is given up: with the bits cleared, finishIfDone() ends it
      // and loops on pumpOnce() don't spin. If the exit status wasn't noted before,
      // getExitStatus() has none to give.
      _io_flags = 0;
    }
    if (step && (_io_flags & kProcessRuns) && plat_child_exit_status(_child_pid, nullptr)) noteProcessEnd();
  }
  finishIfDone();
}

// True means that a pass was made, not that something arrived or that the child still runs.
bool UTCommand::pumpOnce(int ms) {
  if (running()) {
    pump(ms);
    return true;
  }
  finishPendingReads();
  return false;
}

void UTCommand::finishPendingReads() {
  for (uint32_t stream : {kStdoutRead, kStderrRead}) {
    UTPipeEnd *end = stream == kStdoutRead ? _stdout_handle : _stderr_handle;
    while ((_io_flags & stream) && end && end->isOpen() && plat_pipe_pending(end->getFd()) > 0) readChunk(stream);
  }
}

bool UTCommand::wait(int ms) {
  if (!running()) return false;
  if (ms < 0) {
    while (pumpOnce(kSliceMs)) {
    }
    return true;
  }
  int32_t begin = ut_get_tick_count();
  int slice = ms < kSliceMs ? ms : kSliceMs;
  // A pass returns early on an event, so the time left is worked out afresh from the clock. When
  // passes use their full slices, ms 2500 gives slices of 1000, 1000 and 500.
  while (pumpOnce(slice)) {
    int32_t elapsed = ut_tick_diff(ut_get_tick_count(), begin);
    if (elapsed >= ms) break;
    int left = ms - elapsed;
    slice = left < kSliceMs ? left : kSliceMs;
  }
  pumpOnce(0);
  if (running()) return false;
  finishPendingReads();
  return true;
}

int UTCommand::getExitStatus() const {
  GEN_ASSERT(!_is_executing);
  GEN_ASSERT(_child_pid == -1);
  if (_exit_valid) return _exit_status;
  gen_warning(kNoExitStatus);
  return 0;
}

const uint8_t *UTCommand::getStdoutData(int *length) const {
  GEN_ASSERT(_collect_stdout);
  int n = _stdout_buffer ? _stdout_buffer->dataLength() : 0;
  if (length) *length = n;
  return n ? _stdout_buffer->_start : nullptr;
}

const uint8_t *UTCommand::getStderrData(int *length) const {
  GEN_ASSERT(_collect_stderr);
  int n = _stderr_buffer ? _stderr_buffer->dataLength() : 0;
  if (length) *length = n;
  return n ? _stderr_buffer->_start : nullptr;
}

char *UTCommand::collectedText(const UTByteBuffer *buffer, int *length) const {
  int n = buffer ? buffer->dataLength() : 0;
  if (length) *length = n;
  return n ? gen_strndup(reinterpret_cast<const char *>(buffer->_start), n) : nullptr;
}

char *UTCommand::getStdoutText(int *length) const { return collectedText(_stdout_buffer, length); }
char *UTCommand::getStderrText(int *length) const { return collectedText(_stderr_buffer, length); }

void UTCommand::discardConsumedOutput() {
  if (_stdout_buffer) _stdout_buffer->discardRead();
  if (_stderr_buffer) _stderr_buffer->discardRead();
}

bool UTCommand::writeStdin(const void *bytes, int length) {
  if (!_stdin_handle || length < 0) return false;
  const char *text = static_cast<const char *>(bytes);
  // The child reads its lines with CR LF endings.
  char *copy = nullptr;
  if (memchr(text, '\n', static_cast<size_t>(length))) {
    // Twice the length is the worst case, where every byte is a newline; "a\nb\n" grows from 4
    // bytes to 6.
    copy = static_cast<char *>(gen_alloc_hook(2 * static_cast<size_t>(length) + 1, 1));
    int w = 0;
    for (int i = 0; i < length; ++i) {
      if (text[i] == '\n') copy[w++] = '\r';
      copy[w++] = text[i];
    }
    text = copy;
    length = w;
  }
  // Makes pump() wait for room in the pipe too, and keeps the run from being finished in the
  // middle of the write.
  _io_flags |= kStdinWrite;
  int done = 0;
  while (done < length) {
    int count = 0;
    if (!_stdin_handle->write(count, text + done, length - done)) break;
    done += count;
    // Pumping empties the child's output while the input pipe is full; otherwise both sides could
    // wait for each other for good. A false answer means that the run is over, so the rest can't
    // be delivered.
    if (done < length && !pumpOnce(kSliceMs)) break;
  }
  _io_flags &= ~kStdinWrite;
  gen_free_hook(copy);
  return done == length;
}

bool UTCommand::writeStdinString(const char *s) { return s && writeStdin(s, static_cast<int>(strlen(s))); }

void UTCommand::closeStdin() {
  delete _stdin_handle;
  _stdin_handle = nullptr;
}

char *UTCommand::readLine(int ms, bool from_stdout) {
  UTByteBuffer *buffer = from_stdout ? _stdout_buffer : _stderr_buffer;
  GEN_ASSERT(buffer != NULL);
  char *line = buffer->getLine(false);
  if (line) return line;
  int32_t deadline = 0;
  // 0 asks for a single pass and -1 for no limit; a positive value becomes a deadline, because one
  // line may take many passes.
  bool has_deadline = ms != 0 && ms != -1;
  if (has_deadline) deadline = ut_tick_add(ut_get_tick_count(), ms);
  while (!line && pumpOnce(ms)) {
    if (has_deadline) {
      int32_t left = ut_tick_diff(deadline, ut_get_tick_count());
      ms = left < 0 ? 0 : left;
    }
    line = buffer->getLine(false);
    if (ms == 0) break;  // the deadline has passed, or one pump was asked for
  }
  // When pumpOnce() answers false, the loop ends before looking at the buffer, so what its last
  // reads added is looked at here.
  return line ? line : buffer->getLine(false);
}

// The limit holds for the first pass, not for a whole line as in readLine(). The second pass
// doesn't wait and takes up another source that was ready too, since a pass serves just one.
char *UTCommand::readTail(int ms, bool from_stdout) {
  UTByteBuffer *buffer = from_stdout ? _stdout_buffer : _stderr_buffer;
  GEN_ASSERT(buffer != NULL);
  char *line = buffer->getLine(false);
  if (line) return line;
  pumpOnce(ms);
  pumpOnce(0);
  return buffer->getLine(true);
}
