// UTOwnedPtrSet: a set of heap blocks from the allocation hook that are all
// freed together, through the free hook, when the set is destroyed. Readers
// that make many small allocations collect them here for one release.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>

class UTOwnedPtrSet {
 public:
  UTOwnedPtrSet() = default;
  UTOwnedPtrSet(const UTOwnedPtrSet &) = delete;
  UTOwnedPtrSet &operator=(const UTOwnedPtrSet &) = delete;
  // Frees every element, in ascending address order.
  ~UTOwnedPtrSet();

  // Adds the block (once); null is ignored. Answers the block.
  void *insert(void *block);

  // Adds the elements of the array and then the array itself. count -1
  // takes the elements up to the first null one; other negative counts
  // take none. Null gives null. Answers the array.
  void **insertArray(void **array, int32_t count);

  // Gives the block back to the caller without freeing it; null is ignored.
  void erase(void *block);

  // Gives every block back without freeing any.
  void clear();

  bool contains(void *block) const { return _blocks.count(block) != 0; }
  size_t size() const { return _blocks.size(); }

 private:
  std::set<void *> _blocks;
};
