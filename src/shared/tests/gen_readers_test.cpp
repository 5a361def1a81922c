/*
 * Feeds exact bytes through real files to the line, word, archive and whole-file readers and
 * checks both the text and the state they leave behind. Stream supplies an open file for the
 * readers that take one, and the others get paths in a temporary directory. The line and word
 * readers share a growing buffer with their caller, who starts with null and zero, passes the same
 * pair on each call and frees the buffer once at the end.
 */
#include "shared/gen_readers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shared/gen_file.h"
#include "shared/gen_mem.h"
#include "shared/genout.h"
#include "test_tempdir.h"
#include "owned_string.h"

namespace {

// A stream over the given bytes, read through a file of the test's own.
class Stream {
 public:
  // The file is opened in binary mode so that carriage returns reach the readers unchanged. The
  // destructor closes it before dir_ is destroyed, because members go after the destructor's body
  // has run.
  explicit Stream(const std::string &bytes) {
    write_file(dir_ / "s", bytes);
    fp_ = gen_fopen((dir_ / "s").c_str(), "rb");
  }
  ~Stream() {
    if (fp_) std::fclose(fp_);
  }
  FILE *get() const { return fp_; }

 private:
  TestTempDir dir_;
  FILE *fp_ = nullptr;
};

// Each line is copied out at once, as the next call reuses the same buffer.
std::vector<std::string> all_lines(const std::string &bytes) {
  Stream s(bytes);
  std::vector<std::string> out;
  char *buf = nullptr;
  size_t cap = 0;
  while (char *line = gen_getline(s.get(), &buf, &cap)) out.push_back(line);
  gen_free_hook(buf);
  return out;
}

// A null result shows up as "<null>" in the expectations below, distinct from an empty string.
std::string take(char *s) { return take_owned(s); }

}  // namespace

// LF, CR LF and a lone CR each end a line, and the last line needs no ending. A single "\n" is one
// empty line, whereas a single "\r" gives none.
TEST(GenReaders, GetLineSplitsEveryLineEnd) {
  using V = std::vector<std::string>;
  struct Case {
    std::string in;
    V lines;
  } const cases[] = {
      {"a\r\nb\rc\n", {"a", "b", "c"}},
      {"\n", {""}},
      {"last", {"last"}},
      {"", {}},
      {"\r", {}},
      {"x\r", {"x"}},
      {"\n\nz", {"", "", "z"}},
  };
  for (const Case &c : cases) EXPECT_EQ(all_lines(c.in), c.lines) << c.in;
}

// The first line and its terminator fill 248 bytes exactly. One more character needs 249, and the
// capacity then grows by 256 to 504.
TEST(GenReaders, GetLineGrowsItsBuffer) {
  Stream s(std::string(247, 'a') + "\n" + std::string(248, 'b') + "\n");
  char *buf = nullptr;
  size_t cap = 0;
  ASSERT_NE(gen_getline(s.get(), &buf, &cap), nullptr);
  EXPECT_EQ(cap, 248u);
  EXPECT_EQ(std::string(buf), std::string(247, 'a'));
  ASSERT_NE(gen_getline(s.get(), &buf, &cap), nullptr);
  EXPECT_EQ(cap, 504u);
  EXPECT_EQ(std::string(buf), std::string(248, 'b'));
  gen_free_hook(buf);
}

// The first flag skips lines that are empty after trimming, the second cuts comments. With
// skipping off, "# c" comes back as an empty line.
TEST(GenReaders, TrimmedLinesAndWords) {
  Stream s("  key = 1 # note\n# note\n\t\n  plain\t\n");
  char *buf = nullptr;
  size_t cap = 0;
  EXPECT_STREQ(gen_getline_trim(s.get(), &buf, &cap, true, true), "key = 1");
  EXPECT_STREQ(gen_getline_trim(s.get(), &buf, &cap, true, true), "plain");
  EXPECT_EQ(gen_getline_trim(s.get(), &buf, &cap, true, true), nullptr);
  gen_free_hook(buf);

  Stream k("# c\n\n");
  buf = nullptr;
  cap = 0;
  EXPECT_STREQ(gen_getline_trim(k.get(), &buf, &cap, false, true), "");
  EXPECT_STREQ(gen_getline_trim(k.get(), &buf, &cap, false, false), "");
  gen_free_hook(buf);

  // A word exactly as long as the capacity still gets its terminator inside.
  Stream w("  alpha\n\tbeta " + std::string(250, 'w') + "   ");
  buf = nullptr;
  cap = 0;
  EXPECT_STREQ(gen_getword(w.get(), &buf, &cap), "alpha");
  EXPECT_EQ(cap, 250u);
  EXPECT_STREQ(gen_getword(w.get(), &buf, &cap), "beta");
  // The word needs 251 bytes with its terminator, one more than the first capacity, so the buffer
  // has to double.
  EXPECT_EQ(std::string(gen_getword(w.get(), &buf, &cap)), std::string(250, 'w'));
  EXPECT_EQ(cap, 500u);
  EXPECT_EQ(gen_getword(w.get(), &buf, &cap), nullptr);
  gen_free_hook(buf);
}

