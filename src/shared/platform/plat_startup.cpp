/*
 * Answers each start-up step without acting; socket start-up reports success.
 */
#include "shared/platform/plat_startup.h"

void plat_set_memory_priority() {}

int plat_socket_startup() { return 0; }

void plat_socket_cleanup() {}

void plat_set_binary_file_mode() {}
