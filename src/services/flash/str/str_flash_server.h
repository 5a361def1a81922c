// STRFlash_Server: the flash driver of the STR family behind the FlashDriver
// requests, and STRFlash_ServiceFactory, the one factory of this library,
// which makes such a server on every connection to "strFlash_so".
#pragma once

#include <cstdint>

#include "services/flash/flashdriver/flashdriver_server.h"

// Connects the host's flash requests to the STR driver functions and supplies the factory that
// creates the server for a connection. A request reaches the matching msg_ override, which writes
// its answer through the pointer arguments; failures travel in the error record when einfo_set is
// true. The class has constants but no data members, so one instance carries nothing from request
// to request.
class STRFlash_Server : public FlashDriver_Server {
 public:
  STRFlash_Server(STPTransport *transport, int32_t localRN, int32_t remoteRN);
  ~STRFlash_Server() override {}

  // Nothing to release here, as the class holds no resources of its own.
  void connectionDown() override {}

  void msg_detect(gadr base, uint64_t bi, uint8_t *detected, uint8_t *algorithms_selected,
                  uint8_t *geometry_selected, const char *option) override;
  void msg_get_detect_rank(int32_t *rank) override;
  void msg_start_block_erase(uint64_t bi, int32_t block, bool einfo_set, FlashEInfo *einfo) override;
  // Leaves done unwritten and reports the request as unimplemented.
  void msg_block_erase_done(uint64_t bi, int32_t block, bool einfo_set, FlashEInfo *einfo, uint8_t *done) override;
  void msg_copy_to_flash(uint64_t bi, int32_t block, gadr buf_start_addr, gadr buf_end_addr, gadr flash_start_addr,
                         bool einfo_set, FlashEInfo *einfo) override;
  void msg_program_direct(uint64_t bi, int32_t block, const FlashArray8 *buffer, gadr start_addr, bool einfo_set,
                          FlashEInfo *einfo) override;
  void msg_verify(uint64_t bi, int32_t block, const FlashArray8 *buffer, bool einfo_set, FlashEInfo *einfo,
                  uint8_t *good) override;
  void msg_reset(uint64_t bi, int32_t block, bool einfo_set, FlashEInfo *einfo) override;
  void msg_asynchronous_erase(uint64_t bi, uint8_t *async) override;
  void msg_driver_valid(uint64_t bi, const FlashArray32 *arch_info, uint8_t *valid, char **err_msg) override;
  void msg_get_flash_type(uint64_t bi, int32_t *ftype) override;
  void msg_driver_version(uint64_t bi, char **str, int32_t size, bool einfo_set, FlashEInfo *einfo) override;
  // Has an empty body: the selections are made by msg_detect alone.
  void msg_find_chip_in_db(uint64_t ti, int32_t bank, uint8_t *device_detected, bool algorithms_in,
                           bool geometry_in, uint8_t *algorithms_selected, uint8_t *geometry_selected,
                           const char *userdir, const char *sitedir, const char *sitedefaultdir) override;
  void msg_get_agent_size(uint64_t bi, int32_t *size) override;
  // The one unimplemented request that fills the record regardless of einfo_set.
  void msg_read_array(uint64_t bi, gadr address, int32_t size, FlashArray8 *data, bool einfo_set,
                      FlashEInfo *einfo) override;
  void msg_block_crc(uint64_t bi, int32_t block, bool einfo_set, FlashEInfo *einfo, uint64_t *crc) override;
  // Answers 0 for every block without reading the flash.
  void msg_block_erased(uint64_t bi, int32_t block, bool einfo_set, FlashEInfo *einfo, uint8_t *erased) override;
  void msg_blank_map(uint64_t bi, int32_t block, int32_t page_bytes, FlashArray8 *map, int32_t map_bytes,
                     bool einfo_set, FlashEInfo *einfo) override;

  // Fixed answers of the driver.
  static constexpr int32_t kDetectRank = 50;
  static constexpr int32_t kFlashType = 2;
  // Returned by msg_get_agent_size for any bank; the bank argument is ignored.
  static constexpr int32_t kAgentSize = 512;
};

class STRFlash_ServiceFactory : public ServiceFactory {
 public:
  // Registers under kStrFlashServiceName, whose value depends on whether the library is built as a
  // shared object.
  STRFlash_ServiceFactory();
  ~STRFlash_ServiceFactory() override {}

  STPSpecClass *create(STPTransport *transport, int32_t localRN, int32_t remoteRN) override;
};

// The name a host asks for.
constexpr const char *kStrFlashServiceName = isSharedObject ? "strFlash_so" : "strFlash";
