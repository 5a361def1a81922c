/*
 * Programs an image into the simulated flash through requests to the flash service and checks the
 * result. Job first works out what it can before changing any flash: locate splits the image over
 * the banks, and detect lists the blocks it covers. Then block takes them one by one through
 * erase, program and verify, and the first failure ends the job. A failure is recorded by fail,
 * which keeps the text in result_ and returns false, and that false travels up to run. The steps
 * of a block share one BlockStatus, which they update and show to the observer.
 */
#include "cli/flash_job.h"

#include <algorithm>
#include <iterator>
#include <memory>

#include "cli/cli_texts.h"
#include "cli/text_format.h"
#include "services/flash/str/crc32.h"
#include "shared/gen_mem.h"

namespace strcli {

namespace {

using strhost::DebuggerHost;
using strhost::HostTarget;

// program rounds the image out with this byte and expectedCrc fills with it; the two must agree,
// or a correctly programmed block would fail its check.
constexpr uint8_t kErased = 0xFF;

unsigned long long ull(uint64_t v) { return static_cast<unsigned long long>(v); }

// The part of the image that one bank holds.
struct BankSpan {
  int bank;
  uint64_t begin, end;
};

// One block the image covers and the image bytes that go into it.
struct BlockPlan {
  int bank;
  int32_t block;
  uint64_t address;
  uint32_t bytes;
  uint64_t begin, end;  // flash addresses of the image's bytes in it
};

// id 0 means success; text may be empty even for a failure, and blockRequest then shows the id.
struct Einfo {
  int32_t id = 0;
  std::string text;
};

// saved ties the close to the open, so that fields outside einfo, such as crc, can be read from
// the reply afterwards. The string is copied before gen_free releases it, and a null one leaves
// text empty.
Einfo readEinfo(STPMessage &reply) {
  Einfo e;
  const char *saved = nullptr;
  reply.openAsciiStruct(&saved, "einfo");
  e.id = reply.getAsciiInt32("id");
  char *text = reply.getAsciiString("str");
  if (text) e.text = text;
  gen_free(text);
  reply.closeAsciiStruct(saved);
  return e;
}

void putAddress(STPMessage &m, const char *name, uint64_t address) {
  m.beginAsciiStruct(name);
  m.putAsciiHex64Item(address);
  m.endAsciiStruct();
}

// Good for one run, since result_ and bytes_done_ are not reset. It keeps references to the
// session and the image, which must outlive it, and observer_ may point at its own quiet_, so a
// copy would point into the original.
class Job {
 public:
  Job(FlashSession &session, uint64_t base, const std::vector<uint8_t> &image, JobObserver *observer)
      : session_(session),
        host_(session.host()),
        target_(session.target()),
        base_(base),
        end_(base + image.size()),
        image_(image),
        observer_(observer ? observer : &quiet_) {}

  JobResult run() {
    std::vector<BankSpan> spans;
    std::vector<BlockPlan> blocks;
    // Only this failure sets refused, which tells the caller that the image cannot go where it was
    // asked to and that no request was sent.
    if (!locate(&spans)) {
      result_.refused = true;
      return result_;
    }
    if (detect(spans, &blocks)) {
      result_.blocks = int32_t(blocks.size());
      observer_->planned(base_, image_.size(), result_.blocks);
      // The warnings come before the first erase. An image of 100 bytes in a 64 KB block leaves
      // 65536 - 100 = 65436 bytes outside it.
      for (size_t i = 0; i < blocks.size(); ++i) {
        const BlockPlan &b = blocks[i];
        const uint64_t outside = b.bytes - (b.end - b.begin);
        if (outside > 0) observer_->partlyCovered(blockStatus(b, int32_t(i)), outside);
      }
      bool ok = true;
      for (size_t i = 0; i < blocks.size() && ok; ++i) ok = block(blocks[i], int32_t(i));
      result_.ok = ok;
    }
    if (result_.ok) result_.bytes = image_.size();
    return result_;
  }

