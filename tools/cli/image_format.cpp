#include "cli/image_format.h"

#include <cstddef>

namespace strcli {

namespace {

using Bytes = std::vector<uint8_t>;

int hexValue(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The number of hexadecimal digits from position at up to the end of the
// first line (a line end or the end of the file); -1 when anything else
// comes first.
long hexRun(const Bytes &b, size_t at) {
  size_t i = at;
  while (i < b.size() && hexValue(b[i]) >= 0) ++i;
  const bool line_end = i == b.size() || b[i] == '\n' || (b[i] == '\r' && i + 1 < b.size() && b[i + 1] == '\n');
  return line_end ? long(i - at) : -1;
}

int hexByte(const Bytes &b, size_t at) { return hexValue(b[at]) * 16 + hexValue(b[at + 1]); }

bool isElf(const Bytes &b) { return b.size() >= 4 && b[0] == 0x7F && b[1] == 'E' && b[2] == 'L' && b[3] == 'F'; }

// ':' then one record in hex: length, 16-bit address, type (0 to 5), the
// data and a checksum; so a raw image that merely starts with ':' stays raw.
bool isIntelHex(const Bytes &b) {
  if (b.empty() || b[0] != ':') return false;
  const long digits = hexRun(b, 1);
  if (digits < 10) return false;
  const int type = hexByte(b, 7);
  return type <= 5 && digits == 10 + 2 * hexByte(b, 1);
}

// 'S', the type digit (0 to 9 but 4), then in hex the count of the bytes
// that follow it (address, data, checksum) and those bytes.
bool isSRecord(const Bytes &b) {
  if (b.size() < 2 || b[0] != 'S' || b[1] < '0' || b[1] > '9' || b[1] == '4') return false;
  const long digits = hexRun(b, 2);
  return digits >= 2 && digits == 2 + 2 * hexByte(b, 2);
}

struct FormatRow {
  bool (*matches)(const Bytes &);
  ImageFormat format;
};

constexpr FormatRow kFormats[] = {
    {isElf, {"an ELF file", "-O binary"}},
    {isIntelHex, {"an Intel HEX file", "-I ihex -O binary"}},
    {isSRecord, {"an S-record file", "-I srec -O binary"}},
};

}  // namespace

const ImageFormat *recogniseImageFormat(const Bytes &bytes) {
  for (const FormatRow &row : kFormats)
    if (row.matches(bytes)) return &row.format;
  return nullptr;
}

}  // namespace strcli
