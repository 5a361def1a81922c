// The configuration tree: children and their index, setters and getters,
// the required-attribute warning, copies, sorting and reordering.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shared/gen_mem.h"
#include "shared/libcxxutil/config/tests/config_test_support.h"
#include "shared/libcxxutil/config/ut_config_node.h"
#include "shared/libcxxutil/config/ut_config_reader.h"
#include "shared/tests/owned_string.h"

namespace {

using ConfigNodeTest = ConfigTest;

// Names in list order. Passing false to both walkers keeps hidden children in the result.
std::vector<std::string> child_names(UTConfigNode *node) {
  std::vector<std::string> names;
  for (UTConfigNode *c = ut_config_first_child(node, false); c; c = ut_config_next_sibling(c, false)) names.push_back(c->_name);
  return names;
}

// Lookup by name goes through an index that holds one child per name, while the child list holds
// them all. The checks pin down where the two differ.
TEST_F(ConfigNodeTest, IndexFollowsTheLatestChildAndForgetsRemovedNames) {
  UTConfigNode top("t");
  UTConfigNode *first = ut_config_add_child(&top, "x");
  UTConfigNode *second = ut_config_add_child(&top, "x");
  EXPECT_EQ(ut_config_child_count(&top, false), 2);
  // Both children are named "x", and the index answers with the one added last.
  EXPECT_EQ(ut_config_find_child(&top, "x"), second);
  EXPECT_EQ(ut_config_remove_child_node(&top, first, true), nullptr);
  // Removing the first "x" drops the name from the index, so the second is no longer found by name
  // although it is still the one child in the list.
  EXPECT_EQ(ut_config_find_child(&top, "x"), nullptr);
  EXPECT_EQ(top._first_child, second);
  EXPECT_EQ(top._last_child, second);
  // An empty name never matches an existing child, so each call makes a new node. With the
  // remaining "x" that gives 3 children, and 2 once the hidden one is skipped.
  UTConfigNode *u1 = ut_config_get_child(&top, "");
  UTConfigNode *u2 = ut_config_get_child(&top, "");
  EXPECT_NE(u1, u2);
  EXPECT_EQ(ut_config_child_count(&top, false), 3);
  u1->_flags |= UT_CONFIG_HIDDEN;
  EXPECT_EQ(ut_config_child_count(&top, true), 2);
  UTConfigNode *replaced = ut_config_replace_child(&top, "y");
  EXPECT_EQ(ut_config_find_child(&top, "y"), replaced);
}

// The setters answer whether the attribute was there before: false for the first "a", true for the
// later calls that change it.
TEST_F(ConfigNodeTest, SettersReplaceAppendAndRemove) {
  UTConfigNode n("n");
  EXPECT_FALSE(ut_config_set_int32(&n, "a", 1));
  EXPECT_TRUE(ut_config_set_str(&n, "a", "text"));  // another kind replaces it in place
  EXPECT_EQ(ut_config_attribute_count(&n), 1u);
  EXPECT_TRUE(ut_config_append_str(&n, "a", "+"));
  EXPECT_STREQ(ut_config_get_str(&n, "a", nullptr), "text+");
  EXPECT_TRUE(ut_config_append_int32_list(&n, "a", 7));  // replaces the str by a list
  EXPECT_TRUE(ut_config_append_int32_list(&n, "a", 8));
  // The list starts with 7, not with the old text: appending an integer to a string attribute
  // discards the string.
  UTConfigListItem *l = ut_config_get_int32_list(&n, "a");
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->_value.int32, 7);
  EXPECT_EQ(ut_config_list_next(l)->_value.int32, 8);
  // A list copied onto itself keeps its elements.
  EXPECT_TRUE(ut_config_set_int32_list_copy(&n, "a", ut_config_get_int32_list(&n, "a")));
  EXPECT_EQ(ut_config_list_next(ut_config_get_int32_list(&n, "a"))->_value.int32, 8);
  EXPECT_TRUE(ut_config_remove_attribute(&n, "a"));
  // Removing the last attribute also gives up the array, so a node without attributes has a null
  // _attrs.
  EXPECT_EQ(n._attrs, nullptr);
  ut_config_add_str(&n, "b", nullptr);
  EXPECT_EQ(ut_config_attribute_count(&n), 1u);
  // A stored null string counts as present, so the getter returns it and not the default.
  EXPECT_EQ(ut_config_get_str(&n, "b", "dflt"), nullptr);
}

