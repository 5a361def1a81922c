// String vectors: an array of heap strings with a separate count, the array
// and every string from the allocation hooks. Used for argument lists and
// search-directory lists.
#pragma once

void gen_strvec_init(char ***array, int *count);
// Frees the count strings and the array; array null, count 0 afterwards.
void gen_strvec_free(char ***array, int *count);
// Grows the array by one entry and stores a copy of s (or of its first n
// bytes) there; returns the stored copy.
char *gen_strvec_append(char ***array, int *count, const char *s);
char *gen_strvec_appendn(char ***array, int *count, const char *s, int n);
// Copies n strings of values (n -1: up to the first null entry) into *out,
// followed by a null entry when terminate is set; *out_count (when given)
// receives n. Null values give a null array and a count of 0.
void gen_strvec_copy(char ***out, int *out_count, const char *const *values, int n, bool terminate);
// Index of the first entry equal to s (exact, or ASCII case folded), or -1.
int gen_strvec_index(const char *const *values, int count, const char *s, bool exact);
