/*
 * Drives the splay set and map through inserts, searches and erasures and compares the resulting
 * keys with expected lists or standard containers. A search reshapes the tree and brings a node to
 * the root, so tests read root() straight after a find, and eraseRoot takes whatever the last
 * search left there. keys_of follows links without searching, so its checks leave the tree's shape
 * alone. The map tests add values, string keys and equal keys told apart by node address.
 */
#include "shared/libcxxutil/ut_splaymap.h"
#include "shared/libcxxutil/ut_splayset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// Walks the tree in order and the thread both ways; fails the test unless
// all three agree with each other and with the count. Answers the keys.
template <class Container>
std::vector<typename std::remove_reference<decltype(std::declval<Container>().end()->key)>::type>
keys_of(Container &c) {
  typedef typename std::remove_pointer<decltype(c.end())>::type Node;
  std::vector<const Node *> in_order, stack;
  // The stack holds the nodes whose left side is being visited; a node is recorded when popped,
  // before its right subtree. An empty tree ends the loop at once.
  for (const Node *n = c.root(); n || !stack.empty();) {
    if (n) {
      stack.push_back(n);
      n = n->left;
    } else {
      n = stack.back();
      stack.pop_back();
      in_order.push_back(n);
      n = n->right;
    }
  }
  std::vector<const Node *> thread;
  for (const Node *n = c.first(); n != c.end(); n = n->next) {
    // For the last node, next is the end node, so this also checks that the end's prev leads back.
    EXPECT_EQ(n->next->prev, n);
    thread.push_back(n);
    // A thread that circles without meeting the end stops here once it is longer than the tree,
    // and fails the comparison below instead of hanging.
    if (thread.size() > in_order.size() + 1) break;
  }
  std::vector<const Node *> backwards;
  for (const Node *n = c.last(); n != c.end() && backwards.size() <= thread.size(); n = n->prev)
    backwards.push_back(n);
  std::reverse(backwards.begin(), backwards.end());
  EXPECT_EQ(thread, in_order);
  EXPECT_EQ(backwards, thread);
  EXPECT_EQ(static_cast<size_t>(c.count()), thread.size());
  EXPECT_EQ(c.end()->left, nullptr);
  EXPECT_EQ(c.end()->right, nullptr);
  std::vector<typename std::remove_reference<decltype(c.end()->key)>::type> keys;
  for (const Node *n : thread) keys.push_back(n->key);
  return keys;
}

}  // namespace

TEST(UTSplaySet, EmptySet) {
  UTSplaySet<int> set;
  EXPECT_EQ(set.find(4), set.end());
  EXPECT_EQ(set.first(), set.end());
  EXPECT_EQ(set.end()->key, 0);
  set.clear();
  EXPECT_TRUE(keys_of(set).empty());
  EXPECT_TRUE(set.insert(4));
  EXPECT_EQ(set.root()->key, 4);
  EXPECT_EQ(set.first(), set.root());
  EXPECT_EQ(set.last(), set.root());
  EXPECT_EQ(keys_of(set), std::vector<int>{4});
}

TEST(UTSplaySet, OrderedInsertionAndDuplicates) {
  UTSplaySet<int> set;
  for (int k : {5, 1, 9, 3}) EXPECT_TRUE(set.insert(k));
  EXPECT_EQ(keys_of(set), (std::vector<int>{1, 3, 5, 9}));
  EXPECT_FALSE(set.insert(3));
  EXPECT_EQ(keys_of(set), (std::vector<int>{1, 3, 5, 9}));

  // The smallest int is written as a difference because 2147483648 does not fit an int. With both
  // extremes present, comparing keys by subtraction would overflow.
  for (int k : {-7, -2147483647 - 1, 2147483647}) set.insert(k);
  EXPECT_EQ(keys_of(set), (std::vector<int>{-2147483647 - 1, -7, 1, 3, 5, 9, 2147483647}));
}

// The probes lie midway between keys ten apart: a search for 25 must leave 20 or 30 at the root,
// and which one depends on the tree's shape. At 5 and 55 just one neighbour exists.
TEST(UTSplaySet, MissedSearchLeavesANeighbourAtTheRoot) {
  UTSplaySet<int> set;
  for (int k : {10, 20, 30, 40, 50}) set.insert(k);
  for (int k : {5, 15, 25, 35, 45, 55}) {
    EXPECT_EQ(set.find(k), set.end());
    int r = set.root()->key;
    EXPECT_TRUE(r == k - 5 || r == k + 5) << k << " root " << r;
    EXPECT_EQ(keys_of(set).size(), 5u);
  }
  EXPECT_EQ(set.find(30)->key, 30);
  EXPECT_EQ(set.root()->key, 30);
}

