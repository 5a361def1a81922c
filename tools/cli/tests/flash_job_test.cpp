// Programming and checking through a session whose target the test can
// reach: the bytes the flash holds afterwards, and each way the job stops.
#include "cli/flash_job.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "cli/sample_image.h"

namespace strcli {
namespace {

// The image runs from 0x13 to 0x186B3, so it touches the first two 64 KB blocks and leaves the
// third, from 0x20000, as a witness that erasing stops where it should.
TEST(FlashJob, ImageLandsInFlashAndNothingElseChanges) {
  FlashSession session;
  std::string error;
  ASSERT_TRUE(session.start(defaultLibraryPath(), false, &error)) << error;
  strsim::StrFlashModel &flash = session.target().sim().flash();
  // Old contents in the blocks the image covers and in one it does not.
  uint8_t *boot = flash.cells(strsim::BOOT_BANK);
  // Each cell gets the low byte of its own address, so a skipped erase and an erase too many both
  // show up against the 0xFF of cleared flash.
  for (uint32_t i = 0; i < 0x30000; ++i) boot[i] = uint8_t(i);

  const std::vector<uint8_t> image = makeSampleImage(100001);
  const JobResult result = programAndVerify(session, 0x13, image, nullptr);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.blocks, 2);
  EXPECT_EQ(result.bytes, image.size());
  EXPECT_GT(result.host_calls, 0u);
  for (uint32_t a = 0; a < 0x30000; ++a) {
    // Four ranges in address order: cleared bytes before the image, the image, cleared bytes up to
    // the end of block 1, then the old pattern. For example, 0x12 must read 0xFF, 0x13 the first
    // image byte, and 0x20005 still 0x05.
    const uint8_t want = a < 0x13 ? 0xFF : a < 0x13 + image.size() ? image[a - 0x13] : a < 0x20000 ? 0xFF : uint8_t(a);
    ASSERT_EQ(boot[a], want) << std::hex << a;
  }
}

// Acts on the target when the job reaches one step of a block.
class StepAction : public JobObserver {
 public:
  StepAction(FlashSession &session, JobStep step, std::function<void(FlashSession &, const BlockStatus &)> act)
      : session_(session), step_(step), act_(std::move(act)) {}
  // Runs inside programAndVerify, at every report of the chosen step. An action that flips a bit
  // would undo itself if that step were reported twice for a block. The action may be empty, and
  // calling an empty std::function throws, hence the test first.
  void blockProgress(const BlockStatus &status) override {
    if (act_ && status.step == step_) act_(session_, status);
  }

 private:
  // Held by reference, so the session must outlive this observer.
  FlashSession &session_;
  JobStep step_;
  std::function<void(FlashSession &, const BlockStatus &)> act_;
};

struct StopCase {
  const char *name;
  std::function<void(strsim::SimConfig &)> config;
  std::function<void(FlashSession &)> target;  // before the job
  uint64_t base;
  size_t size;
  // Without `during` the value has no effect, and those rows simply put Done.
  JobStep step;  // when `during` acts
  std::function<void(FlashSession &, const BlockStatus &)> during;
  const char *error;  // the start of the message; null for success
  bool refused = false;  // the image itself is refused, before any request
};

void lockBootSector1(FlashSession &s) { s.target().sim().flash().setSectorLocked(strsim::BOOT_BANK, 1, true); }

// Addresses select the block named in the message: 0x84000 is 0x4000 into the second bank, which
// with 8 KB blocks is block 2. The spoiled byte, at offset 100, lies beyond the 16-byte image, so
// that row also shows that the check covers the whole block.
const StopCase kStops[] = {
    {"locked sector lifted", nullptr, lockBootSector1, 0x10000, 16, JobStep::Done, nullptr, nullptr},
    {"locked sector that stays locked", nullptr,
     [](FlashSession &s) {
       lockBootSector1(s);
       s.target().sim().flash().permanent_lock = true;
     },
     0x10000, 16, JobStep::Done, nullptr, "erase of block 1 failed: Unable to unlock block 1"},
    {"locked sector the host may not unlock", nullptr,
     [](FlashSession &s) {
       s.target().sim().flash().setSectorLocked(strsim::NONBOOT_BANK, 2, true);
       s.target().unlock_enabled = false;
     },
     0x84000, 16, JobStep::Done, nullptr, "erase of block 2 failed: Block 2 locked"},
    {"another device", [](strsim::SimConfig &c) { c.flash.device_id = 0x04570042; }, nullptr, 0, 16, JobStep::Done,
     nullptr, "detect failed: no STR flash found at 0x00000000"},
    {"beyond the flash", nullptr, nullptr, 0x87FF0, 0x20, JobStep::Done, nullptr,
     "the image (0x00087ff0 to 0x0008800f) does not lie inside the flash banks", true},
    {"nothing to program", nullptr, nullptr, 0, 0, JobStep::Done, nullptr, "the image is empty", true},
    {"flash that never gets ready", nullptr, [](FlashSession &s) { s.target().sim().flash().never_ready = true; }, 0,
     16, JobStep::Done, nullptr, "erase of block 0 failed: "},
    {"flash that stops getting ready while programming", nullptr, nullptr, 0x10, 16, JobStep::Program,
     [](FlashSession &s, const BlockStatus &) { s.target().sim().flash().never_ready = true; },
     "programming of block 0 failed: The target agent stalled at flash address 0x00000010"},
    {"a byte spoiled before the check", nullptr, nullptr, 0, 16, JobStep::Verify,
     [](FlashSession &s, const BlockStatus &b) { s.target().sim().flash().cells(b.bank)[100] ^= 0x01; },
     "block 0 at 0x00000000: CRC 0x"},
};

TEST(FlashJob, StopsAtTheFirstFailure) {
  for (const StopCase &c : kStops) {
    SCOPED_TRACE(c.name);
    strsim::SimConfig config;
    if (c.config) c.config(config);
    // The configuration has to be complete here, while `target` needs the started session below. A
    // new session for each row keeps locks and fault switches from reaching the next.
    FlashSession session(config);
    std::string error;
    ASSERT_TRUE(session.start(defaultLibraryPath(), false, &error)) << error;
    if (c.target) c.target(session);
    StepAction action(session, c.step, c.during);
    const JobResult result = programAndVerify(session, c.base, makeSampleImage(c.size), &action);
    // Success rows must leave here, since the strlen below cannot take a null message.
    if (!c.error) {
      EXPECT_TRUE(result.ok) << result.error;
      continue;
    }
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.refused, c.refused);
    // Checked both ways: every other failure must have made at least one call.
    EXPECT_EQ(result.host_calls == 0, c.refused) << "a refused image sends nothing";
    EXPECT_EQ(result.error.substr(0, std::strlen(c.error)), c.error) << result.error;
  }
}

}  // namespace
}  // namespace strcli
