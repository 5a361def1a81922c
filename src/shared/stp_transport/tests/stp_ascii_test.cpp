#include "shared/stp_transport/stp_ascii.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "shared/gen_format.h"
#include "shared/gen_mem.h"
#include "shared/genout.h"
#include "shared/stp_transport/stp_message.h"
#include "shared/stp_transport/tests/stp_test_support.h"

namespace {

std::string body_of(STPMessage &m) {
  return std::string(m.getBody(), static_cast<size_t>(m._buffer.dataLength() - m.getBodyStart()));
}

// What a peer receives of an outgoing message.
struct Received {
  explicit Received(STPMessage &out) : msg(stp_test::as_received(&out, 2)) {}
  explicit Received(const std::string &body) {
    std::vector<uint8_t> packet(44 + body.size());
    const int32_t header[11] = {44, static_cast<int32_t>(body.size()), 1, 2, 3, 0, 14, -1, 0, 1, 1};
    std::memcpy(packet.data(), header, sizeof header);
    if (!body.empty()) std::memcpy(packet.data() + 44, body.data(), body.size());
    msg = new STPMessage(packet.data(), 44, static_cast<int32_t>(body.size()));
  }
  ~Received() { delete msg; }
  STPMessage *operator->() { return msg; }
  STPMessage *msg;
};

using stp_test::take;
using stp_test::WarningCapture;

TEST(STPAsciiTest, WrittenForms) {
  struct Case {
    const char *what;
    std::function<void(STPMessage &)> write;
    const char *text;
  };
  const Case cases[] = {
      {"hex32", [](STPMessage &m) { m.putAsciiHex32("count", 31); }, "count:0x1f "},
      {"hex32 zero", [](STPMessage &m) { m.putAsciiHex32("x", 0); }, "x:0x0 "},
      {"hex32 max", [](STPMessage &m) { m.putAsciiHex32("x", 0xffffffffu); }, "x:0xffffffff "},
      {"hex64 small", [](STPMessage &m) { m.putAsciiHex64("v", 5); }, "v:0x000000005 "},
      {"hex64 words", [](STPMessage &m) { m.putAsciiHex64("v", 0x100000002ull); }, "v:0x100000002 "},
      {"hex64 zero", [](STPMessage &m) { m.putAsciiHex64("v", 0); }, "v:0x000000000 "},
      {"hex64 all ones", [](STPMessage &m) { m.putAsciiHex64("v", ~0ull); }, "v:0xffffffffffffffff "},
      {"hex items", [](STPMessage &m) { m.putAsciiHex32Item(16), m.putAsciiHex64Item(0x1ull << 32); },
       "0x10 0x100000000 "},
      {"escapes", [](STPMessage &m) { m.putAsciiString("s", "a\nb\"c\\d\te\r"); },
       "s:\"a\\nb\\\"c\\\\d\te\r\" "},
      {"null string", [](STPMessage &m) { m.putAsciiString("s", nullptr); }, "s:null "},
      {"empty string", [](STPMessage &m) { m.putAsciiString("s", ""); }, "s:\"\" "},
      {"counted array",
       [](STPMessage &m) {
         m.putAsciiHex32("count", 3);
         m.beginAsciiArray("data", 3);
         for (uint32_t v = 1; v <= 3; ++v) m.putAsciiHex32Item(v);
         m.endAsciiArray();
       },
       "count:0x3 data:(0x3 )[ 0x1 0x2 0x3  ] "},
      {"uncounted array", [](STPMessage &m) { m.beginAsciiArray("a", -1), m.endAsciiArray(); }, "a:[  ] "},
      {"array items",
       [](STPMessage &m) {
         m.beginAsciiArrayItem(0);
         m.endAsciiArray();
         m.putAsciiStringItem(nullptr);
       },
       "(0x0 )[  ] null "},
      {"record",
       [](STPMessage &m) {
         m.beginAsciiStruct("einfo");
         m.putAsciiHex32("id", 0);
         m.putAsciiString("str", nullptr);
         m.endAsciiStruct();
       },
       "einfo:{ id:0x0 str:null  } "},
      {"record item", [](STPMessage &m) { m.beginAsciiStructItem(), m.endAsciiStruct(); }, "{  } "},
      {"words",
       [](STPMessage &m) {
         m.putAsciiWord("detect");
         m.putAsciiWord(nullptr);
         m.putAsciiWordField("w", "abc");
         m.putAsciiWordField("e", "");
       },
       "detect  w:abc e: "},
      {"raw strings",
       [](STPMessage &m) {
         m.putAsciiRawString("r", "a\"b\\");
         m.putAsciiRawString("n", nullptr);
         m.putAsciiRawStringItem("x");
       },
       "r:\"a\"b\\\" n:\"\" \"x\" "},
      {"chars", [](STPMessage &m) { m.putAsciiChars("abc"), m.putAsciiChars("defgh", 2), m.putAsciiChars("", 3); },
       "abcde"},
  };
  for (const Case &c : cases) {
    STPMessage m(1, 2, STP_TYPE_ASCII, 0, 0, 0, 1, 1);
    c.write(m);
    EXPECT_EQ(body_of(m), c.text) << c.what;
  }
}

TEST(STPAsciiTest, ValuesRoundTrip) {
  STPMessage out(1, 2, STP_TYPE_ASCII, 0, 0, 0, 1, 1);
  const char *tricky = "line\nquote\" back\\ tab\t ] } :";
  out.putAsciiHex32("a", 0xffffffffu);
  out.putAsciiHex64("b", 0x8000000000000001ull);
  out.putAsciiString("c", tricky);
  out.putAsciiString("d", nullptr);
  out.putAsciiString("e", "");
  out.putAsciiHex64("f", 0x1234567890ull);
  Received in(out);
  EXPECT_EQ(in->getAsciiInt32("a"), -1);
  EXPECT_EQ(in->getAsciiInt64("b"), static_cast<int64_t>(0x8000000000000001ull));
  EXPECT_EQ(take(in->getAsciiString("c")), tricky);
  EXPECT_EQ(in->getAsciiString("d"), nullptr);
  EXPECT_EQ(take(in->getAsciiString("e")), "");
  EXPECT_EQ(in->getAsciiInt32("f"), 0x34567890);  // a 64-bit field read as 32 bits keeps its low word
}

// Strings are escaped into room made for their worst case: texts that
// double, that do not grow, and mixes, at every length around the first
// growth of a new message, each followed by its zero word.
TEST(STPAsciiTest, EscapedStringsOfAnyLengthAreWrittenWhole) {
  const char pieces[] = "\"\\\nab";
  for (int kind = 0; kind < 3; ++kind) {
    for (size_t n = 0; n < 300; n += 7) {
      std::string text, want = "s:\"";
      for (size_t i = 0; i < n; ++i) text.push_back(kind == 0 ? '"' : kind == 1 ? 'x' : pieces[i % 5]);
      for (char c : text) want += c == '\n' ? std::string("\\n") : c == '"' || c == '\\' ? std::string("\\") + c : std::string(1, c);
      want += "\" ";
      STPMessage out(1, 2, STP_TYPE_ASCII, 0, 0, 0, 1, 1);
      out.putAsciiString("s", text.c_str());
      ASSERT_EQ(body_of(out), want) << kind << " " << n;
      const uint8_t *end = out._buffer._end;
      ASSERT_LE(end + 4, out._buffer._limit);
      EXPECT_EQ(end[0] | end[1] | end[2] | end[3], 0) << kind << " " << n;
      Received in(out);
      EXPECT_EQ(take(in->getAsciiString("s")), text);
    }
  }
}

// Names are copied in pieces by length; every length up to and past the
// pieces must come out whole, before numbers of every form.
TEST(STPAsciiTest, NamesOfEveryLengthAreWrittenWhole) {
  for (int n = 0; n <= 40; ++n) {
    std::string name;
    for (int i = 0; i < n; ++i) name.push_back(char('a' + i % 26));
    STPMessage out(1, 2, STP_TYPE_ASCII, 0, 0, 0, 1, 1);
    out.putAsciiHex32(name.c_str(), 0x5u);
    out.putAsciiHex64(name.c_str(), int32_t(name.size()), 0x123456789aull);
    out.beginAsciiStruct(name.c_str());
    out.endAsciiStruct();
    EXPECT_EQ(body_of(out), name + ":0x5 " + name + ":0x123456789a " + name + ":{  } ") << n;
  }
}

TEST(STPAsciiTest, FieldsAreFoundInAnyOrderWithinTheirLevel) {
  STPMessage out(1, 2, STP_TYPE_ASCII, 0, 0, 0, 1, 1);
  for (uint32_t i = 0; i < 5; ++i) out.putAsciiHex32(std::string(1, char('a' + i)).c_str(), i + 10);
  out.putAsciiHex32("bits", 99);
  {
    Received in(out);
    for (int i = 4; i >= 0; --i) EXPECT_EQ(in->getAsciiInt32(std::string(1, char('a' + i)).c_str()), i + 10);
    EXPECT_EQ(in->getAsciiInt32("bits"), 99);
    EXPECT_EQ(in->getAsciiInt32("bit"), 0);  // neither a prefix of a name
    EXPECT_EQ(in->getAsciiInt32("bitsy"), 0);  // nor a longer one matches
  }
  STPMessage again(1, 2, STP_TYPE_ASCII, 0, 0, 0, 1, 1);
  again.putAsciiHex32("a", 1);
  again.putAsciiHex32("b", 2);
  Received in(again);
  EXPECT_EQ(in->getAsciiInt32("a"), 1);
  EXPECT_EQ(in->getAsciiInt32("b"), 2);
  EXPECT_EQ(in->findAsciiField("a"), nullptr);  // read in order: consumed
}

TEST(STPAsciiTest, NumberForms) {
  struct Case {
    const char *text;
    int64_t v64;
    int32_t v32;
  };
  const Case cases[] = {
      {"-0x10", -16, -16},   {"+12", 12, 12},           {"010", 10, 10},
      {"0X10", 0, 0},        {"0xABCdef", 0xabcdef, 0xabcdef}, {"0x123456789", 0x123456789ll, 0x23456789},
      {"abc", 0, 0},         {"0x", 0, 0},              {"-", 0, 0},
      {"0xffffffffffffffff1", static_cast<int64_t>(0xfffffffffffffff1ull), static_cast<int32_t>(0xfffffff1u)},
  };
  for (const Case &c : cases) {
    Received a(std::string("n:") + c.text + " ");
    EXPECT_EQ(a->getAsciiInt64("n"), c.v64) << c.text;
    Received b(std::string("n:") + c.text + " ");
    EXPECT_EQ(b->getAsciiInt32("n"), c.v32) << c.text;
  }
  // The cursor stops right behind the digits, or stays at a value that is no number.
  Received in(std::string("  12abc"));
  EXPECT_EQ(in->parseAsciiInt32(), 12);
  EXPECT_STREQ(in->getAsciiCursor(), "abc");
  EXPECT_EQ(in->parseAsciiInt32(), 0);
  EXPECT_STREQ(in->getAsciiCursor(), "abc");
}

// A number read in order leaves the next-field position behind the whole
// token, whatever follows its digits, exactly as a skipped value would.
TEST(STPAsciiTest, NumbersReadInOrderLeaveTheNextFieldBehindTheirToken) {
  struct Case {
    const char *text;
    int32_t a;
    int32_t b;  // the field behind a, read next in order
  };
  const Case cases[] = {
      {"a:0x1fzz b:5 ", 31, 5},     {"a:12:b b:6 ", 12, 6},     {"a:-x b:7 ", 0, 7},
      {"a:\"3\" b:8 ", 0, 8},       {"a:{ b:1 } b:9 ", 0, 9},   {"a:12] b:4 ", 12, 0},
      {"a:12} b:4 ", 12, 0},        {"a:0x10", 16, 0},          {"a:+ b:3 ", 0, 3},
  };
  for (const Case &c : cases) {
    Received in{std::string(c.text)};
    EXPECT_EQ(in->getAsciiInt32("a"), c.a) << c.text;
    EXPECT_EQ(in->getAsciiInt32("b"), c.b) << c.text;
    Received wide{std::string(c.text)};
    EXPECT_EQ(wide->getAsciiInt64("a"), c.a) << c.text;
    EXPECT_EQ(wide->getAsciiInt64("b"), c.b) << c.text;
  }
}

TEST(STPAsciiTest, CountedArraysAndRecords) {
  STPMessage out(1, 2, STP_TYPE_ASCII, 0, 0, 0, 1, 1);
  out.putAsciiHex32("before", 1);
  out.beginAsciiArray("list", 2);
  for (int i = 0; i < 2; ++i) {
    out.beginAsciiStructItem();
    out.putAsciiHex32("id", i + 1);
    out.putAsciiString("str", i ? "two" : nullptr);
    out.endAsciiStruct();
  }
  out.endAsciiArray();
  out.beginAsciiStruct("rec");
  out.putAsciiHex32("inner", 7);
  out.beginAsciiArray("nums", 2);
  out.putAsciiHex64Item(5);
  out.putAsciiHex64Item(6);
  out.endAsciiArray();
  out.endAsciiStruct();
  out.putAsciiHex32("after", 9);

  Received in(out);
  const char *saved = nullptr;
  EXPECT_EQ(in->getAsciiInt32("after"), 9);  // out of order first
  ASSERT_EQ(in->openAsciiArray(&saved, "list"), 2);
  for (int i = 0; i < 2; ++i) {
    const char *rec;
    in->openAsciiStructItem(&rec);
    EXPECT_EQ(in->getAsciiInt32("str") == 0, true);  // strings read as numbers give 0
    EXPECT_EQ(in->getAsciiInt32("id"), i + 1);
    EXPECT_EQ(take(in->getAsciiString("str")), i ? "two" : "<null>");
    EXPECT_EQ(in->getAsciiInt32("before"), 0);  // the enclosing level is out of reach
    in->closeAsciiStruct(rec);
  }
  in->closeAsciiArray(saved);
  in->openAsciiStruct(&saved, "rec");
  const char *nums;
  ASSERT_EQ(in->openAsciiArray(&nums, "nums"), 2);
  EXPECT_EQ(in->parseAsciiInt64(), 5);
  EXPECT_EQ(in->parseAsciiInt64(), 6);
  in->closeAsciiArray(nums);
  EXPECT_EQ(in->getAsciiInt32("inner"), 7);
  in->closeAsciiStruct(saved);
  EXPECT_EQ(in->getAsciiInt32("before"), 1);
  EXPECT_EQ(in->getAsciiInt32("after"), 9);
}

TEST(STPAsciiTest, ArrayOpenings) {
  struct Case {
    const char *body;
    int32_t count;
    bool warns;
    int32_t first;  // the first element, when there is one
    int32_t z;      // the field behind the array
  };
  const Case cases[] = {
      {"a:(010 )[ 010  ] z:0x5 ", 8, false, 10, 5},  // the count is octal, the element decimal
      {"a:[  ] z:0x5 ", 0, false, 0, 5},
      {"a:[ 0x1  ] z:0x5 ", 0, true, 0, 5},
      // No "[": every element reads as missing, and the token behind the
      // count is taken for the array.
      {"a:(0x2 ) z:0x5 ", 2, false, 0, 0},
      {"a:0x3 z:0x5 ", 0, false, 0, 5},
      {"z:0x5 ", 0, false, 0, 5},
      {"a:(0x7fffffff )[ 0x1 ] z:0x5 ", 27, false, 1, 5},  // no larger than the bytes from the count on
      // A count of 0x80000000 or more is negative: no elements, and the close
      // skips what the array holds.
      {"a:(0x80000000 )[ 0x1 ] z:0x5 ", 0, false, 0, 5},
      {"a:(0xffffffff )[ 0x1 0x2 ] z:0x5 ", 0, false, 0, 5},
      {"a:(0x100000003 )[ 0x1 ] z:0x5 ", 3, false, 1, 5},  // only the low 32 bits count
  };
  for (const Case &c : cases) {
    WarningCapture warnings;
    Received in{std::string(c.body)};
    const char *saved;
    EXPECT_EQ(in->openAsciiArray(&saved, "a"), c.count) << c.body;
    if (c.count) {
      EXPECT_EQ(in->parseAsciiInt32(), c.first) << c.body;
    }
    in->closeAsciiArray(saved);
    EXPECT_EQ(in->getAsciiInt32("z"), c.z) << c.body;
    EXPECT_EQ(WarningCapture::texts().size(), c.warns ? 1u : 0u) << c.body;
    if (c.warns && !WarningCapture::texts().empty()) {
      EXPECT_EQ(WarningCapture::texts()[0], "unspecified stp ascii array size");
    }
  }
}

TEST(STPAsciiTest, ClosingSkipsWhatWasNotRead) {
  const std::string body =
      "r:{ a:0x1 s:\"] } : \\\" x\" n:{ q:[ 0x1 { k:\"}\" } [ ] ] } m:(0x1 )[ 0x2 ] } "
      "arr:(0x3 )[ { x:\"]\" } [ 0x1 ] \"}\" ] tail:0x7 ";
  Received in(body);
  const char *saved;
  in->openAsciiStruct(&saved, "r");
  EXPECT_EQ(in->getAsciiInt32("a"), 1);
  in->closeAsciiStruct(saved);
  ASSERT_EQ(in->openAsciiArray(&saved, "arr"), 3);
  in->closeAsciiArray(saved);
  EXPECT_EQ(in->getAsciiInt32("tail"), 7);
}

TEST(STPAsciiTest, MissingLevelsReadAsEmpty) {
  Received in(std::string("x:0x1 y:\"s\" "));
  const char *saved;
  in->openAsciiStruct(&saved, "nothere");
  EXPECT_EQ(in->getAsciiInt32("x"), 0);
  EXPECT_EQ(in->parseAsciiString(), nullptr);
  in->closeAsciiStruct(saved);
  EXPECT_EQ(in->getAsciiInt32("x"), 1);
  EXPECT_EQ(take(in->getAsciiString("y")), "s");
}

TEST(STPAsciiTest, RequestNameComesFirst) {
  STPMessage out(1, 2, STP_TYPE_ASCII, -1, 0, 1, 1, 1);
  out.putAsciiWord("block_crc");
  out.putAsciiHex32("bi", 3);
  out.putAsciiHex32("addr", 4);
  {
    Received in(out);
    int32_t n;
    const char *name = in->peekAsciiName(&n);
    EXPECT_EQ(std::string(name, n), "block_crc");
    name = in->readAsciiWord(&n);
    EXPECT_EQ(std::string(name, n), "block_crc");
    EXPECT_EQ(in->getAsciiInt32("bi"), 3);
    EXPECT_EQ(in->getAsciiInt32("addr"), 4);
  }
  Received careless(out);
  EXPECT_EQ(careless->getAsciiInt32("bi"), 0);  // taken as part of the name word's field
  EXPECT_EQ(careless->getAsciiInt32("addr"), 4);
}

TEST(STPAsciiTest, WordsQuotesAndIteration) {
  Received in(std::string("w:abc q:\"a\\\"b\" n:null a:[ 0x1 \"x\" ] "));
  int32_t n = -1;
  const char *p = in->getAsciiWord("w", &n);
  EXPECT_EQ(std::string(p, n), "abc");
  p = in->getAsciiQuoted("q", &n);
  EXPECT_EQ(std::string(p, n), "a\\");  // escapes are not interpreted
  EXPECT_EQ(in->getAsciiInt32("w"), 0);    // words and quotes move the next-field position
  p = in->getAsciiWord("zz", &n);
  EXPECT_EQ(n, 0);
  EXPECT_STREQ(p, "");
  p = in->getAsciiQuoted("w", &n);
  EXPECT_EQ(n, 0);

  Received it(std::string("w:abc q:\"x\" a:[ 0x1 \"x\" ] "));
  std::vector<std::string> names;
  const char *name;
  while (it->nextAsciiField(&name)) names.emplace_back(name, std::strchr(name, ':') - name);
  EXPECT_EQ(names, (std::vector<std::string>{"w", "q", "a"}));
  EXPECT_EQ(name, nullptr);

  Received items(std::string("[ 0x1 { a:0x2 } \"s\" ] "));
  items->enterAsciiStruct();  // not at a "{": nothing happens
  const char *saved;
  EXPECT_EQ(items->openAsciiArrayItem(&saved), 0);
  int count = 0;
  while (items->nextAsciiItem()) ++count;
  EXPECT_EQ(count, 3);

  Received rec(std::string("{ a:0x2 }"));
  rec->enterAsciiStruct();
  EXPECT_EQ(rec->getAsciiInt32("a"), 2);
}

// Peer bytes that end at awkward places: nothing is read outside the body
// and its terminator (AddressSanitizer watches the copies).
TEST(STPAsciiTest, TruncatedBodiesStayInside) {
  const char *bodies[] = {
      "",          "s:\"abc\\",  "s:\"abc",  "\\",          "a:(",       "a:(0x5",      "a:[ { \"",
      "r:{ x:",    "{",          "[",        "n:-",         "s:\"\\n\\", "a:(0x2 )[ 0x1", "abcd",
  };
  for (const char *body : bodies) {
    for (int pass = 0; pass < 2; ++pass) {
      Received in{std::string(body)};
      const char *saved;
      char *s = in->getAsciiString("s");
      gen_free_hook(s);
      in->getAsciiInt64("n");
      in->openAsciiStruct(&saved, "r");
      in->getAsciiInt32("x");
      in->closeAsciiStruct(saved);
      int32_t count = in->openAsciiArray(&saved, "a");
      for (int32_t i = 0; i < count && i < 8; ++i) gen_free_hook(in->parseAsciiString());
      in->closeAsciiArray(saved);
      in->openAsciiStructItem(&saved);
      in->closeAsciiStruct(saved);
      in->openAsciiArrayItem(&saved);
      in->closeAsciiArray(saved);
      int32_t n;
      in->readAsciiQuoted(&n);
      in->readAsciiWord(&n);
      const char *name;
      while (in->nextAsciiField(&name)) {
      }
      while (in->nextAsciiItem()) {
      }
      EXPECT_GE(in->getAsciiCursor(), in->getBody()) << body;
      EXPECT_LE(in->getAsciiCursor(), in->getBody() + std::strlen(body)) << body;
    }
  }
  // A final backslash does not pair with the terminator.
  Received in(std::string("s:\"ab\\"));
  EXPECT_EQ(take(in->getAsciiString("s")), "ab\\");
  EXPECT_EQ(*in->getAsciiCursor(), 0);
}

TEST(STPAsciiTest, DeepNestingIsSkippedWithoutRecursion) {
  std::string body = "a:" + std::string(200000, '[') + std::string(200000, '{') + " b:0x1 ";
  Received in(body);
  EXPECT_EQ(in->getAsciiInt32("b"), 0);
  EXPECT_EQ(*STPMessage::skipAsciiValue(in->getBody() + 2), 0);
}

// Skipping a value, written as directly as the rules read: a count is
// followed by its array, a record is scanned character by character with
// nested strings and levels skipped whole, an array element by element.
const char *reference_skip(const char *p) {
  auto blanks = [](const char *q) {
    while (*q == ' ') ++q;
    return q;
  };
  switch (*p) {
    case '(':
      while (*p && *p != ')') ++p;
      return *p ? reference_skip(blanks(p + 1)) : p;
    case '"':
      for (++p; *p && *p != '"'; ++p)
        if (*p == '\\' && (p[1] == '"' || p[1] == '\\' || p[1] == 'n')) ++p;
      return *p ? blanks(p + 1) : p;
    case '{':
      for (p = blanks(p + 1);;) {
        if (*p == '"' || *p == '[' || *p == '{') {
          p = reference_skip(p);
        } else if (*p == '}') {
          return blanks(p + 1);
        } else if (!*p) {
          return p;
        } else {
          ++p;
        }
      }
    case '[':
      for (p = blanks(p + 1);;) {
        if (*p == ']') return blanks(p + 1);
        if (!*p) return p;
        p = reference_skip(p);
      }
    default:
      if (*p) ++p;
      while (*p && *p != ' ' && *p != ']' && *p != '}') ++p;
      return blanks(p);
  }
}

// Well-formed and malformed values, then random texts over the characters
// that matter to the skip, so that no shortcut changes where a value ends.
TEST(STPAsciiTest, SkippingAgreesWithTheRulesOnAnyText) {
  const char *const cases[] = {
      "{ 0x80000  } tail:1 ",
      "{ id:0x0 str:null  } x:1 ",
      "{ id:0x1 str:\"a } b\"  } x:1 ",
      "(0x3 )[ 0x1 0x2 0x3  ] n:1 ",
      "[ \"]\" { a:] } [ ] ] z ",
      "{ a:b[ ] } tail:1 ",
      "{ a:1]x b:2 } c ",
      "[ } ] ",
      "(2)(3)[ ] ",
      "(2) x ",
      "(2",
      "{ \"unterminated",
      "[ 1 2",
      "{ a:{ b:[ 1 ] } } c ",
      "[ (1)[ 2 ] ] d ",
      "\"a\\\"b\" c ",
      "\"a\\",
      "",
      "}",
      "]",
  };
  for (const char *text : cases) {
    Received in{std::string(text)};
    const char *body = in->getBody();
    EXPECT_EQ(STPMessage::skipAsciiValue(body) - body, reference_skip(body) - body) << text;
  }
  const char alphabet[] = "{}[]()\" \\:a0n";
  uint32_t seed = 12345;
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    const int n = 1 + i % 14;
    for (int k = 0; k < n; ++k) {
      seed = seed * 1103515245u + 12345u;
      text.push_back(alphabet[(seed >> 16) % (sizeof alphabet - 1)]);
    }
    Received in(text);
    const char *body = in->getBody();
    ASSERT_EQ(STPMessage::skipAsciiValue(body) - body, reference_skip(body) - body) << text;
  }
}

