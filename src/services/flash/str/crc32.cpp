#include "services/flash/str/crc32.h"

#include <cstddef>
#include <cstring>

#include "shared/platform/plat_cpu.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define CRC32_HAVE_CLMUL 1
#endif




namespace {

constexpr uint32_t kPolynomial = 0xEDB88320u;

// Eight tables for slicing-by-8: table 0 is the classic byte table, table k
// advances a byte that lies k positions further ahead.
struct SliceTables {
  uint32_t t[8][256];
};

constexpr SliceTables make_slice_tables() {
  SliceTables s{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1u) ? (c >> 1) ^ kPolynomial : c >> 1;
    s.t[0][i] = c;
  }
  for (int k = 1; k < 8; ++k)
    for (int i = 0; i < 256; ++i) s.t[k][i] = (s.t[k - 1][i] >> 8) ^ s.t[0][s.t[k - 1][i] & 0xFFu];
  return s;
}

constexpr SliceTables kTables = make_slice_tables();

uint32_t update_bytewise(uint32_t crc, const uint8_t *p, size_t n) {
  while (n--) crc = (crc >> 8) ^ kTables.t[0][(crc ^ *p++) & 0xFFu];
  return crc;
}

inline uint32_t load_le32(const uint8_t *p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint32_t update_slice8(uint32_t crc, const uint8_t *p, size_t n) {
  while (n >= 8) {
    uint32_t lo = load_le32(p) ^ crc;
    uint32_t hi = load_le32(p + 4);
    crc = kTables.t[7][lo & 0xFF] ^ kTables.t[6][(lo >> 8) & 0xFF] ^ kTables.t[5][(lo >> 16) & 0xFF] ^
          kTables.t[4][lo >> 24] ^ kTables.t[3][hi & 0xFF] ^ kTables.t[2][(hi >> 8) & 0xFF] ^
          kTables.t[1][(hi >> 16) & 0xFF] ^ kTables.t[0][hi >> 24];
    p += 8;
    n -= 8;
  }
  return update_bytewise(crc, p, n);
}

#ifdef CRC32_HAVE_CLMUL

// Folding with carry-less multiplication: the data is kept in lanes of 128
// bits, and a lane is moved d bits further along the message by multiplying
// its two 64-bit halves by x^(d+32) and x^(d-32) mod P (bit-reflected, one
// bit up, as the multiply of reflected operands needs). Lanes are folded
// into one, and the last 128 bits are reduced to 32 (Barrett).
constexpr uint64_t fold_constant(int exponent) {
  uint64_t r = 1;  // x^exponent mod P, P = x^32 + 0x04C11DB7 in normal form
  for (int i = 0; i < exponent; ++i) {
    r <<= 1;
    if (r & 0x100000000ull) r ^= 0x104C11DB7ull;
  }
  uint64_t reflected = 0;
  for (int bit = 0; bit < 32; ++bit)
    if (r >> bit & 1) reflected |= 1ull << (31 - bit);
  return reflected << 1;
}

// Fold distances: 1024 bits (four 256-bit registers), 512 bits (four
// 128-bit registers), 128 bits (one register), and the 64 bits of the
// 128-to-64 step; then the Barrett pair (P', mu).
alignas(16) constexpr uint64_t kFold8[2] = {fold_constant(1024 + 32), fold_constant(1024 - 32)};
alignas(16) constexpr uint64_t kFold4[2] = {fold_constant(512 + 32), fold_constant(512 - 32)};
alignas(16) constexpr uint64_t kFold1[2] = {fold_constant(128 + 32), fold_constant(128 - 32)};
alignas(16) constexpr uint64_t kFold64[2] = {fold_constant(64), 0};
alignas(16) constexpr uint64_t kBarrett[2] = {0x01db710641ull, 0x01f7011641ull};
static_assert(kFold4[0] == 0x0154442bd4ull && kFold4[1] == 0x01c6e41596ull && kFold1[0] == 0x01751997d0ull &&
                  kFold1[1] == 0x00ccaa009eull && kFold64[0] == 0x0163cd6124ull,
              "the fold constants of the 128-bit path");

#define CRC32_TARGET_128 __attribute__((target("pclmul,sse4.1")))
#define CRC32_TARGET_256 __attribute__((target("pclmul,sse4.1,avx2,vpclmulqdq")))

CRC32_TARGET_128 inline __m128i load128(const uint8_t *p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}

// One lane moved along by the distance of k, then the data it lands on.
CRC32_TARGET_128 inline __m128i fold128(__m128i x, __m128i k, __m128i data) {
  const __m128i lo = _mm_clmulepi64_si128(x, k, 0x00);
  const __m128i hi = _mm_clmulepi64_si128(x, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(hi, lo), data);
}

// Four lanes that hold the 64 bytes in front of buf, then len more bytes (a
// multiple of 16): folded 64 bytes at a time, into one lane, and reduced.
CRC32_TARGET_128 inline uint32_t fold_four_lanes(__m128i x1, __m128i x2, __m128i x3, __m128i x4, const uint8_t *buf,
                                                 size_t len) {
  __m128i k = _mm_load_si128(reinterpret_cast<const __m128i *>(kFold4));
  while (len >= 64) {
    x1 = fold128(x1, k, load128(buf + 0x00));
    x2 = fold128(x2, k, load128(buf + 0x10));
    x3 = fold128(x3, k, load128(buf + 0x20));
    x4 = fold128(x4, k, load128(buf + 0x30));
    buf += 64;
    len -= 64;
  }

  k = _mm_load_si128(reinterpret_cast<const __m128i *>(kFold1));
  x1 = fold128(x1, k, x2);
  x1 = fold128(x1, k, x3);
  x1 = fold128(x1, k, x4);
  while (len >= 16) {
    x1 = fold128(x1, k, load128(buf));
    buf += 16;
    len -= 16;
  }

  // 128 -> 64 bits.
  const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
  __m128i t = _mm_clmulepi64_si128(x1, k, 0x10);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), t);
  k = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(kFold64));
  t = _mm_srli_si128(x1, 4);
  x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), k, 0x00), t);

  // Barrett reduction to 32 bits.
  k = _mm_load_si128(reinterpret_cast<const __m128i *>(kBarrett));
  t = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), k, 0x10);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), k, 0x00);
  x1 = _mm_xor_si128(x1, t);
  return static_cast<uint32_t>(_mm_extract_epi32(x1, 1));
}

