// A configuration file and its includes through the source reader and its
// preprocessor: every token to the end of input, with the look-ahead and
// literal operations the parser uses mixed in.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "config_fuzz_support.h"
#include "fuzz_support.h"
#include "shared/genout.h"
#include "shared/libcxxutil/config/ut_config_source.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  gen_message_hook = fuzz_quiet;
  MemoryFiles files(data, size);
  std::unique_ptr<UTConfigHooks> hooks(files.newHooks());
  UTMacroTable outer;
  outer.define("OUTER", "${OUTER_TOO} outer");
  outer.define("OUTER_TOO", "\"quoted\" $OUTER");
  UTConfigSource source(false, true, &outer, hooks.get());
  if (!source.openFile("main.cfg")) return 0;
  unsigned step = 0;
  while (const char *token = source.nextToken()) {
    switch (++step % 8) {
      case 1: source.unquoteToken(token); break;
      case 3: source.acceptLiteral("}"); break;
      case 5: source.atEndOfLine(); break;
      case 7: source.location(); break;
      default: break;
    }
    if (step % 97 == 0) source.discardLine();
  }
  source.location();
  return 0;
}
