/*
 * Recognises command-line words one at a time against the option table and turns option values
 * into new heap strings that the caller owns.
 */
#include "services/servicerouter_proxy/router_options.h"

#include <cstring>

#include "shared/gen_ctype.h"
#include "shared/gen_mem.h"
#include "shared/gen_path.h"
#include "shared/gen_progdir.h"
#include "shared/genout.h"
#include "shared/libcxxutil/process/ut_command.h"

const RouterOptionSpec *findRouterOption(int32_t argc, char **argv, int32_t index) {
  const char *word = argv[index];
  if (!word) return nullptr;
  bool has_follower = index + 1 < argc;
  // Names in the table are distinct, so the first match settles it: "-sr_zone" as the last word
  // gives null, "-sr_new" there is still found.
  for (const RouterOptionSpec &spec : kRouterOptions)
    if (strcmp(word, spec.name) == 0) return !spec.needs_follower || has_follower ? &spec : nullptr;
  return nullptr;
}

int32_t splitRouterDebugFormat(const char *value, char ***words) {
  // One word more than there are separators: "a", two spaces and "b" count 3, and an empty value
  // gives one empty word. The array has no closing null entry.
  int32_t count = 1;
  for (const char *p = value; *p; ++p)
    if (gen_isspace(static_cast<unsigned char>(*p))) ++count;
  char **out = static_cast<char **>(gen_calloc(static_cast<size_t>(count), sizeof(char *)));
  int32_t n = 0;
  const char *start = value;
  for (const char *p = value;; ++p) {
    if (*p && !gen_isspace(static_cast<unsigned char>(*p))) continue;
    out[n++] = gen_strndup(start, p - start);
    if (!*p) break;
    start = p + 1;
  }
  GEN_ASSERT(n == count);
  *words = out;
  return count;
}

char *routerOptionFullPath(const char *value) {
  if (gen_isabspath(value)) return gen_fullpath(value);
  return gen_pathresolve(gen_getcwd(), value);
}

void routerLaunchDebuggerOnSelf(const char *debugger, const char *options) { ut_launch_ide_on_self(debugger, options); }
