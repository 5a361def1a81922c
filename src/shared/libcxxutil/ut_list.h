// UTList: the doubly linked list of the system's small collections (retry
// conditions, idlers and timers, pending messages, listeners, connections).
// A template over the value type, mostly pointers; the list owns its nodes,
// never what a pointer value points to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <new>
#include <type_traits>

#include "shared/gen_mem.h"
#include "shared/gen_sort.h"

template <class T>
struct UTListNode {
  UTListNode *next;  // null at the tail
  UTListNode *prev;  // null at the head
  T value;
};

template <class T>
class UTList {
 public:
  typedef UTListNode<T> Node;
  typedef bool (*Predicate)(Node *node, void *argument);
  // The function a context of compareWithFunction stands for.
  typedef int (*ValueCompare)(T a, T b);

  UTList() = default;
  UTList(const UTList &other) { appendAll(&other); }
  explicit UTList(const UTList *source) { appendAll(source); }
  UTList(UTList &&other) : _head(other._head), _tail(other._tail), _count(other._count) {
    other.reset();
  }
  UTList &operator=(const UTList &) = delete;
  // Owners clear their lists; a list dropped with nodes still frees them.
  ~UTList() {
    clear();
    ::operator delete(_spare);
  }

  Node *head() const { return _head; }
  Node *tail() const { return _tail; }
  int32_t count() const { return _count; }
  bool empty() const { return _count == 0; }

  Node *append(const T &value) { return appendNode(newNode(value)); }
  Node *prepend(const T &value) { return prependNode(newNode(value)); }
  Node *appendNode(Node *node) {
    insertBefore(nullptr, node);
    return node;
  }
  Node *prependNode(Node *node) {
    insertBefore(_head, node);
    return node;
  }

  // Links node in front of before (null: at the tail).
  void insertBefore(Node *before, Node *node) {
    Node *p = before ? before->prev : _tail;
    node->prev = p;
    node->next = before;
    (p ? p->next : _head) = node;
    (before ? before->prev : _tail) = node;
    ++_count;
  }

  // Takes the node out without freeing it; its own links stay as they were.
  void unlinkNode(Node *node) {
    (node->prev ? node->prev->next : _head) = node->next;
    (node->next ? node->next->prev : _tail) = node->prev;
    --_count;
  }

  // Unlinks and frees the node; answers its successor.
  Node *eraseNode(Node *node) {
    Node *next = node->next;
    unlinkNode(node);
    releaseNode(node);
    return next;
  }

  // Frees first up to, not including, last (null: to the end); answers last.
  Node *eraseRange(Node *first, Node *last) {
    while (first && first != last) first = eraseNode(first);
    return last;
  }

  // Erases the first node holding value; false when there is none.
  bool eraseFirst(const T &value) {
    Node *n = find(value);
    if (!n) return false;
    eraseNode(n);
    return true;
  }

  void removeValue(const T &value) {
    for (Node *n = _head; n;) n = n->value == value ? eraseNode(n) : n->next;
  }

  // Frees every node; the values are untouched.
  void clear() {
    for (Node *n = _head; n;) {
      Node *next = n->next;
      delete n;
      n = next;
    }
    reset();
  }

  void appendAll(const UTList *other) {
    if (!other) return;
    for (const Node *n = other->_head; n; n = n->next) append(n->value);
  }

  void assign(const UTList *other) {
    if (other == this) return;
    clear();
    appendAll(other);
  }

  Node *find(const T &value) const {
    for (Node *n = _head; n; n = n->next)
      if (n->value == value) return n;
    return nullptr;
  }

  Node *findIf(void *argument, Predicate predicate) const {
    for (Node *n = _head; n; n = n->next)
      if (predicate(n, argument)) return n;
    return nullptr;
  }

  void reverse() {
    if (_count < 2) return;
    reverseChain(_head, &Node::next);
    reverseChain(_tail, &Node::prev);
    Node *t = _head;
    _head = _tail;
    _tail = t;
  }

