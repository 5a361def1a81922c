// The default HTML browser and the desktop's opener: finding the browser's
// command, making it ready for a URL, starting it, and handing a file or a
// URL to the desktop. Here the browser is $BROWSER, else xdg-open; the URL
// always reaches it as one argument, never through a shell.
#pragma once

// The text stored when no browser is found (a constant, not to be freed).
extern const char *const UT_BROWSER_NOT_FOUND;

// New string: the browser's command; NULL with *error set when none is found.
char *ut_find_html_browser(const char **error);
// New string: the command with its first "%1" replaced by url, else the
// command, a blank and url (the command alone for an empty url); NULL when
// no browser is found.
char *ut_browser_command_for(const char *url, const char **error);
// Starts the browser on url and leaves it running; true when it started.
bool ut_open_url_in_browser(const char *url, const char **error);
// Hands a file or URL to the desktop's opener (xdg-open); true when it started.
bool ut_shell_open(const char *file);
