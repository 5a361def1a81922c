// What the processor and the operating system together let this process
// use, for code that picks a faster path at run time (the CRC folds).
#pragma once

struct PlatCpuFeatures {
  // 64-bit carry-less multiply on 128-bit registers, with SSE4.1.
  bool clmul128;
  // Carry-less multiply on 256-bit registers (VPCLMULQDQ with AVX2), and an
  // operating system that saves the upper halves of those registers.
  bool clmul256;
};

// Asks the processor once (CPUID, and XGETBV for the registers the
// operating system saves); every later call answers the first result.
const PlatCpuFeatures &plat_cpu_features();
