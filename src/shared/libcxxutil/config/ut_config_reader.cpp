// The configuration reader: construction with the predefined macros, the
// read of one file and the reader's macro operations.
#include "shared/libcxxutil/config/ut_config_reader.h"

#include <cstring>
#include <string>

#include "shared/gen_mem.h"
#include "shared/gen_progdir.h"
#include "shared/genout.h"
#include "shared/indconfig.h"
#include "shared/libcxxutil/config/ut_config_parser.h"
#include "shared/libcxxutil/config/ut_config_source.h"
#include "shared/libcxxutil/config/ut_config_texts.h"

namespace {

// The value is a function, not a string, so the directories and platform are asked for when a
// reader is built, and the table itself can still be a compile-time constant.
struct PredefinedMacro {
  const char *name;
  const char *(*value)();
};

// These wrappers bind the argument, so that the call fits the no-argument pointer type of
// PredefinedMacro::value.
const char *install_dir_4() { return gen_getinstalldir(4); }
const char *install_dir_2() { return gen_getinstalldir(2); }
const char *defaults_dir_4() { return gen_getdefaultsdir(4); }
const char *defaults_dir_2() { return gen_getdefaultsdir(2); }

constexpr PredefinedMacro kPredefined[] = {
    {"_KORAL_DIR", install_dir_4},
    {"__KORAL_DIR__", install_dir_4},
    {"__KORAL_DEFAULTS_DIR__", defaults_dir_4},
    {"__KORAL_TARGET_DIR__", gen_gettargetdir},
    {"__TOOLS_DIR__", install_dir_2},
    {"__TARGET_DIR__", gen_gettargetdir},
    {"__TOOLS_DEFAULTS_DIR__", defaults_dir_2},
    {"__KORAL_HOST__", gen_getplatform},
};

}  // namespace

UTConfigReader::UTConfigReader(const char *name, UTConfigHooks *hooks, bool owns_hooks)
    : UTConfigNode(nullptr),
      _reader_name(gen_strdup(name ? name : "")),
      _macros(new UTMacroTable),
      _files_read(new UTStringList),
      _hooks(hooks),
      _owns_hooks(owns_hooks) {
  _flags |= UT_CONFIG_READER_ROOT;
  // Each reader gets its own copy of the predefined set in its own table, before any file is read,
  // so that the first line of a file can already refer to these names.
  for (const PredefinedMacro &m : kPredefined) _macros->define(m.name, m.value());
  if (gen_isdevtree()) _macros->define("__KORAL_WIN32_DEV_HOST__", "1");
}

UTConfigReader::~UTConfigReader() {
  // The hooks are deleted only when ownership was handed over at construction; otherwise the
  // caller must keep them alive as long as the reader.
  if (_owns_hooks) delete _hooks;
  gen_free_hook(_reader_name);
  delete _macros;
  delete _files_read;
}

// Like the other setters below, this returns the new setting, not the previous one and not a
// success flag.
bool ut_config_set_raw_strings(UTConfigReader *r, bool on) { return r->_raw_strings = on; }
bool ut_config_set_size_suffixes(UTConfigReader *r, bool on) { return r->_size_suffixes = on; }
bool ut_config_set_int_lists(UTConfigReader *r, bool on) { return r->_int_lists = on; }
bool ut_config_set_export_macros(UTConfigReader *r, bool on) { return r->_export_macros = on; }
bool ut_config_set_keep_going(UTConfigReader *r, bool on) { return r->_keep_going = on; }

bool ut_config_read_file(UTConfigReader *reader, const char *path) { return ut_config_parse_file(reader, path, reader); }

bool ut_config_parse_file(UTConfigReader *reader, const char *path, UTConfigNode *node) {
  // A file that the hooks refuse counts as success: nothing is read, no flag is set and the node
  // stays as it was.
  if (reader->_hooks && !UTConfigHooks::allowInclude(reader->_hooks, nullptr, path, 0)) return true;
  UTConfigSource *source = new UTConfigSource(false, true, reader->_macros, reader->_hooks);
  // Set before the file is opened and the statements run, because ut_config_parse_error takes the
  // location of its message from here.
  reader->_source = source;
  if (!source->openFile(path)) {
    reader->_open_failed = true;
    delete source;
    reader->_source = nullptr;
    return false;
  }
  bool ok = ut_config_statement_loop(reader, node);
  // An include that failed or a bound that was hit ended the input early:
  // what was read is incomplete, so the read must not look successful.
  if (source->endedByError()) {
    reader->_parse_failed = true;
    ok = false;
  }
  // The files are recorded even when the read failed, so the list also names the files of an
  // incomplete read. A top file that could not be opened never gets this far.
  reader->_files_read->appendAll(source->filesRead());
  // This has to come before the delete, since the table is reached through the source's
  // preprocessor, which goes away with the source.
  if (reader->_export_macros) reader->_macros->merge(source->definedMacros());
  delete source;
  reader->_source = nullptr;
  return ok;
}

// Nothing here clears either flag, so after several reads the answer covers all of them: one bad
// file followed by a good one still gives true.
bool ut_config_had_errors(UTConfigReader *reader) { return reader->_open_failed || reader->_parse_failed; }
UTStringList *ut_config_files_read(UTConfigReader *reader) { return reader->_files_read; }
UTConfigNode *ut_config_root(UTConfigReader *reader) { return reader; }

void ut_config_parse_error(UTConfigReader *reader, const char *text) {
  // Outside a read there is no source, and the message then carries an empty location.
  gen_error(ut_config_text::kParseError, reader->_source ? reader->_source->location() : "", text ? text : "");
  reader->_parse_failed = true;
}

void ut_config_define_macro(UTConfigReader *reader, const char *name, const char *value) {
  reader->_macros->define(name, value);
}

// The first '=' splits the text: "A=b=c" defines A as "b=c", "A=" defines A with an empty value,
// and "A" alone defines it with a null value.
void ut_config_define_macro_assignment(UTConfigReader *reader, const char *text) {
  if (!text) return;
  const char *eq = std::strchr(text, '=');
  if (!eq) {
    reader->_macros->define(text, nullptr);
    return;
  }
  std::string name(text, eq);
  reader->_macros->define(name.c_str(), eq + 1);
}

void ut_config_define_macro_int(UTConfigReader *reader, const char *name, int value) {
  UTString text;
  text.assignFormat("%d", value);
  reader->_macros->define(name, text.c_str());
}

void ut_config_define_macros_from_node(UTConfigReader *reader, UTConfigNode *node) {
  if (!node) return;
  for (uint32_t i = 0; i < node->_attr_count; ++i) {
    const UTConfigAttribute &a = node->_attrs[i];
    // Only string attributes pass on their value; one of another kind is still defined by name,
    // but with a null value.
    reader->_macros->define(a._name, a._kind == UT_CONFIG_STR ? a._value.str : nullptr);
  }
}

void ut_config_import_macros(UTConfigReader *reader, UTConfigReader *other) {
  if (other) reader->_macros->merge(other->_macros);
}

// The report flag only decides whether a message is printed. An undefined name gives null either
// way, and a reported miss does not mark the read as failed.
const char *ut_config_lookup_macro(UTConfigReader *reader, const char *name, bool report) {
  const char *v = reader->_macros->lookup(name ? name : "");
  if (!v && report) gen_error(ut_config_text::kMacroNotDefined, name ? name : "");
  return v;
}
