// Line, word and whole-file readers: readers that grow a caller-owned buffer,
// recognition of archives and executables by their first bytes, and helpers
// that read, split, append to or copy out a whole file named by path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Growable line buffer: *buf (NULL at first) and *cap (0 at first) belong to
// the caller, who frees *buf once with gen_free_hook. The returned line lies
// inside *buf and lasts until the next call.
char *gen_getline(FILE *fp, char **buf, size_t *cap);
char *gen_getline_trim(FILE *fp, char **buf, size_t *cap, bool skip_empty, bool strip_comments);
char *gen_getword(FILE *fp, char **buf, size_t *cap);
// One whole line, its end included, in a new buffer; "" at end of file.
char *gen_fgets_alloc(FILE *fp);

enum GenArchiveKind : int {
  GEN_ARCHIVE_LOOKALIKE = 0,  // starts like an archive, but is none
  GEN_ARCHIVE_NONE = 1,
  GEN_ARCHIVE_AR = 2,         // "!<arch>\n"
  GEN_ARCHIVE_AIAFF = 3,      // "<aiaff>\n"
  GEN_ARCHIVE_ELFA = 4,       // "!<elfa>\n"
  GEN_ARCHIVE_AR64 = 5,       // "!<arch64>\n"
  GEN_ARCHIVE_CRLF = 6,       // a header whose line end became "\r\n" (reported)
};
// The kind of the stream's next bytes; the position is restored.
int gen_archive_kind(FILE *fp, const char *name);
int gen_is_elf(FILE *fp);

int gen_count_lines(const char *path);
int gen_read_into(const char *path, void *buf, uint64_t len);
// The whole file, NUL-terminated; the program ends when it cannot be read.
char *gen_readfile(const char *path);
char *gen_readfile_text(const char *path);
// 0 with *data the file and a NUL; -1 with *data NULL and *len 0.
int gen_loadfile(const char *path, char **data, int64_t *len);
char *gen_read_first_line(const char *path);
char *gen_read_first_line_in(const char *dir, const char *a, const char *b, const char *dflt);

// NULL-terminated arrays of new strings, freed with gen_free_words.
char **gen_split_words(const char *s, int *count);
char **gen_read_words(const char *path, int *count);
void gen_free_words(char **array, int count);

int gen_file_appendf(const char *path, const char *fmt, ...);
int gen_copy_file_to_stream(const char *path, FILE *fp);
int gen_copy_file_to_stream_text(const char *path, FILE *fp);
