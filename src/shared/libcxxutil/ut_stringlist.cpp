#include "shared/libcxxutil/ut_stringlist.h"

#include <cstdint>
#include <cstring>

namespace {

UTString concat(const char *a, const char *b, const char *c) {
  UTString s;
  s.assignConcat(a, b, c);
  return s;
}

bool within(const char *p, const UTString &s) {
  uintptr_t at = reinterpret_cast<uintptr_t>(p);
  uintptr_t first = reinterpret_cast<uintptr_t>(s.c_str());
  return at >= first && at <= first + static_cast<uintptr_t>(s.length());
}

}  // namespace

UTStringList::UTStringList(const UTStringList *source) { appendAll(source); }

void UTStringList::assign(const UTStringList *source) {
  if (source == this) return;  // clearing first would lose the very strings to copy
  clear();
  appendAll(source);
}

UTStringList *UTStringList::clone(const UTStringList *source) {
  return source ? new UTStringList(source) : nullptr;
}

void UTStringList::clear() {
  for (Node *node = _head; node;) {
    Node *next = node->next;
    delete node;
    node = next;
  }
  _head = _tail = nullptr;
  _count = 0;
}

// Counted rather than run to the end, so a list appended to itself doubles
// instead of chasing its own growing tail.
void UTStringList::appendAll(const UTStringList *other) {
  if (!other) return;
  Node *node = other->_head;
  for (int32_t n = other->_count; n > 0; --n, node = node->next) append(node->value);
}

UTStringList::Node *UTStringList::append(const UTString &s) { return appendNode(newNode(s)); }
UTStringList::Node *UTStringList::append(const char *s) { return appendNode(newNode(UTString(s))); }
UTStringList::Node *UTStringList::append(const char *a, const char *b) {
  return appendNode(newNode(concat(a, b, nullptr)));
}
UTStringList::Node *UTStringList::append(const char *a, const char *b, const char *c) {
  return appendNode(newNode(concat(a, b, c)));
}

UTStringList::Node *UTStringList::prepend(const UTString &s) { return prependNode(newNode(s)); }
UTStringList::Node *UTStringList::prepend(const char *s) { return prependNode(newNode(UTString(s))); }
UTStringList::Node *UTStringList::prepend(const char *a, const char *b) {
  return prependNode(newNode(concat(a, b, nullptr)));
}
UTStringList::Node *UTStringList::prepend(const char *a, const char *b, const char *c) {
  return prependNode(newNode(concat(a, b, c)));
}

UTStringList::Node *UTStringList::insertBefore(Node *before, const UTString &s) {
  return insertNodeBefore(before, newNode(s));
}
UTStringList::Node *UTStringList::insertBefore(Node *before, const char *s) {
  return insertNodeBefore(before, newNode(UTString(s)));
}

UTStringList::Node *UTStringList::insertNodeBefore(Node *before, Node *node) {
  Node *p = before ? before->prev : _tail;
  node->prev = p;
  node->next = before;
  (p ? p->next : _head) = node;
  (before ? before->prev : _tail) = node;
  ++_count;
  return node;
}

UTStringList::Node *UTStringList::eraseNode(Node *node) {
  Node *next = node->next;
  (node->prev ? node->prev->next : _head) = node->next;
  (next ? next->prev : _tail) = node->prev;
  --_count;
  delete node;  // releases the string first
  return next;
}

void UTStringList::removeLast() {
  if (_tail) eraseNode(_tail);
}

// The text may lie in a node's own string (a c_str() of the list), which
// that node's erasure would free in the middle of the walk; such a string
// is held by one more reference until the walk ends.
void UTStringList::removeValue(const char *s) {
  UTString held;
  for (Node *node = _head; node;) {
    if (node->value != s) {
      node = node->next;
      continue;
    }
    if (within(s, node->value)) held = node->value;
    node = eraseNode(node);
  }
}

void UTStringList::removeValue(const UTString &s) { removeValue(s.c_str()); }

void UTStringList::removeAllIn(const UTStringList *other) {
  if (!other) return;
  for (Node *node = _head; node;) node = other->find(node->value) ? eraseNode(node) : node->next;
}

UTStringList::Node *UTStringList::find(const char *s) const {
  for (Node *node = _head; node; node = node->next) {
    if (node->value == s) return node;
  }
  return nullptr;
}

UTStringList::Node *UTStringList::find(const UTString &s) const { return find(s.c_str()); }

// The whole length is known first, so out gets its new block in one step:
// the old text is held by a second reference while it is copied across.
void UTStringList::join(const char *separator, UTString *out) const {
  if (_count < 1 || !out) return;
  int old_length = out->length();
  bool had_text = old_length > 0;
  int separators = had_text ? _count : _count - 1;
  int separator_length = separator ? static_cast<int>(std::strlen(separator)) : 0;
  int total = separators * separator_length;
  for (Node *node = _head; node; node = node->next) total += node->value.length();
  if (total == 0) return;

  UTString old(*out);
  char *at = out->newPlainArea(old_length + total);
  std::memcpy(at, old.c_str(), static_cast<size_t>(old_length));
  at += old_length;
  for (Node *node = _head; node; node = node->next) {
    if (separator_length && (had_text || node != _head)) {
      std::memcpy(at, separator, static_cast<size_t>(separator_length));
      at += separator_length;
    }
    // out may be one of the list's own strings: its text is the one held.
    const UTString &value = &node->value == out ? old : node->value;
    int n = value.length();
    std::memcpy(at, value.c_str(), static_cast<size_t>(n));
    at += n;
  }
}

void UTStringList::split(const UTString &separators, const UTString &text) {
  int length = text.length();
  if (length == 0) return;
  if (separators.length() == 0) {
    append(text);
    return;
  }
  int start = 0;
  for (int i = 0; i < length; ++i) {
    if (separators.find(text.c_str()[i], 0) == UTString::npos) continue;
    if (i > start) append(text.substr(start, i - start));
    start = i + 1;
  }
  if (start < length) append(text.substr(start, length - start));
}

// Only references move: the strings are sorted in an array of slots and
// written back into the existing nodes, and duplicates drop off the tail.
void UTStringList::sort(bool stable, bool unique, GenCompareFn compare) {
  if (_count <= 1) return;
  int32_t count = _count;
  UTString *slots = new UTString[count];
  Node *node = _head;
  for (int32_t i = 0; i < count; ++i, node = node->next) slots[i] = node->value;

  (stable ? gen_stable_sort : gen_sort)(nullptr, slots, static_cast<size_t>(count), sizeof(UTString), compare,
                                        nullptr);
  int32_t drop = 0;
  if (unique) {
    int32_t k = 0;
    for (int32_t i = 1; i < count; ++i) {
      if (slots[i] != slots[k]) slots[++k] = slots[i];
    }
    drop = count - (k + 1);
  }
  node = _head;
  for (int32_t i = 0; i < count; ++i, node = node->next) node->value = slots[i];
  for (; drop > 0; --drop) removeLast();
  delete[] slots;
}

int UTStringList::compareStrings(void *, const void *a, const void *b) {
  return std::strcmp(static_cast<const UTString *>(a)->c_str(), static_cast<const UTString *>(b)->c_str());
}

bool operator==(const UTStringList &a, const UTStringList &b) {
  if (a.count() != b.count()) return false;
  for (const UTStringListNode *x = a.head(), *y = b.head(); x; x = x->next, y = y->next) {
    if (x->value != y->value) return false;
  }
  return true;
}
