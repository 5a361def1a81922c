// The configuration source reader: lines, includes, tokens and macros.
#include "shared/libcxxutil/config/ut_config_source.h"

#include <cstring>
#include <string>

#include "shared/gen_dirwalk.h"
#include "shared/gen_mem.h"
#include "shared/gen_number.h"
#include "shared/gen_path.h"
#include "shared/genout.h"
#include "shared/libcxxutil/config/ut_config_texts.h"
#include "shared/libcxxutil/config/ut_lex.h"

namespace {

// Smallest block for tokens. As nextLine asks for 3 * length + 512 bytes, lines of up to 5162
// bytes (15998) fit in it and need no new allocation.
constexpr size_t kMinTokenRoom = 16000;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Allowing '/' keeps a value such as a/b together as one token in configuration mode.
bool is_word_char(unsigned char c) { return ut_lex_is_ident_char(c) || c == '/'; }

// Operators that scan as one token of two characters.
bool is_doubled_operator(char a, char b) { return a == b && std::strchr("&|+-", a) != nullptr; }
// std::strchr also matches the terminating NUL, so neither operator test may be given a NUL as its
// first character. nextToken keeps to this because skipBlanks never leaves it at the end of a
// text.
bool is_assigning_operator(char a, char b) { return b == '=' && std::strchr("&|+-%*/^", a) != nullptr; }

}  // namespace

// The kept answer holds for a position from _from up to _found, or for every later position when
// nothing was found. In "${a}${b}" the search from offset 2 gives 3; offset 6 lies past that, so a
// new search gives 7. Positions must belong to one text, which is why pushText resets the finder.
const char *UTConfigSource::CloseFinder::find(const char *p) {
  if (_from && p >= _from && (!_found || p <= _found)) return _found;
  _from = p;
  _found = std::strchr(p, '}');
  return _found;
}

// Invalidates every token handed out so far: full blocks are freed and the current one is written
// again from its start. It may only run when a new line is taken.
void UTConfigSource::TokenArena::reset(size_t want) {
  _full.clear();
  if (want < kMinTokenRoom) want = kMinTokenRoom;
  if (_cap < want) {
    _storage.reset(new char[want]);
    _cap = want;
  }
  _block = _storage.get();
  _start = _pos = 0;
  _last = nullptr;
}

// Only the unfinished token moves to the new block; finished ones stay at their addresses in the
// old block, which _full keeps until reset. From 16000 bytes, a request for one more gives 32001,
// so the partial token and the new bytes always fit.
void UTConfigSource::TokenArena::grow(size_t extra) {
  size_t partial = _pos - _start;
  size_t cap = (_cap ? _cap : kMinTokenRoom) * 2 + extra;
  std::unique_ptr<char[]> fresh(new char[cap]);
  if (partial) std::memcpy(fresh.get(), _block + _start, partial);
  if (_storage) _full.push_back(std::move(_storage));
  _storage = std::move(fresh);
  _block = _storage.get();
  _cap = cap;
  _start = 0;
  _pos = partial;
}

void UTConfigSource::TokenArena::put(const char *s, size_t n) {
  if (_pos + n + 1 >= _cap) grow(n + 1);
  std::memcpy(_block + _pos, s, n);
  _pos += n;
}

char *UTConfigSource::TokenArena::finish() {
  // The NUL is stored before the address is taken, because put may grow the arena and move the
  // unfinished token to another block.
  put('\0');
  char *token = _block + _start;
  // The next token starts right after the NUL: "ab" at offset 0 fills 0 to 2, and the next one
  // begins at 3.
  _start = _pos;
  _last = token;
  return token;
}

UTConfigSource::UTConfigSource(bool errorsEndProgram, bool configurationMode, UTMacroTable *outer,
                               UTConfigHooks *hooks)
    : _errors_end_program(errorsEndProgram),
      _configuration_mode(configurationMode),
      _line(256),
      _hooks(hooks) {
  // The bounds of a directive's work reach the reader, which names the
  // file and line and ends the input.
  simple_preprocessor *preprocessor = new simple_preprocessor('%', outer, hooks);
  // The receiver keeps a plain pointer to this object, which stays valid because the class cannot
  // be copied and deletes the preprocessor itself.
  preprocessor->setBoundReceiver(UTBoundReceiver{&UTConfigSource::boundReached, this});
  _preprocessor = preprocessor;
  _tokens.reset(kMinTokenRoom);
}

void UTConfigSource::boundReached(void *context, const char *message) {
  auto *self = static_cast<UTConfigSource *>(context);
  // The message goes in as an argument, so that a percent sign in it is not taken as a format.
  self->reportError("%s", message);
  self->endInput(true);
}

