/*
 * Checks the file helpers on real files in temporary directories: tests for kind and existence,
 * times, modes, directories, renaming, copying, comparing, mapping, descriptors and streams. What
 * a call did is mostly confirmed by a second route, such as std::filesystem, reading the file
 * back, or the flags the kernel reports for a descriptor. Several tests also watch process-wide
 * state, namely errno and the error counters, which other tests can change, so they set it or note
 * it just before the call. The calls that end the program come last, in a death test of their own.
 */
#include "shared/gen_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

#include "shared/gen_mem.h"
#include "shared/gen_viewpath.h"
#include "shared/genout.h"
#include "test_tempdir.h"

namespace {

// The open flags of a descriptor as the system reports them (octal).
unsigned long fd_flags(int fd) {
  // The file is a Linux one and holds words such as pos: and flags:, each followed by its value.
  // The loop reads word by word, so the value of an earlier key is itself read as a key and passed
  // over. A descriptor that is not open gives no file to read and the answer 0.
  std::ifstream in("/proc/self/fdinfo/" + std::to_string(fd));
  std::string key;
  unsigned long flags = 0;
  while (in >> key) {
    // The kernel writes this value in base eight, so a decimal read would give wrong bits.
    if (key == "flags:") {
      in >> std::oct >> flags;
      break;
    }
  }
  return flags;
}

// Written in octal, like the text they are compared with.
constexpr unsigned long kSysCloexec = 02000000;
constexpr unsigned long kSysDirect = 040000;  // the value the text flag has elsewhere

}  // namespace

TEST(GenFile, DirectoryAndExecutableTests) {
  TestTempDir t;
  write_file(t / "f", "x");
  write_file(t / "tool.exe", "x");
  write_file(t / "tool.sh", "x");
  write_file(t / "prog", "x");
  std::filesystem::create_directory(t / "d");
  // For gen_isexecutable a directory answers 0 and a name that leads to nothing answers -1. The
  // name tool has no file of its own and is found as tool.exe. The search does not work backwards:
  // prog exists, yet prog.sh answers -1.
  struct Case {
    std::string path;
    int isdir;
    int exec;
  } const cases[] = {
      {t / "f", 0, 1},       {t / "d", 1, 0},         {t / "d/", 1, 0},
      {t / "missing", 0, -1}, {t / "tool", 0, 1},      {t / "tool.sh", 0, 1},
      {t / "prog", 0, 1},    {t / "prog.sh", 0, -1},  {"/", 1, 0},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(gen_isdir(c.path.c_str()), c.isdir) << c.path;
    EXPECT_EQ(gen_isexecutable(c.path.c_str()), c.exec) << c.path;
  }
  EXPECT_EQ(gen_isdir(nullptr), -1);
  EXPECT_EQ(gen_isdir(""), -1);
  EXPECT_EQ(gen_isexecutable(nullptr), -1);
  EXPECT_EQ(gen_isdir_in(t.path().c_str(), "d"), 1);
  // An arbitrary mark. Looking for a missing file makes the system call set errno, so the mark
  // survives only if gen_exists puts the old value back.
  errno = 77;
  EXPECT_EQ(gen_exists((t / "f").c_str()), 1);
  EXPECT_EQ(gen_exists((t / "missing").c_str()), 0);
  EXPECT_EQ(errno, 77);
}

