// strflash-host run whole, in process on its own streams and clock: one
// table of command lines with the exit status and the start of what they
// answer, then images programmed into the simulated part and checked block
// by block, with the output a person or a script reads.
#include "cli/cli_main.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "cli/flash_session.h"
#include "cli/image_file.h"
#include "cli/sample_image.h"
#include "cli/version_text.h"
#include "shared/platform/plat_dir.h"
#include "shared/platform/plat_file.h"
#include "shared/tests/scoped_process_state.h"
#include "test_support.h"

namespace strcli {
namespace {

struct CliRunResult {
  int status;
  std::string out;
  std::string err;
};

std::string slurp(FILE *f) {
  std::string text;
  std::rewind(f);
  char piece[4096];
  size_t n;
  while ((n = std::fread(piece, 1, sizeof piece, f)) > 0) text.append(piece, n);
  std::fclose(f);
  return text;
}

// Every reading is a quarter second after the one before, so that times and
// rates in the output are the same on every run.
int64_t quarterSecondClock() {
  static int64_t now = 0;
  return now += 250;
}

// The program's output goes to a file read back afterwards, or with
// full_output to a device that refuses every write.
CliRunResult run(const std::vector<std::string> &args, bool terminal = false, bool full_output = false) {
  std::vector<const char *> argv = {"strflash-host"};
  for (const std::string &a : args) argv.push_back(a.c_str());
  FILE *out = full_output ? plat_fopen("/dev/full", "w") : std::tmpfile();
  FILE *err = std::tmpfile();
  CliRunResult r;
  r.status = runCli(int(argv.size()), argv.data(), out, err, terminal, quarterSecondClock);
  if (full_output)
    std::fclose(out);
  else
    r.out = slurp(out);
  r.err = slurp(err);
  return r;
}

bool contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }
bool startsWith(const std::string &text, const std::string &start) { return text.compare(0, start.size(), start) == 0; }

TEST(CliRun, CommandLines) {
  const std::string sample = testPath("lines.bin");
  ASSERT_TRUE(writeImageFile(sample, makeSampleImage(16)));
  const std::string three = testPath("three.bin");
  ASSERT_TRUE(writeImageFile(three, makeSampleImage(3)));
  const std::string empty = testPath("empty.bin");
  ASSERT_TRUE(writeImageFile(empty, {}));
  const std::string big = testPath("big.bin");
  ASSERT_TRUE(writeImageFile(big, std::vector<uint8_t>(8 * 1024 * 1024 + 1, 0xA5)));
  struct Object {
    std::string path, bytes;
  };
  const Object objects[] = {
      {testPath("app.elf"), std::string("\x7f" "ELF\x01\x01\x01", 7) + std::string(64, '\0')},
      {testPath("app.hex"), ":100000000102030405060708090A0B0C0D0E0F1068\r\n:00000001FF\r\n"},
      {testPath("app.s19"), "S00600004844521B\nS1130000000102030405060708090A0B0C0D0E0F74\n"},
  };
  for (const Object &o : objects)
    ASSERT_TRUE(writeImageFile(o.path, std::vector<uint8_t>(o.bytes.begin(), o.bytes.end())));
  const std::string unreadable = testPath("unreadable.bin");
  ASSERT_TRUE(writeImageFile(unreadable, makeSampleImage(16)));
  ASSERT_EQ(plat_chmod(unreadable.c_str(), 0), 0);
  FILE *probe = plat_fopen(unreadable.c_str(), "rb");
  const bool can_refuse_read = probe == nullptr;  // not when the tests run with every access right
  if (probe) std::fclose(probe);
  const std::string directory = ::testing::TempDir();
  const std::string library = defaultLibraryPath();
  const std::string library_dir = library.substr(0, library.rfind('/') + 1);
  const std::string library_name = library.substr(library_dir.size());
  const std::string one = testPath("one.bin");
  const std::string E = "strflash-host: error: ";
  const std::string usage = "\ntry --help\n";

  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;  // the start of the error stream; empty: nothing there
    std::string out;  // a text the output holds; empty: no output
    std::string dir = "";      // the working directory to run in; empty: this one
    bool full_output = false;  // every write to the output fails
  };
  std::vector<Case> cases = {
      // Images that are not raw binaries, named with the way to make one.
      {{"--image", objects[0].path}, 2,
       E + "image " + objects[0].path + " looks like an ELF file, not a raw binary, and would be programmed as its "
           "file bytes; make a raw binary of it first: objcopy -O binary " + objects[0].path + " image.bin\n", ""},
      {{"--image", objects[1].path}, 2,
       E + "image " + objects[1].path + " looks like an Intel HEX file, not a raw binary", ""},
      {{"--image", objects[2].path}, 2,
       E + "image " + objects[2].path + " looks like an S-record file, not a raw binary, and would be programmed "
           "as its file bytes; make a raw binary of it first: objcopy -I srec -O binary " + objects[2].path +
           " image.bin\n", ""},
      // Files that cannot be read say why; every image problem is exit 2.
      {{"--image", "/nonexistent.bin"}, 2, E + "cannot read image /nonexistent.bin: No such file or directory\n", ""},
      {{"--image", directory}, 2, E + "cannot read image " + directory + ": Is a directory\n", ""},
      {{"--image", empty}, 2, E + "image " + empty + " is empty\n", ""},
      {{"--image", big}, 2, E + "image " + big + " is larger than any flash this target has\n", ""},
      {{"--image", sample, "--base", "0x87FF8"}, 2,
       E + "the image (0x00087ff8 to 0x00088007) does not lie inside the flash banks (bank 0: 0x00000000 to "
           "0x0007ffff, bank 1: 0x00080000 to 0x00087fff)\n", ""},
      {{"--image", sample, "--nonboot-base", "0x100000", "--base", "0x80000"}, 2,
       E + "the image (0x00080000 to 0x0008000f) does not lie inside the flash banks (bank 0: 0x00000000 to "
           "0x0007ffff, bank 1: 0x00100000 to 0x00107fff)\n", ""},
      {{"--make-sample", "/nonexistent-dir/sample.bin"}, 2,
       E + "cannot write sample image /nonexistent-dir/sample.bin: No such file or directory\n", ""},
      // Values the run could not honour are refused when the line is read.
      {{"--image", sample, "--boot-size-code", "0"}, 2,
       E + "--boot-size-code 0 makes the boot bank 32 KB, smaller than the 64 KB sectors the driver divides the "
           "larger bank into: it would have no block to program" + usage, ""},
      {{"--image", sample, "--boot-size-code", "5", "--nonboot-size-code", "0", "--nonboot-base", "0x100000"}, 2,
       E + "--nonboot-size-code 0 makes the non-boot bank 8 KB, smaller than the 16 KB sectors the driver divides "
           "the smaller bank into", ""},
      {{"--image", sample, "--busy-reads", "1001"}, 2,
       E + "--busy-reads: 1001 is out of range (0 to 1000): with more, the programming agent stalls before its "
           "time-out" + usage, ""},
      // A number is out of range however far out it lies, and says so with
      // the range; only a text that is no number at all is called one.
      {{"--image", sample, "--base=-1"}, 2, E + "--base: -1 is out of range (0 to 4294967295)" + usage, ""},
      {{"--image", sample, "--base", "-0x10"}, 2, E + "--base: -0x10 is out of range (0 to 4294967295)" + usage, ""},
      {{"--image", sample, "--base", "99999999999999999999"}, 2,
       E + "--base: 99999999999999999999 is out of range (0 to 4294967295)" + usage, ""},
      {{"--make-sample", one, "99999999999999999999K"}, 2,
       E + "--make-sample: 99999999999999999999K is out of range (1 to 16777216)" + usage, ""},
      {{"--image", sample, "--base=-"}, 2, E + "--base: - is not a number" + usage, ""},
      // The smallest banks that still work.
      {{"--image", sample, "--boot-size-code", "0", "--nonboot-size-code", "3", "--nonboot-base", "0x10000"}, 0, "",
       "programmed and verified 16 bytes in 1 block in "},
      // Options joined to their values, -h, --version, and no option twice.
      {{"--image=" + sample, "--base=0x80000", "--busy-reads=0"}, 0, "",
       "block 1 of 1: bank 1 block 0 at 0x00080000, 8 KB, crc 0x"},
      {{"--image", sample, "--image", sample}, 2, E + "--image is given twice; give it once" + usage, ""},
      {{"--log=yes", "--image", sample}, 2, E + "--log takes no value" + usage, ""},
      {{"--image", "--base", "0x10"}, 2, E + "--image needs a value (FILE)" + usage, ""},
      {{"--image="}, 2, E + "--image needs a value (FILE)" + usage, ""},
      {{"--bogus=1"}, 2, E + "unknown option --bogus" + usage, ""},
      // "--" ends the options, and the program takes no other arguments.
      {{"--image", sample, "--"}, 0, "", "programmed and verified 16 bytes in 1 block in "},
      {{"--", "--image", sample}, 2, E + "unexpected argument --image" + usage, ""},
      {{"--image", sample, "--", "-h"}, 2, E + "unexpected argument -h" + usage, ""},
      {{"-h"}, 0, "", "usage: strflash-host --image FILE [options]\n"},
      {{"--help"}, 0, "", "\nexit status:\n  0  done"},
      {{"--version"}, 0, "", "strflash-host " + toolVersion() + "\nlibrary " + library + " " + toolVersion() + "\n"},
      {{"--version", "--library", "/nonexistent.so"}, 1,
       E + "cannot tell the version of the flash service library /nonexistent.so: No such file or directory\n",
       "strflash-host " + toolVersion() + "\n"},
      {{"--image", sample, "--library", "/nonexistent/libstrflash.so"}, 1,
       E + "cannot load the flash service library /nonexistent/libstrflash.so: ", ""},
      // A bare name is the file in the working directory, for loading as
      // for reading the version.
      {{"--image", sample, "--library", library_name}, 0, "", "programmed and verified 16 bytes in 1 block in ",
       library_dir},
      {{"--version", "--library", library_name}, 0, "", "\nlibrary " + library_name + " " + toolVersion() + "\n",
       library_dir},
      {{"--image", sample, "--library", library_name}, 1,
       E + "cannot load the flash service library " + library_name + ": ./" + library_name +
           ": cannot open shared object file: No such file or directory\n", "", directory},
      // Output that cannot be written is an error with its reason.
      {{"--help"}, 1, E + "cannot write to standard output: No space left on device\n", "", "", true},
      {{"--version"}, 1, E + "cannot write to standard output: No space left on device\n", "", "", true},
      {{"--make-sample", one}, 1, E + "cannot write to standard output: No space left on device\n", "", "", true},
      {{"--image", sample}, 1, E + "cannot write to standard output: No space left on device\n", "", "", true},
      {{"--image", empty}, 2, E + "image " + empty + " is empty\n", "", "", true},
      // The summary, counted in the singular where it is one.
      {{"--image", sample}, 0, "", "programmed and verified 16 bytes in 1 block in 0.25 s (0.1 KiB/s), "},
      {{"--make-sample", one, "1"}, 0, "", "wrote sample image " + one + " (1 byte)\n"},
      // Blocks the image covers only in part are named before they are erased.
      {{"--image", three, "--base", "0x7fffe"}, 0, "",
       "image " + three + ": 3 bytes at 0x0007fffe to 0x00080000, 2 blocks\n"
       "note: block 1 of 2 (bank 0 block 7, 0x00070000 to 0x0007ffff) also holds 65534 bytes outside the image; "
       "erasing it clears them\n"
       "note: block 2 of 2 (bank 1 block 0, 0x00080000 to 0x00081fff) also holds 8191 bytes outside the image; "
       "erasing it clears them\n"
       "block 1 of 2: bank 0 block 7"},
  };
  if (can_refuse_read)
    cases.push_back({{"--image", unreadable}, 2, E + "cannot read image " + unreadable + ": Permission denied\n", ""});

