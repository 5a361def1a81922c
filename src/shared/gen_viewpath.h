// Viewpathing: several directory trees (nodes, listed in NVPATH) seen as one.
// The first node is the working tree; a file missing there is found at the
// same relative place in the lower nodes, and is copied up before it is
// written. Every file operation of the library goes through the V_ wrappers;
// while viewpathing is off each is a plain call with a null check.
#pragma once

#include <cstdio>

struct GenStat;

// Mode 0 off, 1 SLOW (copy up before any write), 2 FAST (write-only opens
// go straight to the working tree).
void gen_viewpathing(int mode);
void V_get_vpath(void);
void V_release(void);
// Back to the state of a fresh process: released, and the viewpath variables
// are read again at the next activation. Tests, which each need a start from
// nothing in one process, call it; the library itself never does.
void V_reset_state(void);
bool V_isactive(void);
const char *V_vpath_env(void);
char **gen_getviewpathnodes(int *count);

// Wrappers through viewpathing: the plain call's result, -1 (or NULL) with
// errno on failure and for a NULL path.
int V_access(const char *path, int mode);  // 0 exists, 2 write, 4 read, 1 as read
int V_access_nowrite(const char *path, int mode);
FILE *V_fopen(const char *path, const char *mode);
FILE *V_freopen(const char *path, const char *mode, FILE *stream);
int V_open(const char *path, int flags, int pmode);
int V_creat(const char *path, int pmode);
int V_stat(const char *path, GenStat *st);    // -1 with ERANGE from 4 GiB on
int V_stat64(const char *path, GenStat *st);  // any size
int V_unlink(const char *path);               // EPERM for a file only in a lower node
int V_fclose(FILE *stream);                   // 0 and nothing done while exiting

// Plain wrappers; open, fopen and freopen are retried while interrupted.
int V_plain_access(const char *path, int mode);
int V_plain_chdir(const char *path);
// Only the owner read and write bits of pmode count: they grant reading and
// writing to everyone the process's file-creation mask allows.
int V_plain_creat(const char *path, int pmode);
int V_plain_open(const char *path, int flags, int pmode);
FILE *V_plain_fopen(const char *path, const char *mode);
FILE *V_plain_freopen(const char *path, const char *mode, FILE *stream);
int V_plain_stat(const char *path, GenStat *st);  // -1 with ERANGE from 4 GiB on
int V_plain_fstat(int fd, GenStat *st);
int V_plain_unlink(const char *path);
int V_plain_stub(void);

void gen_set_inheritable(FILE *stream, bool inherit);

// Helpers of the wrappers. Paths answered as char * are new strings.
// kind 0 read, 1 copy up first, 2 working tree only.
char *V_locate(const char *path, int kind);
char *V_locate_paired(const char *path);
int V_copyup(const char *path);
char *V_relpath(const char *path);  // relative to the first node, "." for itself
int V_mkdir_like(const char *path);
char *V_compath(char *path);   // normalises in place
char *V2_compath(char *path);  // for paths that begin with '/'
// Writes the node's full path into buffer (1024 bytes) and answers buffer.
const char *V_resolve_node(const char *text, char *buffer);
char *V_to_first_node(const char *path);
char *V_next_node_file(const char *path);

// State shared with the change of directory.
int V_node_count(void);
const char *V_node(int index);
char *V_expand_root(const char *path);  // "^/x" to the first node's x; a copy otherwise
const char *V_current_dir(void);
void V_set_current_dir(char *owned);
