#include "shared/gen_format_float.h"

int gen_format_float(GenFormatSpec *spec, double value) {
  (void)value;
  return gen_format_field(spec, "(float)");
}

int gen_dtoa_digits(char *buf, double value, int n, int fixed) {
  (void)value;
  (void)n;
  (void)fixed;
  buf[0] = '\0';
  return 0;
}
