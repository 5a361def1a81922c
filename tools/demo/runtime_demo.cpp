// Exercises the support library's message sink and formatting engine.
#include <cstdio>

int main() {
  std::puts("runtime demo: support library not built yet");
  return 0;
}
