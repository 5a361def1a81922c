// Message logs. The texts are data: they reach the logging client, files
// and standard error unchanged and are never used as format strings.
#include "shared/stp_transport/stp_log.h"

#include <cstring>
#include <typeinfo>

#include "shared/gen_format.h"
#include "shared/gen_log.h"
#include "shared/gen_mem.h"

// Called without a null check by stp_time_of_day, through which all time stamps here are made, so
// a replacement must be a real function.
int (*stp_log_clock)(PlatTimeOfDay *out) = plat_local_time_of_day;

namespace {

constexpr char kNullOriginator[] = "NULL originator";
constexpr char kLogErrorName[] = "STPLogError";
constexpr char kLeftoverText[] = "logStart called but still have log data";
constexpr char kTimeSuffix[] = ": ";
constexpr int kTimestampBuffer = 1024;
constexpr int kTimestampTextSize = 16;
// Doubling stops here so the capacity stays a valid 32-bit size.
constexpr uint64_t kMaxCapacity = 0x80000000u;

const char *name_of(const STPLogOriginator *originator) {
  const char *name = originator ? originator->getDisplayName() : nullptr;
  return name ? name : kNullOriginator;
}

// Writes no terminating zero and answers the length, so callers must append by count. Digits come
// out lowest first and are turned round: 0x1f gives f, 1 and then "0x1f"; the do loop makes 0 come
// out as "0x0". The longest result is 2 + 16 + 2 = 20 characters, which fits the callers' 24.
int hex_text(char *out, uint64_t value, bool comma) {
  static constexpr char digits[] = "0123456789abcdef";
  char tmp[16];
  int n = 0;
  do {
    tmp[n++] = digits[value & 0xf];
    value >>= 4;
  } while (value);
  int len = 0;
  out[len++] = '0';
  out[len++] = 'x';
  while (n) out[len++] = tmp[--n];
  if (comma) {
    out[len++] = ',';
    out[len++] = ' ';
  }
  return len;
}

}  // namespace

int stp_time_of_day(char *buffer, int size, const char *suffix) {
  PlatTimeOfDay t;
  stp_log_clock(&t);
  return gen_snprintf(buffer, size > 0 ? static_cast<size_t>(size) : 0, "%02d:%02d:%02d.%06d%s", t.hour, t.minute,
                      t.second, t.microsecond, suffix ? suffix : "");
}

STPLog::STPLog()
    : _growable(false),
      _buffer(static_cast<char *>(gen_alloc_hook(STP_LOG_CAPACITY, 1))),
      _capacity(STP_LOG_CAPACITY),
      _length(0),
      _cachedOriginator(nullptr),
      _cachedNameSource(nullptr) {}

STPLog::~STPLog() { gen_free_hook(_buffer); }

void STPLog::startText(const STPLogOriginator *) {}

bool STPLog::hasSink() const { return typeid(*this) != typeid(STPLog); }

bool STPLog::hasSinkSlow() const {
  // The dynamic type is settled once construction is over, which is before
  // anyone can ask.
  _sinkKnown = hasSink() ? kSinkYes : kSinkNo;
  return _sinkKnown == kSinkYes;
}

void STPLog::writeText(const char *) {}

// One byte always stays reserved for the terminating zero. A growable log of 16384 bytes holding
// 16380 that needs 10 more doubles to 32768, since 16383 is less than 16390. A fixed log gets true
// without any check, so callers must still cut to the free space themselves. If reallocation
// fails, the old buffer and text stay as they were.
bool STPLog::ensureRoom(uint64_t added) {
  if (!_growable || uint64_t(_capacity) - 1 >= _length + added) return true;
  uint64_t capacity = _capacity;
  while (capacity - 1 < _length + added && capacity < kMaxCapacity) capacity *= 2;
  char *grown = static_cast<char *>(gen_realloc_hook(_buffer, static_cast<int64_t>(capacity)));
  if (!grown) return false;
  _buffer = grown;
  _capacity = static_cast<uint32_t>(capacity);
  return capacity - 1 >= _length + added;
}

void STPLog::appendBytes(const char *bytes, uint32_t count) {
  if (!bytes) return;
  ensureRoom(count);
  // The result of ensureRoom can be ignored because the count is cut here in any case. The
  // subtraction cannot wrap as long as _length stays at or below _capacity - 1, which every writer
  // has to keep.
  uint32_t room = _capacity - 1 - _length;
  uint32_t n = count < room ? count : room;
  std::memcpy(_buffer + _length, bytes, n);
  _length += n;
  _buffer[_length] = 0;
}

void STPLog::append(const char *text) {
  if (text) appendBytes(text, static_cast<uint32_t>(std::strlen(text)));
}

void STPLog::printf(const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  vprintf(fmt, args);
  va_end(args);
}

