/*
 * Runs one command line from parsing to exit status. runCli picks one action from the parsed
 * options; the action prints to out, reports trouble through failure on err and hands back the
 * status to return. Programming reads and judges the image first, then starts a FlashSession with
 * the simulated part's settings and gives it to programAndVerify with a ProgressPrinter as
 * observer. Once the action has run, checkOutput flushes out and may turn success into failure, so
 * nothing may be written to out after it.
 */
#include "cli/cli_main.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "cli/cli_texts.h"
#include "cli/flash_job.h"
#include "cli/flash_session.h"
#include "cli/image_file.h"
#include "cli/image_format.h"
#include "cli/sample_image.h"
#include "cli/text_format.h"
#include "cli/version_text.h"
#include "shared/platform/plat_time.h"

namespace strcli {

namespace {

// No part this program simulates has more flash than two 4 MB banks.
constexpr uint64_t kMaxImageBytes = 8 * 1024 * 1024;

// Hands back the status it was given, so a caller can report and return in one statement. The text
// goes in as an argument and not as the format, so a percent sign in a file name prints as it is.
int failure(FILE *err, int status, const std::string &text) {
  std::fprintf(err, CLI_TEXT_ERROR, CLI_PROGRAM, text.c_str());
  return status;
}

// The casts to 32 bits lose nothing from parsed options: the option table holds the size codes to
// 7 and 9, both bases below 0x04000000 and the busy reads to CLI_MAX_BUSY_READS.
strsim::SimConfig simConfig(const CliOptions &o) {
  strsim::SimConfig config;
  config.flash.boot_size_code = uint32_t(o.boot_size_code);
  config.flash.nonboot_size_code = uint32_t(o.nonboot_size_code);
  config.flash.boot_base = uint32_t(o.boot_base);
  config.flash.nonboot_base = uint32_t(o.nonboot_base);
  config.flash.busy_reads = uint32_t(o.busy_reads);
  return config;
}

std::string libraryPath(const CliOptions &o) { return o.library.empty() ? defaultLibraryPath() : o.library; }

int writeSample(const CliOptions &o, FILE *out, FILE *err) {
  std::string why;
  if (!writeImageFile(o.sample, makeSampleImage(size_t(o.sample_bytes)), &why))
    return failure(err, CLI_EXIT_USAGE, text_format(CLI_TEXT_WRITE_FAILED, o.sample.c_str(), why.c_str()));
  std::fprintf(out, CLI_TEXT_SAMPLE_WRITTEN, o.sample.c_str(), count_text(o.sample_bytes, "byte").c_str());
  return CLI_EXIT_OK;
}

int showVersions(const CliOptions &o, FILE *out, FILE *err) {
  // The program's own version is printed first, so it still appears when no library is found or
  // its version cannot be told.
  std::fprintf(out, CLI_TEXT_VERSION, CLI_PROGRAM, toolVersion().c_str());
  const std::string library = libraryPath(o);
  if (library.empty()) return failure(err, CLI_EXIT_FAILED, CLI_TEXT_NO_LIBRARY_GIVEN);
  std::string version, why;
  if (!libraryVersion(library, &version, &why))
    return failure(err, CLI_EXIT_FAILED, text_format(CLI_TEXT_NO_VERSION, library.c_str(), why.c_str()));
  std::fprintf(out, CLI_TEXT_LIBRARY_VERSION, library.c_str(), version.c_str());
  return CLI_EXIT_OK;
}

// The image as the file holds it, or the exit status that refuses it.
int readImage(const std::string &path, std::vector<uint8_t> *image, FILE *err) {
  bool too_large = false;
  std::string why;
  if (!readImageFile(path, kMaxImageBytes, image, &too_large, &why))
    return failure(err, CLI_EXIT_USAGE,
                   too_large ? text_format(CLI_TEXT_IMAGE_TOO_LARGE, path.c_str())
                             : text_format(CLI_TEXT_READ_FAILED, path.c_str(), why.c_str()));
  if (image->empty()) return failure(err, CLI_EXIT_USAGE, text_format(CLI_TEXT_EMPTY_IMAGE, path.c_str()));
  if (const ImageFormat *format = recogniseImageFormat(*image))
    return failure(err, CLI_EXIT_USAGE,
                   text_format(CLI_TEXT_NOT_RAW, path.c_str(), format->name, format->objcopy, path.c_str()));
  return CLI_EXIT_OK;
}

// *out_error: the errno of the first failed write to out, when the printer
// met one.
int program(const CliOptions &o, FILE *out, FILE *err, bool terminal, MsClock clock, int *out_error) {
  std::vector<uint8_t> image;
  // CLI_EXIT_OK is 0, so only a refusal takes this return. An unusable image thus ends the run
  // before the session is started.
  if (const int refused = readImage(o.image, &image, err)) return refused;

  const std::string library = libraryPath(o);
  if (library.empty()) return failure(err, CLI_EXIT_FAILED, CLI_TEXT_NO_LIBRARY_GIVEN);
  FlashSession session(simConfig(o));
  std::string error;
  if (!session.start(library, o.log, &error)) return failure(err, CLI_EXIT_FAILED, error);

  ProgressPrinter printer(out, err, terminal, o.image, clock);
  const JobResult result = programAndVerify(session, o.base, image, &printer);
  if (result.ok) printer.summary(result);
  *out_error = printer.outputError();
  if (!result.ok) return failure(err, result.refused ? CLI_EXIT_USAGE : CLI_EXIT_FAILED, result.error);
  return CLI_EXIT_OK;
}

// Output that was lost is an error: a script reading it would take a
// cut-off text for the whole. An earlier failure keeps its own status.
int checkOutput(FILE *out, FILE *err, int status, int out_error) {
  errno = 0;
  if (std::fflush(out) != 0 && !out_error) out_error = errno ? errno : EIO;
  // A write that failed earlier can leave nothing for the flush to report, but the stream's error
  // flag stays set; errno no longer belongs to that write, so EIO stands in.
  if (std::ferror(out) && !out_error) out_error = EIO;
  if (!out_error) return status;
  return failure(err, status == CLI_EXIT_OK ? CLI_EXIT_FAILED : status,
                 text_format(CLI_TEXT_OUTPUT_FAILED, std::strerror(out_error)));
}

}  // namespace

int runCli(int argc, const char *const *argv, FILE *out, FILE *err, bool terminal, MsClock clock) {
  CliOptions options;
  std::string error;
  if (!parseOptions(argc, argv, &options, &error)) {
    std::fprintf(err, CLI_TEXT_ERROR, CLI_PROGRAM, error.c_str());
    std::fprintf(err, "%s\n", CLI_TEXT_TRY_HELP);
    return CLI_EXIT_USAGE;
  }
  int status;
  int out_error = 0;
  // Help wins over version and version over the sample, in step with checkTogether, which asks for
  // no image when one of these is given.
  if (options.help) {
    std::fputs(helpText().c_str(), out);
    status = CLI_EXIT_OK;
  } else if (options.version) {
    status = showVersions(options, out, err);
  } else if (!options.sample.empty()) {
    status = writeSample(options, out, err);
  } else {
    status = program(options, out, err, terminal, clock ? clock : plat_monotonic_ms, &out_error);
  }
  status = checkOutput(out, err, status, out_error);
  std::fflush(err);
  return status;
}

}  // namespace strcli
