/*
 * Checks the conversions between command lines and argument vectors in both directions. Two
 * readers are covered: ut_split_command_line, where single quotes group and escapes can be
 * decoded, and ut_command_line_argv, where backslashes are plain unless a double quote follows.
 * ut_argv_command_line writes lines for the second reader, and a random round trip ties the two
 * together for the vectors ut_argv_carried accepts. The last test edits a vector in place.
 */
#include "shared/libcxxutil/process/ut_cmdline.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "shared/gen_mem.h"
#include "shared/libcxxutil/process/tests/ut_argv_carried.h"
#include "shared/libcxxutil/process/tests/ut_child_support.h"
#include "shared/libcxxutil/process/ut_argv.h"
#include "shared/libcxxutil/ut_stringlist.h"

namespace {

// The words of a new vector of count words, which is freed.
std::vector<std::string> taken(char **argv, int count) {
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) out.push_back(argv[i]);
  // The vector must be null-ended as well as counted; with no words that means a vector holding
  // just the null, not a null pointer.
  EXPECT_EQ(argv[count], nullptr);
  ut_free_argv(argv);
  return out;
}

std::vector<std::string> split(const char *text, bool dash, bool decode) {
  int count = -1;
  char **argv = ut_split_command_line(text, count, dash, decode);
  return taken(argv, count);
}

TEST(SplitCommandLine, WordsQuotesAndEscapes) {
  struct Case {
    const char *text;
    bool dash, decode;
    std::vector<std::string> words;
  } cases[] = {
      {"a \"b c\" 'd\"e'", false, false, {"a", "b c", "d\"e"}},
      {"x\\ y", false, false, {"x\\ y"}},
      {"x\\ y", false, true, {"x y"}},
      {" a", false, false, {"", "a"}},
      {"a  \t b   ", false, false, {"a", "b"}},
      {"", false, false, {}},
      {nullptr, false, false, {}},
      {"a\\", false, true, {"a\\"}},              // a final backslash is plain
      {"'a\\'b' c", false, false, {"a\\'b", "c"}},  // an escaped quote does not close
      {"a\\tb", false, true, {"a\tb"}},
      {"a\\0b", false, true, {"ab"}},  // a character decoding to NUL is dropped
      {"x y", true, false, {"-x", "y"}},
  };
  for (const Case &c : cases) EXPECT_EQ(split(c.text, c.dash, c.decode), c.words) << (c.text ? c.text : "NULL");
}

// The first word comes back with a dash in front and its escaped blank decoded. Unlike the vector
// form, a text without words gives null.
TEST(SplitCommandLine, ListDecodesAndIsNullWithoutWords) {
  UTStringList *list = ut_split_command_list("a\\ b 'c d'", true);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count(), 2);
  EXPECT_STREQ(list->head()->value, "-a b");
  EXPECT_STREQ(list->tail()->value, "c d");
  delete list;
  EXPECT_EQ(ut_split_command_list("", false), nullptr);
}

TEST(QuoteCommandLine, SingleQuotingBecomesDoubleQuoting) {
  struct Case {
    const char *in, *out;
  } cases[] = {
      {"'a b'", "\"a b\""},
      {"'say \"hi\"'", "\"say \\\"hi\\\"\""},
      {"\"it's\"", "\"it's\""},  // a single quote inside double quotes stays
      {"\\'x", "\\'x"},          // an escaped quote is copied
      {"plain", "plain"},
  };
  for (const Case &c : cases) EXPECT_EQ(owned(ut_quote_command_line(c.in)), c.out) << c.in;
}

TEST(ArgvCommandLine, QuotesWhatTheSystemWouldSplit) {
  struct Case {
    std::vector<std::string> argv;
    bool amp;
    const char *line;
  } cases[] = {
      {{"prog.exe", "a b", "c"}, true, "\"prog.exe\" \"a b\" c"},
      {{"p", "a b\\"}, true, "\"p\" \"a b\\\\\""},      // one trailing backslash kept
      {{"p", "a b\\\\"}, true, "\"p\" \"a b\\\\\""},    // two: a plain closing quote
      {{"p", "say \"x\""}, true, "\"p\" \"say \\\"x\\\"\""},
      {{"p", "x&y"}, false, "\"p\" x&y"},
      {{"p", "x&y"}, true, "\"p\" \"x&y\""},
      {{"p"}, true, "\"p\""},
  };
  for (Case &c : cases) {
    Words words(c.argv);
    EXPECT_EQ(owned(ut_argv_command_line(words.argv(), c.amp)), c.line);
  }
}

std::vector<std::string> runtime_words(const char *line, bool single_quotes) {
  int count = -1;
  char **argv = ut_command_line_argv(line, count, single_quotes);
  return taken(argv, count);
}

