// What strflash-host shows while it works: the banks found, the plan, and a
// progress bar per block. On a terminal the bar is redrawn in place; into a
// file or pipe each block gets one plain line once it is finished, with no
// control characters.
#pragma once

#include <cstdio>
#include <string>

#include "cli/flash_job.h"

namespace strcli {

constexpr int PROGRESS_BAR_WIDTH = 24;

class ProgressPrinter : public JobObserver {
 public:
  ProgressPrinter(FILE *out, bool terminal, const std::string &image_name)
      : out_(out), terminal_(terminal), image_name_(image_name) {}

  void bankDetected(int bank, uint64_t base, uint32_t bytes, int32_t blocks) override;
  void planned(uint64_t base, uint64_t bytes, int32_t blocks) override;
  void blockProgress(const BlockStatus &status) override;
  void blockFinished(const BlockStatus &status, bool ok) override;
  void traffic(const std::string &text) override;

  // The line of a block as it stands, without a line end.
  static std::string blockLine(const BlockStatus &status, bool failed);

 private:
  void redraw(const std::string &line);

  FILE *out_;
  bool terminal_;
  size_t drawn_ = 0;  // length of the line on the terminal now
  std::string image_name_;
};

}  // namespace strcli
