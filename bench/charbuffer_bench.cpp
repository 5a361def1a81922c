// Costs of building and consuming text in a character buffer: a word built
// one character at a time and detached (the command-line splitter's road), a
// line consumed from the front word by word (the configuration reader's
// road), and joining a string list into one text.
#include <benchmark/benchmark.h>

#include <string>

#include "shared/gen_mem.h"
#include "shared/libcxxutil/ut_charbuffer.h"
#include "shared/libcxxutil/ut_stringlist.h"

namespace {

void BM_append_chars_and_detach(benchmark::State &state) {
  const std::string word(static_cast<size_t>(state.range(0)), 'w');
  for (auto _ : state) {
    UTCharBuffer b;
    for (char c : word) b.append(c);
    char *text = b.detach(false);
    benchmark::DoNotOptimize(text);
    gen_free_hook(text);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_append_chars_and_detach)->Arg(16)->Arg(256)->Arg(4096);

// Consumption only moves the start, so the cost is linear in the line.
void BM_consume_words_from_front(benchmark::State &state) {
  std::string line;
  while (line.size() < static_cast<size_t>(state.range(0))) line += "word \t ";
  for (auto _ : state) {
    UTCharBuffer b(line.c_str());
    int words = 0;
    for (b.skipBlanks(); b.length(); b.skipBlanks()) {
      int end = b.find(' ', 0);
      b.advance(end < 0 ? b.length() : end);
      ++words;
    }
    benchmark::DoNotOptimize(words);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_consume_words_from_front)->Arg(256)->Arg(65536);

void BM_stringlist_join(benchmark::State &state) {
  UTStringList list;
  for (int64_t i = 0; i < state.range(0); ++i) list.append("include/directory");
  for (auto _ : state) {
    UTString out("-I");
    list.join(" -I", &out);
    benchmark::DoNotOptimize(out.c_str());
  }
}
BENCHMARK(BM_stringlist_join)->Arg(8)->Arg(1024);

}  // namespace
