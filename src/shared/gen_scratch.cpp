#include <cstring>

#include "shared/gen_mem.h"

namespace {

struct ScratchSlot {
  uint64_t size;
  void *buffer;
};

// One ring for the whole process; it grows to the largest slot count asked
// for and never shrinks, so every caller shares the larger ring.
ScratchSlot *g_slots;
int g_slot_count;
int g_last = -1;

}  // namespace

void *gen_scratch_buffer(int slots, size_t size) {
  if (size == 0) return nullptr;
  if (slots < 1 && g_slot_count == 0) slots = 1;  // an empty ring has nowhere to hand out from
  if (slots > g_slot_count) {
    g_slots = static_cast<ScratchSlot *>(
        gen_realloc_hook(g_slots, static_cast<int64_t>(slots) * static_cast<int64_t>(sizeof(ScratchSlot))));
    std::memset(g_slots + g_slot_count, 0, (slots - g_slot_count) * sizeof(ScratchSlot));
    g_slot_count = slots;
  }
  if (++g_last >= g_slot_count) g_last = 0;
  ScratchSlot &slot = g_slots[g_last];
  if (slot.size < size) {
    slot.buffer = gen_realloc_hook(slot.buffer, static_cast<int64_t>(size));
    slot.size = size;
  }
  return slot.buffer;
}

void *gen_scratch_buffer_zeroed(int slots, size_t size) {
  void *buf = gen_scratch_buffer(slots, size);
  if (buf) std::memset(buf, 0, size);
  return buf;
}

char *gen_scratch_strdup(int slots, const char *s) {
  if (!s) return nullptr;
  size_t n = std::strlen(s) + 1;
  char *buf = static_cast<char *>(gen_scratch_buffer(slots, n));
  std::memcpy(buf, s, n);
  return buf;
}
