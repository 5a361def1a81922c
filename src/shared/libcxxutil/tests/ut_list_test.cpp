/*
 * Checks a doubly linked list template, mostly with pointer values that stand for letters. make()
 * fills a list from a string and letters() turns it back into one while checking the prev links,
 * tail and count, so a comparison of two short strings also verifies the structure after an
 * operation. Nodes given to a list belong to it until they are unlinked, whereas the values
 * pointed to stay with the test. Sorting is tried with the default order, a plain function and a
 * comparator that sees nodes.
 */
#include "shared/libcxxutil/ut_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Values are addresses in one array, so a letter names each.
char g_letters[] = "abcdefgh";
// Valid for 'a' to 'h' only. Equal letters give the same address, which is what lets find,
// removeValue and unique match them, and addresses rise with the alphabet, which the default sort
// relies on.
char *L(char c) { return &g_letters[c - 'a']; }

typedef UTList<char *> PtrList;

// The letters from head to tail; fails the test unless the prev chain, the
// tail and the count agree with the next chain.
std::string letters(const PtrList &list) {
  std::string out;
  const PtrList::Node *prev = nullptr;
  int n = 0;
  for (const PtrList::Node *node = list.head(); node; node = node->next, ++n) {
    EXPECT_EQ(node->prev, prev);
    out += *node->value;
    prev = node;
  }
  EXPECT_EQ(list.tail(), prev);
  EXPECT_EQ(list.count(), n);
  return out;
}

// Appends to what the list already holds and returns the same list, so that a call can be chained
// onto it.
PtrList *make(PtrList *list, const char *text) {
  for (; *text; ++text) list->append(L(*text));
  return list;
}

}  // namespace

TEST(UTList, AppendPrependAndInsertBefore) {
  PtrList list;
  EXPECT_EQ(letters(list), "");
  make(&list, "abc");
  PtrList::Node *d = new PtrList::Node{nullptr, nullptr, L('d')};
  // A null position means behind the tail. The list takes over the node, so the test does not
  // delete it.
  list.insertBefore(nullptr, d);
  EXPECT_EQ(letters(list), "abcd");
  list.insertBefore(list.head(), new PtrList::Node{nullptr, nullptr, L('e')});
  EXPECT_EQ(letters(list), "eabcd");
  list.insertBefore(d, new PtrList::Node{nullptr, nullptr, L('f')});
  EXPECT_EQ(letters(list), "eabcfd");
  EXPECT_EQ(list.prepend(L('g'))->value, L('g'));
  PtrList::Node *h = list.append(L('h'));
  EXPECT_EQ(h, list.tail());
  EXPECT_EQ(letters(list), "geabcfdh");
}

TEST(UTList, UnlinkAndErase) {
  PtrList list;
  make(&list, "abcde");
  PtrList::Node *c = list.head()->next->next;
  // Unlinking hands the node back to the caller, hence the delete below; eraseNode and eraseRange
  // free the nodes themselves.
  list.unlinkNode(c);
  EXPECT_EQ(letters(list), "abde");
  EXPECT_EQ(*c->next->value, 'd');  // the unlinked node keeps its links
  delete c;

  // The result is the node after the erased one, so erasing the tail gives null.
  EXPECT_EQ(list.eraseNode(list.tail()), nullptr);
  EXPECT_EQ(letters(list), "abd");
  PtrList::Node *second = list.head()->next;
  EXPECT_EQ(list.eraseNode(list.head()), second);
  EXPECT_EQ(letters(list), "bd");

  make(&list, "efg");  // b d e f g
  PtrList::Node *f = list.find(L('f'));
  // The end node is not part of the range: from d up to f removes d and e and returns f. A null
  // end, as below, runs through the tail.
  EXPECT_EQ(list.eraseRange(list.head()->next, f), f);
  EXPECT_EQ(letters(list), "bfg");
  EXPECT_EQ(list.eraseRange(f, nullptr), nullptr);
  EXPECT_EQ(letters(list), "b");
}

TEST(UTList, ValueOperations) {
  struct Case {
    const char *input;
    const char *after_remove_a;
    const char *after_unique;
  } cases[] = {
      {"", "", ""},
      {"aa", "", "a"},
      {"aba", "b", "aba"},
      {"aaabb", "bb", "ab"},
      {"abaacaa", "bc", "abaca"},
      {"bcd", "bcd", "bcd"},
  };
  for (const Case &c : cases) {
    PtrList removed, uniqued;
    make(&removed, c.input)->removeValue(L('a'));
    make(&uniqued, c.input)->unique();
    EXPECT_EQ(letters(removed), c.after_remove_a) << c.input;
    EXPECT_EQ(letters(uniqued), c.after_unique) << c.input;
  }
}

TEST(UTList, FindAndFindIf) {
  PtrList list;
  make(&list, "abcb");
  EXPECT_EQ(list.find(L('b')), list.head()->next);
  EXPECT_EQ(list.find(L('h')), nullptr);
  // The callback gets the node and the caller's argument untouched. With 'a' as the limit the
  // first b matches; with 'c' nothing in "abcb" is greater.
  auto after = [](PtrList::Node *n, void *arg) { return *n->value > *static_cast<char *>(arg); };
  char limit = 'a';
  EXPECT_EQ(list.findIf(&limit, after), list.head()->next);
  limit = 'c';
  EXPECT_EQ(list.findIf(&limit, after), nullptr);
}

