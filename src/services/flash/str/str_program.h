// STR flash driver, second half: the synchronous sector erase with its
// bounded ready poll, and programming a flash range from a buffer in target
// RAM through the Thumb programming agent.
#pragma once

#include <cstdint>

#include "services/flash/host/host_plain.h"

// Status reads an erase waits for the ready bit before it gives up. A sector
// erase of these parts takes about a second; at the speed of a debug link
// this allows well over ten seconds.
constexpr int32_t STR_ERASE_MAX_POLLS = 100000;

// Erases one sector and waits until it is done; the bank reads its array
// again afterwards.
void str_erase_block(uint64_t bi, int32_t block, ErrorInfo *einfo);

// True when the block's status shows ready, or when the status read failed
// (so that a poll ends).
bool str_flash_ready(uint64_t bi, int32_t block, ErrorInfo *einfo);

// Programs [flash_start, flash_start + buffer_end - buffer_start) from the
// target RAM buffer. The length must be a whole number of 4-byte groups.
void str_copy_to_flash(uint64_t bi, int32_t block, uint64_t buffer_start, uint64_t buffer_end, uint64_t flash_start,
                       ErrorInfo *einfo);

// Writes the read-array command to the block's address (no error record).
void str_read_array_mode(uint64_t bi, int32_t block);
