// Sector erase and programming on the simulated STR part.
#include "services/flash/str/str_program.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "drivertest/sim_host.h"
#include "services/flash/str/driver_error.h"
#include "services/flash/str/driver_texts.h"
#include "services/flash/str/str_detect.h"
#include "services/flash/str/str_flash_regs.h"

namespace drivertest {
namespace {

using strsim::BankMode;
using strsim::NONBOOT_BANK;

constexpr uint64_t kSmallBase = 0x80000;  // the default part's 32 KB bank, 8 KB sectors
constexpr int32_t kBlock = 2;
// 0x80000 + 2 * 0x2000 = 0x84000, the address on which the stall messages below are based.
constexpr uint64_t kBlockAddress = kSmallBase + kBlock * 0x2000;

// Sets for how many status reads the flash reports busy before it turns ready.
strsim::SimConfig with_busy_reads(uint32_t busy_reads) {
  strsim::SimConfig config;
  config.flash.busy_reads = busy_reads;
  return config;
}

// A detected default part with the small bank's sector kBlock programmed to 0.
struct Part {
  explicit Part(uint32_t busy_reads = 2) : host(with_busy_reads(busy_reads)) {
    uint8_t a = 0, g = 0;
    // Detection has to come first, because erase and copy work from the bank description it leaves
    // at the host. It is EXPECT because ASSERT contains a return and cannot be used in a
    // constructor.
    EXPECT_TRUE(str_detect(kSmallBase, HOST_BI_NONBOOT, &a, &g, nullptr));
    uint8_t *cells = host.target.flash().cells(NONBOOT_BANK);
    // Zeroed cells make an erase visible, since it turns 0 into 0xFFFFFFFF.
    for (int i = 0; i < 0x2000; ++i) cells[kBlock * 0x2000 + i] = 0;
    host.calls.clear();
  }
  // Reads through the simulated bus, so the bank has to be back in array mode for the cells to
  // appear. If the read does not set v, the result is 0, which looks like a word that was not
  // erased.
  uint32_t flashWord(uint64_t address) {
    uint32_t v = 0;
    host.target.read32(address, &v);
    return v;
  }
  SimHost host;
};

TEST(StrProgram, EraseSetsUpUnlocksErasesAndReadsTheArrayAgain) {
  Part p;
  p.host.target.setRegister(STR_CONFIG_REGISTER, 0x10);
  p.host.target.flash().setSectorLocked(NONBOOT_BANK, kBlock, true);
  ErrorInfo einfo{};
  str_erase_block(HOST_BI_NONBOOT, kBlock, &einfo);
  EXPECT_EQ(einfo.id, 0) << einfo.text;

  uint64_t config = 0;
  p.host.target.getRegister(STR_CONFIG_REGISTER, &config);
  // Set-up adds bit 0x40000 to the 0x10 already there and must not disturb it.
  EXPECT_EQ(config, 0x40010u);
  EXPECT_TRUE(p.host.bank(HOST_BI_NONBOOT).setup);
  EXPECT_FALSE(p.host.target.flash().sectorLocked(NONBOOT_BANK, kBlock));
  EXPECT_EQ(p.host.target.flash().mode(NONBOOT_BANK), BankMode::ReadArray);
  EXPECT_EQ(p.flashWord(kBlockAddress), 0xFFFFFFFFu);
  // The last word of the 8 KB sector: 0x2000 - 4 = 0x1FFC.
  EXPECT_EQ(p.flashWord(kBlockAddress + 0x1FFC), 0xFFFFFFFFu);
  EXPECT_EQ(p.flashWord(kBlockAddress + 0x2000), 0xFFFFFFFFu);  // untouched neighbour, never programmed

  // A bank already set up is not set up again.
  p.host.calls.clear();
  // The set-up mark left at the host by the first erase is what makes this one skip the register.
  str_erase_block(HOST_BI_NONBOOT, kBlock, &einfo);
  EXPECT_FALSE(p.host.called("target_regwrite"));
}

TEST(StrProgram, EraseFailures) {
  struct Case {
    const char *what;
    bool unlock_enabled;
    bool never_ready;
    const char *failing;
    int32_t id;
    const char *text;
    bool erased;
  };
  char timeout[128];
  std::snprintf(timeout, sizeof timeout, TEXT_ERASE_TIMEOUT, kBlock, STR_ERASE_MAX_POLLS);
  char locked[64];
  std::snprintf(locked, sizeof locked, TEXT_BLOCK_LOCKED, kBlock);
  // The sector is locked in each row, so the first one stops at the unlock step. The unreadable
  // register stops the erase before the cells change. In the time-out row the cells are erased and
  // only the ready bit is missing, so an error does not mean that the sector kept its contents.
  const Case cases[] = {
      {"protected sector that may not be unlocked", false, false, nullptr, DRIVER_ERROR_LOCKED, locked, false},
      {"ready bit never comes", true, true, nullptr, DRIVER_ERROR_REQUEST, timeout, true},
      {"set-up register unreadable", true, false, "target_regread", HOST_FAILURE_ID, "host: target_regread failed",
       false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Part p;
    p.host.target.flash().setSectorLocked(NONBOOT_BANK, kBlock, true);
    p.host.bank(HOST_BI_NONBOOT).unlock_enabled = c.unlock_enabled;
    p.host.target.flash().never_ready = c.never_ready;
    if (c.failing) p.host.failing.insert(c.failing);
    ErrorInfo einfo{};
    str_erase_block(HOST_BI_NONBOOT, kBlock, &einfo);
    EXPECT_EQ(einfo.id, c.id);
    EXPECT_STREQ(einfo.text, c.text);
    EXPECT_EQ(p.flashWord(kBlockAddress), c.erased ? 0xFFFFFFFFu : 0u);
    // Holds after a time-out as well. Only status mode is ruled out here, which is less than the
    // return to array mode asked of a good erase.
    EXPECT_NE(p.host.target.flash().mode(NONBOOT_BANK), BankMode::Status);
  }
}

TEST(StrProgram, ReadyPollAnswersTrueOnAFailedRead) {
  Part p;
  p.host.failing.insert("target_read");
  ErrorInfo einfo{};
  // A true answer ends a polling loop at once when the target cannot be read. It therefore means
  // "stop waiting", and a caller has to look at einfo before taking the flash as ready.
  EXPECT_TRUE(str_flash_ready(HOST_BI_NONBOOT, kBlock, &einfo));
  EXPECT_EQ(einfo.id, HOST_FAILURE_ID);
}

// A buffer of half-words in target RAM.
uint64_t put_buffer(SimHost &host, const std::vector<uint16_t> &units) {
  // A fixed place, so a second buffer on the same host overwrites the first. The caller works out
  // the end as this address plus two bytes for each half-word.
  const uint64_t at = host.target.ramBase() + 0x800;
  host.target.writeArray16(at, units.data(), units.size());
  return at;
}

TEST(StrProgram, CopyProgramsEachHalfWord) {
  Part p;
  // Part leaves the sector at 0 and programming can only clear bits, so without this erase the
  // copied values could not appear.
  str_erase_block(HOST_BI_NONBOOT, kBlock, nullptr);
  const uint64_t buffer = put_buffer(p.host, {0x1111, 0x2222, 0x3333, 0x4444});
  p.host.calls.clear();
  ErrorInfo einfo{};
  // The end is exclusive, four half-words or 8 bytes behind the start, and the destination is a
  // full target address, not an offset into the sector.
  str_copy_to_flash(HOST_BI_NONBOOT, kBlock, buffer, buffer + 8, kBlockAddress + 0x10, &einfo);
  EXPECT_EQ(einfo.id, 0) << einfo.text;
  EXPECT_EQ(p.host.callsNamed("target_run").size(), 1u);
  // The half-word at the lower address is the low half of the little-endian word, so 0x1111 and
  // 0x2222 read back as 0x22221111.
  EXPECT_EQ(p.flashWord(kBlockAddress + 0x10), 0x22221111u);
  EXPECT_EQ(p.flashWord(kBlockAddress + 0x14), 0x44443333u);
  // The words right behind and right before the copied range must still be erased.
  EXPECT_EQ(p.flashWord(kBlockAddress + 0x18), 0xFFFFFFFFu);
  EXPECT_EQ(p.flashWord(kBlockAddress + 0x0C), 0xFFFFFFFFu);
  EXPECT_EQ(p.host.target.breakpointCount(), 0u);
  const auto run = p.host.last_run;
  EXPECT_EQ(run.agent_size, 46u);
  EXPECT_EQ(run.safe_length, 46u);
}

TEST(StrProgram, CopyRefusesAnEndTheAgentCannotMeet) {
  const struct {
    uint64_t length;
    long long shown;
    // Lengths of 4 and 8 pass elsewhere in these tests, while 6 and 1 are no multiple of 4, so a
    // pointer moving in such steps would go past the end without ever being equal to it. An end
    // before the start is just as unreachable, and its length is shown signed, as -4.
    bool reversed;
  } cases[] = {{6, 6, false}, {1, 1, false}, {4, -4, true}};
  for (const auto &c : cases) {
    Part p;
    const uint64_t start = p.host.target.ramBase() + 0x800;
    const uint64_t end = c.reversed ? start - c.length : start + c.length;
    ErrorInfo einfo{};
    str_copy_to_flash(HOST_BI_NONBOOT, kBlock, start, end, kBlockAddress, &einfo);
    char text[160];
    std::snprintf(text, sizeof text, TEXT_COPY_LENGTH, c.shown);
    EXPECT_EQ(einfo.id, DRIVER_ERROR_REQUEST);
    EXPECT_STREQ(einfo.text, text);
    // The range is checked before set-up and unlocking, so a refused call leaves the target as it
    // was.
    EXPECT_FALSE(p.host.touchedTarget());
  }
}

TEST(StrProgram, CopyIntoAProtectedSectorOrAStuckFlash) {
  {
    Part p;
    p.host.target.flash().setSectorLocked(NONBOOT_BANK, kBlock, true);
    p.host.bank(HOST_BI_NONBOOT).unlock_enabled = false;
    const uint64_t buffer = put_buffer(p.host, {0x1234, 0x5678});
    ErrorInfo einfo{};
    str_copy_to_flash(HOST_BI_NONBOOT, kBlock, buffer, buffer + 4, kBlockAddress, &einfo);
    EXPECT_EQ(einfo.id, DRIVER_ERROR_LOCKED);
    // Protection is dealt with before the agent starts, so a sector that stays locked never sees a
    // programming command.
    EXPECT_FALSE(p.host.called("target_run"));
  }
  {
    Part p;
    str_erase_block(HOST_BI_NONBOOT, kBlock, nullptr);
    // Switched on only after the erase, which would otherwise time out itself.
    p.host.target.flash().never_ready = true;
    // Slows the emulated core so that the time-out is used up after few instructions and the test
    // stays quick.
    p.host.instructions_per_ms = 1;
    const uint64_t buffer = put_buffer(p.host, {0x1234, 0x5678, 0x9ABC, 0xDEF0});
    ErrorInfo einfo{};
    str_copy_to_flash(HOST_BI_NONBOOT, kBlock, buffer, buffer + 8, kBlockAddress + 0x10, &einfo);
    EXPECT_EQ(einfo.id, DRIVER_ERROR_AGENT);
    // 0x84000 + 0x10: the agent is stuck at the very first group.
    EXPECT_STREQ(einfo.text, "The target agent stalled at flash address 0x00084010");
    EXPECT_EQ(p.host.target.breakpointCount(), 0u);
  }
}

// The agent runs for its time-out in wall-clock time on a core as fast as
// the emulator: a flash that stays busy for as many status reads as the
// erase poll allows still programs, and one that never gets ready is
// reported as a stall at the group it was programming.
TEST(StrProgram, CopyUnderTheAgentsTimeOut) {
  // The longest busy phase the erase poll can still survive: with N polls allowed, N - 1 answer
  // busy and the last one finds the flash ready.
  const uint32_t kMostBusyReads = STR_ERASE_MAX_POLLS - 1;
  for (uint32_t busy_reads : {0u, kMostBusyReads}) {
    SCOPED_TRACE(busy_reads);
    Part p(busy_reads);
    ErrorInfo einfo{};
    str_erase_block(HOST_BI_NONBOOT, kBlock, &einfo);
    // Without an erased sector the comparison of the copied words would mean nothing, so the test
    // stops here.
    ASSERT_EQ(einfo.id, 0) << einfo.text;
    const uint64_t buffer = put_buffer(p.host, {0x1111, 0x2222, 0x3333, 0x4444});
    str_copy_to_flash(HOST_BI_NONBOOT, kBlock, buffer, buffer + 8, kBlockAddress + 0x10, &einfo);
    EXPECT_EQ(einfo.id, 0) << einfo.text;
    EXPECT_EQ(p.flashWord(kBlockAddress + 0x10), 0x22221111u);
    EXPECT_EQ(p.flashWord(kBlockAddress + 0x14), 0x44443333u);
    EXPECT_EQ(p.host.last_run.timeout_ms, 20000);
  }
  Part p;
  str_erase_block(HOST_BI_NONBOOT, kBlock, nullptr);
  p.host.target.flash().never_ready = true;
  const uint64_t buffer = put_buffer(p.host, {0x1234, 0x5678, 0x9ABC, 0xDEF0});
  ErrorInfo einfo{};
  // The destination differs from the 0x10 used in the test before, which shows that the reported
  // address follows the copy: 0x84000 + 0x14 = 0x84014.
  str_copy_to_flash(HOST_BI_NONBOOT, kBlock, buffer, buffer + 8, kBlockAddress + 0x14, &einfo);
  EXPECT_EQ(einfo.id, DRIVER_ERROR_AGENT);
  EXPECT_STREQ(einfo.text, "The target agent stalled at flash address 0x00084014");
}

}  // namespace
}  // namespace drivertest
