/*
 * Writes the same fields twice, once with a single flash_fields_write call and once with one
 * flash_field_write call per field, and expects identical message bodies. The per-field body is
 * the reference, so no expected text is spelled out here. The first test runs over the host-call
 * and request tables with random values, and the other two aim at digit counts and name lengths
 * where the gathered writer changes its method.
 */
#include "services/flash/flashdriver/flashdriver_fieldwriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "services/flash/flashdriver/flashdriver_tables.h"
#include "shared/stp_transport/stp_message.h"

namespace {

// The length comes from the buffer and not from a terminating zero, so a zero byte inside the body
// would take part in the comparison.
std::string body_of(STPMessage &m) {
  return std::string(m.getBody(), size_t(m.buffer().dataLength() - m.getBodyStart()));
}

// The body as the message's writers make it, one call per field.
std::string one_by_one(const char *word, const FlashFieldDesc *fields, int count, const void *const *values) {
  STPMessage m(1, 2, STP_TYPE_ASCII, 0, 0, 0, 0, 0);
  if (word) m.putAsciiWord(word);
  for (int i = 0; i < count; ++i) flash_field_write(&m, fields[i], values[i]);
  return body_of(m);
}

std::string gathered(const char *word, const FlashFieldDesc *fields, int count, const void *const *values) {
  STPMessage m(1, 2, STP_TYPE_ASCII, 0, 0, 0, 0, 0);
  const FlashFieldDesc word_desc(word, FF_STR);
  flash_fields_write(&m, word ? &word_desc : nullptr, fields, count, values);
  return body_of(m);
}

TEST(FlashFieldWriter, SameBytesAsTheMessageWritersForEveryRow) {
  static const char *const kTexts[] = {"", "flash", "q\"uote\\", "line\nend"};
  // The fixed seed gives the same values on each run, so a failing row can be reproduced.
  std::mt19937 rng(1228);
  std::vector<const FlashMessageDesc *> rows;
  for (const FlashMessageDesc &d : flashdriver_hostcalls) rows.push_back(&d);
  for (const FlashMessageDesc &d : flashdriver_requests) rows.push_back(&d);
  for (const FlashMessageDesc *d : rows) {
    for (int round = 0; round < 40; ++round) {
      // Arrays up to past the writer's buffer, with and without storage.
      std::vector<int32_t> words(rng() % 3 == 0 ? 300 : rng() % 4);
      for (int32_t &w : words) w = int32_t(rng());
      FlashFieldValue v[FLASH_MAX_OUT_FIELDS > FLASH_MAX_IN_FIELDS ? FLASH_MAX_OUT_FIELDS : FLASH_MAX_IN_FIELDS];
      const void *values[sizeof v / sizeof v[0]];
      const bool request_side = round % 2 == 0;
      const FlashFieldDesc *fields = request_side ? d->in : d->out;
      const int count = request_side ? d->inCount() : d->outCount();
      for (int i = 0; i < count; ++i) {
        std::memset(&v[i], 0, sizeof v[i]);
        // The random shift varies the number of significant digits: a shift of 60 leaves at most
        // one hex digit, a shift of 0 up to sixteen. Kinds the switch does not handle use these
        // bits as they are.
        v[i].u64 = (uint64_t(rng()) << 32 | rng()) >> (rng() % 64);
        const char *text = rng() % 3 == 0 ? nullptr : kTexts[rng() % 4];
        switch (fields[i].kind) {
          case FF_STR: v[i].str = const_cast<char *>(text); break;
          case FF_EINFO: v[i].einfo = {int32_t(rng() % 3), const_cast<char *>(text)}; break;
          case FF_ARR8:
          case FF_ARR16:
          case FF_ARR32:
            // The a32 member fills all three array kinds. Count and data are varied independently,
            // so a count of 0, -1 or -2 and a positive count with null data both occur.
            v[i].a32 = {rng() % 5 == 0 ? -int32_t(rng() % 3) : int32_t(words.size()),
                        rng() % 5 == 0 ? nullptr : words.data()};
            break;
          case FF_AGENT: v[i].agent = {{1, 2}, {3, 4}, 5, {6, 7}, 8, 9, 10, 11}; break;
          default: break;
        }
        values[i] = &v[i];
      }
      // Only a request begins with its name; a reply body starts at its first field.
      const char *word = request_side ? d->name : nullptr;
      EXPECT_EQ(gathered(word, fields, count, values), one_by_one(word, fields, count, values)) << d->name;
    }
  }
}

TEST(FlashFieldWriter, NumbersAroundOneDigitAsTheMessageWritersPutThem) {
  // One-digit numbers take a shorter way than the others; both sides of
  // the step, in every kind of number and in an array.
  const FlashFieldDesc fields[] = {{"i", FF_I32}, {"b", FF_U8}, {"f", FF_FLAG}, {"w", FF_U16}, {"d", FF_ARR32}};
  for (int32_t n : {0, 1, 9, 10, 15, 16, 17, 255, -1}) {
    const uint8_t byte = uint8_t(n);
    const uint16_t word = uint16_t(n);
    // For n = 15 the elements are 15, 16 and 1, so one array holds numbers on both sides of the
    // one-digit step.
    int32_t elements[] = {n, n + 1, 16 - n};
    const FlashArray32 array{n > 0 && n < 4 ? n : 3, elements};
    const void *values[] = {&n, &byte, &byte, &word, &array};
    EXPECT_EQ(gathered(nullptr, fields, 5, values), one_by_one(nullptr, fields, 5, values)) << n;
  }
}

TEST(FlashFieldWriter, NamesAtAndBeyondThePaddedWidth) {
  // Names up to the padded width move in whole words, longer ones (up to
  // past the writer's own buffer) go the message's way; the bytes agree.
  for (size_t length : {size_t(0), size_t(FLASH_PADDED_NAME_BYTES - 1), size_t(FLASH_PADDED_NAME_BYTES), size_t(600)}) {
    const std::string name(length, 'n');
    const FlashFieldDesc fields[] = {{"a", FF_U64}, {name.c_str(), FF_I32}, {name.c_str(), FF_ADDR},
                                     {name.c_str(), FF_STR}, {name.c_str(), FF_ARR8}, {"b", FF_U8}};
    const uint64_t a = 7;
    const int32_t n = -1;
    const gadr address{1, 2};
    // Each entry of values is the address of a value, so a null text is passed as a pointer to a
    // null pointer.
    const char *no_text = nullptr;
    uint8_t bytes[] = {1, 2};
    const FlashArray8 array{2, bytes};
    const uint8_t b = 0xff;
    const void *values[] = {&a, &n, &address, &no_text, &array, &b};
    EXPECT_EQ(gathered(name.c_str(), fields, 6, values), one_by_one(name.c_str(), fields, 6, values)) << length;
  }
}

}  // namespace
