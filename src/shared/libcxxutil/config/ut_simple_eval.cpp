#include "shared/libcxxutil/config/ut_simple_eval.h"

#include <cstring>
#include <string>
#include <vector>

#include "shared/genout.h"
#include "shared/libcxxutil/config/ut_config_texts.h"
#include "shared/libcxxutil/config/ut_lex.h"

namespace {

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

// Reads the token at *pos and moves *pos past it.
void ut_eval_next_token(const char **pos, Token *t) {
  const char *p = ut_lex_skip_blanks(*pos);
  *t = Token();
  unsigned char c = static_cast<unsigned char>(*p);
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
    if (op.text[0] != p[0] || (op.text[1] && op.text[1] != p[1])) continue;
    size_t n = op.text[1] ? 2 : 1;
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

// The work units are bytes scanned; these are what a token (its scan and
// the operator table) and a message (formatting and writing it) cost
// beyond their bytes, measured against the scan of a number's digits.
constexpr uint64_t kTokenWork = 32;
constexpr uint64_t kMessageWork = 1024;

bool is_binary(const Token &t) { return t.kind == K_COMMA || (t.kind >= K_QUESTION && t.kind <= K_MUL); }

bool is_argument(const Token &t) { return t.kind == K_NAME || t.kind == K_STRING || t.kind == K_NUMBER; }

std::string argument_text(const Token &t) {
  if (t.kind != K_NUMBER) return t.text;
  return std::to_string(static_cast<long long>(t.number));
}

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
    case K_SHIFT: return op.flag ? v << (r & 63) : v >> (r & 63);
    case K_ADD: return op.flag ? v - r : v + r;
    case K_MUL: return v * r;
    default: return 0;
  }
}

// An operator whose right operand (for '?', the part before or after the
// ':') is being read, with what it needs once that value is known.
struct Pending {
  Token op;
  uint64_t left;
  uint64_t middle;    // '?': the value between '?' and ':'
  bool else_part;     // '?': the part after ':' is being read
  bool quiet;         // of the level the operator stands in
  const char *start;  // where the operator stands, for messages
};

// Whether the operand being read for p is quiet: when p's own level is,
// and where p's left value decides the whole without it.
bool right_quiet(const Pending &p) {
  switch (p.op.kind) {
    case K_QUESTION: return p.quiet || (p.else_part ? p.left != 0 : p.left == 0);
    case K_OROR: return p.quiet || p.left != 0;
    case K_ANDAND: return p.quiet || p.left == 0;
    default: return p.quiet;
  }
}

// One evaluation: its macro values being evaluated, its counts and the
// work it may still do.
class Evaluation {
 public:
  explicit Evaluation(UTSimpleEvaluatorHandle *handle)
      : _client(handle->client),
        _bounds(handle->bounds),
        _own(kEvalWorkAllowance),
        _work(handle->budget ? handle->budget : &_own) {}

  uint64_t parse(const char **pos, int min, bool quiet, int depth);

 private:
  struct Open {
    const char *text;
    size_t length;
  };

  void next(const char **pos, Token *t);
  // The token at pos, and where it ends: the caller moves on to there
  // only when it takes the token.
  const char *peek(const char *pos, Token *t) {
    next(&pos, t);
    return pos;
  }
  bool charge(uint64_t units, const char *from);
  uint64_t fail(const char *from);
  uint64_t abandon(const char *text, const char *from);
  uint64_t operand(const char **pos, bool quiet, int depth, bool &failed);
  uint64_t callFunction(const std::string &name, const char **pos, bool quiet, const char *start, bool &failed);
  uint64_t macroValue(const std::string &name, bool quiet, int depth, const char *start, bool &failed);
  bool beingEvaluated(const char *text, size_t length);

  ut_simple_integer_evaluator_client_interface *_client;
  UTBoundReceiver _bounds;
  UTWorkBudget _own;
  UTWorkBudget *_work;
  std::vector<Open> _recursion;  // macro texts being evaluated
  int _expansions = 0;
  bool _abandoned = false;  // a bound was hit: every level gives up quietly
};

