/*
 * Reads files whole, by line or by word, recognises some by their first bytes, and appends to or
 * copies them. The line and word readers share a convention: the caller passes a buffer pointer
 * and its capacity, starting at NULL and 0, reuses the pair for further calls and frees the buffer
 * at the end. gen_readfile and gen_loadfile both go through read_all but fail differently: the
 * first ends the program, the second answers -1. The functions that probe a stream put its
 * position back when it can be told.
 */
#include "shared/gen_readers.h"

#include <cctype>
#include <cstdarg>
#include <cstring>

#include "shared/gen_ctype.h"
#include "shared/gen_fileio.h"
#include "shared/gen_filestat.h"
#include "shared/gen_mem.h"
#include "shared/gen_path.h"
#include "shared/gen_viewpath.h"
#include "shared/genout.h"

namespace {

constexpr const char *kCannotOpen = "Cannot open file '%s'\n";
constexpr const char *kUnknownName = "<unknown>";
constexpr const char *kCrlfArchive =
    "archive file '%s' has had carriage-returns (\\r)\n\tinserted before new-lines (\\n) and is "
    "unusable.\n\tNOTE: This can be caused by some Windows archive managers, which\n\tcan corrupt "
    "binary files unless automatic CR/LF conversion is\n\texplicitly disabled.\n";

constexpr size_t kFirstLineCap = 248;
constexpr size_t kWordGrowth = 250;
constexpr size_t kFirstFgetsCap = 2048;
constexpr int kBlock = 8192;
// Length of the longest header, "!<arch64>\r\n": nine characters and the two that end the line.
constexpr size_t kArchivePeek = 11;

// crlf is what text becomes when its new-line is turned into carriage-return and new-line, so that
// this damage can be told from an unknown header.
struct ArchiveHeader {
  const char *text;
  const char *crlf;
  int kind;
};

// Tried in this order: "!<arch>\n" must not claim "!<arch64>\n".
constexpr ArchiveHeader kArchiveHeaders[] = {
    {"!<arch>\n", "!<arch>\r\n", GEN_ARCHIVE_AR},
    {"<aiaff>\n", "<aiaff>\r\n", GEN_ARCHIVE_AIAFF},
    {"!<elfa>\n", "!<elfa>\r\n", GEN_ARCHIVE_ELFA},
    {"!<arch64>\n", "!<arch64>\r\n", GEN_ARCHIVE_AR64},
};

constexpr unsigned char kElfMagic[4] = {0x7F, 'E', 'L', 'F'};

void grow(char **buf, size_t *cap, size_t new_cap) {
  *buf = static_cast<char *>(gen_realloc_hook(*buf, static_cast<int64_t>(new_cap)));
  *cap = new_cap;
}

bool begins(const char *bytes, size_t n, const char *text) {
  size_t len = std::strlen(text);
  return n >= len && std::memcmp(bytes, text, len) == 0;
}

bool blank(char c) { return c == ' ' || c == '\t'; }

bool word_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Reads the whole of a descriptor of known size into a new NUL-terminated
// buffer; the number of bytes read, or -1.
int64_t read_all(const char *path, int64_t size, char **out) {
  *out = nullptr;
  int fd = gen_open(path, GEN_O_RDONLY, 0);
  if (fd < 0) return -1;
  char *buf = static_cast<char *>(gen_alloc_hook(1, static_cast<size_t>(size) + 1));
  int64_t got = 0;
  // A single read may deliver less than was asked for. If the file has become shorter since its
  // size was taken, the loop ends at the 0 and the smaller count is answered; bytes added
  // meanwhile are not read.
  while (got < size) {
    int n = gen_read(fd, buf + got, static_cast<uint64_t>(size - got));
    if (n < 0) {
      got = -1;
      break;
    }
    if (n == 0) break;
    got += n;
  }
  gen_close(fd);
  if (got < 0) {
    gen_free_hook(buf);
    return -1;
  }
  buf[got] = 0;
  *out = buf;
  return got;
}

char *readfile(const char *path) {
  int64_t size = gen_filesize(path);
  char *buf = nullptr;
  if (size < 0 || read_all(path, size, &buf) < 0)
    gen_fatal(1, kCannotOpen, path ? path : "");
  return buf;
}

int copy_to_stream(const char *path, FILE *fp, int flags) {
  int fd = gen_open(path, GEN_O_RDONLY | flags, 0);
  if (fd < 0) return -1;
  char buf[kBlock];
  int r = 0;
  for (;;) {
    int n = gen_read(fd, buf, sizeof buf);
    if (n <= 0) break;  // a failing read ends the copy like the end of the file
    if (std::fwrite(buf, 1, static_cast<size_t>(n), fp) != static_cast<size_t>(n)) {
      r = -1;
      break;
    }
  }
  gen_close(fd);
  std::fflush(fp);
  return r;
}

}  // namespace

