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

// The small object through which the evaluator reaches its client.
struct UTSimpleEvaluatorHandle {
  ut_simple_integer_evaluator_client_interface *client;
};

// Syntax errors are reported (error level) and count as 0; the evaluation
// never fails otherwise.
uint64_t ut_simple_integer_evaluate(UTSimpleEvaluatorHandle *client, const char *text, bool quiet);

// Bounds that keep a hostile expression from exhausting the stack or the
// time: nesting of sub-expressions (parentheses, unary operators, macro
// values within macro values) and the number of macro values evaluated.
constexpr int kEvalMaxDepth = 200;
constexpr int kEvalMaxExpansions = 10000;
constexpr int kEvalMaxArguments = 12;
