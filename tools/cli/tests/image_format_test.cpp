// Object and hex files told apart from raw binaries by their first bytes,
// and raw binaries that merely start alike left alone.
#include "cli/image_format.h"

#include <gtest/gtest.h>

#include <string>

namespace strcli {
namespace {

TEST(ImageFormat, RecognisesFilesThatAreNotRawBinaries) {
  struct Case {
    std::string bytes;
    const char *name;  // null: may be raw
  };
  const Case cases[] = {
      {std::string("\x7f" "ELF\x02\x01\x01\0", 8), "an ELF file"},
      {"\x7f" "ELF", "an ELF file"},
      {"\x7f" "EL", nullptr},
      {":100000000102030405060708090A0B0C0D0E0F1068\n", "an Intel HEX file"},
      {":020000040800F2\r\n:00000001FF\r\n", "an Intel HEX file"},  // extended linear address first
      {":00000001FF", "an Intel HEX file"},                          // nothing but the end record
      {":100000000102030405060708090A0B0C0D0E0F10\n", nullptr},    // shorter than its length says
      {":0000000AFF\n", nullptr},                                    // no such record type
      {":10\x00\x01", nullptr},
      {"S00600004844521B\n", "an S-record file"},
      {"S1130000000102030405060708090A0B0C0D0E0F74\r\n", "an S-record file"},
      {"S9030000FC", "an S-record file"},
      {"S4030000FC\n", nullptr},  // S4 is not a record type
      {"S1FF00\n", nullptr},
      {"Sample text\n", nullptr},
      {std::string("\0\0\0\x20\x01\x02", 6), nullptr},
      {"", nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.bytes);
    const ImageFormat *format = recogniseImageFormat(std::vector<uint8_t>(c.bytes.begin(), c.bytes.end()));
    if (!c.name) {
      EXPECT_EQ(format, nullptr) << format->name;
      continue;
    }
    ASSERT_NE(format, nullptr);
    EXPECT_STREQ(format->name, c.name);
  }
}

}  // namespace
}  // namespace strcli