TEST(GenFile, StatSizesAndTimes) {
  TestTempDir t;
  const std::string f = t / "f", g = t / "g";
  write_file(f, "hello");
  write_file(g, "");
  GenStat st;
  ASSERT_EQ(gen_stat(f.c_str(), &st), 0);
  EXPECT_EQ(st.size, 5);
  EXPECT_EQ(st.size64, 5);
  EXPECT_EQ(st.mode & GEN_S_IFMT, GEN_S_IFREG);
  EXPECT_EQ(st.reserved1 | st.reserved2, 0);
  EXPECT_EQ(st.reserved3, 0u);
  EXPECT_EQ(gen_stat((t / "none").c_str(), &st), -1);
  EXPECT_EQ(gen_filesize(f.c_str()), 5);
  EXPECT_EQ(gen_filesize64(f.c_str()), 5);
  EXPECT_EQ(gen_filesize((t / "none").c_str()), -1);

  // The access time comes first, then the modification time, as the two checks after gen_stat
  // show. Fixed small values make the comparisons below independent of the clock.
  ASSERT_EQ(gen_settimes(f.c_str(), 1000, 2000, false), 0);
  ASSERT_EQ(gen_settimes(g.c_str(), 1000, 3000, false), 0);
  ASSERT_EQ(gen_stat(f.c_str(), &st), 0);
  EXPECT_EQ(st.access_time, 1000);
  EXPECT_EQ(st.modification_time, 2000);
  EXPECT_EQ(gen_isnewer(g.c_str(), f.c_str()), 1);
  EXPECT_EQ(gen_isnewer(f.c_str(), g.c_str()), 0);
  // The two missing cases differ: without the first file there is no answer, -1, while an existing
  // file counts as newer than a missing one.
  EXPECT_EQ(gen_isnewer((t / "none").c_str(), f.c_str()), -1);
  EXPECT_EQ(gen_isnewer(f.c_str(), (t / "none").c_str()), 1);
  // The comparison is strict: a file modified at 2000 is after 1999 but not after 2000.
  EXPECT_EQ(gen_modifiedafter(f.c_str(), 1999), 1);
  EXPECT_EQ(gen_modifiedafter(f.c_str(), 2000), 0);
  // The source comes first here, so g takes the times of f. gen_copymode has its arguments the
  // other way round.
  EXPECT_EQ(gen_copytimes(f.c_str(), g.c_str()), 0);
  ASSERT_EQ(gen_stat(g.c_str(), &st), 0);
  EXPECT_EQ(st.modification_time, 2000);

  // Touching an existing file sets its times to now; a missing one is created.
  int64_t now = 0;
  // Taken before the touch, so the new time cannot be earlier except by the second of slack
  // allowed below, as file times may lag slightly behind the clock.
  gen_time(&now);
  ASSERT_EQ(gen_touch(f.c_str()), 0);
  ASSERT_EQ(gen_stat(f.c_str(), &st), 0);
  EXPECT_GE(st.modification_time, now - 1);
  // A touch must not truncate the file on its way to changing the times.
  EXPECT_EQ(read_file(f), "hello");
  ASSERT_EQ(gen_touch((t / "new").c_str()), 0);
  EXPECT_TRUE(file_exists(t / "new"));
  // Creating a missing file does not extend to creating its directory.
  EXPECT_EQ(gen_touch((t / "nodir/x").c_str()), -1);
}

