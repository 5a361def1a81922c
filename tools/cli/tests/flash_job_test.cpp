// Programming and checking through a session whose target the test can
// reach: the bytes the flash holds afterwards, and each way the job stops.
#include "cli/flash_job.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "cli/sample_image.h"
#include "test_support.h"

namespace strcli {
namespace {

TEST(FlashJob, ImageLandsInFlashAndNothingElseChanges) {
  NEED_DRIVER();
  FlashSession session;
  std::string error;
  ASSERT_TRUE(session.start(defaultLibraryPath(), false, &error)) << error;
  strsim::StrFlashModel &flash = session.target().sim().flash();
  // Old contents in the blocks the image covers and in one it does not.
  uint8_t *boot = flash.cells(strsim::BOOT_BANK);
  for (uint32_t i = 0; i < 0x30000; ++i) boot[i] = uint8_t(i);

  const std::vector<uint8_t> image = makeSampleImage(100001);
  const JobResult result = programAndVerify(session, 0x13, image, nullptr);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.blocks, 2);
  EXPECT_EQ(result.bytes, image.size());
  EXPECT_GT(result.host_calls, 0u);
  for (uint32_t a = 0; a < 0x30000; ++a) {
    const uint8_t want = a < 0x13 ? 0xFF : a < 0x13 + image.size() ? image[a - 0x13] : a < 0x20000 ? 0xFF : uint8_t(a);
    ASSERT_EQ(boot[a], want) << std::hex << a;
  }
}

// Spoils one byte of the block just before it is checked.
class Spoiler : public JobObserver {
 public:
  explicit Spoiler(FlashSession &session) : session_(session) {}
  void blockProgress(const BlockStatus &status) override {
    if (status.step == JobStep::Verify) session_.target().sim().flash().cells(status.bank)[100] ^= 0x01;
  }

 private:
  FlashSession &session_;
};

struct StopCase {
  const char *name;
  std::function<void(strsim::SimConfig &)> config;
  std::function<void(FlashSession &)> target;
  uint64_t base;
  size_t size;
  bool spoil;
  const char *error;  // the start of the message; null for success
  bool needs_driver;
};

const StopCase kStops[] = {
    {"locked sector lifted", nullptr,
     [](FlashSession &s) { s.target().sim().flash().setSectorLocked(strsim::BOOT_BANK, 1, true); }, 0x10000, 16,
     false, nullptr, true},
    {"locked sector that stays locked", nullptr,
     [](FlashSession &s) {
       s.target().sim().flash().setSectorLocked(strsim::BOOT_BANK, 1, true);
       s.target().sim().flash().permanent_lock = true;
     },
     0x10000, 16, false, "erase of block 1 failed: Unable to unlock block 1", true},
    {"locked sector the host may not unlock", nullptr,
     [](FlashSession &s) {
       s.target().sim().flash().setSectorLocked(strsim::NONBOOT_BANK, 2, true);
       s.target().unlock_enabled = false;
     },
     0x84000, 16, false, "erase of block 2 failed: Block 2 locked", true},
    {"another device", [](strsim::SimConfig &c) { c.flash.device_id = 0x04570042; }, nullptr, 0, 16, false,
     "detect failed: no STR flash found at 0x00000000", false},
    {"beyond the flash", nullptr, nullptr, 0x87FF0, 0x20, false,
     "the image (0x00087ff0 to 0x0008800f) does not lie inside the flash banks", false},
    {"flash that never gets ready", nullptr, [](FlashSession &s) { s.target().sim().flash().never_ready = true; }, 0,
     16, false, "erase of block 0 failed: ", true},
    {"a byte spoiled before the check", nullptr, nullptr, 0, 16, true, "block 0 at 0x00000000: CRC 0x", true},
};

TEST(FlashJob, StopsAtTheFirstFailure) {
  NEED_SERVICE();
  std::string why;
  const bool driver = driverAvailable(&why);
  for (const StopCase &c : kStops) {
    SCOPED_TRACE(c.name);
    if (c.needs_driver && !driver) continue;
    strsim::SimConfig config;
    if (c.config) c.config(config);
    FlashSession session(config);
    std::string error;
    ASSERT_TRUE(session.start(defaultLibraryPath(), false, &error)) << error;
    if (c.target) c.target(session);
    Spoiler spoiler(session);
    const JobResult result = programAndVerify(session, c.base, makeSampleImage(c.size), c.spoil ? &spoiler : nullptr);
    if (!c.error) {
      EXPECT_TRUE(result.ok) << result.error;
      continue;
    }
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error.substr(0, std::strlen(c.error)), c.error) << result.error;
  }
}

}  // namespace
}  // namespace strcli
