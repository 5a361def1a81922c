// The event loop's registries: listener tables that stay valid while a pass
// walks them (removals leave holes that are compacted when the outermost
// walk ends), and the timer queue kept in due order under a wrapping tick.
#pragma once

#include <cstdint>
#include <cstring>

#include "shared/gen_mem.h"
#include "shared/libcxxutil/ut_idle_listeners.h"

// Parallel arrays of listener pointers (null marks a hole) and FLAGS byte
// flags per entry. Walks run from index 0 while the index is below the
// current count, so a listener added during a walk is visited by it.
template <class T, int FLAGS>
class UTListenerTable {
 public:
  // The arrays are allocated by the first add.
  UTListenerTable() = default;
  UTListenerTable(const UTListenerTable &) = delete;
  UTListenerTable &operator=(const UTListenerTable &) = delete;
  ~UTListenerTable() {
    gen_free_hook(_listeners);
    gen_free_hook(_flags);
  }

  int32_t count() const { return _count; }
  int32_t capacity() const { return _capacity ? _capacity : kInitialCapacity; }
  int32_t depth() const { return _depth; }
  T *at(int32_t i) const { return _listeners[i]; }
  uint8_t &flag(int32_t i, int which) { return _flags[i * FLAGS + which]; }

  void beginIteration() { ++_depth; }
  void endIteration() {
    if (--_depth == 0) compact();
  }

  void add(T *listener) {
    if (_count == _capacity) allocate(_capacity ? _capacity * 2 : kInitialCapacity);
    _listeners[_count] = listener;
    memset(&_flags[_count * FLAGS], 0, FLAGS);
    ++_count;
  }

  // Nulls every entry that holds the listener; its flags stay until the
  // slot is compacted or reused.
  bool remove(const T *listener) {
    bool found = false;
    for (int32_t i = 0; i < _count; ++i) {
      if (_listeners[i] == listener) {
        _listeners[i] = nullptr;
        found = true;
      }
    }
    return found;
  }

 private:
  static constexpr int32_t kInitialCapacity = 16;

  // Fills each hole with the last entry; the order of entries is not kept.
  void compact() {
    for (int32_t i = 0; i < _count; ++i) {
      while (i < _count && !_listeners[i]) {
        int32_t last = _count - 1;
        _listeners[i] = _listeners[last];
        memcpy(&_flags[i * FLAGS], &_flags[last * FLAGS], FLAGS);
        _listeners[last] = nullptr;
        --_count;
      }
    }
  }

  void allocate(int32_t capacity) {
    T **listeners = static_cast<T **>(gen_alloc_hook(static_cast<size_t>(capacity), sizeof(T *)));
    uint8_t *flags = static_cast<uint8_t *>(gen_alloc_hook(static_cast<size_t>(capacity), FLAGS));
    if (_count) {
      memcpy(listeners, _listeners, static_cast<size_t>(_count) * sizeof(T *));
      memcpy(flags, _flags, static_cast<size_t>(_count) * FLAGS);
    }
    gen_free_hook(_listeners);
    gen_free_hook(_flags);
    _listeners = listeners;
    _flags = flags;
    _capacity = capacity;
  }

  T **_listeners = nullptr;
  uint8_t *_flags = nullptr;
  int32_t _count = 0;
  int32_t _capacity = 0;
  int32_t _depth = 0;
};

enum SocketListenerFlag { SOCKET_READABLE, SOCKET_WRITABLE, SOCKET_EXCEPTION, SOCKET_REGISTERED };
enum { LISTENER_SIGNALLED = 0 };

typedef UTListenerTable<SocketListener, 4> SocketListenerTable;
typedef UTListenerTable<ObjectListener, 1> ObjectListenerTable;
typedef UTListenerTable<SignalListener, 1> SignalListenerTable;

// One queued timer. A pass that has popped a node pins it, so that a
// callback removing the timer only marks the node: its memory is not reused
// for a new timer while the pass can still look at it.
struct TimerNode {
  TimerListener *listener;
  TimerNode *next;
  int32_t interval;
  int32_t due;
  int32_t pins;   // passes holding the node in their popped list
  bool removed;   // unlinked while pinned; freed when the last pin goes
};

// A singly linked list behind a dummy head, in due order relative to the
// tick at which each node was inserted; nodes due at the same tick stay in
// insertion order. A listener may have several nodes.
class TimerQueue {
 public:
  TimerQueue();
  TimerQueue(const TimerQueue &) = delete;
  TimerQueue &operator=(const TimerQueue &) = delete;
  ~TimerQueue();

  bool empty() const { return _head.next == nullptr; }
  int32_t count() const { return _count; }
  TimerNode *first() const { return _head.next; }
  // The first node whose listener fires when nested (nested true), or the
  // first node (nested false); null when there is none.
  TimerNode *firstEligible(bool nested) const;

  TimerNode *add(TimerListener *listener, int32_t interval, int32_t now);
  // Links a node in due order relative to now.
  void insert(TimerNode *node, int32_t now);
  void unlink(TimerNode *node);
  // Unlinks every node of the listener; true when any was removed.
  bool remove(const TimerListener *listener);
  TimerNode *find(const TimerListener *listener) const;
  // Drops a pin taken by a pass; frees the node when it was removed meanwhile.
  static void unpin(TimerNode *node);

 private:
  void release(TimerNode *node);

  TimerNode _head;
  TimerNode *_tail;
  int32_t _count = 0;
};