 private:
  bool fail(const std::string &text) {
    result_.error = text;
    return false;
  }

  // Sends one request and passes on what the library logged meanwhile.
  std::unique_ptr<STPMessage> request(const char *name, const strhost::FieldWriter &fields) {
    std::unique_ptr<STPMessage> reply = host_.request(name, fields);
    result_.host_calls += host_.answered.size();
    host_.answered.clear();
    if (session_.logs()) {
      std::vector<strhost::LoggedText> &texts = strhost::ServiceLibrary::loggedTexts();
      for (const strhost::LoggedText &t : texts) observer_->traffic(t.text);
      texts.clear();
    }
    if (!reply) fail(text_format(CLI_TEXT_NO_REPLY, name));
    return reply;
  }

  // A block request answered with its einfo; false (and the job's error)
  // when there was no answer or the driver reported a failure.
  bool blockRequest(const char *name, const char *action, int32_t block, const strhost::FieldWriter &fields,
                    std::unique_ptr<STPMessage> *reply_out = nullptr) {
    std::unique_ptr<STPMessage> reply = request(name, fields);
    if (!reply) return false;
    const Einfo e = readEinfo(*reply);
    if (e.id != 0)
      return fail(text_format(CLI_TEXT_REQUEST_FAILED, action, block,
                         e.text.empty() ? text_format(CLI_TEXT_ERROR_ID, e.id).c_str() : e.text.c_str()));
    if (reply_out) *reply_out = std::move(reply);
    return true;
  }

  // Splits the image over the banks; all of it must lie in flash.
  bool locate(std::vector<BankSpan> *spans) {
    // An empty image would pass the coverage test below with 0 == 0, so it is refused here.
    if (image_.empty()) return fail(CLI_TEXT_NOTHING_TO_PROGRAM);
    strsim::StrFlashModel &flash = target_.sim().flash();
    uint64_t covered = 0;
    std::string banks;  // where the image may go, for the refusal
    for (int bank = 0; bank < strhost::HOST_BANKS; ++bank) {
      const uint64_t lo = flash.bankBase(bank), hi = lo + flash.bankBytes(bank);
      banks += (bank ? ", " : "") + text_format(CLI_TEXT_BANK_RANGE, bank, ull(lo), ull(hi - 1));
      // Cuts the image to this bank. An image from 0x7F000 to 0x81000 over banks that meet at
      // 0x80000 gives two spans of 0x1000 bytes, and covered reaches the full 0x2000. A byte
      // outside the banks leaves covered short; this relies on banks that do not overlap.
      const uint64_t begin = std::max(lo, base_), end = std::min(hi, end_);
      if (begin >= end) continue;
      spans->push_back({bank, begin, end});
      covered += end - begin;
    }
    if (covered != image_.size())
      return fail(text_format(CLI_TEXT_OUTSIDE_FLASH, ull(base_), ull(end_ - 1), banks.c_str()));
    std::sort(spans->begin(), spans->end(),
              [](const BankSpan &a, const BankSpan &b) { return a.begin < b.begin; });
    return true;
  }

