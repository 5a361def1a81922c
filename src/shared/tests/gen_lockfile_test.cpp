#include "shared/gen_lockfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>

#include "shared/gen_mem.h"
#include "shared/tests/scoped_process_state.h"
#include "shared/tests/test_tempdir.h"

namespace {

// A clock that only moves when the lock code pauses, plus a fixed offset
// for the age of files written at the real time.
int64_t fake_ms = 0;
int64_t fake_offset_s = 0;
int pauses = 0;
int64_t fake_now() { return time(nullptr) + fake_offset_s + fake_ms / 1000; }
void fake_pause(int ms) {
  ++pauses;
  fake_ms += ms;
}

// Each test starts its fake clock afresh and leaves the real one in place.
class LockFileTest : public testing::Test {
 protected:
  void SetUp() override {
    fake_ms = 0;
    fake_offset_s = 0;
    pauses = 0;
    gen_lockfile_clock = {fake_now, fake_pause};
  }
  ScopedValue<decltype(gen_lockfile_clock)> clock_{gen_lockfile_clock};
  std::string lock_of(const std::string &name) { return dir_ / (name + ".lock"); }
  TestTempDir dir_;
};

std::string this_host() {
  struct stat st;
  stat("/", &st);
  char text[32];
  snprintf(text, sizeof text, "Disk%llx", static_cast<unsigned long long>(st.st_dev));
  return text;
}

std::string record(uint32_t pid, const std::string &host) {
  uint32_t len = static_cast<uint32_t>(host.size() + 1);
  std::string r(reinterpret_cast<const char *>(&pid), 4);
  r.append(reinterpret_cast<const char *>(&len), 4);
  r.append(host.c_str(), len);
  return r;
}

int ended_pid() {
  pid_t pid = fork();
  if (pid == 0) _exit(0);
  waitpid(pid, nullptr, 0);
  return pid;
}

}  // namespace

TEST(GenLockfileName, ReplacesTheExtensionAndATrailingSeparator) {
  struct Case {
    const char *path;
    const char *name;
  } const cases[] = {
      {"zone.cfg", "zone.lock"},     {"zone", "zone.lock"},
      {"dir/", "dir_.lock"},         {"a:", "a_.lock"},
      {"d.x/zone", "d.x/zone.lock"}, {"zone.lock._rlock", "zone.lock.lock"},
  };
  for (const Case &c : cases) {
    char *name = gen_lockfile_name(c.path);
    EXPECT_STREQ(name, c.name) << c.path;
    gen_free_hook(name);
  }
  EXPECT_EQ(gen_lockfile_name(nullptr), nullptr);
}

TEST_F(LockFileTest, HoldsTheFileWithItsRecordUntilReleased) {
  GenLockHandle *lock = nullptr;
  bool hard = true;
  ASSERT_TRUE(gen_lockfile((dir_ / "zone.cfg").c_str(), &lock, 0, -1, &hard));
  EXPECT_FALSE(hard);
  ASSERT_NE(lock, nullptr);
  EXPECT_EQ(lock->path, lock_of("zone"));
  EXPECT_EQ(read_file(lock_of("zone")), record(static_cast<uint32_t>(getpid()), this_host()));

  // Held: one attempt without a pause, and no hard error.
  GenLockHandle *second = lock;
  EXPECT_FALSE(gen_lockfile((dir_ / "zone.cfg").c_str(), &second, 0, 60, &hard));
  EXPECT_EQ(second, nullptr);
  EXPECT_FALSE(hard);
  EXPECT_EQ(pauses, 0);

  EXPECT_TRUE(gen_unlockfile(lock));
  EXPECT_FALSE(std::filesystem::exists(lock_of("zone")));
  EXPECT_FALSE(gen_unlockfile(nullptr));
  ASSERT_TRUE(gen_lockfile_simple((dir_ / "zone.cfg").c_str(), &lock, 0, -1));
  EXPECT_TRUE(gen_unlockfile(lock));
}

TEST_F(LockFileTest, WaitsInPausesUntilTheSecondsHavePassed) {
  GenLockHandle *held = nullptr;
  ASSERT_TRUE(gen_lockfile_simple((dir_ / "zone").c_str(), &held, 0, -1));
  GenLockHandle *lock = nullptr;
  bool hard = true;
  // The clock may tick a real second during the run; the fake one alone
  // needs 20 pauses of 100 ms.
  EXPECT_FALSE(gen_lockfile((dir_ / "zone").c_str(), &lock, 2, -1, &hard));
  EXPECT_FALSE(hard);
  EXPECT_GE(pauses, 10);
  EXPECT_LE(pauses, 20);
  pauses = 0;
  EXPECT_FALSE(gen_lockfile((dir_ / "zone").c_str(), &lock, -5, -1, &hard));
  EXPECT_EQ(pauses, 1);  // a negative wait other than -1 gives up after one pause
  gen_unlockfile(held);
}