UTConfigSource::~UTConfigSource() {
  while (_includes) {
    IncludeRecord *r = _includes;
    _includes = r->next;
    closeRecord(r);
  }
  discardLine();
  // Text records are recycled during the read rather than deleted, so they are released here from
  // the free list, after discardLine has dealt with the current line.
  while (_free_texts) {
    TextRecord *t = _free_texts;
    _free_texts = t->next;
    delete t;
  }
  delete _preprocessor;
}

// The caller must have unlinked the record already. A list record has no stream, and its remaining
// file names go with it.
void UTConfigSource::closeRecord(IncludeRecord *record) {
  if (record->stream) std::fclose(record->stream);
  delete record;
}

// List records count as well: while a file matched by a wildcard in the top file is read, the
// depth is 3 (top file, list, matched file).
int UTConfigSource::includeDepth() const {
  int n = 0;
  for (IncludeRecord *r = _includes; r; r = r->next) ++n;
  return n;
}

bool UTConfigSource::openFile(const char *path) {
  if (_opened || _includes || !path) return false;
  // Set before the attempt, so a source serves one top file only and cannot be tried again after a
  // failed open.
  _opened = true;
  _top_name = path;
  // Quiet, because a missing top file is told to the caller by the result alone; a failed include
  // prints a message.
  return pushInclude(path, true);
}

bool UTConfigSource::pushInclude(const char *path, bool quiet) {
  FILE *stream = UTConfigHooks::openFile(_hooks, path, "rt");
  if (!stream) {
    if (!quiet) reportError(ut_config_text::kCouldNotOpen, path);
    return false;
  }
  _files_read.append(path);
  IncludeRecord *r = new IncludeRecord;
  r->name = path;
  char *dir = gen_dirname(path);
  r->directory = dir;
  gen_free_hook(dir);
  r->stream = stream;
  r->next = _includes;
  _includes = r;
  // __DIR__ follows the file being read: it is set on entry here and set back by popInclude when
  // reading returns to the including file.
  _preprocessor->defineMacro("__DIR__", r->directory);
  return true;
}

// Takes ownership of the list. The record has no stream of its own, so popInclude is called at
// once to open the first file above it.
void UTConfigSource::pushIncludeList(UTStringList *list) {
  IncludeRecord *r = new IncludeRecord;
  r->files.reset(list);
  r->next = _includes;
  _includes = r;
  if (!popInclude()) endInput(true);
}

// Pops a finished file record, then opens the next file of a list record
// below it. False when that file could not be opened.
bool UTConfigSource::popInclude() {
  if (_includes && !_includes->files) {
    IncludeRecord *r = _includes;
    _includes = r->next;
    closeRecord(r);
  }
  // For a list of a.cfg and b.cfg, the first call opens a.cfg, the call at its end opens b.cfg,
  // and the call after that finds the list empty, closes it and looks at the record below.
  while (_includes && _includes->files) {
    UTStringList *files = _includes->files.get();
    if (!files->empty()) {
      // Copied, because the node that holds the path is erased before the file is opened.
      UTString path = files->head()->value;
      files->eraseNode(files->head());
      return pushInclude(path, false);
    }
    IncludeRecord *r = _includes;
    _includes = r->next;
    closeRecord(r);
  }
  if (_includes) _preprocessor->defineMacro("__DIR__", _includes->directory);
  return true;
}

void UTConfigSource::endInput(bool by_error) {
  _ended = true;
  // An error sticks: skipBlanks calls endInput(false) whenever nextLine gives up, and that must
  // not hide an earlier failure.
  _ended_by_error = _ended_by_error || by_error;
}

// Returns how many physical lines were joined, and 0 only at the end of the file with nothing
// read. "a \" followed by "b" gives "a b" and 2; an empty line still gives 1.
int UTConfigSource::readLine(IncludeRecord *record) {
  // Only the last line's bytes are zeroed: clearing the whole block would
  // cost the longest line's length for every line after it.
  _line.erase(0, -1);
  int count = 0;
  FILE *f = record->stream;
  for (;;) {
    int c = std::getc(f);
    if (c == EOF) {
      // A last line without a line end is still delivered.
      if (count == 0 && _line.length() > 0) return 1;
      return count;
    }
    if (c == '\n' || c == '\r') {
      if (c == '\r') std::getc(f);  // whatever follows a carriage return goes with it
      ++count;
      if (_line.lastChar() == '\\') {
        _line.chop();
        continue;
      }
      return count;
    }
    _line.append(static_cast<char>(c));  // a NUL is not stored
  }
}

