#include "services/flash/str/chip_database.h"

#include <cstring>
#include <limits>
#include <vector>

#include "services/flash/host/host_plain.h"
#include "shared/gen_mem.h"
#include "shared/gen_number.h"
#include "shared/gen_path.h"
#include "shared/gen_viewpath.h"
#include "shared/genout.h"
#include "shared/libcxxutil/config/ut_config_reader.h"
#include "shared/libcxxutil/ut_ownedptrset.h"

UTConfigReader *chip_database_reader = nullptr;

namespace {

namespace text = chip_database_text;

// The readers of earlier loads. A driver may still hold chip nodes of them,
// so, like the current one, they live to the end of the process; kept here
// so that they stay reachable.
std::vector<UTConfigReader *> &earlier_readers() {
  static auto *readers = new std::vector<UTConfigReader *>;
  return *readers;
}

UTConfigReader *new_database_reader() {
  return new UTConfigReader(text::kReaderName, new UTConfigHooks(), true);
}

// "size" as a str: the number, then times 1024 for "KB" in the text, else
// times 1048576 for "MB" (the suffix test is case-sensitive). As an int32:
// the number itself.
int32_t entry_size(UTConfigNode *entry) {
  UTConfigAttribute *a = ut_config_find_attribute(entry, "size");
  if (!a || a->_kind != UT_CONFIG_STR) return ut_config_get_required_int32(entry, "size", -1);
  const char *s = a->_value.str ? a->_value.str : "";
  uint32_t v = gen_strtoul(s, nullptr, 0);
  if (std::strstr(s, "KB"))
    v *= 1024u;
  else if (std::strstr(s, "MB"))
    v *= 1048576u;
  return static_cast<int32_t>(v);
}

struct Region {
  int32_t offset, first_block, block_count, block_size;
  uint8_t valid;
  int32_t page_bytes;
};

bool fits_int32(int64_t v) {
  return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
}

void warn_entry(const char *format, UTConfigNode *entry) {
  char *name = ut_config_full_name(entry, true);
  gen_warning(format, name ? name : "");
  gen_free_hook(name);
}

}  // namespace

void ChipDatabaseLoader(const char *file_name, const char *userdir, const char *sitedir, const char *sitedefaultdir) {
  if (chip_database_reader) earlier_readers().push_back(chip_database_reader);
  chip_database_reader = new_database_reader();
  UTOwnedPtrSet paths;
  for (const char *dir : {userdir, sitedir, sitedefaultdir}) {
    char *path = static_cast<char *>(paths.insert(gen_pathcat(dir, file_name)));
    // A file with errors has been reported by the reader; the other
    // directories are read all the same.
    if (path && V_access(path, 4) == 0) ut_config_read_file(chip_database_reader, path);
  }
}

void GeometryReader(UTConfigNode *chip, uint64_t bi, uint8_t *ok, int32_t default_page_bytes) {
  UTConfigNode *geometry = ut_config_find_child(chip, text::kGeometry);
  if (!geometry) return;
  int64_t base = static_cast<int64_t>(static_cast<uint32_t>(host_get_base_address(bi)));
  int32_t chip_bits = host_get_chip_bits(bi);
  int32_t device_bits = host_get_device_bits(bi);
  // In 64 bits: the most negative width divided by -1 has no 32-bit quotient.
  int64_t chips = chip_bits == 0 ? 1 : static_cast<int64_t>(device_bits) / chip_bits;

  // Every entry is checked before the first region goes to the host, so a
  // malformed geometry leaves the bank as it was.
  std::vector<Region> regions;
  int64_t offset = 0;
  int32_t first_block = 0;
  for (UTConfigNode *entry = ut_config_first_child(geometry, false); entry; entry = ut_config_next_sibling(entry, false)) {
    int32_t count = ut_config_get_required_int32(entry, "count", -1);
    int32_t size = entry_size(entry);
    bool has_address = ut_config_has_attribute(entry, "address");
    int32_t address = ut_config_get_int32(entry, "address", 0);
    uint8_t valid = ut_config_get_bool(entry, "valid", true) ? 1 : 0;
    int32_t page_bytes = ut_config_get_int32(entry, "page_bytes", default_page_bytes);
    if (count < 0 || size < 0) {
      warn_entry(text::kBadEntry, entry);
      *ok = 0;
      return;
    }
    if (has_address) {
      int64_t at = static_cast<int64_t>(static_cast<uint32_t>(address)) - base;
      if (at < offset) {
        warn_entry(text::kOutOfOrder, entry);
        *ok = 0;
        return;
      }
      if (!fits_int32(at)) {
        warn_entry(text::kTooLarge, entry);
        *ok = 0;
        return;
      }
      // The gap before the entry: one invalid block of its size.
      regions.push_back({static_cast<int32_t>(offset), first_block, 1, static_cast<int32_t>(at - offset), 0, 0});
      offset = at;
      ++first_block;
    }
    int64_t block_size = static_cast<int64_t>(size) * chips;
    int64_t end = offset + block_size * count;
    if (!fits_int32(block_size) || !fits_int32(end) || !fits_int32(int64_t(first_block) + count)) {
      warn_entry(text::kTooLarge, entry);
      *ok = 0;
      return;
    }
    regions.push_back({static_cast<int32_t>(offset), first_block, count, static_cast<int32_t>(block_size), valid, page_bytes});
    offset = end;
    first_block += count;
  }
  for (size_t i = 0; i < regions.size(); ++i) {
    const Region &r = regions[i];
    host_set_ebr(bi, static_cast<int32_t>(i), r.offset, r.first_block, r.block_count, r.block_size, r.valid, r.page_bytes);
  }
  if (!regions.empty()) *ok = 1;
}
