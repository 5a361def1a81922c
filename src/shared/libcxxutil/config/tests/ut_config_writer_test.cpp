// The configuration writer and the tree copies on files that nest blocks
// deeply: what a deep tree costs to write (counted in bytes allocated) and
// that copying one needs no stack in proportion to its depth.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "shared/gen_mem.h"
#include "shared/libcxxutil/config/tests/config_test_support.h"
#include "shared/libcxxutil/config/ut_config_reader.h"
#include "shared/tests/owned_string.h"

namespace {

// Counts the bytes asked of the allocation hooks while it is alive and
// puts the hooks back when it ends.
class AllocationCount {
 public:
  AllocationCount() : saved_alloc_(gen_alloc_hook), saved_realloc_(gen_realloc_hook) {
    bytes_ = 0;
    gen_alloc_hook = [](size_t count, size_t size) {
      bytes_ += count * size;
      return gen_calloc(count, size);
    };
    gen_realloc_hook = [](void *p, int64_t size) {
      if (size > 0) bytes_ += static_cast<size_t>(size);
      return gen_realloc(p, size);
    };
  }
  ~AllocationCount() {
    gen_alloc_hook = saved_alloc_;
    gen_realloc_hook = saved_realloc_;
  }
  AllocationCount(const AllocationCount &) = delete;
  AllocationCount &operator=(const AllocationCount &) = delete;
  static size_t bytes() { return bytes_; }

 private:
  static size_t bytes_;
  GenAllocHook saved_alloc_;
  GenReallocHook saved_realloc_;
};
size_t AllocationCount::bytes_ = 0;

std::string repeated(const std::string &piece, int times) {
  std::string out;
  out.reserve(piece.size() * static_cast<size_t>(times));
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// Generated files that nest blocks `depth` levels deep.
struct DeepShape {
  const char *name;
  std::string (*text)(int depth);
  // What the dotted writer gives for it.
  std::string (*dotted)(int depth);
};

const DeepShape kDeepShapes[] = {
    {"named blocks with one attribute at the bottom",
     [](int d) { return repeated("a {\n", d) + "x = 1\n" + repeated("}\n", d); },
     [](int d) { return repeated("a.", d) + "x=1\n"; }},
    {"unnamed blocks, nothing to write", [](int d) { return repeated("{\n", d) + repeated("}\n", d); },
     [](int) { return std::string(); }},
    {"a block holding a dotted name",
     [](int d) { return "top {\n" + repeated("b.", d - 1) + "y = \"v\"\n}\n"; },
     [](int d) { return "top." + repeated("b.", d - 1) + "y=\"v\"\n"; }},
};

class ConfigWriterTest : public ConfigTest {
 protected:
  std::unique_ptr<UTConfigReader> read(const std::string &text) {
    std::unique_ptr<UTConfigReader> reader(new UTConfigReader("test", nullptr, false));
    EXPECT_TRUE(ut_config_read_file(reader.get(), file("deep.cfg", text).c_str())) << allMessages();
    return reader;
  }
};

// Writing keeps one path (or one indentation) that grows and shrinks with
// the walk: a tree 10,000 levels deep used to hold every ancestor's full
// path at once, hundreds of megabytes for a file of a few tens of KB.
TEST_F(ConfigWriterTest, DeepTreesAreWrittenInMemoryInProportionToTheirDepth) {
  for (const DeepShape &shape : kDeepShapes) {
    for (int depth : {1000, 8000}) {
      SCOPED_TRACE(std::string(shape.name) + ", depth " + std::to_string(depth));
      std::unique_ptr<UTConfigReader> reader = read(shape.text(depth));
      for (bool dotted : {true, false}) {
        // Block style indents every line by its depth, so its text grows
        // with the square of the depth; it is written for the smaller tree.
        if (!dotted && depth > 1000) continue;
        char *buf = nullptr;
        size_t size = 0;
        FILE *f = open_memstream(&buf, &size);
        ASSERT_NE(f, nullptr);
        size_t bytes;
        {
          AllocationCount count;
          ut_config_write(reader.get(), f, nullptr, dotted, nullptr);
          bytes = AllocationCount::bytes();
        }
        std::fclose(f);
        std::string out(buf, size);
        std::free(buf);
        EXPECT_LE(bytes, 64u * static_cast<size_t>(depth) + 4096) << (dotted ? "dotted" : "block");
        if (dotted) EXPECT_EQ(out, shape.dotted(depth));
        else EXPECT_EQ(static_cast<int>(std::count(out.begin(), out.end(), '{')), depth);
      }
    }
  }
}

int depth_of(UTConfigNode *n) {
  int depth = 0;
  for (; n->_first_child; n = n->_first_child) ++depth;
  return depth;
}

UTConfigNode *deepest(UTConfigNode *n) {
  while (n->_first_child) n = n->_first_child;
  return n;
}

// A file of a few hundred KB nests 300,000 blocks; a copy that recursed
// per level would overflow the stack.
TEST_F(ConfigWriterTest, DeepTreesAreCopiedWithoutRecursion) {
  constexpr int kDepth = 300000;
  // Lines of 100 braces each stay well inside the reader's line bound.
  const std::string open_line = repeated("{", 100) + "\n", close_line = repeated("}", 100) + "\n";
  std::unique_ptr<UTConfigReader> reader =
      read(repeated(open_line, kDepth / 100) + "x = 1\n" + repeated(close_line, kDepth / 100));
  ASSERT_EQ(depth_of(reader.get()), kDepth);

  std::unique_ptr<UTConfigNode> clone(ut_config_clone(reader.get()));
  EXPECT_EQ(depth_of(clone.get()), kDepth);
  EXPECT_EQ(ut_config_get_int32(deepest(clone.get()), "x", 0), 1);

  UTConfigNode top("top");
  UTConfigNode *copy = ut_config_copy_child(&top, reader->_first_child, true, "c");
  EXPECT_EQ(depth_of(copy), kDepth - 1);
  EXPECT_EQ(ut_config_get_int32(deepest(copy), "x", 0), 1);
}

// A clone of a reader's root is a plain node: asked for the full name of a
// node beneath it (as every required-attribute warning does), it has no
// list of files read to look at.
TEST_F(ConfigWriterTest, CloneOfAReaderRootIsAPlainNode) {
  std::unique_ptr<UTConfigReader> reader = read("a { b { y = 2 } }\n");
  std::unique_ptr<UTConfigNode> clone(ut_config_clone(reader.get()));
  EXPECT_EQ(clone->_flags & UT_CONFIG_READER_ROOT, 0);
  UTConfigNode *b = ut_config_find_child2(clone.get(), "a", "b");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(ut_config_get_required_int32(b, "x", 7), 7);
  EXPECT_EQ(allMessages(), "\".a.b\": is missing required int32 attribute \"x\"|");
  // The reader's own tree still names its file.
  EXPECT_EQ(take_owned(ut_config_full_name(ut_config_find_child2(reader.get(), "a", "b"), true)),
            dir_ / "deep.cfg" + ":a.b");
}

}  // namespace
