// Every text that the configuration reader, its source reader, preprocessor
// and evaluator show to users, in one place so tests compare them exactly.
#pragma once

namespace ut_config_text {

// Tree.
constexpr char kMissingRequired[] = "\"%s\": is missing required %s attribute \"%s\"";
constexpr char kNotBackslashed[] = "filename attribute \"%s\" appears to not have been backslashed \"%s\"";

// Parser and writer.
constexpr char kParseError[] = "%s: parse error: %s";
// Texts without a conversion, like this one, can fill the second %s of a frame such as
// kParseError.
constexpr char kEmptyName[] = "empty attribute name";
constexpr char kEmptyValue[] = "empty attribute value";
constexpr char kEndOfLine[] = "unexpected end of line";
constexpr char kExpectedIntOrString[] = "expected an integer or string";
constexpr char kExpectedInt[] = "expected an integer";
constexpr char kExpectedString[] = "expected a string";
constexpr char kExpectedClose[] = "expected '}'";
constexpr char kUnexpectedClose[] = "unexpected '}'";
// Takes two single characters, not a string; the blank at the end is part of the text.
constexpr char kUnknownOperator[] = "unknown operator sequence \"%c%c\" ";
// Reported by ut_config_write_file when either the writing or the final fclose fails, since
// buffered data may reach the disk only at the close.
constexpr char kWriteFailed[] = "failed when writing %s";
// The preprocessor's lookup reports this after its own macros, the outer table and the hooks have
// all failed to give a value.
constexpr char kMacroNotDefined[] = "macro not defined(%s) ...";

// Source reader.
constexpr char kSourceError[] = "%s: error: %s";
// Shares its argument order with kSourceError: the location text first, then the message, already
// formatted.
constexpr char kSourceWarning[] = "%s: warning: %s";
constexpr char kLocationLine[] = "\"%s\", line %d";
// Has no line number, because it is used once no include and no text remain.
constexpr char kLocationEnd[] = "\"%s\", At end of source";
constexpr char kCouldNotOpen[] = "could not open \"%s\" ";
constexpr char kCouldNotOpenDir[] = "could not open directory \"%s\" ";
constexpr char kIncludeManyFormat[] = "Unsupported format for include_multi";
constexpr char kMacroRecursion[] = "macro recursion detected for: \"%s\"";
// The wanted text comes first and the token found second; swapping them still compiles but
// misleads the user.
constexpr char kExpectedToken[] = "expected \"%s\", got \"%s\"";
constexpr char kExpectedNumber[] = "expected a number, got \"%s\"";
// Bounds that keep a hostile file from exhausting the reader.
constexpr char kIncludeTooDeep[] = "includes nested deeper than %d files: \"%s\"";
// Takes the limit as an int before the name, the same order as kIncludeTooDeep.
constexpr char kMacroTooDeep[] = "macro expansions nested deeper than %d: \"%s\"";
constexpr char kMacroTooLarge[] = "macro expansion of the line grows beyond %d bytes: \"%s\"";

// Preprocessor.
constexpr char kIllegalDirective[] = "illegal directive: \"%s\"";
// Reported when no conditional block is open.
constexpr char kUnexpectedElif[] = "unexpected directive: elif";
// Covers an else outside any block and a second else in the same block.
constexpr char kUnexpectedElse[] = "unexpected directive: else";
constexpr char kUnexpectedEndif[] = "unexpected directive: endif";
// Carries its own newline, unlike its neighbours.
constexpr char kUnexpectedTokens[] = "Unexpected token(s): %s\n";
constexpr char kTooFewArguments[] = "too few arguments %s";
constexpr char kTooManyArguments[] = "too many arguments %s";
constexpr char kUnknownFunction[] = "unknown function: %s";
// The argument is the whole directive line that opened the block, shown indented on a line of its
// own.
constexpr char kUnclosedIf[] = "unclosed if or ifdef, opened on line:\n\t\"%s\".";
constexpr char kPathMacroTooLarge[] = "macro substitution in \"%s\" does not end";
constexpr char kPathMacroTooMuchWork[] = "macro substitution in \"%s\" does too much work";
constexpr char kKoralDirUsed[] = "KORAL_DIR_WAS_USED_THIS_IS_BAD_DO_NOT_USE_THIS";
constexpr char kKoralDefaultsDirUsed[] = "MACRO_KORAL_DEFAULTS_DIR_WAS_USED_THIS_IS_BAD_DO_NOT_USE_THIS";

// Evaluator.
constexpr char kEvalNear[] = "parse error: near: \"%s\"";
constexpr char kEvalTooManyArguments[] = "parse error: too many arguments";
constexpr char kEvalInfiniteRecursion[] = "parse error: infinite recursion";
constexpr char kEvalTooDeep[] = "parse error: expression nested too deeply";
constexpr char kEvalTooManyExpansions[] = "parse error: too many macro expansions";
constexpr char kEvalTooMuchWork[] = "parse error: expression does too much work";

}  // namespace ut_config_text
