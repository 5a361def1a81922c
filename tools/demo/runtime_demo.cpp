// Shows the support library at work: one message through the sink at every
// level, a few values through the library's printf engine, and the message
// counters at the end.
#include <cerrno>
#include <cstdarg>

#include "shared/gen_mem.h"
#include "shared/genout.h"

namespace {

// Level 0 has no function of its own: a plain, counted line with the prefix.
void plain(const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  gen_message_hook(GEN_LEVEL_PLAIN, fmt, args);
  va_end(args);
}

void show(const char *what, const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  char *text = gen_vasprintf(fmt, args);
  va_end(args);
  gen_message("  %-10s [%s]", what, text);
  gen_free_hook(text);
}

}  // namespace

int main(int, char **argv) {
  gen_setprogname("runtime_demo");
  gen_setprogpath(argv[0]);

  gen_message("Messages, one per level:");
  plain("a plain line carries the program name only");
  gen_error("checksum mismatch in block %d of %d", 3, 16);
  gen_warning("target voltage %s, continuing", "low");
  gen_info("flash bank at %#010x, %u KiB", 0x08000000u, 512u);
  gen_message("a message stands alone, without prefix or level word");
  errno = ENOENT;
  gen_perror("cannot open '%s'", "/no/such/agent.bin");

  gen_message("\nFormatting through the library's engine:");
  show("integers", "%d %+d %05d %-5d|", 42, 42, 42, 42);
  show("hex", "%x %#X %08x", 48879u, 48879u, 0xbeefu);
  show("precision", "%.5s / %8.3s", "support library", "flash");
  show("float", "%.3f %10.2e", 3.14159265, 12345.678);

  gen_message("\nCounters: plain %u, fatal %u, error %u, warning %u, info %u, message %u; total %u",
              gen_error_count[GEN_LEVEL_PLAIN], gen_error_count[GEN_LEVEL_FATAL], gen_error_count[GEN_LEVEL_ERROR],
              gen_error_count[GEN_LEVEL_WARNING], gen_error_count[GEN_LEVEL_INFO],
              gen_error_count[GEN_LEVEL_MESSAGE], gen_error_total);

  // Status 0 prints without a level word and ends the program normally.
  gen_fatal(0, "demo finished");
  return 0;
}
