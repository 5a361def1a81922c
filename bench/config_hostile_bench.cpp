// Reading hostile configuration files of growing size: every shape must
// cost time in proportion to its file (or stop at a bound early), so the
// time per byte stays flat from one size to the next. The shapes: a long
// number under a tree of macros that name it, an include name of many
// unclosed "${", a run of operators in one condition, many short lines
// that each scan a long macro value (a number, blanks that a function
// reads as a number, or an expression), macros that double at each level.
#include <benchmark/benchmark.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "shared/genout.h"
#include "shared/libcxxutil/config/ut_config_hooks.h"
#include "shared/libcxxutil/config/ut_config_reader.h"

namespace {

void silent(unsigned, const char *, va_list) {}

std::string repeated(const std::string &piece, size_t count) {
  std::string text;
  text.reserve(piece.size() * count);
  for (size_t i = 0; i < count; ++i) text += piece;
  return text;
}

// "N + N + ... + N", n names.
std::string sum_of(const std::string &name, int n) { return name + repeated(" + " + name, n - 1); }

std::string numeric_macro_tree(size_t kib) {
  return "%define N2 " + std::string(kib << 10, '7') + "\n%define N1 " + sum_of("N2", 60) + "\n%define N0 " +
         sum_of("N1", 60) + "\n" + repeated("%if " + sum_of("N0", 60) + "\n%endif\n", 20);
}

std::string unclosed_path_macros(size_t kib) { return "%include \"" + repeated("${", kib << 9) + "x}\"\n"; }

std::string operator_run(size_t kib) { return "%if 1" + repeated(" +1", (kib << 10) / 3) + "\nx = 1\n%endif\n"; }

// Short lines naming a long macro value: a number, or an expression.
std::string long_value_lines(size_t kib) {
  return "%define L " + std::string(10000, '7') + "\n" + repeated("%if L\nx = 1\n%endif\n", (kib << 10) / 20);
}

// Short lines handing a long value to a function that reads it as a
// number: white space without a digit after it.
std::string blank_value_functions(size_t kib) {
  return "%define W " + std::string(10000, '\v') + "z\n" + repeated("%if istrue(W)\nx = 1\n%endif\n", (kib << 10) / 26);
}

std::string long_expression_lines(size_t kib) {
  return "%define E 1" + repeated("+1", 5000) + "\n" + repeated("%if E\nx = 1\n%endif\n", (kib << 10) / 20);
}

std::string doubling_macros(size_t kib) {
  std::string text;
  for (int i = 0; i < 40; ++i) {
    std::string next = "${M" + std::to_string(i + 1) + "}";
    text += "%define M" + std::to_string(i) + " " + next + " " + next + "\n";
  }
  text += "%define M40 xxxxxxxx\n";
  // Padding lines make the file the size asked for.
  return text + repeated("# padding\n", (kib << 10) / 10) + "v = \"${M0}\"\n";
}

// The file is served from memory by the open hook, under one name only:
// an include of any other name does not open.
constexpr char kFileName[] = "hostile.cfg";

FILE *open_from_memory(void *user, const char *path, const char *mode) {
  auto *text = static_cast<std::string *>(user);
  if (mode[0] != 'r' || std::strcmp(path, kFileName) != 0) return nullptr;
  return fmemopen(&(*text)[0], text->size(), "r");
}

void read_shape(benchmark::State &state, std::string (*shape)(size_t)) {
  size_t kib = static_cast<size_t>(state.range(0));
  std::string text = shape(kib);
  GenMessageHook saved = gen_message_hook;
  gen_message_hook = silent;
  for (auto _ : state) {
    UTConfigReader reader(
        "bench", new UTConfigHooks(&text, nullptr, nullptr, nullptr, nullptr, nullptr, open_from_memory, nullptr),
        true);
    benchmark::DoNotOptimize(ut_config_read_file(&reader, kFileName));
  }
  gen_message_hook = saved;
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
  state.SetComplexityN(state.range(0));
}

// Each shape at three sizes in KiB, each twice the one before.
const bool kRegistered = [] {
  struct Shape {
    const char *name;
    std::string (*text)(size_t kib);
    int64_t kib;
  } shapes[] = {
      {"BM_numeric_macro_tree", numeric_macro_tree, 25},
      {"BM_unclosed_path_macros", unclosed_path_macros, 40},
      {"BM_operator_run", operator_run, 100},
      {"BM_long_value_lines", long_value_lines, 100},
      {"BM_blank_value_functions", blank_value_functions, 100},
      {"BM_long_expression_lines", long_expression_lines, 100},
      {"BM_doubling_macros", doubling_macros, 100},
  };
  for (const Shape &shape : shapes) {
    benchmark::RegisterBenchmark(shape.name, read_shape, shape.text)
        ->Arg(shape.kib)
        ->Arg(2 * shape.kib)
        ->Arg(4 * shape.kib)
        ->Unit(benchmark::kMillisecond)
        ->Complexity(benchmark::oN);
  }
  return true;
}();

}  // namespace
