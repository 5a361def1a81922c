// Texts of the flash driver that reach the host in its error records, in
// one place so that tests compare them exactly.
#pragma once

// Sector protection.
constexpr char TEXT_BLOCK_LOCKED[] = "Block %d locked";
constexpr char TEXT_UNLOCK_FAILED[] = "Unable to unlock block %d";

// Erase and programming.
constexpr char TEXT_ERASE_TIMEOUT[] = "Erase of block %d not finished after %d status reads";
constexpr char TEXT_COPY_LENGTH[] =
    "Buffer of %lld bytes cannot be programmed: its length must be a whole number of 4-byte groups";

// Agent runs.
constexpr char TEXT_AGENT_NO_WIDTH[] = "Assertion failure: instruction_bits == 0 in run_agent";
constexpr char TEXT_AGENT_EXCEPTION[] = "The target agent encountered a hardware exception";
constexpr char TEXT_AGENT_STALLED_AT[] = "The target agent stalled at flash address 0x%.8x";
constexpr char TEXT_AGENT_STALLED[] = "The target agent stalled";
