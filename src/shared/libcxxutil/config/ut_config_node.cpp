// Configuration nodes: children, their index by name, copies, sorting and
// the full dotted name used in messages.
#include "shared/libcxxutil/config/ut_config_node.h"

#include <cstring>
#include <vector>

#include "shared/gen_mem.h"
#include "shared/gen_sort.h"
#include "shared/gen_string.h"
#include "shared/libcxxutil/config/ut_config_attr_store.h"
#include "shared/libcxxutil/config/ut_config_reader.h"
#include "shared/libcxxutil/ut_stringlist.h"

UTConfigNode::UTConfigNode(const char *name) : _name(gen_strdup(name ? name : "")) {}

// Deletes the whole subtree, so a child that is to survive must be unlinked before its parent
// goes.
UTConfigNode::~UTConfigNode() {
  // The subtree is taken apart with a work list, not by recursion: a file
  // may nest blocks as deep as its size allows.
  std::vector<UTConfigNode *> pending;
  for (UTConfigNode *c = _first_child; c; c = c->_next) pending.push_back(c);
  while (!pending.empty()) {
    UTConfigNode *n = pending.back();
    pending.pop_back();
    for (UTConfigNode *c = n->_first_child; c; c = c->_next) pending.push_back(c);
    // With its links cleared, the destructor run by the delete below finds no children, so it
    // neither recurses nor deletes nodes already in the work list.
    n->_first_child = n->_last_child = nullptr;
    delete n;
  }
  ut_config_release_attributes(this);
  gen_free_hook(_name);
}

namespace {

bool has_name(const char *name) { return name && *name; }

void link_last(UTConfigNode *node, UTConfigNode *child) {
  child->_parent = node;
  child->_next = nullptr;
  if (node->_last_child)
    node->_last_child->_next = child;
  else
    node->_first_child = child;
  node->_last_child = child;
}

// Siblings may share a name; the index then holds the one added last, and lookups return that one.
// Nameless children are reachable only by walking the sibling links.
void index_child(UTConfigNode *node, UTConfigNode *child) {
  if (has_name(child->_name)) node->_child_index[child->_name] = child;
}

// Linear search, since siblings are linked in one direction only. Returns false when child is not
// in node's list, and then leaves the list unchanged.
bool unlink_child(UTConfigNode *node, UTConfigNode *child) {
  UTConfigNode *prev = nullptr;
  for (UTConfigNode *c = node->_first_child; c; prev = c, c = c->_next) {
    if (c != child) continue;
    if (prev)
      prev->_next = c->_next;
    else
      node->_first_child = c->_next;
    // When the only child goes, prev is null, and both ends of the list become null together.
    if (node->_last_child == c) node->_last_child = prev;
    return true;
  }
  return false;
}

}  // namespace

UTConfigNode *ut_config_add_child(UTConfigNode *node, const char *name) {
  UTConfigNode *child = new UTConfigNode(name);
  link_last(node, child);
  index_child(node, child);
  return child;
}

// Accepts a null node, which lets ut_config_find_child2 and ut_config_find_child3 pass a failed
// step straight on to the next one.
UTConfigNode *ut_config_find_child(UTConfigNode *node, const char *name) {
  if (!node || !has_name(name)) return nullptr;
  auto *entry = node->_child_index.find(name);
  return entry ? entry->value : nullptr;
}

UTConfigNode *ut_config_find_child2(UTConfigNode *node, const char *a, const char *b) {
  return ut_config_find_child(ut_config_find_child(node, a), b);
}

UTConfigNode *ut_config_find_child3(UTConfigNode *node, const char *a, const char *b, const char *c) {
  return ut_config_find_child(ut_config_find_child2(node, a, b), c);
}

// Unlike the find functions this needs a non-null node. An empty name is never found, so each call
// with one adds another nameless child.
UTConfigNode *ut_config_get_child(UTConfigNode *node, const char *name) {
  if (UTConfigNode *found = ut_config_find_child(node, name)) return found;
  return ut_config_add_child(node, name);
}

// The new child goes to the end of the list, not to the old one's place. The name must not be the
// old child's own _name, which is freed before it is used here.
UTConfigNode *ut_config_replace_child(UTConfigNode *node, const char *name) {
  ut_config_remove_child(node, name, true);
  return ut_config_add_child(node, name);
}