// A line ends at \n, \r\n or a lone \r, and the ending is not stored. A last line without an
// ending is still returned. The answer is *buf itself, so the next call with the same buffer
// overwrites it.
char *gen_getline(FILE *fp, char **buf, size_t *cap) {
  if (!fp) return nullptr;
  size_t len = 0;
  bool at_eof = false;
  for (;;) {
    int c = std::fgetc(fp);
    if (c == EOF) {
      at_eof = true;
      break;
    }
    if (c == '\n') break;
    if (c == '\r') {
      // The character after \r shows whether it belongs to the ending; if not, it is put back as
      // the start of the next line.
      int next = std::fgetc(fp);
      if (next == EOF)
        at_eof = true;
      else if (next != '\n' && std::ungetc(next, fp) == EOF)
        return nullptr;
      break;
    }
    // Room is kept for this character and the terminator. From an empty buffer the sizes run 248,
    // 504 (2 * 248 + 8), 1016.
    if (*cap - len < 2) grow(buf, cap, *cap == 0 ? kFirstLineCap : *cap * 2 + 8);
    (*buf)[len++] = static_cast<char>(c);
  }
  if (len == 0 && at_eof) return nullptr;
  if (!*buf) grow(buf, cap, *cap + kFirstLineCap);
  (*buf)[len] = 0;
  return *buf;
}

// The answer may point past the start of *buf because leading blanks are stepped over, so *buf is
// what must be freed. Comments are cut before the trimming, which makes "x # y" come out as "x"
// and lets a pure comment line count as empty.
char *gen_getline_trim(FILE *fp, char **buf, size_t *cap, bool skip_empty, bool strip_comments) {
  for (;;) {
    char *line = gen_getline(fp, buf, cap);
    if (!line) return nullptr;
    if (strip_comments) {
      char *hash = std::strchr(line, '#');
      if (hash) *hash = 0;
    }
    while (blank(*line)) ++line;
    size_t n = std::strlen(line);
    while (n > 0 && blank(line[n - 1])) line[--n] = 0;
    if (skip_empty && n == 0) continue;
    return line;
  }
}

char *gen_getword(FILE *fp, char **buf, size_t *cap) {
  if (!fp) return nullptr;
  int c;
  do {
    c = std::fgetc(fp);
    if (c == EOF) return nullptr;
  } while (gen_isspace(c));
  size_t len = 0;
  while (c != EOF && !gen_isspace(c)) {
    if (len + 2 > *cap) grow(buf, cap, *cap + kWordGrowth);
    (*buf)[len++] = static_cast<char>(c);
    c = std::fgetc(fp);
  }
  (*buf)[len] = 0;
  return *buf;
}

