// Configuration attributes: the array of a node, its setters, and the
// release and copy of values.
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "shared/gen_mem.h"
#include "shared/libcxxutil/config/ut_config_attr_store.h"
#include "shared/libcxxutil/config/ut_config_node.h"

// Keeps a node's attributes in one growing array and finds them by name, by a walk when there are
// few and through a hash index when there are many. Setters look the name up, release the old
// value and store a new one, or append an attribute; adders append without looking. Attributes own
// their names, strings and list items, so values are copied on the way in. The index holds
// positions and views of names: appending extends it, while removing or releasing attributes
// discards it. Growth may move the array, so an attribute pointer must not be kept across an
// append.
struct UTConfigAttrIndex {
  std::unordered_map<std::string_view, uint32_t> first;  // keys are the attributes' own names
};

namespace {

// Below this many attributes a walk is as fast as the index.
constexpr uint32_t kIndexFrom = 16;

// Must run whenever positions shift or names are freed, since the index refers to both. Does
// nothing harmful when there is no index.
void drop_index(UTConfigNode *node) {
  delete node->_attr_index;
  node->_attr_index = nullptr;
}

UTConfigAttrIndex *index_of(UTConfigNode *node) {
  if (!node->_attr_index) {
    node->_attr_index = new UTConfigAttrIndex;
    // emplace leaves an existing key alone, so among attributes of the same name the lowest
    // position wins, as it does in the walk.
    for (uint32_t i = 0; i < node->_attr_count; ++i) node->_attr_index->first.emplace(node->_attrs[i]._name, i);
  }
  return node->_attr_index;
}

bool is_list(uint8_t kind) { return kind == UT_CONFIG_STR_LIST || kind == UT_CONFIG_INT32_LIST; }

// Frees what the value owns according to its kind, so it must run before _kind is changed. Name
// and kind stay.
void release_value(UTConfigAttribute *a) {
  if (a->_kind == UT_CONFIG_STR) {
    gen_free_hook(a->_value.str);
  } else if (is_list(a->_kind)) {
    for (UTConfigListItem *item = a->_value.list; item;) {
      // The link is read before the item holding it is freed.
      UTConfigListItem *next = item->_next;
      if (a->_kind == UT_CONFIG_STR_LIST) gen_free_hook(item->_value.str);
      gen_free_hook(item);
      item = next;
    }
  }
  a->_value.int64 = 0;
  // A null tail tells push_item that the list is empty; a stale one would link new items to freed
  // memory.
  a->_tail = nullptr;
}

UTConfigListItem *new_item() {
  return static_cast<UTConfigListItem *>(gen_alloc_hook(1, sizeof(UTConfigListItem)));
}

// Takes over the item and links it at the tail, so appending needs no walk however long the list
// is.
void push_item(UTConfigAttribute *a, UTConfigListItem *item) {
  item->_next = nullptr;
  if (a->_tail)
    a->_tail->_next = item;
  else
    a->_value.list = item;
  a->_tail = item;
}

void push_str(UTConfigAttribute *a, const char *s) {
  UTConfigListItem *item = new_item();
  // A null string is stored as a null element, not dropped, so the list keeps its length.
  item->_value.str = s ? gen_strdup(s) : nullptr;
  push_item(a, item);
}

void push_int32(UTConfigAttribute *a, int32_t v) {
  UTConfigListItem *item = new_item();
  item->_value.int32 = v;
  push_item(a, item);
}

// A new attribute at the end, with a copied name and an empty value of kind.
UTConfigAttribute *append_attribute(UTConfigNode *node, const char *name, uint8_t kind) {
  // Capacity goes 4, 8, 16 and so on. Names are separate allocations, so the views in the index
  // survive a move of the array.
  if (node->_attr_count == node->_attr_capacity) {
    uint32_t capacity = node->_attr_capacity ? 2 * node->_attr_capacity : 4;
    size_t bytes = sizeof(UTConfigAttribute) * capacity;
    node->_attrs = static_cast<UTConfigAttribute *>(gen_realloc_hook(node->_attrs, static_cast<int64_t>(bytes)));
    node->_attr_capacity = capacity;
  }
  uint32_t at = node->_attr_count++;
  UTConfigAttribute *a = &node->_attrs[at];
  // The slot may hold leftovers of a removed attribute or fresh memory; zeroing gives an empty
  // value and an empty list.
  std::memset(a, 0, sizeof *a);
  a->_kind = kind;
  // A null name becomes the empty one, which ut_config_find_attribute never matches.
  a->_name = gen_strdup(name ? name : "");
  // For a name already in the index this changes nothing: lookups go on finding the earlier
  // attribute.
  if (node->_attr_index) node->_attr_index->first.emplace(a->_name, at);
  return a;
}

// The first attribute of that name emptied and given the kind, or a new one;
// *existed tells which.
UTConfigAttribute *reset_attribute(UTConfigNode *node, const char *name, uint8_t kind, bool *existed) {
  UTConfigAttribute *a = ut_config_find_attribute(node, name);
  *existed = a != nullptr;
  if (!a) return append_attribute(node, name, kind);
  // Released under its old kind first; with the new kind set, a string or list would be freed
  // wrongly or leaked.
  release_value(a);
  a->_kind = kind;
  return a;
}

}  // namespace