// When erased, 1 has nothing on its left, 7 nothing on its right and 4 keys on both sides, so the
// root's two subtrees are joined with either side empty and with both filled.
TEST(UTSplaySet, EraseSmallestGreatestAndMiddle) {
  UTSplaySet<int> set;
  for (int k : {4, 2, 6, 1, 3, 5, 7}) set.insert(k);
  struct Step {
    int key;
    std::vector<int> left;
  } steps[] = {{1, {2, 3, 4, 5, 6, 7}}, {7, {2, 3, 4, 5, 6}}, {4, {2, 3, 5, 6}}};
  for (const Step &s : steps) {
    // A miss has to stop the test here, because eraseRoot would then take a neighbour of the
    // sought key.
    ASSERT_NE(set.find(s.key), set.end());
    set.eraseRoot();
    EXPECT_EQ(keys_of(set), s.left);
  }
  EXPECT_TRUE(set.erase(5));
  EXPECT_FALSE(set.erase(5));
  EXPECT_TRUE(set.contains(6));
  EXPECT_EQ(keys_of(set), (std::vector<int>{2, 3, 6}));
  set.clear();
  EXPECT_TRUE(keys_of(set).empty());
  EXPECT_TRUE(set.insert(8));
  EXPECT_EQ(keys_of(set), std::vector<int>{8});
}

// Read as signed 64-bit numbers, high is -16 and mid the smallest value, which would give the
// order mid, high, low. Unsigned order puts low first and high last.
TEST(UTSplaySet, PointerKeysOrderAsUnsignedAddresses) {
  UTSplaySet<void *> set;
  void *high = reinterpret_cast<void *>(~uintptr_t{0} - 15);
  void *low = reinterpret_cast<void *>(uintptr_t{16});
  void *mid = reinterpret_cast<void *>(uintptr_t{1} << 63);
  for (void *p : {mid, high, low}) EXPECT_TRUE(set.insert(p));
  EXPECT_FALSE(set.insert(mid));
  EXPECT_EQ(keys_of(set), (std::vector<void *>{low, mid, high}));
  EXPECT_EQ(set.find(high)->key, high);
  EXPECT_EQ(set.end()->key, nullptr);
}

TEST(UTSplaySet, AgreesWithAnOrderedSetUnderRandomWork) {
  std::mt19937 rng(7);
  UTSplaySet<int> set;
  std::set<int> model;
  for (int step = 0; step < 4000; ++step) {
    // The cast comes before the subtraction because rng() is unsigned; keys run from -150 to 149,
    // few enough for hits and duplicates to be frequent.
    int k = static_cast<int>(rng() % 300) - 150;
    switch (rng() % 3) {
      case 0:
        EXPECT_EQ(set.insert(k), model.insert(k).second);
        break;
      case 1:
        EXPECT_EQ(set.find(k) != set.end(), model.count(k) == 1);
        break;
      case 2:
        EXPECT_EQ(set.erase(k), model.erase(k) == 1);
        break;
    }
    if (step % 500 == 0) {
      ASSERT_EQ(keys_of(set), std::vector<int>(model.begin(), model.end()));
    }
  }
  EXPECT_EQ(keys_of(set), std::vector<int>(model.begin(), model.end()));
}

TEST(UTSplayMap, IntegerKeysWithPointerValues) {
  UTSplayMap<int, void *> map;
  EXPECT_EQ(map.find(3), nullptr);
  int a = 0, b = 0;
  EXPECT_TRUE(map.insert({3, &a}));
  EXPECT_FALSE(map.insert({3, &b}));
  EXPECT_EQ(map.find(3)->value, &a);

  void *&slot = map[8];
  EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(map.count(), 2);
  slot = &b;
  // The reference from operator[] stays on the node's own value: another lookup may move the node
  // within the tree but neither adds nor copies one.
  EXPECT_EQ(&map[8], &slot);
  EXPECT_EQ(map.count(), 2);
  EXPECT_EQ(map.find(8)->value, &b);
  EXPECT_EQ(keys_of(map), (std::vector<int>{3, 8}));
}

TEST(UTSplayMap, EqualKeysStandInAddressOrderAndEraseByHint) {
  UTSplayMap<int, void *> map;
  int tags[4];
  map.insert({1, nullptr});
  map.insert({9, nullptr});
  std::vector<UTSplayMap<int, void *>::Node *> fives;
  for (int &t : tags) fives.push_back(map.insertEqual({5, &t}));
  EXPECT_EQ(keys_of(map), (std::vector<int>{1, 5, 5, 5, 5, 9}));
  std::vector<UTSplayMap<int, void *>::Node *> threaded;
  for (auto *n = map.first()->next; n->key == 5; n = n->next) threaded.push_back(n);
  std::vector<UTSplayMap<int, void *>::Node *> by_address = fives;
  // The allocator promises no order of addresses, so the expected thread comes from sorting the
  // pointers.
  std::sort(by_address.begin(), by_address.end());
  EXPECT_EQ(threaded, by_address);

  // Each search with a node as hint finds exactly that node.
  for (auto *n : fives) EXPECT_EQ(map.splayFind(5, n), n);
  map.eraseNode(fives[2]);
  EXPECT_EQ(keys_of(map), (std::vector<int>{1, 5, 5, 5, 9}));
  for (auto *n = map.first(); n != map.end(); n = n->next) EXPECT_NE(n->value, &tags[2]);
  map.eraseNode(map.end());  // the end is no node of the map
  EXPECT_EQ(map.count(), 5);
  map.clear();
  EXPECT_TRUE(keys_of(map).empty());
}

