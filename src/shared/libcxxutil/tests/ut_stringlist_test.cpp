/*
 * Checks the doubly linked list of strings: adding, copying, removing, joining, splitting and
 * sorting. Most tests build a list with fill and read it back with words, which also verifies the
 * links and the count. Several calls are given the list itself, or a string inside it, as their
 * argument, because they change the nodes they are reading from. Null and empty strings match each
 * other in searches and comparisons, though the list stores them as different values.
 */
#include "shared/libcxxutil/ut_stringlist.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The strings from head to tail joined by '|', the null string shown as
// '~'; fails the test unless the prev chain, the tail and the count agree.
std::string words(const UTStringList &list) {
  // An empty list and a list of one empty string both give "".
  std::string out;
  const UTStringList::Node *prev = nullptr;
  int n = 0;
  for (const UTStringList::Node *node = list.head(); node; node = node->next, ++n) {
    EXPECT_EQ(node->prev, prev);
    if (n) out += '|';
    out += node->value.isNull() ? "~" : node->value.c_str();
    prev = node;
  }
  EXPECT_EQ(list.tail(), prev);
  EXPECT_EQ(list.count(), n);
  return out;
}

// A list of the '|'-separated words of text ("" gives the empty list).
void fill(UTStringList *list, const char *text) {
  // split adds to what the list already holds and drops empty pieces, so tests that need an empty
  // string append it themselves.
  list->split(UTString("|"), UTString(text));
}

}  // namespace

TEST(UTStringList, AddingStrings) {
  UTStringList list;
  EXPECT_EQ(words(list), "");
  UTStringList::Node *b = list.append("b");
  EXPECT_EQ(b->value, "b");
  list.append(UTString("c"));
  list.prepend("a");
  // Several arguments form one string: this adds "de" as a single node.
  list.append("d", "e");
  list.prepend("x", "y", "z");
  list.append(static_cast<const char *>(nullptr));
  list.prepend(UTString(""));
  EXPECT_EQ(words(list), "|xyz|a|b|c|de|~");
  EXPECT_EQ(list.insertBefore(b, "q")->next, b);
  // With no node to stand before, the string goes to the end.
  list.insertBefore(nullptr, UTString("end"));
  list.insertBefore(list.head(), "first");
  list.append("f", nullptr, "g");
  EXPECT_EQ(words(list), "first||xyz|a|q|b|c|de|~|end|fg");

  UTStringList nodes;
  // The nodes are handed over to the list; the test does not delete them.
  nodes.appendNode(new UTStringList::Node{UTString("m"), nullptr, nullptr});
  nodes.prependNode(new UTStringList::Node{UTString("k"), nullptr, nullptr});
  nodes.insertNodeBefore(nodes.tail(), new UTStringList::Node{UTString("l"), nullptr, nullptr});
  EXPECT_EQ(words(nodes), "k|l|m");
}

TEST(UTStringList, CopyingAndEquality) {
  UTStringList list;
  fill(&list, "a|b|c");
  UTStringList copy(&list);
  EXPECT_EQ(words(copy), "a|b|c");
  EXPECT_TRUE(copy == list);
  EXPECT_TRUE(copy.head()->value.sharesBlockWith(list.head()->value));

  UTStringList other;
  fill(&other, "c|b|a");
  EXPECT_FALSE(other == list);
  other.removeLast();
  EXPECT_FALSE(other == list);
  other.assign(&list);
  EXPECT_TRUE(other == list);
  // assign with null empties the list, whereas appendAll with null, further down, leaves it as it
  // is.
  other.assign(nullptr);
  EXPECT_EQ(other.count(), 0);

  UTStringList *clone = UTStringList::clone(&list);
  EXPECT_EQ(words(*clone), "a|b|c");
  delete clone;
  EXPECT_EQ(UTStringList::clone(nullptr), nullptr);
  UTStringList fromNull(nullptr);
  EXPECT_EQ(fromNull.count(), 0);

  UTStringList nulls, empties;
  nulls.append(static_cast<const char *>(nullptr));
  empties.append("");
  EXPECT_TRUE(nulls == empties);

  // A list given itself keeps its strings.
  list.assign(&list);
  EXPECT_EQ(words(list), "a|b|c");
  // The copying must end at the node that was last at the start, or the list would chase its own
  // growth; 3 strings become 6.
  list.appendAll(&list);
  EXPECT_EQ(words(list), "a|b|c|a|b|c");
  list.appendAll(nullptr);
  EXPECT_EQ(list.count(), 6);
}

TEST(UTStringList, RemovingAndFinding) {
  UTStringList list;
  fill(&list, "a|b|a|c");
  list.append(static_cast<const char *>(nullptr));
  list.append("");
  EXPECT_EQ(list.find("a"), list.head());
  EXPECT_EQ(list.find(UTString("c"))->value, "c");
  EXPECT_EQ(list.find("zz"), nullptr);
  EXPECT_EQ(list.find(static_cast<const char *>(nullptr)), list.tail()->prev);

  // This takes out the empty string as well as the null one.
  list.removeValue(static_cast<const char *>(nullptr));
  EXPECT_EQ(words(list), "a|b|a|c");
  list.removeValue(UTString("a"));
  EXPECT_EQ(words(list), "b|c");
  UTStringList::Node *after = list.eraseNode(list.head());
  EXPECT_EQ(after, list.head());
  EXPECT_EQ(words(list), "c");
  list.removeLast();
  // The list is already empty here, and removing the last string then does nothing.
  list.removeLast();
  EXPECT_EQ(words(list), "");

  UTStringList minus;
  fill(&minus, "b|d");
  fill(&list, "a|b|c|d|b");
  list.removeAllIn(&minus);
  EXPECT_EQ(words(list), "a|c");
  list.removeAllIn(nullptr);
  EXPECT_EQ(words(list), "a|c");
  // Each string matches itself, so the list ends empty; the call must cope with its argument
  // shrinking as it works.
  list.removeAllIn(&list);
  EXPECT_EQ(words(list), "");
}

