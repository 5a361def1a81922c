#include "services/flash/str/str_handler_frame.h"

#include "shared/gen_mem.h"

StrHandlerFrame::StrHandlerFrame(FlashDriver_Server *server, bool einfo_set, FlashEInfo *reply)
    : scope_(server), einfo_set_(einfo_set), reply_(reply) {}

StrHandlerFrame::~StrHandlerFrame() {
  if (!einfo_set_ || reply_ == nullptr) return;
  reply_->id = record_.id;
  // The dispatcher releases the text; an empty one when nothing went wrong.
  reply_->str = gen_strdup(record_.text);
}
