// Raising the program's window to the foreground. There is no window system
// behind this library here, so both requests are kept only so that message
// rows asking for them stay harmless.
#pragma once

// Stands in for SetForegroundWindow with no window: does nothing.
void plat_raise_foreground_window();
// Stands in for AllowSetForegroundWindow(ASFW_ANY): does nothing and succeeds.
bool plat_allow_any_foreground_window();