// Needs len >= 64 and a multiple of 16.
CRC32_TARGET_128 uint32_t fold_clmul128(uint32_t crc, const uint8_t *buf, size_t len) {
  const __m128i x1 = _mm_xor_si128(load128(buf), _mm_cvtsi32_si128(static_cast<int>(crc)));
  return fold_four_lanes(x1, load128(buf + 0x10), load128(buf + 0x20), load128(buf + 0x30), buf + 64, len - 64);
}

CRC32_TARGET_256 inline __m256i load256(const uint8_t *p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
}

// fold128 on both lanes of a 256-bit register at once.
CRC32_TARGET_256 inline __m256i fold256(__m256i x, __m256i k, __m256i data) {
  const __m256i lo = _mm256_clmulepi64_epi128(x, k, 0x00);
  const __m256i hi = _mm256_clmulepi64_epi128(x, k, 0x11);
  return _mm256_xor_si256(_mm256_xor_si256(hi, lo), data);
}

CRC32_TARGET_256 inline __m256i broadcast_constant(const uint64_t k[2]) {
  return _mm256_set_epi64x(static_cast<long long>(k[1]), static_cast<long long>(k[0]), static_cast<long long>(k[1]),
                           static_cast<long long>(k[0]));
}

// Asks for the cache lines this far ahead: the hardware's own prefetcher
// alone leaves the fold waiting for memory on buffers beyond the caches
// (about three quarters of the read rate, against nine tenths with it).
constexpr uintptr_t kPrefetchAhead = 1024;

// A hint only: it never faults, so an address behind the buffer is harmless,
// and it is formed as a number because the pointer would lie outside it.
CRC32_TARGET_256 inline void prefetch(uintptr_t address) {
  _mm_prefetch(reinterpret_cast<const char *>(address), _MM_HINT_T0);
}

// Needs len >= 128 and a multiple of 16. Four 256-bit registers hold eight
// lanes and fold 128 bytes per step; at the end the first two registers are
// folded onto the last two, whose four lanes the 128-bit path finishes.
CRC32_TARGET_256 uint32_t fold_clmul256(uint32_t crc, const uint8_t *buf, size_t len) {
  __m256i x1 = _mm256_xor_si256(load256(buf), _mm256_set_epi32(0, 0, 0, 0, 0, 0, 0, static_cast<int>(crc)));
  __m256i x2 = load256(buf + 0x20);
  __m256i x3 = load256(buf + 0x40);
  __m256i x4 = load256(buf + 0x60);
  buf += 128;
  len -= 128;

  const __m256i k8 = broadcast_constant(kFold8);
  while (len >= 128) {
    prefetch(reinterpret_cast<uintptr_t>(buf) + kPrefetchAhead);
    prefetch(reinterpret_cast<uintptr_t>(buf) + kPrefetchAhead + 64);
    x1 = fold256(x1, k8, load256(buf + 0x00));
    x2 = fold256(x2, k8, load256(buf + 0x20));
    x3 = fold256(x3, k8, load256(buf + 0x40));
    x4 = fold256(x4, k8, load256(buf + 0x60));
    buf += 128;
    len -= 128;
  }

  const __m256i k4 = broadcast_constant(kFold4);
  x3 = fold256(x1, k4, x3);
  x4 = fold256(x2, k4, x4);
  return fold_four_lanes(_mm256_castsi256_si128(x3), _mm256_extracti128_si256(x3, 1), _mm256_castsi256_si128(x4),
                         _mm256_extracti128_si256(x4, 1), buf, len);
}

