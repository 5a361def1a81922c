// The host's in-order field reads against the message's own readers: on
// every body, good or malformed, each read gives the same value and leaves
// the cursor and the next-field position where the message's readers leave
// them, so the reads after it agree too.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "host/host_field_reader.h"

namespace strhost {
namespace {

// A received packet whose body is exactly these bytes (zero bytes and an
// unterminated end included).
std::unique_ptr<STPMessage> received(const std::string &body) {
  // The body is taken by its size and not by a terminator, so a zero byte inside it, as in the row
  // that puts one between "bi" and its colon, does not cut it short.
  std::vector<uint8_t> packet(STP_HEADER_LENGTH, 0);
  packet.insert(packet.end(), body.begin(), body.end());
  return std::unique_ptr<STPMessage>(new STPMessage(packet.data(), STP_HEADER_LENGTH, int32_t(body.size())));
}

// One read by both paths; the result as text, so all kinds compare alike.
struct Read {
  // Both the key that read_named searches for and the name shown in a failure trace. It joins the
  // kind and the field name, as in "number bi", because the same field is also read as a record
  // and as a string.
  const char *label;
  // The in-order read under test. It moves the reader's cursor, so running it twice on one reader
  // is two reads and not a repeat of the first.
  std::function<std::string(HostFieldReader &)> fast;
  // The read by the message's own lookup, whose result is the expected value. No test in this file
  // writes an expected value down.
  std::function<std::string(HostFieldReader &)> lookup;
};

std::string text_of(int64_t v) { return std::to_string(v); }
// Quotes keep an absent string apart from one whose text is null: the first gives null, the second
// "null" in quotes. When the string is absent its content is ignored, so whatever a reader left in
// the output is not compared.
std::string text_of(bool present, const std::string &s) { return present ? "\"" + s + "\"" : "null"; }
// A comma follows each element, so {1, 2} gives [1,2,] and an empty array gives []. Arrays of
// different lengths therefore never give the same text.
std::string text_of(const std::vector<int32_t> &values) {
  std::string out = "[";
  for (int32_t v : values) out += std::to_string(v) + ",";
  return out + "]";
}

// The name must be a string literal, since it is joined to the kind by literal concatenation. The
// lambdas capture nothing and carry the literal in their own bodies.
#define NUMBER_READ(name)                                                                 \
  Read {                                                                                  \
    "number " name, [](HostFieldReader &r) { return text_of(r.number(name)); },           \
        [](HostFieldReader &r) { return text_of(r.numberByLookup(name)); }                \
  }
#define RECORD_READ(name)                                                                 \
  Read {                                                                                  \
    "record " name, [](HostFieldReader &r) { return text_of(r.recordNumber(name)); },     \
        [](HostFieldReader &r) { return text_of(r.recordNumberByLookup(name)); }          \
  }
// Only the fast read is told the name's length: sizeof counts the terminator, so "regname" has
// size 8 and is passed as 7. Both outputs start as "junk", so a read that reports a string as
// present without writing it shows up, unless the other path does the same.
#define STRING_READ(name)                                                                 \
  Read {                                                                                  \
    "string " name,                                                                       \
        [](HostFieldReader &r) {                                                          \
          std::string s = "junk";                                                         \
          const bool present = r.string(name, sizeof name - 1, &s);                       \
          return text_of(present, s);                                                     \
        },                                                                                \
        [](HostFieldReader &r) {                                                          \
          std::string s = "junk";                                                         \
          const bool present = r.stringByLookup(name, &s);                                \
          return text_of(present, s);                                                     \
        }                                                                                 \
  }
// The vectors start with one element, 7. A read that appends instead of replacing, or that leaves
// the output alone where the other path clears it, gives a different text: [7,1,] against [1,] for
// a one-element array.
#define ARRAY_READ(name)                                                                  \
  Read {                                                                                  \
    "array " name,                                                                        \
        [](HostFieldReader &r) {                                                          \
          std::vector<int32_t> v{7};                                                      \
          r.array(name, sizeof name - 1, &v);                                             \
          return text_of(v);                                                              \
        },                                                                                \
        [](HostFieldReader &r) {                                                          \
          std::vector<int32_t> v{7};                                                      \
          r.arrayByLookup(name, &v);                                                      \
          return text_of(v);                                                              \
        }                                                                                 \
  }

// Built once and never changed afterwards. The sequences hold pointers to its elements, so a table
// that grew or was rebuilt would leave them dangling. The field bi appears as a number, a record
// and a string, so that a value is also read as a kind it was not written as, and its name begins
// like that of bits, so a match on the first letters alone would be caught.
const std::vector<Read> &reads() {
  static const std::vector<Read> all = {
      NUMBER_READ("bi"),      NUMBER_READ("bits"),    NUMBER_READ("ti"),        NUMBER_READ("count"),
      RECORD_READ("address"), RECORD_READ("bi"),      STRING_READ("regname"),   STRING_READ("bi"),
      ARRAY_READ("data"),     ARRAY_READ("arch_info"), NUMBER_READ("einfo_set"),
  };
  return all;
}

// The reference points into the static table, so callers may keep its address. A label that is not
// in the table fails the test but still returns the first entry, because the caller needs
// something to point at.
const Read &read_named(const std::string &label) {
  for (const Read &r : reads())
    if (label == r.label) return r;
  // The fatal ASSERT macros need a function that returns void, so the failure is recorded here and
  // the function goes on to its fallback.
  ADD_FAILURE() << "no read " << label;
  return reads().front();
}

// The body's bytes where a host reads them in place, and the message it
// frames of them when a read needs one.
struct InPlace {
  // The reader is given a pointer into this string, so the string must not change or move while
  // that reader is in use.
  std::string bytes;
  // Owns the message that frame hands out; the reader only borrows it. It stays null until a read
  // asks for framing, which expect_same uses to tell which buffer the positions point into.
  std::unique_ptr<STPMessage> framed;
  // Counts the calls to frame. A second call would replace framed and destroy the message the
  // reader already holds pointers into, so expect_same allows one at most.
  int frames = 0;
  // Static, with the object passed as an untyped context, so that it can be given to HostFramer as
  // a plain function beside its argument.
  static STPMessage *frame(void *context) {
    InPlace *self = static_cast<InPlace *>(context);
    ++self->frames;
    self->framed = received(self->bytes);
    return self->framed.get();
  }
};

// Runs the reads on copies of the body, one per path (and in place when the
// body ends in a zero byte, as the host then reads it), and compares each
// result and both positions after it.
void expect_same(const std::string &body, const std::vector<const Read *> &sequence, bool name_first) {
  // Each path gets its own message because a read moves the cursor. On a shared one, the second
  // path would start where the first had stopped.
  std::unique_ptr<STPMessage> a = received(body), b = received(body);
  InPlace in_place{body, nullptr, 0};
  // The emptiness test must come first, since back() on an empty string is undefined.
  const bool readable_in_place = !body.empty() && body.back() == '\0';
  HostFieldReader fast(*a), lookup(*b);
  // Made for every body but read only when readable_in_place holds. A body without a zero at its
  // end is compared on the two message paths alone.
  HostFieldReader where_it_lies(in_place.bytes.data(), in_place.bytes.size(), HostFramer{InPlace::frame, &in_place});
  // All readers must take the leading word or none of them, or their cursors would differ before
  // the first field is read.
  if (name_first) {
    int32_t length = 0, in_place_length = 0;
    const char *word = lookup.word(&length);
    fast.word(&length);
    if (readable_in_place) {
      const char *in_place_word = where_it_lies.word(&in_place_length);
      EXPECT_EQ(std::string(in_place_word, size_t(in_place_length)), std::string(word, size_t(length)));
    }
  }
  // The readers work on separate buffers, so their raw pointers can't be compared. Each position
  // becomes a distance from the start of its own body: the cursor, the next field and the end, in
  // that order.
  const auto offsets = [](const HostFieldReader &r, const char *body_start) {
    const host_scan::Positions at = r.positions();
    return std::vector<long>{at.cursor - body_start, at.next - body_start, at.end - body_start};
  };
  // The readers are kept for the whole sequence and not made afresh for each read, so a cursor
  // left in the wrong place also shows in the reads after it.
  for (const Read *r : sequence) {
    SCOPED_TRACE(std::string(r->label) + " in \"" + body + "\"");
    // Read once and kept, because both fast readers are held to it and a second lookup would move
    // the cursor again.
    const std::string expected = r->lookup(lookup);
    EXPECT_EQ(r->fast(fast), expected);
    EXPECT_EQ(offsets(fast, a->getBody()), offsets(lookup, b->getBody()));
    if (!readable_in_place) continue;
    EXPECT_EQ(r->fast(where_it_lies), expected);
    // Chosen after the read, since that read may be the one that framed the body. From then on the
    // positions point into the framed message and no longer into bytes, and subtracting the old
    // start would mix two buffers.
    const char *start = in_place.framed ? in_place.framed->getBody() : in_place.bytes.data();
    EXPECT_EQ(offsets(where_it_lies, start), offsets(lookup, b->getBody()));
  }
  // Checked after the whole sequence: once framed, the reader has to go on with the same message
  // for the reads that follow.
  EXPECT_LE(in_place.frames, 1);
}

TEST(HostFieldReader, ReadsAsTheMessageReadersOnGoodAndMalformedBodies) {
  struct Case {
    // A std::string and not a literal pointer, because some bodies hold zero bytes that would end
    // a C string.
    std::string body;
    std::vector<const char *> reads;
  };
  // Joined to the bodies as a std::string. Appending the literal "\0" would add nothing, since its
  // length is counted up to the first zero.
  const std::string nul(1, '\0');
  // A row gives a body and the order of its reads, not the results. In "x bits:0x20 ti:0x12 " the
  // first read, ti, lies past bits, so the second has to find a field behind the one just read,
  // and the third takes ti again. Only the two rows that end in zero bytes are also read in place.
  // Among the array counts, 0xffffffff is -1 as a signed 32-bit value, and 0x100000001 leaves just
  // 1 in its low 32 bits.
  const Case cases[] = {
      // As the service writes them.
      {"target_read ti:0x000000012 address:{ 0x054000000  } bits:0x20 einfo_set:0x0 " + nul + nul + nul + nul,
       {"number ti", "record address", "number bits", "number einfo_set"}},
      {"set_arch_info bi:0x000001001 arch_info:{ count:0x3 data:(0x3 )[ 0x1 0x0 0x80000  ]  } " + std::string(4, '\0'),
       {"number bi", "array arch_info", "number bi"}},
      {"target_regread ti:0x12 regname:\"ID\" einfo_set:0x0 ", {"number ti", "string regname", "number einfo_set"}},
      {"x bi:null ti:0x1 ", {"string bi", "number ti"}},
      // Out of order, missing, read twice.
      {"x bits:0x20 ti:0x12 ", {"number ti", "number bits", "number ti"}},
      {"x ti:0x12 ", {"number bi", "number ti", "number ti"}},
      {"x bi:0x1 bits:0x2 ", {"number bits", "number bi"}},
      // Numbers of every form, and values that are not numbers.
      {"x bi:-0x10 bits:+12 ti:010 count:0X10 ", {"number bi", "number bits", "number ti", "number count"}},
      {"x bi:0x1ffffffffffffffff0 bits:0xffffffff ", {"number bi", "number bits"}},
      {"x bi:12ab bits:0x ti:- count:abc ", {"number bi", "number bits", "number ti", "number count"}},
      {"x bi:0x12} bits:1] ", {"number bi", "number bits"}},
      {"x bi:", {"number bi", "number bits"}},
      {"x bi:0x1", {"number bi", "number bits"}},
      {"x bi" + nul + ":0x1 ", {"number bi"}},
      {"x bi:0x1" + nul + "2 bits:0x3 ", {"number bi", "number bits"}},
      // Records: spaced, empty, with more than a number, unterminated.
      {"x address:{0x5} bits:0x1 ", {"record address", "number bits"}},
      {"x address:{ } bits:0x1 ", {"record address", "number bits"}},
      {"x address:{ 0x5 0x6 } bits:0x1 ", {"record address", "number bits"}},
      {"x address:{ 0x5 bits:0x1 ", {"record address", "number bits"}},
      {"x address:0x5 bits:0x1 ", {"record address", "number bits"}},
      {"x address:{ \"}\" 0x5 } bits:0x1 ", {"record address", "number bits"}},
      {"x address:{ 0x5 }bits:0x1 ", {"record address", "number bits"}},
      // Strings: escapes, unterminated, neither quoted nor null.
      {"x regname:\"a\\\"b\" bi:0x1 ", {"string regname", "number bi"}},
      {"x regname:\"a\\nb\" bi:0x1 ", {"string regname", "number bi"}},
      {"x regname:\"ab bi:0x1 ", {"string regname", "number bi"}},
      {"x regname:nul bi:0x1 ", {"string regname", "number bi"}},
      {"x regname:null", {"string regname", "number bi"}},
      {"x regname:\"\" bi:0x1 ", {"string regname", "number bi"}},
      // Arrays: counts too small, too large, negative, octal, missing;
      // odd elements; no count; unterminated.
      {"x arch_info:{ count:0x2 data:(0x2 )[ 0x1 0x2 0x3  ]  } bi:0x9 ", {"array arch_info", "number bi"}},
      {"x arch_info:{ count:0x9 data:(0x9 )[ 0x1 0x2  ]  } bi:0x9 ", {"array arch_info", "number bi"}},
      {"x arch_info:{ count:0x1 data:(0xffffffff )[ 0x1  ]  } bi:0x9 ", {"array arch_info", "number bi"}},
      {"x arch_info:{ count:0x1 data:(0x100000001 )[ 0x1  ]  } bi:0x9 ", {"array arch_info", "number bi"}},
      {"x arch_info:{ count:0x1 data:(010 )[ 0x1  ]  } bi:0x9 ", {"array arch_info", "number bi"}},
      {"x arch_info:{ data:(0x1 )[ 0x1  ]  } bi:0x9 ", {"array arch_info", "number bi"}},
      {"x arch_info:{ count:0x1 data:(0x1 )[ 0x1x  ]  } bi:0x9 ", {"array arch_info", "number bi"}},
      {"x arch_info:{ count:0x1 data:(0x1 )[ \"]\"  ]  } bi:0x9 ", {"array arch_info", "number bi"}},
      {"x arch_info:{ count:0x1 data:[ 0x1  ]  } bi:0x9 ", {"array arch_info", "number bi"}},
      {"x arch_info:{ count:0x1 data:(0x1 )[ 0x1  ] count:0x3 } bi:0x9 ", {"array arch_info", "number bi"}},
      {"x arch_info:{ count:0x1 data:(0x1 )[ 0x1 ", {"array arch_info", "number bi"}},
      {"x arch_info:{ count:0x0 data:(0x0 )[  ]  } bi:0x9 ", {"array arch_info", "number bi"}},
      {"x arch_info:{ count:0x1 data:(0x1 )[ -5]} bi:0x9 ", {"array arch_info", "number bi"}},
  };
  for (const Case &c : cases) {
    std::vector<const Read *> sequence;
    for (const char *label : c.reads) sequence.push_back(&read_named(label));
    // The name word is taken first because each body in the table starts with one, such as "x ".
    expect_same(c.body, sequence, true);
  }
}

// Bodies put together from the pieces the forms are made of, read in random
// orders, with and without the name word first.
TEST(HostFieldReader, ReadsAsTheMessageReadersOnRandomBodies) {
  // Whole tokens and not single letters, so that random bodies often come close to real fields.
  // The last entry only marks a place: a zero byte can't be carried by a C string, so the loop
  // recognises the entry by its index and appends the byte itself.
  static const char *const kPieces[] = {
      "bi:",     "bits:", "ti:",      "count:",  "data:", "address:", "regname:", "arch_info:", "einfo_set:",
      "0x",      "0x1",   "0x00012",  "-",       "+",     "12",       "ab",       "F",          "null ",
      "null",    " ",     "  ",       "{ ",      "{",     " } ",      "}",        "[ ",         " ] ",
      "]",       "(",     "(0x2 )",   ")",       "\"",    "\\",       "\\\"",     "\\n",        "\"ID\" ",
      ":",       "x ",    "0xffffffffffffffffff", "<zero byte>"};
  // The fixed seed gives the same bodies on every run, as the standard fixes this generator's
  // sequence, so a failing round can be reproduced.
  std::mt19937 random(16);
  for (int round = 0; round < 20000; ++round) {
    std::string body;
    // From 0 to 23 pieces; with 0 and no zeros added below, the body is empty.
    const int pieces = int(random() % 24);
    for (int i = 0; i < pieces; ++i) {
      const size_t k = random() % (sizeof kPieces / sizeof kPieces[0]);
      if (k == sizeof kPieces / sizeof kPieces[0] - 1)
        body.push_back('\0');
      else
        body += kPieces[k];
    }
    // About half of the bodies get the zero ending that lets them be read in place as well. A body
    // whose last piece was the zero byte qualifies without it.
    if (random() % 2) body += std::string(4, '\0');
    std::vector<const Read *> sequence;
    const int n = 1 + int(random() % 5);
    // From one to five reads, drawn with repeats, so the same field may be asked for twice in a
    // row or before one that lies ahead of it.
    for (int i = 0; i < n; ++i) sequence.push_back(&reads()[random() % reads().size()]);
    expect_same(body, sequence, random() % 2 == 0);
    // Stops at the first body that differs, so that its trace isn't buried under those of
    // thousands of later rounds.
    if (HasFailure()) break;
  }
}

// The service's own forms with a few bytes changed, so that the bodies lie
// next to the ones the in-order reads take whole.
TEST(HostFieldReader, ReadsAsTheMessageReadersOnBodiesNearTheServiceForms) {
  struct Form {
    const char *body;
    std::vector<const char *> reads;
  };
  const Form forms[] = {
      {"target_read ti:0x000000012 address:{ 0x054000000  } bits:0x20 einfo_set:0x0 ",
       {"number ti", "record address", "number bits", "number einfo_set"}},
      {"set_arch_info bi:0x000001001 arch_info:{ count:0x3 data:(0x3 )[ 0x1 0x0 0x80000  ]  } ",
       {"number bi", "array arch_info"}},
      {"target_regread ti:0x12 regname:\"ID\" einfo_set:0x0 ", {"number ti", "string regname", "number einfo_set"}},
  };
  // The bytes that carry meaning in the forms: separators, brackets, quotes, the escape, signs,
  // digits and a few letters. The array's own terminator is left out of the draw below by the
  // minus one.
  static const char kBytes[] = " :{}[]()\"\\x0-+9aFn";
  std::mt19937 random(61);
  for (const Form &form : forms) {
    std::vector<const Read *> sequence;
    for (const char *label : form.reads) sequence.push_back(&read_named(label));
    for (int round = 0; round < 5000; ++round) {
      std::string body = form.body;
      // One to three changes. The forms are far longer than three bytes, so even three erasures
      // leave a body that body.size() can safely divide by.
      const int changes = 1 + int(random() % 3);
      for (int i = 0; i < changes; ++i) {
        const size_t at = random() % body.size();
        // One draw in 16 gives a zero byte, which splits the body somewhere inside; the others
        // come from kBytes.
        const char c = random() % 16 ? kBytes[random() % (sizeof kBytes - 1)] : '\0';
        // Overwrites, inserts or erases with equal chance. An overwrite may pick the byte already
        // there, so some rounds run the form unchanged.
        switch (random() % 3) {
          case 0: body[at] = c; break;
          case 1: body.insert(body.begin() + long(at), c); break;
          default: body.erase(at, 1); break;
        }
      }
      if (random() % 2) body += std::string(4, '\0');
      expect_same(body, sequence, true);
      // Returns instead of breaking, because a break would only leave the inner loop and go on
      // with the next form.
      if (HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace strhost
