// The versions --version reports: this program's, from its own banner, and
// the flash service library's, found in the library file by its what-string
// (the banner area begins "@(#)", the maker's name, a comma and a blank), so
// that the library need not be loaded or export anything more for it.
#pragma once

#include <string>

namespace strcli {

// The banner text from the version number on, without the padding.
std::string toolVersion();

// The same text from the library file at path; false with the reason in *why
// when the file cannot be read or holds no banner.
bool libraryVersion(const std::string &path, std::string *version, std::string *why);

}  // namespace strcli