// In the row ending in y\" z the backslash is plain and the quote opens a new quoted stretch, so
// the blank and z still belong to the program word. Without that quote, the next row splits at the
// blank.
TEST(CommandLineArgv, ReadsTheWordsAChildsRuntimeReads) {
  struct Case {
    const char *line;
    bool single_quotes;
    std::vector<std::string> words;
  } cases[] = {
      {"p C:\\temp\\new a\\\\b", false, {"p", "C:\\temp\\new", "a\\\\b"}},  // backslashes are plain
      {"p a\\\"b a\\\\\"b c\"", false, {"p", "a\"b", "a\\b c"}},        // 2n+1 and 2n before a quote
      {"p \"a b\\\\\" c", false, {"p", "a b\\", "c"}},
      {"p \"ab\"\"c\" \"\"", false, {"p", "ab\"c", ""}},  // "" inside quotes; an empty word
      {"p 'a b' x\\ y", false, {"p", "'a", "b'", "x\\", "y"}},  // single quotes are plain
      {"p 'a b' 'say \"hi\"'", true, {"p", "a b", "say \"hi\""}},
      {"p\ta  \t b  ", false, {"p", "a", "b"}},
      // The program word: quotes group, a backslash before one is plain.
      {"\"C:\\Program Files\\x\"y\\\" z", false, {"C:\\Program Files\\xy\\ z"}},
      {"\"C:\\Program Files\\x\"y\\ z", false, {"C:\\Program Files\\xy\\", "z"}},
      {" p", false, {"", "p"}},
      {"p \"open to the end", false, {"p", "open to the end"}},
      {"", false, {}},
      {nullptr, true, {}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(runtime_words(c.line, c.single_quotes), c.words) << (c.line ? c.line : "NULL");
}

TEST(ArgvCommandLine, ReadsBackAsTheVectorForEveryVectorItCarries) {
  // The fixed seed gives the same vectors on each run.
  std::mt19937 random(2612);
  const std::string specials = " \t\"\\'&ab";
  auto character = [&]() -> char {
    // Two draws in three come from specials, the rest from bytes 1 to 255; NUL is left out because
    // it would end the C string.
    if (random() % 3) return specials[random() % specials.size()];
    return static_cast<char>(1 + random() % 255);
  };
  int tried = 0;
  int held = 0;
  for (; tried < 20000; ++tried) {
    std::vector<std::string> v(1 + random() % 5);
    for (std::string &w : v)
      for (size_t n = random() % 7; n > 0; --n) w += character();
    bool amp = random() % 2;
    // The check and the writer need the same amp: a word of & and a tab is quoted, and so carried,
    // when amp is on but refused when it is off.
    if (!ut_argv_carried(v, amp)) continue;
    ++held;
    Words words(v);
    char *line = ut_argv_command_line(words.argv(), amp);
    EXPECT_EQ(runtime_words(line, false), v) << line;
    gen_free_hook(line);
  }
  EXPECT_GT(held, tried / 10);  // the table is not all refusals
}

std::vector<std::string> words_of(char **argv, int count) {
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) out.push_back(argv[i]);
  EXPECT_EQ(argv[count], nullptr);
  return out;
}

TEST(Argv, InsertRemoveAndTakeOption) {
  Words start{"a", "b"};
  int count = 2;
  // A copy, because the strings in start belong to std::string and must not be freed with the
  // vector.
  char **argv = ut_copy_argv(start.argv(), count);
  ut_argv_insert(argv, count, 2, "end");  // at count: appends
  ut_argv_insert(argv, count, 4, "no");   // past count: nothing
  ut_argv_insert(argv, count, 0, "first");
  EXPECT_EQ(words_of(argv, count), (std::vector<std::string>{"first", "a", "b", "end"}));
  const char *more[] = {"x", "y", nullptr};
  ut_argv_insert_all(argv, count, 1, more);
  EXPECT_EQ(words_of(argv, count), (std::vector<std::string>{"first", "x", "y", "a", "b", "end"}));
  EXPECT_TRUE(ut_argv_remove_string(argv, count, "y"));
  EXPECT_FALSE(ut_argv_remove_string(argv, count, "zz"));
  // "end" is the last entry: no value follows it, so it is no option.
  EXPECT_EQ(ut_argv_take_option(argv, count, "end"), nullptr);
  EXPECT_EQ(owned(ut_argv_take_option(argv, count, "a")), "b");
  EXPECT_EQ(words_of(argv, count), (std::vector<std::string>{"first", "x", "end"}));
  char *gone = argv[0];
  // The inserts update count themselves, but this removal returns the new count and leaves the
  // removed string for the caller to free.
  count = ut_argv_remove(argv, count, 0);
  gen_free_hook(gone);
  EXPECT_EQ(words_of(argv, count), (std::vector<std::string>{"x", "end"}));
  ut_dash_prefix(argv[0]);
  EXPECT_STREQ(argv[0], "-x");
  ut_free_argv(argv);
  ut_free_argv(nullptr);
}

}  // namespace
