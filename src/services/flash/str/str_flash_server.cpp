/*
 * Answers the flash requests of a host for STR parts. Detection, erase, programming and block
 * checksum are passed on to the driver functions; the remaining handlers give a fixed answer, do
 * nothing or report the request as unimplemented. The three handlers that take an error record and
 * do real work build a StrHandlerFrame first and pass its record on. The server adds no state of
 * its own, so what one request leaves for the next is held in the host or the target.
 */
#include "services/flash/str/str_flash_server.h"

#include "services/flash/str/block_crc.h"
#include "services/flash/str/driver_error.h"
#include "services/flash/str/driver_texts.h"
#include "services/flash/str/str_detect.h"
#include "services/flash/str/str_handler_frame.h"
#include "services/flash/str/str_program.h"
#include "shared/gen_mem.h"

namespace {

// The error record of a request the driver does not carry out; the text is
// the dispatcher's to release.
void reportUnimplemented(FlashEInfo *einfo, const char *text) {
  // Also protects msg_read_array, which calls this without looking at its flag.
  if (!einfo) return;
  einfo->id = DRIVER_ERROR_UNIMPLEMENTED;
  // Copied because the dispatcher releases the text, which it could not do with a constant array.
  einfo->str = gen_strdup(text);
}

}  // namespace

STRFlash_Server::STRFlash_Server(STPTransport *transport, int32_t localRN, int32_t remoteRN)
    : FlashDriver_Server(transport, localRN, remoteRN) {}

// Detection has no error record: a failure of any kind answers detected 0.
void STRFlash_Server::msg_detect(gadr base, uint64_t bi, uint8_t *detected, uint8_t *algorithms_selected,
                                 uint8_t *geometry_selected, const char *option) {
  // A named local, so the scope lasts until the handler returns and covers the whole of
  // str_detect.
  CurrentFlashServerScope scope(this);
  *detected = str_detect(gadr_to_u64(&base), bi, algorithms_selected, geometry_selected, option) ? 1 : 0;
}

void STRFlash_Server::msg_start_block_erase(uint64_t bi, int32_t block, bool einfo_set, FlashEInfo *einfo) {
  // The frame supplies the record and so has to outlive the call that fills it; as a local it ends
  // only after str_erase_block has returned.
  StrHandlerFrame frame(this, einfo_set, einfo);
  str_erase_block(bi, block, frame.record());
}

void STRFlash_Server::msg_copy_to_flash(uint64_t bi, int32_t block, gadr buf_start_addr, gadr buf_end_addr,
                                        gadr flash_start_addr, bool einfo_set, FlashEInfo *einfo) {
  StrHandlerFrame frame(this, einfo_set, einfo);
  // The addresses arrive as gadr values and are converted to plain 64-bit integers here, since the
  // programming code works on integers.
  str_copy_to_flash(bi, block, gadr_to_u64(&buf_start_addr), gadr_to_u64(&buf_end_addr),
                    gadr_to_u64(&flash_start_addr), frame.record());
}

void STRFlash_Server::msg_block_crc(uint64_t bi, int32_t block, bool einfo_set, FlashEInfo *einfo, uint64_t *crc) {
  StrHandlerFrame frame(this, einfo_set, einfo);
  *crc = crc32_block(bi, block, frame.record());
}

void STRFlash_Server::msg_get_detect_rank(int32_t *rank) { *rank = kDetectRank; }

// Answering 0 goes with msg_block_erase_done, which offers no completion status to poll.
void STRFlash_Server::msg_asynchronous_erase(uint64_t, uint8_t *async) { *async = 0; }

// Accepts whatever arch-info the host passes without inspecting it, and leaves the message pointer
// unset.
void STRFlash_Server::msg_driver_valid(uint64_t, const FlashArray32 *, uint8_t *valid, char **) { *valid = 1; }

void STRFlash_Server::msg_get_flash_type(uint64_t, int32_t *ftype) { *ftype = kFlashType; }

void STRFlash_Server::msg_get_agent_size(uint64_t, int32_t *size) { *size = kAgentSize; }

// Writes none of its outputs, so the flags keep the values they came in with.
void STRFlash_Server::msg_find_chip_in_db(uint64_t, int32_t, uint8_t *, bool, bool, uint8_t *, uint8_t *,
                                          const char *, const char *, const char *) {}

// The done flag is not written; the error record is the only answer, and without one the request
// passes silently.
void STRFlash_Server::msg_block_erase_done(uint64_t, int32_t, bool einfo_set, FlashEInfo *einfo, uint8_t *) {
  if (einfo_set) reportUnimplemented(einfo, TEXT_UNIMPLEMENTED_BLOCK_ERASE_DONE);
}

void STRFlash_Server::msg_program_direct(uint64_t, int32_t, const FlashArray8 *, gadr, bool einfo_set,
                                         FlashEInfo *einfo) {
  if (einfo_set) reportUnimplemented(einfo, TEXT_UNIMPLEMENTED_PROGRAM_DIRECT);
}

void STRFlash_Server::msg_verify(uint64_t, int32_t, const FlashArray8 *, bool einfo_set, FlashEInfo *einfo,
                                 uint8_t *) {
  if (einfo_set) reportUnimplemented(einfo, TEXT_UNIMPLEMENTED_VERIFY);
}

void STRFlash_Server::msg_reset(uint64_t, int32_t, bool einfo_set, FlashEInfo *einfo) {
  if (einfo_set) reportUnimplemented(einfo, TEXT_UNIMPLEMENTED_RESET);
}

void STRFlash_Server::msg_driver_version(uint64_t, char **, int32_t, bool einfo_set, FlashEInfo *einfo) {
  if (einfo_set) reportUnimplemented(einfo, TEXT_UNIMPLEMENTED_VERSION);
}

// Answered as unimplemented even when the host asked for no error record:
// the empty data must not pass for a read of the device.
void STRFlash_Server::msg_read_array(uint64_t, gadr, int32_t, FlashArray8 *, bool, FlashEInfo *einfo) {
  reportUnimplemented(einfo, TEXT_UNIMPLEMENTED_READ_ARRAY);
}

// The flag is set to 0 even when no record was asked for, so that a block is never taken for blank
// on the strength of this answer.
void STRFlash_Server::msg_block_erased(uint64_t, int32_t, bool einfo_set, FlashEInfo *einfo, uint8_t *erased) {
  *erased = 0;
  if (einfo_set) reportUnimplemented(einfo, TEXT_UNIMPLEMENTED_BLOCK_ERASED);
}

void STRFlash_Server::msg_blank_map(uint64_t, int32_t, int32_t, FlashArray8 *, int32_t, bool einfo_set,
                                    FlashEInfo *einfo) {
  if (einfo_set) reportUnimplemented(einfo, TEXT_UNIMPLEMENTED_BLANK_MAP);
}

STRFlash_ServiceFactory::STRFlash_ServiceFactory() : ServiceFactory(kStrFlashServiceName, -1, true) {}

// Each call makes a new server and the factory keeps no pointer to it, so its lifetime is in the
// caller's hands.
STPSpecClass *STRFlash_ServiceFactory::create(STPTransport *transport, int32_t localRN, int32_t remoteRN) {
  return new STRFlash_Server(transport, localRN, remoteRN);
}
