#include "services/flash/flashdriver/flashdriver_quickread.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "services/flash/flashdriver/flashdriver_tables.h"
#include "shared/stp_transport/stp_message.h"

namespace {

// Where a reader left a message, and what it read, in a form to compare.
struct ReadResult {
  std::vector<std::string> values;
  std::vector<long> cursors;
  std::vector<long> nexts;
  bool operator==(const ReadResult &o) const {
    return values == o.values && cursors == o.cursors && nexts == o.nexts;
  }
};

std::string text_or_null(const char *s) { return s ? "\"" + std::string(s) + "\"" : "null"; }

template <typename Element>
std::string elements(const FlashArrayOf<Element> &a) {
  std::string out = std::to_string(a.count) + (a.data ? ":" : ":none");
  for (int32_t i = 0; a.data && i < a.count; ++i) out += " " + std::to_string(a.data[i]);
  return out;
}

std::string shown(const FlashFieldDesc &f, const FlashFieldValue &v) {
  switch (f.kind) {
    case FF_U64: return std::to_string(v.u64);
    case FF_I32: return std::to_string(v.i32);
    case FF_U8:
    case FF_FLAG: return std::to_string(v.u8);
    case FF_U16: return std::to_string(v.u16);
    case FF_STR: return text_or_null(v.str);
    case FF_ADDR: return std::to_string(v.addr.high) + ":" + std::to_string(v.addr.low);
    case FF_ARR8: return elements(v.a8);
    case FF_ARR16: return elements(v.a16);
    case FF_ARR32: return elements(v.a32);
    case FF_EINFO: return std::to_string(v.einfo.id) + " " + text_or_null(v.einfo.str);
    case FF_AGENT: return "agent";
  }
  return "";
}

using Reader = void (*)(STPMessage *, const FlashFieldDesc &, void *);

// Reads every field of a row from one copy of the text, as the dispatcher
// and the host-call stubs do: in the row's order, from where the last left.
ReadResult read_all(Reader reader, const FlashFieldDesc *fields, int count, const std::string &text) {
  STPMessage m(text.c_str(), true);
  ReadResult r;
  for (int i = 0; i < count; ++i) {
    FlashFieldValue v;
    std::memset(&v, 0, sizeof v);
    v.addr = gadr{0x11, 0x22};  // an address keeps its value when nothing is read
    reader(&m, fields[i], &v);
    r.values.push_back(shown(fields[i], v));
    r.cursors.push_back(long(m.getAsciiCursor() - m.getBody()));
    r.nexts.push_back(long(m._nextField - m.getBody()));
    flash_field_release(fields[i], &v);
  }
  return r;
}

struct Row {
  const char *name;
  const FlashFieldDesc *fields;
  int count;
};

// Every list of fields the group reads: replies of host calls and requests.
std::vector<Row> rows_read() {
  std::vector<Row> rows;
  for (const FlashMessageDesc &d : flashdriver_hostcalls) rows.push_back({d.name, d.out, d.outCount()});
  for (const FlashMessageDesc &d : flashdriver_requests) rows.push_back({d.name, d.in, d.inCount()});
  return rows;
}

void expect_same(const Row &row, const std::string &text) {
  const ReadResult quick = read_all(flash_field_read, row.fields, row.count, text);
  const ReadResult stepwise = read_all(flash_field_read_stepwise, row.fields, row.count, text);
  EXPECT_TRUE(quick == stepwise) << row.name << " on [" << text << "]";
}

// A row's fields as this system writes them, with values from rng.
std::string written_row(const Row &row, std::mt19937 &rng, bool plain_texts) {
  static const char *const kTexts[] = {"", "flash", "two words", "q\"uote", "back\\slash", "line\nend", "{[(x)]}"};
  STPMessage m(1, 2, STP_TYPE_ASCII, 0, 0, 0, 0, 0);
  std::vector<int32_t> words(1 + rng() % 5);
  for (int32_t &w : words) w = int32_t(rng());
  for (int i = 0; i < row.count; ++i) {
    FlashFieldValue v;
    std::memset(&v, 0, sizeof v);
    v.u64 = (uint64_t(rng()) << 32 | rng()) >> (rng() % 64);
    const char *text = rng() % 3 == 0 ? nullptr : kTexts[rng() % (plain_texts ? 3 : 7)];
    switch (row.fields[i].kind) {
      case FF_STR: v.str = const_cast<char *>(text); break;
      case FF_EINFO: v.einfo = {int32_t(rng() % 3), const_cast<char *>(text)}; break;
      case FF_ADDR: v.addr = {uint32_t(rng()), uint32_t(rng() % 2 ? rng() : 0)}; break;
      case FF_ARR8:
      case FF_ARR16:
      case FF_ARR32: v.a32 = {int32_t(words.size()), words.data()}; break;
      default: break;
    }
    flash_field_write(&m, row.fields[i], &v);
  }
  return std::string(m.getBody(), size_t(m.buffer().dataLength() - m.getBodyStart()));
}

TEST(FlashQuickRead, TakesTheWrittenFormWhole) {
  // The forms our peers write go the quick way, or it would save nothing.
  struct Case {
    FlashFieldDesc field;
    const char *text;
  } cases[] = {
      {{"val", FF_U64}, "val:0x00000000f ok:0x1 "},
      {{"bits", FF_I32}, "bits:0x20 "},
      {{"cpu", FF_STR}, "cpu:\"core 7\" "},
      {{"cpu", FF_STR}, "cpu:null "},
      {{"address", FF_ADDR}, "address:{ 0x000000001ffff0000  } "},
      {{"einfo", FF_EINFO}, "einfo:{ id:0x0 str:null  } val:0x1 "},
      {{"einfo", FF_EINFO}, "einfo:{ id:0x5 str:\"no target\"  } "},
      {{"buffer", FF_ARR8}, "buffer:{ count:0x2 data:(0x2 )[ 0xff 0x1  ] } bytes_copied:0x2 "},
      {{"arch_info", FF_ARR32}, "arch_info:{ count:0x0 data:(0x0 )[  ] } "},
  };
  for (const Case &c : cases) {
    STPMessage m(c.text, true);
    FlashFieldValue v;
    std::memset(&v, 0, sizeof v);
    EXPECT_TRUE(flash_field_read_quick(&m, c.field, &v)) << c.text;
    flash_field_release(c.field, &v);
  }
}

TEST(FlashQuickRead, MatchesTheStepwiseReadOnMalformedFields) {
  const FlashFieldDesc einfo_val[] = {{"einfo", FF_EINFO}, {"val", FF_U64}};
  const FlashFieldDesc addr_n[] = {{"address", FF_ADDR}, {"n", FF_I32}};
  const FlashFieldDesc str_n[] = {{"str", FF_STR}, {"n", FF_FLAG}};
  const FlashFieldDesc nums[] = {{"a", FF_U64}, {"b", FF_U16}, {"c", FF_U8}};
  const FlashFieldDesc arr_n[] = {{"d", FF_ARR16}, {"n", FF_I32}};
  struct Case {
    const FlashFieldDesc *fields;
    int count;
    const char *text;
  } cases[] = {
      {einfo_val, 2, "einfo:{ id:0x0 str:null  } val:0x1 "},
      {einfo_val, 2, "val:0x1 einfo:{ id:0x0 str:null  } "},            // out of order
      {einfo_val, 2, "einfo:{ str:null id:0x3 } val:0x1 "},             // fields swapped
      {einfo_val, 2, "einfo:{ id:3 str:null } val:0x1 "},               // decimal id
      {einfo_val, 2, "einfo:{ id:0x3z str:null } val:0x1 "},            // junk behind digits
      {einfo_val, 2, "einfo:{ id:0x3 str:\"a\\\"b\" } val:0x1 "},       // escaped quote
      {einfo_val, 2, "einfo:{ id:0x3 str:\"open } val:0x1 "},           // unterminated text
      {einfo_val, 2, "einfo:{ id:0x3 str:\"}\" extra:{ x:1 } } val:2 "},// more inside
      {einfo_val, 2, "einfo:{ id:0x3 str:nullx } val:0x1 "},
      {einfo_val, 2, "einfo:{ id:0x3 str:null "},                       // no closing brace
      {einfo_val, 2, "einfo: id:0x3 str:null } val:0x1 "},              // no opening brace
      {einfo_val, 2, "einfo:{id:0x3 str:\"\"} val:0x1"},
      {einfo_val, 2, "einfo:{ id:0x3 ] str:null } val:0x1 "},
      {einfo_val, 2, "einfox:{ id:0x3 str:null } einfo:{ id:0x4 str:null } val:0x1 "},
      {addr_n, 2, "address:{ 0x1  } n:0x2 "},
      {addr_n, 2, "address:{ } n:0x2 "},
      {addr_n, 2, "address:{ 0x1 0x2 } n:0x2 "},
      {addr_n, 2, "address:{ -0x1 } n:0x2 "},
      {addr_n, 2, "address:{ 0x1"},
      {addr_n, 2, "address:0x1 n:0x2 "},
      {str_n, 2, "str:\"a b\" n:0x5 "},
      {str_n, 2, "str:\"a\\nb\" n:0x5 "},
      {str_n, 2, "str:word n:0x5 "},
      {str_n, 2, "str:null"},
      {str_n, 2, "str:\"\"n:0x5 "},
      {nums, 3, "a:0x10000000000000001 b:0x12345 c:0x1ff "},  // wider than the field
      {nums, 3, "a:0x b:0xg c:-0x1 "},
      {nums, 3, "a:0x1}b:0x2]c:0x3 "},
      {nums, 3, "  a:0x1   b:0x2   c:0x3"},
      {nums, 3, "a:0xFfFf b:+0x1 c:0x1"},
      {nums, 3, ""},
      // Digits read eight at a time: counts around a word and past 16,
      // letters of both cases, and bytes that equal a digit in their low
      // seven bits or once their case bit is set.
      {nums, 3, "a:0x12345678 b:0x123456789 c:0xabcdefABCDEF0123456789 "},
      {nums, 3, "a:0x1234567890abcdef1 b:0xFFFFFFFFFFFFFFFF c:0x0000000000000000000f "},
      {nums, 3, "a:0x1\xb0\xb9 b:0x2\xc1\xe6 c:0x3\x10\x19\x01\x06 "},
      {nums, 3, "a:0x1@Gg`/: b:0x2" "\x7f" " c:0xfedcba9"},
      {nums, 3, "a:0x0123456701234567"},
      // Names near the end of the text, where a word would reach past it.
      {nums, 3, "a:0x1 b:0x2 c"},
      {nums, 3, "a:0x1 b:0x2 c:"},
      {nums, 3, "a:0x1 b:0x2 cc:0x3"},
      {einfo_val, 2, "einfo:{ id:0x0 str:null  } va"},
      // Near the success record, which is read as one piece.
      {einfo_val, 2, "einfo:{ id:0x0 str:null x } val:0x1 "},
      {einfo_val, 2, "einfo:{ id:0x0 str:null }val:0x1"},
      {einfo_val, 2, "einfo:{ id:0x0 str:null "},
      {einfo_val, 2, "einfo:{ id:0x0 str:null"},
      {einfo_val, 2, "einfo:{ id:0x0 str:null  ] } val:0x1 "},
      {einfo_val, 2, "einfo:{ id:0x0 str:null  } val"},
      {einfo_val, 2, "einfo:{ id:0x0 str:null  } vaL:0x1 "},
      {einfo_val, 2, "einfo:{ id:0x0 str:null  } val;0x1 "},
      {arr_n, 2, "d:{ count:0x2 data:(0x2 )[ 0x1 0x2  ] } n:0x1 "},
      {arr_n, 2, "d:{ count:0x5 data:(0x2 )[ 0x1 0x2  ] } n:0x1 "},   // count beyond the elements
      {arr_n, 2, "d:{ count:0x2 data:(0x3 )[ 0x1 0x2  ] } n:0x1 "},   // fewer elements than counted
      {arr_n, 2, "d:{ count:0x1 data:(0x1 )[ 0x1 0x2  ] } n:0x1 "},   // more
      {arr_n, 2, "d:{ count:0x2 data:(0x7fffffff )[ 0x1 0x2 ] } n:0x1 "},
      {arr_n, 2, "d:{ count:0x2 data:(0xffffffff )[ 0x1 ] } n:0x1 "},
      {arr_n, 2, "d:{ count:0x2 data:(0x00000000002 )[ 0x1 0x2 ] } n:0x1 "},
      {arr_n, 2, "d:{ count:0x2 data:(2)[ 0x1 0x2 ] } n:0x1 "},
      {arr_n, 2, "d:{ count:0x2 data:( 0x2 )[ 0x1 0x2 ] } n:0x1 "},
      {arr_n, 2, "d:{ count:0x2 data:(0x2 )[ 0x1 -0x2 ] } n:0x1 "},
      {arr_n, 2, "d:{ count:0x2 data:(0x2 )[ 0x1 { 0x2 } ] } n:0x1 "},
      {arr_n, 2, "d:{ count:0x2 data:(0x2 )[ 0x1 0x2 ] x:0x1 } n:0x1 "},
      {arr_n, 2, "d:{ count:0x2 data:[ 0x1 0x2 ] } n:0x1 "},
      {arr_n, 2, "d:{ data:(0x2 )[ 0x1 0x2 ] count:0x2 } n:0x1 "},
      {arr_n, 2, "d:{ count:0x2 data:(0x2 )[ 0x10000 0x1ffff"},
  };
  for (const Case &c : cases) expect_same({"table", c.fields, c.count}, c.text);
}

TEST(FlashQuickRead, MatchesTheStepwiseReadOnEveryRowWrittenAndDamaged) {
  // Written rows, then the same with bytes changed, dropped or cut off,
  // from an alphabet of the characters that steer the readers.
  static const char kSyntax[] = " :{}[]()\"\\0x1fFn-+l";
  std::mt19937 rng(20261228);
  for (const Row &row : rows_read()) {
    for (int round = 0; round < 60; ++round) {
      std::string text = written_row(row, rng, round % 2 == 0);
      expect_same(row, text);
      for (int damage = 1 + int(rng() % 3); damage > 0 && !text.empty(); --damage) {
        const size_t at = rng() % text.size();
        switch (rng() % 3) {
          case 0: text[at] = kSyntax[rng() % (sizeof kSyntax - 1)]; break;
          case 1: text.erase(at, 1); break;
          default: text.resize(at); break;
        }
      }
      expect_same(row, text);
    }
  }
}

}  // namespace
