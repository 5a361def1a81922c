// The preprocessor as the evaluator's client: the expression functions,
// and the substitution of path macros in include names and file tests.
#include <cstring>

#include "shared/gen_mem.h"
#include "shared/gen_number.h"
#include "shared/gen_progdir.h"
#include "shared/gen_viewpath.h"
#include "shared/genout.h"
#include "shared/indconfig.h"
#include "shared/libcxxutil/config/ut_config_texts.h"
#include "shared/libcxxutil/config/ut_preprocessor.h"

namespace {

enum Arity { EXACTLY_ONE, EXACTLY_TWO, TWO_OR_MORE };

struct Function {
  const char *name;
  Arity arity;
  int id;
};

enum FunctionId { F_DEFINED, F_DEFINED_TO_VAL, F_ENV, F_EVAL_CMD, F_FILE_EXISTS, F_IS_TRUE, F_NOT_EMPTY, F_STREQ, F_STRPREF };

constexpr Function kFunctions[] = {
    {"defined", EXACTLY_ONE, F_DEFINED},
    {"definedtoval", EXACTLY_TWO, F_DEFINED_TO_VAL},
    {"defined_to_val", EXACTLY_TWO, F_DEFINED_TO_VAL},
    {"env", EXACTLY_ONE, F_ENV},
    {"eval_cmd", EXACTLY_ONE, F_EVAL_CMD},
    {"fileexists", EXACTLY_ONE, F_FILE_EXISTS},
    {"file_exists", EXACTLY_ONE, F_FILE_EXISTS},
    {"istrue", EXACTLY_ONE, F_IS_TRUE},
    {"is_true", EXACTLY_ONE, F_IS_TRUE},
    {"notempty", EXACTLY_ONE, F_NOT_EMPTY},
    {"streq", TWO_OR_MORE, F_STREQ},
    {"strpref", TWO_OR_MORE, F_STRPREF},
    {"strprefix", TWO_OR_MORE, F_STRPREF},
};

bool count_fits(Arity arity, int argc) {
  switch (arity) {
    case EXACTLY_ONE: return argc == 1;
    case EXACTLY_TWO: return argc == 2;
    default: return argc >= 2;
  }
}

}  // namespace

uint64_t simple_preprocessor::callFunction(const char *name, int argc, const char **argv, bool quiet) {
  const Function *f = nullptr;
  for (const Function &candidate : kFunctions) {
    if (std::strcmp(candidate.name, name) == 0) f = &candidate;
  }
  if (!f) {
    gen_error(ut_config_text::kUnknownFunction, name);
    return 0;
  }
  if (!count_fits(f->arity, argc)) {
    gen_error(f->arity == TWO_OR_MORE ? ut_config_text::kTooFewArguments : ut_config_text::kTooManyArguments, name);
    return 0;
  }
  switch (f->id) {
    case F_DEFINED: return lookup(argv[0], false) ? 1 : 0;
    case F_DEFINED_TO_VAL: {
      const char *v = lookup(argv[0], false);
      return v && numberOf(v) == numberOf(argv[1]) ? 1 : 0;
    }
    case F_ENV: return numberOf(UTConfigHooks::macroValue(_hooks, argv[0]));
    case F_EVAL_CMD: {
      char *out = UTConfigHooks::runCommand(_hooks, argv[0]);
      uint64_t v = numberOf(out);
      gen_free_hook(out);
      return v;
    }
    case F_FILE_EXISTS: {
      std::string path = substitutePathMacros(argv[0]);
      return !_work.spent() && V_access(path.c_str(), 4) == 0 ? 1 : 0;
    }
    case F_IS_TRUE: return numberOf(lookup(argv[0], false)) != 0 ? 1 : 0;
    case F_NOT_EMPTY: {
      const char *v = lookup(argv[0], false);
      return v && *v ? 1 : 0;
    }
    default: {
      const char *a = scanned(lookup(argv[0], !quiet));
      if (!a) return 0;
      for (int i = 1; i < argc; ++i) {
        const char *b = lookup(argv[i], false);
        b = scanned(b ? b : argv[i]);
        bool match = f->id == F_STREQ ? std::strcmp(a, b) == 0 : std::strncmp(a, b, std::strlen(b)) == 0;
        if (match) return 1;
      }
      return 0;
    }
  }
}

// The functions pay for what they scan of macro values, as the evaluator
// does for the expression: a short line may name a long value many times.
// A number is paid for as the whole value: the white space that its read
// skips is work too, and it ends no number when no digit follows.
uint64_t simple_preprocessor::numberOf(const char *value) {
  return value && *value ? gen_strtoull(scanned(value), nullptr, 0) : 0;
}

const char *simple_preprocessor::scanned(const char *value) {
  if (value) _work.spend(std::strlen(value) + 1);
  return value;
}

