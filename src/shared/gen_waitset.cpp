/*
 * Waits on sockets through one poll call while giving callers select-like sets. Sockets are added
 * per interest; the wait lays them out as one array of poll entries and turns the reports back
 * into bits in a hash table keyed by socket, which gen_waitset_isready then reads. Storage,
 * including table nodes, stays allocated between waits until gen_waitset_release. The usual round
 * is clear, add, wait, ask; a clear also drops the last wait's answers.
 */
#include "shared/gen_waitset.h"

#include <cerrno>
#include <climits>
#include <cstddef>

#include "shared/gen_mem.h"
#include "shared/genout.h"
#include "shared/platform/plat_poll.h"
#include "shared/platform/plat_process.h"

namespace {

constexpr char kNoMemory[] = "could not allocate memory!";
constexpr uint32_t kFirstSetCapacity = 64;
constexpr int32_t kFirstBucketCount = 16;

// What a poll report counts as, per kind of interest: the same conditions
// under which select marks a descriptor in its read, write or error set.
struct InterestKind {
  int bit;
  short events;
  // Wider than events: a hang-up makes a read entry ready but not a write entry, and an error
  // makes all three kinds ready.
  short ready_when;
};
// The order must match set_of_kind: index 0 is read, 1 write, 2 error, and the loops over k use
// one index for both.
constexpr InterestKind kKinds[] = {
    {GEN_WAIT_READ, PLAT_POLL_IN, PLAT_POLL_IN | PLAT_POLL_HUP | PLAT_POLL_ERR},
    {GEN_WAIT_WRITE, PLAT_POLL_OUT, PLAT_POLL_OUT | PLAT_POLL_ERR},
    {GEN_WAIT_ERROR, PLAT_POLL_PRI, PLAT_POLL_PRI | PLAT_POLL_ERR},
};

GenSocketSet *set_of_kind(GenWaitSet *set, int index) {
  GenSocketSet *sets[] = {&set->read_set, &set->write_set, &set->error_set};
  return sets[index];
}

void *grow_block(void *block, size_t bytes) {
  void *p = gen_realloc_hook(block, static_cast<int64_t>(bytes));
  if (!p) gen_fatal(1, kNoMemory);
  return p;
}

void reserve_sockets(GenSocketSet *s, uint32_t wanted) {
  if (wanted <= s->capacity && s->sockets) return;
  uint32_t capacity = s->capacity ? s->capacity : kFirstSetCapacity;
  while (capacity < wanted) capacity *= 2;
  s->sockets = static_cast<int *>(grow_block(s->sockets, capacity * sizeof(int)));
  s->capacity = capacity;
}

void release_sockets(GenSocketSet *s) {
  gen_free_hook(s->sockets);
  *s = GenSocketSet{};
}

// Thomas Wang's 64-bit integer hash of the sign-extended socket.
uint32_t bucket_of(int32_t socket, int32_t bucket_count) {
  uint64_t h = static_cast<uint64_t>(static_cast<int64_t>(socket));
  h += ~(h << 15);
  h ^= h >> 10;
  h += h << 3;
  h ^= h >> 6;
  h += ~(h << 11);
  h ^= h >> 16;
  // The mask picks a bucket only because bucket_count is a power of two: with 16 buckets it keeps
  // the low four bits, 0 to 15.
  return static_cast<uint32_t>(h & static_cast<uint64_t>(bucket_count - 1));
}

// The link that holds the socket's node, or the final empty link of its
// chain; null when the table has no buckets yet.
GenReadyNode **find_link(GenReadyTable *t, int32_t socket) {
  if (t->bucket_count == 0) return nullptr;
  GenReadyNode **link = &t->buckets[bucket_of(socket, t->bucket_count)];
  while (*link && (*link)->socket != socket) link = &(*link)->next;
  return link;
}

GenReadyNode **chain_end(GenReadyNode **link) {
  while (*link) link = &(*link)->next;
  return link;
}

// Doubling keeps every chain's order: each old chain splits into the same
// bucket and the one bucket_count above it.
void grow_table(GenReadyTable *t) {
  int32_t old_count = t->bucket_count;
  int32_t new_count = old_count ? old_count * 2 : kFirstBucketCount;
  t->buckets = static_cast<GenReadyNode **>(
      grow_block(t->buckets, static_cast<size_t>(new_count) * sizeof(GenReadyNode *)));
  for (int32_t b = old_count; b < new_count; ++b) t->buckets[b] = nullptr;
  t->bucket_count = new_count;
  for (int32_t b = 0; b < old_count; ++b) {
    GenReadyNode *node = t->buckets[b];
    // Emptied before its nodes are appended one by one; a node from bucket 3 of 16 lands in 3 or
    // 19 of 32, so no unvisited old bucket is touched.
    t->buckets[b] = nullptr;
    while (node) {
      GenReadyNode *next = node->next;
      node->next = nullptr;
      *chain_end(&t->buckets[bucket_of(node->socket, new_count)]) = node;
      node = next;
    }
  }
}

// ORs bits into the socket's record; answers the bits that were new.
uint32_t insert_ready(GenReadyTable *t, int32_t socket, uint32_t bits) {
  // Tested before the lookup, and 0 equals 0 on a new table, so find_link below has buckets and
  // does not answer null. The seventeenth distinct socket takes the table from 16 to 32 buckets.
  if (t->entry_count == t->bucket_count) grow_table(t);
  GenReadyNode **link = find_link(t, socket);
  GenReadyNode *node = *link;
  if (!node) {
    node = t->free_nodes;
    if (node) {
      t->free_nodes = node->next;
    } else {
      node = static_cast<GenReadyNode *>(gen_alloc_hook(1, sizeof(GenReadyNode)));
    }
    node->socket = socket;
    node->bits = 0;
    node->next = nullptr;
    *link = node;
    ++t->entry_count;
  }
  // A socket added twice for reading is reported twice, but the second time its bit is already set
  // and this gives 0, so it counts once.
  uint32_t fresh = bits & ~node->bits;
  node->bits |= bits;
  return fresh;
}

void clear_table(GenReadyTable *t) {
  for (int32_t b = 0; b < t->bucket_count; ++b) {
    GenReadyNode *node = t->buckets[b];
    while (node) {
      GenReadyNode *next = node->next;
      node->next = t->free_nodes;
      t->free_nodes = node;
      node = next;
    }
    t->buckets[b] = nullptr;
  }
  t->entry_count = 0;
}

void free_chain(GenReadyNode *node) {
  while (node) {
    GenReadyNode *next = node->next;
    gen_free_hook(node);
    node = next;
  }
}

int bit_count(uint32_t bits) { return __builtin_popcount(bits); }

// Without a limit the empty wait never ends, as select with no descriptors.
void sleep_for(const GenTimeval *timeout) {
  if (!timeout) {
    for (;;) plat_sleep_ms(UINT_MAX);
  }
  int64_t ms = timeout->sec * 1000 + timeout->usec / 1000;
  if (ms <= 0) return;
  plat_sleep_ms(ms > UINT_MAX ? UINT_MAX : static_cast<unsigned>(ms));
}

// Microseconds for the poll; a limit too large to count is no limit.
int64_t limit_us(const GenTimeval *timeout) {
  if (!timeout) return -1;
  // The one second held back leaves room for adding usec, as long as that is below a million.
  if (timeout->sec > INT64_MAX / 1000000 - 1) return -1;
  int64_t us = timeout->sec * 1000000 + timeout->usec;
  // A negative limit becomes 0, an immediate answer, since -1 stands for no limit.
  return us < 0 ? 0 : us;
}

}  // namespace

