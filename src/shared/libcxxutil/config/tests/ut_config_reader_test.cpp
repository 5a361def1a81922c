// The configuration parser and writer: statements, values, errors, and
// the round trip through both writing styles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "shared/gen_mem.h"
#include "shared/libcxxutil/config/tests/config_test_support.h"
#include "shared/libcxxutil/config/ut_config_reader.h"

namespace {

// Fixture for parser tests. A derived fixture switches on reader options through setOptions, which
// runs before the text is parsed.
class ConfigReaderTest : public ConfigTest {
 protected:
  // Reads text as a file into a fresh reader; answers the read's result.
  bool read(const std::string &text) {
    // A new reader for each call, because errors stay recorded in a reader and would carry over
    // between the cases of a loop.
    reader_.reset(new UTConfigReader("test", nullptr, false));
    setOptions(reader_.get());
    // The file is always named t.cfg, which is the name the expected messages are built from.
    return ut_config_read_file(reader_.get(), file("t.cfg", text).c_str());
  }
  virtual void setOptions(UTConfigReader *) {}
  UTConfigNode *root() { return ut_config_root(reader_.get()); }
  std::string written(bool dotted) {
    char *buf = nullptr;
    size_t size = 0;
    FILE *f = open_memstream(&buf, &size);
    ut_config_write(root(), f, nullptr, dotted, nullptr);
    // The stream sets buf and size when it is flushed or closed, so the text is taken after this
    // call. The buffer then belongs to the caller and is freed with std::free.
    std::fclose(f);
    std::string out(buf, size);
    std::free(buf);
    return out;
  }
  std::unique_ptr<UTConfigReader> reader_;
};

// Numbers are int32 if they fit in 32 bits, even with the top bit set, so 0x80000000 turns into
// INT32_MIN, while 4294967296 needs int64. Digits before letters count, so 12abc is 12. A word is
// judged by its beginning without regard to case: "only" starts like "on" and "nothing" like "no".
TEST_F(ConfigReaderTest, ScalarValuesTakeTheirKinds) {
  ASSERT_TRUE(read("a = 0x80000000\nb = 4294967296\nc = - 5\nd = -5\ne = 12abc\n"
                   "f = Yes\ng = only\nh = nothing\ni = FALSE\ns = \"x\\ty\"\n"))
      << allMessages();
  struct Case {
    const char *name;
    int kind;
    int64_t value;
  } cases[] = {
      {"a", UT_CONFIG_INT32, INT32_MIN}, {"b", UT_CONFIG_INT64, 4294967296LL}, {"c", UT_CONFIG_INT32, -5},
      {"d", UT_CONFIG_INT32, -5},        {"e", UT_CONFIG_INT32, 12},           {"f", UT_CONFIG_INT32, 1},
      {"g", UT_CONFIG_INT32, 1},         {"h", UT_CONFIG_INT32, 0},            {"i", UT_CONFIG_INT32, 0},
  };
  for (const Case &c : cases) {
    UTConfigAttribute *a = ut_config_find_attribute(root(), c.name);
    ASSERT_NE(a, nullptr) << c.name;
    EXPECT_EQ(a->_kind, c.kind) << c.name;
    // Reads either integer kind as 64 bits, so one table can hold the expected values of both.
    EXPECT_EQ(ut_config_attribute_int64(root(), a), c.value) << c.name;
  }
  EXPECT_STREQ(ut_config_get_str(root(), "s", nullptr), "x\ty");
}

class SizeSuffixTest : public ConfigReaderTest {
  // Suffix scaling is off by default and has to be set before the file is read.
  void setOptions(UTConfigReader *r) override { ut_config_set_size_suffixes(r, true); }
};

// 4k is 4 * 1024. 8192M is 8192 * 1048576 = 8589934592, too large for int32, so the kind becomes
// int64. G is not taken as a suffix, and 3G reads as the digits before the letter, like 12abc.
TEST_F(SizeSuffixTest, SuffixesScaleScalars) {
  ASSERT_TRUE(read("a = 4k\nb = 8192M\nc = 3G\n"));
  EXPECT_EQ(ut_config_get_int32(root(), "a", 0), 4096);
  EXPECT_EQ(ut_config_find_attribute(root(), "b")->_kind, UT_CONFIG_INT64);
  EXPECT_EQ(ut_config_get_int64(root(), "b", 0, false), 8589934592LL);
  EXPECT_EQ(ut_config_get_int32(root(), "c", 0), 3);
}

// Each text breaks one rule and must give exactly one message. The words "f" and "of" are too
// short to be told as a boolean. "x =" is reported at the end of the source because a value may
// still follow on a later line, whereas a string list has to close on its own line.
TEST_F(ConfigReaderTest, ParseErrorsNameTheirLocation) {
  struct Case {
    const char *text;
    const char *message;
  } cases[] = {
      {"x = --5\n", "\"%s\", line 1: parse error: "},
      {"x = f\n", "\"%s\", line 1: parse error: "},
      {"x = of\n", "\"%s\", line 1: parse error: "},
      {"\n}\n", "\"%s\", line 2: parse error: unexpected '}'"},
      {"a {\n x = 1\n", "\"%s\", At end of source: parse error: expected '}'"},
      {"x\n", "\"%s\", line 1: parse error: unexpected end of line"},
      {"= 5\n", "\"%s\", line 1: parse error: empty attribute name"},
      {"x =\n", "\"%s\", At end of source: parse error: empty attribute value"},
      {"x -= 1\n", "\"%s\", line 1: parse error: unknown operator sequence \"-=\" "},
      {"x = { \"a\",\n \"b\" }\n", "\"%s\", line 1: parse error: unexpected end of line"},
      {"x = { 1 }\n", "\"%s\", line 1: parse error: expected a string"},
      {"x = { \"a\" \"b\" }\n", "\"%s\", line 1: parse error: expected '}'"},
  };
  for (const Case &c : cases) {
    g_messages.clear();
    EXPECT_FALSE(read(c.text)) << c.text;
    EXPECT_TRUE(ut_config_had_errors(reader_.get()));
    char expected[512];
    // The table entry serves as the format, with the path of the file just written filled in.
    std::snprintf(expected, sizeof expected, c.message, (dir_ / "t.cfg").c_str());
    ASSERT_EQ(messages().size(), 1u) << c.text << allMessages();
    EXPECT_EQ(messages()[0], expected) << c.text;
  }
}

// A dotted prefix holds until the end of the line, so "c = 2" after the semicolon goes into "a",
// and "c = 3" on the next line goes into the root.
TEST_F(ConfigReaderTest, DottedNamesStayForTheLineAndBlocksMerge) {
  ASSERT_TRUE(read("a.b = 1; c = 2\nc = 3\nk { x = 1 }\nk { y = 2 }\nk.z = 3\n")) << allMessages();
  UTConfigNode *a = ut_config_find_child(root(), "a");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(ut_config_get_int32(a, "b", 0), 1);
  EXPECT_EQ(ut_config_get_int32(a, "c", 0), 2);
  EXPECT_EQ(ut_config_get_int32(root(), "c", 0), 3);
  UTConfigNode *k = ut_config_find_child(root(), "k");
  // The two blocks and the dotted name "k.z" share one node "k", which leaves two children, "a"
  // and "k", with x, y and z in the latter.
  EXPECT_EQ(ut_config_child_count(root(), false), 2);
  EXPECT_EQ(ut_config_attribute_count(k), 3u);
}

// The effect of += depends on the kind: strings are joined and lists grow, but an integer is added
// as a second attribute of the same name.
TEST_F(ConfigReaderTest, AddingExtendsStringsAndListsAndDuplicatesIntegers) {
  ASSERT_TRUE(read("s = \"ab\"\ns += \"cd\"\nl = { \"a\" }\nl += { \"b\", \"c\" }\nx = 1\nx += 2\n"))
      << allMessages();
  EXPECT_STREQ(ut_config_get_str(root(), "s", nullptr), "abcd");
  int n = 0;
  for (UTConfigListItem *i = ut_config_get_str_list(root(), "l"); i; i = ut_config_list_next(i)) ++n;
  EXPECT_EQ(n, 3);
  // Lookup returns the first of the two "x" entries, so the value added later does not show here.
  EXPECT_EQ(ut_config_get_int32(root(), "x", 0), 1);
  // "s", "l" and "x" twice.
  EXPECT_EQ(ut_config_attribute_count(root()), 4u);
  // The writer puts out both entries, each with a plain "=".
  EXPECT_NE(written(false).find("x = 1\nx = 2\n"), std::string::npos);
}

// With this option a braced list may hold integers. Without it, { 1 } is a parse error that asks
// for a string.
class IntListTest : public ConfigReaderTest {
  void setOptions(UTConfigReader *r) override { ut_config_set_int_lists(r, true); }
};

TEST_F(IntListTest, IntegerListsTakeSignsAndBases) {
  ASSERT_TRUE(read("x = { 1, -2, 0x10 }\ny = { \"s\" }\n")) << allMessages();
  int32_t want[] = {1, -2, 16};
  int k = 0;
  for (UTConfigListItem *i = ut_config_get_int32_list(root(), "x"); i; i = ut_config_list_next(i)) {
    // Stops the walk before the fourth element would read past the end of want.
    ASSERT_LT(k, 3);
    EXPECT_EQ(i->_value.int32, want[k++]);
  }
  EXPECT_EQ(k, 3);
  // The option adds integer lists without taking string lists away: the kind follows from the
  // elements.
  EXPECT_STREQ(ut_config_list_str(ut_config_get_str_list(root(), "y")), "s");
}

TEST_F(ConfigReaderTest, ValueMayStandOnALaterLine) {
  // The name's token belongs to the first line; the value's line replaces
  // the token buffer.
  ASSERT_TRUE(read("a_rather_long_attribute_name =\n\n  \"later\"\n")) << allMessages();
  EXPECT_STREQ(ut_config_get_str(root(), "a_rather_long_attribute_name", nullptr), "later");
}

// A missing file is reported through the return value alone. The error flag belongs to the reader
// and not to one read, so it stays set after a later file succeeds.
TEST_F(ConfigReaderTest, MissingFileFailsQuietlyAndStaysAnError) {
  UTConfigReader reader("test", nullptr, false);
  EXPECT_FALSE(ut_config_read_file(&reader, (dir_ / "none.cfg").c_str()));
  EXPECT_TRUE(messages().empty());
  EXPECT_TRUE(ut_config_read_file(&reader, file("ok.cfg", "x = 1\n").c_str()));
  EXPECT_TRUE(ut_config_had_errors(&reader));
}

// Reading stops at the failed include, so "a" from before it is kept and "b" after it is never
// reached.
TEST_F(ConfigReaderTest, AnIncludeThatFailsFailsTheRead) {
  EXPECT_FALSE(read("a = 1\n%include \"missing.cfg\"\nb = 2\n"));
  EXPECT_TRUE(ut_config_had_errors(reader_.get()));
  EXPECT_EQ(ut_config_get_int32(root(), "a", 0), 1);
  EXPECT_FALSE(ut_config_has_attribute(root(), "b"));
}

// Hostile files are generated: macro definitions, one per line.
int line_count(const std::string &text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

// NAME0 holds ${NAME1}, and so on: the last of n + 1 holds leaf.
std::string macro_chain(const std::string &name, int n, const std::string &leaf) {
  std::string text;
  for (int i = 0; i < n; ++i)
    text += "%define " + name + std::to_string(i) + " ${" + name + std::to_string(i + 1) + "}\n";
  return text + "%define " + name + std::to_string(n) + " " + leaf + "\n";
}

// M0 holds ${M1} twice, and so on: 2^n copies of leaf.
std::string doubling_macros(int n, const std::string &leaf) {
  // With n = 2, M0 expands to M1 twice and M1 to M2 twice, which makes 4 copies. With n = 40 no
  // memory could hold the result, so the bound has to act while the text is growing.
  std::string text;
  for (int i = 0; i < n; ++i) {
    std::string next = "${M" + std::to_string(i + 1) + "}";
    text += "%define M" + std::to_string(i) + " " + next + " " + next + "\n";
  }
  return text + "%define M" + std::to_string(n) + " " + leaf + "\n";
}

// A file whose macros would expand past a bound fails to read, with the
// file and line of the reference in the one message, and the value that
// the bound cut is not stored.
TEST_F(ConfigReaderTest, MacroExpansionBoundsFailTheRead) {
  // Ends after "M because the expected text does not fix which macro crosses the bound. The
  // comparison below is therefore limited to the beginning of the message.
  const char kLineGrows[] = "macro expansion of the line grows beyond 262144 bytes: \"M";
  struct Case {
    std::string defines, line;
    const char *message;
    // False where the macro text itself holds the statements for "v", since some of them may have
    // been stored before the cut.
    bool cut_value_missing;
  } cases[] = {
      {macro_chain("A", 64, "1"), "v = \"${A0}\"\n", "macro expansions nested deeper than 64: \"A64\"", true},
      // A cut reference reads as its name, here a boolean word.
      {macro_chain("yes", 64, "1"), "v = ${yes0}\n", "macro expansions nested deeper than 64: \"yes64\"", true},
      {doubling_macros(40, "xxxxxxxx"), "v = \"${M0}\"\n", kLineGrows, true},
      {doubling_macros(40, "v += \"xxxxxxxx\""), "${M0}\n", kLineGrows, false},
  };
  for (const Case &c : cases) {
    g_messages.clear();
    EXPECT_FALSE(read(c.defines + c.line + "after = 1\n")) << c.line;
    EXPECT_TRUE(ut_config_had_errors(reader_.get()));
    // The reference stands on the line right after the definitions, hence the count of definitions
    // plus 1.
    std::string where = "\"" + (dir_ / "t.cfg") + "\", line " + std::to_string(line_count(c.defines) + 1) + ": error: ";
    ASSERT_EQ(messages().size(), 1u) << c.line << allMessages().substr(0, 400);
    EXPECT_EQ(messages()[0].substr(0, where.size() + std::strlen(c.message)), where + c.message) << c.line;
    if (c.cut_value_missing) {
      EXPECT_FALSE(ut_config_has_attribute(root(), "v")) << c.line;
    }
    // Reading stops at the failed line, so the statement behind it must not have been stored.
    EXPECT_FALSE(ut_config_has_attribute(root(), "after")) << c.line;
  }
  // Just within the bound.
  ASSERT_TRUE(read(macro_chain("A", 63, "1") + "v = \"${A0}\"\n")) << allMessages();
  // The reference in the line is level 1 and A63 is level 64, which is still allowed. In the
  // failing case above, A64 would be level 65.
  EXPECT_STREQ(ut_config_get_str(root(), "v", nullptr), "1");
}

// The bounds of the preprocessor and of its evaluator fail the read as
// well, and their messages name the directive's file and line.
TEST_F(ConfigReaderTest, DirectiveBoundsFailTheRead) {
  // A single long number, so that the cost comes from scanning digits and not from the number of
  // operators.
  std::string digits(10000, '7');
  // Joins n mentions of name by plus signs, so sum("N2", 30) mentions N2 thirty times.
  auto sum = [](const std::string &name, int n) {
    std::string text = name;
    for (int i = 1; i < n; ++i) text += " + " + name;
    return text;
  };
  std::string expansions;  // E0 names E1 twice, ...: 2^14 macro values
  for (int i = 0; i < 14; ++i)
    expansions += "%define E" + std::to_string(i) + " " + sum("E" + std::to_string(i + 1), 2) + "\n";
  expansions += "%define E14 1\n";
  // Each case runs into a different bound. In the third, N0, N1 and N2 multiply to 30 * 30 * 30 =
  // 27000 values of 10000 digits, 270 million characters to scan from a short directive. The last
  // two use a macro that holds itself, so its text would grow without end.
  struct Case {
    std::string defines, directive;
    const char *message;
  } cases[] = {
      {"", "%if " + std::string(300, '(') + "1" + std::string(300, ')'), "parse error: expression nested too deeply"},
      {expansions, "%if E0", "parse error: too many macro expansions"},
      {"%define N2 " + digits + "\n%define N1 " + sum("N2", 30) + "\n%define N0 " + sum("N1", 30) + "\n",
       "%if " + sum("N0", 30), "parse error: expression does too much work"},
      {"%define A ${A}x\n", "%include \"${A}\"", "macro substitution in \"${A}\" does not end"},
      {"%define A ${A}x\n", "%if fileexists(\"${A}\")", "macro substitution in \"${A}\" does not end"},
  };
  for (const Case &c : cases) {
    g_messages.clear();
    EXPECT_FALSE(read("before = 1\n" + c.defines + c.directive + "\nafter = 1\n%endif\n")) << c.directive.substr(0, 60);
    EXPECT_TRUE(ut_config_had_errors(reader_.get()));
    // One line for "before" and one for the directive itself, hence the count of definitions plus
    // 2.
    std::string where = "\"" + (dir_ / "t.cfg") + "\", line " + std::to_string(line_count(c.defines) + 2) + ": error: ";
    ASSERT_FALSE(messages().empty()) << c.directive.substr(0, 60);
    // Checks just the first message, as the number of further ones is left open.
    EXPECT_EQ(messages()[0], where + c.message) << c.directive.substr(0, 60);
    EXPECT_EQ(ut_config_get_int32(root(), "before", 0), 1);
    EXPECT_FALSE(ut_config_has_attribute(root(), "after")) << c.directive.substr(0, 60);
  }
}

// The evaluator's work is paid from an allowance that grows with the
// directive text read: cheap conditions on every line read, but a file
// that makes short lines scan a long macro value again and again stops.
TEST_F(ConfigReaderTest, DirectiveWorkGrowsWithTheFile) {
  std::string cheap = "%define A 1\n";
  // Each condition is new directive text and so adds to the allowance it draws on, which is why
  // 20,000 of them pass.
  for (int i = 0; i < 20000; ++i) cheap += "%if A == 1 && defined(A)\nx = " + std::to_string(i) + "\n%endif\n";
  ASSERT_TRUE(read(cheap)) << allMessages().substr(0, 400);
  EXPECT_EQ(ut_config_get_int32(root(), "x", 0), 19999);
  // A long value read as a number by the evaluator, and by a function: the
  // white space before a number (here vertical tabs, which a definition
  // keeps) is scanned too, also when no digit follows.
  struct Case {
    std::string define, condition;
  } cases[] = {
      {"%define L " + std::string(10000, '7'), "L"},
      {"%define W " + std::string(10000, '\v') + "z", "!istrue(W)"},
  };
  for (const Case &c : cases) {
    std::string costly = c.define + "\n";
    // As many conditions as in the cheap file, but each would scan 10000 characters, about 200
    // million for the whole file, while the directive text grows by a few bytes at a time.
    for (int i = 0; i < 20000; ++i) costly += "%if " + c.condition + "\nx = " + std::to_string(i) + "\n%endif\n";
    g_messages.clear();
    EXPECT_FALSE(read(costly)) << c.condition;
    ASSERT_FALSE(messages().empty()) << c.condition;
    // Searched for within the message, since the line at which the allowance runs out is not fixed
    // here.
    EXPECT_NE(messages()[0].find(": error: parse error: expression does too much work"), std::string::npos)
        << messages()[0];
    // Conditions before the stop may have stored their value, but the last one must not have been
    // reached.
    EXPECT_LT(ut_config_get_int32(root(), "x", 0), 19999) << c.condition;
  }
}

// File hook that turns down each file it is asked about.
bool refuse_all(void *, const char *, const char *, int) { return false; }

TEST_F(ConfigReaderTest, HooksVetoFilesAndMacrosCanBeExported) {
  UTConfigReader vetoed("test", new UTConfigHooks(nullptr, nullptr, nullptr, nullptr, nullptr, refuse_all, nullptr, nullptr),
                        true);
  // A veto is not an error: the read succeeds, but nothing is stored and the file does not appear
  // among the files read.
  EXPECT_TRUE(ut_config_read_file(&vetoed, file("v.cfg", "x = 1\n").c_str()));
  EXPECT_EQ(ut_config_attribute_count(&vetoed), 0u);
  EXPECT_TRUE(ut_config_files_read(&vetoed)->empty());

  UTConfigReader reader("test", nullptr, false);
  ut_config_set_export_macros(&reader, true);
  // A macro defined from outside before the read wins over a %define of the same name in the file,
  // so KEEP stays "mine".
  ut_config_define_macro_assignment(&reader, "KEEP=mine");
  ut_config_define_macro_int(&reader, "NUM", -3);
  ASSERT_TRUE(ut_config_read_file(&reader, file("m.cfg", "%define KEEP theirs\n%define NEW 1\n").c_str()));
  EXPECT_STREQ(ut_config_lookup_macro(&reader, "KEEP", false), "mine");
  EXPECT_STREQ(ut_config_lookup_macro(&reader, "NEW", false), "1");
  EXPECT_STREQ(ut_config_lookup_macro(&reader, "NUM", false), "-3");
  // Passing true asks for a message when the macro is missing. This is the one lookup that does,
  // and so the source of the single message checked next.
  EXPECT_EQ(ut_config_lookup_macro(&reader, "NONE", true), nullptr);
  EXPECT_EQ(allMessages(), "macro not defined(NONE) ...|");
  // Exported macros outlive the file that defined them, so NEW from m.cfg can be used in n.cfg.
  ASSERT_TRUE(ut_config_read_file(&reader, file("n.cfg", "v = \"${NEW}\"\n").c_str()));
  EXPECT_STREQ(ut_config_get_str(&reader, "v", nullptr), "1");
}

// With keep-going on, the return value stays true despite the error, so a caller has to ask
// ut_config_had_errors. The failed line is dropped from the error onwards, which loses "b", and
// reading resumes on the next line.
TEST_F(ConfigReaderTest, KeepGoingSkipsTheRestOfAFailedLine) {
  reader_.reset(new UTConfigReader("test", nullptr, false));
  ut_config_set_keep_going(reader_.get(), true);
  EXPECT_TRUE(ut_config_read_file(reader_.get(), file("k.cfg", "a = ; b = 1\nc = 2\n").c_str()));
  EXPECT_TRUE(ut_config_had_errors(reader_.get()));
  EXPECT_FALSE(ut_config_has_attribute(root(), "b"));
  EXPECT_EQ(ut_config_get_int32(root(), "c", 0), 2);
}

TEST_F(ConfigReaderTest, WritesBlockStyle) {
  UTConfigReader reader("Service Router", nullptr, false);
  ut_config_set_int32(&reader, "Port", 5000);
  std::string out;
  {
    char *buf = nullptr;
    size_t size = 0;
    FILE *f = open_memstream(&buf, &size);
    ASSERT_TRUE(ut_config_write_stream(&reader, f));
    std::fclose(f);
    out.assign(buf, size);
    std::free(buf);
  }
  // The root has no block of its own: its attributes are written at the margin without the
  // reader's name.
  EXPECT_EQ(out, "Port = 5000\n");
  UTConfigNode *c = ut_config_add_child(&reader, "c");
  ut_config_set_str(c, "s", "q\"");
  ut_config_set_str(ut_config_add_child(c, "d e"), "n", nullptr);
  reader_.reset();
  char *buf = nullptr;
  size_t size = 0;
  FILE *f = open_memstream(&buf, &size);
  ut_config_write(&reader, f, nullptr, false, nullptr);
  std::fclose(f);
  // Each level is indented by four blanks. A name holding a blank is quoted, a quote within a
  // string is escaped, and a null string is written as an empty one.
  EXPECT_EQ(std::string(buf, size), "Port = 5000\nc {\n    s = \"q\\\"\"\n    \"d e\" {\n        n = \"\"\n    }\n}\n");
  std::free(buf);
}

// Two trees hold the same nodes in the same order with the same attributes.
void expect_same_tree(UTConfigNode *a, UTConfigNode *b, const std::string &where) {
  ASSERT_STREQ(a->_name, b->_name) << where;
  // Has to stop here on a difference, because the loop below uses this count to index both arrays.
  ASSERT_EQ(a->_attr_count, b->_attr_count) << where;
  for (uint32_t i = 0; i < a->_attr_count; ++i) {
    const UTConfigAttribute &x = a->_attrs[i], &y = b->_attrs[i];
    std::string at = where + "." + x._name;
    EXPECT_STREQ(x._name, y._name) << at;
    // The kind decides which member of the value is read, so comparing values of different kinds
    // would make no sense.
    ASSERT_EQ(x._kind, y._kind) << at;
    switch (x._kind) {
      // Null and empty strings count as equal, since the writer puts out both as "" and the
      // difference is lost in the file.
      case UT_CONFIG_STR: EXPECT_STREQ(x._value.str ? x._value.str : "", y._value.str ? y._value.str : "") << at; break;
      case UT_CONFIG_INT32: EXPECT_EQ(x._value.int32, y._value.int32) << at; break;
      case UT_CONFIG_INT64: EXPECT_EQ(x._value.int64, y._value.int64) << at; break;
      default: {
        const UTConfigListItem *i1 = x._value.list, *i2 = y._value.list;
        for (; i1 && i2; i1 = i1->_next, i2 = i2->_next) {
          if (x._kind == UT_CONFIG_STR_LIST)
            EXPECT_STREQ(i1->_value.str, i2->_value.str) << at;
          else
            EXPECT_EQ(i1->_value.int32, i2->_value.int32) << at;
        }
        // The loop ends with the shorter list, so a difference in length shows up here and not in
        // the loop.
        EXPECT_EQ(i1 == nullptr, i2 == nullptr) << at;
      }
    }
  }
  UTConfigNode *ca = a->_first_child, *cb = b->_first_child;
  for (; ca && cb; ca = ca->_next, cb = cb->_next) expect_same_tree(ca, cb, where + "/" + ca->_name);
  // Likewise for children: both lists must run out together, or one tree has nodes the other
  // lacks.
  EXPECT_EQ(ca == nullptr, cb == nullptr) << where;
}

// Every kind of statement, value and directive, in one file with an
// include beside it.
constexpr char kRoundTripMain[] =
    "# settings for the round trip\n"
    "%define BASE 0x1000\n"
    "%eval TOP BASE + 0x10 * 2\n"
    "%ifdef BASE\n"
    "%include \"${__DIR__}/part.cfg\"\n"
    "%include_many \"many/*.inc\"\n"
    "%endif\n"
    "%define KIND flash # the kind\n"
    "%if defined(NOTHING) || streq(KIND, \"other\")\n"
    "kind = \"wrong\"\n"
    "%elif streq(KIND, flash) && TOP == 0x1020\n"
    "kind = \"flash\"\n"
    "%else\n"
    "kind = \"none\"\n"
    "%endif\n"
    "%info reading the round trip\n"
    "%echo echoed\n"
    "%warning warned\n"
    "%error reported\n"
    "%undef BASE\n"
    "base = ${TOP}\n"
    "chips {\n"
    "    first {\n"
    "        name = \"a \\\"quoted\\\"\\tname\"\n"
    "        small = -42; wide = 0x123456789; big = 0xfffffff0\n"
    "        enabled = yes\n"
    "        disabled = off\n"
    "        files = { \"one\", \"two\" }\n"
    "        more = { \"x\" }\n"
    "        more += { \"y\" }\n"
    "    }\n"
    "    first.geometry.g1.count = 8\n"
    "}\n"
    "chips.second.name = \"second\" ; label = \"l\"\n"
    "chips.second.label += \"abel\"\n"
    "\"spaced name\" { v = 1 }\n";
// The backslash joins the two lines, so the value on the second one belongs to the name on the
// first.
constexpr char kRoundTripPart[] = "included = \\\n  \"from part\"\n";

// Reads a file that uses the whole syntax, checks selected values, then writes the tree in each
// style, reads that back and compares the trees.
TEST_F(ConfigReaderTest, RoundTripThroughBothStyles) {
  file("part.cfg", kRoundTripPart);
  file("many/2.inc", "many.second = 2\n");
  file("many/1.inc", "many.first = 1\n");
  // "%error" reports and reading goes on.
  ASSERT_TRUE(read(kRoundTripMain)) << allMessages();
  EXPECT_EQ(allMessages(), " reading the round trip| echoed| warned| reported|");
  // The first condition fails because NOTHING is undefined and KIND is not "other". The second
  // holds, which also shows that the trailing comment did not become part of KIND.
  EXPECT_STREQ(ut_config_get_str(root(), "kind", nullptr), "flash");
  EXPECT_STREQ(ut_config_get_str(root(), "included", nullptr), "from part");
  UTConfigNode *many = ut_config_find_child(root(), "many");
  ASSERT_NE(many, nullptr);
  // 1.inc was written after 2.inc but its attribute comes first, so the pattern's files are read
  // in the order of their names.
  EXPECT_STREQ(ut_config_first_attribute(many)->_name, "first");
  EXPECT_EQ(ut_config_get_int32(many, "second", 0), 2);
  // %eval worked out TOP when it was defined, as 0x1000 + 0x10 * 2 = 0x1020, so the later %undef
  // of BASE does not affect it.
  EXPECT_EQ(ut_config_get_int32(root(), "base", 0), 0x1020);
  UTConfigNode *first = ut_config_find_child2(root(), "chips", "first");
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(ut_config_get_str(first, "name", nullptr), "a \"quoted\"\tname");
  EXPECT_EQ(ut_config_get_int64(first, "wide", 0, false), 0x123456789LL);
  // The number fits in 32 bits and is kept as int32, where it reads as -16.
  EXPECT_EQ(ut_config_get_int32(first, "big", 0), static_cast<int32_t>(0xfffffff0u));
  // The dotted statement after the block "first" extended the same node, reached here through two
  // levels of children.
  EXPECT_EQ(ut_config_get_child2_required_int32(first, "geometry", "g1", "count", 0), 8);
  // "label" on the same line took over the prefix chips.second, and += then joined "l" and "abel".
  EXPECT_STREQ(ut_config_get_child_str(ut_config_find_child(root(), "chips"), "second", "label", nullptr), "label");

  // Block style has to come first: the dotted round removes attributes and a child from the tree
  // that both rounds share.
  for (bool dotted : {false, true}) {
    std::string text = written(dotted);
    if (dotted) {
      // Lists are not written in dotted style; the rest must come back.
      // Nor are names quoted.
      for (const char *list : {"files", "more"}) ut_config_remove_attribute(first, list);
      ut_config_remove_child(root(), "spaced name", true);
      // Written again, since the text made above still holds what was just removed.
      text = written(true);
    }
    // A new reader each round, so nothing from the previous round can merge into the tree being
    // compared.
    UTConfigReader again("again", nullptr, false);
    ASSERT_TRUE(ut_config_read_file(&again, file("out.cfg", text).c_str())) << text << allMessages();
    expect_same_tree(root(), &again, dotted ? "dotted" : "block");
  }
}

}  // namespace
