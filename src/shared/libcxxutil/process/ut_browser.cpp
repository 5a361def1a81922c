/*
 * Finds a browser or the desktop's opener and starts it on a URL or file. For a start, UTCommand
 * splits the command text into words before the URL goes in, so blanks or quotes in the URL can't
 * split it into more words. ut_browser_command_for works the other way round and puts the URL into
 * the command as plain text for its caller.
 */
#include "shared/libcxxutil/process/ut_browser.h"

#include <cstring>
#include <string>

#include "shared/gen_env.h"
#include "shared/gen_mem.h"
#include "shared/gen_progdir.h"
#include "shared/libcxxutil/process/ut_command.h"

const char *const UT_BROWSER_NOT_FOUND =
    "Error: Could not read Windows registry to find the default HTML browser.";

namespace {

constexpr const char kBrowserVariable[] = "BROWSER";
constexpr const char kDesktopOpener[] = "xdg-open";
constexpr const char kUrlPlaceholder[] = "%1";

// Starts words (and url as one more word unless a word takes it in place of
// its first "%1"), leaving the child running.
bool start_detached(UTCommand &command, const char *url) {
  int count = 0;
  char **argv = command.getArgv(&count);
  bool placed = false;
  for (int i = 0; url && i < count && !placed; ++i) {
    std::string word = argv[i];
    size_t at = word.find(kUrlPlaceholder);
    if (at == std::string::npos) continue;
    word.replace(at, strlen(kUrlPlaceholder), url);
    // setArg swaps the string inside the same array, so argv stays usable in this loop; addArg
    // below builds a new array.
    command.setArg(word.c_str(), i);
    placed = true;
  }
  if (!placed && url && *url) command.addArg(url);
  // Without this, the destructor of the caller's local UTCommand could kill the child as soon as
  // the caller returns.
  command.setKillOnDestroy(false);
  return command.start();
}

}  // namespace

char *ut_find_html_browser(const char **error) {
  if (const char *browser = gen_getenv(kBrowserVariable, nullptr)) return gen_strdup(browser);
  if (char *opener = gen_findprogram(kDesktopOpener, false, true)) {
    // The path just proves that the program exists; the bare name is answered, and the start looks
    // it up again.
    gen_free_hook(opener);
    return gen_strdup(kDesktopOpener);
  }
  if (error) *error = UT_BROWSER_NOT_FOUND;
  return nullptr;
}

char *ut_browser_command_for(const char *url, const char **error) {
  char *command = ut_find_html_browser(error);
  if (!command || !url) return command;
  std::string line = command;
  gen_free_hook(command);
  size_t at = line.find(kUrlPlaceholder);
  if (at != std::string::npos)
    line.replace(at, strlen(kUrlPlaceholder), url);
  else if (*url)
    line += std::string(" ") + url;
  return gen_strdup(line.c_str());
}

bool ut_open_url_in_browser(const char *url, const char **error) {
  char *browser = ut_find_html_browser(error);
  if (!browser) return false;
  UTCommand command(browser);
  gen_free_hook(browser);
  return start_detached(command, url);
}

bool ut_shell_open(const char *file) {
  if (!file) return false;
  UTCommand command(kDesktopOpener);
  return start_detached(command, file);
}