void gen_waitset_clear(GenWaitSet *set) {
  set->bound = 0;
  for (int k = 0; k < 3; ++k) {
    GenSocketSet *s = set_of_kind(set, k);
    reserve_sockets(s, kFirstSetCapacity);
    s->count = 0;
  }
  if (!set->ready) {
    set->ready = static_cast<GenReadyTable *>(gen_alloc_hook(1, sizeof(GenReadyTable)));
    if (!set->ready) gen_fatal(1, kNoMemory);
  }
  clear_table(set->ready);
}

void gen_waitset_add(int socket, GenWaitSet *set, int flags) {
  // INT32_MAX is left out because adding 1 would overflow; a negative socket does not raise bound,
  // so a set of only those sleeps in the wait.
  if (socket >= set->bound && socket < INT32_MAX) set->bound = socket + 1;
  for (int k = 0; k < 3; ++k) {
    if (!(flags & kKinds[k].bit)) continue;
    GenSocketSet *s = set_of_kind(set, k);
    reserve_sockets(s, s->count + 1);
    s->sockets[s->count++] = socket;
  }
}

int gen_waitset_wait(GenWaitSet *set, const GenTimeval *timeout) {
  if (set->bound <= 0) {
    sleep_for(timeout);
    if (set->ready) clear_table(set->ready);
    return 0;
  }
  uint32_t total = set->read_set.count + set->write_set.count + set->error_set.count;
  if (total > set->poll_capacity || !set->poll_entries) {
    uint32_t capacity = set->poll_capacity ? set->poll_capacity : kFirstSetCapacity;
    while (capacity < total) capacity *= 2;
    set->poll_entries = static_cast<PlatPollEntry *>(
        grow_block(set->poll_entries, capacity * sizeof(PlatPollEntry)));
    set->poll_capacity = capacity;
  }
  // Entries lie read first, then write, then error. The pass over the results walks the same
  // order, so the counts alone tell which interest an entry belongs to.
  PlatPollEntry *entry = set->poll_entries;
  for (int k = 0; k < 3; ++k) {
    const GenSocketSet *s = set_of_kind(set, k);
    for (uint32_t i = 0; i < s->count; ++i, ++entry) {
      entry->fd = s->sockets[i];
      entry->events = kKinds[k].events;
      entry->revents = 0;
    }
  }
  int result = plat_poll(set->poll_entries, total, limit_us(timeout));
  int saved_errno = errno;
  if (!set->ready) gen_waitset_clear(set);
  // Done before the result is looked at, so after a time-out or failure gen_waitset_isready finds
  // no bits of an earlier wait.
  clear_table(set->ready);
  if (result <= 0) {
    errno = saved_errno;
    return result < 0 ? -1 : 0;
  }
  // Checked in a pass of its own, so one socket that is not open fails the wait before a record is
  // made.
  for (uint32_t i = 0; i < total; ++i) {
    if (set->poll_entries[i].revents & PLAT_POLL_NVAL) {
      errno = EBADF;
      return -1;
    }
  }
  int ready = 0;
  entry = set->poll_entries;
  for (int k = 0; k < 3; ++k) {
    uint32_t n = set_of_kind(set, k)->count;
    for (uint32_t i = 0; i < n; ++i, ++entry) {
      if (entry->revents & kKinds[k].ready_when)
        ready += bit_count(insert_ready(set->ready, entry->fd, static_cast<uint32_t>(kKinds[k].bit)));
    }
  }
  return ready;
}

int gen_waitset_isready(int socket, GenWaitSet *set, int mask) {
  if (!set->ready) return 0;
  GenReadyNode **link = find_link(set->ready, socket);
  if (!link || !*link) return 0;
  return static_cast<int>((*link)->bits) & mask;
}

void gen_waitset_release(GenWaitSet *set) {
  for (int k = 0; k < 3; ++k) release_sockets(set_of_kind(set, k));
  if (GenReadyTable *t = set->ready) {
    for (int32_t b = 0; b < t->bucket_count; ++b) free_chain(t->buckets[b]);
    free_chain(t->free_nodes);
    gen_free_hook(t->buckets);
    gen_free_hook(t);
  }
  gen_free_hook(set->poll_entries);
  *set = GenWaitSet{};
}
