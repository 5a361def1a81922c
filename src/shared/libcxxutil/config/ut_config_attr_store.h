// Internal to the configuration tree: how attribute values are released
// and copied, shared by the node, setter and reader code.
#pragma once
#include "shared/libcxxutil/config/ut_config_node.h"

// Frees every attribute of the node (names and values) and the array.
void ut_config_release_attributes(UTConfigNode *node);
// Appends a deep copy of the attribute, whatever attributes the node has.
void ut_config_append_copy(UTConfigNode *node, const UTConfigAttribute *source);
