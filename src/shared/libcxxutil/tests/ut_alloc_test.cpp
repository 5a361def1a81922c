#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "shared/gen_log.h"
#include "shared/gen_mem.h"
#include "shared/genout.h"
#include "shared/libcxxutil/ut_alloc.h"
#include "shared/tests/fresh_process.h"

namespace {

// The last request and release the hooks saw while a case was watched.
struct Seen {
  size_t count, size;
  void *block;
  void *freed;
};
Seen g_seen;

void *watching_alloc(size_t count, size_t size) {
  g_seen.count = count;
  g_seen.size = size;
  void *p = gen_calloc(count, size);
  g_seen.block = p;
  return p;
}

void watching_free(void *p) {
  g_seen.freed = p;
  gen_free(p);
}

struct Watch {
  Watch() {
    g_seen = Seen{};
    gen_alloc_hook = watching_alloc;
    gen_free_hook = watching_free;
  }
  ~Watch() { stop(); }
  void stop() {
    gen_alloc_hook = gen_calloc;
    gen_free_hook = gen_free;
  }
};

// Stands for a hook whose memory has run out: it ends the program.
void *exhausted(size_t count, size_t size) {
  gen_out_of_memory(count * size);
  return nullptr;
}

bool all_zero(const void *p, size_t n) {
  const unsigned char *b = static_cast<const unsigned char *>(p);
  for (size_t i = 0; i < n; ++i)
    if (b[i]) return false;
  return true;
}

}  // namespace

TEST(UtAlloc, EveryFormGoesThroughTheHooksZeroFilledAndAligned) {
  constexpr size_t kSize = 24;
  struct Case {
    const char *name;
    void *(*make)();
    void (*drop)(void *);
    size_t align;
  };
  const Case cases[] = {
      {"new", [] { return operator new(kSize); }, [](void *p) { operator delete(p); }, 16},
      {"new[]", [] { return operator new[](kSize); }, [](void *p) { operator delete[](p); }, 16},
      {"nothrow new", [] { return operator new(kSize, std::nothrow); },
       [](void *p) { operator delete(p, std::nothrow); }, 16},
      {"nothrow new[]", [] { return operator new[](kSize, std::nothrow); },
       [](void *p) { operator delete[](p, std::nothrow); }, 16},
      {"sized delete", [] { return operator new(kSize); }, [](void *p) { operator delete(p, kSize); }, 16},
      {"sized delete[]", [] { return operator new[](kSize); }, [](void *p) { operator delete[](p, kSize); }, 16},
      {"aligned 8", [] { return operator new(kSize, std::align_val_t(8)); },
       [](void *p) { operator delete(p, std::align_val_t(8)); }, 8},
      {"aligned 64", [] { return operator new(kSize, std::align_val_t(64)); },
       [](void *p) { operator delete(p, std::align_val_t(64)); }, 64},
      {"aligned 4096[]", [] { return operator new[](kSize, std::align_val_t(4096)); },
       [](void *p) { operator delete[](p, std::align_val_t(4096)); }, 4096},
      {"aligned nothrow 128", [] { return operator new(kSize, std::align_val_t(128), std::nothrow); },
       [](void *p) { operator delete(p, std::align_val_t(128), std::nothrow); }, 128},
      {"aligned sized 256", [] { return operator new(kSize, std::align_val_t(256)); },
       [](void *p) { operator delete(p, kSize, std::align_val_t(256)); }, 256},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Watch watch;
    void *p = c.make();
    Seen made = g_seen;
    bool zeroed = all_zero(p, kSize);
    c.drop(p);
    Seen dropped = g_seen;
    watch.stop();

    ASSERT_NE(p, nullptr);
    EXPECT_EQ(made.count, 1u);
    EXPECT_GE(made.size, kSize);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % c.align, 0u);
    // The object lies inside the block the hook handed out, and the very
    // block goes back to the free hook.
    EXPECT_GE(static_cast<char *>(p), static_cast<char *>(made.block));
    EXPECT_LE(static_cast<char *>(p) + kSize, static_cast<char *>(made.block) + made.size);
    EXPECT_TRUE(zeroed);
    EXPECT_EQ(dropped.freed, made.block);
  }
}

TEST(UtAlloc, ObjectsStartZeroFilled) {
  struct Plain {
    int a;
    double b;
    char c[12];
  };
  // Fill the heap with garbage first so that a reused block would show.
  for (int i = 0; i < 8; ++i) {
    char *junk = new char[sizeof(Plain)];
    std::memset(junk, 0xAB, sizeof(Plain));
    delete[] junk;
  }
  Plain *p = new Plain;
  EXPECT_TRUE(all_zero(p, sizeof *p));
  delete p;
  Plain *q = new (std::nothrow) Plain;
  EXPECT_TRUE(all_zero(q, sizeof *q));
  delete q;
}

