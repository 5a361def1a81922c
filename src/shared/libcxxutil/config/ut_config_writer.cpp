// Writing a configuration tree back as text: block style (nested braces,
// four blanks per level, values as the parser reads them) or dotted style
// (one "path.name=value" line per attribute, lists left out).
#include <cstring>
#include <string>
#include <vector>

#include "shared/gen_escape.h"
#include "shared/gen_mem.h"
#include "shared/gen_viewpath.h"
#include "shared/genout.h"
#include "shared/libcxxutil/config/ut_config_reader.h"
#include "shared/libcxxutil/config/ut_config_texts.h"
#include "shared/libcxxutil/config/ut_lex.h"

namespace {

bool plain_name(const char *name) {
  for (const char *p = name; *p; ++p) {
    if (!ut_lex_is_ident_char(static_cast<unsigned char>(*p))) return false;
  }
  return true;
}

void write_owned(FILE *f, char *s) {
  std::fputs(s ? s : "\"\"", f);
  gen_free_hook(s);
}

void write_quoted_or_empty(FILE *f, const char *s, char *(*quote)(const char *)) {
  if (s)
    write_owned(f, quote(s));
  else
    std::fputs("\"\"", f);
}

void write_block_value(FILE *f, const UTConfigAttribute &a) {
  switch (a._kind) {
    case UT_CONFIG_STR: write_quoted_or_empty(f, a._value.str, ut_lex_quote); break;
    case UT_CONFIG_INT32: std::fprintf(f, "%d", a._value.int32); break;
    case UT_CONFIG_INT64: std::fprintf(f, "0x%llx", static_cast<unsigned long long>(a._value.int64)); break;
    case UT_CONFIG_STR_LIST:
    case UT_CONFIG_INT32_LIST:
      std::fputs("{ ", f);
      for (const UTConfigListItem *i = a._value.list; i; i = i->_next) {
        if (i != a._value.list) std::fputs(", ", f);
        if (a._kind == UT_CONFIG_STR_LIST)
          write_quoted_or_empty(f, i->_value.str, ut_lex_quote);
        else
          std::fprintf(f, "%d", i->_value.int32);
      }
      std::fputs(" }", f);
      break;
    default: break;
  }
}

void write_dotted_value(FILE *f, const UTConfigAttribute &a) {
  switch (a._kind) {
    case UT_CONFIG_STR: write_quoted_or_empty(f, a._value.str, gen_quote); break;
    case UT_CONFIG_INT32: std::fprintf(f, "%d", a._value.int32); break;
    case UT_CONFIG_INT64: std::fprintf(f, "0x%llx", static_cast<unsigned long long>(a._value.int64)); break;
    default: std::fputs("...", f); break;
  }
}

// The tree is walked with its parent links rather than by recursion, since
// a file may nest blocks as deep as its size allows. One text follows the
// walk, growing on the way down and cut back on the way up: the
// indentation in block style, the node's path in dotted style. Only the
// lengths it had at the open nodes are kept, so a deep tree costs memory in
// proportion to its depth, not to the sum of its ancestors' paths.
class TreeWriter {
 public:
  TreeWriter(FILE *f, const char *prefix, bool dotted, UTConfigHooks *hooks)
      : _f(f), _top_prefix(prefix), _dotted(dotted), _hooks(hooks), _text(prefix ? prefix : "") {}

  void write(UTConfigNode *top) {
    UTConfigNode *n = top;
    for (;;) {
      enter(n, n == top);
      if (n->_first_child) {
        n = n->_first_child;
        continue;
      }
      for (;;) {
        leave(n == top);
        if (n == top) return;
        if (n->_next) {
          n = n->_next;
          break;
        }
        n = n->_parent;
      }
    }
  }

 private:
  // The prefix a node is given: _text, or null for a top node given none.
  const char *prefixOf(bool top) const { return top && !_top_prefix ? nullptr : _text.c_str(); }

  void enter(UTConfigNode *n, bool top) {
    const char *prefix = prefixOf(top);
    UTConfigHooks::writePrologue(_hooks, _f, prefix, _dotted);
    _lengths.push_back(_text.size());
    if (_dotted) {
      if (!_text.empty()) _text += '.';
      _text += n->_name;
    } else if (prefix) {
      std::fputs(prefix, _f);
      write_owned(_f, ut_config_quote_name(n->_name));
      std::fputs(" {\n", _f);
      _text += "    ";
    }
    for (uint32_t i = 0; i < n->_attr_count; ++i) writeAttribute(n->_attrs[i]);
  }

  void leave(bool top) {
    _text.resize(_lengths.back());
    _lengths.pop_back();
    if (const char *prefix = prefixOf(top); prefix && !_dotted) std::fprintf(_f, "%s}\n", prefix);
  }

  void writeAttribute(const UTConfigAttribute &a) {
    if (_dotted) {
      if (_text.empty())
        std::fprintf(_f, "%s=", a._name);
      else
        std::fprintf(_f, "%s.%s=", _text.c_str(), a._name);
      write_dotted_value(_f, a);
    } else {
      std::fputs(_text.c_str(), _f);
      write_owned(_f, ut_config_quote_name(a._name));
      std::fputs(" = ", _f);
      write_block_value(_f, a);
    }
    std::fputc('\n', _f);
  }

  FILE *_f;
  const char *_top_prefix;
  bool _dotted;
  UTConfigHooks *_hooks;
  std::string _text;             // inner indentation, or the node's path
  std::vector<size_t> _lengths;  // _text's length at each open node's start
};

}  // namespace

char *ut_config_quote_name(const char *name) {
  if (!name) name = "";
  return plain_name(name) ? gen_strdup(name) : gen_quote(name);
}

void ut_config_write(UTConfigNode *node, FILE *stream, const char *prefix, bool dotted, UTConfigHooks *hooks) {
  if (node && stream) TreeWriter(stream, prefix, dotted, hooks).write(node);
}

bool ut_config_write_stream(UTConfigReader *reader, FILE *stream) {
  ut_config_write(reader, stream, nullptr, reader->_raw_strings, reader->_hooks);
  return !std::ferror(stream);
}

bool ut_config_write_file(UTConfigReader *reader, const char *path) {
  FILE *f = UTConfigHooks::openFile(reader->_hooks, path, "wt");
  if (!f) return false;
  bool written = ut_config_write_stream(reader, f);
  bool closed = std::fclose(f) == 0;
  if (written && closed) return true;
  gen_error(ut_config_text::kWriteFailed, path);
  return false;
}
