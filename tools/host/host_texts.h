// Texts the test host puts into the einfo records of failed host calls, and
// the error id it uses for all of them.
#pragma once

#include <cstdint>

namespace strhost {

constexpr int32_t HOST_ERROR_ID = 1;

constexpr const char *HOST_TEXT_UNKNOWN_TARGET = "unknown target handle";
constexpr const char *HOST_TEXT_READ_FAILED = "target memory read failed";
constexpr const char *HOST_TEXT_WRITE_FAILED = "target memory write failed";
constexpr const char *HOST_TEXT_BAD_WIDTH = "access width must be 8, 16 or 32 bits";
constexpr const char *HOST_TEXT_BAD_SIZE = "read size out of range";
constexpr const char *HOST_TEXT_NO_REGISTER = "no such register";
constexpr const char *HOST_TEXT_BP_REFUSED = "breakpoint refused";
constexpr const char *HOST_TEXT_RUN_FAILED = "the target did not run";

}  // namespace strhost