// The newline is kept, and the end of the file gives an empty string, while null is left for a
// null stream.
TEST(GenReaders, FgetsAllocReadsWholeLines) {
  const std::string longline(5000, 'q');
  Stream s(longline + "\nshort\n" + std::string(2046, 'e') + "\n");
  EXPECT_EQ(take(gen_fgets_alloc(s.get())), longline + "\n");
  EXPECT_EQ(take(gen_fgets_alloc(s.get())), "short\n");
  EXPECT_EQ(take(gen_fgets_alloc(s.get())), std::string(2046, 'e') + "\n");
  EXPECT_EQ(take(gen_fgets_alloc(s.get())), "");
  EXPECT_EQ(gen_fgets_alloc(nullptr), nullptr);
}

TEST(GenReaders, ArchiveKinds) {
  struct Case {
    std::string bytes;
    int kind;
  } const cases[] = {
      {"!<arch>\nmember", GEN_ARCHIVE_AR},     {"<aiaff>\n", GEN_ARCHIVE_AIAFF},
      {"!<elfa>\nx", GEN_ARCHIVE_ELFA},        {"!<arch64>\n", GEN_ARCHIVE_AR64},
      {"!<archXX", GEN_ARCHIVE_LOOKALIKE},     {"", GEN_ARCHIVE_NONE},
      {"plain text", GEN_ARCHIVE_NONE},        {"!<arch>\r\n", GEN_ARCHIVE_CRLF},
      {"!<arch64>\r\n", GEN_ARCHIVE_CRLF},     {"!<ar", GEN_ARCHIVE_LOOKALIKE},
  };
  for (const Case &c : cases) {
    // The two leading bytes put the start of the archive at offset 2. A reader that went back to
    // the start of the file instead of the old position would be caught by the fgetc at the end of
    // the loop.
    Stream s("zz" + c.bytes);
    ASSERT_EQ(std::fgetc(s.get()), 'z');
    ASSERT_EQ(std::fgetc(s.get()), 'z');
    testing::internal::CaptureStderr();
    EXPECT_EQ(gen_archive_kind(s.get(), "lib.a"), c.kind) << c.bytes;
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("archive file 'lib.a' has had carriage-returns") != std::string::npos,
              c.kind == GEN_ARCHIVE_CRLF)
        << err;
    // The next read starts where it did before.
    EXPECT_EQ(std::fgetc(s.get()), c.bytes.empty() ? EOF : static_cast<unsigned char>(c.bytes[0]));
  }
  EXPECT_EQ(gen_archive_kind(nullptr, nullptr), GEN_ARCHIVE_NONE);
  Stream crlf("<aiaff>\r\n");
  testing::internal::CaptureStderr();
  // Without a file name the warning has to use a placeholder.
  gen_archive_kind(crlf.get(), nullptr);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("'<unknown>'"), std::string::npos);

  // The literal is split because E is a hexadecimal digit and would otherwise become part of the
  // \x7f escape.
  Stream elf("\x7f" "ELF\x02\x01");
  EXPECT_EQ(gen_is_elf(elf.get()), 1);
  EXPECT_EQ(std::fgetc(elf.get()), 0x7f);
  Stream notelf("\x7f" "EL");
  EXPECT_EQ(gen_is_elf(notelf.get()), 0);
  EXPECT_EQ(gen_is_elf(nullptr), 0);
}

