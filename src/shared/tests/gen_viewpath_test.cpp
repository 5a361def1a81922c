/*
 * Exercises viewpathing, the search for a file through an ordered list of directory trees, on real
 * files in temporary directories. A test sets environment variables such as NVPATH, calls
 * gen_viewpathing with a mode and then checks the results of the V_ and gen_ calls. One fixture
 * starts with no nodes; the other lays a working tree over a base tree and moves into the working
 * tree. Node list, environment and current directory belong to the whole process, so both fixtures
 * hold a ViewpathReset.
 */
#include "shared/gen_viewpath.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "owned_string.h"
#include "shared/gen_file.h"
#include "shared/gen_mem.h"
#include "shared/genout.h"
#include "test_tempdir.h"
#include "viewpath_reset.h"

namespace {

std::string take(char *s) { return take_owned(s); }

// Runs a normaliser on a private writable copy, because fn takes a plain char pointer. The result
// string is built before buf is destroyed, so fn may return a pointer into buf.
std::string compath(const char *in, char *(*fn)(char *)) {
  std::string buf(in);
  return fn(&buf[0]);
}

// Reads from the current position to the end and leaves the stream open, so the caller still has
// to close it.
std::string read_stream(FILE *fp) {
  std::string out;
  char buf[256];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, fp)) > 0) out.append(buf, n);
  return out;
}

class ViewpathOff : public testing::Test {
 protected:
  ViewpathReset reset_;
};

// A working tree W over a base tree B, with the test inside W.
class Viewpath : public testing::Test {
 protected:
  void SetUp() override {
    w = t / "W";
    b = t / "B";
    std::filesystem::create_directories(w);
    std::filesystem::create_directories(b);
    // x.c and sub/y.c exist only in the base and both.c in both trees with different text, so the
    // contents read tell which tree answered. W gets no sub directory; later tests watch for it
    // being made.
    write_file(b + "/x.c", "base x");
    write_file(b + "/sub/y.c", "base y");
    write_file(b + "/both.c", "base both");
    write_file(w + "/both.c", "work both");
    std::filesystem::current_path(w);
  }
  void start(int mode, const std::string &nvpath = "") {
    // Without an argument the list is W:B, upper tree first. The joined string is a temporary that
    // lives until setenv has copied it.
    setenv("NVPATH", (nvpath.empty() ? w + ":" + b : nvpath).c_str(), 1);
    gen_viewpathing(mode);
    ASSERT_TRUE(V_isactive());
  }
  // Declared before the temporary directory, so it is destroyed after it.
  ViewpathReset reset_;
  TestTempDir t;
  std::string w, b;
};

}  // namespace

// With no active node list the wrappers work directly on the path given. Null paths produce an
// error return, except that V_fclose(nullptr) gives 0.
TEST_F(ViewpathOff, WrappersArePlainCalls) {
  setenv("NVSRPATH", "", 1);
  gen_viewpathing(2);
  EXPECT_FALSE(V_isactive());
  EXPECT_EQ(V_vpath_env(), nullptr);
  TestTempDir t;
  write_file(t / "f", "x");
  EXPECT_EQ(V_access((t / "f").c_str(), 4), 0);
  EXPECT_EQ(take(V_locate((t / "f").c_str(), 0)), t / "f");
  EXPECT_EQ(V_access(nullptr, 0), -1);
  EXPECT_EQ(V_fopen(nullptr, "r"), nullptr);
  EXPECT_EQ(V_open(nullptr, 0, 0), -1);
  EXPECT_EQ(V_unlink(nullptr), -1);
  EXPECT_EQ(V_plain_stub(), -1);
  EXPECT_EQ(V_fclose(nullptr), 0);
  EXPECT_EQ(V_unlink((t / "f").c_str()), 0);
}