  for (const Case &c : cases) {
    std::string line;
    for (const std::string &a : c.args) line += " " + a;
    SCOPED_TRACE(line + (c.dir.empty() ? "" : " in " + c.dir));
    CliRunResult r;
    {
      ScopedCwd back;
      if (!c.dir.empty()) {
        EXPECT_EQ(plat_chdir(c.dir.c_str()), 0) << c.dir;
      }
      r = run(c.args, false, c.full_output);
    }
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.err.empty())
      EXPECT_EQ(r.err, "");
    else
      EXPECT_TRUE(startsWith(r.err, c.err)) << r.err;
    if (c.out.empty())
      EXPECT_EQ(r.out, "");
    else
      EXPECT_TRUE(contains(r.out, c.out)) << r.out;
  }
  plat_chmod(unreadable.c_str(), 0600);
}

TEST(CliRun, WritesTheSampleImage) {
  const std::string path = testPath("sample.bin");
  const CliRunResult r = run({"--make-sample", path, "1000"});
  EXPECT_EQ(r.status, CLI_EXIT_OK) << r.err;
  EXPECT_EQ(r.out, "wrote sample image " + path + " (1000 bytes)\n");
  std::vector<uint8_t> bytes;
  bool too_large = true;
  std::string why;
  ASSERT_TRUE(readImageFile(path, 1 << 20, &bytes, &too_large, &why)) << why;
  EXPECT_FALSE(too_large);
  EXPECT_EQ(bytes, makeSampleImage(1000));

  // The same bytes every time, and a short sample is the start of a long one.
  const std::vector<uint8_t> longer = makeSampleImage(4096);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), longer.begin()));
  size_t distinct = 0;
  std::vector<bool> seen(256);
  for (uint8_t b : longer) distinct += !seen[b] ? (seen[b] = true, 1) : 0;
  EXPECT_EQ(distinct, 256u) << "the sample uses every byte value";
}

