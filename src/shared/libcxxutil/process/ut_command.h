// UTCommand: a child process as one object. It holds the command (an
// argument vector or a command line) and how to start it (working
// directory, environment additions, which standard streams are piped,
// whether standard error joins standard output), starts it through
// ut_spawn_redirected, collects its output 8192 bytes at a time into byte
// buffers (CR LF turned into LF), feeds its standard input, waits for it in
// slices of at most 1000 ms and gives its exit status. By default a child
// that still runs is terminated when the object is destroyed.
//
// The router client launches plugins with it: the argument-vector
// constructor, addProgramDirToLibraryPath, start, setKillOnDestroy(false)
// after the start so that the plugin outlives the object, and getChildPid.
//
// States: idle until start; running while the process or one of its
// collected streams is still active (each pump reads output and watches the
// process); finished once the process has ended and both streams reached
// their end, when the child id goes back to -1 and the exit status and the
// collected output stay available.
#pragma once

#include <cstdint>

#include "shared/libcxxutil/process/ut_pipe.h"
#include "shared/libcxxutil/process/ut_process.h"
#include "shared/libcxxutil/ut_string.h"

class UTByteBuffer;
class UTStringList;

class UTCommand {
 public:
  // The vector is the words of the line as every command line is read here
  // (ut_command_line_argv with single quoting); NULL: none.
  explicit UTCommand(const char *command_line);
  // A copy of argv (not NULL); a count of -1 counts up to the null entry.
  UTCommand(char **argv, int count);
  virtual ~UTCommand();
  UTCommand(const UTCommand &) = delete;
  UTCommand &operator=(const UTCommand &) = delete;

  // Setting up, before the start. NULL words do nothing; addArg and
  // insertArg make an empty vector first when there is none; setArg needs
  // an existing index.
  void setCommandLine(const char *command_line);
  void setArgv(char **argv, int count);
  void addArg(const char *word);
  void insertArg(const char *word, int index);
  void setArg(const char *word, int index);
  void setWorkingDirectory(const char *directory);
  void addEnvironment(const char *name, const char *value);
  // The start adds the program's directory to LD_LIBRARY_PATH (after what
  // the variable already holds).
  void addProgramDirToLibraryPath() { _add_progdir_to_libpath = true; }
  void setKillOnDestroy(bool on) { _kill_on_destroy = on; }
  void setWaitOnDestroy(bool on) { _wait_on_destroy = on; }
  // The program run is argv[0] without its first character.
  void setArgv0Prefixed(bool on) { _argv0_prefixed = on; }
  void setPipeStdin(bool on) { _pipe_stdin = on; }
  void setCollectStdout(bool on);
  void setCollectStderr(bool on);  // on also turns setStderrToStdout off
  void setStderrToStdout(bool on);  // on also turns stderr collection off
  void setNoQuoteAmpersand() { _no_quote_ampersand = true; }

  char **getArgv(int *count) const;
  const char *getProgram() const { return _argv && _argc > 0 ? _argv[0] : nullptr; }
  UTPipeEnd *getStdinPipe() const { return _stdin_handle; }
  UTPipeEnd *getStdoutPipe() const { return _stdout_handle; }
  UTPipeEnd *getStderrPipe() const { return _stderr_handle; }
  bool isExecuting() const { return _is_executing; }
  // The child id, or with as_process_id (and a child) the system's process id.
  UTChildId getChildPid(bool as_process_id) const;

  // True when the child runs. A failed start leaves the object idle with
  // the child id -1 and no pipe end open.
  bool start();
  // Terminates a running child; false when there is none.
  bool kill();
  // One pass: reads whichever collected stream has output, or notes the
  // process's end, waiting at most ms (negative: no limit).
  void pump(int ms);
  // One pump and true while running; otherwise finishPendingReads, false.
  bool pumpOnce(int ms);
  // Takes in the output that has already arrived, without waiting.
  void finishPendingReads();
  // True when the child finished within ms (negative: no limit); false at
  // once when it is not running.
  bool wait(int ms);
  // Leaves only the process's own bit: the streams are no longer read.
  void stopIO() { _io_flags &= kProcessRuns; }

