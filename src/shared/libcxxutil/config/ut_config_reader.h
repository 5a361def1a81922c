// UTConfigReader: reads attribute/value configuration files (statements
// with "=" and "+=", dotted names, blocks in braces, quoted strings,
// integers, boolean words and lists) through the '%' preprocessor into a
// tree of which it is itself the root, and writes trees back in block or
// dotted style. The flash chip database and the router's zone file use it.
#pragma once
#include <cstdint>
#include <cstdio>

#include "shared/libcxxutil/config/ut_config_hooks.h"
#include "shared/libcxxutil/config/ut_config_node.h"
#include "shared/libcxxutil/config/ut_macrotable.h"
#include "shared/libcxxutil/ut_stringlist.h"

class UTConfigSource;

class UTConfigReader : public UTConfigNode {
 public:
  UTConfigReader(const char *name, UTConfigHooks *hooks, bool owns_hooks);
  ~UTConfigReader();

  char *_reader_name;
  UTMacroTable *_macros;
  UTConfigSource *_source = nullptr;  // only during a read
  UTStringList *_files_read;
  UTConfigHooks *_hooks;
  bool _open_failed = false;
  bool _parse_failed = false;
  bool _keep_going = false;
  bool _raw_strings = false;
  bool _size_suffixes = false;
  bool _int_lists = false;
  bool _owns_hooks;
  bool _export_macros = false;
};

bool ut_config_set_raw_strings(UTConfigReader *reader, bool on);
bool ut_config_set_size_suffixes(UTConfigReader *reader, bool on);
bool ut_config_set_int_lists(UTConfigReader *reader, bool on);
bool ut_config_set_export_macros(UTConfigReader *reader, bool on);
// Recovery after a failed statement: the rest of its line is skipped.
bool ut_config_set_keep_going(UTConfigReader *reader, bool on);

bool ut_config_read_file(UTConfigReader *reader, const char *path);
bool ut_config_parse_file(UTConfigReader *reader, const char *path, UTConfigNode *node);
bool ut_config_had_errors(UTConfigReader *reader);
UTStringList *ut_config_files_read(UTConfigReader *reader);
UTConfigNode *ut_config_root(UTConfigReader *reader);
// Reports "location: parse error: text" and marks the read as failed.
void ut_config_parse_error(UTConfigReader *reader, const char *text);

bool ut_config_write_stream(UTConfigReader *reader, FILE *stream);
bool ut_config_write_file(UTConfigReader *reader, const char *path);
void ut_config_write(UTConfigNode *node, FILE *stream, const char *prefix, bool dotted, UTConfigHooks *hooks);
// A name of letters, digits and '_' as it is, otherwise quoted; new string.
char *ut_config_quote_name(const char *name);

void ut_config_define_macro(UTConfigReader *reader, const char *name, const char *value);
void ut_config_define_macro_assignment(UTConfigReader *reader, const char *text);
void ut_config_define_macro_int(UTConfigReader *reader, const char *name, int value);
void ut_config_define_macros_from_node(UTConfigReader *reader, UTConfigNode *node);
void ut_config_import_macros(UTConfigReader *reader, UTConfigReader *other);
const char *ut_config_lookup_macro(UTConfigReader *reader, const char *name, bool report);
