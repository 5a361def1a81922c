// Command lines as text: splitting a line into words by the utility
// library's rules (blanks, both quote characters, backslash escapes),
// turning single-quote quoting into double-quote quoting, and writing an
// argument vector as one quoted line. The spawning functions, UTCommand and
// the shell runs use them; children themselves are always started from a
// vector, so these rules only decide how a line written by a person or a
// configuration file becomes words.
#pragma once

class UTStringList;

// New argument vector (ut_free_argv) of the words of text; count receives
// the number of words. Words are separated by runs of blanks outside
// quotes; a leading blank gives an empty first word, trailing blanks no
// extra one. Single or double quotes group (the other kind is plain inside)
// and are removed. A backslash protects the next character; with
// decode_escapes the pair becomes the character it denotes, otherwise both
// stay. A backslash that ends the text is plain. dash_first puts '-' in
// front of the first word. NULL or empty text: no words.
char **ut_split_command_line(const char *text, int &count, bool dash_first, bool decode_escapes);
// The same words, escapes decoded, as a new list; NULL when there are none.
UTStringList *ut_split_command_list(const char *text, bool dash_first);

// New string in which single-quoted parts have become double-quoted ones (a
// double quote inside them written as \"); backslash pairs are copied as
// they are. The result is as long as text plus one byte per such double quote.
char *ut_quote_command_line(const char *text);

// New line of argv (null-ended) as a command line for the system's own
// splitting: argv[0] between double quotes; every further argument as it is
// unless it holds a blank, a double quote or (with quote_ampersand) an '&',
// in which case it goes between double quotes with \" for each double
// quote and a trailing single backslash kept by closing with \\".
char *ut_argv_command_line(char *const *argv, bool quote_ampersand);