  // Only once the child has finished; 0 with a warning when its status
  // could not be read.
  int getExitStatus() const;
  int getExitCode() const { return getExitStatus(); }
  // The collected bytes (the stream must be collected); NULL when none.
  const uint8_t *getStdoutData(int *length) const;
  const uint8_t *getStderrData(int *length) const;
  // The same as new NUL-terminated strings that the caller frees.
  char *getStdoutText(int *length) const;
  char *getStderrText(int *length) const;
  void discardConsumedOutput();

  // LF is sent as CR LF. False when standard input is not piped or not
  // everything was written (the child stopped reading or ended).
  bool writeStdin(const void *bytes, int length);
  bool writeStdinString(const char *s);
  // Closes this side of the child's standard input, so that the child
  // reads the end of its input.
  void closeStdin();

  // The next line of collected output (new string, caller frees) or NULL,
  // pumping at most ms (-1: until a line comes or the child ends; 0: once).
  char *readLine(int ms, bool from_stdout);
  char *readStdoutLine(int ms) { return readLine(ms, true); }
  char *readStderrLine(int ms) { return readLine(ms, false); }
  // A last partial line counts as well.
  char *readStdoutTail(int ms) { return readTail(ms, true); }
  char *readStderrTail(int ms) { return readTail(ms, false); }

 private:
  enum : uint32_t { kStdinWrite = 1, kStdoutRead = 2, kStderrRead = 4, kProcessRuns = 8 };

  bool running() const { return _is_executing && _child_pid != UT_NO_CHILD; }
  // Reads one chunk of stream (2 stdout, 4 stderr); false once it ended.
  void readChunk(uint32_t stream);
  void noteProcessEnd();
  void finishIfDone();
  char *readTail(int ms, bool from_stdout);
  char *collectedText(const UTByteBuffer *buffer, int *length) const;

  char **_argv = nullptr;
  int32_t _argc = -1;
  bool _stderr_to_stdout = false;
  char *_working_dir = nullptr;
  bool _kill_on_destroy = true;
  bool _wait_on_destroy = false;
  bool _argv0_prefixed = false;
  bool _pipe_stdin = false;
  bool _collect_stdout = false;
  bool _collect_stderr = false;
  bool _add_progdir_to_libpath = false;
  UTChildId _child_pid = UT_NO_CHILD;
  bool _is_executing = false;
  UTByteBuffer *_stdout_buffer = nullptr;
  UTByteBuffer *_stderr_buffer = nullptr;
  UTPipeEnd *_stdin_handle = nullptr;
  UTPipeEnd *_stdout_handle = nullptr;
  UTPipeEnd *_stderr_handle = nullptr;
  UTStringList *_env_names = nullptr;
  UTStringList *_env_values = nullptr;
  uint32_t _io_flags = 0;
  bool _exit_valid = false;
  int32_t _exit_status = -1;
  int32_t _pump_count = 0;
  char *_stdout_chunk = nullptr;  // read areas of kChunkSize + 1 bytes, made on first use
  char *_stderr_chunk = nullptr;
  bool _no_quote_ampersand = false;
};

// Runs the command line and waits for it, collecting standard output when
// stdout_text is given and standard error when stderr_text is given (new
// strings, NULL when nothing came). Every output is optional. True when the
// command ran.
bool ut_run_capture(const char *command_line, char **stdout_text, char **stderr_text, int *stdout_length,
                    int *stderr_length, int *exit_status);
// result: the standard error text (when wanted and not empty; had_stderr
// then set, else cleared) followed by the standard output text (when
// wanted), or the null string when both are empty.
bool ut_run_capture_string(UTString &result, const char *command_line, bool want_stdout, bool want_stderr,
                           bool *had_stderr, int *exit_status);

// Starts the IDE program (default: "../win64-ide/koral.exe" beside the IDE
// installation) with the arguments (default "-sr_private -nosplash -P")
// and the process id, and leaves it running. For this process's own id it
// then waits, at most ut_ide_attach_wait_ms, until a debugger is attached.
bool ut_launch_ide(int process_id, const char *program, const char *arguments);
bool ut_launch_ide_on_self(const char *program, const char *arguments);
extern int ut_ide_attach_wait_ms;  // 5000
