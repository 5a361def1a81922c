// The identity and version number of the operating system, in the form of
// the family/major/minor answer that the library's version tests read.
#pragma once

// Platform families as the version tests number them: 1 the 9x family,
// 2 the NT family; anything above 2 is a family newer than NT.
enum PlatOsFamily : int {
  PLAT_OS_FAMILY_9X = 1,
  PLAT_OS_FAMILY_NT = 2,
  PLAT_OS_FAMILY_OTHER = 3,
};

struct PlatOsVersion {
  int family;
  int major;
  int minor;
};

// Stands in for the system's version query. This system is none of the
// older families, so it answers PLAT_OS_FAMILY_OTHER with the kernel
// release's first two numbers (uname); false when uname fails (the record
// then still holds the family and zeros).
bool plat_os_version(PlatOsVersion *out);
