// The formatting engine built without its floating-point part: every
// floating conversion prints "(float)", takes no argument, and leaves the
// arguments after it to the conversions they belong to.
#include "shared/gen_format.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <string>

namespace {

std::string F(const char *fmt, ...) {
  char buf[256];
  va_list args;
  va_start(args, fmt);
  int n = gen_vsnprintf(buf, sizeof buf, fmt, args);
  va_end(args);
  if (n < 0) return "<" + std::to_string(n) + ">";
  return buf;
}

TEST(GenFormatNoFloat, FloatingConversionsPrintAMarkerAndTakeNoArgument) {
  const struct {
    std::string got;
    const char *want;
  } cases[] = {
      {F("%f|%e|%g|%a|%F|%E|%G|%A"), "(float)|(float)|(float)|(float)|(float)|(float)|(float)|(float)"},
      {F("%d %f %Lf %s %.3e %x", 5, "x", 255u), "5 (float) (float) x (float) ff"},
      // A field like a string's: the width applies, zero pad and precision do not.
      {F("%9f|%-9g|%09.2e|%+.1a|", 1), "  (float)|(float)  |  (float)|(float)|"},
      {F("%*f|%.*f|%d", 8, 3, 7), " (float)|(float)|7"},
  };
  for (const auto &c : cases) EXPECT_EQ(c.got, c.want);
  EXPECT_EQ(gen_snprintf(nullptr, 0, "%f%8g", 1), 15);
}

}  // namespace