// A string read in order places the next field where the skip of its value
// ends, on well-formed and malformed strings alike.
TEST(STPAsciiTest, StringsReadInOrderLeaveTheNextFieldWhereTheSkipEnds) {
  std::vector<std::string> values = {"\"a b\" ", "\"a\\\"b\\\\\" ", "\"\\x\\", "null  ", "nullx ",
                                     "\"open", "\"\" ", "[ \"x\" ] ", "{ a:\"}\" } ", "0x1 ", ""};
  const char alphabet[] = "\"\\n xl}]";
  uint32_t seed = 99;
  for (int i = 0; i < 5000; ++i) {
    std::string v = i % 2 ? "\"" : "";
    for (int k = 0; k < i % 9; ++k) {
      seed = seed * 1103515245u + 12345u;
      v.push_back(alphabet[(seed >> 16) % (sizeof alphabet - 1)]);
    }
    values.push_back(v);
  }
  for (const std::string &v : values) {
    Received in("s:" + v + " n:0x5 ");
    const char *value = stp_skip_blanks(in->getBody() + 2);
    const char *want = STPMessage::skipAsciiValue(value);
    gen_free_hook(in->getAsciiString("s"));
    ASSERT_EQ(in->_nextField - in->getBody(), want - in->getBody()) << v;
  }
}

