/*
 * Holds the version banner and three other stamp areas, each a marker followed by fixed-width
 * text, and answers version questions from them. The areas are composed at compile time but stay
 * writable, and comparing them with constant templates tells whether one was changed. Version
 * numbers are parsed out of the banner on first use and kept in statics, from which a text is
 * built when the banner has none that fits. The sequence number comes from a file in the defaults
 * directory instead and is cached separately.
 */
#include "shared/gen_version.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "shared/gen_ctype.h"
#include "shared/gen_mem.h"
#include "shared/gen_number.h"
#include "shared/gen_readers.h"
#include "shared/gen_string.h"
#include "shared/gen_version_build.h"
#include "shared/indconfig.h"

namespace {

constexpr char kMarker[] = "@(#)";
constexpr size_t kMarkerLen = sizeof kMarker - 1;
static_assert(kMarkerLen + GEN_STAMP_TEXT_SIZE + 1 == GEN_STAMP_SIZE, "an area is marker, text and NUL");

struct StampTemplate {
  char text[GEN_STAMP_TEXT_SIZE + 1];
};

// The parts one after the other, padded with blanks to the full width; a
// text too long for the area is cut.
constexpr StampTemplate compose(std::initializer_list<const char *> parts) {
  StampTemplate t{};
  size_t n = 0;
  for (const char *p : parts)
    for (; *p != '\0' && n < GEN_STAMP_TEXT_SIZE; ++p) t.text[n++] = *p;
  while (n < GEN_STAMP_TEXT_SIZE) t.text[n++] = ' ';
  t.text[n] = '\0';
  return t;
}

constexpr GenStampArea with_marker(const StampTemplate &t) {
  GenStampArea a{};
  for (size_t i = 0; i < kMarkerLen; ++i) a.text[i] = kMarker[i];
  // The bound is inclusive so that the terminating NUL is copied along with the text.
  for (size_t i = 0; i <= GEN_STAMP_TEXT_SIZE; ++i) a.text[kMarkerLen + i] = t.text[i];
  return a;
}

// The reference side of gen_stamp_is_patched, which compares the live areas with these and not
// with kBuilt. A change here alone makes an area count as patched.
constexpr StampTemplate kTemplates[GEN_STAMP_COUNT] = {
    compose({ZOL_MAKER_NAME, ", ", ZOL_VERSION_NUMBER, " ", ZOL_PRODUCT_TEXT}),
    compose({"[Customer stamp]"}),
    compose({"[Build directory]"}),
    compose({"[Version control]"}),
};

// The build stamps its host, directory and repository over the bare labels,
// so those two areas read as patched in every finished file.
constexpr StampTemplate kBuilt[GEN_STAMP_COUNT] = {
    kTemplates[0],
    kTemplates[1],
    compose({"[Build directory] ", ZOL_BUILD_HOST, ":", ZOL_BUILD_DIR}),
    compose({"[Version control] ", ZOL_VCS_LOCATION, " ", ZOL_BUILD_ACCOUNT}),
};

constexpr int kBuildStampWords = 10;

struct BuildStampTable {
  unsigned char bytes[kBuildStampWords * 4];
};

// Stores each word most significant byte first, whatever the host's byte order;
// gen_build_stamp_word reassembles them the same way. Words not given stay zero.
constexpr BuildStampTable build_stamp_table(std::initializer_list<uint32_t> words) {
  BuildStampTable t{};
  size_t i = 0;
  for (uint32_t w : words) {
    t.bytes[i++] = static_cast<unsigned char>(w >> 24);
    t.bytes[i++] = static_cast<unsigned char>(w >> 16);
    t.bytes[i++] = static_cast<unsigned char>(w >> 8);
    t.bytes[i++] = static_cast<unsigned char>(w);
  }
  return t;
}

const BuildStampTable kBuildStamps = build_stamp_table({ZOL_BUILD_TIME, ZOL_SOURCE_TIME});
const unsigned char *const build_stamp_words = kBuildStamps.bytes;

// A failed parse leaves this in place, which also stops later parses.
constexpr int kFallbackMajor = 7;
constexpr size_t kTextSize = 128;
constexpr char kVersionWord[] = "Version ";
constexpr size_t kVersionWordLen = sizeof kVersionWord - 1;
constexpr char kCompSequence[] = ".comp_sequence";
constexpr char kSequence[] = ".sequence";

struct ReleaseSequence {
  const char *name;
  int sequence;
};
constexpr ReleaseSequence kReleases[] = {{"v50", 149}, {"v54", 219}};
constexpr int kUnknownRelease = 1000000;
constexpr char kDefaultRelease[] = "v50";

// Zero means not parsed yet; gen_version_numbers leaves a positive value here.
int version_major;
int version_minor;
int version_patch;
// Shared by all calls of gen_version_text that build their answer, so the next such call
// overwrites the previous one.
char version_text[kTextSize];
int sequence_number = -1;

// A kind other than text or patched yields the whole area, marker included. The area index is not
// checked here; callers pass constants.
const char *area_text(int area, int kind) {
  const char *whole = gen_stamp_areas[area].text;
  if (kind == GEN_STAMP_TEXT) return whole + kMarkerLen;
  if (kind == GEN_STAMP_PATCHED) return gen_stamp_is_patched(area) ? whole + kMarkerLen : nullptr;
  return whole;
}

// The banner text after the maker's name and its ", ".
const char *after_maker(const char *text) {
  if (text == nullptr) return nullptr;
  const char *comma = std::strstr(text, ", ");
  return comma != nullptr ? comma + 2 : nullptr;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

void trim_trailing_blanks(char *s) {
  size_t n = std::strlen(s);
  while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\t')) s[--n] = '\0';
}

}  // namespace

GenStampArea gen_stamp_areas[GEN_STAMP_COUNT] = {
    with_marker(kBuilt[0]),
    with_marker(kBuilt[1]),
    with_marker(kBuilt[2]),
    with_marker(kBuilt[3]),
};

// The first difference decides. With "[Customer stamp]" as template, an area ending right after
// the bracket lost only padding and is unpatched, while one ending after "[Customer" lost "stamp]"
// and is patched. An index out of range counts as unpatched.
bool gen_stamp_is_patched(int area) {
  if (area < 0 || area >= GEN_STAMP_COUNT) return false;
  const char *text = gen_stamp_areas[area].text + kMarkerLen;
  const char *tmpl = kTemplates[area].text;
  for (size_t i = 0; i < GEN_STAMP_TEXT_SIZE; ++i) {
    if (text[i] == tmpl[i]) {
      if (text[i] == '\0') return false;
      continue;
    }
    if (text[i] != '\0') return true;
    // The area ends early: only a cut through the padding leaves it as built.
    for (size_t j = i; j < GEN_STAMP_TEXT_SIZE && tmpl[j] != '\0'; ++j)
      if (tmpl[j] != ' ') return true;
    return false;
  }
  return false;
}

const char *gen_version_string(int kind) {
  switch (kind) {
    case GEN_STAMP_TEXT:
      return area_text(GEN_STAMP_BANNER, GEN_STAMP_TEXT);
    case GEN_STAMP_VERSION:
      return after_maker(area_text(GEN_STAMP_BANNER, GEN_STAMP_TEXT));
    case GEN_STAMP_PATCHED:
      // Unlike the other areas, a patched banner is answered without the maker's name, through the
      // version case above.
      return gen_stamp_is_patched(GEN_STAMP_BANNER) ? gen_version_string(GEN_STAMP_VERSION) : nullptr;
    default:
      return area_text(GEN_STAMP_BANNER, GEN_STAMP_WHOLE);
  }
}

const char *gen_version_banner(void) { return gen_version_string(GEN_STAMP_WHOLE); }
const char *gen_customer_stamp(int kind) { return area_text(GEN_STAMP_CUSTOMER, kind); }
const char *gen_build_directory_stamp(int kind) { return area_text(GEN_STAMP_BUILD_DIRECTORY, kind); }
const char *gen_version_control_stamp(int kind) { return area_text(GEN_STAMP_VERSION_CONTROL, kind); }

// Counts from the end of the table: index 9 reads the first word, ZOL_BUILD_TIME, index 8 reads
// ZOL_SOURCE_TIME, and 0 to 7 read zeros. An index outside 0 to 9 gives -1.
int32_t gen_build_stamp_word(int index) {
  if (index < 0 || index >= kBuildStampWords) return -1;
  const unsigned char *p = build_stamp_words + 4 * (kBuildStampWords - 1 - index);
  uint32_t w = (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
  return static_cast<int32_t>(w);
}

// Starts at the first digit after the maker's name, so "Version 7.2.1" gives 7, 2 and 1, and
// absent parts stay 0. Only the call that parses can return false; later ones find a positive
// major and return true.
bool gen_version_numbers(void) {
  if (version_major > 0) return true;
  const char *text = gen_version_string(GEN_STAMP_VERSION);
  const char *digit = text;
  while (digit != nullptr && *digit != '\0' && !is_digit(*digit)) ++digit;
  char *end = nullptr;
  int major = digit != nullptr && *digit != '\0' ? gen_strtoul_int(digit, &end, 0) : 0;
  // A number that is not above 0 would name no version directory.
  if (major <= 0) {
    version_major = kFallbackMajor;
    return false;
  }
  version_major = major;
  // Reading end is valid only here: without a digit it is still null, but major is then 0 and the
  // function has already returned.
  if (*end == '.') {
    version_minor = gen_strtoul_int(end + 1, &end, 0);
    if (*end == '.') {
      version_patch = gen_strtoul_int(end + 1, &end, 0);
      if (version_patch < 0) {
        version_patch = 0;
        return false;
      }
    }
  }
  return true;
}

// The parse result can be ignored because the statics hold usable numbers either way, 7, 0 and 0
// when no major was found.
int gen_version_get(int *minor, int *patch) {
  gen_version_numbers();
  if (minor != nullptr) *minor = version_minor;
  if (patch != nullptr) *patch = version_patch;
  return version_major;
}

int gen_version_major(void) { return gen_version_get(nullptr, nullptr); }

// The long form normally points straight into the banner area, trailing padding included. The
// short form turns "Version 7.2 X" into "V7.2 X". A blank or missing text, or a short form without
// the leading word, is built from the parsed numbers instead. The caller must not free the result.
const char *gen_version_text(bool short_form) {
  const char *text = gen_version_string(GEN_STAMP_VERSION);
  if (text != nullptr && !gen_isblankstr(text)) {
    if (!short_form) return text;
    if (gen_strncasecmp(text, kVersionWord, kVersionWordLen) == 0) {
      // The precision cuts the rest at 120 characters, so with the "V" and the NUL it fits the
      // buffer.
      std::snprintf(version_text, sizeof version_text, "V%-.120s", text + kVersionWordLen);
      trim_trailing_blanks(version_text);
      return version_text;
    }
  }
  gen_version_numbers();
  const char *prefix = short_form ? "V" : kVersionWord;
  // A zero patch level is left out: 7.2.0 prints as 7.2.
  if (version_patch != 0)
    std::snprintf(version_text, sizeof version_text, "%s%d.%d.%d", prefix, version_major, version_minor, version_patch);
  else
    std::snprintf(version_text, sizeof version_text, "%s%d.%d", prefix, version_major, version_minor);
  return version_text;
}

// Names must match exactly, case included. Null and unknown names get a number above every table
// entry.
int gen_release_sequence(const char *release) {
  if (release == nullptr) return kUnknownRelease;
  for (const ReleaseSequence &r : kReleases)
    if (std::strcmp(release, r.name) == 0) return r.sequence;
  return kUnknownRelease;
}

int gen_sequence_number(void) {
  if (sequence_number != -1) return sequence_number;
  const char *dir = gen_getdefaultsdir(2);
  char *line = nullptr;
  if (dir != nullptr) {
    line = gen_read_first_line_in(dir, kCompSequence, nullptr, nullptr);
    if (line == nullptr) line = gen_read_first_line_in(dir, kSequence, nullptr, nullptr);
  }
  int number = line != nullptr ? static_cast<int>(gen_strtoll(line, nullptr, 10)) : 0;
  if (line != nullptr) gen_free_hook(line);
  // An absent file, or a first line that gives no positive number, falls back to the default
  // release's 149. The cached value is therefore never -1, and the files are looked up just once
  // per process.
  sequence_number = number > 0 ? number : gen_release_sequence(kDefaultRelease);
  return sequence_number;
}
