// One erase-block region of a flash bank as the driver describes it with
// set_ebr: the record both test hosts keep per bank.
#pragma once

#include <cstdint>

namespace strhost {

struct HostEbr {
  int32_t offset = 0;
  int32_t first_block = 0;
  int32_t block_count = 0;
  int32_t block_size = 0;
  bool valid = false;
  int32_t page_bytes = 0;
};

}  // namespace strhost