// The CRC-32 of a block as it must read after programming, worked out bit by
// bit here rather than through the program's own table.
uint32_t blockCrc(const std::vector<uint8_t> &image, uint64_t base, uint64_t address, uint32_t size) {
  uint32_t crc = 0xFFFFFFFF;
  for (uint64_t a = address; a < address + size; ++a) {
    crc ^= a >= base && a < base + image.size() ? image[a - base] : 0xFF;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

struct Block {
  int bank;
  int number;
  uint64_t address;
  uint32_t kb;
};

struct ImageCase {
  std::vector<std::string> options;
  uint64_t base;
  size_t size;
  const char *banks;  // the detect lines
  std::vector<Block> blocks;
};

TEST(CliRun, ProgramsAndChecksImages) {
  const ImageCase cases[] = {
      {{}, 0, 70000, "bank 0: STR flash at 0x00000000, 512 KB in 8 blocks\n", {{0, 0, 0, 64}, {0, 1, 0x10000, 64}}},
      // Across the two banks, counted on from the first.
      {{"--base", "0x7FFF0"},
       0x7FFF0,
       0x40,
       "bank 0: STR flash at 0x00000000, 512 KB in 8 blocks\nbank 1: STR flash at 0x00080000, 32 KB in 4 blocks\n",
       {{0, 7, 0x70000, 64}, {1, 0, 0x80000, 8}}},
      // Neither start nor end on a 4-byte group.
      {{"--base", "0x80002", "--busy-reads", "0"},
       0x80002,
       5001,
       "bank 1: STR flash at 0x00080000, 32 KB in 4 blocks\n",
       {{1, 0, 0x80000, 8}}},
      // A 2 MB boot bank makes the small bank's sectors 16 KB.
      {{"--boot-size-code", "6", "--nonboot-size-code", "4", "--nonboot-base", "0x200000", "--base", "0x203FFE",
        "--busy-reads", "5"},
       0x203FFE,
       8,
       "bank 1: STR flash at 0x00200000, 128 KB in 8 blocks\n",
       {{1, 0, 0x200000, 16}, {1, 1, 0x204000, 16}}},
  };
  for (const ImageCase &c : cases) {
    const std::vector<uint8_t> image = makeSampleImage(c.size);
    const std::string path = testPath("image.bin");
    ASSERT_TRUE(writeImageFile(path, image));
    std::vector<std::string> args = {"--image", path};
    args.insert(args.end(), c.options.begin(), c.options.end());
    SCOPED_TRACE(c.base);
    const CliRunResult r = run(args);
    EXPECT_EQ(r.status, CLI_EXIT_OK) << r.err;
    EXPECT_EQ(r.err, "");

    const int n = int(c.blocks.size());
    char line[256];
    std::string expected = c.banks;
    std::snprintf(line, sizeof line, "image %s: %zu bytes at 0x%08llx to 0x%08llx, %d block%s\n", path.c_str(),
                  c.size, static_cast<unsigned long long>(c.base),
                  static_cast<unsigned long long>(c.base + c.size - 1), n, n == 1 ? "" : "s");
    expected += line;
    for (int i = 0; i < n; ++i) {
      const Block &b = c.blocks[i];
      const uint64_t end = b.address + b.kb * 1024;
      const uint64_t covered = std::min<uint64_t>(end, c.base + c.size) - std::max<uint64_t>(b.address, c.base);
      if (covered == b.kb * 1024u) continue;
      std::snprintf(line, sizeof line,
                    "note: block %d of %d (bank %d block %d, 0x%08llx to 0x%08llx) also holds %llu bytes outside "
                    "the image; erasing it clears them\n",
                    i + 1, n, b.bank, b.number, static_cast<unsigned long long>(b.address),
                    static_cast<unsigned long long>(end - 1),
                    static_cast<unsigned long long>(b.kb * 1024 - covered));
      expected += line;
    }
    for (int i = 0; i < n; ++i) {
      const Block &b = c.blocks[i];
      std::snprintf(line, sizeof line, "block %d of %d: bank %d block %d at 0x%08llx, %u KB, crc 0x%08x ok\n", i + 1,
                    n, b.bank, b.number, static_cast<unsigned long long>(b.address), b.kb,
                    blockCrc(image, c.base, b.address, b.kb * 1024));
      expected += line;
    }
    std::snprintf(line, sizeof line, "programmed and verified %zu bytes in %d block%s in 0.25 s (", c.size, n,
                  n == 1 ? "" : "s");
    expected += line;
    EXPECT_EQ(r.out.substr(0, expected.size()), expected);
    EXPECT_EQ(r.out.find_first_of("\r\x1b"), std::string::npos) << "control characters in plain output";
  }
}

TEST(CliRun, RunsAtTheMostBusyReadsAccepted) {
  // Two whole staging chunks in one block: the longest agent runs a job makes.
  const std::string path = testPath("busy.bin");
  ASSERT_TRUE(writeImageFile(path, makeSampleImage(2 * JOB_CHUNK_BYTES)));
  const CliRunResult r = run({"--image", path, "--busy-reads", std::to_string(CLI_MAX_BUSY_READS)});
  EXPECT_EQ(r.status, CLI_EXIT_OK) << r.err;
  EXPECT_TRUE(contains(r.out, "programmed and verified 65536 bytes in 1 block in ")) << r.out;
}

TEST(CliRun, TerminalProgressAndTraffic) {
  const std::string path = testPath("image.bin");
  ASSERT_TRUE(writeImageFile(path, makeSampleImage(0x80000 + 100)));

  // One line for the whole job, redrawn in place: the second bank's block
  // counts on from the first bank's eight.
  const CliRunResult live = run({"--image", path}, true);
  EXPECT_EQ(live.status, CLI_EXIT_OK) << live.err;
  for (const char *text : {
           "\r[------------------------] block 1 of 9 (bank 0 block 0) erasing     0.0 of 512.1 KiB, ",
           "] block 9 of 9 (bank 1 block 0) programming ",
           "\r[########################] block 9 of 9 (bank 1 block 0) done        512.1 of 512.1 KiB, ", " KiB/s, ",
           " s\nprogrammed and verified 524388 bytes in 9 blocks in "})
    EXPECT_TRUE(contains(live.out, text)) << text;
  EXPECT_EQ(live.out.find("\nblock "), std::string::npos) << "no plain block lines on a terminal";
  EXPECT_EQ(live.out.find('\x1b'), std::string::npos);

  // The traffic goes to the error stream and the progress line stays.
  const CliRunResult logged = run({"--image", path, "--log"}, true);
  EXPECT_EQ(logged.status, CLI_EXIT_OK) << logged.err;
  for (const char *text : {"RECV: detect: ", "REPLY: detect: ", "RECV: start_block_erase: ", "RECV: copy_to_flash: ",
                           "REPLY: block_crc: "})
    EXPECT_TRUE(contains(logged.err, text)) << text;
  EXPECT_FALSE(contains(logged.out, "RECV: "));
  EXPECT_TRUE(contains(logged.out, "] block 9 of 9 (bank 1 block 0) done "));
}

}  // namespace
}  // namespace strcli
