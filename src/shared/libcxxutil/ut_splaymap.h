// UTSplayMap: map on the threaded splay tree, with UTString or integer keys
// and pointer or UTString values. The configuration tree indexes children
// by name in one and the preprocessor keeps its macros in one.
#pragma once

#include <cstdint>

#include "shared/libcxxutil/ut_splaytree.h"
#include "shared/libcxxutil/ut_string.h"

// The key and value that a node holds, and the form in which entries are
// handed in.
template <class K, class V>
struct UTSplayMapEntry {
  K key{};
  V value{};
};

// The macro table's values carry a flag byte beside the text; its meaning
// is the table's.
template <>
struct UTSplayMapEntry<UTString, UTString> {
  UTString key;
  UTString value;
  uint8_t flag = 0;
};

template <class K, class V>
struct UTSplayMapNode : UTSplayMapEntry<K, V> {
  typedef UTSplayMapEntry<K, V> Entry;
  UTSplayMapNode() = default;
  explicit UTSplayMapNode(const Entry &e) : Entry(e) {}

  UTSplayMapNode *left = nullptr;
  UTSplayMapNode *right = nullptr;
  UTSplayMapNode *next = nullptr;  // order thread; the map's end() closes the ring
  UTSplayMapNode *prev = nullptr;
};

template <class K, class V>
class UTSplayMap : public UTSplayTree<UTSplayMapNode<K, V>, K> {
  typedef UTSplayTree<UTSplayMapNode<K, V>, K> Tree;

 public:
  typedef UTSplayMapNode<K, V> Node;
  typedef UTSplayMapEntry<K, V> Entry;

  // Splays; answers the node holding the key, or end(). A hint selects one
  // node among equal keys.
  Node *splayFind(const K &key, const Node *hint = nullptr) { return Tree::splay(key, hint); }

  // The node (now the root), or null when the key is absent.
  Node *find(const K &key) {
    Node *n = Tree::splay(key, nullptr);
    return n == Tree::end() ? nullptr : n;
  }
  // Lookup by text through the spare lookup entry, whose key block is reused.
  Node *find(const char *key) {
    _lookup.key = key;
    return find(_lookup.key);
  }

  // False when the key is present; otherwise a node with a copy of the
  // entry becomes the root.
  bool insert(const Entry &entry) { return Tree::insertUnique(entry.key, entry); }

  // Inserts a copy of the entry also when the key is present; equal keys
  // stand in node address order. The new node becomes the root.
  Node *insertEqual(const Entry &entry) { return Tree::insertAlways(entry); }

  // The value slot of the key, inserted with a default value when absent.
  V &operator[](const K &key) {
    _lookup.key = key;
    return slotOfLookup();
  }
  V &operator[](const char *key) {
    _lookup.key = key;
    return slotOfLookup();
  }

  // The spare entries: lookups by text go through the first; callers fill
  // the second before an insertion from separate key and value.
  Entry &lookupEntry() { return _lookup; }
  Entry &insertEntry() { return _insert; }

 private:
  V &slotOfLookup() {
    if (Node *n = find(_lookup.key)) return n->value;
    return insertEqual(Entry{_lookup.key, V{}})->value;
  }

  Entry _lookup;
  Entry _insert;
};
