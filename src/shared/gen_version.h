// The library's identity: fixed-size what-string areas that the build fills
// and a stamping tool may patch in the finished file, the version numbers and
// texts derived from the banner, build-time words and the release sequence.
#pragma once

#include <cstddef>
#include <cstdint>

// Each area is "@(#)" and 379 characters of text padded with blanks, then NUL.
constexpr size_t GEN_STAMP_TEXT_SIZE = 379;
constexpr size_t GEN_STAMP_SIZE = 384;

struct GenStampArea {
  char text[GEN_STAMP_SIZE];
};

enum GenStampIndex : int {
  GEN_STAMP_BANNER = 0,           // maker, ", ", version number and product text
  GEN_STAMP_CUSTOMER = 1,         // space reserved for stamping delivered files
  GEN_STAMP_BUILD_DIRECTORY = 2,  // build host and directory
  GEN_STAMP_VERSION_CONTROL = 3,  // repository location, change and build account
  GEN_STAMP_COUNT = 4,
};

// The areas as the finished file holds them. They are writable data, not
// constants, so that bytes patched into the file are what the library reads.
extern GenStampArea gen_stamp_areas[GEN_STAMP_COUNT];

// Kinds of the stamp queries.
enum GenStampKind : int {
  GEN_STAMP_WHOLE = 0,    // the whole area with its marker (any other value too)
  GEN_STAMP_TEXT = 1,     // the text after the marker
  GEN_STAMP_VERSION = 2,  // banner only: from the version number on
  GEN_STAMP_PATCHED = 3,  // the text (for the banner: kind 2) when patched, else NULL
};

const char *gen_version_string(int kind);
const char *gen_version_banner(void);
const char *gen_customer_stamp(int kind);
const char *gen_build_directory_stamp(int kind);
const char *gen_version_control_stamp(int kind);
// Whether the area differs from what the build wrote into it.
bool gen_stamp_is_patched(int area);

// Word 9 - index of the ten big-endian build-stamp words; -1 outside 0..9.
int32_t gen_build_stamp_word(int index);

// Parses the banner's version number once; false (major 7) when it has none.
bool gen_version_numbers(void);
int gen_version_get(int *minor, int *patch);
int gen_version_major(void);
// "V1.2.3" or the banner text from the version number on; the short form
// lives in a buffer of the library until the next call.
const char *gen_version_text(bool short_form);

// The installation's release sequence number, read once.
int gen_sequence_number(void);
// The sequence number of a named release; 1000000 for an unknown name.
int gen_release_sequence(const char *release);
