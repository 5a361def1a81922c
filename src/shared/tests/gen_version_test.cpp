/*
 * Checks the version banner, the other stamp areas, the numbers parsed from the banner and the
 * sequence number read from files. The stamp areas are writable global text, so tests overwrite
 * them directly to imitate a stamped program. Results that the library keeps after the first call
 * need a fresh process, and there the area or file has to be in place before that call. Tests that
 * write in the shared process restore the areas through SavedStamps.
 */
#include "shared/gen_version.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fresh_process.h"
#include "shared/gen_mem.h"
#include "shared/gen_progdir.h"
#include "shared/gen_version_build.h"
#include "test_tempdir.h"

namespace {

// Length of the "@(#)" marker in front of the text of an area.
constexpr size_t kMarkerLen = 4;

// What a stamping tool does to the finished file: the area's text replaced
// and padded with blanks to the full width.
void patch_area(int area, const std::string &text) {
  // Skips the marker so that it survives. The text must not be longer than GEN_STAMP_TEXT_SIZE,
  // since the copy below does not check it.
  char *p = gen_stamp_areas[area].text + kMarkerLen;
  std::memset(p, ' ', GEN_STAMP_TEXT_SIZE);
  std::memcpy(p, text.data(), text.size());
  p[GEN_STAMP_TEXT_SIZE] = '\0';
}

// The text has to fit the width, because the subtraction is unsigned and would wrap to a huge
// count.
std::string padded(const std::string &text) { return text + std::string(GEN_STAMP_TEXT_SIZE - text.size(), ' '); }

std::string text_or_null(const char *s) { return s != nullptr ? s : "<null>"; }

// Puts the stamp areas back as built after a test wrote over them.
class SavedStamps {
 public:
  // Copies the whole table, so a test may change more than one area. The destructor restores it
  // even when a failed assertion leaves the test early.
  SavedStamps() { std::memcpy(saved_, gen_stamp_areas, sizeof saved_); }
  ~SavedStamps() { std::memcpy(gen_stamp_areas, saved_, sizeof saved_); }
  // A copy would write the saved text back a second time, at a moment the test does not expect.
  SavedStamps(const SavedStamps &) = delete;
  SavedStamps &operator=(const SavedStamps &) = delete;

 private:
  GenStampArea saved_[GEN_STAMP_COUNT];
};

}  // namespace

TEST(VersionStamps, AsBuilt) {
  const std::string banner = gen_version_banner();
  // GEN_STAMP_SIZE includes the terminating null, and the blanks that fill the text count towards
  // the length.
  EXPECT_EQ(banner.size(), GEN_STAMP_SIZE - 1);
  EXPECT_EQ(banner.compare(0, 4, "@(#)"), 0);
  EXPECT_EQ(gen_version_string(GEN_STAMP_TEXT), banner.substr(4));
  const std::string version = gen_version_string(GEN_STAMP_VERSION);
  EXPECT_EQ(version.compare(0, std::strlen(ZOL_VERSION_NUMBER), ZOL_VERSION_NUMBER), 0) << version;
  EXPECT_EQ(version.back(), ' ');
  // Only the two areas the build stamps over their labels read as patched.
  EXPECT_EQ(gen_version_string(GEN_STAMP_PATCHED), nullptr);
  EXPECT_EQ(gen_customer_stamp(GEN_STAMP_PATCHED), nullptr);
  EXPECT_NE(gen_build_directory_stamp(GEN_STAMP_PATCHED), nullptr);
  EXPECT_NE(gen_version_control_stamp(GEN_STAMP_PATCHED), nullptr);
  // A kind outside the known ones returns the full area text, marker included.
  EXPECT_STREQ(gen_customer_stamp(7), gen_stamp_areas[GEN_STAMP_CUSTOMER].text);
  EXPECT_TRUE(gen_version_numbers());
  EXPECT_EQ(std::string(gen_version_text(true)).compare(0, 1, "V"), 0);
  EXPECT_EQ(gen_version_text(false), version);
}

