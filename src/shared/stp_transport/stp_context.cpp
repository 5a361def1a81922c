#include "shared/stp_transport/stp_context.h"

#include "shared/gen_mem.h"
#include "shared/genout.h"
#include "shared/stp_transport/stp_transport.h"

namespace {

constexpr char kIncrementNegative[] = "Incrementing with negative message depth! %d";
constexpr char kDecrementNegative[] = "Decrement with negative message depth! %d";

// The stack belongs to the process, not to any transport: a handler may
// still stand inside a context when the last transport goes, and its pop
// must find the stack intact. Entries are recycled through the free list.
struct ContextStack {
  STPTransactionContext base;  // origin, current fresh counter, depth 0
  STPTransactionContext *top;
  STPTransactionContext *free_list;
  uint16_t fresh_counter;
};

ContextStack g_stack;
int32_t g_message_depth;
int32_t g_send_loop_count;
int32_t g_await_count;

}  // namespace

void stp_enter_send_loop() { ++g_send_loop_count; }
void stp_leave_send_loop() { --g_send_loop_count; }
void stp_enter_await() { ++g_await_count; }
void stp_leave_await() { --g_await_count; }

void stp_free_spare_contexts() {
  while (STPTransactionContext *c = g_stack.free_list) {
    g_stack.free_list = c->next;
    gen_free_hook(c);
  }
}

int32_t stp_spare_context_count() {
  int32_t n = 0;
  for (STPTransactionContext *c = g_stack.free_list; c; c = c->next) ++n;
  return n;
}

void STPTransport::setTransactionOrigin(uint16_t origin) { g_stack.base.origin = origin; }

const STPTransactionContext *STPTransport::currentTransaction() {
  return g_stack.top ? g_stack.top : &g_stack.base;
}

const STPTransactionContext *STPTransport::transactionForNewRequest() {
  if (g_stack.top) return g_stack.top;
  if (++g_stack.fresh_counter == 0) g_stack.fresh_counter = 1;
  g_stack.base.counter = g_stack.fresh_counter;
  return &g_stack.base;
}

void STPTransport::pushTransaction(int32_t transaction_id, int32_t depth, uint32_t flags) {
  STPTransactionContext *c = g_stack.free_list;
  if (c) {
    g_stack.free_list = c->next;
  } else {
    c = static_cast<STPTransactionContext *>(gen_alloc_hook(1, sizeof(STPTransactionContext)));
  }
  uint32_t id = static_cast<uint32_t>(transaction_id);
  c->origin = static_cast<uint16_t>(id >> 16);
  c->counter = static_cast<uint16_t>(id & 0xFFFF);
  c->depth = static_cast<uint16_t>(depth);
  c->flags = flags;
  c->next = g_stack.top;
  g_stack.top = c;
}

void STPTransport::popTransaction() {
  STPTransactionContext *c = g_stack.top;
  if (!c) return;
  g_stack.top = c->next;
  c->next = g_stack.free_list;
  g_stack.free_list = c;
  if (!g_stack.top) g_stack.base.counter = 0;
}

bool STPTransport::inTransaction() { return g_stack.top != nullptr; }

int32_t STPTransport::getMessageDepth() { return g_message_depth; }

void STPTransport::incrementMessageDepth() {
  if (g_message_depth < 0) gen_fatal(1, kIncrementNegative, g_message_depth);
  ++g_message_depth;
}

void STPTransport::decrementMessageDepth() {
  if (--g_message_depth < 0) gen_fatal(1, kDecrementNegative, g_message_depth);
}

int32_t STPTransport::getSendLoopCount() { return g_send_loop_count; }
int32_t STPTransport::getAwaitCount() { return g_await_count; }

STPMessageDepthScope::STPMessageDepthScope(bool active) : _raised(false) {
  if (active && STPTransport::liveTransportCount() > 0) {
    STPTransport::incrementMessageDepth();
    _raised = true;
  }
}

STPMessageDepthScope::~STPMessageDepthScope() {
  if (_raised) STPTransport::decrementMessageDepth();
}
