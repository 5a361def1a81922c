/*
 * Checks a set of descriptors that can be waited on for reading, writing and errors, using local
 * socket pairs. The usual order is clear, add, wait, then ask isready about each descriptor, and
 * one set can go round this cycle repeatedly. Some tests also look into the set's own fields to
 * check growth and reuse. The fixture releases the set after each test.
 */
#include "shared/gen_waitset.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <vector>

#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Both ends of a connected local stream socket pair.
struct SocketPair {
  // -1 marks an end that is not open, which is also what remains if socketpair fails.
  int a = -1, b = -1;
  SocketPair() {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) == 0) {
      a = fds[0];
      b = fds[1];
    }
  }
  ~SocketPair() {
    if (a >= 0) close(a);
    if (b >= 0) close(b);
  }
  void closeA() {
    close(a);
    // Keeps the destructor from closing the number again, when it might already belong to another
    // file.
    a = -1;
  }
};

class WaitSet : public ::testing::Test {
 protected:
  GenWaitSet set{};
  // Also runs after a test that has released the set itself, so a second release must do no harm.
  void TearDown() override { gen_waitset_release(&set); }
};

// A zero timeout only polls, whereas a null timeout waits without limit.
const GenTimeval kNoWait{0, 0};

// A duplicate of fd numbered above what select could take, or -1.
int fcntl_dup_high(int fd) {
  constexpr int kHigh = 1500;
  struct rlimit lim;
  // The limit is one above the highest usable number, so it must exceed 1500. dup2 would close a
  // descriptor already open under that number.
  if (getrlimit(RLIMIT_NOFILE, &lim) != 0 || lim.rlim_cur <= kHigh) return -1;
  return dup2(fd, kHigh);
}

}  // namespace

TEST_F(WaitSet, EmptySetSleepsForTheTimeout) {
  gen_waitset_clear(&set);
  // The second field is microseconds, so 5000 is 5 ms.
  GenTimeval five_ms{0, 5000};
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(gen_waitset_wait(&set, &five_ms), 0);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(5));
  for (int s : {0, 1, 2, 100}) EXPECT_EQ(gen_waitset_isready(s, &set, 7), 0);
}

// The fixture's zeroed set can be waited on and queried without a clear first.
TEST_F(WaitSet, NeverClearedSetAnswersNothing) {
  EXPECT_EQ(gen_waitset_wait(&set, &kNoWait), 0);
  EXPECT_EQ(gen_waitset_isready(3, &set, 7), 0);
}

TEST_F(WaitSet, ReportsEachInterestOfEachSocket) {
  SocketPair p;
  ASSERT_GE(p.a, 0);
  ASSERT_EQ(write(p.a, "x", 1), 1);

  gen_waitset_clear(&set);
  gen_waitset_add(p.b, &set, GEN_WAIT_READ | GEN_WAIT_WRITE | GEN_WAIT_ERROR);
  gen_waitset_add(p.a, &set, GEN_WAIT_READ);
  // The bound is one more than the highest descriptor added.
  EXPECT_EQ(set.bound, (p.a > p.b ? p.a : p.b) + 1);
  // The result counts ready interests, not sockets: p.b is both readable and writable, which makes
  // 2, and p.a adds nothing.
  EXPECT_EQ(gen_waitset_wait(&set, &kNoWait), 2);

  EXPECT_NE(gen_waitset_isready(p.b, &set, GEN_WAIT_READ), 0);
  EXPECT_NE(gen_waitset_isready(p.b, &set, GEN_WAIT_WRITE), 0);
  EXPECT_EQ(gen_waitset_isready(p.b, &set, GEN_WAIT_ERROR), 0);
  EXPECT_EQ(gen_waitset_isready(p.b, &set, 7), GEN_WAIT_READ | GEN_WAIT_WRITE);
  EXPECT_EQ(gen_waitset_isready(p.a, &set, 7), 0);  // nothing to read on this end
}

TEST_F(WaitSet, TimesOutWhenNothingIsReadyAndForgetsEarlierReports) {
  SocketPair p;
  gen_waitset_clear(&set);
  gen_waitset_add(p.a, &set, GEN_WAIT_WRITE);
  ASSERT_EQ(gen_waitset_wait(&set, &kNoWait), 1);
  ASSERT_NE(gen_waitset_isready(p.a, &set, GEN_WAIT_WRITE), 0);

  gen_waitset_clear(&set);
  // The socket is still writable, but only reading is asked for now. A report left over from the
  // first wait would show up in the check with mask 7.
  gen_waitset_add(p.a, &set, GEN_WAIT_READ);
  GenTimeval one_ms{0, 1000};
  EXPECT_EQ(gen_waitset_wait(&set, &one_ms), 0);
  EXPECT_EQ(gen_waitset_isready(p.a, &set, 7), 0);
}

TEST_F(WaitSet, PeerClosedCountsAsReadable) {
  SocketPair p;
  p.closeA();
  gen_waitset_clear(&set);
  gen_waitset_add(p.b, &set, GEN_WAIT_READ);
  // No time limit is needed because end of file is pending; if it did not count as readable, this
  // call would never return.
  EXPECT_EQ(gen_waitset_wait(&set, nullptr), 1);
  EXPECT_EQ(gen_waitset_isready(p.b, &set, GEN_WAIT_READ), GEN_WAIT_READ);
}