// An area counts as patched when its text differs from the label followed by blanks. Ending early
// within the blanks is no difference, but ending within the label is.
TEST(VersionStamps, PatchedTest) {
  SavedStamps keep;
  const std::string label = "[Customer stamp]";
  struct Case {
    const char *what;
    std::string text;  // written after the marker, NUL after it
    bool patched;
  };
  const Case cases[] = {
      {"as built", padded(label), false},
      {"stamped", padded(label + " ACME site 42"), true},
      {"label changed", padded("[Customer Stamp]"), true},
      {"cut in the padding", label + "  ", false},
      {"cut in the label", "[Custom", true},
      {"emptied", "", true},
  };
  for (const Case &c : cases) {
    char *p = gen_stamp_areas[GEN_STAMP_CUSTOMER].text + kMarkerLen;
    // Clears the area first, so that a text shorter than the width is followed by nulls and not by
    // the rest of the previous case.
    std::memset(p, 0, GEN_STAMP_TEXT_SIZE + 1);
    std::memcpy(p, c.text.data(), c.text.size());
    EXPECT_EQ(gen_stamp_is_patched(GEN_STAMP_CUSTOMER), c.patched) << c.what;
    EXPECT_EQ(gen_customer_stamp(GEN_STAMP_PATCHED) != nullptr, c.patched) << c.what;
  }
}

// Valid indexes run from 0 to 9. The source time is in word 8 and the build time in word 9, the
// words before them are 0, and an index on either side of the range gives -1.
TEST(VersionStamps, BuildStampWords) {
  EXPECT_EQ(gen_build_stamp_word(10), -1);
  EXPECT_EQ(gen_build_stamp_word(-1), -1);
  EXPECT_EQ(gen_build_stamp_word(9), static_cast<int32_t>(ZOL_BUILD_TIME));
  EXPECT_EQ(gen_build_stamp_word(8), static_cast<int32_t>(ZOL_SOURCE_TIME));
  for (int i = 0; i < 8; ++i) EXPECT_EQ(gen_build_stamp_word(i), 0) << i;
}

TEST(VersionStamps, ReleaseSequence) {
  struct Case {
    const char *release;
    int sequence;
  };
  // The match is exact, so a capital V or a shortened name is as unknown as null and gets 1000000,
  // which ranks above the known releases.
  constexpr Case cases[] = {{"v50", 149}, {"v54", 219}, {"V50", 1000000}, {"v5", 1000000}, {nullptr, 1000000}};
  for (const Case &c : cases) EXPECT_EQ(gen_release_sequence(c.release), c.sequence) << text_or_null(c.release);
}

// Each banner in a fresh run of the program: the numbers are parsed once.
struct BannerCase {
  const char *what;
  const char *text;  // after the marker
  // The numbers expected from gen_version_get; 7.0 with patch 0 is the fallback.
  int major, minor, patch;
  // The expected result of the first gen_version_numbers call alone. Later calls return true in
  // either case.
  bool parsed;
  const char *short_text;
  const char *long_text;  // NULL: the banner text from the version number on
};

// GoogleTest finds this function by its name and uses it to show the case in reports instead of
// raw bytes.
void PrintTo(const BannerCase &c, std::ostream *os) { *os << c.what; }

class VersionBanner : public testing::TestWithParam<BannerCase> {};

TEST_P(VersionBanner, NumbersAndTexts) {
  // The area is patched before the first call, since the numbers are then kept for the life of the
  // process. The two outputs start at -5 so that a value of 0 is known to have been written.
  ZOL_IN_FRESH_PROCESS({
    const BannerCase &c = GetParam();
    patch_area(GEN_STAMP_BANNER, c.text);
    EXPECT_EQ(gen_version_numbers(), c.parsed);
    int minor = -5, patch = -5;
    EXPECT_EQ(gen_version_get(&minor, &patch), c.major);
    EXPECT_EQ(minor, c.minor);
    EXPECT_EQ(patch, c.patch);
    // A cached major number, the fallback 7 included, ends the parsing.
    EXPECT_TRUE(gen_version_numbers());
    EXPECT_EQ(text_or_null(gen_version_text(true)), c.short_text);
    const std::string long_want = c.long_text != nullptr ? c.long_text : text_or_null(gen_version_string(2));
    EXPECT_EQ(text_or_null(gen_version_text(false)), long_want);
  });
}

