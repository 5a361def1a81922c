// File-name extensions and the names derived from them: finding, testing,
// adding and replacing an extension, stems, and the symbol file that
// belongs to a program. New strings come from gen_alloc_hook.
#pragma once

// The extension after the last dot of the base name, pointing into path;
// the static text "so" or "sa" for a versioned shared-library ending
// (".so.1", ".so.1.2"); NULL when the base name has no dot.
const char *gen_getext(const char *path);
// ext NULL: 1 when path has an extension. Otherwise 1 when the extension
// equals ext ignoring ASCII case (a leading dot of ext ignored).
int gen_hasext(const char *path, const char *ext);
// path "." ext (a leading dot of ext skipped); a copy of ext when path is
// NULL, of path when ext is NULL.
char *gen_addext(const char *path, const char *ext);
// path without the extension of its base name (from the last dot), with
// "." ext appended when ext is given; a copy of ext when path is NULL.
char *gen_replace_ext(const char *path, const char *ext);
// gen_replace_ext of the base name alone.
char *gen_replace_ext_base(const char *path, const char *ext);
// Length of s up to its last dot (all of it without one); 0 for NULL.
int gen_stemlen(const char *s);
// dir, separator, the stem of path's base name, suffix and "." ext (each
// part optional), normalised when dir is given; gen_pathcat(dir, ext) when
// path is NULL.
char *gen_path_newext(const char *dir, const char *path, const char *suffix, const char *ext);
// path with the symbol-file extension: KORALSYM when set, else "sym".
char *gen_symfile_name(const char *path);