  // Detects each bank the image touches and lists the blocks it covers, from
  // the geometry the driver gave the host.
  bool detect(const std::vector<BankSpan> &spans, std::vector<BlockPlan> *blocks) {
    for (const BankSpan &span : spans) {
      const uint64_t bi = target_.bankHandle(span.bank);
      std::unique_ptr<STPMessage> reply = request("detect", [&](STPMessage &m) {
        putAddress(m, "base", span.begin);
        m.putAsciiHex64("bi", bi);
        m.putAsciiString("option", nullptr);
      });
      if (!reply) return false;
      if (reply->getAsciiInt32("detected") == 0) return fail(text_format(CLI_TEXT_DETECT_FAILED, ull(span.begin)));
      strhost::HostBank &bank = *target_.bank(bi);
      const uint64_t bank_base = target_.bankBase(bank);
      const int32_t count = target_.blockCount(bank);
      observer_->bankDetected(span.bank, bank_base, target_.bankBytes(bank), count);
      uint64_t next = span.begin;  // first image address not yet in a block
      // Expects blocks in rising address order. For 64 KB blocks from 0 and a span from 0x12000 to
      // 0x25000, block 0 ends too early and is skipped, block 1 takes 0x12000 to 0x20000 and block
      // 2 the rest. A block that starts beyond next means a gap, and next then stays short of the
      // end.
      for (int32_t i = 0; i < count && next < span.end; ++i) {
        const strhost::HostBlock hb = target_.block(bank, i);
        const uint64_t lo = bank_base + hb.offset, hi = lo + hb.size;
        if (!hb.valid || hb.size == 0 || hi <= next || lo >= span.end) continue;
        if (lo > next) break;
        blocks->push_back({span.bank, i, lo, hb.size, next, std::min(hi, span.end)});
        next = std::min(hi, span.end);
      }
      if (next < span.end) return fail(text_format(CLI_TEXT_NO_BLOCKS, ull(next)));
    }
    return true;
  }

  void progress(BlockStatus &status, JobStep step) {
    status.step = step;
    observer_->blockProgress(status);
  }

  BlockStatus blockStatus(const BlockPlan &b, int32_t index) const {
    BlockStatus status;
    status.bank = b.bank;
    status.block = b.block;
    status.address = b.address;
    status.bytes = b.bytes;
    status.index = index;
    status.job_blocks = result_.blocks;
    status.job_bytes_done = bytes_done_;
    status.job_bytes = image_.size();
    return status;
  }

  bool block(const BlockPlan &b, int32_t index) {
    const uint64_t bi = target_.bankHandle(b.bank);
    // Programming goes in 4-byte groups; the bytes that round the image out
    // to whole groups stay erased.
    const uint64_t begin = b.begin & ~uint64_t(3), end = (b.end + 3) & ~uint64_t(3);
    const uint64_t ram = target_.sim().ramBase() + JOB_AGENT_AREA_BYTES;
    // The comparison keeps the unsigned subtraction from wrapping when RAM is no larger than the
    // agent's area, and the mask keeps the room in whole 4-byte groups.
    const uint32_t room = target_.sim().ramBytes() > JOB_AGENT_AREA_BYTES
                              ? (target_.sim().ramBytes() - JOB_AGENT_AREA_BYTES) & ~uint32_t(3)
                              : 0;
    const uint32_t chunk = std::min(JOB_CHUNK_BYTES, room);
    // A zero chunk would divide by zero below and never advance the loop in program.
    if (chunk == 0) return fail(text_format(CLI_TEXT_BUFFER_FAILED, ull(ram)));
    BlockStatus status = blockStatus(b, index);
    // One step each for erase and verify, plus the chunks rounded up: 40000 bytes in 32768-byte
    // chunks take 2, so 4 steps.
    status.steps_total = int(2 + (end - begin + chunk - 1) / chunk);

    bool ok = erase(bi, status) && program(bi, status, begin, end, ram, chunk) && verify(bi, status, b);
    if (ok) {
      status.step = JobStep::Done;
      status.steps_done = status.steps_total;
    }
    // Called on failure too, with step still at the one that failed.
    observer_->blockFinished(status, ok);
    return ok;
  }

  bool erase(uint64_t bi, BlockStatus &status) {
    progress(status, JobStep::Erase);
    if (!blockRequest("start_block_erase", "erase", status.block, [&](STPMessage &m) {
          m.putAsciiHex64("bi", bi);
          m.putAsciiHex32("block", uint32_t(status.block));
          m.putAsciiHex32("einfo_set", 1);
        }))
      return false;
    ++status.steps_done;
    return true;
  }

