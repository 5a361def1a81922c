#include "cli/progress_printer.h"

#include <algorithm>

#include "cli/cli_texts.h"

namespace strcli {

namespace {

unsigned long long ull(uint64_t v) { return static_cast<unsigned long long>(v); }

constexpr const char *kStepTexts[] = {CLI_TEXT_STEP_ERASE, CLI_TEXT_STEP_PROGRAM, CLI_TEXT_STEP_VERIFY, ""};

}  // namespace

std::string ProgressPrinter::blockLine(const BlockStatus &s, bool failed) {
  std::string bar(PROGRESS_BAR_WIDTH, '-');
  if (s.steps_total > 0) {
    const size_t filled = size_t(PROGRESS_BAR_WIDTH * s.steps_done / s.steps_total);
    bar.replace(0, filled, filled, '#');
  }
  char state[64];
  if (s.step == JobStep::Done)
    std::snprintf(state, sizeof state, CLI_TEXT_BLOCK_OK, s.crc);
  else
    std::snprintf(state, sizeof state, "%s%s", kStepTexts[int(s.step)], failed ? " failed" : "");
  char line[256];
  std::snprintf(line, sizeof line, CLI_TEXT_BLOCK, s.block, ull(s.address), s.bytes / 1024, bar.c_str(), state);
  return line;
}

void ProgressPrinter::bankDetected(int bank, uint64_t base, uint32_t bytes, int32_t blocks) {
  std::fprintf(out_, CLI_TEXT_BANK, bank, ull(base), bytes / 1024, blocks);
  std::fflush(out_);
}

void ProgressPrinter::planned(uint64_t base, uint64_t bytes, int32_t blocks) {
  std::fprintf(out_, CLI_TEXT_PLAN, image_name_.c_str(), unsigned(bytes), ull(base), ull(base + bytes - 1), blocks);
  std::fflush(out_);
}

void ProgressPrinter::redraw(const std::string &line) {
  // Blanks over whatever a longer line drawn before left behind.
  std::fprintf(out_, "\r%-*s", int(std::max(drawn_, line.size())), line.c_str());
  drawn_ = line.size();
}

void ProgressPrinter::blockProgress(const BlockStatus &status) {
  if (!terminal_) return;
  redraw(blockLine(status, false));
  std::fflush(out_);
}

void ProgressPrinter::blockFinished(const BlockStatus &status, bool ok) {
  const std::string line = blockLine(status, !ok);
  if (terminal_)
    redraw(line);
  else
    std::fputs(line.c_str(), out_);
  std::fputc('\n', out_);
  drawn_ = 0;
  std::fflush(out_);
}

void ProgressPrinter::traffic(const std::string &text) {
  std::fputs(text.c_str(), out_);
  if (text.empty() || text.back() != '\n') std::fputc('\n', out_);
}

}  // namespace strcli