TEST(GenFile, ModeChanges) {
  TestTempDir t;
  const std::string f = t / "f";
  write_file(f, "x");
  // Expected modes follow from the bits, for example addread on 0200 gives 0200 | 0440 = 0640,
  // addwrite on 0444 gives 0444 | 0220 = 0664, and readonly on 0644 takes away the write bit and
  // gives 0444. The adding rows give nothing to others. The writeonly row loses just the owner's
  // read bit, 0755 to 0355. The last row passes a mode of its own instead of 0.
  struct Case {
    int (*fn)(const char *, int);
    int start;
    int mode_arg;
    unsigned expect;
  } const cases[] = {
      {gen_chmod_noread, 0644, 0, 0200},    {gen_chmod_readonly, 0644, 0, 0444},
      {gen_chmod_addread, 0200, 0, 0640},   {gen_chmod_addwrite, 0444, 0, 0664},
      {gen_chmod_addrw, 0400, 0, 0660},     {gen_chmod_writeonly, 0755, 0, 0355},
      {gen_chmod_addread, 0600, 0200, 0640},
  };
  for (const Case &c : cases) {
    std::filesystem::permissions(f, std::filesystem::perms(c.start));
    int old = c.fn(f.c_str(), c.mode_arg);
    // The answer is the mode before the change, and it is masked because a mode can also carry the
    // file type above the permission bits.
    EXPECT_EQ(old & 07777, c.start);
    EXPECT_EQ(file_perms(f), c.expect) << std::oct << c.start;
  }
  std::filesystem::permissions(f, std::filesystem::perms(0644));
  EXPECT_EQ(gen_chmod_exec(f.c_str()) & 07777, 0644);
  // Execute is added for owner and group but not for others: 0644 | 0110 = 0754.
  EXPECT_EQ(file_perms(f), 0754u);

  int m = 0;
  // A missing file answers 0 but still stores a usable default mode, so the stored value alone
  // does not show that the file exists.
  EXPECT_EQ(gen_getmode((t / "none").c_str(), &m), 0);
  EXPECT_EQ(m, 0664);
  m = 0;
  EXPECT_EQ(gen_getmode(f.c_str(), &m) & 07777, 0754);
  EXPECT_EQ(m & 07777, 0754);
  write_file(t / "g", "y");
  // The target comes first and the answer is the mode now applied, unlike the chmod calls above,
  // which answer the old one.
  EXPECT_EQ(gen_copymode((t / "g").c_str(), f.c_str()) & 07777, 0754);
  EXPECT_EQ(file_perms(t / "g"), 0754u);
  EXPECT_EQ(gen_copymode((t / "g").c_str(), (t / "none").c_str()), 0);
}

TEST(GenFile, MakeDirectories) {
  TestTempDir t;
  write_file(t / "plain", "x");
  std::filesystem::create_directory(t / "a");
  // A directory that is already there counts as success, while a plain file of that name does not.
  // gen_mkdir makes a single level, so x/y fails without x.
  EXPECT_EQ(gen_mkdir((t / "a").c_str(), 0755), 0);
  EXPECT_EQ(gen_mkdir((t / "plain").c_str(), 0755), -1);
  EXPECT_EQ(gen_mkdir((t / "x/y").c_str(), 0755), -1);
  // Mode 0 is not taken literally: the owner still gets full access, as the check of the 0700 bits
  // shows. The trailing slash is accepted.
  EXPECT_EQ(gen_mkdir((t / "m/").c_str(), 0), 0);
  EXPECT_EQ(gen_isdir((t / "m").c_str()), 1);
  EXPECT_EQ(file_perms(t / "m") & 0700, 0700u);

  EXPECT_EQ(gen_mkdirs((t / "a/b/c").c_str(), 0755), 0);
  EXPECT_EQ(gen_isdir((t / "a/b/c").c_str()), 1);
  // This form answers 1 for success where gen_mkdirs answers 0, so the two results must not be
  // mixed up. A null path counts as nothing to do and succeeds.
  EXPECT_EQ(gen_mkdirs_ok((t / "p/q/r").c_str(), 0755), 1);
  EXPECT_EQ(gen_isdir((t / "p/q/r").c_str()), 1);
  EXPECT_EQ(gen_mkdirs_ok((t / "plain/q").c_str(), 0755), 0);
  EXPECT_EQ(gen_mkdirs_ok(nullptr, 0755), 1);
}

