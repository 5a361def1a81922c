// strflash-host run whole, in process on its own streams: the sample image,
// the exit statuses of wrong command lines and missing files, and images
// programmed into the simulated part and checked block by block, with the
// output a person or a script reads.
#include "cli/cli_main.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/image_file.h"
#include "cli/sample_image.h"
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

CliRunResult run(std::vector<const char *> args, bool terminal = false) {
  args.insert(args.begin(), "strflash-host");
  FILE *out = std::tmpfile();
  FILE *err = std::tmpfile();
  CliRunResult r;
  r.status = runCli(int(args.size()), args.data(), out, err, terminal);
  r.out = slurp(out);
  r.err = slurp(err);
  return r;
}

bool contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

TEST(CliRun, WritesTheSampleImage) {
  const std::string path = testPath("sample.bin");
  const CliRunResult r = run({"--make-sample", path.c_str(), "1000"});
  EXPECT_EQ(r.status, CLI_EXIT_OK) << r.err;
  EXPECT_EQ(r.out, "wrote sample image " + path + " (1000 bytes)\n");
  std::vector<uint8_t> bytes;
  bool too_large = true;
  ASSERT_TRUE(readImageFile(path, 1 << 20, &bytes, &too_large));
  EXPECT_FALSE(too_large);
  EXPECT_EQ(bytes, makeSampleImage(1000));

  // The same bytes every time, and a short sample is the start of a long one.
  const std::vector<uint8_t> longer = makeSampleImage(4096);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), longer.begin()));
  size_t distinct = 0;
  std::vector<bool> seen(256);
  for (uint8_t b : longer) distinct += !seen[b] ? (seen[b] = true, 1) : 0;
  EXPECT_EQ(distinct, 256u) << "the sample uses every byte value";

  const CliRunResult bad = run({"--make-sample", "/nonexistent-dir/sample.bin"});
  EXPECT_EQ(bad.status, CLI_EXIT_FAILED);
  EXPECT_EQ(bad.err, "strflash-host: error: cannot write sample image /nonexistent-dir/sample.bin\n");
}

