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
#include "shared/libcxxutil/ut_config_reader.h"
#include "shared/libcxxutil/ut_config_texts.h"
#include "shared/libcxxutil/ut_lex.h"

namespace {

// An empty name passes, as the loop finds nothing to reject. The cast keeps bytes above 127 from
// reaching the test as negative numbers.
bool plain_name(const char *name) {
  for (const char *p = name; *p; ++p) {
    if (!ut_lex_is_ident_char(static_cast<unsigned char>(*p))) return false;
  }
  return true;
}

// Takes over s and frees it, so callers can pass the result of a quoting function straight in.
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
    // The unsigned cast writes a negative value as its 64-bit pattern: -1 becomes
    // 0xffffffffffffffff.
    case UT_CONFIG_INT64: std::fprintf(f, "0x%llx", static_cast<unsigned long long>(a._value.int64)); break;
    case UT_CONFIG_STR_LIST:
    case UT_CONFIG_INT32_LIST:
      std::fputs("{ ", f);
      for (const UTConfigListItem *i = a._value.list; i; i = i->_next) {
        // The comma goes in front of each item but the first, giving { 1, 2, 3 }. The attribute's
        // kind decides for the whole list which member of an item's value is read.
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
    // A list keeps its "path.name=" line but shows three dots in place of its items.
    default: std::fputs("...", f); break;
  }
}

// The tree is walked with its parent links rather than by recursion, since
// a file may nest blocks as deep as its size allows.
class TreeWriter {
 public:
  TreeWriter(FILE *f, const char *prefix, bool dotted, UTConfigHooks *hooks)
      : _f(f), _top_prefix(prefix), _dotted(dotted), _hooks(hooks) {}

  // Goes down through first children, then on to the next sibling, or up to the parent when there
  // is none. For a top A with children B and C the order is enter A, enter B, leave B, enter C,
  // leave C, leave A. Every enter is thus matched by one leave, on which the stack of dotted paths
  // depends.
  void write(UTConfigNode *top) {
    UTConfigNode *n = top;
    int depth = 0;
    for (;;) {
      enter(n, depth);
      if (n->_first_child) {
        n = n->_first_child;
        ++depth;
        continue;
      }
      for (;;) {
        leave(depth);
        // Tested before the sibling link, so that siblings of top are not written when top is part
        // of a larger tree.
        if (n == top) return;
        if (n->_next) {
          n = n->_next;
          break;
        }
        n = n->_parent;
        --depth;
      }
    }
  }

 private:
  // Block style: the prefix a node is written with; null for a top node
  // given none.
  bool hasPrefix(int depth) const { return _top_prefix || depth > 0; }
  // Call only when hasPrefix(depth) holds: depth 0 without a top prefix would give level -1, a
  // huge count after the cast. Without a top prefix, depth 1 starts in the first column, since the
  // top node has no braces to indent under.
  std::string prefixAt(int depth) const {
    int level = _top_prefix ? depth : depth - 1;
    return std::string(_top_prefix ? _top_prefix : "") + std::string(4 * static_cast<size_t>(level), ' ');
  }

  void enter(UTConfigNode *n, int depth) {
    if (_dotted) {
      enterDotted(n, depth);
      return;
    }
    std::string prefix = hasPrefix(depth) ? prefixAt(depth) : std::string();
    UTConfigHooks::writePrologue(_hooks, _f, hasPrefix(depth) ? prefix.c_str() : nullptr, false);
    std::string inner;
    // A top node given no prefix gets neither name nor braces, and its attributes start in the
    // first column. An empty but non-null prefix still gives it both.
    if (hasPrefix(depth)) {
      std::fputs(prefix.c_str(), _f);
      write_owned(_f, ut_config_quote_name(n->_name));
      std::fputs(" {\n", _f);
      inner = prefix + "    ";
    }
    for (uint32_t i = 0; i < n->_attr_count; ++i) {
      std::fputs(inner.c_str(), _f);
      write_owned(_f, ut_config_quote_name(n->_attrs[i]._name));
      std::fputs(" = ", _f);
      write_block_value(_f, n->_attrs[i]);
      std::fputc('\n', _f);
    }
  }

  void leave(int depth) {
    if (_dotted) {
      _paths.pop_back();
      return;
    }
    if (hasPrefix(depth)) std::fprintf(_f, "%s}\n", prefixAt(depth).c_str());
  }

  void enterDotted(UTConfigNode *n, int depth) {
    // A parent is still open while its children are entered, so the last path is the parent's.
    // With top prefix "a", top node "b" and child "c", an attribute d of 5 is written as
    // a.b.c.d=5.
    const std::string prefix = depth == 0 ? std::string(_top_prefix ? _top_prefix : "") : _paths.back();
    UTConfigHooks::writePrologue(_hooks, _f, depth == 0 ? _top_prefix : prefix.c_str(), true);
    std::string path = prefix.empty() ? std::string(n->_name) : prefix + "." + n->_name;
    for (uint32_t i = 0; i < n->_attr_count; ++i) {
      // An unnamed top node without a prefix has an empty path; its attributes are then written
      // without a leading dot.
      if (path.empty())
        std::fprintf(_f, "%s=", n->_attrs[i]._name);
      else
        std::fprintf(_f, "%s.%s=", path.c_str(), n->_attrs[i]._name);
      write_dotted_value(_f, n->_attrs[i]);
      std::fputc('\n', _f);
    }
    // Pushed for leaves as well, since leave pops one path per node.
    _paths.push_back(path);
  }

  FILE *_f;
  const char *_top_prefix;
  bool _dotted;
  UTConfigHooks *_hooks;
  std::vector<std::string> _paths;  // dotted style: the path of each open node
};

}  // namespace

// The result is a new heap string in both cases, so the caller frees it the same way, as
// write_owned does.
char *ut_config_quote_name(const char *name) {
  if (!name) name = "";
  return plain_name(name) ? gen_strdup(name) : gen_quote(name);
}

void ut_config_write(UTConfigNode *node, FILE *stream, const char *prefix, bool dotted, UTConfigHooks *hooks) {
  if (node && stream) TreeWriter(stream, prefix, dotted, hooks).write(node);
}

bool ut_config_write_stream(UTConfigReader *reader, FILE *stream) {
  // The null prefix makes the reader's own attributes and blocks the outermost level of the text
  // in block style.
  ut_config_write(reader, stream, nullptr, reader->_raw_strings, reader->_hooks);
  // The writing functions ignore the results of their output calls; the stream's error flag stays
  // set after a failure, so one test here covers them all.
  return !std::ferror(stream);
}

bool ut_config_write_file(UTConfigReader *reader, const char *path) {
  FILE *f = UTConfigHooks::openFile(reader->_hooks, path, "wt");
  if (!f) return false;
  bool written = ut_config_write_stream(reader, f);
  // Closing flushes what is still buffered and can fail even when the earlier writes succeeded, so
  // its result counts too. The stream is closed whether or not writing worked, and its error flag
  // had to be read before this.
  bool closed = std::fclose(f) == 0;
  if (written && closed) return true;
  gen_error(ut_config_text::kWriteFailed, path);
  return false;
}
