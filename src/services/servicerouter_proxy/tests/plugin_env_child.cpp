// A plugin stand-in: writes its working directory and the value of one
// variable ("(unset)" when it has none) into the file argv[1] names.
// Arguments: output file, variable name, then filler words.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv) {
  if (argc < 3) return 2;
  FILE *out = fopen(argv[1], "w");
  if (!out) return 3;
  char cwd[4096];
  const char *value = getenv(argv[2]);
  fprintf(out, "%s\n%s\n", getcwd(cwd, sizeof cwd) ? cwd : "?", value ? value : "(unset)");
  return fclose(out) == 0 ? 0 : 4;
}