TEST(STPAsciiTest, TextHelpers) {
  EXPECT_STREQ(stp_skip_blanks("   x "), "x ");
  EXPECT_STREQ(stp_skip_blanks("\tx"), "\tx");
  EXPECT_STREQ(stp_skip_past_colon("name:  value"), "value");
  EXPECT_STREQ(stp_skip_past_colon("novalue"), "");
  char buf[STP_ASCII_HEX64_MAX];
  EXPECT_EQ(stp_ascii_hex32(buf, 0xffffffffu), STP_ASCII_HEX32_MAX);
  EXPECT_EQ(stp_ascii_hex64(buf, ~0ull), STP_ASCII_HEX64_MAX);
}

// Every digit count, odd and even, of both halves of a 64-bit number, and
// every small number, which is formatted from a table.
TEST(STPAsciiTest, NumberFormsMatchPrintf) {
  for (uint32_t v = 0; v < 4096; ++v) {
    char want[40], got[STP_ASCII_HEX64_MAX];
    snprintf(want, sizeof want, "0x%x ", v);
    ASSERT_EQ(std::string(got, size_t(stp_ascii_hex32(got, v))), want);
    snprintf(want, sizeof want, "0x%x%08x ", v, v);
    ASSERT_EQ(std::string(got, size_t(stp_ascii_hex64(got, uint64_t(v) << 32 | v))), want);
  }
  for (int bits = 0; bits <= 64; ++bits) {
    for (uint64_t low : {uint64_t(0), uint64_t(0x5a), uint64_t(0x0123456789abcdefull)}) {
      const uint64_t top = bits ? uint64_t(1) << (bits - 1) : 0;
      const uint64_t v = top | (bits ? low & (top - 1) : 0);
      char want[40], got[STP_ASCII_HEX64_MAX];
      snprintf(want, sizeof want, "0x%x ", unsigned(uint32_t(v)));
      EXPECT_EQ(std::string(got, size_t(stp_ascii_hex32(got, uint32_t(v)))), want) << bits;
      snprintf(want, sizeof want, "0x%x%08x ", unsigned(v >> 32), unsigned(uint32_t(v)));
      EXPECT_EQ(std::string(got, size_t(stp_ascii_hex64(got, v))), want) << bits;
    }
  }
}

}  // namespace

