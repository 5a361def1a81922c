// The integer expression evaluator, with a client that records lookups.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "shared/libcxxutil/config/tests/config_test_support.h"
#include "shared/libcxxutil/config/ut_simple_eval.h"

namespace {

// Evaluates expression texts through a client that answers names from a map and records what it
// was asked. The evaluator calls back into the client for macro values and functions, so the
// recorded lookups, calls and bytes show which operands it touched and how much it read. The
// fixture passes one client to a new handle on each evaluation; its records therefore add up
// within a test, while limits on work start afresh.
class RecordingClient : public ut_simple_integer_evaluator_client_interface {
 public:
  // Records the name even when it is unknown. The returned pointer refers to text inside the map
  // and stays valid while that entry is unchanged.
  const char *valueOf(const char *name, bool) override {
    looked_up.push_back(name);
    auto it = values.find(name);
    if (it == values.end()) return nullptr;
    bytes_handed_out += it->second.size();
    return it->second.c_str();
  }
  // Returns the argument count, so a test can read from the result how the argument list was
  // split.
  uint64_t callFunction(const char *name, int argc, const char **argv, bool) override {
    std::string call = std::string(name) + "(";
    for (int i = 0; i < argc; ++i) call += (i ? "," : "") + std::string(argv[i]);
    calls.push_back(call + ")");
    return static_cast<uint64_t>(argc);
  }
  std::map<std::string, std::string> values;
  std::vector<std::string> looked_up;
  std::vector<std::string> calls;
  uint64_t bytes_handed_out = 0;
};

class EvalTest : public ConfigTest {
 protected:
  uint64_t eval(const char *text) {
    UTSimpleEvaluatorHandle handle{&client_};
    return ut_simple_integer_evaluate(&handle, text, false);
  }
  RecordingClient client_;
};

TEST_F(EvalTest, OperatorsGroupAndCompareAsSpecified) {
  struct Case {
    const char *text;
    uint64_t value;
  } cases[] = {
      {"1 + 2 * 3", 7},   {"2 * 3 + 1", 7},   {"8 - 4 - 2", 6},         {"1 << 2 << 1", 16},
      {"-1 > 0", 1},      {"1 << 64", 1},     {"1 >> 65", 0},           {"4K", 4096},
      {"0x10", 16},       {"010", 8},         {"1, 2", 2},              {"!0", 1},
      {"!5", 0},          {"- -3", 3},        {"1 )", 1},               {"3 == 3 && 2 != 1", 1},
      {"2 <= 1 || 1 >= 1", 1}, {"6 & 3 | 8 ^ 1", 11}, {"0 ? 4 : 5", 5}, {"2 ? 4 : 5", 4},
      {"~0 + 1 > 0", 0},  {"1G", 1ull << 30},
  };
  // Equal operators group to the right: 8 - 4 - 2 is 8 - (4 - 2) = 6. Values are unsigned, so -1 >
  // 0 holds, and shift counts wrap at 64: 1 >> 65 is 1 >> 1 = 0. 6 & 3 | 8 ^ 1 is 2 | 9 = 11.
  for (const Case &c : cases) EXPECT_EQ(eval(c.text), c.value) << c.text;
}

TEST_F(EvalTest, ShortCircuitsLeaveNamesAlone) {
  client_.values["FOO"] = "7";
  EXPECT_EQ(eval("0 && FOO"), 0u);
  EXPECT_EQ(eval("1 || FOO"), 1u);
  EXPECT_EQ(eval("0 ? FOO : 5"), 5u);
  EXPECT_TRUE(client_.looked_up.empty());
  EXPECT_EQ(eval("0 ? 5 : FOO"), 7u);
  // One lookup in total: the three evaluations before this one decided their result without FOO.
  EXPECT_EQ(client_.looked_up.size(), 1u);
  EXPECT_TRUE(messages().empty());
}

TEST_F(EvalTest, MacroValuesAreExpressionsWithoutCycles) {
  client_.values["SUM"] = "1+2";
  client_.values["A"] = "B + 1";
  client_.values["B"] = "A";
  // A macro value is evaluated as a unit: (1+2) * 2 = 6, where pasting the text would give 5.
  EXPECT_EQ(eval("SUM * 2"), 6u);
  // A needs B, and B needs A again; that inner A is refused, B counts as 0, and 0 + 1 is 1.
  EXPECT_EQ(eval("A"), 1u);
  ASSERT_GE(messages().size(), 2u);
  EXPECT_EQ(messages()[0], "parse error: infinite recursion");
  EXPECT_EQ(messages()[1], "parse error: near: \"A\"");
}

TEST_F(EvalTest, FunctionCallsTakeUpToTwelveArguments) {
  // A blank separates arguments as a comma does, so a b counts as two, and a string loses its
  // quotes.
  EXPECT_EQ(eval("f(a b, \"s\", 3)"), 4u);
  EXPECT_EQ(client_.calls.back(), "f(a,b,s,3)");
  EXPECT_EQ(eval("f(1,2,3,4,5,6,7,8,9,10,11,12)"), 12u);
  EXPECT_TRUE(messages().empty());
  EXPECT_EQ(eval("f(1,2,3,4,5,6,7,8,9,10,11,12,13)"), 0u);
  EXPECT_EQ(messages().size(), 2u);
  g_messages.clear();
  EXPECT_EQ(eval("f(a,)"), 0u);
  EXPECT_EQ(messages().size(), 1u);
}

TEST_F(EvalTest, SyntaxErrorsPointAtTheirText) {
  // The unclosed parenthesis makes its operand 0, leaving 1 + 0.
  EXPECT_EQ(eval("1+(2"), 1u);
  EXPECT_EQ(allMessages(), "parse error: near: \"(2\"|");
  g_messages.clear();
  EXPECT_EQ(eval("a = 1"), 0u);
  EXPECT_EQ(allMessages(), "parse error: near: \"= 1\"|");
}

TEST_F(EvalTest, HostileNestingAndExpansionAreBounded) {
  std::string deep(100000, '(');
  EXPECT_EQ(eval(deep.c_str()), 0u);
  EXPECT_EQ(messages().front(), "parse error: expression nested too deeply");
  g_messages.clear();
  std::string unary(100000, '!');
  // The value is not checked here, just that the run of operators ends with the nesting message.
  eval(unary.c_str());
  EXPECT_EQ(messages().front(), "parse error: expression nested too deeply");
  g_messages.clear();
  // Each macro names the next one twice: 2^40 evaluations without a bound.
  for (int i = 0; i < 40; ++i)
    client_.values["M" + std::to_string(i)] = "M" + std::to_string(i + 1) + " + M" + std::to_string(i + 1);
  client_.values["M40"] = "1 + 0";
  EXPECT_EQ(eval("M0"), 0u);
  EXPECT_EQ(messages().front(), "parse error: too many macro expansions");
}

// Operators of one precedence group to the right, but a long run of them
// is not nesting: only parentheses, unary operators and macro values count
// toward the bound.
TEST_F(EvalTest, FlatChainsOfAnyLengthAreEvaluated) {
  auto chain = [](const std::string &first, const std::string &next, int n) {
    std::string text = first;
    for (int i = 0; i < n; ++i) text += next;
    return text;
  };
  struct Case {
    std::string text;
    uint64_t value;
  } cases[] = {
      {chain("1", " +1", 201), 202},
      {chain("1", "+1", 100000), 100001},
      {chain("f(x)", " || f(x)", 200), 1},
      {chain("0", " || 0", 100000) + " || 3", 1},
      {chain("1000000", " - 1", 100001), 999999},  // right to left: 1000000 - (1 - (1 - ...))
      {chain("1", ", 2", 100000), 2},
      {chain("0 ? 1 : ", "0 ? 1 : ", 50000) + "7", 7},
      {chain("1 ? ", "1 ? ", 50000) + "5" + chain(" : 0", " : 0", 50000), 5},
      {chain("- ", "- ", 198) + "3", 0 - 3ull},
  };
  // 201 additions to 1 give 202. In the subtraction chain an odd number of nested ones reduces to
  // 1, giving 999999. The last case has 199 minus signs, an odd number, so the result is -3 as
  // unsigned.
  for (const Case &c : cases) EXPECT_EQ(eval(c.text.c_str()), c.value) << c.text.substr(0, 40);
  EXPECT_TRUE(messages().empty()) << allMessages().substr(0, 300);
  // A syntax error after a chain still ends it with 0.
  EXPECT_EQ(eval(chain("1", " + 1", 1000).append(" x").c_str()), 0u);
  EXPECT_FALSE(messages().empty());
}

// Numeric macro values are work too: a tree of macros over one long
// number would scan it 27,000 times.
TEST_F(EvalTest, WorkOnMacroValuesIsBounded) {
  auto sum = [](const std::string &name, int n) {
    std::string text = name;
    for (int i = 1; i < n; ++i) text += " + " + name;
    return text;
  };
  client_.values["N2"] = std::string(10000, '7');
  client_.values["N1"] = sum("N2", 30);
  client_.values["N0"] = sum("N1", 30);
  // Three levels of 30 names reach N2 30 * 30 * 30 = 27,000 times, at 10,000 bytes a time.
  EXPECT_EQ(eval(sum("N0", 30).c_str()), 0u);
  ASSERT_FALSE(messages().empty());
  EXPECT_EQ(messages()[0], "parse error: expression does too much work");
  // The margin of 20,000 bytes equals two values of N2.
  EXPECT_LE(client_.bytes_handed_out, kEvalWorkAllowance + 20000);
  // Each evaluation has an allowance of its own.
  g_messages.clear();
  // Reads 20,000 bytes and succeeds although the evaluation before it ran out.
  EXPECT_EQ(eval("N2 == N2"), 1u);
  EXPECT_TRUE(messages().empty()) << allMessages();
}

}  // namespace
