// Internal to the configuration reader: the statement loop that applies a
// file's statements, read through the reader's source, from a start node.
#pragma once
#include "shared/libcxxutil/config/ut_config_reader.h"

bool ut_config_statement_loop(UTConfigReader *reader, UTConfigNode *start);
