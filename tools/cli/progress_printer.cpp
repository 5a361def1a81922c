/*
 * Turns a job's callbacks into text on two streams. blockLine and liveLine only build strings from
 * a BlockStatus, while the hooks choose between them by terminal_ and write the result. drawn_
 * mirrors the line now on the terminal: redraw and eraseLine take from it how many columns to
 * cover, and traffic puts that line back after its own output. Output to out_ is followed by
 * flushOut, so text shows at once and a failed write is noted in out_error_.
 */
#include "cli/progress_printer.h"

#include <algorithm>
#include <cerrno>

#include "cli/cli_texts.h"
#include "cli/text_format.h"

namespace strcli {

namespace {

// Variadic arguments are not converted to what the format expects, and uint64_t is unsigned long
// on some platforms.
unsigned long long ull(uint64_t v) { return static_cast<unsigned long long>(v); }

// Indexed by int(JobStep), so the order must follow the enum. The last entry stands for Done, for
// which liveLine picks its own text.
constexpr const char *kStepTexts[] = {CLI_TEXT_STEP_ERASE, CLI_TEXT_STEP_PROGRAM, CLI_TEXT_STEP_VERIFY, ""};

// A job over in less than a millisecond still gets a finite rate.
double seconds(int64_t ms) { return double(std::max<int64_t>(ms, 1)) / 1000.0; }
double kib(uint64_t bytes) { return double(bytes) / 1024.0; }

}  // namespace

ProgressPrinter::ProgressPrinter(FILE *out, FILE *err, bool terminal, const std::string &image_name, MsClock clock)
    : out_(out), err_(err), terminal_(terminal), image_name_(image_name), clock_(clock), start_ms_(clock()) {}

int64_t ProgressPrinter::elapsedMs() const { return clock_() - start_ms_; }

// On failure s.step is the step that failed, and its name takes the place of the CRC. The index
// counts from 0 and is shown from 1.
std::string ProgressPrinter::blockLine(const BlockStatus &s, bool ok) {
  const std::string state = ok ? text_format(CLI_TEXT_BLOCK_OK, s.crc)
                               : text_format(CLI_TEXT_STEP_FAILED, kStepTexts[int(s.step)]);
  return text_format(CLI_TEXT_BLOCK, s.index + 1, s.job_blocks, s.bank, s.block, ull(s.address), s.bytes / 1024,
                     state.c_str());
}

std::string ProgressPrinter::liveLine(const BlockStatus &s, int64_t elapsed_ms) {
  // Each block counts as an equal share of the job, filled step by step.
  std::string bar(PROGRESS_BAR_WIDTH, '-');
  // Both counts are divisors below and are 0 in a default BlockStatus; the bar then stays empty.
  if (s.job_blocks > 0 && s.steps_total > 0) {
    // Block index 1 of 4 with 2 of 3 steps done gives 24 * (1 * 3 + 2) / (4 * 3) = 10 marks. An
    // index below job_blocks and steps_done up to steps_total keep this within the bar; a larger
    // value would make the bar longer.
    const int64_t filled = int64_t(PROGRESS_BAR_WIDTH) * (int64_t(s.index) * s.steps_total + s.steps_done) /
                           (int64_t(s.job_blocks) * s.steps_total);
    bar.replace(0, size_t(filled), size_t(filled), '#');
  }
  const char *step = s.step == JobStep::Done ? CLI_TEXT_STEP_DONE : kStepTexts[int(s.step)];
  return text_format(CLI_TEXT_LIVE, bar.c_str(), s.index + 1, s.job_blocks, s.bank, s.block, step,
                     kib(s.job_bytes_done), kib(s.job_bytes), kib(s.job_bytes_done) / seconds(elapsed_ms),
                     double(elapsed_ms) / 1000.0);
}

void ProgressPrinter::bankDetected(int bank, uint64_t base, uint32_t bytes, int32_t blocks) {
  std::fprintf(out_, CLI_TEXT_BANK, bank, ull(base), bytes / 1024, count_text(uint64_t(blocks), "block").c_str());
  flushOut();
}

void ProgressPrinter::planned(uint64_t base, uint64_t bytes, int32_t blocks) {
  // The range is shown with its last byte included: 0x1000 bytes at 0x80000 end at 0x80FFF.
  std::fprintf(out_, CLI_TEXT_PLAN, image_name_.c_str(), count_text(bytes, "byte").c_str(), ull(base),
               ull(base + bytes - 1), count_text(uint64_t(blocks), "block").c_str());
  flushOut();
}

void ProgressPrinter::partlyCovered(const BlockStatus &s, uint64_t outside) {
  std::fprintf(out_, CLI_TEXT_PARTLY_COVERED, s.index + 1, s.job_blocks, s.bank, s.block, ull(s.address),
               ull(s.address + s.bytes - 1), count_text(outside, "byte").c_str());
  flushOut();
}

void ProgressPrinter::flushOut() {
  // Cleared first so that an old errno is not taken for this failure; EIO stands in when the flush
  // sets none.
  errno = 0;
  if (std::fflush(out_) != 0 && !out_error_) out_error_ = errno ? errno : EIO;
}

void ProgressPrinter::redraw(const std::string &line) {
  // Blanks over whatever a longer line drawn before left behind.
  std::fprintf(out_, "\r%-*s", int(std::max(drawn_.size(), line.size())), line.c_str());
  // Set only after the padding has used the old length.
  drawn_ = line;
  flushOut();
}

void ProgressPrinter::eraseLine() {
  if (drawn_.empty()) return;
  // The second return puts the cursor back in the first column for the text that follows. drawn_
  // is left for the caller to clear.
  std::fprintf(out_, "\r%*s\r", int(drawn_.size()), "");
  flushOut();
}

void ProgressPrinter::blockProgress(const BlockStatus &status) {
  if (terminal_) redraw(liveLine(status, elapsedMs()));
}

void ProgressPrinter::blockFinished(const BlockStatus &status, bool ok) {
  if (!terminal_) {
    std::fprintf(out_, "%s\n", blockLine(status, ok).c_str());
    flushOut();
    return;
  }
  // The live line stays up to the last block, or the one that failed.
  if (ok && status.index + 1 < status.job_blocks) {
    redraw(liveLine(status, elapsedMs()));
    return;
  }
  redraw(ok ? liveLine(status, elapsedMs()) : blockLine(status, false));
  std::fputc('\n', out_);
  // The line feed has made this line permanent, so later traffic must not erase or repeat it.
  drawn_.clear();
  flushOut();
}

void ProgressPrinter::traffic(const std::string &text) {
  // The error stream may be the same terminal: the live line makes room and
  // comes back below the traffic.
  const std::string line = drawn_;
  eraseLine();
  std::fputs(text.c_str(), err_);
  // Without a line end the redrawn line would overwrite this text.
  if (text.empty() || text.back() != '\n') std::fputc('\n', err_);
  // Flushed before the redraw, to keep the order when both streams share a terminal.
  std::fflush(err_);
  if (!line.empty()) {
    drawn_.clear();
    redraw(line);
  }
}

void ProgressPrinter::summary(const JobResult &result) {
  // Read once, so the time and the rate shown agree.
  const int64_t ms = elapsedMs();
  std::fprintf(out_, CLI_TEXT_DONE, count_text(result.bytes, "byte").c_str(),
               count_text(uint64_t(result.blocks), "block").c_str(), double(ms) / 1000.0,
               kib(result.bytes) / seconds(ms), ull(result.host_calls));
  flushOut();
}

}  // namespace strcli