TEST(UtAlloc, EmptyRequestsGetBlocksOfTheirOwn) {
  void *a = operator new(0);
  void *b = operator new[](0);
  EXPECT_NE(a, nullptr);
  EXPECT_NE(b, nullptr);
  EXPECT_NE(a, b);
  operator delete(a);
  operator delete[](b);
  operator delete(nullptr);
  operator delete(nullptr, std::align_val_t(64));
}

// The replacement holds for the whole program, the C++ runtime's own
// allocations included, so a block the runtime makes and inline code frees
// (or the other way round) always meets its own allocator.
TEST(UtAlloc, TheRuntimesOwnAllocationsComeThroughTheHook) {
  Watch watch;
  std::string text(300, 'x');
  Seen made = g_seen;
  watch.stop();
  EXPECT_EQ(made.count, 1u);
  EXPECT_EQ(made.size, 301u);
  EXPECT_EQ(static_cast<void *>(&text[0]), made.block);
}

TEST(UtAllocDeath, ExhaustionEndsTheProgramWithStatusThree) {
  gen_setprogname("tool");
  // The exhausted hook goes in only in the child: the test framework itself
  // allocates around the child.
  EXPECT_EXIT(
      {
        gen_alloc_hook = exhausted;
        (void)operator new(0x30);
      },
      testing::ExitedWithCode(3), "^tool: fatal: Out of memory \\(0x0000000000000030 bytes requested\\)\n$");
  EXPECT_EXIT(
      {
        gen_alloc_hook = exhausted;
        (void)operator new(0x30, std::nothrow);
      },
      testing::ExitedWithCode(3), "Out of memory");
  // An aligned request whose padding would overflow never reaches the hook.
  volatile size_t huge = SIZE_MAX - 8;
  EXPECT_EXIT((void)operator new(huge, std::align_val_t(64)), testing::ExitedWithCode(3),
              "\\(0xFFFFFFFFFFFFFFF7 bytes requested\\)");
}

namespace {

// Writes every string event to standard error, where a death test sees it.
void print_event(const char *name, const void *value, uint32_t type, uint32_t) {
  if (type == LOG_EV_STRING) std::fprintf(stderr, "%s=%s\n", name, static_cast<const char *>(value));
}

void print_log_events() {
  static LogServiceTable table = {};
  table.version = 3;
  table.write_event = print_event;
  HERON_SharedLibraryRegistrationCallbackV2(&table);
}

class Noisy : public DeleteAble {
 public:
  explicit Noisy(const char *name) : _name(name) {}
  ~Noisy() override { std::fprintf(stderr, "%s\n", _name); }

 private:
  const char *_name;
};

int g_deleted;

class Counted : public DeleteAble {
 public:
  ~Counted() override { ++g_deleted; }
};

}  // namespace

// The exit-time deletion runs once per process: these tests run it in a
// fresh run of the program.
TEST(UtDeleteAbleDeath, ExitDeletesInPriorityThenRegistrationOrder) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        print_log_events();
        registerDeleteAble(new Noisy("two"), 2.0f);
        registerDeleteAble(new Noisy("first one"), 1.0f);
        registerDeleteAble(new Noisy("second one"), 1.0f);
        registerDeleteAble(nullptr, 0.5f);
        registerDeleteAble(new Noisy("minus"), -3.0f);
        std::exit(0);
      },
      testing::ExitedWithCode(0),
      "^deleteable=zap_them: called\nminus\nfirst one\nsecond one\ntwo\ndeleteable=zap_them: returning\n$");
}

TEST(UtDeleteAbleDeath, NothingRegisteredLogsNothingAtExit) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        print_log_events();
        std::exit(0);
      },
      testing::ExitedWithCode(0), "^$");
}

TEST(UtDeleteAble, RegistrationAfterTheDeletionIsIgnored) {
  ZOL_IN_FRESH_PROCESS({
    registerDeleteAble(new Counted, 1.0f);
    zap_them();
    EXPECT_EQ(g_deleted, 1);
    // The exit handler will run once more at exit and must find nothing.
    Counted late;
    registerDeleteAble(&late, 1.0f);
    zap_them();
    EXPECT_EQ(g_deleted, 1);
  });
}
