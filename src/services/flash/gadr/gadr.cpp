/*
 * Holds the process-wide address mode and the table that ties each mode to its name, encoding and
 * sizes. Lookups by mode index the table through row_of, lookups by size or encoding scan it, and
 * a miss is reported before a fallback is returned. The conversions ignore the mode;
 * gadr_check_format reads it and may change the address it is given.
 */
#include "services/flash/gadr/gadr.h"

#include "shared/genout.h"

namespace {

constexpr char kUnknownModeName[] = "unknown";
constexpr char kErrNameFromMode[] = "[adr_name_from_mode]: unknown mode!";
constexpr char kErrModeForSize[] = "[gadr_get_mode_for_adr_byte_size]: bad adr parameters";
constexpr char kErrEncodingFromMode[] = "[gadr_encoding_from_mode]: unknown mode!";
constexpr char kErrModeFromEncoding[] = "[gadr_mode_from_encoding]: unknown mode!";
constexpr char kWarn16bit[] = "gadr: invalid 16bit address format";
constexpr char kWarn16bit16seg[] = "gadr: invalid 16bit_16seg address format";
constexpr char kWarn32bit[] = "gadr: invalid 32bit address format";

struct ModeRow {
  int32_t mode;
  const char *name;
  int32_t encoding;
  int32_t adr_bytes;
  int32_t seg_bytes;
};

// Indexed by mode.
constexpr ModeRow kModes[] = {
    {GADR_MODE_16BIT, "16bit", 2, 2, 0},
    {GADR_MODE_16BIT_16SEG, "16bit-16seg", 66, 2, 2},
    {GADR_MODE_32BIT, "32bit", 4, 4, 0},
    {GADR_MODE_64BIT, "64bit", 8, 8, 0},
};

constexpr uint32_t kAllOnes = 0xFFFFFFFFu;

int32_t g_mode = GADR_MODE_32BIT;

// The mode is used directly as an array index, so the rows have to stay in the order of the mode
// values. Negative and too large modes give null, which callers test before use.
const ModeRow *row_of(int32_t mode) {
  if (mode < 0 || mode >= static_cast<int32_t>(sizeof kModes / sizeof kModes[0])) return nullptr;
  return &kModes[mode];
}

}  // namespace

int32_t gadr_set_mode(int32_t mode) {
  int32_t previous = g_mode;
  // Stored unchecked: with a value outside the table all four gadr_is_ queries answer 0.
  g_mode = mode;
  return previous;
}

int32_t gadr_get_mode() { return g_mode; }
int gadr_is_16bit() { return g_mode == GADR_MODE_16BIT; }
int gadr_is_16bit_16seg() { return g_mode == GADR_MODE_16BIT_16SEG; }
int gadr_is_32bit() { return g_mode == GADR_MODE_32BIT; }
int gadr_is_64bit() { return g_mode == GADR_MODE_64BIT; }

const char *adr_name_from_mode(int32_t mode) {
  if (const ModeRow *row = row_of(mode)) return row->name;
  gen_error("%s", kErrNameFromMode);
  return kUnknownModeName;
}

int32_t gadr_get_mode_for_adr_byte_size(int32_t adr_bytes, int32_t seg_bytes) {
  for (const ModeRow &row : kModes) {
    // Both sizes have to match, because 2 address bytes occur twice: (2, 0) is 16bit and (2, 2) is
    // 16bit-16seg.
    if (row.adr_bytes == adr_bytes && row.seg_bytes == seg_bytes) return row.mode;
  }
  gen_error("%s", kErrModeForSize);
  return GADR_MODE_32BIT;
}

int32_t gadr_encoding_from_mode(int32_t mode) {
  if (const ModeRow *row = row_of(mode)) return row->encoding;
  gen_error("%s", kErrEncodingFromMode);
  return kModes[GADR_MODE_32BIT].encoding;
}

int32_t gadr_mode_from_encoding(int32_t encoding) {
  // Higher bits are dropped before the search: 0x142 becomes 0x42, which is 66 and so 16bit-16seg.
  int32_t byte = encoding & 0xFF;
  for (const ModeRow &row : kModes) {
    if (row.encoding == byte) return row.mode;
  }
  gen_error("%s", kErrModeFromEncoding);
  return GADR_MODE_32BIT;
}

void gadr_copy(gadr *dst, const gadr *src) { *dst = *src; }

void gadr_from_u32(gadr *a, uint32_t value) {
  a->low = value;
  a->high = 0;
}

void gadr_from_u64(gadr *a, uint64_t value) {
  a->low = static_cast<uint32_t>(value);
  a->high = static_cast<uint32_t>(value >> 32);
}

void gadr_set_zero(gadr *a) { a->low = a->high = 0; }
void gadr_set_invalid(gadr *a) { a->low = a->high = kAllOnes; }

// high is widened before the shift, since shifting a 32-bit value by 32 is undefined.
uint64_t gadr_to_u64(const gadr *a) { return (static_cast<uint64_t>(a->high) << 32) | a->low; }

int gadr_check_format(gadr *a, int report) {
  // This comes before the mode checks, which would otherwise reject the invalid address for its
  // high half and clear it.
  if (a->low == kAllOnes && a->high == kAllOnes) return 1;
  const char *warning = nullptr;
  switch (g_mode) {
    case GADR_MODE_16BIT:
      // A low of all ones passes even with high 0. So 0x0000FFFF and 0xFFFFFFFF are accepted,
      // while 0x00010000 is not.
      if (a->high != 0 || ((a->low >> 16) != 0 && a->low != kAllOnes)) warning = kWarn16bit;
      break;
    case GADR_MODE_16BIT_16SEG:
      if (a->high != 0) warning = kWarn16bit16seg;
      break;
    case GADR_MODE_32BIT:
      if (a->high != 0) warning = kWarn32bit;
      break;
    // Mode 64bit and unknown modes use both halves, so there is nothing to reject.
    default:
      break;
  }
  if (!warning) return 1;
  // report silences only the message; the change to high and the result 0 stay the same. In mode
  // 32bit a second check of the same address therefore passes.
  if (report) gen_warning("%s", warning);
  // Only high is cleared: a 16-bit value with bits above the offset keeps them.
  a->high = 0;
  return 0;
}