std::string simple_preprocessor::substitutePathMacros(const char *text) {
  std::string s(text ? text : "");
  _substitution_budget = kPathMacroMaxSteps;
  if (const char *bound = substitute(s, 0)) {
    UTString message;
    message.assignFormat(bound, text ? text : "");
    _evaluator.bounds.report(message.c_str());
  }
  return s;
}

// Every occurrence of from replaced by to, in one pass; the text read and
// written is paid from the work budget. False when the budget runs out.
bool simple_preprocessor::replaceAll(std::string &text, const char *from, const char *to) {
  if (!to) return true;
  size_t i = text.find(from);
  if (i == std::string::npos) return true;
  size_t n = std::strlen(from), m = std::strlen(to);
  std::string out;
  size_t done = 0;
  for (; i != std::string::npos; i = text.find(from, done)) {
    if (!_work.spend(i - done + m + 1)) return false;
    out.append(text, done, i - done).append(to, m);
    done = i + n;
  }
  out.append(text, done, std::string::npos);
  text.swap(out);
  return true;
}

// The directory macros, replaced before any other reference.
bool simple_preprocessor::replaceDirectoryMacros(std::string &s) {
  auto value_or = [this](const char *name, const char *fallback) {
    const char *v = lookup(name, false);
    return v ? v : fallback;
  };
  if (!replaceAll(s, "${__DIR__}", value_or("__DIR__", gen_getcwd())) ||
      !replaceAll(s, "${__OS_DIR__}", lookup("__OS_DIR__", false)))
    return false;
  if (s.find("_KORAL") != std::string::npos) {
    if (!replaceAll(s, "${__KORAL_TARGET_DIR__}", value_or("__KORAL_TARGET_DIR__", gen_gettargetdir())) ||
        !replaceAll(s, "${__KORAL_DEFAULTS_DIR__}", ut_config_text::kKoralDefaultsDirUsed) ||
        !replaceAll(s, "${__KORAL_DIR__}", ut_config_text::kKoralDirUsed) ||
        !replaceAll(s, "${_KORAL_DIR}", ut_config_text::kKoralDirUsed) ||
        !replaceAll(s, "_KORAL_DIR", ut_config_text::kKoralDirUsed))
      return false;
  } else if (s.find("_TOOLS") != std::string::npos) {
    if (!replaceAll(s, "${__TOOLS_DEFAULTS_DIR__}", value_or("__TOOLS_DEFAULTS_DIR__", gen_getdefaultsdir(2))) ||
        !replaceAll(s, "${__TOOLS_DIR__}", value_or("__TOOLS_DIR__", gen_getinstalldir(2))))
      return false;
  }
  return replaceAll(s, "${__TARGET_DIR__}", lookup("__TARGET_DIR__", false));
}

// The message of the bound that stopped the substitution (s then holds
// what was done), or null. Every pass over the text is paid from the work
// budget.
const char *simple_preprocessor::substitute(std::string &s, int depth) {
  if (!_work.spend(s.size() + 1)) return ut_config_text::kPathMacroTooMuchWork;
  if (s.find("_DIR") != std::string::npos && !replaceDirectoryMacros(s)) return ut_config_text::kPathMacroTooMuchWork;
  size_t from = 0;
  // The first '}' after a reference serves every reference before it, so
  // a text of many "${" is not searched again for each one.
  size_t close = std::string::npos;
  for (size_t i; (i = s.find("${", from)) != std::string::npos;) {
    if (close == std::string::npos || close < i + 2) close = s.find('}', i + 2);
    if (close == std::string::npos) break;
    // Between a "${" and its '}' another "${" makes the outer one text
    // around the inner reference, not a name to look up: looking up every
    // outer one would cost the length of the text for each "${".
    size_t inner = s.find("${", i + 2);
    if (inner < close) {
      from = inner;
      continue;
    }
    std::string name = s.substr(i + 2, close - i - 2);
    const char *value = lookup(name.c_str(), false);
    if (!value) {
      if (inner == std::string::npos) break;
      from = inner;
      continue;
    }
    if (--_substitution_budget < 0 || depth >= kPathMacroMaxDepth) return ut_config_text::kPathMacroTooLarge;
    std::string replacement(value);
    if (const char *bound = substitute(replacement, depth + 1)) return bound;
    if (!replaceAll(s, ("${" + name + "}").c_str(), replacement.c_str())) return ut_config_text::kPathMacroTooMuchWork;
    if (s.size() > kPathMacroMaxLength) return ut_config_text::kPathMacroTooLarge;
    if (!_work.spend(s.size() + 1)) return ut_config_text::kPathMacroTooMuchWork;
    from = 0;
    close = std::string::npos;
  }
  return nullptr;
}
