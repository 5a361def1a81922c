/*
 * Keeps macro names and values in one map, with the pointer overloads building strings and handing
 * over to the string ones. Defining a name again replaces its value, and undefining an unknown
 * name does nothing. Lookups answer text owned by the map, so a caller must not hold it across a
 * change to that entry.
 */
#include "shared/libcxxutil/config/ut_macrotable.h"

void UTMacroTable::define(const UTString &name, const UTString &value) { _map[name] = value; }

void UTMacroTable::define(const char *name, const char *value) {
  UTString v;
  if (value) v = value;
  define(UTString(name), v);
}

void UTMacroTable::define(const char *name, int name_length, const char *value, int value_length) {
  define(UTString(name, name_length), UTString(value, value_length));
}

void UTMacroTable::undefine(const UTString &name) {
  if (Map::Node *n = _map.find(name)) _map.eraseNode(n);
}

void UTMacroTable::undefine(const char *name) { undefine(UTString(name)); }
void UTMacroTable::undefine(const char *name, int length) { undefine(UTString(name, length)); }

const char *UTMacroTable::lookup(const UTString &name) {
  Map::Node *n = _map.find(name);
  return n ? n->value.c_str() : nullptr;
}

const char *UTMacroTable::lookup(const char *name) {
  if (!name) return nullptr;
  Map::Node *n = _map.find(name);
  return n ? n->value.c_str() : nullptr;
}

const char *UTMacroTable::lookup(const char *name, int length) { return lookup(UTString(name, length)); }

void UTMacroTable::merge(UTMacroTable *other) {
  // Merging a table into itself would add nothing, so it is skipped along with null.
  if (!other || other == this) return;
  for (Map::Node *n = other->_map.first(); n != other->_map.end(); n = n->next) {
    // Existing entries win over those of other, which is left unchanged.
    if (!_map.find(n->key)) _map.insert(Map::Entry{n->key, n->value});
  }
}
