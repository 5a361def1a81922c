/*
 * Accepts foreground requests without acting; the permission request reports success.
 */
#include "shared/platform/plat_window.h"

void plat_raise_foreground_window() {}

bool plat_allow_any_foreground_window() { return true; }
