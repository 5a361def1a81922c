// Named values a plugin publishes to its peers through the router (above all
// its working directory, "cwd"), and the key under which the proxy caches
// the values it learned of other plugins.
#pragma once

#include <cstdint>

#include "shared/libcxxutil/ut_string.h"

class NameValueResolver {
 public:
  // Copies both texts. With pass_on the pair goes with every connection
  // request of this process.
  NameValueResolver(bool pass_on, const char *name, const char *value);
  virtual ~NameValueResolver();
  NameValueResolver(const NameValueResolver &) = delete;
  NameValueResolver &operator=(const NameValueResolver &) = delete;

  virtual const char *getName();
  // Both names set and equal.
  virtual bool matches(const char *name);
  // The value (still the resolver's) when the name matches, else null.
  virtual const char *resolve(const char *name);

  bool passOn() const { return pass_on; }

 private:
  bool pass_on;
  char *name;
  char *value;
};

// A value of a name on one plugin: ordered by plugin id, then by name.
struct PluginNameKey {
  int32_t pluginId;
  UTString name;

  bool operator<(const PluginNameKey &other) const;
};
