// The preprocessor's directives, conditional blocks, functions and path
// macro substitution.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "shared/gen_mem.h"
#include "shared/libcxxutil/config/tests/config_test_support.h"
#include "shared/libcxxutil/config/ut_preprocessor.h"

namespace {

// Feeds directive lines to simple_preprocessor and checks what comes back: kept text, macro
// values, the pending include and the messages. Directives change the state of one preprocessor
// per test, so a later line sees the macros and open blocks left by earlier ones. Messages collect
// in g_messages, which the tests clear before a step whose output they compare on its own. Tests
// that need hooks build a second preprocessor over the same outer table.
class PreprocessorTest : public ConfigTest {
 protected:
  // Runs the lines and answers which of the marked lines were kept.
  std::string kept(std::initializer_list<const char *> lines) {
    std::string out;
    for (const char *line : lines) {
      // Directives go to the preprocessor even while it is skipping, since it must see nested %if
      // and %endif to know where the skipped block ends.
      if (line[0] == '%')
        pp_->processDirective(line);
      else if (!pp_->isSkipping())
        out += line;
    }
    return out;
  }
  // Held by pointer so that a test can destroy it early and read what the destructor reports.
  std::unique_ptr<simple_preprocessor> pp_{new simple_preprocessor('%', &outer_, nullptr)};
  UTMacroTable outer_;
};

TEST_F(PreprocessorTest, ConditionalBlocksNestAndTakeOneBranch) {
  // The inner %if 1 lies in a skipped block, so neither of its branches is kept: b and c are
  // dropped along with a.
  EXPECT_EQ(kept({"%if 0", "a", "%if 1", "b", "%else", "c", "%endif", "%endif", "d"}), "d");
  EXPECT_EQ(kept({"%if 1", "a", "%elif X", "b", "%else", "c", "%endif"}), "a");
  EXPECT_TRUE(messages().empty());  // X was evaluated quietly
  // The second %else is reported but changes nothing, so c is kept like b. The %elif after a taken
  // branch drops d silently.
  EXPECT_EQ(kept({"%if 0", "a", "%else", "b", "%else", "c", "%elif 1", "d", "%endif"}), "bc");
  EXPECT_EQ(allMessages(), "unexpected directive: else|");
  g_messages.clear();
  // With no block open, the three directives are reported and x is still kept.
  EXPECT_EQ(kept({"%elif 1", "%else", "%endif", "x"}), "x");
  EXPECT_EQ(allMessages(), "unexpected directive: elif|unexpected directive: else|unexpected directive: endif|");
}

TEST_F(PreprocessorTest, DefinitionsEvaluationsAndMessages) {
  kept({"%define A 1 # one", "%eval N 2*3", "%eval M -1", "%define E", "%info x # y"});
  EXPECT_STREQ(pp_->lookup("A", false), "1");
  // %eval stores its result as hexadecimal text of an unsigned 64-bit number: 2*3 becomes 0x6, and
  // -1 becomes sixteen f digits.
  EXPECT_STREQ(pp_->lookup("N", false), "0x6");
  EXPECT_STREQ(pp_->lookup("M", false), "0xffffffffffffffff");
  // A macro defined without a value is the empty string, which differs from the null of an
  // undefined one.
  EXPECT_STREQ(pp_->lookup("E", false), "");
  EXPECT_EQ(allMessages(), " x # y|");
  outer_.define("OUTER", "o");
  kept({"%undef OUTER", "%undef A"});
  // %undef removes the preprocessor's own macros; a name in the outer table is still found
  // afterwards.
  EXPECT_STREQ(pp_->lookup("OUTER", false), "o");
  EXPECT_EQ(pp_->lookup("A", false), nullptr);
  g_messages.clear();
  kept({"%ifdef N B", "%endif"});
  EXPECT_EQ(allMessages(), "Unexpected token(s): B\n|");
  g_messages.clear();
  EXPECT_FALSE(pp_->processDirective("%bogus x"));
  EXPECT_FALSE(pp_->processDirective("x"));
  EXPECT_EQ(allMessages(), "illegal directive: \"%bogus x\"|illegal directive: \"x\"|");
}

TEST_F(PreprocessorTest, IncludeNamesAndPathMacros) {
  EXPECT_TRUE(pp_->processDirective("%include \"a\""));
  EXPECT_TRUE(pp_->includePending());
  EXPECT_STREQ(pp_->includeName(), "a");
  EXPECT_TRUE(pp_->processDirective("%include_many <d/*.cfg>"));
  EXPECT_TRUE(pp_->includeIsMany());
  // A failed %include also clears the include left pending by the successful ones above.
  EXPECT_FALSE(pp_->processDirective("%include \"\""));
  EXPECT_FALSE(pp_->processDirective("%include x"));
  EXPECT_FALSE(pp_->includePending());
  pp_->defineMacro("__DIR__", "/base");
  pp_->processDirective("%include \"${__DIR__}/sub.cfg\"");
  EXPECT_STREQ(pp_->includeName(), "/base/sub.cfg");
  pp_->processDirective("%include \"${__KORAL_DIR__}/x\"");
  EXPECT_STREQ(pp_->includeName(), "KORAL_DIR_WAS_USED_THIS_IS_BAD_DO_NOT_USE_THIS/x");
  // Replaced text is scanned again: SUB gives ${LEAF}/s, then leaf/s. The unknown NONE stays as
  // written.
  pp_->defineMacro("SUB", "${LEAF}/s");
  pp_->defineMacro("LEAF", "leaf");
  EXPECT_EQ(pp_->substitutePathMacros("${SUB}/${NONE}"), "leaf/s/${NONE}");
}

TEST_F(PreprocessorTest, CyclicPathMacrosEndWithAMessage) {
  // A grows by one character per round while B doubles its references, so both kinds of endless
  // growth must be stopped.
  pp_->defineMacro("A", "${A}x");
  pp_->defineMacro("B", "${B}${B}");
  for (const char *text : {"${A}", "${B}"}) {
    g_messages.clear();
    pp_->substitutePathMacros(text);
    ASSERT_EQ(messages().size(), 1u) << text;
    EXPECT_EQ(messages()[0], std::string("macro substitution in \"") + text + "\" does not end");
  }
}

// What the hooks were asked: a count of names and of their bytes.
struct AskedNames {
  size_t names = 0, bytes = 0;
};
// Answering false makes the name unknown to the hooks, so a reference to it stays in the text.
bool count_asked(void *user, const char *name) {
  auto *asked = static_cast<AskedNames *>(user);
  ++asked->names;
  asked->bytes += std::strlen(name);
  return false;
}

// References without their own closing brace share the first '}' after
// them; only the innermost is a reference, so a text of many "${" costs
// one scan, not one look-up of a long name per "${".
TEST_F(PreprocessorTest, UnclosedReferencesAreScannedOnce) {
  AskedNames asked;
  UTConfigHooks hooks(&asked, nullptr, count_asked, nullptr, nullptr, nullptr, nullptr, nullptr);
  simple_preprocessor pp('%', &outer_, &hooks);
  pp.defineMacro("x", "v");
  auto opens = [](int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += "${";
    return text;
  };
  // Substituted, the first text grows past the length bound: its message
  // is printed, the replacement still done.
  struct Case {
    std::string text, substituted;
    size_t messages;
  } cases[] = {
      {opens(20000) + "x}", opens(19999) + "v", 1},
      {opens(20000) + "y}", opens(20000) + "y}", 0},
      {opens(20000), opens(20000), 0},
  };
  for (const Case &c : cases) {
    asked = AskedNames();
    g_messages.clear();
    EXPECT_EQ(pp.substitutePathMacros(c.text.c_str()), c.substituted) << c.text.substr(c.text.size() - 4);
    // The names x and y are one byte long; asking for an enclosing reference would add thousands
    // of bytes.
    EXPECT_LE(asked.names, 1u);
    EXPECT_LE(asked.bytes, 1u);
    EXPECT_EQ(messages().size(), c.messages);
  }
}

// Skips the five characters of "echo ", so "echo 42" answers "42" in newly allocated text.
char *echo_command(void *, const char *command) { return gen_strdup(command + 5); }
bool has_env(void *, const char *name) { return std::string(name) == "FROM_HOOK"; }
const char *env_value(void *, const char *name) { return std::string(name) == "FROM_HOOK" ? "0x20" : nullptr; }

TEST_F(PreprocessorTest, FunctionsAnswerFromMacrosHooksAndFiles) {
  UTConfigHooks hooks(nullptr, nullptr, has_env, env_value, echo_command, nullptr, nullptr, nullptr);
  simple_preprocessor pp('%', &outer_, &hooks);
  pp.defineMacro("V", "0x10");
  pp.defineMacro("Z", "0");
  pp.defineMacro("S", "flash");
  std::string existing = file("here.cfg", "x");
  pp.defineMacro("F", existing.c_str());
  struct Case {
    const char *expression;
    uint64_t value;
  } cases[] = {
      {"defined(V)", 1}, {"defined(Q)", 0}, {"definedtoval(V, 16)", 1}, {"defined_to_val(V, 0x11)", 0},
      {"env(FROM_HOOK)", 32}, {"eval_cmd(\"echo 42\")", 42}, {"istrue(V)", 1}, {"is_true(Z)", 0},
      {"notempty(S)", 1}, {"streq(S, other, \"flash\")", 1}, {"strpref(S, fl)", 1}, {"strprefix(S, la)", 0},
      {"fileexists(\"${F}\")", 1}, {"file_exists(\"${F}.no\")", 0}, {"defined(FROM_HOOK)", 1},
  };
  UTSimpleEvaluatorHandle handle{&pp};
  // Macro values compare as numbers in definedtoval: V is 0x10, which equals 16 but not 0x11.
  for (const Case &c : cases) EXPECT_EQ(ut_simple_integer_evaluate(&handle, c.expression, false), c.value) << c.expression;
  EXPECT_TRUE(messages().empty()) << allMessages();
  for (const char *bad : {"defined()", "streq(A)", "strxyz(A)"}) ut_simple_integer_evaluate(&handle, bad, false);
  EXPECT_EQ(allMessages(), "too many arguments defined|too few arguments streq|unknown function: strxyz|");
}

TEST_F(PreprocessorTest, UnclosedBlockIsReportedWithItsLine) {
  pp_->processDirective("%if 1");
  pp_->processDirective("%ifdef X");
  // Destroying the preprocessor triggers the report, which names the innermost open block, %ifdef
  // X, and not the %if around it.
  pp_.reset();
  EXPECT_EQ(allMessages(), "unclosed if or ifdef, opened on line:\n\t\"%ifdef X\".|");
}

}  // namespace
