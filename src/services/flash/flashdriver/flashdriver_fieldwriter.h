// Writes the fields of one message body as flash_field_write does, byte for
// byte, but gathers names, numbers, addresses and arrays in a buffer of its
// own and hands them to the message in one append: the per-field room checks
// of the message's writers are paid once per body. Texts and the records
// that hold them go through the message's writers.
#pragma once

#include <cstdint>

#include "services/flash/flashdriver/flashdriver_fieldcodec.h"

class FlashFieldWriter {
 public:
  explicit FlashFieldWriter(STPMessage *message) : _message(message) {}
  ~FlashFieldWriter() { flush(); }
  FlashFieldWriter(const FlashFieldWriter &) = delete;
  FlashFieldWriter &operator=(const FlashFieldWriter &) = delete;

  // A bare word and its blank, as a message name starts a body; the word
  // is the descriptor's name.
  void word(const FlashFieldDesc &word);
  // Fields in order, each as flash_field_write writes it.
  void fields(const FlashFieldDesc *fields, int count, const void *const *values);
  // What is gathered goes to the message; needed before it is sent.
  void flush();

 private:
  static constexpr int32_t kCapacity = 512;
  // Room for n more characters, flushing first when they do not fit; behind
  // them the buffer always has the slack that a whole-word copy of a padded
  // name may write over.
  char *room(int32_t n);
  void advance(const char *to) { _used = int32_t(to - _text); }
  void other(const FlashFieldDesc &field, const void *value);
  template <typename Element>
  void array(const FlashFieldDesc &field, const FlashArrayOf<Element> &a);

  STPMessage *_message;
  int32_t _used = 0;
  char _text[kCapacity + FLASH_PADDED_NAME_BYTES];
};

// A body's leading word (the descriptor's name; none for a null descriptor)
// and its fields, in one append.
void flash_fields_write(STPMessage *message, const FlashFieldDesc *word, const FlashFieldDesc *fields, int count,
                        const void *const *values);
