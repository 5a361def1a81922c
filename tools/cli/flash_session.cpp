#include "cli/flash_session.h"

#include <cstdio>

#include "cli/cli_texts.h"
#include "shared/platform/plat_file.h"
#include "shared/platform/plat_module.h"

namespace strcli {

namespace {

// The file the loader is to open. It would look a name without a slash up
// in the system's library paths; here, as for every other file the program
// is given, that names a file in the working directory. A file that exists
// goes by its full path: the host keeps a library once per path, and a
// relative one would name another file after a change of directory.
std::string loadablePath(const std::string &path) {
  std::string full;
  if (plat_realpath(path.c_str(), full)) return full;
  return path.find('/') == std::string::npos ? "./" + path : path;
}

}  // namespace

FlashSession::FlashSession(const strsim::SimConfig &config) : target_(config) {}

FlashSession::~FlashSession() {
  // The host shuts the service down before the target it answers from goes.
  host_.reset();
}

bool FlashSession::start(const std::string &library_path, bool logs, std::string *error) {
  if (!target_.sim().ready()) {
    *error = CLI_TEXT_NO_TARGET;
    return false;
  }
  std::string why;
  strhost::ServiceLibrary *library = strhost::ServiceLibrary::open(loadablePath(library_path), &why);
  if (!library) {
    char text[1024];
    std::snprintf(text, sizeof text, CLI_TEXT_NO_LIBRARY, library_path.c_str(), why.c_str());
    *error = text;
    return false;
  }
  logs_ = logs && library->openLogs();
  host_.reset(new strhost::DebuggerHost(*library, target_));
  if (host_->initialize() <= 0) {
    *error = CLI_TEXT_INIT_FAILED;
    return false;
  }
  if (!host_->negotiate()) {
    *error = CLI_TEXT_NEGOTIATE_FAILED;
    return false;
  }
  return true;
}

std::string defaultLibraryPath() {
#ifdef STRFLASH_SO_NAME
  // Installed, the program sits in PREFIX/bin and the library in PREFIX/lib;
  // that pair wins over the build tree the program came from.
  std::string program, installed;
  if (plat_executable_path(&program)) {
    const std::string bin = program.substr(0, program.rfind('/') + 1);
    if (plat_realpath((bin + "../lib/" + STRFLASH_SO_NAME).c_str(), installed)) return installed;
  }
#endif
#ifdef STRFLASH_SO
  return STRFLASH_SO;
#else
  return std::string();
#endif
}

}  // namespace strcli
