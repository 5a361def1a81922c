// One-pass reads of a received field that stands exactly as this system's
// writers put it: the next field in order, a hexadecimal number, a quoted
// text without escapes or null, a flat record. The message's own readers
// find such a field, then skip its whole value again to place the next-field
// position, then close it; here the text is walked once and the message is
// left exactly where those readers leave it. Anything else (another order,
// escapes, nested levels, a short text) is left to them.
#pragma once

#include "services/flash/flashdriver/flashdriver_fieldcodec.h"

// True when the field was read and the message's read positions moved as the
// stepwise read moves them; false when nothing was read or changed.
bool flash_field_read_quick(STPMessage *message, const FlashFieldDesc &field, void *value);
