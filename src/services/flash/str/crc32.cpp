#include "services/flash/str/crc32.h"

#include <cstddef>
#include <cstring>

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

// Folding with carry-less multiplication: four 128-bit lanes are folded 64
// bytes at a time, then into one lane, then reduced to 32 bits (Barrett).
// The constants are x^(k) mod P in the bit-reflected domain for the fold
// distances 512+32/512-32, 128+32/128-32, 64 and the Barrett pair (P', mu).
alignas(16) const uint64_t kFold4[2] = {0x0154442bd4ull, 0x01c6e41596ull};
alignas(16) const uint64_t kFold1[2] = {0x01751997d0ull, 0x00ccaa009eull};
alignas(16) const uint64_t kFold64[2] = {0x0163cd6124ull, 0};
alignas(16) const uint64_t kBarrett[2] = {0x01db710641ull, 0x01f7011641ull};

// Needs len >= 64 and a multiple of 16.
__attribute__((target("pclmul,sse4.1"))) uint32_t fold_clmul(uint32_t crc, const uint8_t *buf, size_t len) {
  __m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(buf + 0x00));
  __m128i x2 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(buf + 0x10));
  __m128i x3 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(buf + 0x20));
  __m128i x4 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(buf + 0x30));
  x1 = _mm_xor_si128(x1, _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i k = _mm_load_si128(reinterpret_cast<const __m128i *>(kFold4));
  buf += 64;
  len -= 64;

  while (len >= 64) {
    __m128i l1 = _mm_clmulepi64_si128(x1, k, 0x00);
    __m128i l2 = _mm_clmulepi64_si128(x2, k, 0x00);
    __m128i l3 = _mm_clmulepi64_si128(x3, k, 0x00);
    __m128i l4 = _mm_clmulepi64_si128(x4, k, 0x00);
    x1 = _mm_clmulepi64_si128(x1, k, 0x11);
    x2 = _mm_clmulepi64_si128(x2, k, 0x11);
    x3 = _mm_clmulepi64_si128(x3, k, 0x11);
    x4 = _mm_clmulepi64_si128(x4, k, 0x11);
    x1 = _mm_xor_si128(_mm_xor_si128(x1, l1), _mm_loadu_si128(reinterpret_cast<const __m128i *>(buf + 0x00)));
    x2 = _mm_xor_si128(_mm_xor_si128(x2, l2), _mm_loadu_si128(reinterpret_cast<const __m128i *>(buf + 0x10)));
    x3 = _mm_xor_si128(_mm_xor_si128(x3, l3), _mm_loadu_si128(reinterpret_cast<const __m128i *>(buf + 0x20)));
    x4 = _mm_xor_si128(_mm_xor_si128(x4, l4), _mm_loadu_si128(reinterpret_cast<const __m128i *>(buf + 0x30)));
    buf += 64;
    len -= 64;
  }

  k = _mm_load_si128(reinterpret_cast<const __m128i *>(kFold1));
  const __m128i *rest[3] = {&x2, &x3, &x4};
  for (const __m128i *next : rest) {
    __m128i lo = _mm_clmulepi64_si128(x1, k, 0x00);
    x1 = _mm_clmulepi64_si128(x1, k, 0x11);
    x1 = _mm_xor_si128(_mm_xor_si128(x1, *next), lo);
  }
  while (len >= 16) {
    __m128i lo = _mm_clmulepi64_si128(x1, k, 0x00);
    x1 = _mm_clmulepi64_si128(x1, k, 0x11);
    x1 = _mm_xor_si128(_mm_xor_si128(x1, _mm_loadu_si128(reinterpret_cast<const __m128i *>(buf))), lo);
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

bool cpu_has_clmul() {
  static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  return has;
}

// Below this the set-up of the folding costs more than it saves.
constexpr size_t kClmulMinimum = 128;

#endif

}  // namespace

void crc32_build_table() {}

const uint32_t *crc32_table() { return kTables.t[0]; }

uint32_t crc32_update(uint32_t crc, const void *bytes, int32_t length) {
  if (length <= 0 || bytes == nullptr) return crc;
  const uint8_t *p = static_cast<const uint8_t *>(bytes);
  size_t n = static_cast<size_t>(length);
#ifdef CRC32_HAVE_CLMUL
  if (n >= kClmulMinimum && cpu_has_clmul()) {
    size_t folded = n & ~size_t(15);
    crc = fold_clmul(crc, p, folded);
    p += folded;
    n -= folded;
  }
#endif
  return update_slice8(crc, p, n);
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