// Formats straight into the free space and, in a growable log, a second time after growing if the
// text did not fit. The first pass uses up args, hence the copy.
void STPLog::vprintf(const char *fmt, va_list args) {
  va_list again;
  va_copy(again, args);
  uint32_t room = _capacity - _length;
  int n = gen_vsnprintf(_buffer + _length, room, fmt, args);
  if (n < 0) {
    // A failed format may have left part of its output behind; ending the text at the old length
    // drops it.
    _buffer[_length] = 0;
  } else if (uint32_t(n) < room) {
    // The room includes the terminating zero, so with 100 bytes free a text of 99 fits and one of
    // 100 does not.
    _length += static_cast<uint32_t>(n);
  } else if (!_growable) {
    _length = _capacity - 1;  // cut at the free space
  } else if (ensureRoom(static_cast<uint64_t>(n))) {
    int again_n = gen_vsnprintf(_buffer + _length, _capacity - _length, fmt, again);
    if (again_n >= 0 && uint32_t(again_n) < _capacity - _length)
      _length += static_cast<uint32_t>(again_n);
    else
      _buffer[_length] = 0;
  } else {
    _buffer[_length] = 0;
  }
  va_end(again);
}

void STPLog::appendHex(uint32_t value, bool comma) {
  char text[24];
  appendBytes(text, static_cast<uint32_t>(hex_text(text, value, comma)));
}

void STPLog::appendHex64(uint64_t value, bool comma) {
  char text[24];
  appendBytes(text, static_cast<uint32_t>(hex_text(text, value, comma)));
}

char *STPLog::newTimestampText() {
  char *text = static_cast<char *>(gen_alloc_hook(kTimestampTextSize, 1));
  // "hh:mm:ss.uuuuuu" is 15 characters, which with the terminating zero fills the 16 bytes
  // exactly.
  stp_time_of_day(text, kTimestampTextSize, "");
  return text;
}

void STPLog::logStart(const STPLogOriginator *originator) {
  if (_length) {
    gen_log_string(name_of(originator), kLeftoverText);
    gen_log_string(kLogErrorName, kLeftoverText);
    // A text begun but never ended is thrown away, not joined to the new one; the two entries
    // above report it under the writer's name and under the log's own error name.
    _length = 0;
    _buffer[0] = 0;
  }
  startText(originator);
}

// Files the text with the logging client without its newline, then gives it to the sink with
// exactly that newline restored or a new one added, and leaves the log empty for the next
// logStart.
void STPLog::logEnd(const STPLogOriginator *originator) {
  _buffer[_length] = 0;
  bool had_newline = _length && _buffer[_length - 1] == '\n';
  if (had_newline) _buffer[_length - 1] = 0;

  // The name is copied only when the writer changed, or renamed itself
  // (an endpoint takes its real name once it has a transport).
  const char *name = kNullOriginator;
  if (originator) {
    const char *current = originator->getDisplayName();
    // Names are compared by address, not by content, which keeps the usual case free of any string
    // work.
    if (originator != _cachedOriginator || current != _cachedNameSource) {
      _cachedOriginator = originator;
      _cachedNameSource = current;
      _cachedOriginatorName = current ? current : kNullOriginator;
    }
    name = _cachedOriginatorName.c_str();
  }
  gen_log_string(name, _buffer);

  if (had_newline) {
    _buffer[_length - 1] = '\n';
  } else if (ensureRoom(1) && _length < _capacity - 1) {
    // ensureRoom answers true for a fixed log even when it is full, hence the second test. At
    // capacity 16384 a text of 16382 characters still gets its newline; one of 16383 takes the
    // branch below.
    _buffer[_length++] = '\n';
    _buffer[_length] = 0;
  } else {
    _buffer[_length - 1] = '\n';  // a full log gives up its last character
  }
  writeText(_buffer);

  // Must come before the shrinking, which refuses while the text is too long for the first
  // capacity.
  _length = 0;
  if (_growable && _capacity > STP_LOG_SHRINK_ABOVE) shrinkToFirstCapacity();
  _buffer[0] = 0;
}

void STPLog::shrinkToFirstCapacity() {
  if (_capacity <= STP_LOG_CAPACITY || _length >= STP_LOG_CAPACITY) return;
  char *shrunk = static_cast<char *>(gen_realloc_hook(_buffer, STP_LOG_CAPACITY));
  if (!shrunk) return;
  _buffer = shrunk;
  _capacity = STP_LOG_CAPACITY;
}

STPFileLog::STPFileLog(FILE *file, bool owns) : _file(file), _owns(owns) {}

// A file that is not owned stays open, and closing it is left to whoever passed it in.
STPFileLog::~STPFileLog() {
  if (_owns && _file) std::fclose(_file);
}

void STPFileLog::writeText(const char *text) {
  // Not flushed here, so a text may sit in the stdio buffer until that fills or the file is
  // flushed or closed.
  if (_file) std::fwrite(text, 1, std::strlen(text), _file);
}

TimestampedSTPFileLog::TimestampedSTPFileLog(FILE *file, bool owns) : STPFileLog(file, owns) {}

void TimestampedSTPFileLog::startText(const STPLogOriginator *) {
  static char stamp[kTimestampBuffer];
  stp_time_of_day(stamp, kTimestampBuffer, kTimeSuffix);
  // The static buffer is needed only until this copies it into the log, so the next text may
  // overwrite it.
  append(stamp);
}

TimestampedSTPStdErrLog::TimestampedSTPStdErrLog() {}

void TimestampedSTPStdErrLog::startText(const STPLogOriginator *) {
  static char stamp[kTimestampBuffer];
  stp_time_of_day(stamp, kTimestampBuffer, kTimeSuffix);
  append(stamp);
}

void TimestampedSTPStdErrLog::writeText(const char *text) {
  std::fputs(text, stderr);
  // Pushes each text out at once, even where standard error has been given a buffer.
  std::fflush(stderr);
}
