// Marks the few symbols a host finds by name in the shared object; the build
// hides everything else.
#pragma once

#define ZOL_EXPORT __attribute__((visibility("default")))
