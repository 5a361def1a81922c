// Configuration getters: typed reads with defaults, the required-attribute
// warning, and the attribute walk.
#include <cstring>

#include "shared/gen_ctype.h"
#include "shared/gen_escape.h"
#include "shared/gen_mem.h"
#include "shared/gen_number.h"
#include "shared/gen_string.h"
#include "shared/genout.h"
#include "shared/libcxxutil/config/ut_config_node.h"
#include "shared/libcxxutil/config/ut_config_texts.h"

namespace {

// Reads attributes by name and expected kind, falling back to the caller's default when the name
// is missing or has another kind. Optional getters do so silently; required ones go through a
// shared check that warns and marks the node. Integer readers may widen 32-bit values or parse
// strings, and the child variants first step down to a node below. The rest walks a node's
// attribute array and reads values from an attribute pointer. Returned strings and lists belong to
// the attribute, except where a function makes a copy.
constexpr const char *kKindNames[] = {"str", "int32", "str_list", "int32_list", "int64"};

// Looks at the first attribute of that name alone; if its kind differs, the answer is null even
// when a later duplicate would fit.
UTConfigAttribute *of_kind(UTConfigNode *node, const char *name, int kind) {
  UTConfigAttribute *a = ut_config_find_attribute(node, name);
  return a && a->_kind == kind ? a : nullptr;
}

// A str attribute's whole text as a number; false when it is not one or
// reads as all ones.
bool str_as_u32(const UTConfigAttribute *a, uint32_t *out) {
  // Empty text is refused up front, as it would otherwise pass the check for leftover characters.
  if (!a || a->_kind != UT_CONFIG_STR || !a->_value.str || !*a->_value.str) return false;
  char *end;
  uint32_t v = gen_strtoul(a->_value.str, &end, 0);
  // Anything left after the number disqualifies the text: "12x" stops at the x and is refused.
  if (*end || v == 0xFFFFFFFFu) return false;
  *out = v;
  return true;
}

bool str_as_u64(const UTConfigAttribute *a, uint64_t *out) {
  if (!a || a->_kind != UT_CONFIG_STR || !a->_value.str || !*a->_value.str) return false;
  char *end;
  uint64_t v = gen_strtoull(a->_value.str, &end, 0);
  if (*end || v == ~0ull) return false;
  *out = v;
  return true;
}

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The flag matters for int32 values alone: -1 widens to -1, or to 4294967295 when unsigned32 is
// set.
int64_t widen(const UTConfigAttribute *a, bool unsigned32) {
  if (a->_kind == UT_CONFIG_INT64) return a->_value.int64;
  return unsigned32 ? static_cast<int64_t>(static_cast<uint32_t>(a->_value.int32)) : a->_value.int32;
}

UTConfigAttribute *int64_or_int32(UTConfigNode *node, const char *name) {
  UTConfigAttribute *a = ut_config_find_attribute(node, name);
  return a && (a->_kind == UT_CONFIG_INT64 || a->_kind == UT_CONFIG_INT32) ? a : nullptr;
}

// Null passes through without reaching convert, so a missing value with a null default stays null.
char *new_or_null(char *(*convert)(const char *), const char *s) { return s ? convert(s) : nullptr; }

}  // namespace

// The kind is used as an index into kKindNames, so the table must follow the numbering of the
// kinds. Numbers outside it give an empty string.
const char *ut_config_kind_name(int kind) {
  return kind >= 0 && kind < static_cast<int>(sizeof kKindNames / sizeof *kKindNames) ? kKindNames[kind] : "";
}

// Returns the attribute if it fits, else warns and returns null. An int32 satisfies a request for
// int64, so callers asking for int64 must check _kind before reading the value.
UTConfigAttribute *ut_config_require_attribute(UTConfigNode *node, const char *name, int kind) {
  UTConfigAttribute *a = ut_config_find_attribute(node, name);
  if (a && (a->_kind == kind || (kind == UT_CONFIG_INT64 && a->_kind == UT_CONFIG_INT32))) return a;
  // The node must not be null: the lookup above accepts that, this line does not. The mark stays
  // on the node after the warning.
  node->_flags |= UT_CONFIG_MISSING_REQUIRED;
  char *full = ut_config_full_name(node, true);
  gen_warning(ut_config_text::kMissingRequired, full, ut_config_kind_name(kind), name ? name : "");
  // The full name is allocated for the warning and released here.
  gen_free_hook(full);
  return nullptr;
}

// Warns about a drive letter without a slash: "C:dir" and "C:" are reported, "C:/dir" is not. The
// value itself is left as it is.
void ut_config_check_backslashed(const char *name, const char *value) {
  if (!value || !is_letter(value[0]) || value[1] != ':') return;
  if (value[2] == '/' || value[2] == '\\') return;
  gen_warning(ut_config_text::kNotBackslashed, name ? name : "", value);
}

