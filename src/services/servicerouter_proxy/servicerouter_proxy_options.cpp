// The router client's command-line options: recognised, applied to the
// proxy and taken out of the command line, so that the program's own
// parser never sees them.
#include <cstdlib>
#include <cstring>

#include "services/servicerouter_proxy/servicerouter_proxy.h"
#include "shared/gen_mem.h"
#include "shared/gen_path.h"
#include "shared/gen_progdir.h"

namespace {

using P = ServiceRouter_Proxy;

struct RouterOption {
  const char *name;
  int words;  // 1: a flag, 2: an option with a value
  void (*apply)(P *p, const char *value);
};

int32_t number(const char *text) { return int32_t(std::strtoul(text, nullptr, 0)); }

}  // namespace

void ServiceRouter_Proxy::parseOptions(int32_t *argc, char **argv) {
  if (!argc || !argv) return;
  static const RouterOption kOptions[] = {
      {"-connect_servicerouter", 2,
       [](P *p, const char *v) {
         p->setLaunchedByRouter(true);
         p->setRouterPort(number(v));
       }},
      {"-sr_connect_servicerouter_host", 2,
       [](P *p, const char *v) {
         p->setLaunchedByRouter(true);
         gen_free_hook(p->routerHost);
         p->routerHost = gen_strdup(v);
       }},
      {"-sr_connect_servicerouter_port", 2,
       [](P *p, const char *v) {
         p->setLaunchedByRouter(true);
         p->setRouterPort(number(v));
       }},
      {"-sr_zone", 2, [](P *p, const char *v) { p->setZone(v); }},
      {"-sr_client_start_cookie", 2, [](P *p, const char *v) { p->setClientStartCookie(number(v)); }},
      {"-sr_shared", 1, [](P *p, const char *) { p->setPrivateRouter(false); }},
      {"-sr_private", 1, [](P *p, const char *) { p->setPrivateRouter(true); }},
      {"-sr_reuse", 1, [](P *p, const char *) { p->setNewRouter(false); }},
      {"-sr_new", 1, [](P *p, const char *) { p->setNewRouter(true); }},
      {"-sr_dir", 2,
       [](P *p, const char *v) {
         char *full = gen_fullpath(v);
         p->setZoneDir(full ? full : v);
         gen_free_hook(full);
       }},
  };
  for (int32_t i = 1; i < *argc;) {
    int taken = 0;
    for (const RouterOption &o : kOptions) {
      if (std::strcmp(argv[i], o.name) != 0 || (o.words == 2 && i + 1 >= *argc)) continue;
      o.apply(this, o.words == 2 ? argv[i + 1] : nullptr);
      taken = o.words;
      break;
    }
    if (!taken) {
      ++i;
      continue;
    }
    for (int32_t j = i; j + taken <= *argc; ++j) argv[j] = argv[j + taken];
    *argc -= taken;
    argv[*argc] = nullptr;
  }
}
