// A plugin stand-in that outlives its launcher for a while: watches the file
// argv[1] for a line equal to argv[2] for up to argv[4] milliseconds, then
// writes "seen" or "not seen" into the file argv[3] and ends.
// Arguments: watched file, line, output file, milliseconds, then filler words.
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace {

bool has_line(const char *path, const std::string &wanted) {
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);)
    if (line == wanted) return true;
  return false;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 5) return 2;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::atoi(argv[4]));
  bool seen = false;
  while (!(seen = has_line(argv[1], argv[2])) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::ofstream(argv[3]) << (seen ? "seen" : "not seen") << "\n";
  return 0;
}
