// Every text the command-line host shows its user, in one place so that the
// tests can compare them exactly.
#pragma once

namespace strcli {

constexpr const char *CLI_PROGRAM = "strflash-host";

// Usage errors.
constexpr const char *CLI_TEXT_UNKNOWN_OPTION = "unknown option %s";
constexpr const char *CLI_TEXT_UNEXPECTED_ARGUMENT = "unexpected argument %s";
constexpr const char *CLI_TEXT_MISSING_VALUE = "%s needs a value (%s)";
constexpr const char *CLI_TEXT_BAD_NUMBER = "%s: %s is not a number";
constexpr const char *CLI_TEXT_OUT_OF_RANGE = "%s: %s is out of range (%llu to %llu)";
constexpr const char *CLI_TEXT_NO_IMAGE = "no image: give --image FILE, or --make-sample FILE to write one";
constexpr const char *CLI_TEXT_SAMPLE_AND_IMAGE = "--make-sample writes an image and programs nothing; give it without --image";
constexpr const char *CLI_TEXT_BANK_BASE_ALIGN = "%s 0x%llx is not a multiple of its bank size (0x%llx)";
constexpr const char *CLI_TEXT_BANKS_OVERLAP = "the boot bank and the non-boot bank overlap";
constexpr const char *CLI_TEXT_TRY_HELP = "try --help";

// Files.
constexpr const char *CLI_TEXT_READ_FAILED = "cannot read image %s";
constexpr const char *CLI_TEXT_EMPTY_IMAGE = "image %s is empty";
constexpr const char *CLI_TEXT_IMAGE_TOO_LARGE = "image %s is larger than any flash this target has";
constexpr const char *CLI_TEXT_WRITE_FAILED = "cannot write sample image %s";
constexpr const char *CLI_TEXT_SAMPLE_WRITTEN = "wrote sample image %s (%u bytes)\n";

// Starting the service.
constexpr const char *CLI_TEXT_NO_LIBRARY = "cannot load the flash service library %s: %s";
constexpr const char *CLI_TEXT_NO_LIBRARY_GIVEN = "this build has no flash service library: give --library FILE";
constexpr const char *CLI_TEXT_NO_TARGET = "the simulated target could not be set up";
constexpr const char *CLI_TEXT_INIT_FAILED = "the flash service did not start";
constexpr const char *CLI_TEXT_NEGOTIATE_FAILED = "the flash service did not negotiate its message group";

// Programming and checking.
constexpr const char *CLI_TEXT_OUTSIDE_FLASH = "the image (0x%08llx to 0x%08llx) does not lie inside the flash banks";
constexpr const char *CLI_TEXT_NO_REPLY = "no reply to %s";
constexpr const char *CLI_TEXT_DETECT_FAILED = "detect failed: no STR flash found at 0x%08llx";
constexpr const char *CLI_TEXT_NO_BLOCKS = "detect described no blocks in the bank at 0x%08llx";
constexpr const char *CLI_TEXT_REQUEST_FAILED = "%s of block %d failed: %s";
constexpr const char *CLI_TEXT_ERROR_ID = "error %d";  // a failure the driver gave no text for
constexpr const char *CLI_TEXT_NOTHING_TO_PROGRAM = "the image is empty";
constexpr const char *CLI_TEXT_BUFFER_FAILED = "cannot place the image in target RAM at 0x%08llx";
constexpr const char *CLI_TEXT_CRC_MISMATCH = "block %d at 0x%08llx: CRC 0x%08x on the target, 0x%08x in the image";

// Progress.
constexpr const char *CLI_TEXT_BANK = "bank %d: STR flash at 0x%08llx, %u KB in %d blocks\n";
constexpr const char *CLI_TEXT_PLAN = "image %s: %u bytes at 0x%08llx to 0x%08llx, %d blocks\n";
constexpr const char *CLI_TEXT_BLOCK = "block %2d 0x%08llx %4u KB [%s] %s";
constexpr const char *CLI_TEXT_STEP_ERASE = "erasing";
constexpr const char *CLI_TEXT_STEP_PROGRAM = "programming";
constexpr const char *CLI_TEXT_STEP_VERIFY = "checking";
constexpr const char *CLI_TEXT_BLOCK_OK = "crc 0x%08x ok";
constexpr const char *CLI_TEXT_DONE =
    "programmed and verified %llu bytes in %d blocks (%llu host calls)\n";
constexpr const char *CLI_TEXT_ERROR = "%s: error: %s\n";

}  // namespace strcli