TEST(GenReaders, WholeFiles) {
  TestTempDir t;
  struct Case {
    std::string bytes;
    int lines;
  } const counts[] = {{"a\nb", 2}, {"a\nb\n", 2}, {"", 0}, {"\n", 1}, {"x", 1}};
  // A last line without a newline still counts, so "a\nb" and "a\nb\n" both have two lines.
  for (const Case &c : counts) {
    write_file(t / "c", c.bytes);
    EXPECT_EQ(gen_count_lines((t / "c").c_str()), c.lines) << c.bytes;
  }
  EXPECT_EQ(gen_count_lines((t / "none").c_str()), 0);

  const std::string f = t / "f";
  write_file(f, "first\r\nsecond\n");
  EXPECT_EQ(take(gen_readfile(f.c_str())), "first\r\nsecond\n");
  EXPECT_EQ(take(gen_readfile_text(f.c_str())), "first\r\nsecond\n");
  char *data = nullptr;
  int64_t len = -1;
  ASSERT_EQ(gen_loadfile(f.c_str(), &data, &len), 0);
  // Five letters, CR LF, six letters and LF make 14 bytes, so nothing was translated.
  EXPECT_EQ(len, 14);
  EXPECT_EQ(take(data), "first\r\nsecond\n");
  // data still holds the pointer already handed to take, so a failed load has to reset both
  // outputs.
  EXPECT_EQ(gen_loadfile((t / "none").c_str(), &data, &len), -1);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(len, 0);
  char buf[8] = {};
  EXPECT_EQ(gen_read_into(f.c_str(), buf, 5), 5);
  EXPECT_STREQ(buf, "first");
  EXPECT_LT(gen_read_into((t / "none").c_str(), buf, 5), 0);
  write_file(t / "empty", "");
  EXPECT_EQ(take(gen_readfile((t / "empty").c_str())), "");

  EXPECT_EQ(take(gen_read_first_line(f.c_str())), "first");
  EXPECT_EQ(take(gen_read_first_line((t / "empty").c_str())), "<null>");
  write_file(t / "d/a/b", "ab\n");
  write_file(t / "d/a2", "a2\n");
  write_file(t / "d/b2", "b2\n");
  const std::string d = t / "d";
  // The names that are not null are joined below the directory, here to d/a/b. If that file is
  // missing the default is returned, and a null default gives null.
  EXPECT_EQ(take(gen_read_first_line_in(d.c_str(), "a", "b", "dflt")), "ab");
  EXPECT_EQ(take(gen_read_first_line_in(d.c_str(), "a2", nullptr, "dflt")), "a2");
  EXPECT_EQ(take(gen_read_first_line_in(d.c_str(), nullptr, "b2", "dflt")), "b2");
  EXPECT_EQ(take(gen_read_first_line_in(d.c_str(), "none", nullptr, "dflt")), "dflt");
  EXPECT_EQ(take(gen_read_first_line_in(d.c_str(), "none", nullptr, nullptr)), "<null>");
}

// Unlike gen_loadfile, which answers -1, this reader does not return when the file cannot be
// opened.
TEST(GenReadersDeathTest, ReadfileOfAMissingFileEndsTheProgram) {
  EXPECT_EXIT(gen_readfile("/nonexistent/zz"), testing::ExitedWithCode(1), "Cannot open file '/nonexistent/zz'");
}

// Text of blanks only gives an array without words, but empty or null text gives no array at all.
// The count is set to 0 in either case, and the pointer to it may be null.
TEST(GenReaders, Words) {
  struct Case {
    const char *in;
    std::vector<std::string> words;
  } const cases[] = {
      {" a  bc ", {"a", "bc"}}, {"   ", {}}, {"one", {"one"}}, {"x\ty\nz", {"x", "y", "z"}},
  };
  for (const Case &c : cases) {
    int count = -1;
    char **words = gen_split_words(c.in, &count);
    ASSERT_NE(words, nullptr);
    EXPECT_EQ(count, static_cast<int>(c.words.size())) << c.in;
    std::vector<std::string> got;
    // Walks to the null that ends the array, independently of the count checked above.
    for (int i = 0; words[i]; ++i) got.push_back(words[i]);
    EXPECT_EQ(got, c.words) << c.in;
    gen_free_words(words, count);
  }
  int count = -1;
  EXPECT_EQ(gen_split_words("", &count), nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(gen_split_words(nullptr, nullptr), nullptr);

  TestTempDir t;
  write_file(t / "w", "alpha beta\ngamma\n");
  char **words = gen_read_words((t / "w").c_str(), &count);
  ASSERT_NE(words, nullptr);
  EXPECT_EQ(count, 3);
  EXPECT_STREQ(words[2], "gamma");
  gen_free_words(words, count);
  EXPECT_EQ(gen_read_words((t / "none").c_str(), &count), nullptr);
}

TEST(GenReaders, AppendAndCopyToStream) {
  TestTempDir t;
  const std::string f = t / "log";
  EXPECT_EQ(gen_file_appendf(f.c_str(), "%s=%d\n", "a", 1), 0);
  EXPECT_EQ(gen_file_appendf(f.c_str(), "%s=%d\n", "b", 2), 0);
  EXPECT_EQ(read_file(f), "a=1\nb=2\n");
  // The file is created when missing, but its directory is not.
  EXPECT_EQ(gen_file_appendf((t / "none/x").c_str(), "x"), -1);

  std::string big(20000, 'r');
  write_file(t / "src", big);
  FILE *out = gen_fopen((t / "out").c_str(), "wb");
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(gen_copy_file_to_stream((t / "src").c_str(), out), 0);
  EXPECT_EQ(gen_copy_file_to_stream_text(f.c_str(), out), 0);
  // A failed copy must add nothing, which the final comparison of the whole output confirms.
  EXPECT_EQ(gen_copy_file_to_stream((t / "none").c_str(), out), -1);
  std::fclose(out);
  EXPECT_EQ(read_file(t / "out"), big + "a=1\nb=2\n");
}
