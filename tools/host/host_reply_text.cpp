#include "host/host_reply_text.h"

#include <algorithm>

#include "shared/stp_transport/stp_ascii.h"
#include "shared/stp_transport/stp_message.h"

namespace strhost {

namespace {

// Room for a header and the einfo of most replies before the first growth.
constexpr size_t kFirstCapacity = 256;

}  // namespace

void HostReplyText::grow(size_t n) {
  const size_t used = size();
  std::vector<char> bigger(std::max({kFirstCapacity, storage_.size() * 2, used + n}));
  if (used) std::memcpy(bigger.data(), begin_, used);
  storage_.swap(bigger);
  begin_ = storage_.data();
  end_ = begin_ + used;
  limit_ = begin_ + storage_.size();
}

void HostReplyText::release() {
  std::vector<char>().swap(storage_);
  begin_ = end_ = limit_ = nullptr;
}

void HostReplyText::startPacket() {
  clear();
  end_ = room(STP_HEADER_LENGTH) + STP_HEADER_LENGTH;
}

size_t HostReplyText::finishPacket(int32_t local_rn, int32_t remote_rn, int32_t serial, int32_t reply_serial,
                                   int32_t transaction_id, int32_t depth) {
  // The header is whole words, so the body ends on a word where the packet does.
  const size_t text_end = size();
  const size_t padded = (text_end + 3) & ~size_t(3);
  // At most three bytes of padding and the zero word: one store of zeros.
  static constexpr char kZeros[8] = {};
  std::memcpy(room(sizeof kZeros), kZeros, sizeof kZeros);
  end_ = begin_ + padded + 4;
  const int32_t words[STP_HEADER_WORDS] = {STP_HEADER_LENGTH,
                                           int32_t(size()) - STP_HEADER_LENGTH,
                                           local_rn,
                                           remote_rn,
                                           serial,
                                           reply_serial,
                                           STP_TYPE_REPLY,
                                           -1,
                                           0,
                                           transaction_id,
                                           depth};
  std::memcpy(begin_, words, sizeof words);  // the wire order is the host order here
  return size();
}

void HostReplyText::string(const char *name, size_t name_length, const char *text) {
  if (!text) {
    chars(field(name, name_length, 5), "null ", 5);
    return;
  }
  const size_t n = std::strlen(text);
  // Every character may take an escape; the quotes and the blank come on top.
  char *p = field(name, name_length, 2 * n + 3);
  *p++ = '"';
  p = stp_ascii_escape_into(p, text, n);
  *p++ = '"';
  *p++ = ' ';
  end_ = p;
}

}  // namespace strhost