  bool program(uint64_t bi, BlockStatus &status, uint64_t begin, uint64_t end, uint64_t ram, uint32_t chunk) {
    std::vector<uint8_t> staged;
    // Each pass reuses the same target RAM, so a chunk must be answered for before the next is
    // written. For an image from 0x80001 to 0x80006, begin is 0x80000 and end 0x80008: staged gets
    // five image bytes from offset 1, and offsets 0, 6 and 7 stay 0xFF.
    for (uint64_t at = begin; at < end; at += chunk) {
      progress(status, JobStep::Program);
      const uint64_t n = std::min<uint64_t>(chunk, end - at);
      staged.assign(size_t(n), kErased);
      const uint64_t lo = std::max(at, base_), hi = std::min(at + n, end_);
      if (lo < hi) std::copy(image_.begin() + (lo - base_), image_.begin() + (hi - base_), staged.begin() + (lo - at));
      if (!target_.sim().writeArray8(ram, staged.data(), staged.size()))
        return fail(text_format(CLI_TEXT_BUFFER_FAILED, ull(ram)));
      if (!blockRequest("copy_to_flash", "programming", status.block, [&](STPMessage &m) {
            m.putAsciiHex64("bi", bi);
            m.putAsciiHex32("block", uint32_t(status.block));
            putAddress(m, "buf_start_addr", ram);
            putAddress(m, "buf_end_addr", ram + n);
            putAddress(m, "flash_start_addr", at);
            m.putAsciiHex32("einfo_set", 1);
          }))
        return false;
      ++status.steps_done;
      // Counts image bytes without the rounding, so the total ends at the image size.
      if (lo < hi) bytes_done_ += hi - lo;
      status.job_bytes_done = bytes_done_;
    }
    return true;
  }

  // The block must hold the image where it covers it and erased bytes elsewhere.
  uint32_t expectedCrc(const BlockPlan &b) const {
    uint8_t fill[256];
    std::fill(std::begin(fill), std::end(fill), kErased);
    uint32_t crc = 0xFFFFFFFF;
    auto erased = [&](uint64_t n) {
      while (n > 0) {
        const uint64_t k = std::min<uint64_t>(n, sizeof fill);
        crc = crc32_update(crc, fill, int32_t(k));
        n -= k;
      }
    };
    // Lead, image part and tail together make up b.bytes. An 8 KB block at 0x80000 with the image
    // from 0x80001 to 0x80006 takes 1, 5 and 8186 bytes.
    erased(b.begin - b.address);
    crc = crc32_update(crc, image_.data() + (b.begin - base_), int32_t(b.end - b.begin));
    erased(b.address + b.bytes - b.end);
    return ~crc;
  }

  bool verify(uint64_t bi, BlockStatus &status, const BlockPlan &b) {
    progress(status, JobStep::Verify);
    std::unique_ptr<STPMessage> reply;
    if (!blockRequest("block_crc", "checking", status.block,
                      [&](STPMessage &m) {
                        m.putAsciiHex64("bi", bi);
                        m.putAsciiHex32("block", uint32_t(status.block));
                        m.putAsciiHex32("einfo_set", 1);
                      },
                      &reply))
      return false;
    // Read as 64 bits because a CRC above 0x7FFFFFFF does not fit a signed 32-bit value.
    status.crc = uint32_t(reply->getAsciiInt64("crc"));
    const uint32_t expected = expectedCrc(b);
    if (status.crc != expected)
      return fail(text_format(CLI_TEXT_CRC_MISMATCH, status.block, ull(status.address), status.crc, expected));
    ++status.steps_done;
    return true;
  }

  FlashSession &session_;
  DebuggerHost &host_;
  HostTarget &target_;
  const uint64_t base_, end_;
  const std::vector<uint8_t> &image_;
  JobObserver quiet_;
  JobObserver *observer_;
  JobResult result_;
  uint64_t bytes_done_ = 0;  // image bytes programmed so far
};

}  // namespace

JobResult programAndVerify(FlashSession &session, uint64_t base, const std::vector<uint8_t> &image,
                           JobObserver *observer) {
  // crc32_update in expectedCrc needs the table, so it is built before the job runs.
  crc32_build_table();
  return Job(session, base, image, observer).run();
}

}  // namespace strcli