TEST_F(ViewpathOff, SwitchedOffByEnvironment) {
  setenv("NVPATH", "/tmp", 1);
  // NVPATH above names a node, so a missing list cannot be why viewpathing stays off.
  setenv("ZOL_VP_OFF", "1", 1);
  gen_viewpathing(1);
  EXPECT_FALSE(V_isactive());
}

TEST_F(ViewpathOff, NodeListKeepsDriveColons) {
  // Both ';' and ':' separate nodes here, but the colon after a drive letter does not, which gives
  // three nodes and not five.
  setenv("NVPATH", "C:/work;D:/base:/tmp", 1);
  setenv("ZOL_VP_DEBUG", "1", 1);
  testing::internal::CaptureStderr();
  gen_viewpathing(2);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("Viewpathing support is ON (FAST)."), std::string::npos) << said;
  // The message counts nodes from 1 while V_node counts from 0, so node 2 here is V_node(1) below.
  EXPECT_NE(said.find("Adding viewpath node 2: D:/base"), std::string::npos) << said;
  ASSERT_EQ(V_node_count(), 3);
  EXPECT_STREQ(V_node(0), "C:/work");
  EXPECT_STREQ(V_node(1), "D:/base");
  EXPECT_STREQ(V_node(2), "/tmp");
  // Starts at 5 so that the 0 below shows the call wrote to it, even with three nodes active.
  int count = 5;
  EXPECT_EQ(gen_getviewpathnodes(&count), nullptr);
  EXPECT_EQ(count, 0);

  // A mode that does not exist turns viewpathing off.
  uint32_t errors = gen_error_count[GEN_LEVEL_ERROR];
  testing::internal::CaptureStderr();
  gen_viewpathing(3);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Illegal viewpath option passed to gen_viewpathing"),
            std::string::npos);
  EXPECT_EQ(gen_error_count[GEN_LEVEL_ERROR], errors + 1);
  EXPECT_FALSE(V_isactive());
}

