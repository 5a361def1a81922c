// Exclusive creation of a new file from a name template, for the support
// library's temporary names.
#pragma once

// Stands in for mktemp-style replacement followed by an exclusive create:
// the trailing "XXXXXX" of tmpl is replaced in place and the file created
// read-write with permission 0600 and close-on-exec, in one step that no
// other process can race. A descriptor, or -1 with errno (EINVAL when tmpl
// does not end in six X characters).
int plat_mkstemp(char *tmpl);