// Returns the child when it still exists and null when it was destroyed. A child that was not in
// node's list is not deleted even with destroy set, and is handed back.
UTConfigNode *ut_config_remove_child_node(UTConfigNode *node, UTConfigNode *child, bool destroy) {
  if (!child) return nullptr;
  bool unlinked = unlink_child(node, child);
  if (has_name(child->_name)) {
    if (auto *entry = node->_child_index.find(child->_name)) node->_child_index.eraseNode(entry);
  }
  if (unlinked && destroy) {
    delete child;
    return nullptr;
  }
  return child;
}

UTConfigNode *ut_config_remove_child(UTConfigNode *node, const char *name, bool destroy) {
  return ut_config_remove_child_node(node, ut_config_find_child(node, name), destroy);
}

namespace {

// Tests c itself first, so a visible node is returned unchanged; null means that no visible node
// is left.
UTConfigNode *skip_hidden_from(UTConfigNode *c, bool skip_hidden) {
  while (c && skip_hidden && (c->_flags & UT_CONFIG_HIDDEN)) c = c->_next;
  return c;
}

}  // namespace

UTConfigNode *ut_config_first_child(UTConfigNode *node, bool skip_hidden) {
  return node ? skip_hidden_from(node->_first_child, skip_hidden) : nullptr;
}

UTConfigNode *ut_config_next_sibling(UTConfigNode *node, bool skip_hidden) {
  return node ? skip_hidden_from(node->_next, skip_hidden) : nullptr;
}

int ut_config_child_count(UTConfigNode *node, bool skip_hidden) {
  int n = 0;
  for (UTConfigNode *c = ut_config_first_child(node, skip_hidden); c; c = ut_config_next_sibling(c, skip_hidden)) ++n;
  return n;
}

// The caller gets a new string even for a null node, where it is empty. The file prefix appears
// only below a reader's root that has read exactly one file, as otherwise the file would be
// ambiguous.
char *ut_config_full_name(UTConfigNode *node, bool with_file) {
  UTString text;
  if (!node) return gen_strdup("");
  if (with_file) {
    UTConfigNode *top = node;
    while (top->_parent) top = top->_parent;
    if (top->_flags & UT_CONFIG_READER_ROOT) {
      // The cast relies on the flag: a node that carries it must really be a UTConfigReader.
      const UTStringList *files = ut_config_files_read(static_cast<UTConfigReader *>(top));
      if (files && files->count() == 1) {
        text.append(files->head()->value);
        text.append(':');
      }
    }
  }
  std::vector<UTConfigNode *> chain;
  // The chain runs from the node up to the root and is read backwards. For node speed in port
  // below an unnamed reader root it holds speed, port, root, and the text becomes "port.speed",
  // since a reader's root adds no dot.
  for (UTConfigNode *n = node; n; n = n->_parent) chain.push_back(n);
  for (size_t i = chain.size(); i-- > 0;) {
    UTConfigNode *n = chain[i];
    text.append(n->_name);
    if (n != node && !(n->_flags & UT_CONFIG_READER_ROOT)) text.append('.');
  }
  return gen_strdup(text.c_str());
}

namespace {

// A child of parent with copies of the source's attributes; flags are not
// copied.
UTConfigNode *copy_one(UTConfigNode *parent, UTConfigNode *source, const char *name) {
  UTConfigNode *copy = ut_config_add_child(parent, name);
  for (uint32_t i = 0; i < source->_attr_count; ++i) ut_config_append_copy(copy, &source->_attrs[i]);
  return copy;
}

// Copies every node below source to the same place below copy. The walk
// follows the links of both trees instead of recursing, since a file may
// nest blocks as deep as its size allows. A copy made inside the source
// (a node copied into itself) is passed over, so that the walk never
// reaches the nodes it makes.
void copy_below(UTConfigNode *copy, UTConfigNode *source) {
  UTConfigNode *s = source->_first_child;
  UTConfigNode *into = copy;  // the copy of s's parent
  while (s) {
    UTConfigNode *c = s == copy ? nullptr : copy_one(into, s, s->_name);
    if (c && s->_first_child) {
      s = s->_first_child;
      into = c;
      continue;
    }
    // Climbs in both trees in step, so that into is again the copy of s's parent. With source
    // children x (holding y) and z, the walk copies x, then y, climbs back to x, and copies z
    // beside x. On reaching source, into has moved above copy, or to null for a clone, but the
    // loop ends before it is used.
    while (s != source && !s->_next) {
      s = s->_parent;
      into = into->_parent;
    }
    s = s == source ? nullptr : s->_next;
  }
}

}  // namespace

