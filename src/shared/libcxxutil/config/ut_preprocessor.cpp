// Directive lines and conditional blocks of the configuration preprocessor.
#include "shared/libcxxutil/config/ut_preprocessor.h"

#include <cstring>

#include "shared/genout.h"
#include "shared/libcxxutil/config/ut_config_texts.h"
#include "shared/libcxxutil/config/ut_lex.h"

namespace {

// Collects identifier characters without checking the first, so a name may begin with a digit;
// with none present it is empty. The pointer set in after refers into rest and lives no longer
// than it.
std::string identifier_after_blanks(const char *rest, const char **after) {
  const char *p = ut_lex_skip_blanks(rest);
  const char *e = p;
  while (ut_lex_is_ident_char(static_cast<unsigned char>(*e))) ++e;
  *after = e;
  return std::string(p, e);
}

// Leftover text is reported, but the directive still takes effect.
void report_trailing(const char *after) {
  const char *p = ut_lex_skip_blanks(after);
  if (*p) gen_error(ut_config_text::kUnexpectedTokens, p);
}

}  // namespace

// A handler gets the trimmed text after the keyword and the full line for messages. It answers
// false for a malformed directive.
struct simple_preprocessor::Directive {
  const char *keyword;
  bool (simple_preprocessor::*run)(const char *rest, const char *line);
};

// Keywords are compared whole, so the order of rows does not matter and "include" cannot catch
// "include_many".
const simple_preprocessor::Directive simple_preprocessor::kDirectives[] = {
    {"include", &simple_preprocessor::doIncludeOne}, {"include_many", &simple_preprocessor::doIncludeMany},
    {"if", &simple_preprocessor::doIf},              {"ifdef", &simple_preprocessor::doIfdef},
    {"elif", &simple_preprocessor::doElif},          {"elsif", &simple_preprocessor::doElif},
    {"elseif", &simple_preprocessor::doElif},        {"else", &simple_preprocessor::doElse},
    {"endif", &simple_preprocessor::doEndif},        {"define", &simple_preprocessor::doDefine},
    {"eval", &simple_preprocessor::doEval},          {"undef", &simple_preprocessor::doUndef},
    {"info", &simple_preprocessor::doInfo},          {"echo", &simple_preprocessor::doInfo},
    {"warning", &simple_preprocessor::doWarning},    {"error", &simple_preprocessor::doError},
};

ut_simple_preprocessor_interface *ut_new_simple_preprocessor(char directive, UTMacroTable *outer,
                                                             UTConfigHooks *hooks) {
  return new simple_preprocessor(directive, outer, hooks);
}

// The evaluator is handed this object and the address of _work, the same counter that
// processDirective adds to for each line.
simple_preprocessor::simple_preprocessor(char directive, UTMacroTable *outer, UTConfigHooks *hooks)
    : _directive(directive),
      _work(kEvalWorkAllowance),
      _evaluator(this, &_work),
      _hooks(hooks),
      _outer(outer) {}

simple_preprocessor::~simple_preprocessor() {
  // Reports just the innermost block still open, even if several are.
  if (!_conditionals.empty()) gen_error(ut_config_text::kUnclosedIf, _conditionals.back().opening_line.c_str());
}

void simple_preprocessor::defineMacro(const char *name, const char *value) { _macros.define(name, value); }

// The last entry is enough, because setBranch already folds the enclosing blocks into active.
bool simple_preprocessor::isSkipping() { return !_conditionals.empty() && !_conditionals.back().active; }

// The nearest definition wins: this preprocessor's macros, then the outer table, then the hooks.
// Null means not defined, while a macro with an empty value answers "".
const char *simple_preprocessor::lookup(const char *name, bool report) {
  if (!name) name = "";
  const char *v = _macros.lookup(name);
  if (!v && _outer) v = _outer->lookup(name);
  if (!v && UTConfigHooks::hasMacro(_hooks, name)) v = UTConfigHooks::macroValue(_hooks, name);
  if (!v && report) gen_error(ut_config_text::kMacroNotDefined, name);
  return v;
}

const char *simple_preprocessor::lookup(const UTString &name, bool report) { return lookup(name.c_str(), report); }

const char *simple_preprocessor::valueOf(const char *name, bool quiet) { return lookup(name, !quiet); }

void simple_preprocessor::setBoundReceiver(const UTBoundReceiver &receiver) { _evaluator.bounds = receiver; }

// Clears the previous include request first, so after the call the pending fields describe this
// line alone. The line must start with the directive character; blanks may follow it before the
// keyword.
bool simple_preprocessor::processDirective(const char *line) {
  _include_pending = false;
  _include_is_many = false;
  _include_name.setNull();
  if (!line || *line != _directive) {
    gen_error(ut_config_text::kIllegalDirective, line ? line : "");
    return false;
  }
  // Adds to the work counter in proportion to the line's length, before any handler can evaluate
  // an expression.
  _work.add(kDirectiveWorkPerByte * std::strlen(line));
  const char *p = ut_lex_skip_blanks(line + 1);
  const char *e = p;
  while (ut_lex_is_ident_char(static_cast<unsigned char>(*e))) ++e;
  std::string keyword(p, e);
  std::string rest(e, ut_lex_trim_end(e));
  // Taken before the handler runs, since a handler such as doIf changes the stack that isSkipping
  // looks at.
  skipping_on_arrival_ = isSkipping();
  for (const Directive &d : kDirectives) {
    if (keyword == d.keyword) return (this->*d.run)(rest.c_str(), line);
  }
  gen_error(ut_config_text::kIllegalDirective, line);
  return false;
}

