/*
 * Checks how a string is split at "://" into scheme, host and path, with a table run through all
 * the functions and then the pointer and length form of the host lookup.
 */
#include "shared/gen_url.h"

#include <gtest/gtest.h>

#include <string>

#include "shared/gen_mem.h"
#include "shared/tests/owned_string.h"

namespace {

std::string Take(char *s) { return take_owned(s); }

TEST(GenUrl, SplitsSchemeHostAndPath) {
  struct Case {
    const char *s;
    int is_url;
    const char *scheme, *host, *path;  // "<null>" when absent
  };
  // A drive path is no URL, yet the splitting functions still divide it at "://".
  const Case cases[] = {
      {"http://example.org/a/b", 1, "http", "example.org", "/a/b"},
      {"file:///tmp/x", 1, "file", "", "/tmp/x"},
      {"tcp://host:8080", 1, "tcp", "host:8080", ""},  // later colons do not matter
      {"c:\\dir\\x://y", 0, "c:\\dir\\x", "y", ""},
      {"c:/dir/x://y", 0, "c:/dir/x", "y", ""},
      {"http:/x", 0, "<null>", "<null>", "<null>"},
      {"", 0, "<null>", "<null>", "<null>"},
      {nullptr, 0, "<null>", "<null>", "<null>"},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.s ? k.s : "<null>");
    EXPECT_EQ(gen_isurl(k.s), k.is_url);
    EXPECT_EQ(Take(gen_urlscheme_dup(k.s)), k.scheme);
    EXPECT_EQ(Take(gen_urlhost_dup(k.s)), k.host);
    const char *path = gen_urlpath(k.s);
    EXPECT_EQ(path ? std::string(path) : "<null>", k.path);
  }
  int len = -5;
  const char *url = "svn://repo/trunk";
  EXPECT_EQ(gen_urlhost(url, &len), url + 6);
  EXPECT_EQ(len, 4);
  // A failed lookup leaves the length as it was.
  EXPECT_EQ(gen_urlhost("no scheme", &len), nullptr);
  EXPECT_EQ(len, 4);
}

}  // namespace
