// UTConfigSource: a configuration file with everything it includes as a
// stream of tokens for the attribute/value parser. It reads and joins
// lines, drops comments, hands '%' lines to its preprocessor and carries
// out the includes it asks for, drops lines of false conditional blocks,
// expands macro references and builds the location text of messages.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "shared/libcxxutil/config/ut_config_hooks.h"
#include "shared/libcxxutil/config/ut_macrotable.h"
#include "shared/libcxxutil/config/ut_preprocessor.h"
#include "shared/libcxxutil/ut_charbuffer.h"
#include "shared/libcxxutil/ut_string.h"
#include "shared/libcxxutil/ut_stringlist.h"

// Bounds that keep a hostile or broken file from exhausting the reader:
// open files at a time (a file that includes itself ends here), nested
// macro expansions, and the bytes that macro values may add to one line.
// Each ends the input with an error, so the read fails.
constexpr int kConfigMaxIncludeDepth = 64;
constexpr int kConfigMaxExpansionDepth = 64;
constexpr int kConfigMaxLineExpansion = 256 * 1024;

class UTConfigSource {
 public:
  UTConfigSource(bool errorsEndProgram, bool configurationMode, UTMacroTable *outer, UTConfigHooks *hooks);
  ~UTConfigSource();
  UTConfigSource(const UTConfigSource &) = delete;
  UTConfigSource &operator=(const UTConfigSource &) = delete;

  bool openFile(const char *path);

  // Tokens stay readable until the next line is taken.
  const char *nextToken();
  bool atEndOfLine();
  void discardLine();
  bool acceptLiteral(const char *text);
  int acceptEither(const char *a, const char *b);
  const char *nextTokenUnless(const char *text);
  const char *nextTokenUnlessEither(const char *a, const char *b);
  const char *readUpTo(const char *delimiter);
  const char *readUpToUnless(const char *delimiter, const char *text);
  const char *restOfLine();
  bool expectToken(const char *text);
  uint32_t expectNumber();
  char *unquoteToken(const char *token);

  const char *location();
  UTStringList *filesRead() { return &_files_read; }
  UTMacroTable *definedMacros() { return _preprocessor->macroTable(); }
  int includeDepth() const;
  // True once an error ended the input early (an include that failed, a
  // bound that was hit): what was read is incomplete.
  bool endedByError() const { return _ended_by_error; }
  void reportError(const char *fmt, ...) __attribute__((format(printf, 2, 3)));
  void reportWarning(const char *fmt, ...) __attribute__((format(printf, 2, 3)));

 private:
  struct IncludeRecord {
    UTString name;  // null for a list record
    UTString directory;
    std::unique_ptr<UTStringList> files;  // list records only
    FILE *stream = nullptr;
    IncludeRecord *next = nullptr;
    int first_line = 0;
    int next_line = 1;
  };
  // The first '}' at or after a position of one text. It keeps its last
  // answer, so that a text full of "${" without a closing brace is searched
  // once rather than once for every "${".
  class CloseFinder {
   public:
    const char *find(const char *p);
    void reset() { _from = _found = nullptr; }

   private:
    const char *_from = nullptr;
    const char *_found = nullptr;
  };
  struct TextRecord {
    UTString macro_name;  // the null string for a line from a file
    UTString value;       // keeps a macro's text alive while it is scanned
    const char *pos = nullptr;
    TextRecord *next = nullptr;
    CloseFinder close;
  };
  // Tokens of the current line, each NUL-terminated. A block that fills up
  // is kept, not moved, so that tokens already handed out stay valid.
  class TokenArena {
   public:
    void reset(size_t want);
    void put(char c) {
      if (_pos + 1 >= _cap) grow(1);
      _block[_pos++] = c;
    }
    void put(const char *s, size_t n);
    char *finish();
    bool isLast(const char *token) const { return token == _last; }

   private:
    void grow(size_t extra);
    std::vector<std::unique_ptr<char[]>> _full;
    std::unique_ptr<char[]> _storage;
    char *_block = nullptr;
    size_t _cap = 0, _start = 0, _pos = 0;
    const char *_last = nullptr;
  };

  int readLine(IncludeRecord *record);
  bool nextLine();
  bool takeInclude();
  bool includeMany(const char *path);
  bool pushInclude(const char *path, bool quiet);
  void pushIncludeList(UTStringList *list);
  bool popInclude();
  void closeRecord(IncludeRecord *record);
  void endInput(bool by_error);
  bool skipBlanks();
  void pushText(const UTString &name, const UTString &value, const char *pos);
  void popText();
  bool macroOnStack(const char *name) const;
  int textDepth() const;
  bool expandMacro(const char *name, bool intoString, bool report);
  void copyExpansion(const char *value);
  void scanQuoted(TextRecord *t, const char *&p);
  bool admitExpansion(const char *name, size_t bytes);
  // What nextToken answers for a token that a bound cut: nothing.
  const char *cutToken();
  static void boundReached(void *context, const char *message);

  bool _errors_end_program;
  bool _configuration_mode;
  bool _at_end_of_line_mode = false;
  bool _ended = false;
  bool _ended_by_error = false;
  bool _opened = false;
  UTString _top_name;
  UTString _location;
  UTStringList _files_read;
  IncludeRecord *_includes = nullptr;
  TextRecord *_texts = nullptr;
  TextRecord *_free_texts = nullptr;
  UTCharBuffer _line;
  TokenArena _tokens;
  ut_simple_preprocessor_interface *_preprocessor;
  UTConfigHooks *_hooks;
  size_t _line_expansion = 0;
};
