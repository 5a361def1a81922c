// The flash chip database on the simulated host: the committed sample and
// small databases of a test's own are read, and chips' geometries become
// the bank's erase-block regions at the host.
#include "services/flash/str/chip_database.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "drivertest/sim_host.h"
#include "shared/libcxxutil/config/tests/config_test_support.h"
#include "shared/libcxxutil/config/ut_config_reader.h"

namespace drivertest {
namespace {

using strhost::HostEbr;

// Gives each test an empty global database and a simulated host of its own. Tests load a database,
// look up a chip with chip() and pass the node to GeometryReader, whose result is then read back
// from the host with regions().
class ChipDatabaseTest : public ConfigTest {
 protected:
  void SetUp() override {
    ConfigTest::SetUp();
    // The reader is a global pointer, so an earlier value is put aside here and comes back in
    // TearDown; a test that leaves early through ASSERT is covered as well.
    saved_reader_ = chip_database_reader;
    chip_database_reader = nullptr;
  }
  void TearDown() override {
    // Frees the reader the test loaded last; deleting null does nothing if it loaded none. This
    // must come before the saved pointer is put back, or the saved reader would be the one freed.
    delete chip_database_reader;
    chip_database_reader = saved_reader_;
    ConfigTest::TearDown();
  }
  // Loads a database of the test's own from the user directory only.
  void load(const std::string &text) {
    file("chips.cfg", text);
    ChipDatabaseLoader("chips.cfg", dir_.path().c_str(), (dir_ / "site").c_str(), (dir_ / "defaults").c_str());
  }
  // Searches the database that is current at the time of the call, so a node has to be fetched
  // before a further load if it is to come from the earlier one. The result is null for an unknown
  // name.
  UTConfigNode *chip(const char *name) { return ut_config_find_child2(chip_database_reader, "flash chips", name); }
  // Copies the regions in the order in which the bank's container yields them; expect_regions
  // compares by position and relies on that order.
  std::vector<HostEbr> regions(uint64_t bi) {
    std::vector<HostEbr> out;
    for (auto &entry : host_.bank(bi).regions) out.push_back(entry.second);
    return out;
  }

  SimHost host_;