void ut_config_release_attributes(UTConfigNode *node) {
  for (uint32_t i = 0; i < node->_attr_count; ++i) {
    release_value(&node->_attrs[i]);
    gen_free_hook(node->_attrs[i]._name);
  }
  gen_free_hook(node->_attrs);
  node->_attrs = nullptr;
  node->_attr_count = 0;
  node->_attr_capacity = 0;
  // The names the index keys point into were freed above, so it cannot outlive them.
  drop_index(node);
}

// Skips the lookup by name, so attributes that share a name are all carried over, in order, when a
// caller copies them one by one.
void ut_config_append_copy(UTConfigNode *node, const UTConfigAttribute *source) {
  UTConfigAttribute *a = append_attribute(node, source->_name, source->_kind);
  if (source->_kind == UT_CONFIG_STR) {
    a->_value.str = source->_value.str ? gen_strdup(source->_value.str) : nullptr;
  } else if (source->_kind == UT_CONFIG_STR_LIST) {
    // Pushing item by item also sets the tail of the new list, which a later append relies on.
    for (const UTConfigListItem *i = source->_value.list; i; i = i->_next) push_str(a, i->_value.str);
  } else if (source->_kind == UT_CONFIG_INT32_LIST) {
    for (const UTConfigListItem *i = source->_value.list; i; i = i->_next) push_int32(a, i->_value.int32);
  } else {
    a->_value = source->_value;
  }
}

void ut_config_copy_attributes(UTConfigNode *node, UTConfigNode *source, bool overwrite) {
  if (!source) return;
  for (uint32_t i = 0; i < source->_attr_count; ++i) {
    // Copied by value: setting may move the node's array, never the source's.
    UTConfigAttribute a = source->_attrs[i];
    // Without overwrite the first of several source attributes with one name is kept; with it,
    // each later one replaces the value and the last wins.
    if (!overwrite && ut_config_has_attribute(node, a._name)) continue;
    switch (a._kind) {
      case UT_CONFIG_STR: ut_config_set_str(node, a._name, a._value.str); break;
      case UT_CONFIG_INT32: ut_config_set_int32(node, a._name, a._value.int32); break;
      case UT_CONFIG_INT64: ut_config_set_int64(node, a._name, a._value.int64); break;
      // An empty list adds no attribute to a node that lacks the name, and empties the value of
      // one that has it.
      case UT_CONFIG_STR_LIST: ut_config_set_str_list_copy(node, a._name, a._value.list); break;
      case UT_CONFIG_INT32_LIST: ut_config_set_int32_list_copy(node, a._name, a._value.list); break;
      default: break;
    }
  }
}