TEST(GenFile, RemoveAndRename) {
  TestTempDir t;
  const std::string a = t / "a", b = t / "b";
  write_file(a, "A");
  // The read-only mode must not stop the removal.
  std::filesystem::permissions(a, std::filesystem::perms(0444));
  EXPECT_EQ(gen_remove(a.c_str()), 0);
  EXPECT_FALSE(file_exists(a));
  std::filesystem::create_directory(t / "d");
  EXPECT_EQ(gen_remove((t / "d").c_str()), -1);
  EXPECT_EQ(gen_remove((t / "none").c_str()), -1);
  // A link to a directory goes; the directory stays.
  std::filesystem::create_directory_symlink(t / "d", t / "dlink");
  EXPECT_EQ(gen_remove((t / "dlink").c_str()), 0);
  EXPECT_FALSE(file_exists(t / "dlink"));
  EXPECT_EQ(gen_isdir((t / "d").c_str()), 1);

  // Onto an existing read-only file.
  write_file(a, "A");
  write_file(b, "B");
  std::filesystem::permissions(b, std::filesystem::perms(0444));
  // The target exists and is read-only, and the rename still replaces it.
  EXPECT_EQ(gen_rename(a.c_str(), b.c_str()), 0);
  EXPECT_EQ(read_file(b), "A");
  EXPECT_FALSE(file_exists(a));
  // A missing source leaves the target alone.
  EXPECT_EQ(gen_rename(a.c_str(), b.c_str()), -1);
  EXPECT_EQ(read_file(b), "A");
  // Directories are refused on either side, as the source here and as the target in the next line.
  EXPECT_EQ(gen_rename((t / "d").c_str(), (t / "e").c_str()), -1);
  EXPECT_EQ(gen_rename(b.c_str(), (t / "d").c_str()), -1);
  // After the earlier rename a no longer exists, so b moves to a free name here, and gen_move then
  // brings it back to b.
  EXPECT_EQ(gen_rename_transacted(b.c_str(), a.c_str()), 0);
  EXPECT_EQ(read_file(a), "A");
  EXPECT_EQ(gen_move(a.c_str(), b.c_str()), 0);
  EXPECT_EQ(read_file(b), "A");
  // The source has just been moved away; the failure must leave the target's bytes as they are.
  EXPECT_EQ(gen_move(a.c_str(), b.c_str()), -1);
  EXPECT_EQ(read_file(b), "A");
}

TEST(GenFile, CopyFiles) {
  TestTempDir t;
  const std::string a = t / "a", b = t / "b";
  // 24593 bytes, three blocks of 8192 and a remainder of 17, so a copy loop has to deal with a
  // last partial block.
  std::string big(3 * 8192 + 17, 0);
  // Multiplying by 7 runs through all 256 byte values, zero included, so a copy that treated the
  // data as text would show.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  write_file(a, big);
  std::filesystem::permissions(a, std::filesystem::perms(0750));
  ASSERT_EQ(gen_copyfile(a.c_str(), b.c_str()), 0);
  EXPECT_EQ(read_file(b), big);
  EXPECT_EQ(file_perms(b), 0750u);

  ASSERT_EQ(gen_copyfile_raw(a.c_str(), (t / "raw").c_str()), 0);
  EXPECT_EQ(read_file(t / "raw"), big);

  // Copying a file onto itself, under either of its names, keeps its bytes.
  std::filesystem::create_symlink(a, t / "link");
  // The same file is named by its own path, through a symbolic link and with an extra /./ in the
  // path. Comparing the path strings would catch just the first, and opening the target for
  // writing would empty the source before it was read.
  for (const std::string &dst : {a, t / "link", t.path() + "/./a"}) {
    EXPECT_EQ(gen_copyfile(a.c_str(), dst.c_str()), -1) << dst;
    EXPECT_EQ(read_file(a), big) << dst;
  }

  EXPECT_EQ(gen_copyfile((t / "none").c_str(), (t / "c").c_str()), -1);
  // The source has to be opened before the target is created, or a failed copy would leave an
  // empty file behind.
  EXPECT_FALSE(file_exists(t / "c"));
  EXPECT_EQ(gen_copyfile(a.c_str(), (t / "nodir/c").c_str()), -1);

  write_file(t / "ro", "old");
  std::filesystem::permissions(t / "ro", std::filesystem::perms(0444));
  EXPECT_EQ(gen_copyfile_force(a.c_str(), (t / "ro").c_str()), 0);
  EXPECT_EQ(read_file(t / "ro"), big);
  // Cleared first, so that ENOENT is known to come from this call.
  errno = 0;
  EXPECT_EQ(gen_copyfile_force((t / "none").c_str(), (t / "x").c_str()), -1);
  EXPECT_EQ(errno, ENOENT);
}

