/*
 * Holds the one shared context state, counts and frees the spare contexts chained in it, and
 * allocates new ones. It also ends the program's work on a negative message depth and ties raising
 * and lowering that depth to the lifetime of a scope object.
 */
#include "shared/stp_transport/stp_context.h"

#include "shared/gen_mem.h"
#include "shared/genout.h"
#include "shared/stp_transport/stp_transport.h"

namespace {

constexpr char kIncrementNegative[] = "Incrementing with negative message depth! %d";
constexpr char kDecrementNegative[] = "Decrement with negative message depth! %d";

STPContextState &g_stack = stp_context_state;

}  // namespace

STPContextState stp_context_state;

void stp_free_spare_contexts() {
  while (STPTransactionContext *c = g_stack.free_list) {
    // The head moves on first, because next lies inside the block about to be freed.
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

STPTransactionContext *stp_new_context() {
  return static_cast<STPTransactionContext *>(gen_alloc_hook(1, sizeof(STPTransactionContext)));
}

void stp_fatal_increment_depth(int32_t depth) {
  gen_fatal(1, kIncrementNegative, depth);
}

void stp_fatal_decrement_depth(int32_t depth) {
  gen_fatal(1, kDecrementNegative, depth);
}

STPMessageDepthScope::STPMessageDepthScope(bool active) : _raised(false) {
  if (active && STPTransport::liveTransportCount() > 0) {
    STPTransport::incrementMessageDepth();
    // Remembered so that the destructor lowers the depth only if it was raised here, even if the
    // number of live transports has changed since.
    _raised = true;
  }
}

STPMessageDepthScope::~STPMessageDepthScope() {
  if (_raised) STPTransport::decrementMessageDepth();
}