void ut_config_add_str(UTConfigNode *node, const char *name, const char *value) {
  // Appends even when the name exists; the newcomer is then hidden from lookups by name until the
  // earlier one is removed.
  append_attribute(node, name, UT_CONFIG_STR)->_value.str = value ? gen_strdup(value) : nullptr;
}

void ut_config_add_int32(UTConfigNode *node, const char *name, int32_t value) {
  append_attribute(node, name, UT_CONFIG_INT32)->_value.int32 = value;
}

void ut_config_add_int64(UTConfigNode *node, const char *name, int64_t value) {
  append_attribute(node, name, UT_CONFIG_INT64)->_value.int64 = value;
}

void ut_config_add_str_list(UTConfigNode *node, const char *name, const char *first) {
  // Creates a list of one element, also when first is null.
  push_str(append_attribute(node, name, UT_CONFIG_STR_LIST), first);
}

void ut_config_add_int32_list(UTConfigNode *node, const char *name, int32_t first) {
  push_int32(append_attribute(node, name, UT_CONFIG_INT32_LIST), first);
}

bool ut_config_set_str(UTConfigNode *node, const char *name, const char *value) {
  bool existed;
  // The copy comes first: value may be the attribute's own text.
  char *copy = value ? gen_strdup(value) : nullptr;
  reset_attribute(node, name, UT_CONFIG_STR, &existed)->_value.str = copy;
  return existed;
}

bool ut_config_set_int32(UTConfigNode *node, const char *name, int32_t value) {
  bool existed;
  reset_attribute(node, name, UT_CONFIG_INT32, &existed)->_value.int32 = value;
  return existed;
}

bool ut_config_set_int64(UTConfigNode *node, const char *name, int64_t value) {
  bool existed;
  reset_attribute(node, name, UT_CONFIG_INT64, &existed)->_value.int64 = value;
  return existed;
}

bool ut_config_set_str_list(UTConfigNode *node, const char *name, const char *element) {
  bool existed;
  // Copied before the reset, because element may be a string of the very list that the reset
  // frees.
  char *copy = element ? gen_strdup(element) : nullptr;
  UTConfigAttribute *a = reset_attribute(node, name, UT_CONFIG_STR_LIST, &existed);
  // Built by hand because copy is already owned here; push_str would duplicate it again.
  UTConfigListItem *item = new_item();
  item->_value.str = copy;
  push_item(a, item);
  return existed;
}

bool ut_config_set_int32_list(UTConfigNode *node, const char *name, int32_t element) {
  bool existed;
  push_int32(reset_attribute(node, name, UT_CONFIG_INT32_LIST, &existed), element);
  return existed;
}

namespace {

// Copies a list first, since it may be the attribute's own. An empty list
// clears the value of an existing attribute, which keeps its kind.
template <class Push>
bool set_list_copy(UTConfigNode *node, const char *name, const UTConfigListItem *first, uint8_t kind, Push push) {
  // A stand-alone attribute that belongs to no node; it lets the push functions build the new list
  // away from the old one.
  UTConfigAttribute scratch{};
  scratch._kind = kind;
  for (const UTConfigListItem *i = first; i; i = i->_next) push(&scratch, i);
  UTConfigAttribute *a = ut_config_find_attribute(node, name);
  bool existed = a != nullptr;
  // Tested on the copy, which is empty exactly when the source list is.
  if (!scratch._value.list) {
    if (a) release_value(a);
    return existed;
  }
  if (a) {
    release_value(a);
    a->_kind = kind;
  } else {
    a = append_attribute(node, name, kind);
  }
  // Ownership of the items passes from scratch to the attribute, and the tail goes with them so
  // that later appends continue the list.
  a->_value.list = scratch._value.list;
  a->_tail = scratch._tail;
  return existed;
}

}  // namespace

bool ut_config_set_str_list_copy(UTConfigNode *node, const char *name, const UTConfigListItem *first) {
  return set_list_copy(node, name, first, UT_CONFIG_STR_LIST,
                       [](UTConfigAttribute *a, const UTConfigListItem *i) { push_str(a, i->_value.str); });
}

