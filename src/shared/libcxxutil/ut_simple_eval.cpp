/*
 * Evaluates an expression while reading it, without building a tree. ut_eval_parse takes one
 * operand, then folds in binary operators for as long as their precedence allows, calling itself
 * for right-hand sides, and through operand for parentheses and macro values. Levels on the same
 * text share the position through a pointer, and all share the bounds in Evaluation. A part whose
 * value is not needed is still parsed, with quiet set, because the position must move past it. A
 * syntax error yields 0 for its own level, while hitting a bound sets abandoned and makes the
 * levels above give up.
 */
#include "shared/libcxxutil/ut_simple_eval.h"

#include <cstring>
#include <string>
#include <vector>

#include "shared/genout.h"
#include "shared/libcxxutil/ut_config_texts.h"
#include "shared/libcxxutil/ut_lex.h"

namespace {

// The order matters: ut_eval_parse takes the range from K_QUESTION to K_MUL as binary operators,
// so a new one belongs inside it.
enum Kind {
  K_END = 0,
  K_OTHER = 1,
  K_NAME = 2,
  K_STRING = 3,
  K_NUMBER = 4,
  K_LPAREN = 5,
  K_RPAREN = 6,
  K_COMMA = 7,
  K_COLON = 8,
  K_QUESTION = 9,
  K_OROR = 10,
  K_ANDAND = 11,
  K_OR = 12,
  K_XOR = 13,
  K_AND = 14,
  K_COMPARE = 15,
  K_SHIFT = 16,
  K_ADD = 17,
  K_MUL = 18,
  K_NOT = 19,
};

struct Token {
  int kind = K_END;
  int precedence = 0;
  std::string text;
  uint64_t number = 0;
  int outcomes[2] = {2, 2};  // 2: no second outcome
  bool flag = false;         // shift left; minus
};

// Operators, longest spelling first where one is a prefix of another.
struct OperatorSpelling {
  const char *text;
  int kind;
  int precedence;
  int outcome_a, outcome_b;
  bool flag;
};
// Comparisons list the results of a three-way compare that make them true: <= has -1 and 0, so 3
// <= 5, which compares as -1, holds.
constexpr OperatorSpelling kOperators[] = {
    {"||", K_OROR, 3, 2, 2, false},   {"&&", K_ANDAND, 4, 2, 2, false}, {"==", K_COMPARE, 8, 0, 2, false},
    {"!=", K_COMPARE, 8, -1, 1, false}, {"<<", K_SHIFT, 10, 2, 2, true},  {">>", K_SHIFT, 10, 2, 2, false},
    {"<=", K_COMPARE, 9, -1, 0, false}, {">=", K_COMPARE, 9, 1, 0, false}, {"<", K_COMPARE, 9, -1, 2, false},
    {">", K_COMPARE, 9, 1, 2, false},   {"(", K_LPAREN, 0, 2, 2, false},   {")", K_RPAREN, 0, 2, 2, false},
    {",", K_COMMA, 1, 2, 2, false},     {":", K_COLON, 2, 2, 2, false},    {"?", K_QUESTION, 2, 2, 2, false},
    {"|", K_OR, 5, 2, 2, false},        {"^", K_XOR, 6, 2, 2, false},      {"&", K_AND, 7, 2, 2, false},
    {"+", K_ADD, 11, 2, 2, false},      {"-", K_ADD, 11, 2, 2, true},      {"*", K_MUL, 12, 2, 2, false},
    {"!", K_NOT, 14, 2, 2, false},
};

const char *skip_space(const char *p) { return ut_lex_skip_blanks(p); }

// Reads the token at *pos and moves *pos past it.
void ut_eval_next_token(const char **pos, Token *t) {
  const char *p = skip_space(*pos);
  *t = Token();
  unsigned char c = static_cast<unsigned char>(*p);
  // The position stays on the terminator, so a further read gives K_END again.
  if (!c) {
    *pos = p;
    return;
  }
  if (ut_lex_is_ident_start(c)) {
    const char *e = ut_lex_ident_end(p);
    t->kind = K_NAME;
    t->text.assign(p, e);
    *pos = e;
    return;
  }
  if (c == '"') {
    const char *e = ut_lex_quoted_end(p);
    std::string quoted(p, e);
    std::vector<char> out(quoted.size() + 1);
    ut_lex_unescape(out.data(), quoted.c_str());
    t->kind = K_STRING;
    t->text = out.data();
    *pos = e;
    return;
  }
  if (ut_lex_is_digit(c)) {
    const char *e;
    t->kind = K_NUMBER;
    t->number = ut_lex_size(p, &e);
    *pos = e;
    return;
  }
  for (const OperatorSpelling &op : kOperators) {
    size_t n = std::strlen(op.text);
    if (std::strncmp(p, op.text, n) != 0) continue;
    t->kind = op.kind;
    t->precedence = op.precedence;
    t->outcomes[0] = op.outcome_a;
    t->outcomes[1] = op.outcome_b;
    t->flag = op.flag;
    *pos = p + n;
    return;
  }
  t->kind = K_OTHER;
  *pos = p + 1;
}

void ut_eval_peek_token(const char *pos, Token *t) { ut_eval_next_token(&pos, t); }

struct Evaluation {
  ut_simple_integer_evaluator_client_interface *client;
  std::vector<const char *> recursion;  // macro texts being evaluated
  int expansions = 0;
  bool abandoned = false;  // a bound was hit: every level gives up quietly
};

uint64_t fail(const char *from) {
  gen_error(ut_config_text::kEvalNear, from);
  return 0;
}

uint64_t abandon(Evaluation &ev, const char *text, const char *from) {
  gen_error(text);
  gen_error(ut_config_text::kEvalNear, from);
  ev.abandoned = true;
  return 0;
}

bool is_argument(const Token &t) { return t.kind == K_NAME || t.kind == K_STRING || t.kind == K_NUMBER; }

// Numbers reach the client as signed decimal text, whatever their spelling; the largest 64-bit
// value becomes -1.
std::string argument_text(const Token &t) {
  if (t.kind != K_NUMBER) return t.text;
  return std::to_string(static_cast<long long>(t.number));
}

uint64_t ut_eval_parse(Evaluation &ev, const char **pos, int min, bool quiet, int depth);

// An error in an operand ends its level with 0: the functions below set
// failed and answer 0 after printing the message.
uint64_t call_function(Evaluation &ev, const std::string &name, const char **pos, bool quiet, const char *start,
                       bool &failed) {
  Token t;
  ut_eval_next_token(pos, &t);  // the '('
  std::vector<std::string> args;
  ut_eval_next_token(pos, &t);
  while (t.kind != K_RPAREN) {
    if (!is_argument(t)) return failed = true, fail(start);
    if (static_cast<int>(args.size()) == kEvalMaxArguments) {
      gen_error(ut_config_text::kEvalTooManyArguments);
      return failed = true, fail(start);
    }
    args.push_back(argument_text(t));
    ut_eval_next_token(pos, &t);
    if (t.kind == K_COMMA) {
      ut_eval_next_token(pos, &t);
      if (!is_argument(t)) return failed = true, fail(start);
    }
  }
  // Built only once args is complete, since a growing vector moves its strings and would leave
  // these pointers dangling.
  std::vector<const char *> argv;
  for (const std::string &a : args) argv.push_back(a.c_str());
  return ev.client->callFunction(name.c_str(), static_cast<int>(argv.size()), argv.data(), quiet);
}

uint64_t macro_value(Evaluation &ev, const std::string &name, bool quiet, int depth, const char *start,
                     bool &failed) {
  if (quiet) return 0;
  const char *text = ev.client->valueOf(name.c_str(), false);
  if (!text || !*text) return 0;
  const char *end;
  uint64_t v = ut_lex_size(text, &end);
  // Text that is a number to its last character needs no parse and does not count as an expansion:
  // 12 returns here, 12+1 goes on.
  if (end != text && !*end) return v;
  // Texts are compared, not names. With A defined as B and B as A, A opens the text B, B opens the
  // text A, and the next A finds its text B still open.
  for (const char *open : ev.recursion) {
    if (std::strcmp(open, text) == 0) {
      gen_error(ut_config_text::kEvalInfiniteRecursion);
      return failed = true, fail(start);
    }
  }
  if (++ev.expansions > kEvalMaxExpansions) return abandon(ev, ut_config_text::kEvalTooManyExpansions, start);
  // The client's pointer is kept here until the nested parse returns, so the text must stay valid
  // that long.
  ev.recursion.push_back(text);
  const char *inner = text;
  // The value is evaluated as an expression of its own, so with M defined as 1+2, M*3 gives 9, not
  // 7.
  v = ut_eval_parse(ev, &inner, 0, quiet, depth + 1);
  ev.recursion.pop_back();
  return v;
}

uint64_t operand(Evaluation &ev, const char **pos, bool quiet, int depth, bool &failed) {
  const char *start = skip_space(*pos);
  Token t;
  ut_eval_next_token(pos, &t);
  switch (t.kind) {
    case K_NUMBER: return t.number;
    case K_LPAREN: {
      uint64_t v = ut_eval_parse(ev, pos, 0, quiet, depth + 1);
      if (ev.abandoned) return 0;
      ut_eval_next_token(pos, &t);
      return t.kind == K_RPAREN ? v : (failed = true, fail(start));
    }
    case K_ADD: {
      // 13 is above every binary precedence, so -2*3 negates 2 before the product. Negation wraps:
      // -1 is the largest 64-bit value.
      uint64_t v = ut_eval_parse(ev, pos, 13, quiet, depth + 1);
      return t.flag ? 0 - v : v;
    }
    case K_NOT: return ut_eval_parse(ev, pos, 14, quiet, depth + 1) == 0 ? 1 : 0;
    case K_NAME: {
      Token next;
      ut_eval_peek_token(*pos, &next);
      if (next.kind == K_LPAREN) return call_function(ev, t.text, pos, quiet, start, failed);
      return macro_value(ev, t.text, quiet, depth, start, failed);
    }
    default: return failed = true, fail(start);
  }
}

// The comparison is unsigned, so -1 < 0 is false. A 2 in outcomes never matches, as c is -1, 0 or
// 1.
bool compare_outcome(const Token &op, uint64_t v, uint64_t r) {
  int c = v == r ? 0 : (v < r ? -1 : 1);
  return c == op.outcomes[0] || c == op.outcomes[1];
}

uint64_t apply(const Token &op, uint64_t v, uint64_t r) {
  switch (op.kind) {
    case K_COMMA: return r;
    case K_OROR: return (v || r) ? 1 : 0;
    case K_ANDAND: return (v && r) ? 1 : 0;
    case K_OR: return v | r;
    case K_XOR: return v ^ r;
    case K_AND: return v & r;
    case K_COMPARE: return compare_outcome(op, v, r) ? 1 : 0;
    // The mask keeps the count below 64, where C++ defines the shift; 1 << 64 therefore gives 1.
    case K_SHIFT: return op.flag ? v << (r & 63) : v >> (r & 63);
    case K_ADD: return op.flag ? v - r : v + r;
    case K_MUL: return v * r;
    default: return 0;
  }
}

// Reads an operand and the operators after it whose precedence is at least min. In 2*3+4 the right
// side of * is read with min 12; it meets + at 11 and returns 3 with the + unread, so the level
// above gets 6 and then adds 4.
uint64_t ut_eval_parse(Evaluation &ev, const char **pos, int min, bool quiet, int depth) {
  if (ev.abandoned) return 0;
  if (depth > kEvalMaxDepth) return abandon(ev, ut_config_text::kEvalTooDeep, skip_space(*pos));
  bool failed = false;
  uint64_t v = operand(ev, pos, quiet, depth, failed);
  if (failed) return 0;
  for (;;) {
    if (ev.abandoned) return 0;
    const char *start = skip_space(*pos);
    Token op;
    ut_eval_peek_token(*pos, &op);
    if (op.kind == K_END || op.kind == K_RPAREN || op.kind == K_COLON) return v;
    bool binary = op.kind == K_COMMA || (op.kind >= K_QUESTION && op.kind <= K_MUL);
    if (!binary) return fail(start);
    if (op.precedence < min) return v;
    ut_eval_next_token(pos, &op);
    // A decided left side silences the right: in 0 && X the macro X is parsed but not looked up.
    bool right_quiet = quiet || (op.kind == K_QUESTION && v == 0) || (op.kind == K_OROR && v != 0) ||
                       (op.kind == K_ANDAND && v == 0);
    uint64_t r = ut_eval_parse(ev, pos, op.precedence, right_quiet, depth + 1);
    if (op.kind == K_QUESTION) {
      Token colon;
      ut_eval_next_token(pos, &colon);
      if (colon.kind != K_COLON) return fail(start);
      // Only one branch counts: with a nonzero condition the else part is read just to move the
      // position.
      uint64_t e = ut_eval_parse(ev, pos, 2, quiet || v != 0, depth + 1);
      v = v ? r : e;
    } else {
      v = apply(op, v, r);
    }
  }
}

}  // namespace

uint64_t ut_simple_integer_evaluate(UTSimpleEvaluatorHandle *handle, const char *text, bool quiet) {
  if (!handle || !handle->client || !text) return 0;
  Evaluation ev{handle->client, {}, 0, false};
  const char *pos = text;
  return ut_eval_parse(ev, &pos, 0, quiet, 0);
}