TEST_F(LockFileTest, ALockOfAnEndedHolderOnThisMachineIsRemoved) {
  write_file(lock_of("zone"), record(static_cast<uint32_t>(ended_pid()), this_host()));
  GenLockHandle *lock = nullptr;
  ASSERT_TRUE(gen_lockfile_simple((dir_ / "zone").c_str(), &lock, 0, -1));
  EXPECT_EQ(read_file(lock_of("zone")), record(static_cast<uint32_t>(getpid()), this_host()));
  EXPECT_FALSE(std::filesystem::exists(lock_of("zone.lock")));
  gen_unlockfile(lock);

  // Another machine's holder may still run; a live one here keeps its lock.
  const std::string others[] = {record(static_cast<uint32_t>(ended_pid()), "Disk1234abcd"),
                                record(static_cast<uint32_t>(getppid()), this_host())};
  for (const std::string &r : others) {
    write_file(lock_of("zone"), r);
    EXPECT_FALSE(gen_lockfile_simple((dir_ / "zone").c_str(), &lock, 0, -1));
    EXPECT_EQ(read_file(lock_of("zone")), r);
  }
}

TEST_F(LockFileTest, LocksOlderThanTheLimitAreBroken) {
  struct Case {
    std::string content;
    int64_t age;
    bool broken;
    const char *warning;
  } const cases[] = {
      {"", 61, true, "Breaking lock on .*zone.lock. It is more than 60 seconds old."},
      {"abc", 61, true, "Breaking lock on .*zone.lock. It is more than 60 seconds old."},
      // Well below the limit, so that a slow run cannot age the lock past it.
      {"", 50, false, ""},
      {record(4242, "Disk1234abcd"), 70, true, "Breaking lock from pid 4242, on .*zone.lock. It is 7[0-9] seconds old."},
  };
  for (const Case &c : cases) {
    write_file(lock_of("zone"), c.content);
    fake_offset_s = c.age;
    GenLockHandle *lock = nullptr;
    testing::internal::CaptureStderr();
    bool taken = gen_lockfile_simple((dir_ / "zone").c_str(), &lock, 0, 60);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(taken, c.broken) << c.age;
    EXPECT_TRUE(testing::internal::RE::PartialMatch(err, testing::internal::RE(c.warning))) << err;
    if (lock) gen_unlockfile(lock);
    std::filesystem::remove(lock_of("zone"));
  }
}

TEST_F(LockFileTest, AMissingDirectoryIsAHardErrorAtOnce) {
  GenLockHandle *lock = nullptr;
  bool hard = false;
  EXPECT_FALSE(gen_lockfile((dir_ / "missing/zone").c_str(), &lock, -1, 60, &hard));
  EXPECT_TRUE(hard);
  EXPECT_EQ(lock, nullptr);
  EXPECT_EQ(pauses, 0);
}

TEST_F(LockFileTest, HeldLocksAreReleasedAtExitByTheirTakerOnly) {
  std::string a = dir_ / "a";
  std::string b = dir_ / "b";
  EXPECT_EXIT(
      {
        GenLockHandle *first = nullptr;
        GenLockHandle *second = nullptr;
        bool ok = gen_lockfile_simple(a.c_str(), &first, 0, -1) && gen_lockfile_simple(b.c_str(), &second, 0, -1);
        exit(ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
  EXPECT_FALSE(std::filesystem::exists(lock_of("a")));
  EXPECT_FALSE(std::filesystem::exists(lock_of("b")));

  // A process forked from the holder leaves the holder's lock alone.
  GenLockHandle *lock = nullptr;
  ASSERT_TRUE(gen_lockfile_simple(a.c_str(), &lock, 0, -1));
  EXPECT_EXIT(exit(0), testing::ExitedWithCode(0), "");
  EXPECT_TRUE(std::filesystem::exists(lock_of("a")));
  gen_unlockfile(lock);
}

TEST_F(LockFileTest, AStaleLockThatCannotBeDeletedIsAHardError) {
  // A directory in the lock file's place opens and reads as a corrupt
  // record, and the age test cannot delete it.
  std::filesystem::create_directories(lock_of("zone") + "/inside");
  fake_offset_s = 100;
  GenLockHandle *lock = nullptr;
  bool hard = false;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(gen_lockfile((dir_ / "zone").c_str(), &lock, -1, 60, &hard));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(hard);
  EXPECT_EQ(pauses, 0);
  EXPECT_NE(err.find("Unable to remove stale lock file: " + lock_of("zone") + " (errno="), std::string::npos) << err;
}
