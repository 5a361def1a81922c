// The host's reply text against the message's writers: the same forms give
// the same bytes, and a finished reply packet is the packet a finalized
// reply message is.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "host/host_reply_text.h"
#include "shared/stp_transport/stp_message.h"

namespace strhost {
namespace {

// For messages that have not been finalized. The length is therefore taken from what the buffer
// holds, less the header, and not from the body length that getPacket reports.
std::string body_of(STPMessage &m) {
  int32_t header = 0, body = 0;
  const uint8_t *bytes = m.getPacket(&header, &body);
  (void)body;
  return std::string(reinterpret_cast<const char *>(bytes) + STP_HEADER_LENGTH,
                     size_t(m.buffer().dataLength() - STP_HEADER_LENGTH));
}

TEST(HostReplyText, WritesTheMessageWritersForms) {
  struct Case {
    // Shown when a case fails. Several cases share one label, since it names the form and not the
    // value.
    const char *label;
    std::function<void(HostReplyText &)> text;
    std::function<void(STPMessage &)> message;
  };
  // Null and the empty string are separate cases, and the other texts hold the quotes, backslashes
  // and control characters that need escaping.
  const char *const kStrings[] = {nullptr, "", "id1812", "a\nb\"c\\d\te\r", "\\n\"\n"};
  std::vector<Case> cases;
  // 0xf and 0x10 lie on both sides of a change in digit count, and the last two on both sides of
  // the sign bit. Array counts are cut to 16 bits, so that 0xffffffff becomes 65535 and stays
  // positive as an int32_t.
  for (uint32_t v : {0u, 1u, 0xfu, 0x10u, 0x2000u, 0x7fffffffu, 0xffffffffu}) {
    cases.push_back({"hex32", [v](HostReplyText &t) { t.hex32("count", 5, v); },
                     [v](STPMessage &m) { m.putAsciiHex32("count", v); }});
    cases.push_back({"hex32 item", [v](HostReplyText &t) { t.hex32Item(v); },
                     [v](STPMessage &m) { m.putAsciiHex32Item(v); }});
    cases.push_back({"array", [v](HostReplyText &t) { t.beginArray("data", 4, v & 0xffff); },
                     [v](STPMessage &m) { m.beginAsciiArray("data", int32_t(v & 0xffff)); }});
  }
  // 0x100000002 would come out as 2 if a writer kept only the low 32 bits.
  for (uint64_t v : {0ull, 5ull, 0x100000002ull, 0x54000000ull, 0x123456789abcdefull, ~0ull}) {
    cases.push_back({"hex64", [v](HostReplyText &t) { t.hex64("val", 3, v); },
                     [v](STPMessage &m) { m.putAsciiHex64("val", v); }});
    cases.push_back({"hex64 item", [v](HostReplyText &t) { t.hex64Item(v); },
                     [v](STPMessage &m) { m.putAsciiHex64Item(v); }});
  }
  for (const char *s : kStrings)
    cases.push_back({"string", [s](HostReplyText &t) { t.string("str", 3, s); },
                     [s](STPMessage &m) { m.putAsciiString("str", s); }});
  cases.push_back({"record", [](HostReplyText &t) { t.beginStruct("einfo", 5), t.endStruct(); },
                   [](STPMessage &m) { m.beginAsciiStruct("einfo"), m.endAsciiStruct(); }});
  cases.push_back({"array close", [](HostReplyText &t) { t.endArray(); }, [](STPMessage &m) { m.endAsciiArray(); }});
  cases.push_back({"chars", [](HostReplyText &t) { t.chars("a b", 3); }, [](STPMessage &m) { m.putAsciiChars("a b"); }});
  for (const Case &c : cases) {
    // Text and message are made anew for each case, so the bodies hold nothing but the one form.
    HostReplyText text;
    c.text(text);
    STPMessage m(1, 2, STP_TYPE_REPLY, -1, 0, 0, 0, 0);
    c.message(m);
    EXPECT_EQ(std::string(text.data(), text.size()), body_of(m)) << c.label;
  }
}

// Every text length pads differently; a long text grows the storage, and
// the packet after a trimmed one starts clean.
TEST(HostReplyText, FinishedPacketIsTheFinalizedReply) {
  // One object serves all lengths, so bytes left from an earlier packet would show in a later one.
  // The 7 comes straight after the 70000 for that reason.
  HostReplyText text;
  for (size_t n : {size_t(0), size_t(1), size_t(2), size_t(3), size_t(4), size_t(5), size_t(300), size_t(70000),
                   size_t(7)}) {
    const std::string body(n, 'q');
    text.startPacket();
    text.chars(body.data(), body.size());
    // The first argument after the two ends, 40, is what the message gets in finalize; 39, 7 and 3
    // go to its constructor.
    const size_t size = text.finishPacket(1, 2, 40, 39, 7, 3);
    STPMessage m(1, 2, STP_TYPE_REPLY, -1, 39, 0, 7, 3);
    m.putAsciiChars(body.c_str());
    m.finalize(40);
    int32_t header = 0, length = 0;
    const uint8_t *bytes = m.getPacket(&header, &length);
    // Fatal, because memcmp reads size bytes from both packets and must not run past the shorter.
    ASSERT_EQ(size, size_t(header + length)) << n;
    EXPECT_EQ(std::memcmp(text.data(), bytes, size), 0) << n;
    text.trim();
  }
}

}  // namespace
}  // namespace strhost
