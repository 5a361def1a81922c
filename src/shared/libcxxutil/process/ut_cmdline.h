// Command lines as text: the words a child reads from a command line,
// splitting a line into words by the utility library's own rules (blanks,
// both quote characters, backslash escapes), turning single-quote quoting
// into double-quote quoting, and writing an argument vector as one quoted
// line. Children are always started from a vector here; every function that
// starts a command line takes its words from ut_command_line_argv, so that
// a line gives a child the words the child itself would have read from it
// on the system this library was written for, whichever function runs it.
#pragma once

class UTStringList;

// New argument vector (ut_free_argv) of the words a program's runtime
// reads from the command line text; count receives their number. With
// single_quotes, single quoting is first made double quoting
// (ut_quote_command_line), as a line that a person or a configuration file
// wrote is run.
//  - The first word is the program: double quotes group blanks into it and
//    are dropped; nothing else is special in it. It ends at a blank (space
//    or tab) outside double quotes, so a text that begins with a blank has
//    an empty program word.
//  - Later words are separated by runs of blanks outside double quotes. A
//    double quote opens or closes a quoted part and is dropped; inside one,
//    two double quotes give one literal double quote. Backslashes are plain
//    characters except before a double quote: 2n backslashes and a quote
//    give n backslashes and a quote that opens or closes; 2n+1 give n
//    backslashes and a literal quote. Single quotes are plain characters.
//    A quoted part left open runs to the end of the text.
// NULL or empty text: no words.
char **ut_command_line_argv(const char *text, int &count, bool single_quotes);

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
// ut_command_line_argv reads the vector back unchanged when argv[0] holds
// no double quote and every further argument is not empty, holds a tab only
// when it is quoted, and when quoted has no backslash before a double quote
// and ends in at most one backslash.
char *ut_argv_command_line(char *const *argv, bool quote_ampersand);
