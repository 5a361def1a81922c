/*
 * Reads command-line text into words and writes words back as text, under two sets of rules.
 * ut_command_line_argv follows a program runtime's rules, with a special first word, and can first
 * run the text through ut_quote_command_line; ut_split_command_line uses read_word, where both
 * quote characters and backslash escapes count. The readers take the position by reference and
 * leave it on the blank or NUL after the word, and their callers skip the blanks between words.
 */
#include "shared/libcxxutil/process/ut_cmdline.h"

#include <cstring>
#include <string>
#include <vector>

#include "shared/gen_escape.h"
#include "shared/gen_mem.h"
#include "shared/libcxxutil/process/ut_argv.h"
#include "shared/libcxxutil/ut_charbuffer.h"
#include "shared/libcxxutil/ut_stringlist.h"

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_quote(char c) { return c == '"' || c == '\''; }

// Reads one word at *p into word; *p ends on the blank or NUL after it.
void read_word(const char *&p, UTCharBuffer &word, bool decode) {
  char quote = 0;
  while (*p && (quote || !is_blank(*p))) {
    // Tested before the quotes, so an escaped quote neither opens nor closes a part, even inside
    // quotes. A backslash at the end of the text fails the p[1] test and is added as a plain
    // character.
    if (*p == '\\' && p[1]) {
      if (decode) {
        word.append(static_cast<char>(gen_unescape_char(&p)));  // NUL is dropped by append
      } else {
        word.append(p, 2);
        p += 2;
      }
    } else if (!quote && is_quote(*p)) {
      quote = *p++;
    } else if (quote && *p == quote) {
      quote = 0;
      ++p;
    } else {
      word.append(*p++);
    }
  }
}

// The program word: double quotes group and are dropped, nothing else is
// special.
void read_program_word(const char *&p, std::string &word) {
  bool quoted = false;
  for (; *p && (quoted || !is_blank(*p)); ++p) {
    if (*p == '"')
      quoted = !quoted;
    else
      word += *p;
  }
}

// A later word by the runtime's rules for backslashes and double quotes.
void read_runtime_word(const char *&p, std::string &word) {
  bool quoted = false;
  for (;;) {
    // A run of backslashes has a meaning only once the character after it is known, so it is
    // counted first. Three and a quote give one backslash and a literal quote; two and a quote
    // give one backslash, and the quote opens or closes; three and a letter stay three.
    size_t backslashes = 0;
    while (*p == '\\') {
      ++backslashes;
      ++p;
    }
    if (*p == '"') {
      word.append(backslashes / 2, '\\');
      if (backslashes % 2 == 1) {
        word += '"';
        ++p;
      } else if (quoted && p[1] == '"') {
        word += '"';
        p += 2;
      } else {
        quoted = !quoted;
        ++p;
      }
      continue;
    }
    word.append(backslashes, '\\');
    if (!*p || (!quoted && is_blank(*p))) return;
    word += *p++;
  }
}

}  // namespace

char **ut_command_line_argv(const char *text, int &count, bool single_quotes) {
  count = 0;
  if (!text || !*text) return ut_copy_argv(nullptr, 0);
  char *converted = single_quotes ? ut_quote_command_line(text) : nullptr;
  const char *p = converted ? converted : text;
  std::vector<std::string> words(1);
  read_program_word(p, words[0]);
  for (;;) {
    while (is_blank(*p)) ++p;
    if (!*p) break;
    words.emplace_back();
    read_runtime_word(p, words.back());
  }
  gen_free_hook(converted);
  std::vector<char *> pointers;
  for (std::string &w : words) pointers.push_back(&w[0]);
  count = static_cast<int>(words.size());
  return ut_copy_argv(pointers.data(), count);
}

char **ut_split_command_line(const char *text, int &count, bool dash_first, bool decode_escapes) {
  char **argv = ut_copy_argv(nullptr, 0);
  count = 0;
  if (!text || !*text) return argv;
  const char *p = text;
  for (;;) {
    // Reading comes before skipping blanks, and the end test follows the skip, so " a " gives an
    // empty word and a, with nothing for the trailing blank.
    UTCharBuffer word;
    if (dash_first && count == 0) word.append('-');
    read_word(p, word, decode_escapes);
    const char *one[] = {word.c_str(), nullptr};
    ut_argv_insert_all(argv, count, count, one);
    while (is_blank(*p)) ++p;
    if (!*p) break;
  }
  return argv;
}

UTStringList *ut_split_command_list(const char *text, bool dash_first) {
  int count = 0;
  char **argv = ut_split_command_line(text, count, dash_first, true);
  UTStringList *list = nullptr;
  if (count > 0) {
    list = new UTStringList;
    for (int i = 0; i < count; ++i) list->append(argv[i]);
  }
  ut_free_argv(argv);
  return list;
}

char *ut_quote_command_line(const char *text) {
  if (!text) return nullptr;
  UTCharBuffer out(static_cast<int>(strlen(text)) + 1);
  // At most one of the two is true, since each kind of quote is plain text inside the other. 'a
  // "b"' becomes "a \"b\"".
  bool in_double = false;
  bool in_single = false;
  for (const char *p = text; *p; ++p) {
    if (*p == '\\' && p[1]) {
      out.append(p, 2);
      ++p;
    } else if (*p == '\'' && !in_double) {
      out.append('"');
      in_single = !in_single;
    } else if (*p == '"' && in_single) {
      out.append("\\\"");
    } else if (*p == '"') {
      out.append('"');
      in_double = !in_double;
    } else {
      out.append(*p);
    }
  }
  return out.detach(false);
}

char *ut_argv_command_line(char *const *argv, bool quote_ampersand) {
  UTCharBuffer line;
  if (!argv || !argv[0]) return line.detach(false);
  line.append('"');
  line.append(argv[0]);
  line.append('"');
  for (char *const *arg = argv + 1; *arg; ++arg) {
    const char *a = *arg;
    line.append(' ');
    bool quoted = strpbrk(a, " \"") || (quote_ampersand && strchr(a, '&'));
    if (!quoted) {
      line.append(a);
      continue;
    }
    size_t len = strlen(a);
    line.append('"');
    for (const char *p = a; *p; ++p) {
      if (*p == '"') line.append('\\');
      line.append(*p);
    }
    bool single_trailing_backslash = a[len - 1] == '\\' && (len < 2 || a[len - 2] != '\\');
    if (single_trailing_backslash) line.append('\\');
    line.append('"');
  }
  return line.detach(false);
}
