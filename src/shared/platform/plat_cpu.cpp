#include "shared/platform/plat_cpu.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace {

#if defined(__x86_64__) || defined(__i386__)

// CPUID leaf 1, ECX.
constexpr unsigned kPclmul = 1u << 1;
constexpr unsigned kSse41 = 1u << 19;
constexpr unsigned kOsxsave = 1u << 27;
constexpr unsigned kAvx = 1u << 28;
// CPUID leaf 7 sub-leaf 0: EBX and ECX.
constexpr unsigned kAvx2 = 1u << 5;
constexpr unsigned kVpclmulqdq = 1u << 10;
// XCR0: the operating system saves the SSE and the AVX register state.
constexpr unsigned kXmmYmmState = 0x6;

unsigned read_xcr0() {
  unsigned lo, hi;
  __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  return lo;
}

PlatCpuFeatures probe() {
  PlatCpuFeatures f{false, false};
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return f;
  f.clmul128 = (c & kPclmul) && (c & kSse41);
  // Without OSXSAVE, XGETBV itself is not allowed.
  const bool os_saves_ymm = (c & kOsxsave) && (c & kAvx) && (read_xcr0() & kXmmYmmState) == kXmmYmmState;
  if (!f.clmul128 || !os_saves_ymm || __get_cpuid_max(0, nullptr) < 7) return f;
  __cpuid_count(7, 0, a, b, c, d);
  f.clmul256 = (b & kAvx2) && (c & kVpclmulqdq);
  return f;
}

#else

PlatCpuFeatures probe() { return PlatCpuFeatures{false, false}; }

#endif

}  // namespace

const PlatCpuFeatures &plat_cpu_features() {
  static const PlatCpuFeatures features = probe();
  return features;
}
