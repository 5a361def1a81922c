#include "cli/cli_main.h"

#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "cli/cli_texts.h"
#include "cli/flash_job.h"
#include "cli/flash_session.h"
#include "cli/image_file.h"
#include "cli/progress_printer.h"
#include "cli/sample_image.h"

namespace strcli {

namespace {

// No part this program simulates has more flash than two 4 MB banks.
constexpr uint64_t kMaxImageBytes = 8 * 1024 * 1024;

int failure(FILE *err, int status, const std::string &text) {
  std::fprintf(err, CLI_TEXT_ERROR, CLI_PROGRAM, text.c_str());
  return status;
}

std::string format(const char *fmt, const char *arg) {
  char text[1024];
  std::snprintf(text, sizeof text, fmt, arg);
  return text;
}

strsim::SimConfig simConfig(const CliOptions &o) {
  strsim::SimConfig config;
  config.flash.boot_size_code = uint32_t(o.boot_size_code);
  config.flash.nonboot_size_code = uint32_t(o.nonboot_size_code);
  config.flash.boot_base = uint32_t(o.boot_base);
  config.flash.nonboot_base = uint32_t(o.nonboot_base);
  config.flash.busy_reads = uint32_t(o.busy_reads);
  return config;
}

int writeSample(const CliOptions &o, FILE *out, FILE *err) {
  if (!writeImageFile(o.sample, makeSampleImage(size_t(o.sample_bytes))))
    return failure(err, CLI_EXIT_FAILED, format(CLI_TEXT_WRITE_FAILED, o.sample.c_str()));
  std::fprintf(out, CLI_TEXT_SAMPLE_WRITTEN, o.sample.c_str(), unsigned(o.sample_bytes));
  return CLI_EXIT_OK;
}

int program(const CliOptions &o, FILE *out, FILE *err, bool terminal) {
  std::vector<uint8_t> image;
  bool too_large = false;
  if (!readImageFile(o.image, kMaxImageBytes, &image, &too_large))
    return failure(err, CLI_EXIT_FAILED,
                   format(too_large ? CLI_TEXT_IMAGE_TOO_LARGE : CLI_TEXT_READ_FAILED, o.image.c_str()));
  if (image.empty()) return failure(err, CLI_EXIT_FAILED, format(CLI_TEXT_EMPTY_IMAGE, o.image.c_str()));

  const std::string library = o.library.empty() ? defaultLibraryPath() : o.library;
  if (library.empty()) return failure(err, CLI_EXIT_USAGE, CLI_TEXT_NO_LIBRARY_GIVEN);
  FlashSession session(simConfig(o));
  std::string error;
  if (!session.start(library, o.log, &error)) return failure(err, CLI_EXIT_FAILED, error);

  // Traffic lines and a bar redrawn in place do not mix; with the logs on,
  // every block gets its plain line.
  ProgressPrinter printer(out, terminal && !o.log, o.image);
  const JobResult result = programAndVerify(session, o.base, image, &printer);
  if (!result.ok) return failure(err, CLI_EXIT_FAILED, result.error);
  std::fprintf(out, CLI_TEXT_DONE, static_cast<unsigned long long>(result.bytes), result.blocks,
               static_cast<unsigned long long>(result.host_calls));
  return CLI_EXIT_OK;
}

}  // namespace

int runCli(int argc, const char *const *argv, FILE *out, FILE *err, bool terminal) {
  CliOptions options;
  std::string error;
  if (!parseOptions(argc, argv, &options, &error)) {
    std::fprintf(err, CLI_TEXT_ERROR, CLI_PROGRAM, error.c_str());
    std::fprintf(err, "%s\n", CLI_TEXT_TRY_HELP);
    return CLI_EXIT_USAGE;
  }
  int status;
  if (options.help) {
    std::fputs(helpText().c_str(), out);
    status = CLI_EXIT_OK;
  } else if (!options.sample.empty()) {
    status = writeSample(options, out, err);
  } else {
    status = program(options, out, err, terminal);
  }
  std::fflush(out);
  std::fflush(err);
  return status;
}

}  // namespace strcli
