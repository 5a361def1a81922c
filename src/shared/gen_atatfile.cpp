#include "shared/gen_atatfile.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "shared/gen_ctype.h"
#include "shared/gen_fileio.h"
#include "shared/gen_mem.h"
#include "shared/gen_readers.h"
#include "shared/gen_tempname.h"
#include "shared/gen_viewpath.h"
#include "shared/genout.h"

namespace {

constexpr const char kRemoveOption[] = "-remove_atatfile";
constexpr const char kPrefix[] = "@@";
constexpr const char kNoName[] = "Can't even make a name for @@file\n";
constexpr const char kCannotOpen[] = "Can't open %s for writing\n";

bool is_remove_option(const char *arg) { return strcmp(arg, kRemoveOption) == 0; }
bool is_line_end(char c) { return c == '\r' || c == '\n'; }

// Adds arg to out unless it is the removal option; notes that one.
void keep_argument(char *arg, char **out, int *used, bool *remove) {
  if (is_remove_option(arg)) {
    *remove = true;
    return;
  }
  out[(*used)++] = arg;
}

// The expanded arguments point into the files' texts for as long as the
// program runs; they are kept here so that they stay reachable.
char **kept_texts = nullptr;
size_t kept_count = 0;

void keep_text(char *text) {
  kept_texts = static_cast<char **>(gen_reallocarray(kept_texts, kept_count + 1, sizeof(char *)));
  kept_texts[kept_count++] = text;
}

}  // namespace

char **gen_expand_atatfile(const char *file, char **argv, int *index, int *count) {
  char *text = nullptr;
  int64_t len = 0;
  if (gen_loadfile(file, &text, &len) != 0) return nullptr;
  // Every line end becomes a terminator; a run of them closes one line, and
  // text after the last line end belongs to no line.
  keep_text(text);
  int lines = 0;
  bool in_run = false;
  for (int64_t i = 0; i < len; ++i) {
    bool ends = is_line_end(text[i]);
    if (ends) {
      if (!in_run) ++lines;
      text[i] = 0;
    }
    in_run = ends;
  }
  // The count and index follow the arguments actually kept: blank lines
  // and every removal option give none, so counting lines would leave
  // slots past the terminator in the count.
  int at = *index;
  char **out = static_cast<char **>(gen_alloc_hook(static_cast<size_t>(*count + lines) + 2, sizeof(char *)));
  int used = 0;
  bool remove = false;
  for (int i = 0; i < at; ++i) keep_argument(argv[i], out, &used, &remove);
  int before = used;
  char *p = text;
  char *end = text + len;
  for (int line = 0; line < lines && p < end; ++line) {
    while (p < end && *p && gen_isspace(static_cast<unsigned char>(*p))) ++p;
    // The rest of the line up to its terminator is the argument.
    if (p < end && *p) keep_argument(p, out, &used, &remove);
    p += strlen(p);
    while (p < end && !*p) ++p;
  }
  int inserted = used - before;
  for (int i = at + 1; i < *count; ++i) keep_argument(argv[i], out, &used, &remove);
  out[used] = nullptr;
  *index = before + inserted - 1;
  *count = used;
  if (remove) V_unlink(file);
  return out;
}

char **gen_expand_atatfiles(char **argv, int argc, int *new_count) {
  char **work = argv;
  int count = argc;
  for (int i = 1; i < count; ++i) {
    if (strncmp(work[i], kPrefix, 2) != 0) continue;
    int index = i;
    char **grown = gen_expand_atatfile(work[i] + 2, work, &index, &count);
    if (!grown) continue;
    if (work != argv) gen_free_hook(work);
    work = grown;
    i = index;
  }
  *new_count = count;
  return work;
}

void gen_write_atatfile(char **argv, int limit) {
  int64_t total = 0;
  for (char **a = argv; *a; ++a) total += static_cast<int64_t>(strlen(*a)) + 1;
  if (total < limit) return;
  char *path = gen_tmpname(nullptr, "tmp");
  if (!path) gen_fatal(1, kNoName);
  FILE *fp = gen_raw_fopen(path, "w");
  if (!fp) gen_fatal(1, kCannotOpen, path);
  fprintf(fp, "%s\n", kRemoveOption);
  for (char **a = argv; *a; ++a) fprintf(fp, "%s\n", *a);
  fclose(fp);
  argv[0] = gen_strcat_alloc(kPrefix, path);
  argv[1] = nullptr;
  gen_free_hook(path);
}
