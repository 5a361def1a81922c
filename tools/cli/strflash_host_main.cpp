// strflash-host: programs an image into a simulated STR part through the
// flash service library and checks it; see --help.
#include <cstdio>

#include "cli/cli_main.h"
#include "shared/platform/plat_file.h"
#include "shared/platform/plat_terminal.h"

int main(int argc, char **argv) {
  return strcli::runCli(argc, argv, stdout, stderr, plat_is_terminal(plat_fileno(stdout)));
}