char *gen_fgets_alloc(FILE *fp) {
  if (!fp) return nullptr;
  size_t cap = 1;
  char *buf = static_cast<char *>(gen_alloc_hook(1, cap));
  buf[0] = 0;
  size_t len = 0;
  for (;;) {
    size_t new_cap = cap == 1 ? kFirstFgetsCap : cap * 2;
    buf = static_cast<char *>(gen_realloc_hook(buf, static_cast<int64_t>(new_cap)));
    cap = new_cap;
    // The byte before the last one tells whether fgets filled the buffer.
    buf[cap - 2] = 0;
    if (!std::fgets(buf + len, static_cast<int>(cap - len), fp)) break;
    // In the first round cap is 2048, so fgets can store 2047 characters, the last at index 2046.
    // If that byte is still 0 the line was shorter; if it is a new-line the line just fits.
    // Otherwise reading goes on at index 2047, over the terminator.
    if (buf[cap - 2] == 0 || buf[cap - 2] == '\n') break;
    len = cap - 1;
  }
  return buf;
}

// Whole headers are tried before the damaged ones; a file that shares the first four bytes of a
// header but matches none stays GEN_ARCHIVE_LOOKALIKE.
int gen_archive_kind(FILE *fp, const char *name) {
  if (!fp) return GEN_ARCHIVE_NONE;
  int64_t pos = gen_ftell64(fp);
  char bytes[kArchivePeek + 1];
  size_t n = std::fread(bytes, 1, kArchivePeek, fp);
  bytes[n] = 0;
  int kind = GEN_ARCHIVE_NONE;
  bool lookalike = false;
  for (const ArchiveHeader &h : kArchiveHeaders)
    if (n >= 4 && std::memcmp(bytes, h.text, 4) == 0) lookalike = true;
  if (lookalike) {
    kind = GEN_ARCHIVE_LOOKALIKE;
    for (const ArchiveHeader &h : kArchiveHeaders) {
      if (begins(bytes, n, h.text)) {
        kind = h.kind;
        break;
      }
    }
    if (kind == GEN_ARCHIVE_LOOKALIKE) {
      for (const ArchiveHeader &h : kArchiveHeaders) {
        if (begins(bytes, n, h.crlf)) {
          gen_error(kCrlfArchive, name ? name : kUnknownName);
          kind = GEN_ARCHIVE_CRLF;
          break;
        }
      }
    }
  }
  // A file shorter than the peek leaves the end-of-file mark set; it is cleared and the position
  // put back, so that the caller can read on from where it was.
  std::clearerr(fp);
  if (pos >= 0) gen_fseek64(fp, pos, SEEK_SET);
  return kind;
}

int gen_is_elf(FILE *fp) {
  if (!fp) return 0;
  int64_t pos = gen_ftell64(fp);
  unsigned char bytes[4];
  size_t n = std::fread(bytes, 1, 4, fp);
  std::clearerr(fp);
  if (pos >= 0) gen_fseek64(fp, pos, SEEK_SET);
  return (n == 4 && std::memcmp(bytes, kElfMagic, 4) == 0) ? 1 : 0;
}

int gen_count_lines(const char *path) {
  FILE *fp = V_fopen(path, "rt");
  if (!fp) return 0;
  char buf[kBlock];
  int lines = 0;
  // Starting as a new-line makes an empty file count 0. "a\nb" has one new-line and a last byte
  // that is none, so the answer is 1 + 1 = 2.
  char last = '\n';
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, fp)) > 0) {
    for (size_t i = 0; i < n; ++i)
      if (buf[i] == '\n') ++lines;
    last = buf[n - 1];
  }
  std::fclose(fp);
  return last == '\n' ? lines : lines + 1;
}

int gen_read_into(const char *path, void *buf, uint64_t len) {
  int fd = gen_open(path, 0, 0);
  if (fd < 0) return fd;
  int n = gen_read(fd, buf, len);
  gen_close(fd);
  return n;
}

// An empty file gives an empty string: callers count on a buffer.
char *gen_readfile(const char *path) { return readfile(path); }

