// The preprocessor as the evaluator's client: the expression functions,
// and the substitution of path macros in include names and file tests.
#include <cstring>

#include "shared/gen_mem.h"
#include "shared/gen_number.h"
#include "shared/gen_progdir.h"
#include "shared/gen_viewpath.h"
#include "shared/genout.h"
#include "shared/indconfig.h"
#include "shared/libcxxutil/ut_config_texts.h"
#include "shared/libcxxutil/ut_preprocessor.h"

namespace {

// Null and empty text count as 0, so callers can pass a failed lookup straight in.
uint64_t number_of(const char *text) { return text && *text ? gen_strtoull(text, nullptr, 0) : 0; }

enum Arity { EXACTLY_ONE, EXACTLY_TWO, TWO_OR_MORE };

// Two names may share one id: fileexists and file_exists both reach F_FILE_EXISTS.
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

// A null replacement leaves the text alone, so a reference to an unset macro survives for a later
// step. The search resumes after the inserted text: replacing a with aa in aba gives aabaa and
// ends, where a rescan would never finish.
void replace_all(std::string &text, const char *from, const char *to) {
  if (!to) return;
  size_t n = std::strlen(from), m = std::strlen(to);
  for (size_t i = text.find(from); i != std::string::npos; i = text.find(from, i + m)) text.replace(i, n, to);
}

}  // namespace

// Finds the name in the table, checks the argument count and then runs the matching case; the
// cases index argv without a test of their own and rely on that check. An unknown name or a wrong
// count is reported and gives 0.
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
    // Compares numbers rather than spellings; an unset macro gives 0 even against a value of 0.
    case F_DEFINED_TO_VAL: {
      const char *v = lookup(argv[0], false);
      return v && gen_strtoull(v, nullptr, 0) == gen_strtoull(argv[1], nullptr, 0) ? 1 : 0;
    }
    case F_ENV: return number_of(UTConfigHooks::macroValue(_hooks, argv[0]));
    case F_EVAL_CMD: {
      char *out = UTConfigHooks::runCommand(_hooks, argv[0]);
      uint64_t v = number_of(out);
      gen_free_hook(out);
      return v;
    }
    case F_FILE_EXISTS: return V_access(substitutePathMacros(argv[0]).c_str(), 4) == 0 ? 1 : 0;
    case F_IS_TRUE: return number_of(lookup(argv[0], false)) != 0 ? 1 : 0;
    case F_NOT_EMPTY: {
      const char *v = lookup(argv[0], false);
      return v && *v ? 1 : 0;
    }
    // Both comparisons need a value for the first argument, while a later argument without one
    // stands for itself. One match is enough: if the first value is linux64, strpref with the
    // plain texts win and linux gives 1 at the second.
    default: {
      const char *a = lookup(argv[0], !quiet);
      if (!a) return 0;
      for (int i = 1; i < argc; ++i) {
        const char *b = lookup(argv[i], false);
        if (!b) b = argv[i];
        bool match = f->id == F_STREQ ? std::strcmp(a, b) == 0 : std::strncmp(a, b, std::strlen(b)) == 0;
        if (match) return 1;
      }
      return 0;
    }
  }
}

std::string simple_preprocessor::substitutePathMacros(const char *text) {
  std::string s(text ? text : "");
  // One budget serves the whole call, nested values included, so it is reset here and not in
  // substitute.
  _substitution_budget = kPathMacroMaxSteps;
  if (!substitute(s, 0)) gen_error(ut_config_text::kPathMacroTooLarge, text ? text : "");
  return s;
}

// false once a bound stopped the substitution; s then holds what was done.
bool simple_preprocessor::substitute(std::string &s, int depth) {
  auto value_or = [this](const char *name, const char *fallback) {
    const char *v = lookup(name, false);
    return v ? v : fallback;
  };
  if (s.find("_DIR") != std::string::npos) {
    replace_all(s, "${__DIR__}", value_or("__DIR__", gen_getcwd()));
    replace_all(s, "${__OS_DIR__}", lookup("__OS_DIR__", false));
    if (s.find("_KORAL") != std::string::npos) {
      replace_all(s, "${__KORAL_TARGET_DIR__}", value_or("__KORAL_TARGET_DIR__", gen_gettargetdir()));
      replace_all(s, "${__KORAL_DEFAULTS_DIR__}", ut_config_text::kKoralDefaultsDirUsed);
      replace_all(s, "${__KORAL_DIR__}", ut_config_text::kKoralDirUsed);
      replace_all(s, "${_KORAL_DIR}", ut_config_text::kKoralDirUsed);
      // The bare name goes last: it is also part of the two braced forms above, and replacing it
      // first would destroy them.
      replace_all(s, "_KORAL_DIR", ut_config_text::kKoralDirUsed);
    } else if (s.find("_TOOLS") != std::string::npos) {
      replace_all(s, "${__TOOLS_DEFAULTS_DIR__}", value_or("__TOOLS_DEFAULTS_DIR__", gen_getdefaultsdir(2)));
      replace_all(s, "${__TOOLS_DIR__}", value_or("__TOOLS_DIR__", gen_getinstalldir(2)));
    }
    replace_all(s, "${__TARGET_DIR__}", lookup("__TARGET_DIR__", false));
  }
  size_t from = 0;
  // The first '}' after a reference serves every reference before it, so
  // a text of many "${" is not searched again for each one.
  size_t close = std::string::npos;
  for (size_t i; (i = s.find("${", from)) != std::string::npos;) {
    if (close == std::string::npos || close < i + 2) close = s.find('}', i + 2);
    if (close == std::string::npos) break;
    std::string reference = s.substr(i, close + 1 - i);
    const char *value = lookup(reference.substr(2, reference.size() - 3).c_str(), false);
    if (!value) {
      // Stepping one character past the start keeps inner references reachable: in ${a${b} the
      // name a${b has no value, and the next search finds ${b}.
      from = i + 1;
      continue;
    }
    // A macro whose value refers to itself ends at one of these bounds; the budget limits the
    // replacements across all levels together.
    if (--_substitution_budget < 0 || depth >= kPathMacroMaxDepth) return false;
    std::string replacement(value);
    // The value is expanded before it goes in, so on failure s still holds the reference.
    if (!substitute(replacement, depth + 1)) return false;
    replace_all(s, reference.c_str(), replacement.c_str());
    if (s.size() > kPathMacroMaxLength) return false;
    // The text has changed, so both saved positions are stale; starting over also finds references
    // that the replacement completed.
    from = 0;
    close = std::string::npos;
  }
  return true;
}