// Copying an empty list clears the attribute's value in its place; its kind
// stays what it was, whichever of the two copying setters runs.
TEST_F(ConfigNodeTest, CopyingAnEmptyListClearsTheValueAndKeepsTheKind) {
  struct Case {
    const char *name;
    void (*set)(UTConfigNode *);
    int kind;
  } cases[] = {
      {"str", [](UTConfigNode *n) { ut_config_set_str(n, "v", "text"); }, UT_CONFIG_STR},
      {"int32", [](UTConfigNode *n) { ut_config_set_int32(n, "v", 5); }, UT_CONFIG_INT32},
      {"int64", [](UTConfigNode *n) { ut_config_set_int64(n, "v", 1LL << 40); }, UT_CONFIG_INT64},
      {"str_list", [](UTConfigNode *n) { ut_config_set_str_list(n, "v", "e"); }, UT_CONFIG_STR_LIST},
      {"int32_list", [](UTConfigNode *n) { ut_config_set_int32_list(n, "v", 3); }, UT_CONFIG_INT32_LIST},
  };
  bool (*const copies[])(UTConfigNode *, const char *, const UTConfigListItem *) = {ut_config_set_str_list_copy,
                                                                                   ut_config_set_int32_list_copy};
  for (const Case &c : cases) {
    for (auto copy : copies) {
      SCOPED_TRACE(std::string(c.name) + (copy == ut_config_set_str_list_copy ? " by str_list" : " by int32_list"));
      UTConfigNode n("n");
      c.set(&n);
      // A second attribute behind "v" would show if clearing removed "v" or moved it, since "v"
      // must still be at index 0 and the count still 2.
      ut_config_set_int32(&n, "after", 1);
      EXPECT_TRUE(copy(&n, "v", nullptr));
      ASSERT_EQ(ut_config_attribute_count(&n), 2u);
      const UTConfigAttribute &a = n._attrs[0];
      EXPECT_STREQ(a._name, "v");
      EXPECT_EQ(a._kind, c.kind);
      // Read through the 64-bit member because 1 << 40 has 32 zero low bits, so a check of int32
      // could pass on a value that was not cleared.
      EXPECT_EQ(a._value.int64, 0);
      EXPECT_EQ(a._tail, nullptr);
      // With no attribute of that name there is nothing to clear, and the call must not add one.
      EXPECT_FALSE(copy(&n, "missing", nullptr));
      EXPECT_EQ(ut_config_attribute_count(&n), 2u);
    }
  }
}

TEST_F(ConfigNodeTest, ManyAttributesStillFindTheFirstOfAName) {
  UTConfigNode n("n");
  // Adding, unlike setting, keeps duplicates. The names a0 to a39 repeat, so "a7" is stored three
  // times, with 7, 47 and 87.
  for (int i = 0; i < 100; ++i) ut_config_add_int32(&n, ("a" + std::to_string(i % 40)).c_str(), i);
  EXPECT_EQ(ut_config_get_int32(&n, "a7", -1), 7);
  EXPECT_TRUE(ut_config_remove_attribute(&n, "a7"));
  // Removal takes just the first "a7", and lookup must then move on to the next one, 47, even
  // though the positions behind the removed entry have shifted.
  EXPECT_EQ(ut_config_get_int32(&n, "a7", -1), 47);
  ut_config_set_int32(&n, "late", 5);
  EXPECT_EQ(ut_config_get_int32(&n, "late", -1), 5);
  EXPECT_EQ(ut_config_get_int32(&n, "a39", -1), 39);
  // i % 40 stops at 39, so this name was never added.
  EXPECT_FALSE(ut_config_has_attribute(&n, "a40"));
}

