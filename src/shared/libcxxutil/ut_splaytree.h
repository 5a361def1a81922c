// The threaded splay tree under UTSplaySet and UTSplayMap: a top-down
// splay tree whose nodes are also linked into a circular list in key order
// through a sentinel node that lives in the container and serves as the end.
// Searches bring the node they reach to the root, so repeated lookups of the
// same or nearby keys are cheap; in-order walks follow the thread.
#pragma once

#include <cstdint>
#include <new>
#include <utility>

#include "shared/gen_mem.h"

// Key order. Pointers order as unsigned addresses; other keys by operator<.
template <class K>
struct UTSplayLess {
  static bool less(const K &a, const K &b) { return a < b; }
};
template <class T>
struct UTSplayLess<T *> {
  static bool less(T *a, T *b) {
    return reinterpret_cast<uintptr_t>(a) < reinterpret_cast<uintptr_t>(b);
  }
};

// Node needs the members key, left, right, next and prev, a default
// constructor (the sentinel) and whatever constructors the container uses.
template <class Node, class K>
class UTSplayTree {
 public:
  UTSplayTree() { resetThread(); }
  UTSplayTree(const UTSplayTree &) = delete;
  UTSplayTree &operator=(const UTSplayTree &) = delete;
  ~UTSplayTree() { clear(); }

  Node *root() const { return _root; }
  int32_t count() const { return _count; }
  bool empty() const { return _count == 0; }
  // In-order walk: first() along next until end(); last() along prev.
  Node *first() { return _sentinel.next; }
  Node *last() { return _sentinel.prev; }
  Node *end() { return &_sentinel; }

  // Frees every node; the container is empty and usable again.
  void clear() {
    if (!_root) return;
    for (Node *n = _sentinel.next; n != &_sentinel;) {
      Node *next = n->next;
      destroyNode(n);
      n = next;
    }
    _root = nullptr;
    _count = 0;
    _sentinel.left = _sentinel.right = nullptr;
    resetThread();
  }

  // Removes and frees the root, which the caller has just found.
  void eraseRoot() {
    Node *x = _root;
    --_count;
    x->prev->next = x->next;
    x->next->prev = x->prev;
    if (!x->left) {
      _root = x->right;
    } else {
      // Everything on the left stands before x, so this search runs right
      // and lifts the greatest of them, which has no right child.
      _root = x->left;
      splay(x->key, x);
      _root->right = x->right;
    }
    destroyNode(x);
  }

  // Erases the given node (not the sentinel): a search with the node as
  // hint brings exactly it to the root, even among equal keys.
  void eraseNode(Node *node) {
    if (node == &_sentinel) return;
    splay(node->key, node);
    eraseRoot();
  }

 protected:
  static bool less(const K &a, const K &b) { return UTSplayLess<K>::less(a, b); }
  static bool addressBelow(const Node *a, const Node *b) {
    return reinterpret_cast<uintptr_t>(a) < reinterpret_cast<uintptr_t>(b);
  }

  // Top-down splay for key k. Where keys are equal, a hint other than the
  // node at hand steers by address; the node is found only when it is the
  // hint (or there is none). Answers the found node, else the sentinel,
  // and then leaves k's predecessor or successor at the root.
  Node *splay(const K &k, const Node *hint) {
    if (!_root) return &_sentinel;
    Node *left_root = nullptr, *right_root = nullptr;
    Node **left_slot = &left_root;    // right link of the greatest node left of t
    Node **right_slot = &right_root;  // left link of the least node right of t
    Node *t = _root;
    bool found = false;
    for (;;) {
      bool go_left;
      if (less(k, t->key)) {
        go_left = true;
      } else if (less(t->key, k)) {
        go_left = false;
      } else if (!hint || hint == t) {
        found = true;
        break;
      } else {
        go_left = addressBelow(hint, t);
      }
      if (!(go_left ? descend<true>(k, t, right_slot) : descend<false>(k, t, left_slot))) break;
    }
    *left_slot = t->left;
    *right_slot = t->right;
    t->left = left_root;
    t->right = right_root;
    _root = t;
    return found ? t : &_sentinel;
  }

  // Unique insertion: false, and nothing made, when the key is present.
  template <class... Args>
  bool insertUnique(const K &k, Args &&...args) {
    if (splay(k, nullptr) != &_sentinel) return false;
    Node *node = makeNode(std::forward<Args>(args)...);
    linkAtRoot(node, _root && less(_root->key, k));
    return true;
  }

  // Insertion beside equal keys, which stand in node address order.
  template <class... Args>
  Node *insertAlways(Args &&...args) {
    Node *node = makeNode(std::forward<Args>(args)...);
    splay(node->key, node);
    Node *r = _root;
    bool after = r && (less(r->key, node->key) ||
                       (!less(node->key, r->key) && addressBelow(r, node)));
    linkAtRoot(node, after);
    return node;
  }

 private:
  // The child, or the thread link, on one side: kLeft names left (and prev).
  template <bool kLeft>
  static Node *&child(Node *n) {
    return kLeft ? n->left : n->right;
  }
  template <bool kPrev>
  static Node *&thread(Node *n) {
    return kPrev ? n->prev : n->next;
  }

  // One step of the descent from t towards kLeft's side: stops (false) at a
  // missing child; rotates first when k lies beyond that child too (zig-zig);
  // then hangs t on the assembly of the other side through slot and moves on.
  template <bool kLeft>
  static bool descend(const K &k, Node *&t, Node **&slot) {
    Node *c = child<kLeft>(t);
    if (!c) return false;
    if (kLeft ? less(k, c->key) : less(c->key, k)) {
      child<kLeft>(t) = child<!kLeft>(c);
      child<!kLeft>(c) = t;
      t = c;
      if (!child<kLeft>(t)) return false;
    }
    *slot = t;
    slot = &child<kLeft>(t);
    t = child<kLeft>(t);
    return true;
  }

  template <class... Args>
  static Node *makeNode(Args &&...args) {
    void *block = gen_alloc_hook(1, sizeof(Node));
    return new (block) Node(std::forward<Args>(args)...);
  }

  static void destroyNode(Node *n) {
    n->~Node();
    gen_free_hook(n);
  }

  void resetThread() { _sentinel.next = _sentinel.prev = &_sentinel; }

  // The root, when there is one, is the new node's neighbour in key order:
  // it becomes the node's child and the thread is patched beside it.
  void linkAtRoot(Node *node, bool after_root) {
    ++_count;
    Node *r = _root;
    if (!r) {
      node->left = node->right = nullptr;
      node->next = node->prev = &_sentinel;
      _sentinel.next = _sentinel.prev = node;
    } else if (after_root) {
      linkBeside<true>(node, r);
    } else {
      linkBeside<false>(node, r);
    }
    _root = node;
  }

  // Puts node right after r in key order (kAfter) or right before it: r
  // becomes the node's child on r's side, and r's subtree on the node's side
  // moves over to the node.
  template <bool kAfter>
  static void linkBeside(Node *node, Node *r) {
    child<kAfter>(node) = r;
    child<!kAfter>(node) = child<!kAfter>(r);
    child<!kAfter>(r) = nullptr;
    thread<kAfter>(node) = r;
    thread<!kAfter>(node) = thread<!kAfter>(r);
    thread<kAfter>(thread<!kAfter>(r)) = node;
    thread<!kAfter>(r) = node;
  }

  Node *_root = nullptr;
  Node _sentinel;
  int32_t _count = 0;
};