namespace {

std::vector<std::string> texts(const std::vector<UTString> &keys) {
  return std::vector<std::string>(keys.begin(), keys.end());
}

}  // namespace

TEST(UTSplayMap, StringKeysWithPointerValues) {
  UTSplayMap<UTString, void *> map;
  EXPECT_TRUE(map.end()->key.isNull());
  EXPECT_EQ(map.find("alpha"), nullptr);

  void *&slot = map["alpha"];
  EXPECT_EQ(slot, nullptr);
  int tag = 0;
  slot = &tag;
  EXPECT_EQ(&map["alpha"], &slot);
  EXPECT_EQ(&map[UTString("alpha")], &slot);
  EXPECT_EQ(map.count(), 1);
  map["beta"];
  map[""];
  EXPECT_EQ(texts(keys_of(map)), (std::vector<std::string>{"", "alpha", "beta"}));
  ASSERT_NE(map.find("alpha"), nullptr);
  EXPECT_EQ(map.find("alpha")->value, &tag);
  EXPECT_EQ(map.root()->key, "alpha");
  EXPECT_EQ(map.find(UTString("gamma")), nullptr);

  // A second node under a present key, erased again through its hint.
  UTSplayMap<UTString, void *>::Node *twin = map.insertEqual({"alpha", nullptr});
  EXPECT_EQ(map.count(), 4);
  EXPECT_EQ(texts(keys_of(map)), (std::vector<std::string>{"", "alpha", "alpha", "beta"}));
  // Both alpha nodes have equal keys, so the value checked next shows that the twin went and the
  // node holding &tag stayed.
  map.eraseNode(twin);
  EXPECT_EQ(map.find("alpha")->value, &tag);
  EXPECT_EQ(map.count(), 3);
}

TEST(UTSplayMap, StringValuesShareTheirBlocksAndKeepTheFlag) {
  UTSplayMap<UTString, UTString> macros;
  UTSplayMap<UTString, UTString>::Entry &e = macros.insertEntry();
  e.key = "WIDTH";
  e.value = "32";
  e.flag = 3;
  EXPECT_TRUE(macros.insert(e));
  UTSplayMap<UTString, UTString>::Node *n = macros.root();
  EXPECT_TRUE(n->key.sharesBlockWith(e.key));
  EXPECT_TRUE(n->value.sharesBlockWith(e.value));
  EXPECT_EQ(n->flag, 3);

  EXPECT_FALSE(macros.insert({"WIDTH", "64", 0}));
  EXPECT_EQ(macros.count(), 1);
  EXPECT_TRUE(macros.insert({"DEPTH", "8", 1}));
  // eraseRoot below relies on this search having put WIDTH at the root.
  ASSERT_NE(macros.splayFind("WIDTH"), macros.end());
  EXPECT_EQ(macros.root()->value, "32");
  macros.eraseRoot();
  EXPECT_EQ(texts(keys_of(macros)), std::vector<std::string>{"DEPTH"});
  macros.clear();
  EXPECT_TRUE(keys_of(macros).empty());
  EXPECT_TRUE(macros.insert({"AGAIN", UTString(), 0}));
  EXPECT_TRUE(macros.root()->value.isNull());
}

TEST(UTSplayMap, EqualKeysAgreeWithAMultisetUnderRandomWork) {
  std::mt19937 rng(3);
  UTSplayMap<UTString, void *> map;
  std::multiset<std::string> model;
  std::vector<UTSplayMap<UTString, void *>::Node *> nodes;
  const char *names[] = {"a", "b", "c", "d", "e"};
  for (int step = 0; step < 2000; ++step) {
    // With no live nodes the first test decides alone, which keeps the modulus by nodes.size()
    // from dividing by zero.
    if (nodes.empty() || rng() % 3 != 0) {
      const char *name = names[rng() % 5];
      nodes.push_back(map.insertEqual({name, nullptr}));
      model.insert(name);
    } else {
      size_t i = rng() % nodes.size();
      // An iterator removes one entry, where erasing by key would drop all equal strings. This
      // comes before eraseNode because the key is read from the node.
      model.erase(model.find(std::string(nodes[i]->key)));
      map.eraseNode(nodes[i]);
      nodes.erase(nodes.begin() + static_cast<long>(i));
    }
  }
  EXPECT_EQ(texts(keys_of(map)), std::vector<std::string>(model.begin(), model.end()));
  // Equal keys stand in address order.
  for (auto *n = map.first(); n->next != map.end(); n = n->next) {
    if (n->key == n->next->key) {
      EXPECT_LT(reinterpret_cast<uintptr_t>(n), reinterpret_cast<uintptr_t>(n->next));
    }
  }
}