UTConfigNode *ut_config_copy_child(UTConfigNode *parent, UTConfigNode *source, bool recursive, const char *name) {
  UTConfigNode *copy = copy_one(parent, source, name ? name : source->_name);
  if (recursive) copy_below(copy, source);
  return copy;
}

// The clone is a plain node even when the source is a reader's root: a
// node carrying the reader flag is taken to be a whole reader.
UTConfigNode *ut_config_clone(UTConfigNode *node) {
  UTConfigNode *copy = new UTConfigNode(node->_name);
  // Only the top node keeps its flags; nodes made by copy_below start with none.
  copy->_flags = node->_flags & ~UT_CONFIG_READER_ROOT;
  ut_config_copy_attributes(copy, node, true);
  copy_below(copy, node);
  return copy;
}

namespace {

// One child with its keys in order of weight. The strings belong to the nodes and are only
// borrowed while sorting.
struct SortRecord {
  const char *keys[3];
  UTConfigNode *child;
};

// An attribute of another kind counts as missing, so an integer key does not order the children by
// number.
const char *str_key(UTConfigNode *child, const char *name) {
  UTConfigAttribute *a = ut_config_find_attribute(child, name);
  return a && a->_kind == UT_CONFIG_STR ? a->_value.str : nullptr;
}

// A null key sorts after every string.
int compare_key(const char *a, const char *b, bool ignore_case) {
  // With only a null the result is 1, with only b null it is -1, and with both null it is 0, which
  // leaves the decision to the next key.
  if (!a || !b) return (a == nullptr) - (b == nullptr);
  return ignore_case ? gen_strcasecmp(a, b) : std::strcmp(a, b);
}

int compare_records(void *context, const void *pa, const void *pb) {
  bool ignore_case = *static_cast<bool *>(context);
  auto *a = static_cast<const SortRecord *>(pa);
  auto *b = static_cast<const SortRecord *>(pb);
  for (int k = 0; k < 3; ++k) {
    if (int c = compare_key(a->keys[k], b->keys[k], ignore_case)) return c;
  }
  return 0;
}

}  // namespace

// Sorts by the string attributes key1 and key2 and then by node name. Without key1 only the name
// counts, even if key2 is given. The name index needs no update, as it maps names to nodes and not
// to positions.
void ut_config_sort_children(UTConfigNode *node, const char *key1, const char *key2, bool ignore_case, bool fallback) {
  std::vector<SortRecord> records;
  for (UTConfigNode *c = node->_first_child; c; c = c->_next) {
    SortRecord r{{nullptr, nullptr, nullptr}, c};
    if (key1 && key2) {
      r.keys[0] = str_key(c, key1);
      r.keys[1] = str_key(c, key2);
      r.keys[2] = c->_name;
    } else if (key1) {
      r.keys[0] = str_key(c, key1);
      r.keys[1] = c->_name;
    } else {
      r.keys[0] = c->_name;
    }
    // A child without key1 is ranked among the others' key1 values by its next key: key2 if given,
    // else the node name. With key1 alone, a child named "beta" lacking it gets the keys "beta",
    // "beta", null.
    if (fallback && !r.keys[0]) r.keys[0] = r.keys[1];
    records.push_back(r);
  }
  if (records.size() < 2) return;
  gen_sort(&ignore_case, records.data(), records.size(), sizeof(SortRecord), compare_records, nullptr);
  // The list is rebuilt from the records; link_last overwrites each _next, so the old order must
  // not be walked any more.
  node->_first_child = nullptr;
  node->_last_child = nullptr;
  for (SortRecord &r : records) link_last(node, r.child);
}

void ut_config_sort_children_by_name(UTConfigNode *node) { ut_config_sort_children(node, nullptr, nullptr, false, false); }

// Moves each child of that name ahead of the current first one, so several matches end up in
// reverse order: x1, a, x2 becomes x2, x1, a. A null name matches nameless children.
void ut_config_move_to_front(UTConfigNode *node, const char *name) {
  UTConfigNode *prev = nullptr;
  for (UTConfigNode *c = node->_first_child; c;) {
    UTConfigNode *next = c->_next;
    // A match that is already first has no prev and stays. After a move prev is kept, because it
    // now precedes next.
    if (prev && std::strcmp(c->_name, name ? name : "") == 0) {
      prev->_next = next;
      if (node->_last_child == c) node->_last_child = prev;
      c->_next = node->_first_child;
      node->_first_child = c;
    } else {
      prev = c;
    }
    c = next;
  }
}
