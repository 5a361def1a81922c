// Target CPU identification: turns the host's free-form CPU string (and, for
// two cases, a register read) into the architecture and core variant codes
// that pick the flash agents, their register conventions and fault registers.
#pragma once

#include <cstdint>

// Architecture codes.
enum TargetArch : int32_t {
  TARGET_ARCH_MIPS = 0,
  TARGET_ARCH_POWERPC = 1,
  TARGET_ARCH_POWERPC_VLE = 2,
  TARGET_ARCH_COLDFIRE = 3,
  TARGET_ARCH_ARM = 4,
  TARGET_ARCH_BLACKFIN = 5,
  TARGET_ARCH_MAJOR_11 = 6,  // identifier major 0x11: no agent, no fault registers
  TARGET_ARCH_MIPS_2 = 7,    // second MIPS family; runs the MIPS agent
  TARGET_ARCH_AARCH64 = 8,
  TARGET_ARCH_UNKNOWN = 9,
};

// Core variant code meaning no particular variant; the identifier table
// produces 0 to 12 (never 3).
constexpr int32_t TARGET_VARIANT_NONE = 13;

// Capacity the CPU string is fetched into (at most 63 characters count).
constexpr int TARGET_CPU_STRING_BYTES = 64;

// Reads the named target register; 0 when the read is not answered.
typedef uint64_t (*TargetRegisterReader)(void *context, const char *name);

// 1 for '0' to '9', 'a' to 'f' and 'A' to 'F', else 0.
int is_hex_digit(int c);

// Identifies the CPU from its string: "id" followed by hexadecimal digits
// (optionally ",majNN" and ",minNN" overrides) is looked up in the identifier
// table, anything else is matched against the processor names. Registers
// "ID" (one ARM core) and "RAM_VLE" (PowerPC) are read through read_register.
// The arch code is always written; the variant code on every path but the
// empty string. Callers preset TARGET_ARCH_UNKNOWN and TARGET_VARIANT_NONE.
void identify_target_cpu_string(const char *cpu_string, TargetRegisterReader read_register, void *context,
                                int32_t *arch, int32_t *variant);

// The same for the target behind the handle: its CPU string and registers
// come from the host (registers read without an error record).
void identify_target_cpu(uint64_t ti, int32_t *arch, int32_t *variant);
