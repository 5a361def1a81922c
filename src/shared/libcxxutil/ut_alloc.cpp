// The operators are the standard replaceable forms. A program linking this
// layer replaces its operators as a whole (the C++ runtime's own allocations
// then come here too, which keeps every new matched with its delete). The
// shared object keeps them to itself at its link step, so a host that loads
// it keeps its own operators. They share this file with the exit-time
// registry so that a program that links either links both: an archive member
// holding only replaceable operators is skipped by a link in which another
// library (a sanitizer runtime, say) already defines them.
#include "shared/libcxxutil/ut_alloc.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <new>

#include "shared/gen_log.h"
#include "shared/gen_mem.h"

namespace {

// What the allocate hook's blocks are aligned to; stricter requests are
// placed inside a larger block that remembers where it began.
constexpr size_t kHookAlignment = alignof(std::max_align_t);

// Objects never see null: the default hook ends the program itself when
// memory runs out, and a replacement hook that answers null anyway must not
// let the compiler's non-null assumption about new be broken.
void *allocate(size_t size) {
  void *p = gen_alloc_hook(1, size ? size : 1);
  if (!p) std::abort();
  return p;
}

void release(void *p) { gen_free_hook(p); }

void *allocate_aligned(size_t size, std::align_val_t al) {
  size_t align = static_cast<size_t>(al);
  if (align <= kHookAlignment) return allocate(size);
  size_t extra = align - 1 + sizeof(void *);
  if (size > SIZE_MAX - extra) {
    gen_out_of_memory(size);
    std::abort();
  }
  char *raw = static_cast<char *>(allocate(size + extra));
  uintptr_t at = (reinterpret_cast<uintptr_t>(raw) + extra) & ~static_cast<uintptr_t>(align - 1);
  char *block = reinterpret_cast<char *>(at);
  reinterpret_cast<void **>(block)[-1] = raw;
  return block;
}

void release_aligned(void *p, std::align_val_t al) {
  if (static_cast<size_t>(al) <= kHookAlignment) {
    release(p);
    return;
  }
  if (p) release(static_cast<void **>(p)[-1]);
}

constexpr char kChannel[] = "deleteable";
constexpr char kCalled[] = "zap_them: called";
constexpr char kReturningEarly[] = "zap_them: returning early";
constexpr char kReturning[] = "zap_them: returning";

// A multimap keeps equal keys in insertion order, which is the order the
// objects of one priority must die in.
typedef std::multimap<float, DeleteAble *> Registry;

Registry *g_registry = nullptr;
bool g_handler_installed = false;
bool g_zapped = false;

void zap_at_exit() { zap_them(); }

}  // namespace

void *operator new(size_t size) { return allocate(size); }
void *operator new[](size_t size) { return allocate(size); }
void *operator new(size_t size, const std::nothrow_t &) noexcept { return allocate(size); }
void *operator new[](size_t size, const std::nothrow_t &) noexcept { return allocate(size); }

void *operator new(size_t size, std::align_val_t al) { return allocate_aligned(size, al); }
void *operator new[](size_t size, std::align_val_t al) { return allocate_aligned(size, al); }
void *operator new(size_t size, std::align_val_t al, const std::nothrow_t &) noexcept {
  return allocate_aligned(size, al);
}
void *operator new[](size_t size, std::align_val_t al, const std::nothrow_t &) noexcept {
  return allocate_aligned(size, al);
}

void operator delete(void *p) noexcept { release(p); }
void operator delete[](void *p) noexcept { release(p); }
void operator delete(void *p, size_t) noexcept { release(p); }
void operator delete[](void *p, size_t) noexcept { release(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { release(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { release(p); }

void operator delete(void *p, std::align_val_t al) noexcept { release_aligned(p, al); }
void operator delete[](void *p, std::align_val_t al) noexcept { release_aligned(p, al); }
void operator delete(void *p, size_t, std::align_val_t al) noexcept { release_aligned(p, al); }
void operator delete[](void *p, size_t, std::align_val_t al) noexcept { release_aligned(p, al); }
void operator delete(void *p, std::align_val_t al, const std::nothrow_t &) noexcept { release_aligned(p, al); }
void operator delete[](void *p, std::align_val_t al, const std::nothrow_t &) noexcept { release_aligned(p, al); }

void registerDeleteAble(DeleteAble *object, float priority) {
  if (g_zapped) return;
  if (!g_handler_installed) {
    g_handler_installed = true;
    std::atexit(zap_at_exit);
  }
  if (!g_registry) g_registry = new Registry;
  g_registry->emplace(priority, object);
}

void zap_them() {
  gen_log_string(kChannel, kCalled);
  if (!g_registry) {
    gen_log_string(kChannel, kReturningEarly);
    return;
  }
  // Detach first: a destructor that registers again must not touch the
  // registry being walked.
  Registry *registry = g_registry;
  g_registry = nullptr;
  g_zapped = true;
  for (auto &entry : *registry) delete entry.second;
  delete registry;
  gen_log_string(kChannel, kReturning);
}