TEST(GenFile, CompareFiles) {
  TestTempDir t;
  std::string block(9000, 'z');
  std::string other = block;
  // The lengths stay equal and the difference sits deep in the file, so neither a size check nor a
  // look at the first 8192 bytes would find it.
  other[8500] = 'y';
  struct Case {
    std::string a, b;
    int expect;
  } const cases[] = {
      {"", "", 0}, {"abc", "abc", 0}, {block, block, 0}, {block, other, 1}, {"abc", "abd", 1}, {"abc", "abcd", 1},
  };
  for (const Case &c : cases) {
    write_file(t / "a", c.a);
    write_file(t / "b", c.b);
    // 0 means equal and 1 different; -1 is kept for a file that cannot be read. A file that is a
    // prefix of the other, abc and abcd, counts as different.
    EXPECT_EQ(gen_cmpfiles((t / "a").c_str(), (t / "b").c_str()), c.expect) << c.a.size();
  }
  // The counter runs for the whole process, so the test compares with its value before the two
  // failing calls, each of which must add one.
  uint32_t errors = gen_error_count[GEN_LEVEL_ERROR];
  EXPECT_EQ(gen_cmpfiles((t / "a").c_str(), (t / "none").c_str()), -1);
  EXPECT_EQ(gen_cmpfiles((t / "none").c_str(), (t / "a").c_str()), -1);
  EXPECT_EQ(gen_error_count[GEN_LEVEL_ERROR], errors + 2);
}

TEST(GenFile, TruncateAndMap) {
  TestTempDir t;
  const std::string f = t / "f";
  std::string data(70000, 0);
  // 251 is prime, so the pattern does not line up with page sizes and a view that starts at the
  // wrong page shows wrong bytes.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i % 251);
  write_file(f, data);
  GenMapping *m = nullptr;
  // Asks for 1000 bytes from offset 100. The view starts at offset 0 and covers 100 + 1000 = 1100
  // bytes, and the returned pointer lies 100 bytes into it. Unmapping therefore takes the
  // GenMapping, not the pointer.
  char *p = static_cast<char *>(gen_mapfile(f.c_str(), 1000, 100, true, false, &m));
  ASSERT_NE(p, nullptr);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->length, 1100u);
  EXPECT_EQ(p, static_cast<char *>(m->base) + 100);
  EXPECT_EQ(std::memcmp(p, data.data() + 100, 1000), 0);
  EXPECT_EQ(gen_unmapfile(m), 0);
  EXPECT_EQ(gen_unmapfile(nullptr), -1);

  // Writable views write through; a read-only view cannot reach past the end.
  p = static_cast<char *>(gen_mapfile(f.c_str(), 10, 65540, false, false, &m));
  ASSERT_NE(p, nullptr);
  // Offset 65540 is 4 bytes past 65536, so this write checks a view whose start lies well beyond
  // the first pages. The file is read back after unmapping.
  p[0] = 'Q';
  EXPECT_EQ(gen_unmapfile(m), 0);
  EXPECT_EQ(read_file(f)[65540], 'Q');
  // 69950 + 100 = 70050 passes the end at 70000, so the view is refused and m, which still held
  // the earlier mapping's address, is set to null.
  EXPECT_EQ(gen_mapfile(f.c_str(), 100, 69950, true, false, &m), nullptr);
  EXPECT_EQ(m, nullptr);
  EXPECT_EQ(gen_mapfile((t / "none").c_str(), 10, 0, true, false, &m), nullptr);

  EXPECT_EQ(gen_truncate(f.c_str(), 10), 0);
  EXPECT_EQ(gen_filesize(f.c_str()), 10);
  EXPECT_EQ(gen_truncate((t / "none").c_str(), 10), -1);
}