const char *ut_config_get_str(UTConfigNode *node, const char *name, const char *dflt) {
  UTConfigAttribute *a = of_kind(node, name, UT_CONFIG_STR);
  // An attribute of the right kind whose string is null yields null, not the default.
  return a ? a->_value.str : dflt;
}

const char *ut_config_get_required_str(UTConfigNode *node, const char *name, const char *dflt) {
  UTConfigAttribute *a = ut_config_require_attribute(node, name, UT_CONFIG_STR);
  return a ? a->_value.str : dflt;
}

char *ut_config_get_required_str_quoted(UTConfigNode *node, const char *name, const char *dflt) {
  // The default is quoted too when it is the one returned.
  return new_or_null(gen_quote, ut_config_get_required_str(node, name, dflt));
}

char *ut_config_get_required_str_escaped(UTConfigNode *node, const char *name, const char *dflt) {
  return new_or_null(gen_escape, ut_config_get_required_str(node, name, dflt));
}

const char *ut_config_get_filename(UTConfigNode *node, const char *name, const char *dflt) {
  const char *v = ut_config_get_str(node, name, dflt);
  // The check also covers the default, which is what v holds when the attribute is missing.
  ut_config_check_backslashed(name, v);
  return v;
}

const char *ut_config_get_required_filename(UTConfigNode *node, const char *name, const char *dflt) {
  const char *v = ut_config_get_required_str(node, name, dflt);
  ut_config_check_backslashed(name, v);
  return v;
}

// Neither a number held as text nor an int64 is converted here; both give the default.
int32_t ut_config_get_int32(UTConfigNode *node, const char *name, int32_t dflt) {
  UTConfigAttribute *a = of_kind(node, name, UT_CONFIG_INT32);
  return a ? a->_value.int32 : dflt;
}

int32_t ut_config_get_required_int32(UTConfigNode *node, const char *name, int32_t dflt) {
  UTConfigAttribute *a = ut_config_require_attribute(node, name, UT_CONFIG_INT32);
  return a ? a->_value.int32 : dflt;
}

int32_t ut_config_get_int32_or_str(UTConfigNode *node, const char *name, int32_t dflt) {
  if (UTConfigAttribute *a = of_kind(node, name, UT_CONFIG_INT32)) return a->_value.int32;
  uint32_t v;
  // The parsed value is unsigned and then cast, so 4294967294 comes back as -2.
  return str_as_u32(ut_config_find_attribute(node, name), &v) ? static_cast<int32_t>(v) : dflt;
}

int32_t ut_config_get_required_int32_or_str(UTConfigNode *node, const char *name, int32_t dflt) {
  if (UTConfigAttribute *a = of_kind(node, name, UT_CONFIG_INT32)) return a->_value.int32;
  uint32_t v;
  // The warning comes when there is no string either, and it names the kind str. A string that is
  // not a number gives the default without a warning.
  return str_as_u32(ut_config_require_attribute(node, name, UT_CONFIG_STR), &v) ? static_cast<int32_t>(v) : dflt;
}

int64_t ut_config_get_int64(UTConfigNode *node, const char *name, int64_t dflt, bool unsigned32) {
  UTConfigAttribute *a = int64_or_int32(node, name);
  return a ? widen(a, unsigned32) : dflt;
}

// The required check lets an int32 through, and widen then reads the field that matches the actual
// kind.
int64_t ut_config_get_required_int64(UTConfigNode *node, const char *name, int64_t dflt, bool unsigned32) {
  UTConfigAttribute *a = ut_config_require_attribute(node, name, UT_CONFIG_INT64);
  return a ? widen(a, unsigned32) : dflt;
}

int64_t ut_config_get_int64_or_str(UTConfigNode *node, const char *name, int64_t dflt, bool unsigned32) {
  // A stored number wins and follows unsigned32; the flag has no effect on a value parsed from
  // text.
  if (UTConfigAttribute *a = int64_or_int32(node, name)) return widen(a, unsigned32);
  uint64_t v;
  return str_as_u64(ut_config_find_attribute(node, name), &v) ? static_cast<int64_t>(v) : dflt;
}

int64_t ut_config_get_required_int64_or_str(UTConfigNode *node, const char *name, int64_t dflt, bool unsigned32) {
  if (UTConfigAttribute *a = int64_or_int32(node, name)) return widen(a, unsigned32);
  uint64_t v;
  return str_as_u64(ut_config_require_attribute(node, name, UT_CONFIG_STR), &v) ? static_cast<int64_t>(v) : dflt;
}

