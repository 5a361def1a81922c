// What strflash-host shows while it works: the banks found, the plan, the
// blocks that hold bytes outside the image, the progress and one summary
// line. On a terminal one line for the whole job is redrawn in place; into a
// file or pipe each block gets one plain line once it is finished, with no
// control characters. Traffic lines go to the error stream, so they never
// tear the progress line.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "cli/flash_job.h"

namespace strcli {

constexpr int PROGRESS_BAR_WIDTH = 24;

// Milliseconds on a clock that never goes back; tests give one of their own.
typedef int64_t (*MsClock)();

class ProgressPrinter : public JobObserver {
 public:
  // The job's time counts from construction.
  ProgressPrinter(FILE *out, FILE *err, bool terminal, const std::string &image_name, MsClock clock);

  void bankDetected(int bank, uint64_t base, uint32_t bytes, int32_t blocks) override;
  void planned(uint64_t base, uint64_t bytes, int32_t blocks) override;
  void partlyCovered(const BlockStatus &status, uint64_t outside) override;
  void blockProgress(const BlockStatus &status) override;
  void blockFinished(const BlockStatus &status, bool ok) override;
  void traffic(const std::string &text) override;

  // The closing line of a job that succeeded.
  void summary(const JobResult &result);

  // The errno of the first write to the output stream that failed, or 0.
  // The stream drops what it could not write, so that a later flush of it
  // no longer tells.
  int outputError() const { return out_error_; }

  // The plain line of a finished block, without a line end.
  static std::string blockLine(const BlockStatus &status, bool ok);
  // The terminal's line for the job as it stands after elapsed_ms.
  static std::string liveLine(const BlockStatus &status, int64_t elapsed_ms);

 private:
  void flushOut();
  void redraw(const std::string &line);
  void eraseLine();
  int64_t elapsedMs() const;

  FILE *out_;
  FILE *err_;
  bool terminal_;
  std::string image_name_;
  MsClock clock_;
  int64_t start_ms_;
  std::string drawn_;  // the line on the terminal now
  int out_error_ = 0;
};

}  // namespace strcli
