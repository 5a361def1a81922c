// router_double: the service router's double as a program of its own.
//   router_double [--port-file F] [--record F] [--zone NAME | --zone-default]
//                 [--profile identity|shifted|missing|renumbered]
//                 [--fault none|close|silent|header|counts]
//                 [--plugin-id N] [--spare-rns N] [--limit-ms N]
//                 [--launch-env NAME VALUE]... [--start-logging]
// Listens on 127.0.0.1 on an ephemeral port, serves one client and exits.
#include <cstdlib>
#include <cstring>
#include <string>

#include "router_double/router_double.h"
#include "shared/genout.h"

// Turns the arguments into a RouterDoubleRun, one option per pass. An unknown word or a missing
// value ends the program with 1 before any socket is opened; the other exit codes come from
// router_double_serve.
int main(int argc, char **argv) {
  RouterDoubleRun run;
  for (int i = 1; i < argc; ++i) {
    const char *word = argv[i];
    const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
    // Moves i onto the value it takes, so the loop's own step then lands on the next option. At
    // the end of the arguments it fails and leaves out unchanged.
    auto take = [&](std::string *out) {
      if (!value) return false;
      *out = value;
      ++i;
      return true;
    };
    std::string text;
    bool ok = true;
    if (!std::strcmp(word, "--port-file")) {
      ok = take(&run.portFile);
    } else if (!std::strcmp(word, "--record")) {
      ok = take(&run.recordFile);
    } else if (!std::strcmp(word, "--zone")) {
      ok = take(&run.zone);
      run.writeZoneFile = true;
    } else if (!std::strcmp(word, "--zone-default")) {
      run.writeZoneFile = true;
    } else if (!std::strcmp(word, "--profile")) {
      ok = take(&text) && router_profile_from_name(text.c_str(), &run.options.profile);
    } else if (!std::strcmp(word, "--fault")) {
      ok = take(&text) && router_fault_from_name(text.c_str(), &run.options.fault);
    } else if (!std::strcmp(word, "--plugin-id")) {
      ok = take(&text);
      // Base 0 lets the prefix choose the notation: 0x10 is 16 and 010 is 8.
      run.options.pluginId = uint32_t(std::strtoul(text.c_str(), nullptr, 0));
    } else if (!std::strcmp(word, "--spare-rns")) {
      ok = take(&text);
      run.options.spareRNs = int32_t(std::strtol(text.c_str(), nullptr, 0));
    } else if (!std::strcmp(word, "--limit-ms")) {
      ok = take(&text);
      run.limitMs = int32_t(std::strtol(text.c_str(), nullptr, 0));
    } else if (!std::strcmp(word, "--start-logging")) {
      run.options.startLogging = true;
    } else if (!std::strcmp(word, "--launch-env")) {
      std::string name;
      // After take, i stands on the name, so i + 1 must still exist for the value. With the option
      // at 3, the name is at 4, the value at 5, and the loop goes on at 6.
      ok = take(&name) && i + 1 < argc;
      if (ok) {
        run.launchEnvironment.push_back(name);
        run.launchEnvironment.push_back(argv[++i]);
      }
    } else {
      ok = false;
    }
    if (!ok) {
      gen_error("router_double: bad argument %s\n", word);
      return 1;
    }
  }
  return router_double_serve(run);
}