// Booleans are read from int32 attributes, any nonzero value being true. A string such as "yes"
// gives the default here, unlike in ut_config_attribute_bool.
bool ut_config_get_bool(UTConfigNode *node, const char *name, bool dflt) {
  UTConfigAttribute *a = of_kind(node, name, UT_CONFIG_INT32);
  return a ? a->_value.int32 != 0 : dflt;
}

bool ut_config_get_required_bool(UTConfigNode *node, const char *name, bool dflt) {
  UTConfigAttribute *a = ut_config_require_attribute(node, name, UT_CONFIG_INT32);
  return a ? a->_value.int32 != 0 : dflt;
}

// Returns the head of the attribute's own list, so items must not be freed or kept past a change
// of the attribute. Null means missing, of another kind or empty.
UTConfigListItem *ut_config_get_str_list(UTConfigNode *node, const char *name) {
  UTConfigAttribute *a = of_kind(node, name, UT_CONFIG_STR_LIST);
  return a ? a->_value.list : nullptr;
}

UTConfigListItem *ut_config_get_required_str_list(UTConfigNode *node, const char *name) {
  UTConfigAttribute *a = ut_config_require_attribute(node, name, UT_CONFIG_STR_LIST);
  return a ? a->_value.list : nullptr;
}

UTConfigListItem *ut_config_get_int32_list(UTConfigNode *node, const char *name) {
  UTConfigAttribute *a = of_kind(node, name, UT_CONFIG_INT32_LIST);
  return a ? a->_value.list : nullptr;
}

UTConfigListItem *ut_config_get_required_int32_list(UTConfigNode *node, const char *name) {
  UTConfigAttribute *a = ut_config_require_attribute(node, name, UT_CONFIG_INT32_LIST);
  return a ? a->_value.list : nullptr;
}

// Accepts null, so a loop may step on without testing the item first.
UTConfigListItem *ut_config_list_next(UTConfigListItem *item) { return item ? item->_next : nullptr; }
const char *ut_config_list_str(UTConfigListItem *item) { return item ? item->_value.str : nullptr; }

namespace {

// The getter on the child found by name (and grandchild); a missing child
// gives the default without a warning.
template <class T, class Get>
T on_child(UTConfigNode *child, const char *name, T dflt, Get get) {
  // With no child, get is not called at all; a required getter then neither warns nor marks a
  // node.
  return child ? get(child, name, dflt) : dflt;
}

// Fixes unsigned32 to false, which gives the getter the three parameters that on_child passes.
int64_t get_int64_signed(UTConfigNode *n, const char *name, int64_t dflt) {
  return ut_config_get_int64(n, name, dflt, false);
}

int64_t get_required_int64_signed(UTConfigNode *n, const char *name, int64_t dflt) {
  return ut_config_get_required_int64(n, name, dflt, false);
}

}  // namespace

const char *ut_config_get_child_required_str(UTConfigNode *node, const char *child, const char *name, const char *dflt) {
  // The warning for a missing attribute depends on the child being there; without the child the
  // default is returned silently.
  return on_child(ut_config_find_child(node, child), name, dflt, ut_config_get_required_str);
}

const char *ut_config_get_child_str(UTConfigNode *node, const char *child, const char *name, const char *dflt) {
  return on_child(ut_config_find_child(node, child), name, dflt, ut_config_get_str);
}

int32_t ut_config_get_child_required_int32(UTConfigNode *node, const char *child, const char *name, int32_t dflt) {
  return on_child(ut_config_find_child(node, child), name, dflt, ut_config_get_required_int32);
}

int32_t ut_config_get_child_int32(UTConfigNode *node, const char *child, const char *name, int32_t dflt) {
  return on_child(ut_config_find_child(node, child), name, dflt, ut_config_get_int32);
}

int64_t ut_config_get_child_required_int64(UTConfigNode *node, const char *child, const char *name, int64_t dflt) {
  return on_child(ut_config_find_child(node, child), name, dflt, get_required_int64_signed);
}

int64_t ut_config_get_child_int64(UTConfigNode *node, const char *child, const char *name, int64_t dflt) {
  return on_child(ut_config_find_child(node, child), name, dflt, get_int64_signed);
}

bool ut_config_get_child_bool(UTConfigNode *node, const char *child, const char *name, bool dflt) {
  return on_child(ut_config_find_child(node, child), name, dflt, ut_config_get_bool);
}

const char *ut_config_get_child2_required_str(UTConfigNode *node, const char *child, const char *grandchild,
                                              const char *name, const char *dflt) {
  // The same rule holds one level deeper: if either step of the path is missing, the default comes
  // back without a warning.
  return on_child(ut_config_find_child2(node, child, grandchild), name, dflt, ut_config_get_required_str);
}

