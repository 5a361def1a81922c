// A FlashDriver server whose handlers do nothing, for programs that drive
// the request dispatcher on its own (benchmarks, fuzz targets): decoding,
// tracing and replies run as they do for the real driver, no host is called.
#pragma once

#include "services/flash/flashdriver/flashdriver_server_impl.h"

class IdleFlashServer : public FlashDriver_server_Impl {
 public:
  void msg_detect(gadr, uint64_t, uint8_t *, uint8_t *, uint8_t *, const char *) override {}
  void msg_get_detect_rank(int32_t *) override {}
  void msg_start_block_erase(uint64_t, int32_t, bool, FlashEInfo *) override {}
  void msg_block_erase_done(uint64_t, int32_t, bool, FlashEInfo *, uint8_t *) override {}
  void msg_copy_to_flash(uint64_t, int32_t, gadr, gadr, gadr, bool, FlashEInfo *) override {}
  void msg_program_direct(uint64_t, int32_t, const FlashArray8 *, gadr, bool, FlashEInfo *) override {}
  void msg_verify(uint64_t, int32_t, const FlashArray8 *, bool, FlashEInfo *, uint8_t *) override {}
  void msg_reset(uint64_t, int32_t, bool, FlashEInfo *) override {}
  void msg_asynchronous_erase(uint64_t, uint8_t *) override {}
  void msg_driver_valid(uint64_t, const FlashArray32 *, uint8_t *, char **) override {}
  void msg_get_flash_type(uint64_t, int32_t *) override {}
  void msg_driver_version(uint64_t, char **, int32_t, bool, FlashEInfo *) override {}
  void msg_find_chip_in_db(uint64_t, int32_t, uint8_t *, bool, bool, uint8_t *, uint8_t *, const char *,
                           const char *, const char *) override {}
  void msg_get_agent_size(uint64_t, int32_t *) override {}
  void msg_read_array(uint64_t, gadr, int32_t, FlashArray8 *, bool, FlashEInfo *) override {}
  void msg_block_crc(uint64_t, int32_t, bool, FlashEInfo *, uint64_t *) override {}
  void msg_block_erased(uint64_t, int32_t, bool, FlashEInfo *, uint8_t *) override {}
  void msg_blank_map(uint64_t, int32_t, int32_t, FlashArray8 *, int32_t, bool, FlashEInfo *) override {}
};