// The required getters are strict about kinds and number text. Where a value does not fit they
// return the caller's default.
TEST_F(ConfigNodeTest, GettersWidenConvertAndFallBack) {
  UTConfigNode n("n");
  ut_config_set_int32(&n, "m1", -1);
  ut_config_set_int64(&n, "w", 5);
  const char *strs[][2] = {{"hex", "0x10"}, {"blank", "12 "}, {"neg", "-1"}, {"ones", "0xffffffff"}};
  for (auto &s : strs) ut_config_set_str(&n, s[0], s[1]);
  EXPECT_EQ(ut_config_get_required_int64(&n, "m1", 0, false), -1);
  // The last argument asks for the 32-bit value to be widened as unsigned, so -1 becomes
  // 4294967295 and not -1.
  EXPECT_EQ(ut_config_get_required_int64(&n, "m1", 0, true), 4294967295LL);
  EXPECT_TRUE(messages().empty());
  // The attribute is stored as int64, and the int32 getter refuses that kind even though 5 would
  // fit. It reports this once and returns the default 9.
  EXPECT_EQ(ut_config_get_required_int32(&n, "w", 9), 9);
  EXPECT_EQ(messages().size(), 1u);
  EXPECT_EQ(ut_config_get_required_int32_or_str(&n, "hex", 3), 16);
  // Text is taken as a number only if the whole of it is accepted: a trailing blank, a minus sign
  // and a value above the int32 range each lead to the default 3.
  for (const char *name : {"blank", "neg", "ones"}) EXPECT_EQ(ut_config_get_required_int32_or_str(&n, name, 3), 3) << name;
  EXPECT_EQ(ut_config_get_int64_or_str(&n, "hex", 0, false), 16);
  EXPECT_EQ(ut_config_get_bool(&n, "m1", false), true);
  EXPECT_EQ(take_owned(ut_config_get_required_str_quoted(&n, "hex", nullptr)), "\"0x10\"");
  // The missing value comes back without quotes, so it can be told from a string that reads
  // <null>.
  EXPECT_EQ(take_owned(ut_config_get_required_str_quoted(&n, "none", nullptr)), "<null>");
}

TEST_F(ConfigNodeTest, RequiredLookupNamesTheNodeWithItsSingleFile) {
  UTConfigReader reader("test", nullptr, false);
  UTConfigNode *b = ut_config_get_child(ut_config_get_child(&reader, "a"), "b");
  reader._files_read->append("f.cfg");
  // With one file read, the message puts its name before the node's path. The default is still
  // returned, and the node is flagged.
  EXPECT_EQ(ut_config_get_required_int32(b, "Port", 7), 7);
  EXPECT_TRUE(b->_flags & UT_CONFIG_MISSING_REQUIRED);
  // After a second file the node's origin is no longer certain from the list, so the next message
  // leaves out the file name.
  reader._files_read->append("g.cfg");
  ut_config_get_required_int32(b, "Port", 7);
  ASSERT_EQ(messages().size(), 2u);
  EXPECT_EQ(messages()[0], "\"f.cfg:a.b\": is missing required int32 attribute \"Port\"");
  EXPECT_EQ(messages()[1], "\"a.b\": is missing required int32 attribute \"Port\"");
  UTConfigNode top("t");
  // Here the root is a plain node and its name leads the path, while the messages above leave out
  // the reader's name.
  EXPECT_EQ(take_owned(ut_config_full_name(ut_config_get_child(ut_config_get_child(&top, "a"), "b"), true)), "t.a.b");
}

TEST_F(ConfigNodeTest, AttributeWalkReadsBooleansAndStrings) {
  UTConfigNode n("n");
  ut_config_set_str(&n, "t", "  TRUE");
  ut_config_set_str(&n, "y", "yes ");
  ut_config_set_str_list(&n, "l", "p");
  ut_config_append_str_list(&n, "l", "q");
  UTConfigAttribute *t = ut_config_first_attribute(&n);
  // Leading blanks and letter case do not matter for "  TRUE", but "yes " is not read as true by
  // this function.
  EXPECT_TRUE(ut_config_attribute_bool(&n, t));
  UTConfigAttribute *y = ut_config_next_attribute(&n, t);
  EXPECT_FALSE(ut_config_attribute_bool(&n, y));
  UTConfigAttribute *l = ut_config_next_attribute(&n, y);
  EXPECT_EQ(ut_config_next_attribute(&n, l), nullptr);
  // A list has no single integer value, and -1 is the answer for it.
  EXPECT_EQ(ut_config_attribute_int32(&n, l), -1);
  int count = 0;
  char **strings = ut_config_attribute_strings(&n, true, &count, l);
  ASSERT_EQ(count, 2);
  // The strings and the array that holds them are separate allocations: take_owned handles the
  // strings, and the array is freed on its own below.
  EXPECT_EQ(take_owned(strings[0]), "p");
  EXPECT_EQ(take_owned(strings[1]), "q");
  EXPECT_EQ(strings[2], nullptr);
  gen_free_hook(strings);
}

