// Programming an image through the flash service and proving it landed:
// detect the banks the image falls in, then for each block it covers erase
// it, program it from target RAM with copy_to_flash and compare its
// block_crc with the CRC of what the block must now hold.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/flash_session.h"

namespace strcli {

// Bytes of target RAM kept free for the agents at its start; the image is
// staged behind them.
constexpr uint32_t JOB_AGENT_AREA_BYTES = 0x1000;
// Largest piece of the image staged in target RAM for one copy_to_flash.
constexpr uint32_t JOB_CHUNK_BYTES = 0x8000;

enum class JobStep { Erase, Program, Verify, Done };

// Where the work on one block, and on the whole job, stands.
struct BlockStatus {
  int bank = 0;
  int32_t block = 0;  // the block's number in its bank
  uint64_t address = 0;
  uint32_t bytes = 0;
  JobStep step = JobStep::Erase;
  int steps_done = 0;
  int steps_total = 0;
  uint32_t crc = 0;  // the target's answer once checked
  // The block's place among all the blocks of the job, counted from 0
  // across the banks, and the image bytes programmed so far in the job.
  int32_t index = 0;
  int32_t job_blocks = 0;
  uint64_t job_bytes_done = 0;
  uint64_t job_bytes = 0;
};

// What the job tells whoever watches it; every hook may be left alone.
class JobObserver {
 public:
  virtual ~JobObserver() = default;
  virtual void bankDetected(int /*bank*/, uint64_t /*base*/, uint32_t /*bytes*/, int32_t /*blocks*/) {}
  virtual void planned(uint64_t /*base*/, uint64_t /*bytes*/, int32_t /*blocks*/) {}
  // A block the image covers only in part: erasing it also clears the
  // `outside` bytes it holds beyond the image. Told for every such block
  // before the first erase.
  virtual void partlyCovered(const BlockStatus & /*status*/, uint64_t /*outside*/) {}
  virtual void blockProgress(const BlockStatus & /*status*/) {}
  virtual void blockFinished(const BlockStatus & /*status*/, bool /*ok*/) {}
  // One text of the library's send or receive log.
  virtual void traffic(const std::string & /*text*/) {}
};

struct JobResult {
  bool ok = false;
  std::string error;
  // The image itself cannot be programmed (empty, or not inside the
  // flash); nothing on the target was changed.
  bool refused = false;
  uint64_t bytes = 0;
  int32_t blocks = 0;
  uint64_t host_calls = 0;  // host calls the library made for the whole job
};

// Programs image at base and checks it. Stops at the first failure, with its
// message in the result.
JobResult programAndVerify(FlashSession &session, uint64_t base, const std::vector<uint8_t> &image,
                           JobObserver *observer);

}  // namespace strcli