int32_t ut_config_get_child2_required_int32(UTConfigNode *node, const char *child, const char *grandchild,
                                            const char *name, int32_t dflt) {
  return on_child(ut_config_find_child2(node, child, grandchild), name, dflt, ut_config_get_required_int32);
}

int64_t ut_config_get_child2_required_int64(UTConfigNode *node, const char *child, const char *grandchild,
                                            const char *name, int64_t dflt) {
  return on_child(ut_config_find_child2(node, child, grandchild), name, dflt, get_required_int64_signed);
}

uint32_t ut_config_attribute_count(UTConfigNode *node) { return node ? node->_attr_count : 0; }

// Starts a walk in array order, which includes duplicates that lookups by name do not reach.
// Adding or removing attributes during the walk invalidates the pointer.
UTConfigAttribute *ut_config_first_attribute(UTConfigNode *node) {
  return node && node->_attr_count ? node->_attrs : nullptr;
}

UTConfigAttribute *ut_config_next_attribute(UTConfigNode *node, UTConfigAttribute *attribute) {
  if (!node || !attribute) return nullptr;
  // Steps by position, so the attribute must be an element of this node's array.
  UTConfigAttribute *next = attribute + 1;
  return next < node->_attrs + node->_attr_count ? next : nullptr;
}

int ut_config_attribute_kind(UTConfigNode *, UTConfigAttribute *attribute) { return attribute->_kind; }
const char *ut_config_attribute_name(UTConfigNode *, UTConfigAttribute *attribute) { return attribute->_name; }

const char *ut_config_attribute_str(UTConfigNode *, UTConfigAttribute *attribute) {
  return attribute->_kind == UT_CONFIG_STR ? attribute->_value.str : nullptr;
}

int32_t ut_config_attribute_int32(UTConfigNode *, UTConfigAttribute *attribute) {
  // -1 stands for another kind but may also be a stored value; check the kind first where that
  // matters.
  return attribute->_kind == UT_CONFIG_INT32 ? attribute->_value.int32 : -1;
}

int64_t ut_config_attribute_int64(UTConfigNode *, UTConfigAttribute *attribute) {
  if (attribute->_kind == UT_CONFIG_INT64) return attribute->_value.int64;
  // An int32 is widened with its sign, so -5 stays -5.
  return attribute->_kind == UT_CONFIG_INT32 ? attribute->_value.int32 : -1;
}

bool ut_config_attribute_bool(UTConfigNode *, UTConfigAttribute *attribute) {
  if (attribute->_kind == UT_CONFIG_INT32) return attribute->_value.int32 != 0;
  if (attribute->_kind != UT_CONFIG_STR || !attribute->_value.str) return false;
  const char *s = attribute->_value.str;
  while (gen_isspace(static_cast<unsigned char>(*s))) ++s;
  // The rest of the text must match a word in full: " on" is true, while "on " with a trailing
  // blank is false.
  for (const char *word : {"yes", "on", "1", "true"}) {
    if (gen_strcasecmp(s, word) == 0) return true;
  }
  return false;
}

UTConfigListItem *ut_config_attribute_int32_list(UTConfigNode *, UTConfigAttribute *attribute) {
  return attribute && attribute->_kind == UT_CONFIG_INT32_LIST ? attribute->_value.list : nullptr;
}

// Gives the strings of a str or str_list attribute as an array. Other kinds and empty lists give
// null and a count of 0.
char **ut_config_attribute_strings(UTConfigNode *, bool copy, int *count, UTConfigAttribute *attribute) {
  *count = 0;
  if (!attribute) return nullptr;
  int n = 0;
  if (attribute->_kind == UT_CONFIG_STR) {
    n = 1;
  } else if (attribute->_kind == UT_CONFIG_STR_LIST) {
    for (UTConfigListItem *i = attribute->_value.list; i; i = i->_next) ++n;
  }
  if (n == 0) return nullptr;
  // The array has one slot more than the number of strings, and count does not include it.
  char **array = static_cast<char **>(gen_alloc_hook(static_cast<size_t>(n) + 1, sizeof(char *)));
  // Without copy the entries are the attribute's own strings, so the caller owns just the array;
  // with copy it owns the strings as well. Null entries stay null in both cases.
  auto put = [&](int k, char *s) { array[k] = copy && s ? gen_strdup(s) : s; };
  if (attribute->_kind == UT_CONFIG_STR) {
    put(0, attribute->_value.str);
  } else {
    int k = 0;
    for (UTConfigListItem *i = attribute->_value.list; i; i = i->_next) put(k++, i->_value.str);
  }
  *count = n;
  return array;
}
