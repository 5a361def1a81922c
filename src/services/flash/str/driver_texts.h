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

// Requests the driver answers without carrying them out.
constexpr char TEXT_UNIMPLEMENTED_BLOCK_ERASE_DONE[] = "Unimplemented driver function block erase done";
constexpr char TEXT_UNIMPLEMENTED_PROGRAM_DIRECT[] = "Unimplemented driver function program direct";
constexpr char TEXT_UNIMPLEMENTED_VERIFY[] = "Unimplemented driver function verify";
constexpr char TEXT_UNIMPLEMENTED_RESET[] = "Unimplemented driver function reset";
constexpr char TEXT_UNIMPLEMENTED_VERSION[] = "Unimplemented driver function version";
constexpr char TEXT_UNIMPLEMENTED_READ_ARRAY[] = "Unimplemented driver function read array";
constexpr char TEXT_UNIMPLEMENTED_BLOCK_ERASED[] = "Unimplemented driver function block_erased";
constexpr char TEXT_UNIMPLEMENTED_BLANK_MAP[] = "Unimplemented driver function blank_map";

// Agent runs.
constexpr char TEXT_AGENT_NO_WIDTH[] = "Assertion failure: instruction_bits == 0 in run_agent";
constexpr char TEXT_AGENT_EXCEPTION[] = "The target agent encountered a hardware exception";
constexpr char TEXT_AGENT_STALLED_AT[] = "The target agent stalled at flash address 0x%.8x";
constexpr char TEXT_AGENT_STALLED[] = "The target agent stalled";
