// UTMacroTable: named text macros of the configuration reader (its
// predefined directory macros) and of every preprocessor (what a file
// defines). A macro defined with a null value is defined and reads as "".
#pragma once
#include "shared/libcxxutil/ut_splaymap.h"
#include "shared/libcxxutil/ut_string.h"

class UTMacroTable {
 public:
  UTMacroTable() = default;
  UTMacroTable(const UTMacroTable &) = delete;
  UTMacroTable &operator=(const UTMacroTable &) = delete;

  void define(const UTString &name, const UTString &value);
  void define(const char *name, const char *value);  // null value: the null string
  void define(const char *name, int name_length, const char *value, int value_length);
  void undefine(const UTString &name);
  void undefine(const char *name);
  void undefine(const char *name, int length);
  // The value's text (owned by the table, valid until the entry changes),
  // or null when the name is not defined.
  const char *lookup(const UTString &name);
  const char *lookup(const char *name);
  const char *lookup(const char *name, int length);
  // Adds every entry of other whose name is not defined here.
  void merge(UTMacroTable *other);

  typedef UTSplayMap<UTString, UTString> Map;
  Map &entries() { return _map; }

 private:
  Map _map;
};
