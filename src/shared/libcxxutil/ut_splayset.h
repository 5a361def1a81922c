// UTSplaySet: ordered set of 32-bit integers or of pointers on the threaded
// splay tree. The transport keeps the serials of awaited replies and its
// sets of linked transports in these.
#pragma once

#include "shared/libcxxutil/ut_splaytree.h"

template <class K>
struct UTSplaySetNode {
  UTSplaySetNode() = default;
  explicit UTSplaySetNode(const K &k) : key(k) {}

  K key{};
  UTSplaySetNode *left = nullptr;
  UTSplaySetNode *right = nullptr;
  UTSplaySetNode *next = nullptr;  // order thread; the set's end() closes the ring
  UTSplaySetNode *prev = nullptr;
};

template <class K>
class UTSplaySet : public UTSplayTree<UTSplaySetNode<K>, K> {
  typedef UTSplayTree<UTSplaySetNode<K>, K> Tree;

 public:
  typedef UTSplaySetNode<K> Node;

  // Splays; answers the node holding the key, or end(). A hint selects one
  // node among equal keys.
  Node *find(const K &key, const Node *hint = nullptr) { return Tree::splay(key, hint); }

  // False when the key is present; otherwise the new node becomes the root.
  bool insert(const K &key) { return Tree::insertUnique(key, key); }

  bool contains(const K &key) { return find(key) != Tree::end(); }

  // Removes the key; false when it was absent.
  bool erase(const K &key) {
    if (find(key) == Tree::end()) return false;
    Tree::eraseRoot();
    return true;
  }
};
