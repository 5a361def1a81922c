// UTStringList: the doubly linked list of strings used wherever the runtime
// handles a sequence of texts (command-line words, environment additions,
// include directories, files read, evaluator arguments). Unlike UTList it
// owns its values: every node holds one reference on its UTString.
//
// Searches and removals compare with a text, list equality and duplicate
// removal compare strings, so the null and the empty string count as equal.
#pragma once

#include <cstdint>

#include "shared/gen_sort.h"
#include "shared/libcxxutil/ut_string.h"

struct UTStringListNode {
  UTString value;
  UTStringListNode *next;  // null at the tail
  UTStringListNode *prev;  // null at the head
};

class UTStringList {
 public:
  typedef UTStringListNode Node;

  UTStringList() = default;
  explicit UTStringList(const UTStringList *source);  // null: empty
  UTStringList(const UTStringList &) = delete;
  UTStringList &operator=(const UTStringList &) = delete;
  ~UTStringList() { clear(); }

  void assign(const UTStringList *source);               // null: just clears
  static UTStringList *clone(const UTStringList *source);  // null: null
  void clear();
  void appendAll(const UTStringList *other);  // null: nothing

  Node *head() const { return _head; }
  Node *tail() const { return _tail; }
  int32_t count() const { return _count; }
  bool empty() const { return _count == 0; }

  Node *append(const UTString &s);
  Node *append(const char *s);  // NULL: the null string
  Node *append(const char *a, const char *b);
  Node *append(const char *a, const char *b, const char *c);
  Node *prepend(const UTString &s);
  Node *prepend(const char *s);
  Node *prepend(const char *a, const char *b);
  Node *prepend(const char *a, const char *b, const char *c);
  // In front of before; a null before appends.
  Node *insertBefore(Node *before, const UTString &s);
  Node *insertBefore(Node *before, const char *s);

  // Link a node from new whose string is already set.
  Node *appendNode(Node *node) { return insertNodeBefore(nullptr, node); }
  Node *prependNode(Node *node) { return insertNodeBefore(_head, node); }
  Node *insertNodeBefore(Node *before, Node *node);

  Node *eraseNode(Node *node);  // answers the node that followed it
  void removeLast();
  void removeValue(const char *s);  // every node equal to s
  void removeValue(const UTString &s);
  void removeAllIn(const UTStringList *other);  // null: nothing
  Node *find(const char *s) const;
  Node *find(const UTString &s) const;

  // Appends the strings to *out with separator between them, and one in
  // front too when *out was not empty; a NULL separator joins them directly.
  // Nothing for an empty list or a null out.
  void join(const char *separator, UTString *out) const;
  // Appends the non-empty pieces of text between any of the separator
  // characters; no separators: text is one piece.
  void split(const UTString &separators, const UTString &text);
  // Sorts the strings (stable or not), keeping only the first of each run
  // of equal ones when unique is set. compare gets two UTString slots.
  void sort(bool stable, bool unique, GenCompareFn compare = compareStrings);
  static int compareStrings(void *context, const void *a, const void *b);

 private:
  static Node *newNode(const UTString &s) { return new Node{s, nullptr, nullptr}; }

  Node *_head = nullptr;
  Node *_tail = nullptr;
  int32_t _count = 0;
};

bool operator==(const UTStringList &a, const UTStringList &b);