// Every token read is paid for by the bytes it spans and the fixed cost
// of a token. Once the evaluation is abandoned, the end of the text is all
// there is to read.
void Evaluation::next(const char **pos, Token *t) {
  if (_abandoned) {
    *t = Token();
    return;
  }
  const char *from = *pos;
  ut_eval_next_token(pos, t);
  if (!charge(static_cast<uint64_t>(*pos - from) + kTokenWork, from)) *t = Token();
}

bool Evaluation::charge(uint64_t units, const char *from) {
  if (_work->spend(units)) return true;
  abandon(ut_config_text::kEvalTooMuchWork, from);
  return false;
}

// An error in an operand or after it ends its level with 0: the callers
// answer 0 after this printed the message.
uint64_t Evaluation::fail(const char *from) {
  // The message holds the rest of the text: printing it is work too, and a
  // run of operators can print it once for every operator.
  if (_abandoned || !charge(std::strlen(from) + kMessageWork, from)) return 0;
  gen_error(ut_config_text::kEvalNear, from);
  return 0;
}

uint64_t Evaluation::abandon(const char *text, const char *from) {
  if (_abandoned) return 0;
  _abandoned = true;
  _bounds.report(text);
  gen_error(ut_config_text::kEvalNear, from);
  return 0;
}

// Called with *pos past the '('.
uint64_t Evaluation::callFunction(const std::string &name, const char **pos, bool quiet, const char *start,
                                  bool &failed) {
  std::vector<std::string> args;
  Token t;
  next(pos, &t);
  while (t.kind != K_RPAREN) {
    if (!is_argument(t)) return failed = true, fail(start);
    if (static_cast<int>(args.size()) == kEvalMaxArguments) {
      gen_error(ut_config_text::kEvalTooManyArguments);
      return failed = true, fail(start);
    }
    args.push_back(argument_text(t));
    next(pos, &t);
    if (t.kind == K_COMMA) {
      next(pos, &t);
      if (!is_argument(t)) return failed = true, fail(start);
    }
  }
  if (_abandoned) return 0;
  std::vector<const char *> argv;
  for (const std::string &a : args) argv.push_back(a.c_str());
  uint64_t v = _client->callFunction(name.c_str(), static_cast<int>(argv.size()), argv.data(), quiet);
  // The client pays the work of its functions from the same budget.
  if (_work->spent()) return abandon(ut_config_text::kEvalTooMuchWork, start);
  return v;
}

// Texts are compared by their bytes; that is work as well.
bool Evaluation::beingEvaluated(const char *text, size_t length) {
  for (const Open &open : _recursion) {
    if (open.text == text) return true;
    if (open.length != length) continue;
    if (!charge(length, text)) return false;
    if (std::memcmp(open.text, text, length) == 0) return true;
  }
  return false;
}

uint64_t Evaluation::macroValue(const std::string &name, bool quiet, int depth, const char *start, bool &failed) {
  if (quiet) return 0;
  const char *text = _client->valueOf(name.c_str(), false);
  if (!text || !*text) return 0;
  // A value is scanned whether it turns out a number or an expression.
  size_t length = std::strlen(text);
  if (!charge(length + 1, start)) return 0;
  const char *end;
  uint64_t v = ut_lex_size(text, &end);
  if (end != text && !*end) return v;
  if (beingEvaluated(text, length)) {
    gen_error(ut_config_text::kEvalInfiniteRecursion);
    return failed = true, fail(start);
  }
  if (_abandoned) return 0;
  if (++_expansions > kEvalMaxExpansions) return abandon(ut_config_text::kEvalTooManyExpansions, start);
  _recursion.push_back(Open{text, length});
  const char *inner = text;
  v = parse(&inner, 0, quiet, depth + 1);
  _recursion.pop_back();
  return v;
}

