// The Blackfin CRC agents are encoded by hand and no emulator for the core
// is at hand, so this test decodes their units itself: every unit must be
// one of the few instruction forms the agents use, and running the decoded
// program over random blocks must give the library's CRC while reading the
// block only in 16-bit units, in the byte order of its form.
#include "services/flash/str/crc32.h"
#include "services/flash/str/flash_agents.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kTable = 0xFF800000;  // where the table sits for the run
constexpr uint32_t kBlock = 0x20000000;  // where the block sits

struct Load {
  uint32_t address;
  unsigned bits;
};

// The core's state and the memory the agent sees: its table and one block.
struct Machine {
  uint32_t r[8] = {};
  uint32_t p[8] = {};
  bool cc = false;
  bool big_endian = false;
  std::vector<uint8_t> block;
  std::vector<Load> block_loads;
  std::string error;

  uint32_t load(uint32_t address, unsigned bits) {
    if (address >= kTable && address < kTable + 4 * CRC32_TABLE_ENTRIES && bits == 32 && address % 4 == 0)
      return crc32_table()[(address - kTable) / 4];
    const uint32_t bytes = bits / 8;
    if (address < kBlock || address - kBlock + bytes > block.size()) {
      error = "load outside the table and the block";
      return 0;
    }
    block_loads.push_back({address, bits});
    uint32_t v = 0;
    for (uint32_t i = 0; i < bytes; ++i) {
      const uint32_t byte = block[address - kBlock + i];
      v |= byte << (big_endian ? 8 * (bytes - 1 - i) : 8 * i);
    }
    return v;
  }
};

int32_t sign_extend(uint32_t v, unsigned bits) { return int32_t(v << (32 - bits)) >> (32 - bits); }

// Runs one unit at index pc; answers the next index, or -1 for a unit that
// is none of the agents' forms.
int step(Machine &m, const uint16_t *units, int pc) {
  const uint16_t u = units[pc];
  const unsigned lo3 = u & 7, mid3 = (u >> 3) & 7;
  if (u == 0x0000) return pc + 1;  // NOP
  if ((u & 0xF800) == 0x0800) {    // CCflag: I opc G y x; only "CC = Preg == imm"
    const bool imm = (u >> 10) & 1, preg = (u >> 6) & 1;
    const unsigned opc = (u >> 7) & 7;
    if (!imm || !preg || opc != 0) return -1;
    m.cc = m.p[lo3] == uint32_t(sign_extend(mid3, 3));
    return pc + 1;
  }
  if ((u & 0xF000) == 0x1000) {  // BRCC: T B off10
    const bool t = (u >> 11) & 1;
    return m.cc == t ? pc + sign_extend(u & 0x3FF, 10) : pc + 1;
  }
  if ((u & 0xF000) == 0x2000) return pc + sign_extend(u & 0xFFF, 12);  // UJUMP
  if ((u & 0xF000) == 0x3000) {                                        // REGMV gd gs dst src
    const unsigned gd = (u >> 9) & 7, gs = (u >> 6) & 7;
    if (gs != 0 || gd > 1) return -1;
    (gd == 0 ? m.r : m.p)[mid3] = m.r[lo3];
    return pc + 1;
  }
  if ((u & 0xF800) == 0x4800) {  // LOGI2op: opc imm5 dst; only the shifts
    const unsigned opc = (u >> 8) & 7, imm = (u >> 3) & 31;
    if (opc == 6)
      m.r[lo3] >>= imm;
    else if (opc == 7)
      m.r[lo3] <<= imm;
    else
      return -1;
    return pc + 1;
  }
  if ((u & 0xF000) == 0x5000) {  // COMP3op: opc dst src1 src0
    const unsigned opc = (u >> 9) & 7, dst = (u >> 6) & 7, src1 = mid3, src0 = lo3;
    if (opc == 4)
      m.r[dst] = m.r[src0] ^ m.r[src1];
    else if (opc == 5)
      m.p[dst] = m.p[src0] + m.p[src1];
    else
      return -1;
    return pc + 1;
  }
  if ((u & 0xF800) == 0x6800) {  // COMPI2opP: op imm7 dst; only "Preg += imm"
    if (((u >> 10) & 1) != 1) return -1;
    m.p[lo3] += uint32_t(sign_extend((u >> 3) & 0x7F, 7));
    return pc + 1;
  }
  if ((u & 0xF000) == 0x9000) {  // LDST: sz W aop Z ptr reg; only zero-extending loads
    const unsigned sz = (u >> 10) & 3, aop = (u >> 7) & 3;
    const bool write = (u >> 9) & 1, sign = (u >> 6) & 1;
    if (write || sign || sz == 3 || (aop != 0 && aop != 2)) return -1;
    const unsigned bits = sz == 0 ? 32 : sz == 1 ? 16 : 8;
    m.r[lo3] = m.load(m.p[mid3], bits);
    if (aop == 0) m.p[mid3] += bits / 8;  // post-increment
    return pc + 1;
  }
  return -1;
}