// A word before the number is skipped, as in "Version 7.2", and a missing patch counts as 0. A
// major number of 0 is treated like a missing one and gives 7.0, while a negative patch becomes 0
// and leaves the rest valid. The short text drops a patch of 0 but can keep a following word such
// as "beta".
const BannerCase kBanners[] = {
    {"three", "ZOL, 2.3.1 Product", 2, 3, 1, true, "V2.3.1", nullptr},
    {"word", "ZOL, Version 7.2 beta", 7, 2, 0, true, "V7.2 beta", nullptr},
    {"two", "ZOL, 5.1 ", 5, 1, 0, true, "V5.1", nullptr},
    {"no digits", "ZOL, no number", 7, 0, 0, false, "V7.0", nullptr},
    {"blank", "ZOL, ", 7, 0, 0, false, "V7.0", "Version 7.0"},
    {"no maker", "nothing to see", 7, 0, 0, false, "V7.0", "Version 7.0"},
    {"zero major", "ZOL, 0.9", 7, 0, 0, false, "V7.0", nullptr},
    {"negative patch", "ZOL, 3.4.-1 x", 3, 4, 0, false, "V3.4", nullptr},
};

INSTANTIATE_TEST_SUITE_P(Banners, VersionBanner, testing::ValuesIn(kBanners));

// The version text begins after the comma and blank, whatever stands before them, so "Other maker"
// is cut off. With the label overwritten, the patched kind returns this text instead of null.
TEST(VersionBanner, PatchedBannerAnswersKindThree) {
  ZOL_IN_FRESH_PROCESS({
    patch_area(GEN_STAMP_BANNER, "Other maker, 4.0.2 stamped");
    EXPECT_STREQ(gen_version_string(GEN_STAMP_PATCHED), gen_version_string(GEN_STAMP_VERSION));
    EXPECT_EQ(std::string(gen_version_string(GEN_STAMP_VERSION)).compare(0, 6, "4.0.2 "), 0);
  });
}

// The sequence number comes from the tools installation's defaults, once per
// process: each case runs in a fresh run of the program.
struct SequenceCase {
  // Content of .comp_sequence, which is looked at before .sequence.
  const char *comp_sequence;  // NULL: no such file
  const char *sequence;
  int want;
};

// Prints "none" for an absent file, which also avoids sending a null pointer to the stream.
void PrintTo(const SequenceCase &c, std::ostream *os) {
  *os << (c.comp_sequence != nullptr ? c.comp_sequence : "none") << "_"
      << (c.sequence != nullptr ? c.sequence : "none");
}

class SequenceNumber : public testing::TestWithParam<SequenceCase> {};

TEST_P(SequenceNumber, FromTheDefaults) {
  // The program directory and the files have to be set up before the first call. The 777 written
  // afterwards is not picked up, which shows that the number is kept.
  ZOL_IN_FRESH_PROCESS({
    const SequenceCase &c = GetParam();
    TestTempDir tmp;
    gen_setprogdir((tmp / "bin").c_str());
    if (c.comp_sequence != nullptr)
      write_file(tmp / "bin/defaults/.comp_sequence", std::string(c.comp_sequence) + "\n");
    if (c.sequence != nullptr) write_file(tmp / "bin/defaults/.sequence", std::string(c.sequence) + "\n");
    EXPECT_EQ(gen_sequence_number(), c.want);
    write_file(tmp / "bin/defaults/.comp_sequence", "777\n");
    EXPECT_EQ(gen_sequence_number(), c.want);
  });
}

// An existing .comp_sequence decides even if its value is unusable: "0" beside a .sequence of 250
// gives the default 149, not 250. The second file counts when the first is absent.
const SequenceCase kSequences[] = {
    {"0", nullptr, 149},   {"300", nullptr, 300}, {nullptr, nullptr, 149},
    {nullptr, "250", 250}, {"0", "250", 149},     {"-4", nullptr, 149},
};

INSTANTIATE_TEST_SUITE_P(Files, SequenceNumber, testing::ValuesIn(kSequences));

// With no program directory set there are no files to read, and the default applies.
TEST(SequenceNumberAlone, WithoutAProgramDirectory) {
  ZOL_IN_FRESH_PROCESS({ EXPECT_EQ(gen_sequence_number(), 149); });
}
