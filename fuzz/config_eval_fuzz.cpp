// Integer expressions with the preprocessor as the evaluator's client: the
// input's lines before the last define macros ("NAME=VALUE"), the last one
// is evaluated, loudly and quietly.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "shared/genout.h"
#include "shared/libcxxutil/config/ut_preprocessor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  gen_message_hook = fuzz_quiet;
  std::string text(reinterpret_cast<const char *>(data), size);
  UTMacroTable outer;
  simple_preprocessor pp('%', &outer, nullptr);
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
    std::string line = text.substr(start, nl - start);
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    pp.defineMacro(line.substr(0, eq).c_str(), line.substr(eq + 1).c_str());
  }
  std::string expression = text.substr(start);
  UTSimpleEvaluatorHandle handle{&pp};
  ut_simple_integer_evaluate(&handle, expression.c_str(), false);
  ut_simple_integer_evaluate(&handle, expression.c_str(), true);
  return 0;
}
