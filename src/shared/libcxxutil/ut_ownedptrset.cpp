/*
 * Collects blocks in an address-keyed set, so a repeated insert still leads to one free at
 * destruction.
 */
#include "shared/libcxxutil/ut_ownedptrset.h"

#include "shared/gen_mem.h"

UTOwnedPtrSet::~UTOwnedPtrSet() {
  for (void *block : _blocks) gen_free_hook(block);
}

void *UTOwnedPtrSet::insert(void *block) {
  if (block) _blocks.insert(block);
  return block;
}

void **UTOwnedPtrSet::insertArray(void **array, int32_t count) {
  if (!array) return nullptr;
  if (count == -1) {
    // The array must end in a null pointer here, as nothing else stops the walk.
    for (void **p = array; *p; ++p) insert(*p);
  } else {
    for (int32_t i = 0; i < count; ++i) insert(array[i]);
  }
  insert(array);
  return array;
}

void UTOwnedPtrSet::erase(void *block) {
  if (block) _blocks.erase(block);
}

void UTOwnedPtrSet::clear() { _blocks.clear(); }