namespace {

// A script of reads, one letter and its field name per step: O and A open a
// record or an array by name, o an array element record, C and D close the
// innermost, N, S and W read a number, string or word field, P a number
// element, R closes the record closed last once more.
void run_script(STPMessage *m, const std::vector<std::string> &steps, size_t count,
                const std::function<void(size_t step, const char *saved)> &closed = nullptr) {
  std::vector<std::pair<size_t, const char *>> open;
  std::pair<size_t, const char *> last_closed{0, nullptr};
  for (size_t i = 0; i < count; ++i) {
    const char kind = steps[i][0];
    const char *name = steps[i].c_str() + 1;
    const char *saved = nullptr;
    int32_t n = 0;
    switch (kind) {
      case 'O': m->openAsciiStruct(&saved, name), open.emplace_back(i, saved); break;
      case 'A': m->openAsciiArray(&saved, name), open.emplace_back(i, saved); break;
      case 'o': m->openAsciiStructItem(&saved), open.emplace_back(i, saved); break;
      case 'C':
      case 'D':
        if (open.empty()) break;
        if (kind == 'C') m->closeAsciiStruct(open.back().second);
        else m->closeAsciiArray(open.back().second);
        if (closed) closed(open.back().first, open.back().second);
        last_closed = open.back();
        open.pop_back();
        break;
      case 'R':
        if (!last_closed.second) break;
        m->closeAsciiStruct(last_closed.second);
        if (closed) closed(last_closed.first, last_closed.second);
        break;
      case 'N': m->getAsciiInt64(name); break;
      case 'S': gen_free_hook(m->getAsciiString(name)); break;
      case 'W': m->getAsciiWord(name, &n); break;
      case 'P': m->parseAsciiInt64(); break;
    }
  }
}

std::vector<std::string> split_steps(const char *script) {
  std::vector<std::string> steps;
  for (const char *p = script; *p;) {
    while (*p == ' ') ++p;
    const char *end = p;
    while (*end && *end != ' ') ++end;
    if (end > p) steps.emplace_back(p, end);
    p = end;
  }
  return steps;
}

}  // namespace