bool UTConfigSource::nextLine() {
  while (_includes && !_ended) {
    IncludeRecord *top = _includes;
    if (!top->stream) {  // a list whose next file could not be opened
      endInput(true);
      return false;
    }
    // A joined line is known by its first physical line: with next_line at 4 and two lines joined,
    // first_line is 4 and next_line becomes 6.
    top->first_line = top->next_line;
    int n = readLine(top);
    if (n == 0) {
      // At the end of an included file the loop goes on with the including one. Once the last
      // record is popped the loop ends without an error.
      if (!popInclude()) endInput(true);
      continue;
    }
    top->next_line += n;
    const char *p = _line.c_str();
    while (*p == ' ' || *p == '\t' || *p == '\n') ++p;
    if (*p == '%') {
      // Directives are processed inside false blocks too, since it is the preprocessor that
      // decides when skipping ends.
      _preprocessor->processDirective(p);
      if (_ended) return false;  // a bound stopped the directive
      if (_preprocessor->isSkipping() || !_preprocessor->includePending()) continue;
      if (!takeInclude()) {
        endInput(true);
        return false;
      }
      continue;
    }
    if (_preprocessor->isSkipping()) continue;
    // The record points into _line, so that buffer must not change while the record is in use.
    // skipBlanks keeps to this by asking for a new line only when no text is left.
    pushText(UTString(), UTString(), p);
    size_t length = static_cast<size_t>(_line.length());
    _tokens.reset(3 * length + 512);
    // The allowance for macro bytes starts afresh with each line from a file.
    _line_expansion = 0;
    return true;
  }
  return false;
}

bool UTConfigSource::takeInclude() {
  // A relative name is resolved against the directory of the file that holds the directive, not
  // the working directory.
  char *path = gen_pathresolve(_includes->directory, _preprocessor->includeName());
  std::string resolved(path ? path : "");
  gen_free_hook(path);
  if (_preprocessor->includeIsMany()) return includeMany(resolved.c_str());
  // An include refused by the hooks is passed over without a message, and reading goes on with the
  // next line.
  if (_hooks && !UTConfigHooks::allowInclude(_hooks, _includes->name, resolved.c_str(), includeDepth())) return true;
  // With 64 records open, one more include fails. This is what stops a file that includes itself.
  if (includeDepth() >= kConfigMaxIncludeDepth) {
    reportError(ut_config_text::kIncludeTooDeep, kConfigMaxIncludeDepth, resolved.c_str());
    return false;
  }
  return pushInclude(resolved.c_str(), false);
}

bool UTConfigSource::includeMany(const char *path) {
  char *dir = gen_dirname(path);
  const char *base = gen_basename(path);  // points into path
  std::string directory(dir ? dir : ""), last(base ? base : "");
  gen_free_hook(dir);
  // Wildcards are limited to one form, "*." with a suffix, in the last part of the path.
  if (last.compare(0, 2, "*.") != 0) {
    reportError(ut_config_text::kIncludeManyFormat);
    return false;
  }
  if (includeDepth() >= kConfigMaxIncludeDepth) {
    reportError(ut_config_text::kIncludeTooDeep, kConfigMaxIncludeDepth, path);
    return false;
  }
  GenDirReader reader;
  if (!gen_opendir(&reader, directory.c_str())) {
    gen_closedir(&reader);
    reportError(ut_config_text::kCouldNotOpenDir, directory.c_str());
    return false;
  }
  // Skipping the star leaves the suffix with its dot: "*.cfg" filters on ".cfg".
  gen_dir_filter_files(&reader, false, last.c_str() + 1);
  gen_dir_filter_dirs(&reader, true, true, false);
  UTStringList *files = new UTStringList;
  while (gen_readdir(&reader)) files->append(reader.full_path);
  gen_closedir(&reader);
  // A pattern that matches no file is not an error, unlike a directory that cannot be opened.
  if (files->empty()) {
    delete files;
    return true;
  }
  // Sorted, so that the order in which files are applied does not depend on the order the
  // directory gives them.
  files->sort(false, false);
  pushIncludeList(files);
  // pushIncludeList returns nothing, so a first file that failed to open shows only in this flag.
  return !_ended_by_error;
}

void UTConfigSource::pushText(const UTString &name, const UTString &value, const char *pos) {
  TextRecord *t = _free_texts;
  if (t)
    _free_texts = t->next;
  else
    t = new TextRecord;
  t->macro_name = name;
  t->value = value;
  t->pos = pos;
  // A recycled record may still hold positions of its previous text, which would give wrong
  // answers for the new one.
  t->close.reset();
  t->next = _texts;
  _texts = t;
}

