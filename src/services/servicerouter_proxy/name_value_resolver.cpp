/*
 * Owns heap copies of a name and its value and answers lookups by comparing text; a pointer it
 * hands out lasts only as long as the resolver.
 */
#include "services/servicerouter_proxy/name_value_resolver.h"

#include <cstring>

#include "shared/gen_mem.h"
#include "shared/gen_string.h"

NameValueResolver::NameValueResolver(bool pass_on, const char *name, const char *value)
    : pass_on(pass_on), name(gen_strdup(name)), value(gen_strdup(value)) {}

NameValueResolver::~NameValueResolver() {
  gen_free(name);
  gen_free(value);
}

const char *NameValueResolver::getName() { return name; }

bool NameValueResolver::matches(const char *asked) { return asked && name && strcmp(asked, name) == 0; }

const char *NameValueResolver::resolve(const char *asked) { return matches(asked) ? value : nullptr; }

bool PluginNameKey::operator<(const PluginNameKey &other) const {
  if (pluginId != other.pluginId) return pluginId < other.pluginId;
  // Names decide only between equal ids: (1, "z") sorts before (2, "a").
  return gen_strcmp_null(name.c_str(), other.name.c_str()) < 0;
}