 private:
  UTConfigReader *saved_reader_ = nullptr;
};

// Compares exactly these six fields. A further field of HostEbr would go unchecked until it is
// added here and to the message in expect_regions.
bool same(const HostEbr &a, const HostEbr &b) {
  return a.offset == b.offset && a.first_block == b.first_block && a.block_count == b.block_count &&
         a.block_size == b.block_size && a.valid == b.valid && a.page_bytes == b.page_bytes;
}

void expect_regions(const std::vector<HostEbr> &got, const std::vector<HostEbr> &want) {
  // Guards the indexing below. ASSERT leaves only this helper, so the calling test carries on
  // after a wrong count.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i)
    EXPECT_TRUE(same(got[i], want[i])) << "region " << i << ": offset " << got[i].offset << " first "
                                       << got[i].first_block << " count " << got[i].block_count << " size "
                                       << got[i].block_size << " valid " << got[i].valid << " page "
                                       << got[i].page_bytes;
}

TEST_F(ChipDatabaseTest, SampleDatabaseDescribesItsChipsToTheHost) {
  // The sample stands in the site directory; the user and defaults
  // directories have none.
  std::string sample_dir = std::string(ZOL_SOURCE_DIR) + "/src/services/flash/str";
  // The null defaults directory must be accepted and simply add nothing.
  ChipDatabaseLoader("chip_database_sample.cfg", (dir_ / "user").c_str(), sample_dir.c_str(), nullptr);
  ASSERT_NE(chip_database_reader, nullptr);
  EXPECT_FALSE(ut_config_had_errors(chip_database_reader));
  for (auto &m : g_messages) ADD_FAILURE() << m;

  // Two 8-bit chips side by side on a 16-bit bank.
  host_.bank(HOST_BI_BOOT).chip_bits = 8;
  // A start value that is neither 0 nor 1 shows whether GeometryReader wrote its answer at all.
  uint8_t ok = 0xAA;
  GeometryReader(chip("SAMPLE_BOTTOM_BOOT"), HOST_BI_BOOT, &ok, 32);
  EXPECT_EQ(ok, 1);
  // Each region starts where the one before ends, in bytes and in block numbers: two blocks of
  // 16384 from offset 32768 end at 65536, and blocks 1 and 2 are followed by block 3. The page
  // size of 32 passed in shows up in three regions, while the second has 256, so the argument only
  // serves as a default.
  expect_regions(regions(HOST_BI_BOOT), {{0, 0, 1, 32768, true, 32},
                                         {32768, 1, 2, 16384, true, 256},
                                         {65536, 3, 1, 65536, true, 32},
                                         {131072, 4, 15, 131072, true, 32}});

  // One chip: the "address" entry follows the first region directly, so
  // the gap before it is one block of no bytes.
  ok = 0;
  GeometryReader(chip("SAMPLE_UNIFORM"), HOST_BI_NONBOOT, &ok, 0);
  EXPECT_EQ(ok, 1);
  // Eight blocks of 8192 bytes end at 0x10000. The empty gap there still uses up block number 8,
  // which is why the last region begins at block 9 although its offset is the same.
  expect_regions(regions(HOST_BI_NONBOOT), {{0, 0, 8, 8192, true, 0},
                                            {0x10000, 8, 1, 0, false, 0},
                                            {0x10000, 9, 3, 65536, false, 0}});
  EXPECT_TRUE(g_messages.empty());
}

TEST_F(ChipDatabaseTest, ChipWithoutGeometryMakesNoHostCall) {
  load("\"flash chips\" { bare { maker = \"x\" } }\n");
  uint8_t ok = 0xAA;
  GeometryReader(chip("bare"), HOST_BI_BOOT, &ok, 0);
  // Without a geometry the answer is left as it was, so a caller has to initialise it before the
  // call.
  EXPECT_EQ(ok, 0xAA);
  EXPECT_TRUE(host_.calls.empty());
}

TEST_F(ChipDatabaseTest, GapsWidthsAndSizeTexts) {
  // The address of "b" is absolute: less the bank base 0x10000000 it becomes offset 0x10000. Entry
  // "a" ends at 0x8000, which leaves a gap of 0x8000 bytes, described as one block that is not
  // valid. In the second chip the lower-case "kb" does not scale the number, so "2kb" counts as 2
  // bytes, whereas "1MB" gives 1048576.
  load("\"flash chips\" {\n"
       "  gap { geometry { a { count = 1; size = 0x8000 }\n"
       "                   b { address = 0x10010000; count = 2; size = \"1MB\" } } }\n"
       "  texts { geometry { a { count = 1; size = \"2kb\" } } }\n"
       "}\n");
  host_.bank(HOST_BI_BOOT).base_address = 0x10000000;
  host_.bank(HOST_BI_BOOT).chip_bits = 0;  // counts as one chip
  uint8_t ok = 0;
  GeometryReader(chip("gap"), HOST_BI_BOOT, &ok, 4);
  EXPECT_EQ(ok, 1);
  expect_regions(regions(HOST_BI_BOOT),
                 {{0, 0, 1, 0x8000, true, 4}, {0x8000, 1, 1, 0x8000, false, 0}, {0x10000, 2, 2, 1048576, true, 4}});
  GeometryReader(chip("texts"), HOST_BI_NONBOOT, &ok, 4);
  expect_regions(regions(HOST_BI_NONBOOT), {{0, 0, 1, 2, true, 4}});
}

TEST_F(ChipDatabaseTest, MalformedGeometrySetsNoRegionAtAll) {
  // In "backwards", entry a ends at 2 * 0x8000 = 0x10000, past the 0x4000 where b wants to start.
  // In "huge", 0x10000 blocks of 64 KB make 2^32 bytes, just more than a 32-bit offset can hold.
  // The first two chips have a good entry before the bad one, so the test also shows that the
  // whole geometry is checked before the host gets a region.
  load("\"flash chips\" {\n"
       "  backwards { geometry { a { count = 2; size = 0x8000 }\n"
       "                         b { address = 0x4000; count = 1; size = 16 } } }\n"
       "  nocount { geometry { a { count = 1; size = 16 }\n"
       "                       b { size = 16 } } }\n"
       "  huge { geometry { a { count = 0x10000; size = \"64KB\" } } }\n"
       "}\n");
  std::string file = dir_ / "chips.cfg";
  struct Case {
    const char *chip;
    std::vector<std::string> messages;
  } cases[] = {
      {"backwards", {"\"" + file + ":flash chips.backwards.geometry.b\": cannot process geometry entries out of order"}},
      {"nocount",
       {"\"" + file + ":flash chips.nocount.geometry.b\": is missing required int32 attribute \"count\"",
        "\"" + file + ":flash chips.nocount.geometry.b\": geometry entry needs a count and a size that are not negative"}},
      {"huge", {"\"" + file + ":flash chips.huge.geometry.a\": geometry entries reach beyond a 32-bit offset"}},
  };
  for (const Case &c : cases) {
    g_messages.clear();
    // The host is shared by the rows, so regions set by one row would otherwise be blamed on the
    // next.
    host_.bank(HOST_BI_BOOT).regions.clear();
    uint8_t ok = 0xAA;
    GeometryReader(chip(c.chip), HOST_BI_BOOT, &ok, 0);
    // The answer is 0 here and not the untouched 0xAA: malformed geometry is refused, unlike a
    // chip that has none.
    EXPECT_EQ(ok, 0) << c.chip;
    EXPECT_TRUE(regions(HOST_BI_BOOT).empty()) << c.chip;
    EXPECT_EQ(g_messages, c.messages) << c.chip;
  }
}

// A broken file is reported by the reader and read up to its error; the
// files of the other directories are still read into the same database.
TEST_F(ChipDatabaseTest, BrokenFileDoesNotStopTheOtherDirectories) {
  struct Case {
    const char *name;
    const char *user, *site, *defaults;  // null: no file in that directory
    std::vector<const char *> chips;
    const char *error_file;  // the directory whose file is reported
  } cases[] = {
      {"broken site file between good ones", "\"flash chips\" { u { count = 1 } }\n",
       "\"flash chips\" { s { count = 2 } }\n  t { count = }\n", "\"flash chips\" { d { count = 3 } }\n",
       {"u", "s", "d"}, "site"},
      {"broken user file first", "\"flash chips\" { u = }\n", nullptr, "\"flash chips\" { d { count = 3 } }\n",
       {"d"}, "user"},
      {"broken defaults file last", nullptr, "\"flash chips\" { s { count = 2 } }\n", "} \n", {"s"}, "defaults"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TestTempDir dirs;
    for (const char *d : {"user", "site", "defaults"}) ASSERT_TRUE(std::filesystem::create_directory(dirs / d));
    const char *texts[] = {c.user, c.site, c.defaults};
    const char *names[] = {"user", "site", "defaults"};
    for (int i = 0; i < 3; ++i) {
      // A null text leaves the directory without a file, which the loader must pass over without a
      // message, since only one message is expected below.
      if (texts[i]) write_file(dirs / names[i] + "/chips.cfg", texts[i]);
    }
    g_messages.clear();
    // Each row leaves a reader behind and a load does not free the earlier one, so the test does
    // it before loading again.
    delete chip_database_reader;
    chip_database_reader = nullptr;
    ChipDatabaseLoader("chips.cfg", (dirs / "user").c_str(), (dirs / "site").c_str(), (dirs / "defaults").c_str());
    ASSERT_NE(chip_database_reader, nullptr);
    // The error mark belongs to the whole database: it stays set although the files of the other
    // directories were read without trouble.
    EXPECT_TRUE(ut_config_had_errors(chip_database_reader));
    for (const char *name : c.chips) {
      UTConfigNode *n = chip(name);
      ASSERT_NE(n, nullptr) << name;
      // The default of -1 makes a chip whose count was lost fail the check.
      EXPECT_GT(ut_config_get_int32(n, "count", -1), 0) << name;
    }
    // Rules out extra entries, such as a half-read "u" from the broken user file. The "t" of the
    // broken site file stands outside "flash chips" and does not count.
    EXPECT_EQ(ut_config_child_count(ut_config_find_child(chip_database_reader, "flash chips"), false),
              static_cast<int>(c.chips.size()));
    ASSERT_EQ(g_messages.size(), 1u);
    std::string reported = "\"" + dirs / c.error_file + "/chips.cfg\", line ";
    // Only the start of the message is compared, up to the word "line"; the line number and the
    // wording that follow are left open.
    EXPECT_EQ(g_messages[0].compare(0, reported.size(), reported), 0) << g_messages[0];
  }
}

// A driver may keep chip nodes of an earlier load: a later load replaces
// the database but leaves the earlier reader and its nodes as they were.
TEST_F(ChipDatabaseTest, LaterLoadKeepsTheNodesOfAnEarlierOne) {
  load("\"flash chips\" { kept { geometry { a { count = 2; size = 16 } } } }\n");
  UTConfigReader *first = chip_database_reader;
  UTConfigNode *kept = chip("kept");
  ASSERT_NE(kept, nullptr);
  load("\"flash chips\" { other { geometry { a { count = 1; size = 8 } } } }\n");
  // The first reader is still alive, so its address cannot have been used again and unequal
  // pointers do mean a new object.
  EXPECT_NE(chip_database_reader, first);
  EXPECT_EQ(chip("kept"), nullptr);
  ASSERT_NE(chip("other"), nullptr);
  uint8_t ok = 0;
  // The node comes from the replaced database, so GeometryReader has to work from the node alone
  // and not through the global reader.
  GeometryReader(kept, HOST_BI_BOOT, &ok, 4);
  EXPECT_EQ(ok, 1);
  expect_regions(regions(HOST_BI_BOOT), {{0, 0, 2, 16, true, 4}});
  EXPECT_TRUE(g_messages.empty());
}

}  // namespace
}  // namespace drivertest