// Needs a record on the stack. The strings are set to null so that a record waiting for reuse does
// not hold on to a macro's text.
void UTConfigSource::popText() {
  TextRecord *t = _texts;
  _texts = t->next;
  t->macro_name.setNull();
  t->value.setNull();
  t->next = _free_texts;
  _free_texts = t;
}

bool UTConfigSource::skipBlanks() {
  // After an error that ended the input, what remains of the line is not
  // read: a bound may have cut it.
  if (_ended_by_error) {
    discardLine();
    return false;
  }
  for (;;) {
    if (TextRecord *t = _texts) {
      if (!t->pos) return false;
      const char *p = t->pos;
      while (is_blank(*p)) ++p;
      t->pos = p;
      // A '#' ends only the text it stands in: inside a macro's value it drops the rest of that
      // value, and scanning resumes after the reference in the text below.
      if (*p == '\0' || *p == '#') {
        popText();
        continue;
      }
      return true;
    }
    // In this mode the search stays within the current line, and running out of text does not
    // fetch another.
    if (_at_end_of_line_mode || _ended) return false;
    if (!nextLine()) {
      endInput(false);
      return false;
    }
  }
}

// With A defined as ${B} and B as ${A}, expanding A puts A and then B on the stack, and the second
// A is found here. Lines from files have a null name and never match.
bool UTConfigSource::macroOnStack(const char *name) const {
  for (TextRecord *t = _texts; t; t = t->next) {
    if (!t->macro_name.isNull() && std::strcmp(t->macro_name.c_str(), name) == 0) return true;
  }
  return false;
}

int UTConfigSource::textDepth() const {
  int n = 0;
  for (TextRecord *t = _texts; t; t = t->next) ++n;
  return n;
}

// Past a bound the read is incomplete: the bound ends the input with an
// error, and the token that it cut is not handed out.
bool UTConfigSource::admitExpansion(const char *name, size_t bytes) {
  if (_ended_by_error) return false;
  const char *bound = nullptr;
  int limit = 0;
  // The count includes the record of the file's line, so 64 nested macros are allowed (depth 64
  // before the last push) and the 65th is refused at depth 65.
  if (textDepth() > kConfigMaxExpansionDepth) {
    bound = ut_config_text::kMacroTooDeep;
    limit = kConfigMaxExpansionDepth;
  } else if (_line_expansion + bytes > static_cast<size_t>(kConfigMaxLineExpansion)) {
    bound = ut_config_text::kMacroTooLarge;
    limit = kConfigMaxLineExpansion;
  }
  if (!bound) {
    // The sum covers the whole line, not one macro: after 262000 bytes a value of 144 still fits
    // in 262144, one of 145 does not.
    _line_expansion += bytes;
    return true;
  }
  reportError(bound, limit, name);
  endInput(true);
  return false;
}

// False means undefined, recursive or past a bound. In the first two cases callers put the
// reference's own text in its place; only the last sets _ended_by_error, which they must check.
bool UTConfigSource::expandMacro(const char *name, bool intoString, bool report) {
  const char *value = _preprocessor->lookup(name, report);
  if (!value) return false;
  // Must run before the push, or the macro would find itself on the stack.
  if (macroOnStack(name)) {
    reportError(ut_config_text::kMacroRecursion, name);
    return false;
  }
  size_t length = std::strlen(value);
  if (!admitExpansion(name, length)) return false;
  UTString held(value);
  pushText(UTString(name), held, held.c_str());
  // Inside a string the value is copied at once and its record popped, so the caller's text is on
  // top again. Otherwise the record stays and nextToken reads the value token by token.
  if (intoString) {
    copyExpansion(held.c_str());
    popText();
  }
  return true;
}

// A macro's value copied into the quoted token being built: names that are
// macros are expanded in turn, and characters with an escape letter are
// written escaped so that the token stays one quoted string.
void UTConfigSource::copyExpansion(const char *p) {
  CloseFinder closing;
  while (*p && !_ended_by_error) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (ut_lex_is_ident_start(c)) {
      const char *e = ut_lex_ident_end(p);
      std::string name(p, e);
      // In a value copied into a string even a bare name is tried as a macro. Most words are not
      // macros, so a miss is not reported and the word is copied.
      if (!expandMacro(name.c_str(), true, false)) _tokens.put(p, e - p);
      p = e;
    } else if (ut_lex_is_digit(c)) {
      const char *e = ut_lex_number_end(p);
      // Takes at least one character, so the loop always moves on.
      if (e == p) e = p + 1;
      _tokens.put(p, e - p);
      p = e;
    } else if (c == '$' && p[1] == '{' && closing.find(p + 2)) {
      const char *close = closing.find(p + 2);
      std::string name(p + 2, close);
      // An undefined reference is kept whole here, braces included, while scanQuoted writes just
      // its name.
      if (!expandMacro(name.c_str(), true, false)) _tokens.put(p, close + 1 - p);
      p = close + 1;
    } else {
      char letter = ut_lex_escape_letter(c);
      if (letter) {
        _tokens.put('\\');
        _tokens.put(letter);
      } else {
        _tokens.put(*p);
      }
      ++p;
    }
  }
}