// An open used to place the next-field position behind the whole level at
// once; closes now find it from what the reads inside walked. After every
// close the position must be where that skip put it: a fresh message that
// repeats the reads up to the open and looks the level up answers it.
TEST(STPAsciiTest, ClosedLevelsLeaveTheNextFieldWhereTheSkipOfTheLevelEnds) {
  const char *const scripts[] = {
      "Or Na Ss On P C Ad P P D C Nz",
      "Or Na Ss On C Ad D C Nz",                // nothing read inside the nested levels
      "Or Ss Na C Nz",                          // out of order inside
      "Or On P P C On P C Ad P P P D Ad P D Sa C Nz",
      "Ad P P P D Ad P D Nz",
      "Or Na Wa Ss C Nz",
      "Or Na Ss On P Ad P D C C Nz",             // closes that do not match their opens
      "Or Na Or Ss C C C Nz",
      "Ad o Na C o Na C D Nz",
      "Ad On P C D Nz",                         // a named record inside an array
      "Or Ox\" P C C Nz",                       // a name the record's skip reads as a string
      "Or Na On P C R Nz",                       // the nested record closed twice
  };
  const char *const texts[] = {
      "r:{ a:0x1 s:\"x\" n:{ 0x2  } d:(0x2 )[ 0x1 0x2  ] } z:0x5 ",
      "r:{ a:0x1 s:null n:{ 0x2 } d:[ 0x1 0x2 ] } z:0x5 ",
      "d:(0x2 )[ { a:0x1 } { a:0x2 } ] z:0x5 ",
      "r:{ a:0x1\"x\" s:\"y\" } z:0x5 ",           // a number whose token goes on into a quote
      "r:{ a:0x1[ s:\"}\" } z:0x5 ",
      "r:{ a:0x1} s:\"x\" } z:0x5 ",
      "r:{ a:0x1 s:\"x\\\"y\" n:{ 0x2\"} ] } z:0x5 ",
      "r:{ a{:0x1 s:\"x\" } z:0x5 ",
      "r:{ a:0x1 d:(0x2x)[ 0x1 0x2 ] } z:0x5 ",  // the count's ")" is not where the reader looks
      "r:{ a:0x1 d:(\"0x2 )[ 0x1 ] \" ] } z:0x5 ",
      "r:{ a:0x1 d:[ 0x1\" 0x2 ] \" ] } z:0x5 ",
      "r:{ a:0x1 d:[ 0x1} 0x2 ] } z:0x5 ",
      "r:{ a:0x1 s:\"x",
      "r:{ n:{ 0x2",
      "d:(0x2 )[ 0x1",
      "r:{ a:-",
      "d:[ n:{ 0x2 } ] z:0x5 ",
      "d:[ n:{ 0x2 ] } ] z:0x5 ",
      "r:{ x\":{ 0x2 } } z:0x5 ",
  };
  std::vector<std::string> bodies(std::begin(texts), std::end(texts));
  const char alphabet[] = "{}[]()\" \\:ax0nsdr";
  uint32_t seed = 2024;
  auto next = [&seed](uint32_t below) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % below;
  };
  for (int i = 0; i < 6000; ++i) {
    std::string text = texts[next(3)];
    for (int k = 0, edits = 1 + int(next(3)); k < edits; ++k) {
      const size_t at = next(uint32_t(text.size()));
      const char c = alphabet[next(sizeof alphabet - 1)];
      if (next(2)) text[at] = c;
      else text.insert(at, 1, c);
    }
    bodies.push_back(text);
  }
  WarningCapture warnings;
  for (const char *script : scripts) {
    const std::vector<std::string> steps = split_steps(script);
    for (const std::string &body : bodies) {
      Received in(body);
      run_script(in.msg, steps, steps.size(), [&](size_t opened_at, const char *) {
        Received twin(body);
        run_script(twin.msg, steps, opened_at);
        const char *name = steps[opened_at].c_str() + 1;
        if (steps[opened_at][0] != 'o') twin->findAsciiField(name);
        const char *want = twin->_nextField;
        ASSERT_EQ(in->_nextField - in->getBody(), want - twin->getBody()) << script << " | " << body;
      });
    }
  }
}
