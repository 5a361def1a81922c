// Whether a debugger is attached to this process, for code that waits
// for one to attach. Stands in for asking the system about a debugger.
#pragma once

// True when a tracer is attached (TracerPid in /proc/self/status is not 0).
bool plat_debugger_attached(void);