struct Form {
  const char *name;
  const uint16_t *units;
  uint32_t bytes;
  bool big_endian;
};

const Form kForms[] = {
    {"little-endian", crc_agent_blackfin_le, CRC_AGENT_BLACKFIN_LE_BYTES, false},
    {"big-endian", crc_agent_blackfin_be, CRC_AGENT_BLACKFIN_BE_BYTES, true},
};

TEST(BlackfinCrcAgent, DecodedFormsFeedEveryHalfWordInMemoryOrder) {
  std::mt19937 rng(19);
  for (const Form &f : kForms) {
    const int last = int(f.bytes / 2) - 1;  // the breakpoint's unit
    for (uint32_t length : {0u, 2u, 6u, 2050u, 4096u}) {
      SCOPED_TRACE(std::string(f.name) + " length " + std::to_string(length));
      Machine m;
      m.big_endian = f.big_endian;
      m.block.resize(length);
      for (auto &b : m.block) b = uint8_t(rng());
      m.p[1] = kTable;
      m.p[0] = kBlock;
      m.p[3] = length / 2;
      m.r[3] = 0xFFFFFFFF;
      int pc = 0;
      for (uint32_t steps = 0; pc != last && steps < 64 * (length + 1); ++steps) {
        const int next = step(m, f.units, pc);
        ASSERT_GE(next, 0) << "unit " << pc << " 0x" << std::hex << f.units[pc] << " is none of the agent's forms";
        ASSERT_TRUE(m.error.empty()) << m.error << " at unit " << pc;
        ASSERT_LE(next, last) << "jump behind the agent from unit " << pc;
        pc = next;
      }
      ASSERT_EQ(pc, last) << "the agent did not reach its last unit";
      EXPECT_EQ(m.r[3], crc32_update(0xFFFFFFFFu, m.block.data(), int32_t(length)));
      ASSERT_EQ(m.block_loads.size(), length / 2);
      for (size_t i = 0; i < m.block_loads.size(); ++i) {
        EXPECT_EQ(m.block_loads[i].bits, 16u) << "load " << i;
        EXPECT_EQ(m.block_loads[i].address, kBlock + 2 * i) << "load " << i;
      }
    }
  }
}

TEST(BlackfinCrcAgent, FormsDifferInTwoUnits) {
  ASSERT_EQ(CRC_AGENT_BLACKFIN_LE_BYTES, CRC_AGENT_BLACKFIN_BE_BYTES);
  int differ = 0;
  for (uint32_t i = 0; i < CRC_AGENT_BLACKFIN_LE_BYTES / 2; ++i)
    differ += crc_agent_blackfin_le[i] != crc_agent_blackfin_be[i];
  EXPECT_EQ(differ, 2);
}

}  // namespace
