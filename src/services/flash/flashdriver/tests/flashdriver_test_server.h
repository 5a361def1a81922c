// A FlashDriver endpoint for the tests of this folder: each handler writes
// down how it was called and answers with fixed outputs, and the logs keep
// every text they were given.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "services/flash/flashdriver/flashdriver_server_impl.h"
#include "shared/gen_mem.h"
#include "shared/stp_transport/stp_log.h"

// Lets a test see what reached the server and what was logged. The server template turns each
// handler call into one line of text in call, then fills the outputs with constants; the private
// helpers make 64-bit values, null strings and arrays printable for record. Since every handler
// overwrites call, a test has to compare it before sending the next request, while the log appends
// to texts and keeps the order of the writes.
struct CapturingLog : STPLog {
  void writeText(const char *text) override { texts.push_back(text); }
  std::vector<std::string> texts;
};

// Base has to declare all of these handlers as virtual with the same signatures, or the overrides
// do not compile. Its constructors are inherited, so a recording server is built exactly as its
// Base is.
template <class Base>
class RecordingServerOf : public Base {
 public:
  using Base::Base;
  // Line of the latest handler call; empty until the first one arrives.
  std::string call;

  void msg_detect(gadr base, uint64_t bi, uint8_t *detected, uint8_t *algorithms_selected, uint8_t *geometry_selected,
                  const char *option) override {
    // The address is printed as high:low in unpadded hexadecimal, so high 0 and low 0x1000 read
    // "base=0:1000".
    record("detect base=%x:%x bi=%llx option=%s", base.high, base.low, ull(bi), text(option));
    *detected = 7;  // any non-zero value answers 1
    *algorithms_selected = 0;
    *geometry_selected = 1;
  }
  void msg_get_detect_rank(int32_t *rank) override {
    record("get_detect_rank");
    *rank = 3;
  }
  void msg_start_block_erase(uint64_t bi, int32_t block, bool einfo_set, FlashEInfo *einfo) override {
    record("start_block_erase bi=%llx block=%d einfo_set=%d", ull(bi), block, einfo_set);
    // einfo is filled whatever einfo_set says, so it has to point to a real struct even when the
    // flag is false.
    fail(einfo, 2, "locked");
  }
  void msg_block_erase_done(uint64_t bi, int32_t block, bool einfo_set, FlashEInfo *einfo, uint8_t *done) override {
    record("block_erase_done bi=%llx block=%d einfo_set=%d", ull(bi), block, einfo_set);
    fail(einfo, 5, "Unimplemented driver function");
    *done = 0;
  }
  void msg_copy_to_flash(uint64_t bi, int32_t block, gadr buf_start_addr, gadr buf_end_addr, gadr flash_start_addr,
                         bool einfo_set, FlashEInfo *) override {
    // Just the low halves of the three addresses are recorded; a difference in a high half does
    // not show in call.
    record("copy_to_flash bi=%llx block=%d %x %x %x einfo_set=%d", ull(bi), block, buf_start_addr.low,
           buf_end_addr.low, flash_start_addr.low, einfo_set);
  }
  void msg_program_direct(uint64_t bi, int32_t block, const FlashArray8 *buffer, gadr start_addr, bool einfo_set,
                          FlashEInfo *) override {
    // The temporary string from bytes lives until the end of this statement, which keeps its c_str
    // pointer valid while record formats it.
    record("program_direct bi=%llx block=%d buffer=%s start=%x einfo_set=%d", ull(bi), block, bytes(buffer).c_str(),
           start_addr.low, einfo_set);
  }
  void msg_verify(uint64_t bi, int32_t block, const FlashArray8 *buffer, bool einfo_set, FlashEInfo *,
                  uint8_t *good) override {
    record("verify bi=%llx block=%d buffer=%s einfo_set=%d", ull(bi), block, bytes(buffer).c_str(), einfo_set);
    *good = 1;
  }
  void msg_reset(uint64_t bi, int32_t block, bool einfo_set, FlashEInfo *) override {
    record("reset bi=%llx block=%d einfo_set=%d", ull(bi), block, einfo_set);
  }
  void msg_asynchronous_erase(uint64_t bi, uint8_t *async) override {
    record("asynchronous_erase bi=%llx", ull(bi));
    *async = 0;
  }
  void msg_driver_valid(uint64_t bi, const FlashArray32 *arch_info, uint8_t *valid, char **err_msg) override {
    std::string words;
    // Every word is followed by a semicolon: the words 1 and 2 give "arch_info=2:1;2;", and an
    // empty array gives "arch_info=0:".
    for (int32_t i = 0; i < arch_info->count; ++i) words += std::to_string(arch_info->data[i]) + ";";
    record("driver_valid bi=%llx arch_info=%d:%s", ull(bi), arch_info->count, words.c_str());
    *valid = 1;
    *err_msg = gen_strdup("fine");
  }
  void msg_get_flash_type(uint64_t bi, int32_t *ftype) override {
    record("get_flash_type bi=%llx", ull(bi));
    *ftype = 2;
  }
  void msg_driver_version(uint64_t bi, char **str, int32_t size, bool einfo_set, FlashEInfo *) override {
    // size is recorded but does not limit the text that is returned.
    record("driver_version bi=%llx size=%d einfo_set=%d", ull(bi), size, einfo_set);
    *str = gen_strdup("v1");
  }
  void msg_find_chip_in_db(uint64_t ti, int32_t bank, uint8_t *device_detected, bool algorithms_in, bool geometry_in,
                           uint8_t *algorithms_selected, uint8_t *geometry_selected, const char *userdir,
                           const char *sitedir, const char *sitedefaultdir) override {
    record("find_chip_in_db ti=%llx bank=%d in=%d,%d dirs=%s,%s,%s", ull(ti), bank, algorithms_in, geometry_in,
           text(userdir), text(sitedir), text(sitedefaultdir));
    *device_detected = 0;
    *algorithms_selected = 0;
    *geometry_selected = 0;
  }
  void msg_get_agent_size(uint64_t bi, int32_t *size) override {
    record("get_agent_size bi=%llx", ull(bi));
    *size = 0x400;
  }
  void msg_read_array(uint64_t bi, gadr address, int32_t size, FlashArray8 *data, bool einfo_set,
                      FlashEInfo *einfo) override {
    record("read_array bi=%llx address=%x size=%d einfo_set=%d", ull(bi), address.low, size, einfo_set);
    // count has to agree with the two bytes allocated and written below, because a reader of the
    // array goes by count.
    data->count = 2;
    data->data = static_cast<uint8_t *>(gen_alloc_hook(2, 1));
    data->data[0] = 0xaa;
    data->data[1] = 0x55;
    // Id 0 with an empty message makes fail store a null str instead of an allocated empty string.
    fail(einfo, 0, "");
  }
  void msg_block_crc(uint64_t bi, int32_t block, bool einfo_set, FlashEInfo *, uint64_t *crc) override {
    record("block_crc bi=%llx block=%d einfo_set=%d", ull(bi), block, einfo_set);
    *crc = 0x1234;
  }
  void msg_block_erased(uint64_t bi, int32_t block, bool einfo_set, FlashEInfo *, uint8_t *erased) override {
    record("block_erased bi=%llx block=%d einfo_set=%d", ull(bi), block, einfo_set);
    *erased = 1;
  }
  void msg_blank_map(uint64_t bi, int32_t block, int32_t page_bytes, FlashArray8 *, int32_t map_bytes,
                     bool einfo_set, FlashEInfo *) override {
    // The map array itself is left as the caller passed it; a test can check the sizes here but no
    // map content.
    record("blank_map bi=%llx block=%d page_bytes=%d map_bytes=%d einfo_set=%d", ull(bi), block, page_bytes,
           map_bytes, einfo_set);
  }

