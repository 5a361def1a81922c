/*
 * Tests the zone file from both sides, the client functions and ServiceRouterZoneFile, against
 * real files in a temporary directory. Where the router's own writer would not produce the case,
 * such as broken content, loose modes or a link, the test writes the file by hand and then reads
 * or locks it as a client would. ScopedMessages gathers the reported texts, so a test can check
 * the reason as well as the result.
 */
#include "services/servicerouter_proxy/zone/router_zonefile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "services/servicerouter_proxy/router_texts.h"
#include "services/servicerouter_proxy/tests/router_test_env.h"
#include "shared/gen_mem.h"
#include "shared/gen_tempname.h"

namespace {

// Copies the path so that the allocated string can be freed here and the tests can compare values.
std::string path_of(const char *name) {
  char *p = zoneFilePath(name);
  std::string s = p;
  gen_free_hook(p);
  return s;
}

// A pid that names no running process: a child that has already ended.
int dead_pid() {
  pid_t pid = fork();
  if (pid == 0) _exit(0);
  int status = 0;
  // Reaping the child matters: until then it stays a zombie whose pid still exists and could pass
  // for a live process.
  waitpid(pid, &status, 0);
  return int(pid);
}

TEST(ZoneFile, NamesLieInTmpAndIgnoreProgramAndDirectory) {
  ScopedZoneDir dir;
  ScopedMessages messages;
  char *name = zoneNameToFileName("lab", "prog", "/elsewhere", false);
  EXPECT_STREQ(name, "lab");
  gen_free_hook(name);
  EXPECT_EQ(path_of("lab"), dir / "svc_lab");
  EXPECT_EQ(path_of(nullptr), dir / "svc");
  EXPECT_EQ(path_of(""), dir / "svc");

  // A null zone is an error here, whereas a null name given to zoneFilePath above just means no
  // suffix.
  EXPECT_EQ(zoneNameToFileName(nullptr, "prog", nullptr, true), nullptr);
  EXPECT_TRUE(messages.has(router_text::kNonIdeZoneName));
}

TEST(ZoneFile, TempIsUsedWhenTmpIsUnset) {
  TestTempDir temp;
  // TMP has to be out of the way, since it is asked for before TEMP.
  ScopedEnvValue tmp("TMP", nullptr);
  ScopedEnvValue temp_env("TEMP", temp.path().c_str());
  EXPECT_EQ(path_of("z"), temp / "svc_z");
}

// Without TMP and TEMP the files go to a directory only the user can enter.
TEST(ZoneFile, WithoutTmpOrTempTheDirectoryIsPrivate) {
  TestTempDir base;
  ScopedEnvValue tmp("TMP", nullptr);
  ScopedEnvValue temp("TEMP", nullptr);
  GenTmpDirHook saved = gen_tmpdir_hook;
  // Static, so that the lambda can reach it without a capture.
  static std::string base_path;
  base_path = base.path();
  gen_tmpdir_hook = [](const char *) { return base_path.c_str(); };
  std::string dir = zoneFileDirectory();
  gen_tmpdir_hook = saved;
  // The directory must lie below the base and not be the base itself; its exact name is left open.
  EXPECT_EQ(dir.compare(0, base.path().size(), base.path()), 0);
  EXPECT_NE(dir, base.path());
  struct stat st;
  ASSERT_EQ(stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(ZoneFile, WrittenFileReadsBackWhileItsProcessLives) {
  ScopedZoneDir dir;
  ScopedMessages messages;
  {
    ServiceRouterZoneFile writer(4711, "lab", "prog", nullptr);
    EXPECT_EQ(read_file(dir / "svc_lab"), "Port = 4711\nPid = " + std::to_string(getpid()) + "\n");
    // The file records this test's own pid, so its process counts as alive. The other program name
    // and directory must make no difference.
    EXPECT_EQ(readZoneFile("lab", "other", "/x"), 4711);
    writer.remove();
  }
  EXPECT_FALSE(file_exists(dir / "svc_lab"));
  // With the file gone the lookup gives -1 inside, which readZoneFile reports as 0.
  EXPECT_EQ(readZoneFile("lab", nullptr, nullptr), 0);
}

TEST(ZoneFile, UnbelievableContentReadsAsNoRouter) {
  ScopedZoneDir dir;
  // The attributes the reader warns are missing: "Pid" is asked for only
  // once "Port" was found.
  const struct {
    const char *what;
    std::string text;
    std::vector<std::string> warned;
  } cases[] = {
      {"dead process", "Port = 4711\nPid = " + std::to_string(dead_pid()) + "\n", {}},
      {"no Pid", "Port = 4711\n", {"Pid"}},
      {"no Port", "Pid = " + std::to_string(getpid()) + "\n", {"Port"}},
      {"Port not a number", "Port = \"x\"\nPid = " + std::to_string(getpid()) + "\n", {"Port"}},
      {"empty", "", {"Port"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    ScopedMessages messages;
    write_file(dir / "svc_z", c.text);
    // Sets the mode regardless of the umask, so the file passes the trust check and the 0 below
    // comes from its content.
    chmod((dir / "svc_z").c_str(), 0644);
    EXPECT_EQ(readZoneFile("z", nullptr, nullptr), 0);
    // Other texts (the first look for the program's directory) may come too.
    std::vector<std::string> warned;
    const std::string missing = "is missing required int32 attribute \"";
    for (const std::string &m : messages.texts())
      if (m.find(missing) != std::string::npos) warned.push_back(m.substr(m.find(missing) + missing.size()));
    // Must stop the test on a mismatch, because the loop below indexes warned by the expected
    // count.
    ASSERT_EQ(warned.size(), c.warned.size());
    // Each entry was cut just after the opening quote, so it still ends with the closing one: Pid
    // is compared as Pid".
    for (size_t i = 0; i < c.warned.size(); ++i) EXPECT_EQ(warned[i], c.warned[i] + "\"") << c.what;
  }
}

TEST(ZoneFile, FileWritableByOthersIsNotBelieved) {
  ScopedZoneDir dir;
  ScopedMessages messages;
  // The content is valid and names a live process, so the mode set next is what turns the answer
  // into 0.
  write_file(dir / "svc_z", "Port = 4711\nPid = " + std::to_string(getpid()) + "\n");
  chmod((dir / "svc_z").c_str(), 0666);
  EXPECT_EQ(readZoneFile("z", nullptr, nullptr), 0);
  EXPECT_TRUE(messages.has(std::string("Ignoring service router file ") + (dir / "svc_z") + ": " +
                           router_text::kReasonWritableByOthers + "\n"));
  // A link is not a regular file of ours either.
  unlink((dir / "svc_z").c_str());
  write_file(dir / "real", "Port = 4711\nPid = 1\n");
  // The check judges the link itself and not the file it leads to.
  symlink((dir / "real").c_str(), (dir / "svc_z").c_str());
  EXPECT_EQ(readZoneFile("z", nullptr, nullptr), 0);
}

TEST(ZoneFile, LockLiesBesideTheFileAndIsReleased) {
  ScopedZoneDir dir;
  ZoneLock lock;
  ASSERT_TRUE(lockZoneFile(&lock, "a.b", nullptr, nullptr));
  EXPECT_TRUE(lock.firstLocked);
  // Both names of a zone are equal, so there is no second path to lock.
  EXPECT_FALSE(lock.secondLocked);
  // The lock's ending takes the place of ".b" in svc_a.b instead of following it.
  EXPECT_TRUE(file_exists(dir / "svc_a.lock"));
  EXPECT_TRUE(unlockZoneFile(&lock));
  EXPECT_FALSE(file_exists(dir / "svc_a.lock"));
  // The first unlock reset the struct, so this one finds no flag set and succeeds.
  EXPECT_TRUE(unlockZoneFile(&lock));  // nothing held
}

TEST(ZoneFile, LockWritableByOthersIsRefused) {
  ScopedZoneDir dir;
  ScopedMessages messages;
  write_file(dir / "svc_lab.lock", "x");
  chmod((dir / "svc_lab.lock").c_str(), 0666);
  ZoneLock lock;
  // The mode alone causes the refusal; the trust check does not read the lock's content.
  EXPECT_FALSE(lockZoneFile(&lock, "lab", nullptr, nullptr));
  EXPECT_FALSE(lock.firstLocked);
  EXPECT_TRUE(messages.hasPrefix("Ignoring service router file"));
}

TEST(ZoneFile, WriterLockNests) {
  ScopedZoneDir dir;
  ServiceRouterZoneFile writer(1, "lab", nullptr, nullptr);
  // Starts as true so that the false expected below shows that acquire wrote it.
  bool hard = true;
  ASSERT_TRUE(writer.acquire(&hard));
  EXPECT_FALSE(hard);
  ASSERT_TRUE(writer.acquire(&hard));
  EXPECT_TRUE(writer.release());
  // The count went from 2 to 1, so the lock file must still be there; the next release brings it
  // to 0 and removes it.
  EXPECT_TRUE(file_exists(dir / "svc_lab.lock"));
  EXPECT_TRUE(writer.release());
  EXPECT_FALSE(file_exists(dir / "svc_lab.lock"));
  EXPECT_TRUE(writer.release());  // without a matching acquire
  writer.remove();
}

}  // namespace
