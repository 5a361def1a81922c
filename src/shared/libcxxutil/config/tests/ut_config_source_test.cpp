// The configuration source reader: lines, includes, tokens, macro
// expansion, locations and the bounds that keep hostile files in check.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "shared/libcxxutil/config/tests/config_test_support.h"
#include "shared/libcxxutil/config/ut_config_source.h"

namespace {

// Feeds small configuration texts to a UTConfigSource and compares the tokens, locations and
// collected messages with what is expected. A test writes the files to be included and defines its
// macros in outer_, then calls open(), which writes main.cfg and starts a fresh source over it.
// Tokens are then pulled one by one or drained through tokens(). A null token ends the input after
// a failure as well as at the true end, and endedByError() tells the two apart.
class ConfigSourceTest : public ConfigTest {
 protected:
  void open(const std::string &text) {
    source_.reset(new UTConfigSource(false, true, &outer_, nullptr));
    path_ = file("main.cfg", text);
    ASSERT_TRUE(source_->openFile(path_.c_str()));
  }
  // Every token to the end of input, lines separated by "|".
  std::string tokens() {
    std::string out;
    while (const char *t = source_->nextToken()) {
      out += t;
      // The answer concerns the token just fetched, so it is asked after nextToken(): "x\ny z"
      // comes out as "x|y z|".
      out += source_->atEndOfLine() ? "|" : " ";
    }
    return out;
  }
  std::unique_ptr<UTConfigSource> source_;
  UTMacroTable outer_;
  std::string path_;
};

TEST_F(ConfigSourceTest, LinesJoinEndAndCarryTheirNumbers) {
  open("a = 1 \\\n+ 2\nlast");
  EXPECT_STREQ(source_->nextToken(), "a");
  EXPECT_EQ(source_->location(), "\"" + path_ + "\", line 1");
  EXPECT_EQ(tokens(), "= 1 + 2|last|");
  EXPECT_EQ(source_->location(), "\"" + path_ + "\", At end of source");
  open("");
  EXPECT_EQ(source_->nextToken(), nullptr);
  // A carriage return ends the line and takes the next character with it, be it the newline of
  // "\r\n" or the X here, which never becomes a token.
  open("a\rXb\r\nc\n");
  EXPECT_EQ(tokens(), "a|b|c|");
}

TEST_F(ConfigSourceTest, TokensCommentsAndOperators) {
  open("x # note\n\"a#b\" a/b_1 0x1F\na+=b a==b a&&b a||b\n");
  EXPECT_EQ(tokens(), "x|\"a#b\" a/b_1 0x1F|a += b a = = b a && b a || b|");
  open("0x10 x10\n");
  EXPECT_EQ(source_->expectNumber(), 16u);
  // A token that is no number also yields 0, so it takes the message to tell it from a real zero.
  EXPECT_EQ(source_->expectNumber(), 0u);
  EXPECT_EQ(allMessages(), "\"" + path_ + "\", line 1: error: expected a number, got \"x10\"|");
}

TEST_F(ConfigSourceTest, MacrosExpandInTokensAndStrings) {
  outer_.define("W", "wide word");
  outer_.define("Q", "say \"hi\"");
  open("%define A ${A}\n${A}\n${W} \"$W-$NONE/x-${NONE}/y-${Q}\" \"$\" \"${\"\n");
  // Outside quotes ${W} splits into two tokens, while inside them its text stays within the string
  // and the quotes of Q come back escaped. For an undefined name, $NONE stays as written but
  // ${NONE} shrinks to NONE. The recursive ${A} falls back to its bare name too.
  EXPECT_EQ(tokens(), "A|wide word \"wide word-$NONE/x-NONE/y-say \\\"hi\\\"\" \"$\" \"${\"|");
  ASSERT_EQ(messages().size(), 2u) << allMessages();
  EXPECT_EQ(messages()[0], "\"" + path_ + "\", line 2: error: macro recursion detected for: \"A\"");
  EXPECT_EQ(messages()[1], "macro not defined(NONE) ...");
}

TEST_F(ConfigSourceTest, IncludesResolveBesideTheirFileAndRestoreDir) {
  file("sub/inner.cfg", "inner \"${__DIR__}\"\n");
  file("sub/many/b.cfg", "b\n");
  file("sub/many/a.cfg", "a \"${__DIR__}\"\n");
  file("sub/many/c.txt", "not this\n");
  // "inner.cfg" is looked up beside mid.cfg, not beside main.cfg, and __DIR__ must be back at sub
  // once the include ends. A pattern that matches no file, as "*.none", is no error.
  file("sub/mid.cfg", "%include \"inner.cfg\"\nmid \"${__DIR__}\"\n%include_many \"many/*.cfg\"\n%include_many \"many/*.none\"\n");
  open("%if 0\n%include \"never.cfg\"\n%endif\n%include \"sub/mid.cfg\"\ntop \"${__DIR__}\"\n");
  std::string d = dir_.path();
  // b.cfg was written before a.cfg, yet a comes first: matches are read in name order.
  EXPECT_EQ(tokens(), "inner \"" + d + "/sub\"|mid \"" + d + "/sub\"|a \"" + d + "/sub/many\"|b|top \"" + d + "\"|");
  EXPECT_TRUE(messages().empty()) << allMessages();
  std::vector<std::string> read;
  // Files are listed in the order they were opened, so an including file precedes what it
  // includes; never.cfg is absent because %if 0 skipped its line.
  for (auto *n = source_->filesRead()->head(); n; n = n->next) read.push_back(n->value.c_str());
  EXPECT_EQ(read, (std::vector<std::string>{path_, d + "/sub/mid.cfg", d + "/sub/inner.cfg", d + "/sub/many/a.cfg",
                                            d + "/sub/many/b.cfg"}));
}

TEST_F(ConfigSourceTest, FailedIncludesEndTheInput) {
  struct Case {
    const char *line;
    const char *message;
  } cases[] = {
      {"%include \"missing.cfg\"", "could not open \"%s/missing.cfg\" "},
      {"%include_many \"many/x.cfg\"", "Unsupported format for include_multi"},
      {"%include_many \"nodir/*.cfg\"", "could not open directory \"%s/nodir\" "},
  };
  for (const Case &c : cases) {
    g_messages.clear();
    open(std::string("before\n") + c.line + "\nafter\n");
    EXPECT_EQ(tokens(), "before|") << c.line;
    EXPECT_TRUE(source_->endedByError());
    char expected[512];
    std::snprintf(expected, sizeof expected, c.message, dir_.path().c_str());
    EXPECT_EQ(allMessages(), "\"" + path_ + "\", line 2: error: " + expected + "|") << c.line;
  }
}

TEST_F(ConfigSourceTest, SelfIncludeStopsAtTheDepthBound) {
  open("%include \"main.cfg\"\n");
  EXPECT_EQ(source_->nextToken(), nullptr);
  EXPECT_TRUE(source_->endedByError());
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(messages()[0], "\"" + path_ + "\", line 1: error: includes nested deeper than 64 files: \"" + path_ + "\"");
  // The count still stands at the bound after the error, so the refused include was not added to
  // it.
  EXPECT_EQ(source_->includeDepth(), 64);
}

TEST_F(ConfigSourceTest, DoublingExpansionIsBoundedAndEarlierTokensStayValid) {
  // Each macro holds the next one twice: 2^40 tokens without a bound.
  for (int i = 0; i < 40; ++i) {
    std::string next = "${M" + std::to_string(i + 1) + "}";
    outer_.define(("M" + std::to_string(i)).c_str(), (next + " " + next).c_str());
  }
  // The innermost word is 32 characters long, so a thousand copies already need 32,000 characters
  // of token text.
  outer_.define("M40", "word_that_fills_the_token_buffer");
  open("first ${M0}\n");
  const char *first = source_->nextToken();
  ASSERT_STREQ(first, "first");
  size_t count = 0;
  while (source_->nextToken()) ++count;
  EXPECT_STREQ(first, "first");  // still readable after the buffer grew
  // The lower limit proves that expansion did deliver tokens, the upper one that it stopped far
  // short of 2^40.
  EXPECT_GT(count, 1000u);
  EXPECT_LT(count, 2000000u);
  ASSERT_EQ(messages().size(), 1u) << allMessages().substr(0, 300);
  EXPECT_NE(messages()[0].find("macro expansion of the line grows beyond"), std::string::npos);
}

// The string that the bound cut is no token: the input ends there.
TEST_F(ConfigSourceTest, QuotedExpansionsNestOnlyAsDeepAsTheBound) {
  // The values are bare names without "$", yet inside quotes the result of an expansion is looked
  // up again as a macro: $N0 gives N1, that gives N2, and so on. N0 to N63 make 64 levels, so N64
  // is the one refused.
  for (int i = 0; i < 100; ++i) outer_.define(("N" + std::to_string(i)).c_str(), ("N" + std::to_string(i + 1)).c_str());
  open("\"$N0\"\nnext\n");
  EXPECT_EQ(source_->nextToken(), nullptr);
  EXPECT_TRUE(source_->endedByError());
  EXPECT_EQ(allMessages(), "\"" + path_ + "\", line 1: error: macro expansions nested deeper than 64: \"N64\"|");
}

TEST_F(ConfigSourceTest, ReferencesWithoutClosingBraceStayAsWritten) {
  std::string opens;
  for (int i = 0; i < 2000; ++i) opens += "${";
  open("\"" + opens + "\" " + opens + "\n");
  EXPECT_EQ(source_->nextToken(), "\"" + opens + "\"");
  for (int i = 0; i < 2000; ++i) {
    ASSERT_STREQ(source_->nextToken(), "$") << i;
    ASSERT_STREQ(source_->nextToken(), "{") << i;
  }
}

TEST_F(ConfigSourceTest, LiteralsAndUnquoting) {
  open("{ \"a\\tb\" , x }\n");
  EXPECT_TRUE(source_->acceptLiteral("{"));
  const char *q = source_->nextToken();
  EXPECT_STREQ(source_->unquoteToken(q), "a\tb");
  // The result is the position of the literal that matched, counted from 1: "," is the second.
  EXPECT_EQ(source_->acceptEither(";", ","), 2);
  // The unwanted token is left unread, which is why expectToken("x") can still take it.
  EXPECT_EQ(source_->nextTokenUnless("x"), nullptr);
  EXPECT_TRUE(source_->expectToken("x"));
  EXPECT_FALSE(source_->expectToken("]"));
  EXPECT_EQ(allMessages(), "\"" + path_ + "\", line 1: error: expected \"]\", got \"}\"|");
}

// In a UTF-8 locale a quoted token that begins with a character of several
// bytes is unquoted in place: the text moves one byte towards its start.
TEST_F(ConfigSourceTest, MultiByteCharactersUnquoteInPlace) {
  Utf8LocaleScope utf8;
  if (!utf8.active()) GTEST_SKIP() << "no UTF-8 locale";
  // The strings begin with characters of two, three and four bytes, and the escapes in the first
  // and last shrink the text further while it moves.
  open("\"\xC3\xA9t\xC3\xA9\\t\" \"\xE2\x82\xAC\" \"\xF0\x9F\x98\x80\\\"x\"\n");
  for (const char *want : {"\xC3\xA9t\xC3\xA9\t", "\xE2\x82\xAC", "\xF0\x9F\x98\x80\"x"}) {
    const char *token = source_->nextToken();
    ASSERT_NE(token, nullptr);
    EXPECT_STREQ(source_->unquoteToken(token), want);
  }
}

}  // namespace