// Removing by a node's own string must not read it after that node is
// erased.
TEST(UTStringList, RemovingByAStringOfTheList) {
  UTStringList list;
  list.append(UTString("x") + "y");  // a block of its own, freed with its node
  list.append("b");
  list.append("xy");
  // The argument refers to the head's own string, and the head is the first match. The third node,
  // equal but in another block, must still be found after the head and its text are gone.
  list.removeValue(list.head()->value);
  EXPECT_EQ(words(list), "b");
  list.append(UTString("k") + "k");
  list.append("kk");
  list.removeValue(list.tail()->prev->value.c_str());
  EXPECT_EQ(words(list), "b");
}

TEST(UTStringList, Join) {
  struct Case {
    const char *strings;
    const char *separator;
    const char *out;
    const char *joined;
  };
  // Text already in out counts as a first piece, so "x" is followed by a separator, but not when
  // the list is empty. A null separator puts nothing between the pieces.
  const Case cases[] = {
      {"a|b|c", ", ", "", "a, b, c"},
      {"a|b|c", ", ", "x", "x, a, b, c"},
      {"a|b|c", nullptr, "", "abc"},
      {"a|b|c", nullptr, "x", "xabc"},
      {"", ", ", "x", "x"},
      {"one", "-", "", "one"},
      {"one", "-", "x", "x-one"},
  };
  for (const Case &c : cases) {
    UTStringList list;
    fill(&list, c.strings);
    UTString out(c.out);
    list.join(c.separator, &out);
    EXPECT_STREQ(out.c_str(), c.joined) << c.strings << " into " << c.out;
  }
  UTStringList list;
  fill(&list, "a");
  list.join(",", nullptr);
  UTString null;
  UTStringList().join(",", &null);
  EXPECT_TRUE(null.isNull());

  // Joined into one of its own strings, the list reads that string as it
  // was before the join began.
  UTStringList own;
  fill(&own, "a|bb|c");
  // The target starts as "bb" and gains ",a", ",bb" and ",c"; reading the middle string after the
  // join began would give a longer text.
  own.join(",", &own.head()->next->value);
  EXPECT_EQ(words(own), "a|bb,a,bb,c|c");
}

TEST(UTStringList, Split) {
  struct Case {
    const char *separators;
    const char *text;
    const char *pieces;
  };
  // Each character of separators divides by itself, so ", " splits at commas and at spaces. With
  // no separators the whole text is one piece.
  const Case cases[] = {
      {",", ",a,,b,", "a|b"},
      {"", ",a,,b,", ",a,,b,"},
      {",", "", ""},
      {", ", "a, b c", "a|b|c"},
      {",", ",,,", ""},
      {",", "abc", "abc"},
  };
  for (const Case &c : cases) {
    UTStringList list;
    list.split(UTString(c.separators), UTString(c.text));
    EXPECT_EQ(words(list), c.pieces) << c.separators << " in " << c.text;
  }
  UTStringList list;
  list.append("0");
  list.split(UTString(","), UTString("1,2"));
  EXPECT_EQ(words(list), "0|1|2");
}

namespace {

// Orders by the first character only, so equal keys show their order.
int compareFirst(void *, const void *a, const void *b) {
  // Characters widen to int before the subtraction, so the difference cannot overflow.
  return static_cast<const UTString *>(a)->c_str()[0] - static_cast<const UTString *>(b)->c_str()[0];
}

}  // namespace

TEST(UTStringList, Sort) {
  struct Case {
    const char *strings;
    bool stable, unique;
    const char *sorted;
  };
  const Case cases[] = {
      {"b|a|b|a", false, true, "a|b"},      {"b|a|b|a", false, false, "a|a|b|b"},
      {"b|a|b|a", true, true, "a|b"},       {"c|a|b", true, false, "a|b|c"},
      {"x", false, true, "x"},              {"", true, true, ""},
      {"d|c|c|b|a|a", false, true, "a|b|c|d"},
  };
  for (const Case &c : cases) {
    UTStringList list;
    fill(&list, c.strings);
    list.sort(c.stable, c.unique);
    EXPECT_EQ(words(list), c.sorted) << c.strings;
  }

  UTStringList keys;
  fill(&keys, "b2|a1|b1|a2|a3");
  // A stable sort keeps b2 before b1 and the a strings in their given order, since compareFirst
  // sees them as equal.
  keys.sort(true, false, compareFirst);
  EXPECT_EQ(words(keys), "a1|a2|a3|b2|b1");
  keys.sort(true, true, compareFirst);  // unique compares whole strings
  EXPECT_EQ(words(keys), "a1|a2|a3|b2|b1");

  UTStringList mixed;
  mixed.append("");
  mixed.append(static_cast<const char *>(nullptr));
  mixed.append("a");
  mixed.sort(true, true);
  // Null and empty count as duplicates, so one of them goes and "a" remains as the second string.
  EXPECT_EQ(mixed.count(), 2);
  EXPECT_TRUE(mixed.head()->value.c_str()[0] == '\0');
  EXPECT_EQ(mixed.tail()->value, "a");
}
