// Commands for the command interpreter: whether a command is too long for
// one command line, wrapping a command so that the interpreter runs it, and
// writing an over-long command into a script that the interpreter runs.
#pragma once

// True for a non-null command longer than 31999 characters.
bool ut_cmd_too_long(const char *command);

// New string: the interpreter, its run switch and the command in single
// quotes (gen_squote) unless it holds a double quote. The interpreter is
// COMSPEC, else SYSTEMROOT or WINDIR with "\system32\cmd.exe", each with
// " /c " and the first word's '/' made '\'; where none of the three is set
// (the usual case here) it is "/bin/sh" with " -c " and the command as it is.
char *ut_wrap_in_cmd(const char *command);

// Writes text exactly as given into a new script under a temporary name of
// this process, created exclusively and executable by its owner only.
// Answers the script's name and stores ut_wrap_in_cmd of it in
// interpreter_line (the caller frees both); NULL and NULL on failure.
char *ut_make_cmd_script(const char *text, char **interpreter_line);