TEST_F(Viewpath, ReadsFindLowerNodes) {
  start(2);
  FILE *fp = V_fopen("x.c", "r");
  ASSERT_NE(fp, nullptr);
  EXPECT_EQ(read_stream(fp), "base x");
  V_fclose(fp);
  fp = V_fopen("both.c", "rb");
  ASSERT_NE(fp, nullptr);
  EXPECT_EQ(read_stream(fp), "work both");
  V_fclose(fp);
  // A leading "^/" stands for the top of the viewpath, so this finds sub/y.c in B.
  fp = V_fopen("^/sub/y.c", "r");
  ASSERT_NE(fp, nullptr);
  EXPECT_EQ(read_stream(fp), "base y");
  V_fclose(fp);
  // Reading through the viewpath must not leave a copy in the working tree.
  EXPECT_FALSE(file_exists(w + "/x.c"));

  // An absolute path inside W is searched for in the lower nodes too: W/sub/y.c does not exist,
  // and the 6 bytes of "base y" come from B.
  int fd = V_open((w + "/sub/y.c").c_str(), GEN_O_RDONLY, 0);
  ASSERT_GE(fd, 0);
  char buf[16] = {};
  EXPECT_EQ(gen_read(fd, buf, sizeof buf), 6);
  gen_close(fd);

  GenStat st;
  EXPECT_EQ(V_stat("x.c", &st), 0);
  EXPECT_EQ(st.size, 6);
  EXPECT_EQ(gen_filesize("x.c"), 6);
  EXPECT_EQ(gen_isdir("sub"), 1);
  EXPECT_EQ(gen_exists("sub/y.c"), 1);
  EXPECT_EQ(V_stat("none.c", &st), -1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(take(V_relpath((w + "/sub/y.c").c_str())), "sub/y.c");
  EXPECT_EQ(take(V_relpath(w.c_str())), ".");
  // W with an "x" appended shares W's letters but is a different directory, so a bare prefix
  // comparison would wrongly accept it.
  EXPECT_EQ(take(V_relpath((w + "x/a").c_str())), "<null>");
  EXPECT_EQ(take(V_relpath("sub//y.c")), "sub/y.c");
  // Maps a path in any node to the same place in the first one, whether or not the file exists
  // there.
  EXPECT_EQ(take(V_to_first_node((b + "/sub/y.c").c_str())), w + "/sub/y.c");
  EXPECT_EQ(take(V_next_node_file("x.c")), b + "/x.c");
  EXPECT_EQ(take(V_next_node_file("none.c")), "<null>");
}

TEST_F(Viewpath, WritesCopyUpFirst) {
  start(2);
  // The base file is read-only, so a copy that kept its mode could not be appended to. The check
  // for 0200 below makes sure the copy in W is writable by its owner.
  std::filesystem::permissions(b + "/x.c", std::filesystem::perms(0444));
  FILE *fp = V_fopen("x.c", "a");
  ASSERT_NE(fp, nullptr);
  std::fputs("+", fp);
  V_fclose(fp);
  EXPECT_EQ(read_file(w + "/x.c"), "base x+");
  EXPECT_EQ(read_file(b + "/x.c"), "base x");
  EXPECT_EQ(file_perms(w + "/x.c") & 0200, 0200u);

  // A directory that exists only below is made on the way.
  int fd = V_open("sub/y.c", GEN_O_RDWR, 0);
  ASSERT_GE(fd, 0);
  gen_close(fd);
  EXPECT_EQ(read_file(w + "/sub/y.c"), "base y");

  // The file is in neither tree, so the create flag makes it in W.
  fd = V_open("fresh.c", GEN_O_RDONLY | GEN_O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  gen_close(fd);
  EXPECT_TRUE(file_exists(w + "/fresh.c"));
}

TEST_F(Viewpath, WriteOnlyOpensCopyUpOnlyInSlowMode) {
  // Both modes end with an empty file in W, so the debug message is the only sign of whether a
  // copy was made.
  setenv("ZOL_VP_DEBUG", "1", 1);
  start(2);
  // Capture begins after start, which keeps the messages from switching on out of the text
  // searched.
  testing::internal::CaptureStderr();
  FILE *fp = V_fopen("x.c", "w");
  ASSERT_NE(fp, nullptr);
  V_fclose(fp);
  EXPECT_EQ(testing::internal::GetCapturedStderr().find("Copied file to"), std::string::npos);
  EXPECT_EQ(read_file(w + "/x.c"), "");

  // A new file is needed because x.c now exists in W and would no longer call for a copy.
  write_file(b + "/z.c", "base z");
  // Calling again changes the mode. Mode 1 copies z.c up although "w" then empties it; mode 2
  // above skipped that copy.
  gen_viewpathing(1);
  testing::internal::CaptureStderr();
  fp = V_fopen("z.c", "w");
  ASSERT_NE(fp, nullptr);
  V_fclose(fp);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Copied file to z.c"), std::string::npos);
  EXPECT_EQ(read_file(w + "/z.c"), "");
}

TEST_F(Viewpath, AccessUnlinkAndCreate) {
  start(2);
  EXPECT_EQ(V_access("x.c", 2), 0);
  EXPECT_EQ(V_access("x.c", 4), 0);
  EXPECT_EQ(V_access("x.c", 1), 0);
  EXPECT_EQ(V_access("none.c", 4), -1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(V_access("none.c", 2), -1);
  EXPECT_EQ(V_access_nowrite("x.c", 6), 0);

  // x.c is only in the base and cannot be removed there, hence EPERM, while a name found nowhere
  // gives ENOENT. It also shows that asking for write access above did not copy the file up.
  EXPECT_EQ(V_unlink("x.c"), -1);
  EXPECT_EQ(errno, EPERM);
  EXPECT_EQ(V_unlink("none.c"), -1);
  EXPECT_EQ(errno, ENOENT);
  // Only the copy in W goes; the one in B stays and is checked next.
  EXPECT_EQ(V_unlink("both.c"), 0);
  EXPECT_EQ(read_file(b + "/both.c"), "base both");

  int fd = V_creat("sub/new.c", 0600);
  ASSERT_GE(fd, 0);
  gen_close(fd);
  EXPECT_TRUE(file_exists(w + "/sub/new.c"));
  EXPECT_EQ(gen_isdir((w + "/sub").c_str()), 1);
}

TEST_F(Viewpath, AlternateRootIsFoundToo) {
  std::filesystem::create_directory_symlink(w, t / "alias");
  const std::string alias = t / "alias";
  start(2, alias + ":" + b);
  // The node is stored under its real path although NVPATH spelled it through the link, and paths
  // using either spelling are still recognised.
  EXPECT_STREQ(V_node(0), w.c_str());
  EXPECT_EQ(take(V_relpath((alias + "/x.c").c_str())), "x.c");
  FILE *fp = V_fopen((alias + "/x.c").c_str(), "r");
  ASSERT_NE(fp, nullptr);
  EXPECT_EQ(read_stream(fp), "base x");
  V_fclose(fp);
}

TEST_F(Viewpath, AlternateRootCanBeIgnored) {
  std::filesystem::create_directory_symlink(w, t / "alias");
  // With this set, the link's spelling no longer counts as the first node, so the same kind of
  // path has no relative form.
  setenv("ZOL_VP_XSW", "1", 1);
  start(2, (t / "alias") + ":" + b);
  EXPECT_EQ(take(V_relpath(((t / "alias") + "/x.c").c_str())), "<null>");
}

TEST_F(Viewpath, PairedNodes) {
  const std::string w2 = t / "W2", b2 = t / "B2";
  write_file(b2 + "/p.c", "pair two");
  std::filesystem::create_directories(w2);
  // Here ';' separates pairs and ':' the two trees of a pair, giving W over B and W2 over B2. A
  // path under W2 is therefore looked for in B2.
  setenv("NVSRPATH", (w + ":" + b + ";" + w2 + ":" + b2).c_str(), 1);
  gen_viewpathing(2);
  ASSERT_TRUE(V_isactive());
  EXPECT_EQ(take(V_locate("x.c", 0)), b + "/x.c");
  EXPECT_EQ(take(V_locate((w2 + "/p.c").c_str(), 0)), b2 + "/p.c");
  // A file found nowhere is given its place in the first node, not null.
  EXPECT_EQ(take(V_locate("none.c", 0)), w + "/none.c");
}

TEST_F(Viewpath, LargeFilesAndClosingWhileExiting) {
  start(2);
  const std::string big = w + "/big";
  write_file(big, "");
  // The size is 2^32 + 1, which does not fit 32 bits. V_plain_stat refuses it with ERANGE, while
  // gen_stat fills size64 in full and leaves the low 32 bits, 1, in size.
  ASSERT_EQ(gen_truncate(big.c_str(), (int64_t(1) << 32) + 1), 0);
  GenStat st;
  EXPECT_EQ(V_plain_stat(big.c_str(), &st), -1);
  EXPECT_EQ(errno, ERANGE);
  EXPECT_EQ(V_stat("big", &st), -1);
  EXPECT_EQ(gen_filesize("big"), -1);
  EXPECT_EQ(gen_stat("big", &st), 0);
  EXPECT_EQ(st.size64, (int64_t(1) << 32) + 1);
  EXPECT_EQ(st.size, 1);

  FILE *fp = V_fopen("both.c", "r");
  ASSERT_NE(fp, nullptr);
  // While this flag is set V_fclose reports success without closing, which the fgetc below proves.
  // It must be cleared before the second V_fclose for the stream to be closed.
  gen_exiting = true;
  EXPECT_EQ(V_fclose(fp), 0);
  gen_exiting = false;
  EXPECT_EQ(std::fgetc(fp), 'w');  // still open
  EXPECT_EQ(V_fclose(fp), 0);
  V_release();
  EXPECT_FALSE(V_isactive());
  // Release is final: NVPATH is still set, yet viewpathing does not come back on.
  gen_viewpathing(2);
  EXPECT_FALSE(V_isactive());
}

// A node written with a trailing separator, the root above all, covers what
// lies beneath it just as the same node written without one.
TEST_F(ViewpathOff, NodesWithTrailingSeparatorsCoverWhatLiesBeneath) {
  // Expected results for one path under one node list; "<null>" means no answer. With "/vpw:/" the
  // path /etc/hostname lies under the second node, so it has no path relative to the first, but
  // maps to /vpw/etc/hostname. The test creates none of the /vpw and /vpb directories.
  struct Case {
    const char *nvpath, *path, *relpath, *to_first;
  } const cases[] = {
      {"/vpw:/vpb", "/vpw/a/x.c", "a/x.c", "/vpw/a/x.c"},
      {"/vpw/:/vpb/", "/vpw/a/x.c", "a/x.c", "/vpw/a/x.c"},
      {"/vpw//:/vpb", "/vpw", ".", "/vpw"},
      {"/vpw:/vpb/", "/vpb/a/x.c", "<null>", "/vpw/a/x.c"},
      {"/vpw/:/vpb/", "/vpb/a/x.c", "<null>", "/vpw/a/x.c"},
      {"/vpw/:/vpb/", "/vpwx/a", "<null>", "<null>"},
      {"/vpw:/vpb", "/vpwx/a", "<null>", "<null>"},
      {"/:/vpb", "/etc/hostname", "etc/hostname", "/etc/hostname"},
      {"/:/vpb", "/", ".", "/"},
      {"/vpw:/", "/etc/hostname", "<null>", "/vpw/etc/hostname"},
  };
  for (const Case &c : cases) {
    // Clears the previous row's node list before the next one is read.
    V_reset_state();
    setenv("NVPATH", c.nvpath, 1);
    gen_viewpathing(2);
    ASSERT_TRUE(V_isactive()) << c.nvpath;
    EXPECT_EQ(take(V_relpath(c.path)), c.relpath) << c.nvpath << " " << c.path;
    EXPECT_EQ(take(V_to_first_node(c.path)), c.to_first) << c.nvpath << " " << c.path;
  }
}

TEST(ViewpathCompath, Normalises) {
  struct Case {
    const char *in, *out;
  } const plain[] = {
      {"a/./b//c/../", "a/b"}, {"../x/..", ".."}, {"", "."},         {"a/..", "."},
      {"/a/b/../c", "/a/c"},   {"./a", "a"},      {"../../a", "../../a"}, {"/", "/"},
  };
  // Relative paths keep leading ".." parts that have nothing to cancel: "../x/.." loses x and
  // becomes "..". A path that cancels out entirely becomes ".".
  for (const Case &c : plain) EXPECT_EQ(compath(c.in, V_compath), c.out) << c.in;
  const Case rooted[] = {
      {"/a/../b/../c", "/b/../c"}, {"/../a", "/a"}, {"/a//b/", "/a/b"}, {"/a/b/..", "/a"}, {"/", "/"},
  };
  // This variant stops after one cancelled pair: "/a/../b/../c" drops "/a/.." and keeps the second
  // "..". A ".." directly under the root is dropped.
  for (const Case &c : rooted) EXPECT_EQ(compath(c.in, V2_compath), c.out) << c.in;

  std::string many;
  // With 130 parts there are too many to handle: the path comes back unchanged, trailing slash
  // included, and one error is counted.
  for (int i = 0; i < 130; ++i) many += "d/";
  uint32_t errors = gen_error_count[GEN_LEVEL_ERROR];
  EXPECT_EQ(compath(many.c_str(), V_compath), many);
  EXPECT_EQ(gen_error_count[GEN_LEVEL_ERROR], errors + 1);
}
