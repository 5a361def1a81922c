// CRC-32 of one flash block: computed on the target by the CRC agent of its
// architecture when the block is large enough and the agent and its table
// fit in target RAM, otherwise by reading the block through the host.
#pragma once

#include <cstdint>

#include "services/flash/host/host_plain.h"

// Blocks up to this size are read through the host: the agent's set-up would
// move about as much over the debug link as the block itself.
constexpr uint32_t BLOCK_CRC_AGENT_MIN_BYTES = 2048;
// Largest piece read through the host in one call.
constexpr uint32_t BLOCK_CRC_READ_BYTES = 8192;
// The CRC table the agents read, placed behind the agent on a 4-byte boundary.
constexpr uint32_t BLOCK_CRC_TABLE_BYTES = 1024;

// CRC-32 of the block read through the host. A failed read ends it with the
// running (not complemented) value and the error in the record.
uint32_t crc32_block_on_host(uint64_t bi, int32_t block, ErrorInfo *einfo);

// CRC-32 of the block, by agent or through the host. A failed agent run
// answers 0 with the error in the record.
uint32_t crc32_block(uint64_t bi, int32_t block, ErrorInfo *einfo);
