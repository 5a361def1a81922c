// The in-memory form of an attribute/value configuration file: a tree of
// named nodes, each with an ordered array of typed attributes. The reader
// builds it, the chip database and the router's zone file query it.
// Nodes and attributes are plain records walked by free functions; the
// reader's root is a node with further members (ut_config_reader.h).
#pragma once
#include <cstdint>

#include "shared/libcxxutil/ut_splaymap.h"
#include "shared/libcxxutil/ut_string.h"

enum UTConfigKind : uint8_t {
  UT_CONFIG_STR = 0,
  UT_CONFIG_INT32 = 1,
  UT_CONFIG_STR_LIST = 2,
  UT_CONFIG_INT32_LIST = 3,
  UT_CONFIG_INT64 = 4,
};

// Node flag bits; the others carry nothing but are cloned.
constexpr uint8_t UT_CONFIG_HIDDEN = 0x04;
constexpr uint8_t UT_CONFIG_MISSING_REQUIRED = 0x20;
constexpr uint8_t UT_CONFIG_BLOCK_OPEN = 0x40;
constexpr uint8_t UT_CONFIG_READER_ROOT = 0x80;

struct UTConfigListItem {
  UTConfigListItem *_next;
  union {
    char *str;  // owned, str_list
    int32_t int32;
  } _value;
};

struct UTConfigAttribute {
  uint8_t _kind;
  char *_name;  // owned
  union {
    char *str;  // owned, may be null
    int32_t int32;
    int64_t int64;
    UTConfigListItem *list;  // first element
  } _value;
  UTConfigListItem *_tail;  // last element of a list value
};

struct UTConfigAttrIndex;

class UTConfigNode {
 public:
  explicit UTConfigNode(const char *name);
  ~UTConfigNode();
  UTConfigNode(const UTConfigNode &) = delete;
  UTConfigNode &operator=(const UTConfigNode &) = delete;

  char *_name;  // owned; "" for a node made without one
  UTConfigNode *_parent = nullptr;
  UTConfigNode *_next = nullptr;
  UTConfigNode *_first_child = nullptr;
  UTConfigNode *_last_child = nullptr;
  uint8_t _flags = 0;
  uint32_t _attr_count = 0;
  UTConfigAttribute *_attrs = nullptr;  // through the reallocation hook
  // Room in _attrs, which grows by doubling so that a node of many
  // attributes is not copied once per attribute.
  uint32_t _attr_capacity = 0;
  // First attribute of each name, made once a node holds many attributes
  // and dropped when one is removed; lookups stay fast on nodes of a file
  // with thousands of attributes in one block.
  UTConfigAttrIndex *_attr_index = nullptr;
  UTSplayMap<UTString, UTConfigNode *> _child_index;
};

// Nodes and children.
UTConfigNode *ut_config_add_child(UTConfigNode *node, const char *name);
UTConfigNode *ut_config_find_child(UTConfigNode *node, const char *name);
UTConfigNode *ut_config_find_child2(UTConfigNode *node, const char *a, const char *b);
UTConfigNode *ut_config_find_child3(UTConfigNode *node, const char *a, const char *b, const char *c);
UTConfigNode *ut_config_get_child(UTConfigNode *node, const char *name);
UTConfigNode *ut_config_replace_child(UTConfigNode *node, const char *name);
UTConfigNode *ut_config_remove_child_node(UTConfigNode *node, UTConfigNode *child, bool destroy);
UTConfigNode *ut_config_remove_child(UTConfigNode *node, const char *name, bool destroy);
UTConfigNode *ut_config_first_child(UTConfigNode *node, bool skip_hidden);
UTConfigNode *ut_config_next_sibling(UTConfigNode *node, bool skip_hidden);
int ut_config_child_count(UTConfigNode *node, bool skip_hidden);
// New string (free hook): "file:a.b.c", or the dotted part alone.
char *ut_config_full_name(UTConfigNode *node, bool with_file);
UTConfigNode *ut_config_clone(UTConfigNode *node);
UTConfigNode *ut_config_copy_child(UTConfigNode *parent, UTConfigNode *source, bool recursive,
                                   const char *name);
void ut_config_copy_attributes(UTConfigNode *node, UTConfigNode *source, bool overwrite);
void ut_config_sort_children(UTConfigNode *node, const char *key1, const char *key2, bool ignore_case,
                             bool fallback);
void ut_config_sort_children_by_name(UTConfigNode *node);
void ut_config_move_to_front(UTConfigNode *node, const char *name);

// Attribute setters: every one copies the name and any string it is given.
void ut_config_add_str(UTConfigNode *node, const char *name, const char *value);
void ut_config_add_int32(UTConfigNode *node, const char *name, int32_t value);
void ut_config_add_int64(UTConfigNode *node, const char *name, int64_t value);
void ut_config_add_str_list(UTConfigNode *node, const char *name, const char *first);
void ut_config_add_int32_list(UTConfigNode *node, const char *name, int32_t first);
bool ut_config_set_str(UTConfigNode *node, const char *name, const char *value);
bool ut_config_set_int32(UTConfigNode *node, const char *name, int32_t value);
bool ut_config_set_int64(UTConfigNode *node, const char *name, int64_t value);
bool ut_config_set_str_list(UTConfigNode *node, const char *name, const char *element);
bool ut_config_set_int32_list(UTConfigNode *node, const char *name, int32_t element);
bool ut_config_set_str_list_copy(UTConfigNode *node, const char *name, const UTConfigListItem *first);
bool ut_config_set_int32_list_copy(UTConfigNode *node, const char *name, const UTConfigListItem *first);
bool ut_config_append_str(UTConfigNode *node, const char *name, const char *text);
bool ut_config_append_str_list(UTConfigNode *node, const char *name, const char *element);
bool ut_config_append_int32_list(UTConfigNode *node, const char *name, int32_t element);
bool ut_config_remove_attribute(UTConfigNode *node, const char *name);
bool ut_config_has_attribute(UTConfigNode *node, const char *name);
UTConfigAttribute *ut_config_find_attribute(UTConfigNode *node, const char *name);