  // Moves every node of other in front of before (null: at the tail), in
  // their order; other ends empty.
  void splice(Node *before, UTList *other) {
    if (!other || other == this || !other->_head) return;
    Node *first = other->_head;
    Node *last = other->_tail;
    _count += other->_count;
    if (!_head) {
      _head = first;
      _tail = last;
    } else {
      Node *p = before ? before->prev : _tail;
      first->prev = p;
      last->next = before;
      (p ? p->next : _head) = first;
      (before ? before->prev : _tail) = last;
    }
    other->reset();
  }

  // Sorts the nodes by relinking them; values are never moved. compare gets
  // the addresses of two slots that each hold a node pointer.
  void sort(bool stable = false, void *context = nullptr, GenCompareFn compare = compareValues) {
    if (_count < 2) return;
    size_t n = static_cast<size_t>(_count);
    Node **slots = static_cast<Node **>(gen_alloc_hook(n, sizeof(Node *)));
    size_t i = 0;
    for (Node *node = _head; node; node = node->next) slots[i++] = node;
    (stable ? gen_stable_sort : gen_sort)(context, slots, n, sizeof(Node *), compare, nullptr);
    _head = slots[0];
    _tail = slots[n - 1];
    _head->prev = nullptr;
    _tail->next = nullptr;
    for (i = 0; i + 1 < n; ++i) {
      slots[i]->next = slots[i + 1];
      slots[i + 1]->prev = slots[i];
    }
    gen_free_hook(slots);
  }

  // The default order: the values as unsigned 64-bit numbers.
  static int compareValues(void *, const void *a, const void *b) {
    uint64_t x = valueWord(slotNode(a)->value);
    uint64_t y = valueWord(slotNode(b)->value);
    return x < y ? -1 : x > y ? 1 : 0;
  }

  // The context is a ValueCompare applied to the two nodes' values.
  static int compareWithFunction(void *context, const void *a, const void *b) {
    ValueCompare f = reinterpret_cast<ValueCompare>(context);
    return f(slotNode(a)->value, slotNode(b)->value);
  }

  // Removes adjacent duplicates: a sorted list ends without any.
  void unique() {
    if (_count < 2) return;
    for (Node *current = _head; current;) {
      Node *n = current->next;
      while (n && n->value == current->value) n = eraseNode(n);
      current = n;
    }
  }

  // Iteration over the values, head to tail.
  class const_iterator {
   public:
    typedef std::forward_iterator_tag iterator_category;
    typedef T value_type;
    typedef std::ptrdiff_t difference_type;
    typedef const T *pointer;
    typedef const T &reference;

    explicit const_iterator(const Node *n) : _n(n) {}
    const T &operator*() const { return _n->value; }
    const_iterator &operator++() {
      _n = _n->next;
      return *this;
    }
    bool operator==(const const_iterator &o) const { return _n == o._n; }
    bool operator!=(const const_iterator &o) const { return _n != o._n; }

   private:
    const Node *_n;
  };
  const_iterator begin() const { return const_iterator(_head); }
  const_iterator end() const { return const_iterator(nullptr); }

 private:
  // Points the link of every node of the chain from first back at the node
  // that came before it.
  static void reverseChain(Node *first, Node *Node::*link) {
    Node *before = nullptr;
    for (Node *n = first; n;) {
      Node *following = n->*link;
      n->*link = before;
      before = n;
      n = following;
    }
  }
  // A list that takes a node out and puts one in again and again (retry
  // conditions, awaited replies) keeps the memory of the last node it freed
  // for the next, so that the pair allocates nothing.
  Node *newNode(const T &value) {
    if (!_spare) return new Node{nullptr, nullptr, value};
    void *memory = _spare;
    _spare = nullptr;
    return new (memory) Node{nullptr, nullptr, value};
  }
  void releaseNode(Node *node) {
    if (_spare) {
      delete node;
      return;
    }
    node->~Node();
    _spare = node;
  }
  static const Node *slotNode(const void *slot) { return *static_cast<Node *const *>(slot); }
  static uint64_t valueWord(const T &v) {
    if constexpr (std::is_pointer<T>::value)
      return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(v));
    else
      return static_cast<uint64_t>(v);
  }
  void reset() {
    _head = _tail = nullptr;
    _count = 0;
  }

  Node *_head = nullptr;
  Node *_tail = nullptr;
  int32_t _count = 0;
  void *_spare = nullptr;  // memory of one freed node, see newNode
};
