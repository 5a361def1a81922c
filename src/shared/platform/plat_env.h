// The process environment as the operating system holds it: reading,
// setting and removing one variable.
#pragma once

// The variable's value, or NULL when it is unset; the text is the
// environment's own and is not copied.
const char *plat_getenv(const char *name);

// Sets name to value exactly (an empty value stays an empty variable); the
// environment keeps its own copy. 0 on success, -1 when the system refuses
// (an empty name, or a name holding '=').
int plat_setenv(const char *name, const char *value);

// Removes the variable; 0 on success (also when it was not set), -1 when the
// system refuses the name.
int plat_unsetenv(const char *name);
