// Every text the command-line host shows its user, in one place so that the
// tests can compare them exactly.
#pragma once

namespace strcli {

// Fills the first %s of CLI_TEXT_ERROR and CLI_TEXT_VERSION, and all four in CLI_TEXT_USAGE;
// helpText must pass it once for each of them.
constexpr const char *CLI_PROGRAM = "strflash-host";

// Help.
constexpr const char *CLI_TEXT_USAGE =
    "usage: %s --image FILE [options]\n"
    "       %s --make-sample FILE [SIZE]\n"
    "       %s --version [--library FILE]\n"
    "       %s --help\n\n"
    "Programs a raw binary image into the flash of a simulated STR part through the\n"
    "flash service library: detects the device, erases the blocks the image covers,\n"
    "programs them and checks each block's CRC against the image. A value may follow\n"
    "its option or be joined to it with '=' (--base=0x80000); numbers are decimal or\n"
    "hexadecimal after 0x.\n\n"
    "options:\n";
// The bounds and the default come as text, because numberText has already put them in decimal or
// hexadecimal as the option's row asks.
constexpr const char *CLI_TEXT_HELP_RANGE = "(%s to %s, default %s)";
// These numbers repeat CLI_EXIT_OK, CLI_EXIT_FAILED and CLI_EXIT_USAGE and must change with them.
// helpText appends the text without formatting it, so a percent sign here would be printed as it
// stands.
constexpr const char *CLI_TEXT_HELP_EXIT =
    "\nexit status:\n"
    "  0  done: the image was programmed and every block it covers matches it\n"
    "     (or the sample, the versions or this text was written)\n"
    "  1  the flash service library, the service or the simulated target failed,\n"
    "     or the output could not be written\n"
    "  2  nothing was programmed: the command line was wrong, or the image or the\n"
    "     sample file it names cannot be used\n";

// Usage errors.
constexpr const char *CLI_TEXT_UNKNOWN_OPTION = "unknown option %s";
constexpr const char *CLI_TEXT_UNEXPECTED_ARGUMENT = "unexpected argument %s";
constexpr const char *CLI_TEXT_GIVEN_TWICE = "%s is given twice; give it once";
constexpr const char *CLI_TEXT_TAKES_NO_VALUE = "%s takes no value";
constexpr const char *CLI_TEXT_MISSING_VALUE = "%s needs a value (%s)";
constexpr const char *CLI_TEXT_BAD_NUMBER = "%s: %s is not a number";
// The bounds are decimal even for options whose help shows hexadecimal: --boot-base 0x04000000 is
// answered with 0 to 67108863.
constexpr const char *CLI_TEXT_OUT_OF_RANGE = "%s: %s is out of range (%llu to %llu)";
// Follows CLI_TEXT_OUT_OF_RANGE after a colon, so it has to read as the end of that sentence.
constexpr const char *CLI_TEXT_BUSY_READS_LIMIT = "with more, the programming agent stalls before its time-out";
constexpr const char *CLI_TEXT_NO_IMAGE = "no image: give --image FILE, or --make-sample FILE to write one";
constexpr const char *CLI_TEXT_SAMPLE_AND_IMAGE =
    "--make-sample writes an image and programs nothing; give it without --image";
// Takes the option name, the base and the bank size: with a 32 KB bank, --nonboot-base 0x81000 is
// reported as no multiple of 0x8000.
constexpr const char *CLI_TEXT_BANK_BASE_ALIGN = "%s 0x%llx is not a multiple of its bank size (0x%llx)";
constexpr const char *CLI_TEXT_BANKS_OVERLAP = "the boot bank and the non-boot bank overlap";
// The second %s names the bank as boot or non-boot, the last one by its role as larger or smaller.
// Boot code 0 beside a 32 KB non-boot bank reports 32 KB against the 64 KB sectors of the larger
// bank.
constexpr const char *CLI_TEXT_BANK_WITHOUT_BLOCKS =
    "%s %llu makes the %s bank %llu KB, smaller than the %llu KB sectors the driver divides the %s bank into: "
    "it would have no block to program";
constexpr const char *CLI_TEXT_TRY_HELP = "try --help";

// Files.
constexpr const char *CLI_TEXT_READ_FAILED = "cannot read image %s: %s";
constexpr const char *CLI_TEXT_EMPTY_IMAGE = "image %s is empty";
constexpr const char *CLI_TEXT_IMAGE_TOO_LARGE = "image %s is larger than any flash this target has";
// The path fills the first and the last %s, so that the text ends in an objcopy command for this
// very file; the format's name and its objcopy options come between.
constexpr const char *CLI_TEXT_NOT_RAW =
    "image %s looks like %s, not a raw binary, and would be programmed as its file bytes; "
    "make a raw binary of it first: objcopy %s %s image.bin";
constexpr const char *CLI_TEXT_WRITE_FAILED = "cannot write sample image %s: %s";
// Ends its own line because it is printed directly; the error texts leave that to CLI_TEXT_ERROR.
constexpr const char *CLI_TEXT_SAMPLE_WRITTEN = "wrote sample image %s (%s)\n";

constexpr const char *CLI_TEXT_OUTPUT_FAILED = "cannot write to standard output: %s";

// Versions.
constexpr const char *CLI_TEXT_VERSION = "%s %s\n";
constexpr const char *CLI_TEXT_LIBRARY_VERSION = "library %s %s\n";
constexpr const char *CLI_TEXT_NO_VERSION = "cannot tell the version of the flash service library %s: %s";
constexpr const char *CLI_TEXT_NO_BANNER = "it holds no version banner";

// Starting the service.
constexpr const char *CLI_TEXT_NO_LIBRARY = "cannot load the flash service library %s: %s";
constexpr const char *CLI_TEXT_NO_LIBRARY_GIVEN = "this build has no flash service library: give --library FILE";
constexpr const char *CLI_TEXT_NO_TARGET = "the simulated target could not be set up";
constexpr const char *CLI_TEXT_INIT_FAILED = "the flash service did not start";
constexpr const char *CLI_TEXT_NEGOTIATE_FAILED = "the flash service did not negotiate its message group";

// Programming and checking.
constexpr const char *CLI_TEXT_OUTSIDE_FLASH =
    "the image (0x%08llx to 0x%08llx) does not lie inside the flash banks (%s)";
// locate joins one of these for each bank and puts them into CLI_TEXT_OUTSIDE_FLASH. The second
// address is the bank's last byte, so 512 KB at 0 ends at 0x0007ffff.
constexpr const char *CLI_TEXT_BANK_RANGE = "bank %d: 0x%08llx to 0x%08llx";
constexpr const char *CLI_TEXT_NO_REPLY = "no reply to %s";
constexpr const char *CLI_TEXT_DETECT_FAILED = "detect failed: no STR flash found at 0x%08llx";
// Also the answer when the blocks leave a gap: the address is the first image byte that no listed
// block holds.
constexpr const char *CLI_TEXT_NO_BLOCKS = "detect described no blocks in the bank at 0x%08llx";
constexpr const char *CLI_TEXT_REQUEST_FAILED = "%s of block %d failed: %s";
// Takes the place of the driver's text in the last %s of CLI_TEXT_REQUEST_FAILED.
constexpr const char *CLI_TEXT_ERROR_ID = "error %d";  // a failure the driver gave no text for
constexpr const char *CLI_TEXT_NOTHING_TO_PROGRAM = "the image is empty";
constexpr const char *CLI_TEXT_BUFFER_FAILED = "cannot place the image in target RAM at 0x%08llx";
constexpr const char *CLI_TEXT_CRC_MISMATCH = "block %d at 0x%08llx: CRC 0x%08x on the target, 0x%08x in the image";

// Progress.
constexpr const char *CLI_TEXT_BANK = "bank %d: STR flash at 0x%08llx, %u KB in %s\n";
constexpr const char *CLI_TEXT_PLAN = "image %s: %s at 0x%08llx to 0x%08llx, %s\n";
constexpr const char *CLI_TEXT_PARTLY_COVERED =
    "note: block %d of %d (bank %d block %d, 0x%08llx to 0x%08llx) also holds %s outside the image; "
    "erasing it clears them\n";
constexpr const char *CLI_TEXT_BLOCK = "block %d of %d: bank %d block %d at 0x%08llx, %u KB, %s";
// %-11s pads the step to 11 characters, the length of "programming", so the figures behind it stay
// in place as the steps change.
constexpr const char *CLI_TEXT_LIVE =
    "[%s] block %d of %d (bank %d block %d) %-11s %.1f of %.1f KiB, %.1f KiB/s, %.1f s";
constexpr const char *CLI_TEXT_STEP_ERASE = "erasing";
constexpr const char *CLI_TEXT_STEP_PROGRAM = "programming";
constexpr const char *CLI_TEXT_STEP_VERIFY = "checking";
constexpr const char *CLI_TEXT_STEP_DONE = "done";
constexpr const char *CLI_TEXT_STEP_FAILED = "%s failed";
constexpr const char *CLI_TEXT_BLOCK_OK = "crc 0x%08x ok";
constexpr const char *CLI_TEXT_DONE =
    "programmed and verified %s in %s in %.2f s (%.1f KiB/s), %llu host calls\n";
constexpr const char *CLI_TEXT_ERROR = "%s: error: %s\n";

}  // namespace strcli
