// Process start-up steps that only some platforms need. Here each is a
// no-op kept so that start-up and shut-down run their steps in one order.
#pragma once

// Stands in for raising the process's memory priority to normal; nothing to do here.
void plat_set_memory_priority();
// Stands in for starting the socket library (version 1.1); always 0 (started).
int plat_socket_startup();
// Stands in for stopping the socket library; nothing to do here.
void plat_socket_cleanup();
// Stands in for the C runtime's default binary file mode; files never translate here.
void plat_set_binary_file_mode();
