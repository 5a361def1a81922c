// The flash service library as the test host loads it: the shared object
// opened once per process, its four service entry points and the logging
// registration, with every text the library logs kept for inspection.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace strhost {

typedef void (*HostCallback)(int32_t argument);
typedef int32_t (*InitializeServiceFn)(const char *, int32_t *, int32_t *, int32_t *, char **, HostCallback, int32_t,
                                       int32_t **, int32_t **, int32_t **, char ***, HostCallback *, int32_t *,
                                       HostCallback, int32_t, char *);
typedef int32_t (*ServiceIdFn)(int32_t);
typedef void (*ShutdownServiceFn)(int32_t);

// One text the library handed to the logging client.
struct LoggedText {
  std::string name;
  std::string text;
};

class ServiceLibrary {
 public:
  // Opens the shared object (once per path and process) and looks up its
  // entry points; the library stays loaded until the process ends, as a
  // debugger keeps a service library loaded.
  static ServiceLibrary *open(const std::string &path, std::string *error);

  InitializeServiceFn initializeService = nullptr;
  ServiceIdFn negotiate = nullptr;
  ServiceIdFn driveIdle = nullptr;
  ShutdownServiceFn shutdownService = nullptr;

  // Hands the library the host's logging services (an event writer), so that
  // its send and receive logs reach the host.
  bool openLogs();
  static std::vector<LoggedText> &loggedTexts();

 private:
  void *handle_ = nullptr;
  bool logs_open_ = false;
};

}  // namespace strhost
