// The command line of strflash-host: every option, its values and limits,
// the checks across options, and the numbers it reads.
#include "cli/cli_options.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace strcli {
namespace {

// One command line and its outcome. A row with an error leaves expect null, because the test moves
// on before calling it; a row that parses must have one, even if it changes a single field.
struct OptionCase {
  std::vector<const char *> args;  // after the program name
  const char *error;               // null: the line parses
  std::function<void(CliOptions &)> expect;  // changes from the defaults
};

// Errors are compared as whole texts, so a change of wording in the parser must be made here too.
// Limits are tested in pairs where it matters, the last value accepted and the first refused, such
// as 1000 and 1001 for --busy-reads.
const OptionCase kCases[] = {
    {{"--image", "a.bin"}, nullptr, [](CliOptions &o) { o.image = "a.bin"; }},
    {{"--image", "a.bin", "--base", "0x80000", "--busy-reads", "0", "--log"},
     nullptr,
     [](CliOptions &o) {
       o.image = "a.bin";
       o.base = 0x80000;
       // The lowest value allowed, and different from the default of 2, so the row shows that an
       // explicit 0 is kept.
       o.busy_reads = 0;
       o.log = true;
     }},
    {{"--image", "a.bin", "--boot-size-code", "6", "--nonboot-size-code", "4", "--nonboot-base", "0x200000"},
     nullptr,
     [](CliOptions &o) {
       o.image = "a.bin";
       o.boot_size_code = 6;
       o.nonboot_size_code = 4;
       // Boot code 6 makes a bank of 32 KB * 2^6 = 2 MB, which is 0x200000, so the non-boot bank
       // starts right behind it. At its default base it would overlap.
       o.nonboot_base = 0x200000;
     }},
    // The banks may swap places: a small boot bank above a large one.
    {{"--image", "a.bin", "--boot-base", "0x100000", "--nonboot-base", "0", "--nonboot-size-code", "7"},
     nullptr,
     [](CliOptions &o) {
       o.image = "a.bin";
       o.boot_base = 0x100000;
       o.nonboot_base = 0;
       // Non-boot code 7 makes 8 KB * 2^7 = 1 MB, so this bank ends at 0xFFFFF, directly below the
       // boot bank at 0x100000. Banks that only touch do not overlap.
       o.nonboot_size_code = 7;
     }},
    {{"--image=a.bin", "--base=0x80000", "--make-sample=s.bin"},
     "--make-sample writes an image and programs nothing; give it without --image", nullptr},
    {{"--image=a=b.bin", "--busy-reads=1000"}, nullptr,
     [](CliOptions &o) {
       // Only the first equals sign parts the option from its value; later ones belong to the
       // value.
       o.image = "a=b.bin";
       o.busy_reads = 1000;
     }},
    {{"--image", "a.bin", "--image", "b.bin"}, "--image is given twice; give it once", nullptr},
    {{"--log", "--image", "a.bin", "--log"}, "--log is given twice; give it once", nullptr},
    {{"-h", "--help"}, "--help is given twice; give it once", nullptr},
    {{"-h"}, nullptr, [](CliOptions &o) { o.help = true; }},
    {{"--version"}, nullptr, [](CliOptions &o) { o.version = true; }},
    {{"--version", "--library", "x.so"}, nullptr,
     [](CliOptions &o) {
       // Asking for the version lifts the demand for an image, and other options on the line are
       // still read.
       o.version = true;
       o.library = "x.so";
     }},
    {{"--help=1"}, "--help takes no value", nullptr},
    {{"-x"}, "unknown option -x", nullptr},
    {{"--base=", "--image", "a.bin"}, "--base needs a value (ADDR)", nullptr},
    {{"--image", "--base", "4"}, "--image needs a value (FILE)", nullptr},
    // Every geometry that leaves a bank without a block is refused.
    {{"--image", "a.bin", "--boot-size-code", "0", "--nonboot-size-code", "2", "--nonboot-base", "0x8000"},
     "--boot-size-code 0 makes the boot bank 32 KB, smaller than the 64 KB sectors the driver divides the larger bank "
     "into: it would have no block to program",
     nullptr},
    {{"--image", "a.bin", "--boot-size-code", "0", "--nonboot-size-code", "3", "--nonboot-base", "0x10000"}, nullptr,
     [](CliOptions &o) {
       o.image = "a.bin";
       o.boot_size_code = 0;
       // One code above the refused row before it, the non-boot bank grows from 32 KB to 64 KB and
       // becomes the larger bank, with exactly one 64 KB sector. The 32 KB boot bank is now the
       // smaller one and no longer has to hold a 64 KB sector.
       o.nonboot_size_code = 3;
       // The base must be a multiple of the bank's 64 KB, so the 0x8000 of the row before would be
       // refused here.
       o.nonboot_base = 0x10000;
     }},
    {{"--image", "a.bin", "--nonboot-size-code", "0"}, nullptr,
     [](CliOptions &o) {
       o.image = "a.bin";
       // The same 8 KB bank is refused in the next row beside a boot bank of code 5. Whether it
       // holds a block therefore depends on the size of the other bank as well as its own.
       o.nonboot_size_code = 0;
     }},
    {{"--image", "a.bin", "--boot-size-code", "5", "--nonboot-size-code", "0", "--nonboot-base", "0x100000"},
     "--nonboot-size-code 0 makes the non-boot bank 8 KB, smaller than the 16 KB sectors the driver divides the "
     "smaller bank into: it would have no block to program",
     nullptr},
    {{"--make-sample", "s.bin"}, nullptr, [](CliOptions &o) { o.sample = "s.bin"; }},
    {{"--make-sample", "s.bin", "64K"}, nullptr,
     [](CliOptions &o) {
       o.sample = "s.bin";
       // The size is an optional second word after the file name, and K multiplies it by 1024: 64
       // * 1024 = 65536.
       o.sample_bytes = 65536;
     }},
    {{"--make-sample", "s.bin", "0x10", "--log"}, nullptr,
     [](CliOptions &o) {
       o.sample = "s.bin";
       o.sample_bytes = 16;
       // The word after the size is read as an option again.
       o.log = true;
     }},
    {{"--make-sample", "s.bin", "16M"}, nullptr,
     [](CliOptions &o) {
       o.sample = "s.bin";
       // 16777216 bytes, the largest sample allowed; 17M is refused further down.
       o.sample_bytes = 16 * 1024 * 1024;
     }},
    {{"--help"}, nullptr, [](CliOptions &o) { o.help = true; }},
    {{"--help", "--bogus"}, "unknown option --bogus", nullptr},
    {{"--image", "a.bin", "--library", "/x/lib.so"}, nullptr,
     [](CliOptions &o) {
       o.image = "a.bin";
       o.library = "/x/lib.so";
     }},

    {{}, "no image: give --image FILE, or --make-sample FILE to write one", nullptr},
    {{"--log"}, "no image: give --image FILE, or --make-sample FILE to write one", nullptr},
    {{"a.bin"}, "unexpected argument a.bin", nullptr},
    {{"--image"}, "--image needs a value (FILE)", nullptr},
    {{"--image", ""}, "--image needs a value (FILE)", nullptr},
    {{"--image", "a.bin", "--base"}, "--base needs a value (ADDR)", nullptr},
    {{"--image", "a.bin", "--base", "12z"}, "--base: 12z is not a number", nullptr},
    {{"--image", "a.bin", "--base", "-4"}, "--base: -4 is out of range (0 to 4294967295)", nullptr},
    {{"--image", "a.bin", "--base", "-0"}, nullptr, [](CliOptions &o) { o.image = "a.bin"; }},
    {{"--image", "a.bin", "--base", "0x"}, "--base: 0x is not a number", nullptr},
    {{"--image", "a.bin", "--base", "64K"}, "--base: 64K is not a number", nullptr},
    {{"--image", "a.bin", "--base", "0x100000000"}, "--base: 0x100000000 is out of range (0 to 4294967295)", nullptr},
    {{"--image", "a.bin", "--busy-reads", "99999999999999999999"},
     "--busy-reads: 99999999999999999999 is out of range (0 to 1000): with more, the programming agent stalls "
     "before its time-out",
     nullptr},
    {{"--image", "a.bin", "--busy-reads", "1001"},
     "--busy-reads: 1001 is out of range (0 to 1000): with more, the programming agent stalls before its time-out",
     nullptr},
    {{"--image", "a.bin", "--boot-size-code", "8"}, "--boot-size-code: 8 is out of range (0 to 7)", nullptr},
    {{"--image", "a.bin", "--nonboot-size-code", "10"}, "--nonboot-size-code: 10 is out of range (0 to 9)", nullptr},
    {{"--image", "a.bin", "--nonboot-base", "0x81000"},
     "--nonboot-base 0x81000 is not a multiple of its bank size (0x8000)", nullptr},
    {{"--image", "a.bin", "--boot-base", "0x4000000"}, "--boot-base: 0x4000000 is out of range (0 to 67108863)",
     nullptr},
    {{"--image", "a.bin", "--boot-base", "0x3F80000"}, nullptr,
     [](CliOptions &o) {
       o.image = "a.bin";
       // The highest base that fits: the default boot bank has 0x80000 bytes, and 0x3F80000 +
       // 0x80000 = 0x4000000, the first address out of range.
       o.boot_base = 0x3F80000;
     }},
    {{"--image", "a.bin", "--nonboot-base", "0x40000"}, "the boot bank and the non-boot bank overlap", nullptr},
    {{"--make-sample"}, "--make-sample needs a value (FILE [SIZE])", nullptr},
    {{"--make-sample", "s.bin", "0"}, "--make-sample: 0 is out of range (1 to 16777216)", nullptr},
    {{"--make-sample", "s.bin", "17M"}, "--make-sample: 17M is out of range (1 to 16777216)", nullptr},
    {{"--make-sample", "s.bin", "1G"}, "--make-sample: 1G is not a number", nullptr},
    {{"--make-sample", "s.bin", "--image", "a.bin"},
     "--make-sample writes an image and programs nothing; give it without --image", nullptr},
};

// Runs each row through parseOptions. For a row that parses, the expected options are the defaults
// with the row's changes applied, and the fields are compared one by one, so a new field in
// CliOptions needs a comparison of its own here to be covered.
TEST(CliOptions, ParsesTheCommandLine) {
  for (const OptionCase &c : kCases) {
    // The parser gets the arguments as main does, with the program name in front.
    std::vector<const char *> argv = {"strflash-host"};
    std::string line;
    for (const char *a : c.args) {
      argv.push_back(a);
      // The joined line serves only to name the row in a failure message.
      line += std::string(" ") + a;
    }
    SCOPED_TRACE(line);
    CliOptions options;
    // Works both ways: a failed parse must leave this text alone, and a successful one must
    // replace it even when no --image was given, as with --help, where the default is expected.
    options.image = "untouched on failure";
    std::string error;
    const bool ok = parseOptions(int(argv.size()), argv.data(), &options, &error);
    if (c.error) {
      EXPECT_FALSE(ok);
      EXPECT_EQ(error, c.error);
      EXPECT_EQ(options.image, "untouched on failure");
      // expect is null in these rows, and calling an empty std::function throws.
      continue;
    }
    // A failure here ends the whole test, since comparing fields after a failed parse would only
    // add noise; the remaining rows are then not run.
    ASSERT_TRUE(ok) << error;
    CliOptions expected;
    c.expect(expected);
    EXPECT_EQ(options.image, expected.image);
    EXPECT_EQ(options.base, expected.base);
    EXPECT_EQ(options.boot_size_code, expected.boot_size_code);
    EXPECT_EQ(options.nonboot_size_code, expected.nonboot_size_code);
    EXPECT_EQ(options.boot_base, expected.boot_base);
    EXPECT_EQ(options.nonboot_base, expected.nonboot_base);
    EXPECT_EQ(options.busy_reads, expected.busy_reads);
    EXPECT_EQ(options.log, expected.log);
    EXPECT_EQ(options.sample, expected.sample);
    EXPECT_EQ(options.sample_bytes, expected.sample_bytes);
    EXPECT_EQ(options.library, expected.library);
    EXPECT_EQ(options.help, expected.help);
    EXPECT_EQ(options.version, expected.version);
  }
}

// Checks the three answers of parseNumber and that it writes the value only for a Number. Form is
// judged before range: 99999999999999999999z is too large for 64 bits, yet counts as not a number
// because of its last letter.
TEST(CliOptions, ReadsNumbers) {
  constexpr NumberRead N = NumberRead::Number, X = NumberRead::NotANumber, R = NumberRead::OutOfRange;
  struct Case {
    const char *text;
    // Whether a trailing k, K or M may scale the number; without it 2K is not a number.
    bool suffix;
    NumberRead read;
    // Compared only when read is N; the other rows carry a 0 that is not looked at.
    uint64_t value;
  };
  // A minus sign is understood, but only zero may carry it: -0 is 0 and -1 is out of range. In the
  // row with 17592186044416M the digits are 2^44 and fit, but M multiplies by 2^20 and gives 2^64,
  // one more than UINT64_MAX.
  const Case cases[] = {
      {"0", false, N, 0},
      {"4096", false, N, 4096},
      {"0x1F", false, N, 31},
      {"0XaB", false, N, 0xAB},
      {"18446744073709551615", false, N, UINT64_MAX},
      {"0xFFFFFFFFFFFFFFFF", false, N, UINT64_MAX},
      {"-0", false, N, 0},
      {"-0x0", false, N, 0},
      // Numbers, but none an option takes.
      {"18446744073709551616", false, R, 0},
      {"0x10000000000000000", false, R, 0},
      {"999999999999999999999999999999", false, R, 0},
      {"-1", false, R, 0},
      {"-0x10", false, R, 0},
      {"-2k", true, R, 0},
      {"17592186044416M", true, R, 0},  // overflows only once scaled
      {"2k", true, N, 2048},
      {"3M", true, N, 3u << 20},
      {"0x10K", true, N, 16384},
      // Not numbers at all.
      {"2K", false, X, 0},
      {"", false, X, 0},
      {"K", true, X, 0},
      {"-", false, X, 0},
      {"--1", false, X, 0},
      {"-x", false, X, 0},
      {" 1", false, X, 0},
      {"1 ", false, X, 0},
      {"+1", false, X, 0},
      {"0x1g", false, X, 0},
      {"99999999999999999999z", false, X, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    // A value no row expects, so that a write on a refused text shows up below.
    uint64_t value = 12345;
    EXPECT_EQ(parseNumber(c.text, c.suffix, &value), c.read);
    EXPECT_EQ(value, c.read == N ? c.value : 12345u);
  }
}

// Finds the options in the help in table order and looks for each range inside the text of its own
// option, so a range printed under a neighbour does not count. The ranges include the defaults, so
// changing a default or a limit means changing this table.
TEST(CliOptions, HelpListsEveryOptionWithItsRange) {
  const std::string help = helpText();
  struct Entry {
    const char *option;
    const char *range;  // the line after the option's text, or null
  };
  const Entry entries[] = {
      {"--image FILE", nullptr},
      {"--base ADDR", "(0x0 to 0xffffffff, default 0x0)"},
      {"--boot-size-code N", "(0 to 7, default 4)"},
      {"--nonboot-size-code N", "(0 to 9, default 2)"},
      {"--boot-base ADDR", "(0x0 to 0x3ffffff, default 0x0)"},
      {"--nonboot-base ADDR", "(0x0 to 0x3ffffff, default 0x80000)"},
      {"--busy-reads N", "(0 to 1000, default 2)"},
      {"--log", nullptr},
      {"--make-sample FILE [SIZE]", nullptr},
      {"--library FILE", nullptr},
      {"--version", nullptr},
      {"-h, --help", nullptr},
  };
  // Carried from one entry to the next: each search starts where the last option was found, so an
  // option listed too early is not found.
  size_t at = 0;
  for (const Entry &e : entries) {
    SCOPED_TRACE(e.option);
    // The line end and two blanks tie the match to the start of an entry; a mention of the option
    // within another one's text does not match.
    at = help.find(std::string("\n  ") + e.option, at);
    // Must stop the test, because substr below throws when its start is past the end.
    ASSERT_NE(at, std::string::npos) << "in the order of the table";
    if (e.range) {
      // Searching from at + 1 skips the start of this entry and finds that of the next, which
      // bounds the text searched for the range.
      const size_t next = help.find("\n  -", at + 1);
      EXPECT_NE(help.substr(at, next - at).find(e.range), std::string::npos);
    }
  }
  for (const char *status : {"\n  0  done", "\n  1  the flash service library", "\n  2  nothing was programmed"})
    EXPECT_NE(help.find(status), std::string::npos) << status;
  // A tab would count as one character in the width check below while a terminal shows it wider.
  EXPECT_EQ(help.find('\t'), std::string::npos);
  size_t line_start = 0;
  // end is the position of the line feed, so the width leaves it out and a line of exactly 80
  // characters passes.
  for (size_t end; (end = help.find('\n', line_start)) != std::string::npos; line_start = end + 1)
    EXPECT_LE(end - line_start, 80u) << help.substr(line_start, end - line_start);
}

}  // namespace
}  // namespace strcli
