/*
 * Cuts scheme, host and path out of a text around its first "://". The path start is found from
 * the host's length, and nothing is decoded or validated.
 */
#include "shared/gen_url.h"

#include <cstdint>
#include <cstring>

#include "shared/gen_mem.h"

namespace {

constexpr char kSchemeEnd[] = "://";
constexpr size_t kSchemeEndLen = sizeof kSchemeEnd - 1;

const char *scheme_end(const char *s) { return s ? strstr(s, kSchemeEnd) : nullptr; }

}  // namespace

int gen_isurl(const char *s) {
  const char *mark = scheme_end(s);
  return mark && strchr(s, ':') == mark && strchr(s, '/') == mark + 1;
}

const char *gen_urlhost(const char *s, int *len) {
  const char *mark = scheme_end(s);
  if (!mark) return nullptr;
  const char *host = mark + kSchemeEndLen;
  if (len) *len = static_cast<int>(strcspn(host, "/"));
  return host;
}

char *gen_urlhost_dup(const char *s) {
  int len = 0;
  const char *host = gen_urlhost(s, &len);
  return host ? gen_strndup(host, len) : nullptr;
}

const char *gen_urlpath(const char *s) {
  int len = 0;
  const char *host = gen_urlhost(s, &len);
  return host ? host + len : nullptr;
}

char *gen_urlscheme_dup(const char *s) {
  const char *mark = scheme_end(s);
  return mark ? gen_strndup(s, static_cast<int64_t>(mark - s)) : nullptr;
}
