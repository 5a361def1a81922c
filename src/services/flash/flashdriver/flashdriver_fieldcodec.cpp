/*
 * Moves single fields between memory, message text and logs, with the descriptor's kind choosing
 * the form. Each function takes an untyped pointer and its switch turns that into the kind's own
 * type; numbers, strings and addresses are dispatched directly, while arrays, error records and
 * agent records write or read their own inside between the open and close made here. Nothing is
 * kept between calls. Reading replaces strings and element pointers without freeing the old ones,
 * so a field that owns storage must be released before it is read into again.
 */
#include "services/flash/flashdriver/flashdriver_fieldcodec.h"


#include "shared/gen_mem.h"
#include "shared/stp_transport/stp_log.h"
#include "shared/stp_transport/stp_message.h"

namespace {

// The cast is unchecked: p must point at the very type the field's kind stands for. For a text
// that is the address of the char pointer, not the text itself.
template <typename T>
const T &as(const void *p) {
  return *static_cast<const T *>(p);
}

template <typename T>
T &as(void *p) {
  return *static_cast<T *>(p);
}

// The record kinds: the caller names the record, the type writes its inside.
template <typename Record>
void write_record(STPMessage *m, const FlashFieldDesc &f, const Record &r) {
  m->beginAsciiStruct(f.name, f.length);
  r.writeAscii(m);
  m->endAsciiStruct();
}

// What the open stores in saved goes back to the close. It lives in a local of this call, so
// records can nest, as the addresses inside an agent record do.
template <typename Record>
void read_record(STPMessage *m, const char *name, Record *r) {
  const char *saved = nullptr;
  m->openAsciiStruct(&saved, name);
  r->readAscii(m);
  m->closeAsciiStruct(saved);
}

}  // namespace

void flash_field_write(STPMessage *m, const FlashFieldDesc &f, const void *v) {
  switch (f.kind) {
    case FF_U64: m->putAsciiHex64(f.name, f.length, as<uint64_t>(v)); break;
    // Signed values travel as their 32 bits, so -1 goes out as 0xffffffff.
    case FF_I32: m->putAsciiHex32(f.name, f.length, uint32_t(as<int32_t>(v))); break;
    case FF_U8: m->putAsciiHex32(f.name, f.length, as<uint8_t>(v)); break;
    case FF_FLAG: m->putAsciiHex32(f.name, f.length, as<uint8_t>(v) ? 1 : 0); break;
    case FF_U16: m->putAsciiHex32(f.name, f.length, as<uint16_t>(v)); break;
    case FF_STR: m->putAsciiString(f.name, f.length, as<const char *>(v)); break;
    case FF_ADDR:
      m->beginAsciiStruct(f.name, f.length);
      writeFlashAddressAscii(m, as<gadr>(v));
      m->endAsciiStruct();
      break;
    case FF_ARR8: write_record(m, f, as<FlashArray8>(v)); break;
    case FF_ARR16: write_record(m, f, as<FlashArray16>(v)); break;
    case FF_ARR32: write_record(m, f, as<FlashArray32>(v)); break;
    case FF_EINFO: write_record(m, f, as<FlashEInfo>(v)); break;
    case FF_AGENT: write_record(m, f, as<AgentDescriptor>(v)); break;
  }
}

void flash_field_read_stepwise(STPMessage *m, const FlashFieldDesc &f, void *v) {
  switch (f.kind) {
    case FF_U64: as<uint64_t>(v) = uint64_t(m->getAsciiInt64(f.name)); break;
    case FF_I32: as<int32_t>(v) = m->getAsciiInt32(f.name); break;
    case FF_U8: as<uint8_t>(v) = uint8_t(m->getAsciiInt32(f.name)); break;
    case FF_FLAG: as<uint8_t>(v) = m->getAsciiInt32(f.name) != 0 ? 1 : 0; break;
    // Bits above the sixteenth are dropped: 0x12345 is stored as 0x2345.
    case FF_U16: as<uint16_t>(v) = uint16_t(m->getAsciiInt32(f.name)); break;
    case FF_STR: as<char *>(v) = m->getAsciiString(f.name); break;
    case FF_ADDR: {
      const char *saved = nullptr;
      m->openAsciiStruct(&saved, f.name);
      readFlashAddressAscii(m, &as<gadr>(v));
      m->closeAsciiStruct(saved);
      break;
    }
    case FF_ARR8: read_record(m, f.name, &as<FlashArray8>(v)); break;
    case FF_ARR16: read_record(m, f.name, &as<FlashArray16>(v)); break;
    case FF_ARR32: read_record(m, f.name, &as<FlashArray32>(v)); break;
    case FF_EINFO: read_record(m, f.name, &as<FlashEInfo>(v)); break;
    case FF_AGENT: read_record(m, f.name, &as<AgentDescriptor>(v)); break;
  }
}

void flash_field_trace(STPLog *log, const FlashFieldDesc &f, const void *v) {
  switch (f.kind) {
    case FF_U64: log->appendHex64(as<uint64_t>(v), false); break;
    case FF_I32: log->appendHex(uint32_t(as<int32_t>(v)), false); break;
    case FF_U8: log->appendHex(as<uint8_t>(v), false); break;
    // Folded to 0 or 1 as in the writer, so the log shows the value that is sent.
    case FF_FLAG: log->appendHex(as<uint8_t>(v) ? 1 : 0, false); break;
    case FF_U16: log->appendHex(as<uint16_t>(v), false); break;
    case FF_STR: traceFlashString(log, as<const char *>(v)); break;
    case FF_ADDR: traceFlashAddress(log, as<gadr>(v)); break;
    case FF_ARR8: as<FlashArray8>(v).trace(log); break;
    case FF_ARR16: as<FlashArray16>(v).trace(log); break;
    case FF_ARR32: as<FlashArray32>(v).trace(log); break;
    case FF_EINFO: as<FlashEInfo>(v).trace(log); break;
    case FF_AGENT: as<AgentDescriptor>(v).trace(log); break;
  }
}

void flash_field_release(const FlashFieldDesc &f, void *v) {
  switch (f.kind) {
    case FF_STR:
      // The null test and the reset below make a second release do nothing.
      if (as<char *>(v)) gen_free_hook(as<char *>(v));
      as<char *>(v) = nullptr;
      break;
    case FF_ARR8: as<FlashArray8>(v).release(); break;
    case FF_ARR16: as<FlashArray16>(v).release(); break;
    case FF_ARR32: as<FlashArray32>(v).release(); break;
    case FF_EINFO: as<FlashEInfo>(v).release(); break;
    // The other kinds own no storage; an agent record holds just numbers and addresses.
    default: break;
  }
}

// values runs parallel to fields, each entry pointing at its field's in-memory type. Fields a and
// b holding 1 and 2 give "a:0x1, b:0x2"; a count of 0 leaves the newline alone.
void flash_fields_trace(STPLog *log, const FlashFieldDesc *fields, int count, const void *const *values) {
  for (int i = 0; i < count; ++i) {
    if (i > 0) log->append(", ");
    log->append(fields[i].name);
    log->append(":");
    flash_field_trace(log, fields[i], values[i]);
  }
  log->append("\n");
}
