// A small set of pointers kept in ascending address order, without
// duplicates: the idlers of the event loop and the event loops of a retry
// handler. Sets are small and change rarely, so a sorted array serves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "shared/gen_mem.h"

template <class T>
class UTAddrSet {
 public:
  UTAddrSet() = default;
  UTAddrSet(const UTAddrSet &) = delete;
  UTAddrSet &operator=(const UTAddrSet &) = delete;
  ~UTAddrSet() { clear(); }

  int32_t count() const { return _count; }
  bool empty() const { return _count == 0; }
  T *at(int32_t i) const { return _items[i]; }
  bool contains(const T *p) const {
    int32_t i = lowerBound(p);
    return i < _count && _items[i] == p;
  }

  // False when p is already present.
  bool insert(T *p) {
    int32_t i = lowerBound(p);
    if (i < _count && _items[i] == p) return false;
    if (_count == _capacity) grow();
    memmove(_items + i + 1, _items + i, static_cast<size_t>(_count - i) * sizeof(T *));
    _items[i] = p;
    ++_count;
    return true;
  }

  // False when p was not present.
  bool erase(const T *p) {
    int32_t i = lowerBound(p);
    if (i >= _count || _items[i] != p) return false;
    --_count;
    memmove(_items + i, _items + i + 1, static_cast<size_t>(_count - i) * sizeof(T *));
    return true;
  }

  void clear() {
    gen_free_hook(_items);
    _items = nullptr;
    _count = _capacity = 0;
  }

 private:
  int32_t lowerBound(const T *p) const {
    int32_t lo = 0, hi = _count;
    uintptr_t key = reinterpret_cast<uintptr_t>(p);
    while (lo < hi) {
      int32_t mid = lo + (hi - lo) / 2;
      if (reinterpret_cast<uintptr_t>(_items[mid]) < key)
        lo = mid + 1;
      else
        hi = mid;
    }
    return lo;
  }
  void grow() {
    int32_t capacity = _capacity ? _capacity * 2 : 8;
    T **items = static_cast<T **>(gen_alloc_hook(static_cast<size_t>(capacity), sizeof(T *)));
    if (_count) memcpy(items, _items, static_cast<size_t>(_count) * sizeof(T *));
    gen_free_hook(_items);
    _items = items;
    _capacity = capacity;
  }

  T **_items = nullptr;
  int32_t _count = 0;
  int32_t _capacity = 0;
};
