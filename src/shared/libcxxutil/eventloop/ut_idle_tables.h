// The event loop's registries: listener tables that stay valid while a pass
// walks them (removals leave holes that are compacted when the outermost
// walk ends), and the timer queue kept in due order under a wrapping tick.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <unordered_map>
#include <utility>

#include "shared/gen_mem.h"
#include "shared/libcxxutil/eventloop/ut_idle_listeners.h"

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
  int32_t interval;
  int32_t due;     // tick count at which it is due (wraps)
  int64_t due64;   // the same without the wrap: the queue's order
  uint64_t seq;    // insertion number: equal dues stay in insertion order
  int32_t pins;    // passes holding the node in their popped list
  bool removed;    // taken out while pinned; freed when the last pin goes
};

// The nodes one timer pass popped, in pop order; the first few without
// allocating.
class TimerPopList {
 public:
  TimerPopList() = default;
  TimerPopList(const TimerPopList &) = delete;
  TimerPopList &operator=(const TimerPopList &) = delete;
  ~TimerPopList() {
    if (_nodes != _inline) gen_free_hook(_nodes);
  }
  void push(TimerNode *node) {
    if (_count == _capacity) grow();
    _nodes[_count++] = node;
  }
  int32_t count() const { return _count; }
  TimerNode *at(int32_t i) const { return _nodes[i]; }

 private:
  static constexpr int32_t kInline = 16;
  void grow() {
    int32_t capacity = _capacity * 2;
    TimerNode **nodes = static_cast<TimerNode **>(gen_alloc_hook(static_cast<size_t>(capacity), sizeof(TimerNode *)));
    memcpy(nodes, _nodes, static_cast<size_t>(_count) * sizeof(TimerNode *));
    if (_nodes != _inline) gen_free_hook(_nodes);
    _nodes = nodes;
    _capacity = capacity;
  }
  TimerNode *_inline[kInline];
  TimerNode **_nodes = _inline;
  int32_t _count = 0;
  int32_t _capacity = kInline;
};

// The timers in due order; nodes due at the same tick stay in insertion
// order, and a listener may have several nodes. Dues are kept unwrapped, so
// the order is the one that wrap-around differences give for every pair of
// timers less than 2^31 ms apart, at any tick.
class TimerQueue {
 public:
  TimerQueue() = default;
  TimerQueue(const TimerQueue &) = delete;
  TimerQueue &operator=(const TimerQueue &) = delete;
  ~TimerQueue();

  bool empty() const { return _order.empty(); }
  int32_t count() const { return static_cast<int32_t>(_order.size()); }
  TimerNode *first() const { return empty() ? nullptr : _order.begin()->second; }
  // The first node whose listener fires when nested (nested true), or the
  // first node (nested false); null when there is none.
  TimerNode *firstEligible(bool nested) const;
  // The node after node in due order, or null.
  TimerNode *next(const TimerNode *node) const;

  // A new node due interval ms after now.
  TimerNode *add(TimerListener *listener, int32_t interval, int64_t now);
  // Takes out every node due at now (with nested true only those whose
  // listener fires when nested; the others stay put), re-arms each one
  // interval ms after now in pop order, pins it and lists it in popped.
  void popDue(int64_t now, bool nested, TimerPopList *popped);
  // Removes every node of the listener; true when any was removed.
  bool remove(const TimerListener *listener);
  // The listener's first node in due order, or null.
  TimerNode *find(const TimerListener *listener) const;
  // Drops a pin taken by a pass; frees the node when it was removed meanwhile.
  static void unpin(TimerNode *node);

 private:
  typedef std::pair<int64_t, uint64_t> Key;  // (due64, seq)
  typedef std::map<Key, TimerNode *> Order;
  static Key keyOf(const TimerNode *node) { return Key(node->due64, node->seq); }
  // Sets the due of a node interval ms after now and gives it the next
  // insertion number.
  void arm(TimerNode *node, int64_t now);
  void insert(TimerNode *node, int64_t now);
  Order::iterator firstEligibleEntry(bool nested);
  void release(TimerNode *node);

  Order _order;
  std::unordered_multimap<const TimerListener *, TimerNode *> _by_listener;
  uint64_t _next_seq = 0;
};