uint64_t Evaluation::operand(const char **pos, bool quiet, int depth, bool &failed) {
  const char *start = ut_lex_skip_blanks(*pos);
  Token t;
  next(pos, &t);
  switch (t.kind) {
    case K_NUMBER: return t.number;
    case K_LPAREN: {
      uint64_t v = parse(pos, 0, quiet, depth + 1);
      if (_abandoned) return 0;
      next(pos, &t);
      return t.kind == K_RPAREN ? v : (failed = true, fail(start));
    }
    case K_ADD: {
      uint64_t v = parse(pos, 13, quiet, depth + 1);
      return t.flag ? 0 - v : v;
    }
    case K_NOT: return parse(pos, 14, quiet, depth + 1) == 0 ? 1 : 0;
    case K_NAME: {
      Token paren;
      const char *after = peek(*pos, &paren);
      if (paren.kind != K_LPAREN) return macroValue(t.text, quiet, depth, start, failed);
      *pos = after;
      return callFunction(t.text, pos, quiet, start, failed);
    }
    default: return failed = true, fail(start);
  }
}

// A level is an operand and the binary operators after it whose
// precedence is at least the level's minimum. The right operand of each
// operator is a level of its own at the operator's precedence, so
// operators of equal precedence group to the right ('8 - 4 - 2' is
// 8 - (4 - 2)). The operators whose right operands are being read wait in
// a list here rather than on the stack, so a run of operators of any
// length is no deeper than one operand. The level being read is that of
// the last one waiting (or the whole, when none waits): its minimum is
// that operator's precedence, its quiet the operator's right operand's.
uint64_t Evaluation::parse(const char **pos, int min, bool quiet, int depth) {
  if (_abandoned) return 0;
  if (depth > kEvalMaxDepth) return abandon(ut_config_text::kEvalTooDeep, ut_lex_skip_blanks(*pos));
  std::vector<Pending> waiting;
  auto level_quiet = [&] { return waiting.empty() ? quiet : right_quiet(waiting.back()); };
  // After an operand of the level being read, valued v: either an
  // operator of that level is taken and waits for its right operand
  // (true), or the level ends with v, 0 after an error.
  auto take_operator = [&](uint64_t &v) {
    const char *start = ut_lex_skip_blanks(*pos);
    Token op;
    const char *after = peek(*pos, &op);
    int level_min = waiting.empty() ? min : waiting.back().op.precedence;
    if (is_binary(op) && op.precedence >= level_min) {
      *pos = after;
      waiting.push_back(Pending{op, v, 0, false, level_quiet(), start});
      return true;
    }
    if (!is_binary(op) && op.kind != K_END && op.kind != K_RPAREN && op.kind != K_COLON) v = fail(start);
    return false;
  };
  for (;;) {
    bool failed = false;
    uint64_t v = operand(pos, level_quiet(), depth, failed);
    if (!failed && take_operator(v)) continue;
    // v ends the level being read: the operator waiting for it is done,
    // or for '?' goes on to the part after ':'.
    for (;;) {
      if (_abandoned) return 0;
      if (waiting.empty()) return v;
      Pending &p = waiting.back();
      if (p.op.kind == K_QUESTION && !p.else_part) {
        Token colon;
        next(pos, &colon);
        if (colon.kind == K_COLON) {
          p.middle = v;
          p.else_part = true;
          break;
        }
        v = fail(p.start);  // the level of the '?' ends with 0
        waiting.pop_back();
        continue;
      }
      v = p.op.kind == K_QUESTION ? (p.left ? p.middle : v) : apply(p.op, p.left, v);
      waiting.pop_back();
      if (take_operator(v)) break;
    }
  }
}

}  // namespace

bool UTWorkBudget::spend(uint64_t units) {
  if (_spent || units > _left) {
    _spent = true;
    _left = 0;
    return false;
  }
  _left -= units;
  return true;
}

void UTWorkBudget::add(uint64_t units) {
  if (!_spent) _left = units > UINT64_MAX - _left ? UINT64_MAX : _left + units;
}

void UTBoundReceiver::report(const char *message) const {
  if (receive)
    receive(context, message);
  else
    gen_error("%s", message);
}

uint64_t ut_simple_integer_evaluate(UTSimpleEvaluatorHandle *handle, const char *text, bool quiet) {
  if (!handle || !handle->client || !text) return 0;
  Evaluation ev(handle);
  const char *pos = text;
  return ev.parse(&pos, 0, quiet, 0);
}
