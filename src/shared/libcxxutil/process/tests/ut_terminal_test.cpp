// Children under a person's terminal, on a pseudo-terminal made here: a
// detached child is never stopped by the terminal, so a wait for it ends,
// and a shell run whose output is not logged writes nothing on it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "shared/libcxxutil/process/tests/ut_child_support.h"
#include "shared/libcxxutil/process/ut_process.h"

namespace {

constexpr int kReadForMs = 20000;

// A pseudo-terminal: the master side this test reads, the terminal side the
// child gets as its standard streams.
class PseudoTerminal {
 public:
  PseudoTerminal() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    const char *name = ptsname(master_);
    if (name) terminal_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  }
  ~PseudoTerminal() {
    close_terminal();
    if (master_ >= 0) close(master_);
  }
  bool ok() const { return master_ >= 0 && terminal_ >= 0; }
  int terminal() const { return terminal_; }
  void close_terminal() {
    if (terminal_ >= 0) close(terminal_);
    terminal_ = -1;
  }
  // Everything written on the terminal until every process holding it has
  // closed it, or the time is over.
  std::string read_all(int ms) {
    std::string text;
    int64_t deadline = plat_monotonic_ms() + ms;
    for (int64_t left = ms; left > 0; left = deadline - plat_monotonic_ms()) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
      char buf[256];
      ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) break;  // EIO: the terminal side is closed everywhere
      text.append(buf, static_cast<size_t>(n));
    }
    return text;
  }

 private:
  int master_ = -1;
  int terminal_ = -1;
};

TEST(Terminal, DetachedChildrenAreNeverStoppedByTheTerminalNorWriteOnIt) {
  NoLeaks no_leaks;
  PseudoTerminal pty;
  ASSERT_TRUE(pty.ok());
  std::string helper = std::string(ZOL_TEST_CHILD_DIR) + "/ut_tty_child";
  std::string target = child_path();
  Words words{helper, target};
  UTChildId child = 0;
  int fd = pty.terminal();
  ASSERT_TRUE(ut_start_argv(helper.c_str(), words.argv(), &child, fd, fd, fd, 0));
  pty.close_terminal();
  std::string seen = pty.read_all(kReadForMs);
  int status = -1;
  EXPECT_EQ(ut_wait_processes(&status, true, -1, &child, 1), child);
  ut_close_child(child);
  EXPECT_EQ(status, 0) << seen;
  EXPECT_NE(seen.find("command: ended"), std::string::npos) << seen;
  EXPECT_NE(seen.find("vector: ended"), std::string::npos) << seen;
  EXPECT_NE(seen.find("shell: ended"), std::string::npos) << seen;
  EXPECT_EQ(seen.find("shell-output"), std::string::npos) << seen;
}

}  // namespace
