// The integer expression evaluator of the configuration preprocessor: the
// conditions of if and elif and the value of eval. Unsigned 64-bit values
// with C's arithmetic, bitwise, logical and comparison operators; names and
// function calls are resolved by a client (the preprocessor).
#pragma once
#include <cstdint>

class ut_simple_integer_evaluator_client_interface {
 public:
  // The macro's text, or null when it has none.
  virtual const char *valueOf(const char *name, bool quiet) = 0;
  virtual uint64_t callFunction(const char *name, int argc, const char **argv, bool quiet) = 0;

 protected:
  ~ut_simple_integer_evaluator_client_interface() = default;
};

// Work still allowed, in bytes of text scanned (about 4 ns each; reading
// a token or printing a message counts as more bytes). Once a charge does
// not fit, the budget stays spent: every later charge fails too.
class UTWorkBudget {
 public:
  explicit UTWorkBudget(uint64_t allowance) : _left(allowance) {}
  bool spend(uint64_t units);
  void add(uint64_t units);
  bool spent() const { return _spent; }

 private:
  uint64_t _left;
  bool _spent = false;
};

// Where the message of a bound that stopped the work goes. The
// configuration source reader prefixes the file and line and ends the
// read; without a receiver the message is printed as an error.
struct UTBoundReceiver {
  void (*receive)(void *context, const char *message) = nullptr;
  void *context = nullptr;
  void report(const char *message) const;
};

// The small object through which the evaluator reaches its client.
struct UTSimpleEvaluatorHandle {
  explicit UTSimpleEvaluatorHandle(ut_simple_integer_evaluator_client_interface *c, UTWorkBudget *b = nullptr)
      : client(c), budget(b) {}
  ut_simple_integer_evaluator_client_interface *client;
  // Shared with the client, which charges the work of its functions to it;
  // null: every evaluation has kEvalWorkAllowance of its own.
  UTWorkBudget *budget;
  UTBoundReceiver bounds;
};

// Syntax errors are reported (error level) and count as 0; the evaluation
// never fails otherwise.
uint64_t ut_simple_integer_evaluate(UTSimpleEvaluatorHandle *client, const char *text, bool quiet);

// Bounds that keep a hostile expression from exhausting the stack or the
// time: nesting of sub-expressions (parentheses, unary operators, macro
// values within macro values; a run of binary operators is not nesting),
// the number of macro values evaluated, and the bytes of text scanned
// (the expression, macro values whether numbers or expressions, the texts
// of its messages).
constexpr int kEvalMaxDepth = 200;
constexpr int kEvalMaxExpansions = 10000;
constexpr int kEvalMaxArguments = 12;
constexpr uint64_t kEvalWorkAllowance = 1ull << 24;
