// The attribute/value statements: names, dotted selections, blocks, and
// the values of "=" and "+=".
#include "shared/libcxxutil/config/ut_config_parser.h"

#include <cstring>

#include "shared/gen_number.h"
#include "shared/gen_string.h"
#include "shared/libcxxutil/config/ut_config_source.h"
#include "shared/libcxxutil/config/ut_config_texts.h"
#include "shared/libcxxutil/config/ut_lex.h"

namespace {

namespace text = ut_config_text;

struct BooleanWord {
  const char *word;
  // So "falsehood" is not a boolean, while "none" begins with "no" and gives 0.
  bool whole;  // the token must equal the word, else begin with it
  int32_t value;
};
// In this order: "on" is tried before "off".
constexpr BooleanWord kBooleanWords[] = {
    {"false", true, 0}, {"no", false, 0}, {"on", false, 1}, {"off", false, 0}, {"true", false, 1}, {"yes", false, 1},
};

bool begins_with_nocase(const char *s, const char *prefix) {
  return gen_strncasecmp(s, prefix, std::strlen(prefix)) == 0;
}

bool boolean_word(const char *token, int32_t *value) {
  // Quick refusal by first letter. Setting bit 0x20 lowers an ASCII capital, and turns the end of
  // an empty token into a space, which is not in the set.
  if (!std::strchr("fnoty", token[0] | 0x20)) return false;
  for (const BooleanWord &w : kBooleanWords) {
    bool match = w.whole ? gen_strcasecmp(token, w.word) == 0 : begins_with_nocase(token, w.word);
    if (match) {
      *value = w.value;
      return true;
    }
  }
  return false;
}

// Reads statements token by token and stores them in the tree. _block is the block being filled;
// _node is where the next value goes, and runs ahead of _block during a dotted selection. For the
// tokens port . speed = 5, _node moves to port, speed is stored there, and _node returns to _block
// at the end of the line.
class StatementParser {
 public:
  StatementParser(UTConfigReader *reader, UTConfigNode *start)
      : _reader(reader), _src(reader->_source), _block(start), _node(start) {}

  // Without _keep_going the first error ends the run with false. With it, the rest of the line is
  // dropped and the result is true even after errors, so true does not mean that the input was
  // correct.
  bool run() {
    for (;;) {
      if (_src->atEndOfLine()) _node = _block;
      const char *token = _src->nextToken();
      if (!token) break;
      if (statement(token)) continue;
      if (!_reader->_keep_going) return false;
      _src->discardLine();
      _node = _block;
    }
    // The input ended inside a block whose "}" has not come.
    if (_block->_flags & UT_CONFIG_BLOCK_OPEN) {
      error(text::kExpectedClose);
      return _reader->_keep_going;
    }
    return true;
  }

 private:
  // Returns false so that callers can report and leave in one step.
  bool error(const char *message) {
    // When the source ended the input with an error of its own (an include
    // that failed, a bound), what is missing here is that error's doing,
    // and it has been reported.
    if (_src->endedByError())
      _reader->_parse_failed = true;
    else
      ut_config_parse_error(_reader, message);
    return false;
  }

  bool statement(const char *token) {
    // An empty statement. It leaves _node alone, so a dotted selection made earlier on the line
    // still holds after it.
    if (std::strcmp(token, ";") == 0) return true;
    if (!*token) return error("");
    // The name is copied: the value may stand on a later line, whose
    // tokens replace this line's.
    UTString name;
    // A token that cannot start a word, such as "}", is itself the operator and leaves the name
    // empty.
    const char *op = token;
    if (ut_lex_is_word_start(static_cast<unsigned char>(token[0]))) {
      char *unquoted = token[0] == '"' ? _src->unquoteToken(token) : nullptr;
      name = unquoted ? unquoted : token;
      // The operator must stand on the same line as the name; the value after it need not.
      if (_src->atEndOfLine()) return error(text::kEndOfLine);
      op = _src->nextToken();
      if (!op) return error(text::kEndOfLine);
    }
    switch (op[0]) {
      case '.':
        _node = ut_config_get_child(_node, name);
        // A node merely passed through is not an open block, so closeBlock climbs past it: after
        // port . speed { } the parser is back in the block around port.
        _node->_flags &= ~UT_CONFIG_BLOCK_OPEN;
        return true;
      case '{':
        // An existing child of that name is opened again, so repeated blocks add to one node.
        _node = ut_config_get_child(_node, name);
        _node->_flags |= UT_CONFIG_BLOCK_OPEN;
        _block = _node;
        return true;
      case '}':
        return closeBlock();
      case '=':
        return value(name, false);
      case '+':
        if (op[1] == '=') return value(name, true);
        break;
      default:
        break;
    }
    UTString message;
    message.assignFormat(text::kUnknownOperator, op[0], op[1]);
    return error(message);
  }

  // Returns to the nearest ancestor still marked open, or to the top of the tree, which has no
  // mark of its own when reading starts there. A close at the top is an error.
  bool closeBlock() {
    _block->_flags &= ~UT_CONFIG_BLOCK_OPEN;
    if (!_block->_parent) return error(text::kUnexpectedClose);
    UTConfigNode *n = _block->_parent;
    while (!(n->_flags & UT_CONFIG_BLOCK_OPEN) && n->_parent) n = n->_parent;
    _block = _node = n;
    return true;
  }

