// A directory of the test's own, removed with everything in it when the test
// ends, and small helpers that make and read files inside it.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include <unistd.h>

class TestTempDir {
 public:
  TestTempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "zolfileXXXXXX").string();
    char *made = mkdtemp(&tmpl[0]);
    if (made) {
      path_ = made;
      live().insert(path_);
    }
  }
  ~TestTempDir() {
    if (path_.empty()) return;
    live().erase(path_);
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TestTempDir(const TestTempDir &) = delete;
  TestTempDir &operator=(const TestTempDir &) = delete;

  const std::string &path() const { return path_; }
  std::string operator/(const std::string &name) const { return path_ + "/" + name; }

 private:
  // A test that runs in a fresh run of the program ends it with exit(),
  // which runs no destructor of the test's own: the directories that run
  // made are removed at its exit instead. Only the process that made them
  // removes them, never a forked death-test child of it.
  struct Live {
    pid_t owner = ::getpid();
    std::set<std::string> paths;
    ~Live() {
      if (::getpid() != owner) return;
      std::error_code ec;
      for (const std::string &p : paths) std::filesystem::remove_all(p, ec);
    }
    void insert(const std::string &p) { paths.insert(p); }
    void erase(const std::string &p) { paths.erase(p); }
  };
  static Live &live() {
    static Live l;
    return l;
  }
  std::string path_;
};

inline void write_file(const std::string &path, const std::string &text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

inline std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool file_exists(const std::string &path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

inline unsigned file_perms(const std::string &path) {
  return static_cast<unsigned>(std::filesystem::status(path).permissions()) & 07777u;
}
