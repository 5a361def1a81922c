// One hosted flash service against one simulated STR part: the service
// library loaded, the host joined to it and the FlashDriver group
// negotiated, ready for requests. The command-line host and the benchmark
// start their work from here.
#pragma once

#include <memory>
#include <string>

#include "host/debugger_host.h"
#include "sim/sim_target.h"

namespace strcli {

class FlashSession {
 public:
  explicit FlashSession(const strsim::SimConfig &config = strsim::SimConfig());
  ~FlashSession();
  FlashSession(const FlashSession &) = delete;
  FlashSession &operator=(const FlashSession &) = delete;

  // Loads the library file at library_path (a bare name is a file in the
  // working directory), starts the service and negotiates. With logs the
  // library's send and receive logs reach ServiceLibrary::loggedTexts().
  // False with a message in *error when any step fails.
  bool start(const std::string &library_path, bool logs, std::string *error);

  strhost::HostTarget &target() { return target_; }
  strhost::DebuggerHost &host() { return *host_; }
  bool logs() const { return logs_; }

 private:
  strhost::HostTarget target_;
  std::unique_ptr<strhost::DebuggerHost> host_;
  bool logs_ = false;
};

// The service library this program loads without --library: the installed
// one beside it (PREFIX/lib for a program in PREFIX/bin), else the one built
// with it; empty when the build has none.
std::string defaultLibraryPath();

}  // namespace strcli