 private:
  // uint64_t can be unsigned long on some platforms, while %llx needs unsigned long long; the
  // conversion keeps the format check of record satisfied.
  static unsigned long long ull(uint64_t v) { return v; }
  static const char *text(const char *s) { return s ? s : "(null)"; }
  // Two bytes 1 and 255 give "2: 1 255"; count 0 with null data gives "0:null". Null data is
  // accepted only together with count 0, since the loop reads data for each counted element.
  static std::string bytes(const FlashArray8 *a) {
    std::string s = std::to_string(a->count) + (a->data ? ":" : ":null");
    for (int32_t i = 0; i < a->count; ++i) s += " " + std::to_string(a->data[i]);
    return s;
  }
  // str receives either a heap copy or null, never the literal itself.
  static void fail(FlashEInfo *einfo, int32_t id, const char *message) {
    einfo->id = id;
    einfo->str = *message ? gen_strdup(message) : nullptr;
  }
  // The format attribute counts the implicit this as argument 1, hence 2 for fmt and 3 for the
  // first value.
  void record(const char *fmt, ...) __attribute__((format(printf, 2, 3))) {
    char buffer[512];
    va_list args;
    va_start(args, fmt);
    // Text beyond 511 characters is cut and still terminated, so a very long array shows up
    // shortened in call.
    vsnprintf(buffer, sizeof buffer, fmt, args);
    va_end(args);
    call = buffer;
  }
};

using RecordingFlashServer = RecordingServerOf<FlashDriver_server_Impl>;