TEST(UTList, Reverse) {
  for (const char *text : {"", "a", "ab", "abc", "abcdefg"}) {
    PtrList list;
    make(&list, text)->reverse();
    std::string want(text);
    EXPECT_EQ(letters(list), std::string(want.rbegin(), want.rend()));
  }
}

TEST(UTList, Splice) {
  struct Case {
    const char *into;
    int before;  // index of the node to splice in front of; -1 for the tail
    const char *other;
    const char *want;
  } cases[] = {
      {"", -1, "abc", "abc"}, {"ab", -1, "cd", "abcd"}, {"cd", 0, "ab", "abcd"},
      {"ad", 1, "bc", "abcd"}, {"ab", 0, "", "ab"},
  };
  for (const Case &c : cases) {
    PtrList list, other;
    make(&list, c.into);
    make(&other, c.other);
    PtrList::Node *before = nullptr;
    if (c.before >= 0) {
      before = list.head();
      for (int i = 0; i < c.before; ++i) before = before->next;
    }
    list.splice(before, &other);
    EXPECT_EQ(letters(list), c.want);
    EXPECT_EQ(letters(other), "");
  }
}

TEST(UTList, CopiesAndAssign) {
  UTList<int> ints;
  for (int v : {3, -1, 7}) ints.append(v);
  UTList<int> copy(ints);
  EXPECT_EQ(std::vector<int>(copy.begin(), copy.end()), (std::vector<int>{3, -1, 7}));
  EXPECT_NE(copy.head(), ints.head());
  UTList<int> from_null(static_cast<const UTList<int> *>(nullptr));
  EXPECT_EQ(from_null.count(), 0);

  PtrList a, b;
  make(&a, "abc");
  make(&b, "de");
  b.assign(&a);
  EXPECT_EQ(letters(b), "abc");
  b.appendAll(&a);
  b.appendAll(nullptr);
  EXPECT_EQ(letters(b), "abcabc");
  b.assign(&b);  // assigning a list to itself keeps its values
  EXPECT_EQ(letters(b), "abcabc");
  // Splicing a list into itself must change nothing; moving its nodes and then emptying the source
  // would lose them.
  b.splice(nullptr, &b);
  EXPECT_EQ(letters(b), "abcabc");
  b.assign(nullptr);
  EXPECT_EQ(letters(b), "");

  PtrList moved(std::move(a));
  EXPECT_EQ(letters(moved), "abc");
  EXPECT_EQ(letters(a), "");
}

namespace {

struct Rec {
  int key;
  int seq;
};

// The sort passes addresses of node pointers, so one dereference gives the node and its value the
// record. The subtraction cannot overflow because the keys are 0 to 2.
int by_key(void *, const void *a, const void *b) {
  const Rec *x = (*static_cast<UTListNode<Rec *> *const *>(a))->value;
  const Rec *y = (*static_cast<UTListNode<Rec *> *const *>(b))->value;
  return x->key - y->key;
}

int descending(int a, int b) { return b - a; }

}  // namespace

TEST(UTList, Sort) {
  PtrList list;
  make(&list, "dbhacgef");
  list.sort();  // default order: the addresses
  EXPECT_EQ(letters(list), "abcdefgh");

  UTList<int> ints;
  for (int v : {4, 9, 1, 7}) ints.append(v);
  // The context argument carries the plain function, and compareWithFunction calls it with the
  // values of two nodes.
  ints.sort(false, reinterpret_cast<void *>(descending), UTList<int>::compareWithFunction);
  EXPECT_EQ(std::vector<int>(ints.begin(), ints.end()), (std::vector<int>{9, 7, 4, 1}));

  // A stable sort keeps the order of equal keys, for both sizes of position store.
  for (int n : {10, 64, 65, 200}) {
    std::vector<Rec> recs(static_cast<size_t>(n));
    UTList<Rec *> rl;
    for (int i = 0; i < n; ++i) {
      // The keys cycle through 0, 1, 2, so with n = 10 key 0 belongs to records 0, 3, 6 and 9. seq
      // remembers the order of appending, which must still rise within a key after the sort.
      recs[static_cast<size_t>(i)] = {(i * 7) % 3, i};
      rl.append(&recs[static_cast<size_t>(i)]);
    }
    rl.sort(true, nullptr, by_key);
    EXPECT_EQ(rl.count(), n);
    const UTListNode<Rec *> *prev = nullptr;
    for (const UTListNode<Rec *> *node = rl.head(); node; prev = node, node = node->next) {
      EXPECT_EQ(node->prev, prev);
      if (!prev) continue;
      ASSERT_LE(prev->value->key, node->value->key);
      if (prev->value->key == node->value->key) {
        ASSERT_LT(prev->value->seq, node->value->seq);
      }
    }
    EXPECT_EQ(rl.tail(), prev);
    rl.clear();
  }
}

TEST(UTList, RecordValues) {
  struct Pair {
    int32_t local, remote;
  };
  UTList<Pair> pairs;
  // The node's address must stay good while other nodes are added, since it is read again after
  // the prepend.
  UTList<Pair>::Node *n = pairs.append(Pair{1, 2});
  pairs.prepend(Pair{3, 4});
  EXPECT_EQ(n->value.remote, 2);
  EXPECT_EQ(pairs.head()->value.local, 3);
  pairs.clear();
  EXPECT_EQ(pairs.head(), nullptr);
  EXPECT_EQ(pairs.tail(), nullptr);
}
