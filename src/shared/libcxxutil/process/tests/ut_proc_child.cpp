// The child that the process tests start. Its words, up to "--", are
// steps done in order; the words after "--" are the payload that "args"
// and "record=" report:
//   args         prints each payload word as "arg:" and its bytes in hex
//   env=NAME     prints "env:NAME=value", or "env:NAME unset"
//   cwd          prints "cwd:" and the working directory
//   stdin        copies standard input to standard output until its end
//   stdin-count  reads standard input to its end and prints "stdin:" and the count
//   stdin-line   reads one line of standard input and prints "line:" and it
//   out=TEXT     writes TEXT to standard output (\n and \r decoded)
//   err=TEXT     writes TEXT to standard error (\n and \r decoded)
//   sleep=MS     sleeps
//   fds          prints "fds:" and how many descriptors are open
//   record=FILE  writes the payload words to FILE, one per line
//   exit=N       ends with status N (0 when the steps run out)
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string decoded(const char *text) {
  std::string out;
  for (const char *p = text; *p; ++p) {
    if (p[0] == '\\' && p[1] == 'n') {
      out += '\n';
      ++p;
    } else if (p[0] == '\\' && p[1] == 'r') {
      out += '\r';
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

const char *value_of(const char *word, const char *key) {
  size_t n = strlen(key);
  return strncmp(word, key, n) == 0 ? word + n : nullptr;
}

int open_fds() {
  DIR *dir = opendir("/proc/self/fd");
  int count = 0;
  while (dirent *e = dir ? readdir(dir) : nullptr)
    if (e->d_name[0] != '.') ++count;
  if (dir) closedir(dir);
  return count - 1;
}

}  // namespace

int main(int argc, char **argv) {
  int payload = argc;
  for (int i = 1; i < argc; ++i)
    if (strcmp(argv[i], "--") == 0) {
      payload = i + 1;
      break;
    }
  for (int i = 1; i < argc && strcmp(argv[i], "--") != 0; ++i) {
    const char *w = argv[i];
    const char *v;
    if (strcmp(w, "args") == 0) {
      for (int k = payload; k < argc; ++k) {
        printf("arg:");
        for (const char *p = argv[k]; *p; ++p) printf("%02x", static_cast<unsigned char>(*p));
        printf("\n");
      }
    } else if ((v = value_of(w, "env="))) {
      const char *value = getenv(v);
      if (value)
        printf("env:%s=%s\n", v, value);
      else
        printf("env:%s unset\n", v);
    } else if (strcmp(w, "cwd") == 0) {
      char here[4096];
      printf("cwd:%s\n", getcwd(here, sizeof here) ? here : "?");
    } else if (strcmp(w, "stdin") == 0) {
      int c;
      while ((c = getchar()) != EOF) putchar(c);
    } else if (strcmp(w, "stdin-count") == 0) {
      long count = 0;
      while (getchar() != EOF) ++count;
      printf("stdin:%ld\n", count);
    } else if (strcmp(w, "stdin-line") == 0) {
      char line[4096];
      if (!fgets(line, sizeof line, stdin)) line[0] = 0;
      line[strcspn(line, "\r\n")] = 0;
      printf("line:%s\n", line);
    } else if ((v = value_of(w, "out="))) {
      fputs(decoded(v).c_str(), stdout);
    } else if ((v = value_of(w, "err="))) {
      fputs(decoded(v).c_str(), stderr);
    } else if ((v = value_of(w, "sleep="))) {
      fflush(stdout);
      usleep(static_cast<useconds_t>(atoi(v)) * 1000);
    } else if (strcmp(w, "fds") == 0) {
      printf("fds:%d\n", open_fds());
    } else if ((v = value_of(w, "record="))) {
      FILE *f = fopen(v, "w");
      for (int k = payload; f && k < argc; ++k) fprintf(f, "%s\n", argv[k]);
      if (f) fclose(f);
    } else if ((v = value_of(w, "exit="))) {
      fflush(stdout);
      return atoi(v);
    }
    fflush(stdout);
  }
  return 0;
}