TEST(CliRun, WrongCommandLinesAndFiles) {
  struct Case {
    std::vector<const char *> args;
    int status;
    const char *err;
  };
  const std::string empty = testPath("empty.bin");
  ASSERT_TRUE(writeImageFile(empty, {}));
  const std::string big = testPath("big.bin");
  ASSERT_TRUE(writeImageFile(big, std::vector<uint8_t>(8 * 1024 * 1024 + 1, 0xA5)));
  const Case cases[] = {
      {{"--bogus"}, CLI_EXIT_USAGE, "strflash-host: error: unknown option --bogus\ntry --help\n"},
      {{}, CLI_EXIT_USAGE,
       "strflash-host: error: no image: give --image FILE, or --make-sample FILE to write one\ntry --help\n"},
      {{"--image", "/nonexistent.bin"}, CLI_EXIT_FAILED, "strflash-host: error: cannot read image /nonexistent.bin\n"},
      {{"--image", empty.c_str()}, CLI_EXIT_FAILED, nullptr},
      {{"--image", big.c_str()}, CLI_EXIT_FAILED, nullptr},
  };
  for (const Case &c : cases) {
    const CliRunResult r = run(c.args);
    EXPECT_EQ(r.status, c.status);
    if (c.err) {
      EXPECT_EQ(r.err, c.err);
    }
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(run({"--image", empty.c_str()}).err, "strflash-host: error: image " + empty + " is empty\n");
  EXPECT_EQ(run({"--image", big.c_str()}).err,
            "strflash-host: error: image " + big + " is larger than any flash this target has\n");

  const CliRunResult help = run({"--help"});
  EXPECT_EQ(help.status, CLI_EXIT_OK);
  EXPECT_TRUE(contains(help.out, "usage: strflash-host --image FILE [options]\n"));
  EXPECT_EQ(help.err, "");

  const std::string small = testPath("small.bin");
  ASSERT_TRUE(writeImageFile(small, makeSampleImage(64)));
  const CliRunResult no_library = run({"--image", small.c_str(), "--library", "/nonexistent/libstrflash.so"});
  EXPECT_EQ(no_library.status, CLI_EXIT_FAILED);
  EXPECT_TRUE(contains(no_library.err, "strflash-host: error: cannot load the flash service library "
                                       "/nonexistent/libstrflash.so: "))
      << no_library.err;
}

TEST(CliRun, ImageOutsideTheFlash) {
  const std::string path = testPath("image.bin");
  ASSERT_TRUE(writeImageFile(path, makeSampleImage(64)));
  const CliRunResult r = run({"--image", path.c_str(), "--base", "0x87FF0"});
  EXPECT_EQ(r.status, CLI_EXIT_FAILED);
  EXPECT_EQ(r.err, "strflash-host: error: the image (0x00087ff0 to 0x0008802f) does not lie inside the flash banks\n");
  EXPECT_EQ(r.out, "");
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
  int number;
  uint64_t address;
  uint32_t kb;
};

struct ImageCase {
  std::vector<const char *> options;
  uint64_t base;
  size_t size;
  const char *banks;  // the detect lines
  std::vector<Block> blocks;
};

TEST(CliRun, ProgramsAndChecksImages) {
  const ImageCase cases[] = {
      {{}, 0, 70000, "bank 0: STR flash at 0x00000000, 512 KB in 8 blocks\n", {{0, 0, 64}, {1, 0x10000, 64}}},
      // Across the two banks.
      {{"--base", "0x7FFF0"},
       0x7FFF0,
       0x40,
       "bank 0: STR flash at 0x00000000, 512 KB in 8 blocks\nbank 1: STR flash at 0x00080000, 32 KB in 4 blocks\n",
       {{7, 0x70000, 64}, {0, 0x80000, 8}}},
      // Neither start nor end on a 4-byte group.
      {{"--base", "0x80002", "--busy-reads", "0"},
       0x80002,
       5001,
       "bank 1: STR flash at 0x00080000, 32 KB in 4 blocks\n",
       {{0, 0x80000, 8}}},
      // A 2 MB boot bank makes the small bank's sectors 16 KB.
      {{"--boot-size-code", "6", "--nonboot-size-code", "4", "--nonboot-base", "0x200000", "--base", "0x203FFE",
        "--busy-reads", "5"},
       0x203FFE,
       8,
       "bank 1: STR flash at 0x00200000, 128 KB in 8 blocks\n",
       {{0, 0x200000, 16}, {1, 0x204000, 16}}},
  };
  for (const ImageCase &c : cases) {
    const std::vector<uint8_t> image = makeSampleImage(c.size);
    const std::string path = testPath("image.bin");
    ASSERT_TRUE(writeImageFile(path, image));
    std::vector<const char *> args = {"--image", path.c_str()};
    args.insert(args.end(), c.options.begin(), c.options.end());
    SCOPED_TRACE(c.base);
    const CliRunResult r = run(args);
    EXPECT_EQ(r.status, CLI_EXIT_OK) << r.err;
    EXPECT_EQ(r.err, "");

    char line[256];
    std::string expected = c.banks;
    std::snprintf(line, sizeof line, "image %s: %zu bytes at 0x%08llx to 0x%08llx, %zu blocks\n", path.c_str(),
                  c.size, static_cast<unsigned long long>(c.base),
                  static_cast<unsigned long long>(c.base + c.size - 1), c.blocks.size());
    expected += line;
    for (const Block &b : c.blocks) {
      std::snprintf(line, sizeof line, "block %2d 0x%08llx %4u KB [########################] crc 0x%08x ok\n",
                    b.number, static_cast<unsigned long long>(b.address), b.kb,
                    blockCrc(image, c.base, b.address, b.kb * 1024));
      expected += line;
    }
    std::snprintf(line, sizeof line, "programmed and verified %zu bytes in %zu blocks (", c.size, c.blocks.size());
    expected += line;
    EXPECT_EQ(r.out.substr(0, expected.size()), expected);
    EXPECT_EQ(r.out.find_first_of("\r\x1b"), std::string::npos) << "control characters in plain output";
  }
}

TEST(CliRun, TerminalAndTrafficOutput) {
  const std::string path = testPath("image.bin");
  ASSERT_TRUE(writeImageFile(path, makeSampleImage(100000)));

  const CliRunResult live = run({"--image", path.c_str()}, true);
  EXPECT_EQ(live.status, CLI_EXIT_OK) << live.err;
  // A 64 KB block is erased, programmed in two pieces and checked: four steps.
  EXPECT_TRUE(contains(live.out, "\rblock  0 0x00000000   64 KB [------------------------] erasing"));
  EXPECT_TRUE(contains(live.out, "\rblock  0 0x00000000   64 KB [############------------] programming"));
  EXPECT_TRUE(contains(live.out, "\rblock  1 0x00010000   64 KB [########################] crc 0x"));
  EXPECT_EQ(live.out.find('\x1b'), std::string::npos);

  const CliRunResult logged = run({"--image", path.c_str(), "--log"}, true);
  EXPECT_EQ(logged.status, CLI_EXIT_OK) << logged.err;
  for (const char *text : {"RECV: detect: ", "REPLY: detect: ", "RECV: start_block_erase: ", "RECV: copy_to_flash: ",
                           "REPLY: block_crc: "})
    EXPECT_TRUE(contains(logged.out, text)) << text;
  EXPECT_EQ(logged.out.find('\r'), std::string::npos) << "no bar redrawn among the traffic lines";
}

}  // namespace
}  // namespace strcli
