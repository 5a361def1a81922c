// Scans its own command line for switch options and prints what the switches
// became, so that tests can give it an environment, a ".ksw" file beside its
// binary and options of its own.
//   GEN_SWITCH_CHILD_SO=1   the host's command line arrives first through the
//                           registration export (with the arguments), and
//                           the program's own scan then sees only "-ZOLXChildOff"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "shared/gen_env.h"
#include "shared/gen_mem.h"
#include "shared/gen_switch.h"

ZOL_KSWITCH(ChildOn, "ChildOn", 1);
ZOL_KSWITCH(ChildOff, "ChildOff", 0);

namespace {

// A switch read while the program is still being loaded, before start-up.
struct EarlyReader {
  EarlyReader() { early_value = gen_switch_get(&ChildOn); }
  bool early_value;
} early_reader;

void print_switch(const char *name) {
  KSwitch *sw = gen_switch_find(name);
  if (sw == nullptr) {
    std::printf("%s missing\n", name);
    return;
  }
  std::printf("%s=%d %s\n", name, gen_switch_get(sw) ? 1 : 0, gen_switch_source_name(sw));
}

}  // namespace

int main(int argc, char **argv) {
  if (std::getenv("GEN_SWITCH_CHILD_SO") != nullptr) {
    KSwitch_SORegistrationCallback("/host/bin/debugger", argc, argv);
    char opt[] = "-ZOLXChildOff";
    char *vec[] = {argv[0], opt, nullptr};
    int n = 2;
    gen_switch_scan_options(&n, vec);
    std::printf("left %d\n", n);
  } else {
    gen_switch_scan_options(&argc, argv);
    std::string args;
    for (int i = 1; i < argc; ++i) args += std::string(i > 1 ? "|" : "") + argv[i];
    std::printf("args %s\n", args.c_str());
    std::printf("null-after %d\n", argv[argc] == nullptr ? 1 : 0);
  }
  std::printf("early %d\n", early_reader.early_value ? 1 : 0);
  print_switch("ChildOn");
  print_switch("ChildOff");
  std::string queued;
  for (KSwitchOption *o = gen_switch_queued_options(); o != nullptr; o = o->next) {
    queued += std::string(queued.empty() ? "" : " ") + o->text;
  }
  std::printf("queued %s\n", queued.c_str());
  const char *env = gen_getenv("ZOL_KSW_ChildOn", "-");
  std::printf("env ChildOn %s\n", env);
  std::fflush(stdout);
  return 0;
}