// The entry below the last one stands for all outer blocks, as its active flag already includes
// them. An outermost block has nothing around it and counts as enclosed by active text.
bool simple_preprocessor::enclosingActive() const {
  return _conditionals.size() < 2 || _conditionals[_conditionals.size() - 2].active;
}

// A branch is active only if its condition holds and the enclosing text is active. Once set, taken
// stays set, which shuts out the later branches of the same block.
void simple_preprocessor::setBranch(Conditional &c, bool v) {
  c.value = v;
  c.active = v && enclosingActive();
  c.taken = c.taken || v;
}

// A block is pushed even inside skipped text, so that its endif closes it and not the outer block.
void simple_preprocessor::open(bool v, const char *line) {
  _conditionals.push_back(Conditional{false, false, false, false, UTString(line)});
  setBranch(_conditionals.back(), v);
}

uint64_t simple_preprocessor::evaluate(const char *text, bool quiet) {
  return ut_simple_integer_evaluate(&_evaluator, text, quiet);
}

bool simple_preprocessor::doInclude(const char *rest, const char *line, bool many) {
  char open_char = '"', close_char = '"';
  // Angle brackets are considered only when the text has no double quote at all.
  if (!std::strchr(rest, '"')) open_char = '<', close_char = '>';
  const char *a = std::strchr(rest, open_char);
  const char *b = a ? std::strchr(a + 1, close_char) : nullptr;
  // Refuses a missing delimiter and also an empty name.
  if (!a || !b || b == a + 1) {
    gen_error(ut_config_text::kIllegalDirective, line);
    return false;
  }
  std::string name(a + 1, b);
  _include_name = substitutePathMacros(name.c_str()).c_str();
  // Nothing is opened here: the name, with its path macros replaced, and the flags are left for
  // whoever drives the preprocessor.
  _include_pending = true;
  _include_is_many = many;
  return true;
}

bool simple_preprocessor::doIf(const char *rest, const char *line) {
  // In skipped text the condition is evaluated quietly, as it may use macros that were never
  // defined there.
  open(evaluate(rest, skipping_on_arrival_) != 0, line);
  return true;
}

bool simple_preprocessor::doIfdef(const char *rest, const char *line) {
  const char *after;
  std::string name = identifier_after_blanks(rest, &after);
  report_trailing(after);
  // Asks without reporting, since an undefined name is a normal answer here.
  open(lookup(name.c_str(), false) != nullptr, line);
  return true;
}

bool simple_preprocessor::doElif(const char *rest, const char *) {
  bool open_block = !_conditionals.empty();
  // Errors in the condition matter only if this branch could still be chosen.
  bool quiet = open_block && (!enclosingActive() || _conditionals.back().taken);
  uint64_t v = evaluate(rest, quiet);
  if (!open_block) {
    gen_error(ut_config_text::kUnexpectedElif);
    return true;
  }
  Conditional &c = _conditionals.back();
  // For if 0, elif 1, elif 1, the first elif is taken and the second is not, because taken is
  // already set. After an else taken is set in every case, so a later elif cannot become active.
  setBranch(c, v != 0 && !c.taken);
  return true;
}

bool simple_preprocessor::doElse(const char *, const char *) {
  if (_conditionals.empty() || _conditionals.back().else_seen) {
    gen_error(ut_config_text::kUnexpectedElse);
    return true;
  }
  Conditional &c = _conditionals.back();
  // Runs before else_seen is set and marks the block as taken; a second else is then refused
  // above.
  setBranch(c, !c.taken);
  c.else_seen = true;
  return true;
}

bool simple_preprocessor::doEndif(const char *, const char *) {
  if (_conditionals.empty())
    gen_error(ut_config_text::kUnexpectedEndif);
  else
    _conditionals.pop_back();
  return true;
}

bool simple_preprocessor::doDefine(const char *rest, const char *) {
  if (skipping_on_arrival_) return true;
  // The comment is cut off before the name is read: define A 5 # five gives A the value "5", while
  // a # inside quotes stays in the value.
  std::string text(rest, ut_lex_comment_start(rest));
  const char *after;
  std::string name = identifier_after_blanks(text.c_str(), &after);
  defineMacro(name.c_str(), ut_lex_skip_blanks(after));
  return true;
}

bool simple_preprocessor::doEval(const char *rest, const char *) {
  if (skipping_on_arrival_) return true;
  std::string text(rest, ut_lex_comment_start(rest));
  const char *after;
  std::string name = identifier_after_blanks(text.c_str(), &after);
  UTString value;
  // The result is fixed now and stored as hex text: eval N 2+3 defines N as "0x5", and later
  // changes to macros used in the expression do not alter it.
  value.assignFormat("0x%llx", static_cast<unsigned long long>(evaluate(after, false)));
  defineMacro(name.c_str(), value.c_str());
  return true;
}

bool simple_preprocessor::doUndef(const char *rest, const char *) {
  if (skipping_on_arrival_) return true;
  const char *after;
  std::string name = identifier_after_blanks(rest, &after);
  report_trailing(after);
  // Removes only this preprocessor's own definition; a macro of the same name in the outer table
  // or the hooks becomes visible to lookup again.
  _macros.undefine(name.c_str());
  return true;
}

bool simple_preprocessor::doInfo(const char *rest, const char *) {
  // The text is passed as an argument, not as the format, so percent signs in it print as they
  // stand.
  if (!skipping_on_arrival_) gen_info("%s", rest);
  return true;
}

bool simple_preprocessor::doWarning(const char *rest, const char *) {
  if (!skipping_on_arrival_) gen_warning("%s", rest);
  return true;
}

// Answers true even after reporting, because the directive itself was well formed; false is kept
// for lines that could not be understood.
bool simple_preprocessor::doError(const char *rest, const char *) {
  if (!skipping_on_arrival_) gen_error("%s", rest);
  return true;
}
