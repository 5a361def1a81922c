// Environment values that travel in ServiceRouter messages (a variable set
// in or read from the router, the environment a plugin is started with) may
// hold secrets; the traffic trace shows them only when the full-message
// option asks for it.
#pragma once

#include "services/servicerouter_proxy/group/servicerouter_tables.h"

class STPLog;
struct SRStringList;

// The text a hidden value is traced as.
constexpr char kSRHiddenValue[] = "(hidden)";

// Off unless the full-message option (-sr_log_full_message) is given.
extern bool sr_trace_environment_in_clear;

// Whether field index of a message with these fields holds environment values.
bool sr_field_holds_environment(const SRFieldDesc *fields, int count, int index);

// Traces the field with its values hidden: a single value, or the value of
// every (name, value) pair of a list.
void sr_field_trace_hidden(STPLog *log, const SRFieldDesc &field, const void *value);