// Text and binary reads give the same bytes on this platform.
char *gen_readfile_text(const char *path) { return readfile(path); }

int gen_loadfile(const char *path, char **data, int64_t *len) {
  *data = nullptr;
  if (len) *len = 0;
  int64_t size = gen_filesize64(path);
  if (size < 0) return -1;
  char *buf = nullptr;
  int64_t got = read_all(path, size, &buf);
  if (got < 0) return -1;
  *data = buf;
  if (len) *len = got;
  return 0;
}

char *gen_read_first_line(const char *path) {
  FILE *fp = V_fopen(path, "rt");
  if (!fp) return nullptr;
  char *buf = nullptr;
  size_t cap = 0;
  char *line = gen_getline(fp, &buf, &cap);
  char *out = line ? gen_strdup(line) : nullptr;
  if (buf) gen_free_hook(buf);
  std::fclose(fp);
  return out;
}

// With neither a nor b, dir itself is the file. dflt replaces a missing or empty file, but not an
// empty first line, which comes back as ""; it is copied so that the caller frees either answer
// alike.
char *gen_read_first_line_in(const char *dir, const char *a, const char *b, const char *dflt) {
  char *path;
  if (a && b)
    path = gen_pathresolve_cat(dir, a, b);
  else if (a)
    path = gen_pathresolve(dir, a);
  else if (b)
    path = gen_pathresolve(dir, b);
  else
    path = gen_strdup(dir);
  char *line = path ? gen_read_first_line(path) : nullptr;
  if (path) gen_free_hook(path);
  if (!line && dflt) line = gen_strdup(dflt);
  return line;
}

// The first pass counts and the second copies with the same space test, so i ends at words: " a
// b" gives 2 words in an array of 4 entries. An empty or NULL string gives NULL, one of spaces
// alone an array holding just the terminator.
char **gen_split_words(const char *s, int *count) {
  if (count) *count = 0;
  if (!s || !*s) return nullptr;
  int words = 0;
  for (const char *p = s; *p;) {
    while (*p && word_space(*p)) ++p;
    if (!*p) break;
    ++words;
    while (*p && !word_space(*p)) ++p;
  }
  // Room for the words, the terminating NULL and one spare entry.
  char **array = static_cast<char **>(gen_alloc_hook(static_cast<size_t>(words) + 2, sizeof(char *)));
  int i = 0;
  for (const char *p = s; *p;) {
    while (*p && word_space(*p)) ++p;
    if (!*p) break;
    const char *start = p;
    while (*p && !word_space(*p)) ++p;
    array[i++] = *p ? gen_strndup(start, p - start) : gen_strdup(start);
  }
  array[i] = nullptr;
  if (count) *count = words;
  return array;
}

char **gen_read_words(const char *path, int *count) {
  if (count) *count = 0;
  char *data = nullptr;
  if (gen_loadfile(path, &data, nullptr) != 0) return nullptr;
  char **words = gen_split_words(data, count);
  gen_free_hook(data);
  return words;
}

void gen_free_words(char **array, int count) {
  if (!array) return;
  for (int i = 0; i < count; ++i)
    if (array[i]) gen_free_hook(array[i]);
  gen_free_hook(array);
}

// Opens and closes the file on each call, so the text has left the stream's buffer on return and
// no handle is held in between.
int gen_file_appendf(const char *path, const char *fmt, ...) {
  FILE *fp = V_fopen(path, "at");
  if (!fp) return -1;
  va_list args;
  va_start(args, fmt);
  gen_vfprintf(fp, fmt, args);
  va_end(args);
  std::fclose(fp);
  return 0;
}

// fp stays open for the caller and is flushed after the copy.
int gen_copy_file_to_stream(const char *path, FILE *fp) { return copy_to_stream(path, fp, 0); }

int gen_copy_file_to_stream_text(const char *path, FILE *fp) {
  return copy_to_stream(path, fp, GEN_O_TEXT);
}
