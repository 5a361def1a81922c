// The '%' directive lines of configuration files: conditional blocks,
// includes, macro definitions, evaluations and messages. The source reader
// owns one preprocessor per parse, hands it every directive line, asks it
// whether lines are skipped and which file to include, and resolves macro
// references through it. For if, elif and eval it is the client of the
// integer evaluator, supplying macro values and a fixed set of functions.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "shared/libcxxutil/config/ut_config_hooks.h"
#include "shared/libcxxutil/config/ut_macrotable.h"
#include "shared/libcxxutil/config/ut_simple_eval.h"
#include "shared/libcxxutil/ut_string.h"

class ut_simple_preprocessor_interface {
 public:
  virtual ~ut_simple_preprocessor_interface() = default;
  virtual void defineMacro(const char *name, const char *value) = 0;
  // false after an illegal directive
  virtual bool processDirective(const char *line) = 0;
  virtual bool isSkipping() = 0;
  virtual bool includePending() = 0;
  virtual bool includeIsMany() = 0;
  virtual const char *includeName() = 0;
  virtual const char *lookup(const char *name, bool report) = 0;
  virtual const char *lookup(const UTString &name, bool report) = 0;
  virtual UTMacroTable *macroTable() = 0;
};

ut_simple_preprocessor_interface *ut_new_simple_preprocessor(char directive, UTMacroTable *outer,
                                                             UTConfigHooks *hooks);

class simple_preprocessor : public ut_simple_preprocessor_interface,
                            public ut_simple_integer_evaluator_client_interface {
 public:
  simple_preprocessor(char directive, UTMacroTable *outer, UTConfigHooks *hooks);
  ~simple_preprocessor() override;

  void defineMacro(const char *name, const char *value) override;
  bool processDirective(const char *line) override;
  bool isSkipping() override;
  bool includePending() override { return _include_pending; }
  bool includeIsMany() override { return _include_is_many; }
  const char *includeName() override { return _include_name.c_str(); }
  const char *lookup(const char *name, bool report) override;
  const char *lookup(const UTString &name, bool report) override;
  UTMacroTable *macroTable() override { return &_macros; }

  const char *valueOf(const char *name, bool quiet) override;
  uint64_t callFunction(const char *name, int argc, const char **argv, bool quiet) override;

  // The text with ${__DIR__} and the other path macros, then every defined
  // ${NAME}, substituted (include names and fileexists).
  std::string substitutePathMacros(const char *text);

  // Where the messages of the bounds go that stop a directive's work (of
  // its expression or of its path macros); by default they are printed.
  void setBoundReceiver(const UTBoundReceiver &receiver);

 private:
  struct Conditional {
    bool value;
    bool active;
    bool taken;
    bool else_seen;
    UTString opening_line;
  };
  struct Directive;
  static const Directive kDirectives[];

  void setBranch(Conditional &c, bool v);
  bool enclosingActive() const;
  void open(bool v, const char *line);

  bool doInclude(const char *rest, const char *line, bool many);
  bool doIf(const char *rest, const char *line);
  bool doIfdef(const char *rest, const char *line);
  bool doElif(const char *rest, const char *line);
  bool doElse(const char *rest, const char *line);
  bool doEndif(const char *rest, const char *line);
  bool doDefine(const char *rest, const char *line);
  bool doEval(const char *rest, const char *line);
  bool doUndef(const char *rest, const char *line);
  bool doInfo(const char *rest, const char *line);
  bool doWarning(const char *rest, const char *line);
  bool doError(const char *rest, const char *line);
  bool doIncludeOne(const char *rest, const char *line) { return doInclude(rest, line, false); }
  bool doIncludeMany(const char *rest, const char *line) { return doInclude(rest, line, true); }

  const char *substitute(std::string &text, int depth);
  bool replaceAll(std::string &text, const char *from, const char *to);
  bool replaceDirectoryMacros(std::string &text);
  uint64_t evaluate(const char *text, bool quiet);
  // The value as a number, its scan paid from the work budget.
  uint64_t numberOf(const char *value);
  // The value, with a scan of it paid from the work budget.
  const char *scanned(const char *value);
  bool skipping_on_arrival_ = false;

  char _directive;
  bool _include_pending = false;
  bool _include_is_many = false;
  UTString _include_name;
  std::vector<Conditional> _conditionals;  // innermost last
  // Expressions and path macros of all directives of a parse spend from
  // this: an allowance to start with, and more for every byte of directive
  // text, so the work grows with the file and not with its macros.
  UTWorkBudget _work;
  UTSimpleEvaluatorHandle _evaluator;
  UTConfigHooks *_hooks;
  UTMacroTable _macros;
  UTMacroTable *_outer;
  int _substitution_budget = 0;
};

// Path macro substitution stops after this many replacements (macro values
// that refer to each other in a cycle would go on for ever) or once the
// text grows beyond the size of any sensible path.
constexpr int kPathMacroMaxSteps = 1000;
constexpr int kPathMacroMaxDepth = 32;
constexpr size_t kPathMacroMaxLength = 4096;
// What each byte of a directive line adds to the work budget of the parse.
constexpr uint64_t kDirectiveWorkPerByte = 64;
