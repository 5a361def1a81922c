// Library start-up and shut-down: every program of the family starts the
// support library once with its argument vector (a hosted service with the
// program name its host passed) and may shut it down once at the end.
#pragma once

#include "shared/gen_switch.h"

// Whether start-up records the command line as a logging event (default on).
extern KSwitch HeronLogArgsOnStartup;

// argc/argv are in/out: the switch-option scan removes the options it consumes.
// vp_mode is the viewpathing mode (0 off, 1 slow, 2 fast).
void gen_init(int *argc, char **argv, int hook_arg, int vp_mode);
// gen_init, then a "PROGRAM_ARGS" logging event of the remaining arguments.
void gen_init_and_log_args(int *argc, char **argv, int hook_arg, int vp_mode);
// gen_init for a loaded service: a one-entry vector of the host's program name.
void gen_init_service(const char *progname, int hook_arg, int vp_mode);
void gen_destruct(void);
void gen_set_memory_priority(void);

// Whether start-up has set up the logging client's per-thread buffer (false
// at load). A loaded service's entry point sets it before gen_init_service,
// so that a hosted service leaves that buffer to its host.
extern bool gen_log_setup_done;

// Text of the PROGRAM_ARGS event for the first argc arguments (new string):
// joined by blanks, an argument holding a blank in double quotes.
char *gen_init_program_args_text(int argc, char **argv);

// Start-up and shut-down hooks: empty here; a program may define its own
// (these are weak definitions).
void gen_init_hook(const char *program_path, int hook_arg);
void gen_destruct_zol(void);