// Getters: the optional ones answer the default for a missing attribute or
// one of another kind; the required ones also warn and mark the node.
const char *ut_config_get_str(UTConfigNode *node, const char *name, const char *dflt);
const char *ut_config_get_required_str(UTConfigNode *node, const char *name, const char *dflt);
char *ut_config_get_required_str_quoted(UTConfigNode *node, const char *name, const char *dflt);
char *ut_config_get_required_str_escaped(UTConfigNode *node, const char *name, const char *dflt);
const char *ut_config_get_filename(UTConfigNode *node, const char *name, const char *dflt);
const char *ut_config_get_required_filename(UTConfigNode *node, const char *name, const char *dflt);
int32_t ut_config_get_int32(UTConfigNode *node, const char *name, int32_t dflt);
int32_t ut_config_get_required_int32(UTConfigNode *node, const char *name, int32_t dflt);
int32_t ut_config_get_int32_or_str(UTConfigNode *node, const char *name, int32_t dflt);
int32_t ut_config_get_required_int32_or_str(UTConfigNode *node, const char *name, int32_t dflt);
int64_t ut_config_get_int64(UTConfigNode *node, const char *name, int64_t dflt, bool unsigned32);
int64_t ut_config_get_required_int64(UTConfigNode *node, const char *name, int64_t dflt, bool unsigned32);
int64_t ut_config_get_int64_or_str(UTConfigNode *node, const char *name, int64_t dflt, bool unsigned32);
int64_t ut_config_get_required_int64_or_str(UTConfigNode *node, const char *name, int64_t dflt,
                                            bool unsigned32);
bool ut_config_get_bool(UTConfigNode *node, const char *name, bool dflt);
bool ut_config_get_required_bool(UTConfigNode *node, const char *name, bool dflt);
UTConfigListItem *ut_config_get_str_list(UTConfigNode *node, const char *name);
UTConfigListItem *ut_config_get_required_str_list(UTConfigNode *node, const char *name);
UTConfigListItem *ut_config_get_int32_list(UTConfigNode *node, const char *name);
UTConfigListItem *ut_config_get_required_int32_list(UTConfigNode *node, const char *name);
UTConfigListItem *ut_config_list_next(UTConfigListItem *item);
const char *ut_config_list_str(UTConfigListItem *item);

// Getters on a child (and a grandchild); a missing child gives the default
// without a warning.
const char *ut_config_get_child_required_str(UTConfigNode *node, const char *child, const char *name,
                                             const char *dflt);
const char *ut_config_get_child_str(UTConfigNode *node, const char *child, const char *name, const char *dflt);
int32_t ut_config_get_child_required_int32(UTConfigNode *node, const char *child, const char *name, int32_t dflt);
int32_t ut_config_get_child_int32(UTConfigNode *node, const char *child, const char *name, int32_t dflt);
int64_t ut_config_get_child_required_int64(UTConfigNode *node, const char *child, const char *name, int64_t dflt);
int64_t ut_config_get_child_int64(UTConfigNode *node, const char *child, const char *name, int64_t dflt);
bool ut_config_get_child_bool(UTConfigNode *node, const char *child, const char *name, bool dflt);
const char *ut_config_get_child2_required_str(UTConfigNode *node, const char *child, const char *grandchild,
                                              const char *name, const char *dflt);
int32_t ut_config_get_child2_required_int32(UTConfigNode *node, const char *child, const char *grandchild,
                                            const char *name, int32_t dflt);
int64_t ut_config_get_child2_required_int64(UTConfigNode *node, const char *child, const char *grandchild,
                                            const char *name, int64_t dflt);

// Walking attributes.
uint32_t ut_config_attribute_count(UTConfigNode *node);
UTConfigAttribute *ut_config_first_attribute(UTConfigNode *node);
UTConfigAttribute *ut_config_next_attribute(UTConfigNode *node, UTConfigAttribute *attribute);
int ut_config_attribute_kind(UTConfigNode *node, UTConfigAttribute *attribute);
const char *ut_config_attribute_name(UTConfigNode *node, UTConfigAttribute *attribute);
const char *ut_config_attribute_str(UTConfigNode *node, UTConfigAttribute *attribute);
int32_t ut_config_attribute_int32(UTConfigNode *node, UTConfigAttribute *attribute);
int64_t ut_config_attribute_int64(UTConfigNode *node, UTConfigAttribute *attribute);
bool ut_config_attribute_bool(UTConfigNode *node, UTConfigAttribute *attribute);
UTConfigListItem *ut_config_attribute_int32_list(UTConfigNode *node, UTConfigAttribute *attribute);
// A new null-terminated array (allocation hook); with copy the strings are
// new too, else they belong to the tree.
char **ut_config_attribute_strings(UTConfigNode *node, bool copy, int *count, UTConfigAttribute *attribute);

// Other helpers.
const char *ut_config_kind_name(int kind);
UTConfigAttribute *ut_config_require_attribute(UTConfigNode *node, const char *name, int kind);
void ut_config_check_backslashed(const char *name, const char *value);
