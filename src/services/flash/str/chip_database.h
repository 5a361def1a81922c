// The flash chip database: an attribute/value configuration file, found in
// up to three configuration directories, that describes chips a driver
// does not recognise by itself. The loader reads it into one process-wide
// reader; the geometry reader turns a chip's "geometry" entries into the
// bank's erase-block regions at the host. The STR driver uses neither; they
// are the service's interface for drivers that look chips up.
#pragma once

#include <cstdint>

class UTConfigNode;
class UTConfigReader;

// Null until the database is loaded.
extern UTConfigReader *chip_database_reader;

// Reads file_name from userdir, sitedir and sitedefaultdir in this order into
// a new reader named "flash chips"; a directory without the file is skipped.
// A file with errors is reported by the reader and keeps what it held up to
// the first error; the files of the other directories are still read. The
// reader of an earlier call is replaced but stays alive, so that chip nodes
// a driver kept from it remain valid.
void ChipDatabaseLoader(const char *file_name, const char *userdir, const char *sitedir, const char *sitedefaultdir);

// Describes the bank's erase-block regions from the chip's "geometry"
// entries and sets *ok to 1; a malformed geometry is reported, sets *ok to
// 0 and describes nothing. A chip without "geometry" leaves *ok alone.
void GeometryReader(UTConfigNode *chip, uint64_t bi, uint8_t *ok, int32_t default_page_bytes);

namespace chip_database_text {
constexpr char kReaderName[] = "flash chips";
constexpr char kGeometry[] = "geometry";
constexpr char kOutOfOrder[] = "\"%s\": cannot process geometry entries out of order";
constexpr char kBadEntry[] = "\"%s\": geometry entry needs a count and a size that are not negative";
constexpr char kTooLarge[] = "\"%s\": geometry entries reach beyond a 32-bit offset";
}  // namespace chip_database_text