bool ut_config_set_int32_list_copy(UTConfigNode *node, const char *name, const UTConfigListItem *first) {
  return set_list_copy(node, name, first, UT_CONFIG_INT32_LIST,
                       [](UTConfigAttribute *a, const UTConfigListItem *i) { push_int32(a, i->_value.int32); });
}

bool ut_config_append_str(UTConfigNode *node, const char *name, const char *text) {
  UTConfigAttribute *a = ut_config_find_attribute(node, name);
  if (!a) {
    ut_config_add_str(node, name, text);
    return false;
  }
  // Text cannot be joined to another kind, so the old value is replaced by the text alone.
  if (a->_kind != UT_CONFIG_STR) {
    ut_config_set_str(node, name, text);
    return true;
  }
  // Joined into new memory before the old text is freed, since text may be that old value:
  // appending "ab" to itself gives "abab". Null counts as empty on either side.
  char *joined = gen_strcat_alloc(a->_value.str ? a->_value.str : "", text ? text : "");
  gen_free_hook(a->_value.str);
  a->_value.str = joined;
  return true;
}

namespace {

// Appends to a list of the kind, replaces an attribute of another kind by a
// one-element list, adds one when none exists; true when one existed.
template <class T>
bool append_element(UTConfigNode *node, const char *name, T element, uint8_t kind,
                    void (*add)(UTConfigNode *, const char *, T), bool (*set)(UTConfigNode *, const char *, T),
                    void (*push)(UTConfigAttribute *, T)) {
  UTConfigAttribute *a = ut_config_find_attribute(node, name);
  if (!a) {
    add(node, name, element);
    return false;
  }
  if (a->_kind != kind) return set(node, name, element);
  push(a, element);
  return true;
}

}  // namespace

bool ut_config_append_str_list(UTConfigNode *node, const char *name, const char *element) {
  return append_element<const char *>(node, name, element, UT_CONFIG_STR_LIST, ut_config_add_str_list,
                                      ut_config_set_str_list, push_str);
}

bool ut_config_append_int32_list(UTConfigNode *node, const char *name, int32_t element) {
  return append_element<int32_t>(node, name, element, UT_CONFIG_INT32_LIST, ut_config_add_int32_list,
                                 ut_config_set_int32_list, push_int32);
}

bool ut_config_remove_attribute(UTConfigNode *node, const char *name) {
  UTConfigAttribute *a = ut_config_find_attribute(node, name);
  if (!a) return false;
  // Has to follow the lookup, which may build the index, and precede the freeing of the name and
  // the shift of positions.
  drop_index(node);
  release_value(a);
  gen_free_hook(a->_name);
  size_t index = static_cast<size_t>(a - node->_attrs);
  // Closes the gap and keeps the order: removing position 1 of 5 moves 3 attributes down. Pointers
  // to the attributes behind it now show their successors.
  std::memmove(a, a + 1, sizeof(UTConfigAttribute) * (node->_attr_count - index - 1));
  if (--node->_attr_count == 0) {
    gen_free_hook(node->_attrs);
    node->_attrs = nullptr;
    node->_attr_capacity = 0;
  }
  return true;
}

// Returns the first attribute of that name, or null, also for a null node and a null or empty
// name. The pointer holds until the node's next append or removal.
UTConfigAttribute *ut_config_find_attribute(UTConfigNode *node, const char *name) {
  if (!node || !name || !*name) return nullptr;
  // The index is built on the first lookup that finds 16 or more attributes, and again after a
  // removal has dropped it.
  if (node->_attr_count >= kIndexFrom) {
    UTConfigAttrIndex *index = index_of(node);
    auto it = index->first.find(name);
    return it == index->first.end() ? nullptr : &node->_attrs[it->second];
  }
  for (uint32_t i = 0; i < node->_attr_count; ++i) {
    if (std::strcmp(node->_attrs[i]._name, name) == 0) return &node->_attrs[i];
  }
  return nullptr;
}

bool ut_config_has_attribute(UTConfigNode *node, const char *name) { return ut_config_find_attribute(node, name) != nullptr; }