TEST(GenFile, OpenFlagsReachTheSystemCleanly) {
  TestTempDir t;
  const std::string f = t / "f";
  // GEN_O_TEXT has the same bit value as the system's direct I/O flag, so it must be taken out
  // before the flags go to the system. Close-on-exec is expected without being asked for.
  int fd = gen_open(f.c_str(), GEN_O_WRONLY | GEN_O_CREAT | GEN_O_TEXT, 0644);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(fd_flags(fd) & kSysDirect, 0u);
  EXPECT_NE(fd_flags(fd) & kSysCloexec, 0u);
  EXPECT_EQ(gen_write(fd, "text\n", 5), 5);
  gen_close(fd);
  // GEN_O_INHERIT is the way to ask for a descriptor that child programs keep.
  fd = gen_raw_open(f.c_str(), GEN_O_RDONLY | GEN_O_INHERIT, 0);
  EXPECT_EQ(fd_flags(fd) & kSysCloexec, 0u);
  gen_close(fd);
  fd = gen_creat((t / "c").c_str(), 0600);
  ASSERT_GE(fd, 0);
  EXPECT_NE(fd_flags(fd) & kSysCloexec, 0u);
  gen_close(fd);

  // The t is not a standard C mode letter, yet the open must succeed and the stream must be closed
  // on exec like a descriptor.
  FILE *fp = gen_fopen(f.c_str(), "rt");
  ASSERT_NE(fp, nullptr);
  EXPECT_NE(fd_flags(plat_fileno(fp)) & kSysCloexec, 0u);
  char buf[8] = {};
  EXPECT_EQ(std::fread(buf, 1, 8, fp), 5u);
  EXPECT_STREQ(buf, "text\n");
  // Inheritance can also be switched on after opening, and it changes the descriptor under the
  // stream.
  gen_set_inheritable(fp, true);
  EXPECT_EQ(fd_flags(plat_fileno(fp)) & kSysCloexec, 0u);
  std::fclose(fp);
  fp = gen_raw_fopen(f.c_str(), "ab");
  ASSERT_NE(fp, nullptr);
  EXPECT_NE(fd_flags(plat_fileno(fp)) & kSysCloexec, 0u);
  std::fclose(fp);
}

TEST(GenFile, ReadWriteLargeCounts) {
  TestTempDir t;
  const std::string f = t / "f";
  write_file(f, "0123456789");
  int fd = gen_open(f.c_str(), GEN_O_RDONLY, 0);
  ASSERT_GE(fd, 0);
  uint32_t errors = gen_error_count[GEN_LEVEL_ERROR];
  char buf[16] = {};
  // The count 2^32 + 5 does not fit in 32 bits. It is cut to its low 32 bits, 5, so the call reads
  // five bytes and reports one error instead of running past the 16-byte buffer.
  EXPECT_EQ(gen_read(fd, buf, (uint64_t(1) << 32) + 5), 5);
  EXPECT_EQ(std::string(buf), "01234");
  EXPECT_EQ(gen_error_count[GEN_LEVEL_ERROR], errors + 1);
  // The read above left the position at 5; the seek back to 2 makes the next three bytes 234.
  EXPECT_EQ(gen_lseek64(fd, 2, SEEK_SET), 2);
  EXPECT_EQ(gen_read(fd, buf, 3), 3);
  EXPECT_EQ(std::string(buf, 3), "234");
  gen_close(fd);
}

