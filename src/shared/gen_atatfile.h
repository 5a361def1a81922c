// Response files: an argument "@@path" names a text file holding one
// argument per line, so that a long argument list can be handed from one
// program of the family to the next. The option "-remove_atatfile" inside
// tells the reader to delete the file once read.
#pragma once

// Expands every "@@file" argument of argv from index 1 on. *new_count gets
// the new count. Answers argv itself when nothing was expanded, otherwise a
// new NULL-terminated array (free hook) whose strings point into argv and
// into the files' buffers, which stay allocated.
char **gen_expand_atatfiles(char **argv, int argc, int *new_count);

// Expands argv[*index], which names file, into its lines: answers a new
// array (free hook) with *count and *index moved past the inserted
// arguments, or NULL, with nothing changed, when file cannot be read.
char **gen_expand_atatfile(const char *file, char **argv, int *index, int *count);

// When the arguments' total length (each plus 1) reaches limit, writes them
// to a new response file in the temporary directory and rewrites argv to
// two slots: a new string "@@" plus its path, then NULL. Ends the program
// (status 1) when the file cannot be named or opened.
void gen_write_atatfile(char **argv, int limit);