  // The order of the tests decides the kind. Quotes come first, so "yes" in quotes stays a string;
  // with _raw_strings an unquoted token is stored as text before lists, booleans and numbers are
  // considered.
  bool value(const UTString &name, bool add) {
    const char *token = _src->nextToken();
    if (!*name.c_str()) return error(text::kEmptyName);
    if (!token) return error(text::kEmptyValue);
    if (token[0] == '"') {
      char *s = _src->unquoteToken(token);
      return storeString(name, s ? s : token, add);
    }
    if (_reader->_raw_strings) return storeString(name, token, add);
    if (token[0] == '{') return list(name, add);
    int32_t flag;
    if (boolean_word(token, &flag)) {
      if (add)
        ut_config_add_int32(_node, name, flag);
      else
        ut_config_set_int32(_node, name, flag);
      return true;
    }
    return number(name, token, add);
  }

  bool storeString(const UTString &name, const char *s, bool add) {
    if (add)
      ut_config_append_str(_node, name, s);
    else
      ut_config_set_str(_node, name, s);
    return true;
  }

  // Parses the token at both widths and stores an int64 only if 32 bits cannot hold the magnitude.
  // A magnitude up to 4294967295 stays an int32 with the same bits, so 3000000000 is stored as
  // -1294967296.
  bool number(const UTString &name, const char *token, bool add) {
    bool negative = std::strcmp(token, "-") == 0;
    if (negative) {
      if (_src->atEndOfLine()) return error(text::kEndOfLine);
      token = _src->nextToken();
    }
    char *end64;
    uint32_t v32 = gen_strtoul(token, nullptr, 0);
    uint64_t v64 = gen_strtoull(token, &end64, 0);
    if (end64 == token) return error("");
    if (_reader->_size_suffixes) {
      // Both widths are scaled, so that overflow shows as a difference: 4096m leaves 0 in v32 but
      // 4294967296 in v64.
      char suffix = static_cast<char>(*end64 | 0x20);
      if (suffix == 'k') {
        v32 <<= 10;
        v64 *= 1024;
      } else if (suffix == 'm') {
        v32 <<= 20;
        v64 *= 1048576;
      }
    }
    // Must be decided before the sign is applied: for -5 the negated unsigned values differ in
    // their upper 32 bits, and the number would wrongly count as wide.
    bool wide = static_cast<uint64_t>(v32) != v64;
    if (negative) {
      v32 = 0u - v32;
      v64 = 0ull - v64;
    }
    if (wide) {
      if (add)
        ut_config_add_int64(_node, name, static_cast<int64_t>(v64));
      else
        ut_config_set_int64(_node, name, static_cast<int64_t>(v64));
    } else if (add) {
      ut_config_add_int32(_node, name, static_cast<int32_t>(v32));
    } else {
      ut_config_set_int32(_node, name, static_cast<int32_t>(v32));
    }
    return true;
  }

  // One element, from its first token: an int32 of an integer list (a
  // "-" token may come first), or a quoted string.
  bool element(const char *token, bool integers, const char *bad_number, int32_t *number, UTString *string) {
    if (!token) return error(text::kEndOfLine);
    if (!integers) {
      if (token[0] != '"') return error(text::kExpectedString);
      char *s = _src->unquoteToken(token);
      *string = s ? s : token;
      return true;
    }
    bool negative = std::strcmp(token, "-") == 0;
    if (negative && !(token = _src->nextToken())) return error(bad_number);
    char *end;
    uint32_t v = gen_strtoul(token, &end, 0);
    // A digit has to come first, so a second sign is refused. List elements take no size suffix
    // and have no 64-bit form.
    if (end == token || !ut_lex_is_digit(static_cast<unsigned char>(token[0]))) return error(bad_number);
    *number = static_cast<int32_t>(negative ? 0u - v : v);
    return true;
  }

  // Called after the opening brace has been read. At least one element is required, so an empty
  // list is an error, and the kind of the first element binds the rest.
  bool list(const UTString &name, bool add) {
    if (_src->atEndOfLine()) return error(text::kEndOfLine);
    const char *token = _src->nextToken();
    // The kind follows the first element: with integer lists allowed, a
    // first element that is not a quoted string makes an int32 list.
    bool integers = _reader->_int_lists && token && token[0] != '"';
    int32_t n = 0;
    UTString s;
    if (!element(token, integers, text::kExpectedIntOrString, &n, &s)) return false;
    if (integers) {
      // Only the first element depends on the operator: "=" starts a new list and "+=" extends
      // one. Later elements are appended in both cases, and those stored before an error remain.
      if (add)
        ut_config_append_int32_list(_node, name, n);
      else
        ut_config_set_int32_list(_node, name, n);
    } else if (add) {
      ut_config_append_str_list(_node, name, s);
    } else {
      ut_config_set_str_list(_node, name, s);
    }
    while (_src->acceptLiteral(",")) {
      if (_src->atEndOfLine()) return error(text::kEndOfLine);
      if (!element(_src->nextToken(), integers, text::kExpectedInt, &n, &s)) return false;
      if (integers)
        ut_config_append_int32_list(_node, name, n);
      else
        ut_config_append_str_list(_node, name, s);
    }
    if (!_src->acceptLiteral("}")) return error(text::kExpectedClose);
    return true;
  }

  UTConfigReader *_reader;
  // Taken from the reader once, so the reader's source must be set before the parser is made and
  // stay in place while it runs.
  UTConfigSource *_src;
  UTConfigNode *_block;
  UTConfigNode *_node;
};

}  // namespace

// start serves as the outermost block and as the first target for values.
bool ut_config_statement_loop(UTConfigReader *reader, UTConfigNode *start) {
  return StatementParser(reader, start).run();
}