TEST(GenFile, SafeStreams) {
  TestTempDir t;
  const std::string f = t / "f";
  write_file(f, "abc");
  FILE *fp = gen_safe_fopen(f.c_str(), nullptr, "rb");
  ASSERT_NE(fp, nullptr);
  uint32_t total = gen_error_total;
  char buf[16];
  EXPECT_EQ(gen_safe_fread("f", buf, 1, 10, fp), 3);  // short, but no report
  EXPECT_EQ(gen_error_total, total);
  // Now at the end, a read that yields nothing is reported, unlike the short read before it. This
  // call, the one without a name and the one with a null buffer make the three reports counted
  // below.
  EXPECT_EQ(gen_safe_fread("f", buf, 1, 10, fp), 0);
  EXPECT_EQ(gen_safe_fread64(nullptr, buf, 1, 10, fp), 0);
  EXPECT_EQ(gen_safe_fread("f", nullptr, 1, 10, fp), -1);
  EXPECT_EQ(gen_error_total, total + 3);
  // Seeking also clears the end-of-file state left by the reads above, so the stream can be read
  // again.
  EXPECT_EQ(gen_safe_fseek("f", fp, 1, SEEK_SET), 0);
  // With no buffer given the call provides one of 2 bytes, and the caller has to release it with
  // gen_free_hook.
  void *block = gen_safe_fread_block("f", fp, nullptr, 2);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(std::memcmp(block, "bc", 2), 0);
  gen_free_hook(block);
  EXPECT_EQ(gen_ftell64(fp), 3);
  EXPECT_EQ(gen_safe_fclose(f.c_str(), "input", fp), 0);
  EXPECT_EQ(gen_safe_fclose(f.c_str(), "input", nullptr), -1);

  fp = gen_safe_fopen(f.c_str(), "log", "a");
  // Append mode stands at the end from the start, before anything is written: 3 bytes are already
  // there.
  EXPECT_EQ(gen_ftell64(fp), 3);
  EXPECT_EQ(gen_safe_fwrite("f", "de", 1, 2, fp), 2);
  EXPECT_EQ(gen_safe_fwrite64("f", "f", 1, 1, fp), 1);
  EXPECT_EQ(gen_safe_fclose(f.c_str(), nullptr, fp), 0);
  EXPECT_EQ(read_file(f), "abcdef");

  // A missing stream is a failing one, not a crash.
  EXPECT_EQ(gen_safe_fread("f", buf, 1, 1, nullptr), 0);
  EXPECT_EQ(gen_safe_fwrite("f", "x", 1, 1, nullptr), 0);
  EXPECT_EQ(gen_ftell64(nullptr), -1);
  EXPECT_EQ(gen_fseek64(nullptr, 0, SEEK_SET), -1);
}

// googletest runs suites whose names end in DeathTest before the others. EXPECT_EXIT runs its
// statement in a child process and matches the text the child writes to stderr, so the exit does
// not end the test program.
TEST(GenFileDeathTest, SafeOpenAndSeekEndTheProgram) {
  TestTempDir t;
  const std::string dir = t.path();
  // Taken from the C library, so the expected message does not depend on its exact wording.
  const std::string is_dir = std::strerror(EISDIR);
  // On Linux fopen opens a directory for reading without complaint, so the refusal has to come
  // from gen_safe_fopen itself. Without a label the path stands bare in the message; with one, as
  // in the next case, it is quoted after the label.
  EXPECT_EXIT(gen_safe_fopen(dir.c_str(), nullptr, "r"), testing::ExitedWithCode(1),
              "Unable to open " + dir + " for input: " + is_dir);
  EXPECT_EXIT(gen_safe_fopen((t / "none/x").c_str(), "map file", "w"), testing::ExitedWithCode(1),
              "Unable to open map file '" + t.path() + "/none/x' for output");
  write_file(t / "f", "x");
  FILE *fp = gen_fopen((t / "f").c_str(), "r");
  ASSERT_NE(fp, nullptr);
  EXPECT_EXIT(gen_safe_fseek("f", fp, -5, SEEK_SET), testing::ExitedWithCode(1), "seek failed to -5 in 'f'");
  // The 64-bit form prints the offset in hex, so -1 appears as sixteen f digits, and a null name
  // is replaced by the word file.
  EXPECT_EXIT(gen_safe_fseek64(nullptr, fp, -1, SEEK_SET), testing::ExitedWithCode(1),
              "seek failed to 0xffffffffffffffff in file");
  std::fclose(fp);
}