// A colon without a slash or backslash after it draws the warning, including a bare "C:". A name
// without a drive does not.
TEST_F(ConfigNodeTest, BackslashCheckWarnsForDriveRelativeNames) {
  struct Case {
    const char *value;
    bool warns;
  } cases[] = {{"C:tmp", true}, {"C:", true}, {"C:/tmp", false}, {"C:\\tmp", false}, {"tmp", false}};
  for (const Case &c : cases) {
    g_messages.clear();
    ut_config_check_backslashed("f", c.value);
    EXPECT_EQ(messages().size(), c.warns ? 1u : 0u) << c.value;
  }
}

TEST_F(ConfigNodeTest, CopiesSortingAndMovingToFront) {
  UTConfigNode top("t");
  for (const char *name : {"b", "A", "c"}) ut_config_set_str(ut_config_add_child(&top, name), "k", name);
  ut_config_sort_children_by_name(&top);
  EXPECT_EQ(child_names(&top), (std::vector<std::string>{"A", "b", "c"}));
  // No node has the attribute "missing", so all of them compare equal and the order must stay as
  // it was.
  ut_config_sort_children(&top, "missing", nullptr, true, false);
  EXPECT_EQ(child_names(&top), (std::vector<std::string>{"A", "b", "c"}));
  ut_config_add_child(&top, "A");
  ut_config_move_to_front(&top, "c");
  EXPECT_EQ(child_names(&top), (std::vector<std::string>{"c", "A", "b", "A"}));
  ut_config_move_to_front(&top, "A");
  // Both nodes named "A" move, not just the first. The last child was one of them, so the tail
  // pointer has to move back to "b".
  EXPECT_EQ(child_names(&top), (std::vector<std::string>{"A", "A", "c", "b"}));
  EXPECT_EQ(top._last_child->_name, std::string("b"));

  top._flags |= 0x01;
  UTConfigNode *clone = ut_config_clone(&top);
  EXPECT_EQ(clone->_flags, top._flags);
  EXPECT_EQ(child_names(clone), child_names(&top));
  EXPECT_STREQ(ut_config_get_str(ut_config_find_child(clone, "c"), "k", nullptr), "c");
  UTConfigNode *copy = ut_config_copy_child(clone, &top, false, "shallow");
  // Passing false leaves out the source's children, so the copy is a node without any.
  EXPECT_EQ(ut_config_child_count(copy, false), 0);
  delete clone;
}

// A node copied into itself gets a copy of what it held before; the copy
// being made is not copied again.
TEST_F(ConfigNodeTest, NodeCopiedIntoItselfCopiesWhatItHeld) {
  UTConfigNode top("t");
  UTConfigNode *a = ut_config_add_child(&top, "a");
  ut_config_set_int32(ut_config_add_child(a, "b"), "x", 1);
  UTConfigNode *copy = ut_config_copy_child(a, a, true, "self");
  // The copy is appended behind "b", while the copy itself holds just the "b" that was there
  // before.
  EXPECT_EQ(child_names(a), (std::vector<std::string>{"b", "self"}));
  EXPECT_EQ(child_names(copy), (std::vector<std::string>{"b"}));
  EXPECT_EQ(ut_config_get_child_int32(copy, "b", "x", 0), 1);
  EXPECT_EQ(ut_config_child_count(ut_config_find_child(copy, "b"), false), 0);
}

// A file can nest blocks as deep as it likes: a destructor that recursed
// would overflow the stack long before 200,000 levels.
TEST_F(ConfigNodeTest, DeepTreesAreDestroyedWithoutRecursion) {
  UTConfigNode *top = new UTConfigNode("t");
  UTConfigNode *n = top;
  for (int i = 0; i < 200000; ++i) n = ut_config_add_child(n, "d");
  ASSERT_NE(n, nullptr);
  // Counts direct children, so the 200,000 levels below do not matter. Each node added in the loop
  // became the parent of the next.
  EXPECT_EQ(ut_config_child_count(top, false), 1);
  delete top;
}

}  // namespace