// The quotes stay part of the token, which is how a quoted value can be told from a bare word. A
// string without a closing quote ends with its text. On return p stands after what was read.
void UTConfigSource::scanQuoted(TextRecord *t, const char *&p) {
  _tokens.put(*p++);
  while (*p && !_ended_by_error) {
    if (*p == '"') {
      _tokens.put(*p++);
      return;
    }
    int n = ut_lex_char_bytes(p);
    if (n > 1) {
      // A character of several bytes is copied whole, so none of its bytes is taken for a quote or
      // a backslash.
      _tokens.put(p, n);
      p += n;
    } else if (*p == '\\') {
      _tokens.put(*p++);
      // The escaped character is copied unread, so \" does not end the string and \$ does not
      // start a reference.
      if (*p) _tokens.put(*p++);
    } else if (*p == '$' && p[1] == '{' && t->close.find(p + 2)) {
      const char *close = t->close.find(p + 2);
      std::string name(p + 2, close);
      if (!expandMacro(name.c_str(), true, true)) _tokens.put(name.data(), name.size());
      p = close + 1;
    } else if (*p == '$' && ut_lex_is_ident_start(static_cast<unsigned char>(p[1]))) {
      const char *e = ut_lex_ident_end(p + 1);
      std::string name(p + 1, e);
      // The short form is lenient: an undefined $NAME stays as written, with its '$' and without a
      // message, while an undefined ${NAME} is reported.
      if (!expandMacro(name.c_str(), true, false)) _tokens.put(p, e - p);
      p = e;
    } else {
      _tokens.put(*p++);
    }
  }
}

const char *UTConfigSource::cutToken() {
  discardLine();
  return nullptr;
}

const char *UTConfigSource::nextToken() {
  // A loop, not recursion: a line may hold any number of references whose
  // values are empty.
  for (;;) {
    if (!skipBlanks()) return nullptr;
    TextRecord *t = _texts;
    const char *p = t->pos;
    char ch = *p;
    if (ch == '"') {
      scanQuoted(t, p);
      if (_ended_by_error) return cutToken();
    } else if (ch == '$' && p[1] == '{') {
      const char *close = t->close.find(p + 2);
      if (!close) {
        // Without a closing brace in this text the '$' becomes a token of its own.
        _tokens.put(*p++);
      } else {
        std::string name(p + 2, close);
        // The position moves past the reference before the value is pushed on top, so reading
        // resumes there once the value is used up.
        t->pos = close + 1;
        // The next round reads from the value; an empty one is popped by skipBlanks, and the
        // search goes on.
        if (expandMacro(name.c_str(), false, true)) continue;
        if (_ended_by_error) return cutToken();
        _tokens.put(name.data(), name.size());  // an undefined name stands for itself
        return _tokens.finish();
      }
    } else if (_configuration_mode && is_word_char(static_cast<unsigned char>(ch)) && ch != '/') {
      // A word may hold '/' but not begin with it: a/b is one token, while /a gives "/" and then
      // "a". Bare words are not looked up as macros here.
      const char *e = p;
      while (is_word_char(static_cast<unsigned char>(*e))) ++e;
      _tokens.put(p, e - p);
      p = e;
    } else if (ut_lex_is_ident_start(static_cast<unsigned char>(ch))) {
      const char *e = ut_lex_ident_end(p);
      _tokens.put(p, e - p);
      p = e;
    } else if (ut_lex_is_digit(static_cast<unsigned char>(ch))) {
      const char *e = ut_lex_number_end(p);
      if (e == p) e = p + 1;
      _tokens.put(p, e - p);
      p = e;
    } else if (p[1] && (is_doubled_operator(ch, p[1]) || is_assigning_operator(ch, p[1]))) {
      _tokens.put(p, 2);
      p += 2;
    } else {
      _tokens.put(*p++);
    }
    // The top record may have changed while a quoted string expanded macros;
    // t is the record the token was read from.
    t->pos = p;
    return _tokens.finish();
  }
}