TEST_F(WaitSet, SocketAddedTwiceIsReportedOnce) {
  SocketPair p;
  gen_waitset_clear(&set);
  gen_waitset_add(p.a, &set, GEN_WAIT_WRITE);
  gen_waitset_add(p.a, &set, GEN_WAIT_WRITE);
  // Adding does not look for duplicates; both entries are stored, and the wait merges them into
  // one report.
  EXPECT_EQ(set.write_set.count, 2u);
  EXPECT_EQ(gen_waitset_wait(&set, &kNoWait), 1);
  EXPECT_EQ(set.ready->entry_count, 1);
}

TEST_F(WaitSet, ClosedDescriptorFailsTheWait) {
  SocketPair p;
  // Keeps the number, since closeA overwrites p.a with -1.
  int stale = p.a;
  p.closeA();
  gen_waitset_clear(&set);
  gen_waitset_add(stale, &set, GEN_WAIT_READ);
  errno = 0;
  EXPECT_EQ(gen_waitset_wait(&set, &kNoWait), -1);
  EXPECT_EQ(errno, EBADF);
  EXPECT_EQ(gen_waitset_isready(stale, &set, 7), 0);
}

TEST_F(WaitSet, SetsDoubleWhenFull) {
  gen_waitset_clear(&set);
  EXPECT_EQ(set.read_set.capacity, 64u);
  // These descriptors need not be open, as adding only records the number. The 65th entry
  // overflows 64 places and doubles the read set alone; the last number, 1064, gives the bound
  // 1065.
  for (int s = 0; s < 65; ++s) gen_waitset_add(1000 + s, &set, GEN_WAIT_READ);
  EXPECT_EQ(set.read_set.capacity, 128u);
  EXPECT_EQ(set.read_set.count, 65u);
  EXPECT_EQ(set.write_set.capacity, 64u);
  EXPECT_EQ(set.bound, 1065);
}

TEST_F(WaitSet, ReadyTableGrowsAndKeepsEverySocket) {
  // Built in place with no copies; a copied pair would close the same descriptors twice.
  std::vector<SocketPair> pairs(9);
  gen_waitset_clear(&set);
  for (const SocketPair &p : pairs) {
    ASSERT_GE(p.a, 0);
    gen_waitset_add(p.a, &set, GEN_WAIT_WRITE);
    gen_waitset_add(p.b, &set, GEN_WAIT_WRITE);
  }
  // Nine pairs have 18 ends, and each is writable once.
  EXPECT_EQ(gen_waitset_wait(&set, &kNoWait), 18);
  EXPECT_EQ(set.ready->bucket_count, 32);
  EXPECT_EQ(set.ready->entry_count, 18);
  for (const SocketPair &p : pairs) {
    EXPECT_EQ(gen_waitset_isready(p.a, &set, 7), GEN_WAIT_WRITE);
    EXPECT_EQ(gen_waitset_isready(p.b, &set, 7), GEN_WAIT_WRITE);
  }

  // A second round reuses the nodes of the first.
  gen_waitset_clear(&set);
  EXPECT_EQ(set.ready->entry_count, 0);
  gen_waitset_add(pairs[0].a, &set, GEN_WAIT_WRITE);
  EXPECT_EQ(gen_waitset_wait(&set, &kNoWait), 1);
  EXPECT_EQ(gen_waitset_isready(pairs[0].a, &set, GEN_WAIT_WRITE), GEN_WAIT_WRITE);
  // Still writable, but not added in this round, so an old node must not answer for it.
  EXPECT_EQ(gen_waitset_isready(pairs[1].a, &set, GEN_WAIT_WRITE), 0);
}

TEST_F(WaitSet, ReleaseLeavesAReusableSet) {
  SocketPair p;
  gen_waitset_clear(&set);
  gen_waitset_add(p.a, &set, GEN_WAIT_WRITE);
  ASSERT_EQ(gen_waitset_wait(&set, &kNoWait), 1);
  gen_waitset_release(&set);
  EXPECT_EQ(set.ready, nullptr);
  EXPECT_EQ(set.bound, 0);
  gen_waitset_clear(&set);
  gen_waitset_add(p.a, &set, GEN_WAIT_WRITE);
  EXPECT_EQ(gen_waitset_wait(&set, &kNoWait), 1);
}

TEST_F(WaitSet, DescriptorsAboveTheSelectLimitWork) {
  SocketPair p;
  int high = fcntl_dup_high(p.a);
  // Skipping keeps a low system limit from counting as a failure.
  if (high < 0) GTEST_SKIP() << "descriptor limit too low";
  gen_waitset_clear(&set);
  gen_waitset_add(high, &set, GEN_WAIT_WRITE);
  EXPECT_EQ(gen_waitset_wait(&set, &kNoWait), 1);
  EXPECT_EQ(gen_waitset_isready(high, &set, GEN_WAIT_WRITE), GEN_WAIT_WRITE);
  close(high);
}
