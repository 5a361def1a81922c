// Floating conversions of the printf engine (a, e, f, g and their upper-case
// forms): the interpreter reads the value and hands it here with its parsed
// GenFormatSpec; the layout goes straight to that record's sink.
#pragma once

#include "shared/gen_format.h"

// Writes the conversion of value for spec and answers the field width.
int gen_format_float(GenFormatSpec *spec, double value);
