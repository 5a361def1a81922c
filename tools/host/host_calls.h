// The 54 host calls the test host answers, as a table of names and
// handlers sorted by name. A handler reads the call's fields, acts on the
// target and writes the reply's fields.
#pragma once

#include <cstddef>

#include "host/host_call_io.h"
#include "host/host_target.h"

namespace strhost {

using HostCallHandler = void (*)(HostTarget &target, HostCallIo &io);

struct HostCall {
  const char *name;
  HostCallHandler handle;
};

constexpr size_t HOST_CALL_COUNT = 54;
extern const HostCall kHostCalls[HOST_CALL_COUNT];

// The table row of a name, or null.
const HostCall *findHostCall(const char *name, size_t length);

// Largest array the host reads or writes in one call.
constexpr int32_t HOST_MAX_ARRAY_BYTES = 1 << 20;

}  // namespace strhost