#endif

// The shortest lengths each fold can take, and the length from which the
// 256-bit fold pays for its wider set-up.
constexpr size_t kFold128Least = 64;
constexpr size_t kFold256Least = 128;
constexpr size_t kFold256Worthwhile = 256;

struct Paths {
  bool fold128;
  bool fold256;
};

const Paths &available_paths() {
#ifdef CRC32_HAVE_CLMUL
  static const Paths paths = [] {
    const PlatCpuFeatures &cpu = plat_cpu_features();
    return Paths{cpu.clmul128, cpu.clmul128 && cpu.clmul256};
  }();
#else
  static const Paths paths{false, false};
#endif
  return paths;
}

// The register over n bytes through the widest fold up to the one asked for
// (the two minimums say which folds a length can take), the rest by slicing.
uint32_t update_through(uint32_t crc, const uint8_t *p, size_t n, bool fold128, bool fold256,
                        [[maybe_unused]] size_t minimum128, [[maybe_unused]] size_t minimum256) {
#ifdef CRC32_HAVE_CLMUL
  if (fold256 && n >= minimum256) {
    const size_t folded = n & ~size_t(15);
    crc = fold_clmul256(crc, p, folded);
    p += folded;
    n -= folded;
  } else if (fold128 && n >= minimum128) {
    const size_t folded = n & ~size_t(15);
    crc = fold_clmul128(crc, p, folded);
    p += folded;
    n -= folded;
  }
#else
  (void)fold128;
  (void)fold256;
#endif
  return update_slice8(crc, p, n);
}

}  // namespace

void crc32_build_table() {}

const uint32_t *crc32_table() { return kTables.t[0]; }

uint32_t crc32_update(uint32_t crc, const void *bytes, int32_t length) {
  if (length <= 0 || bytes == nullptr) return crc;
  const Paths &paths = available_paths();
  return update_through(crc, static_cast<const uint8_t *>(bytes), static_cast<size_t>(length), paths.fold128,
                        paths.fold256, kFold128Least, kFold256Worthwhile);
}

bool crc32_path_available(Crc32Path path) {
  switch (path) {
    case CRC32_PATH_SLICE8: return true;
    case CRC32_PATH_FOLD128: return available_paths().fold128;
    case CRC32_PATH_FOLD256: return available_paths().fold256;
  }
  return false;
}

uint32_t crc32_update_path(Crc32Path path, uint32_t crc, const void *bytes, int32_t length) {
  if (length <= 0 || bytes == nullptr) return crc;
  const Paths &paths = available_paths();
  // A forced path folds every length it can, so that tests reach its edges.
  const bool fold256 = path == CRC32_PATH_FOLD256 && paths.fold256;
  const bool fold128 = path != CRC32_PATH_SLICE8 && paths.fold128;
  return update_through(crc, static_cast<const uint8_t *>(bytes), static_cast<size_t>(length), fold128, fold256,
                        kFold128Least, kFold256Least);
}

uint32_t crc32_buffer(const void *bytes, int32_t length) { return ~crc32_update(0xFFFFFFFFu, bytes, length); }

uint32_t crc32_run(int32_t count, uint8_t value) {
  // One entry is enough: the callers ask for the same erased-block run again
  // and again.
  static bool cached = false;
  static int32_t cached_count = 0;
  static uint8_t cached_value = 0;
  static uint32_t cached_crc = 0;
  if (cached && cached_count == count && cached_value == value) return cached_crc;

  uint8_t chunk[4096];
  std::memset(chunk, value, sizeof chunk);
  uint32_t crc = 0xFFFFFFFFu;
  for (int32_t left = count; left > 0;) {
    int32_t n = left < int32_t(sizeof chunk) ? left : int32_t(sizeof chunk);
    crc = crc32_update(crc, chunk, n);
    left -= n;
  }
  cached = true;
  cached_count = count;
  cached_value = value;
  cached_crc = ~crc;
  return cached_crc;
}

int crc32_self_test() {
  crc32_build_table();
  const uint32_t *table = crc32_table();
  if (table[0] != 0 || table[12] != 0x09B64C2Bu) return 0;
  static const char kText[] = "test string\n";
  if (crc32_buffer(kText, 12) != 0x3472F499u) return 0;
  // Degenerate calls must not fault; their results carry no meaning.
  (void)crc32_buffer("", 0);
  (void)crc32_buffer("", -1);
  (void)crc32_buffer(nullptr, 0);
  return 1;
}
