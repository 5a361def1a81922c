// The source reader's look-ahead and literal operations, its location text
// and its messages.
#include <cstdarg>
#include <cstring>
#include <string>

#include "shared/gen_mem.h"
#include "shared/gen_number.h"
#include "shared/genout.h"
#include "shared/libcxxutil/config/ut_config_source.h"
#include "shared/libcxxutil/config/ut_config_texts.h"
#include "shared/libcxxutil/config/ut_lex.h"

namespace {

void plain_message(const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  gen_message_hook(GEN_LEVEL_PLAIN, fmt, args);
  va_end(args);
}

bool starts_with(const char *p, const char *text) { return text && std::strncmp(p, text, std::strlen(text)) == 0; }

}  // namespace

// The mode flag is raised only for this one skipBlanks call and lowered before returning, since
// the other readers call skipBlanks too and must see it false.
bool UTConfigSource::atEndOfLine() {
  _at_end_of_line_mode = true;
  bool at_end = !skipBlanks();
  _at_end_of_line_mode = false;
  return at_end;
}

// Pops until the stack of texts is empty, so whatever was stacked on top of the line goes with it.
void UTConfigSource::discardLine() {
  while (_texts) popText();
}

// This matches a prefix, not a whole token: accepting "if" also takes the first two characters of
// "ifdef". On a mismatch the blanks stay skipped but the text is left unread, and a null literal
// matches nothing.
bool UTConfigSource::acceptLiteral(const char *text) {
  if (!skipBlanks() || !starts_with(_texts->pos, text)) return false;
  _texts->pos += std::strlen(text);
  return true;
}

// Tries a first, so a literal that begins the other must come second: with "=" before "==", the
// input "==" answers 1 and leaves one "=" unread.
int UTConfigSource::acceptEither(const char *a, const char *b) {
  if (acceptLiteral(a)) return 1;
  return acceptLiteral(b) ? 2 : 0;
}

// A null answer can mean that the literal lies ahead, still unread, so the caller can accept it
// next.
const char *UTConfigSource::nextTokenUnless(const char *text) {
  if (skipBlanks() && starts_with(_texts->pos, text)) return nullptr;
  return nextToken();
}

const char *UTConfigSource::nextTokenUnlessEither(const char *a, const char *b) {
  if (skipBlanks() && (starts_with(_texts->pos, a) || starts_with(_texts->pos, b))) return nullptr;
  return nextToken();
}

// Without the delimiter in the current text, the rest of that text.
const char *UTConfigSource::readUpTo(const char *delimiter) {
  if (!skipBlanks()) return nullptr;
  const char *p = _texts->pos;
  // The delimiter stays unread: reading "a=b" up to "=" answers "a", and the next read starts at
  // "=".
  const char *e = delimiter && *delimiter ? std::strstr(p, delimiter) : nullptr;
  if (!e) e = p + std::strlen(p);
  _tokens.put(p, e - p);
  _texts->pos = e;
  return _tokens.finish();
}

const char *UTConfigSource::readUpToUnless(const char *delimiter, const char *text) {
  if (skipBlanks() && starts_with(_texts->pos, text)) return nullptr;
  return readUpTo(delimiter);
}

// Answers a pointer into the current text itself, not a copy in _tokens, and leaves any leading
// blanks in it.
const char *UTConfigSource::restOfLine() {
  if (!_texts || !_texts->pos) return nullptr;
  const char *p = _texts->pos;
  _texts->pos = p + std::strlen(p);
  return p;
}

// The token is used up even when it does not match; a missing one is reported as "".
bool UTConfigSource::expectToken(const char *text) {
  const char *token = nextToken();
  if (token && text && std::strcmp(token, text) == 0) return true;
  reportError(ut_config_text::kExpectedToken, text ? text : "", token ? token : "");
  return false;
}

uint32_t UTConfigSource::expectNumber() {
  const char *token = nextToken();
  // Only the first character is checked, so a sign is refused. Base 0 lets the prefix choose the
  // radix, and the cast keeps the low 32 bits.
  if (token && ut_lex_is_digit(static_cast<unsigned char>(*token)))
    return static_cast<uint32_t>(gen_strtoull(token, nullptr, 0));
  reportError(ut_config_text::kExpectedNumber, token ? token : "");
  return 0;
}

char *UTConfigSource::unquoteToken(const char *token) {
  // Rewriting in place is limited to the newest token in _tokens; an older or foreign pointer
  // answers null, as does a token without an opening quote.
  if (!token || *token != '"' || !_tokens.isLast(token)) return nullptr;
  char *text = const_cast<char *>(token);
  ut_lex_unescape(text, text);  // the text only shrinks, so in place is safe
  return text;
}

// The answer lives in _location and is overwritten by the next call. The end-of-source form needs
// an opened source with no include and no text left; other states give "".
const char *UTConfigSource::location() {
  if (_includes && !_includes->name.isNull()) {
    _location.assignFormat(ut_config_text::kLocationLine, _includes->name.c_str(), _includes->first_line);
  } else if (!_includes && _opened && !_texts) {
    _location.assignFormat(ut_config_text::kLocationEnd, _top_name.c_str());
  } else {
    _location = "";
  }
  return _location.c_str();
}

namespace {

UTString formatted(const char *fmt, va_list args) {
  UTString text;
  if (fmt) text.assignFormatV(fmt, args);
  return text;
}

}  // namespace

// Returns to the caller unless _errors_end_program is set, which is why expectNumber and
// expectToken still need a fallback result.
void UTConfigSource::reportError(const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  UTString text = formatted(fmt, args);
  va_end(args);
  const char *where = location();
  if (!_errors_end_program) {
    gen_error(ut_config_text::kSourceError, where, text.c_str());
    return;
  }
  plain_message(ut_config_text::kSourceError, where, text.c_str());
  gen_exit_hook(1);
}

void UTConfigSource::reportWarning(const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  UTString text = formatted(fmt, args);
  va_end(args);
  const char *where = location();
  // The flag only selects the output channel here; a warning does not end the program.
  if (_errors_end_program)
    plain_message(ut_config_text::kSourceWarning, where, text.c_str());
  else
    gen_warning(ut_config_text::kSourceWarning, where, text.c_str());
}
