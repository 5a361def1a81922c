// The process-wide picture of what is being handled and awaited: nested
// transaction contexts, the message depth and the send-loop and await
// counters. Delivery decides from it what may run nested; request headers
// take their transaction id and depth from it.
#pragma once

#include <cstdint>

// One entry of the transaction context stack; the base context (depth 0)
// stands for the empty stack.
struct STPTransactionContext {
  uint16_t origin;
  uint16_t counter;
  uint16_t depth;
  uint32_t flags;
  STPTransactionContext *next;  // the next outer entry, or the free list's next

  int32_t transactionId() const {
    return static_cast<int32_t>((static_cast<uint32_t>(origin) << 16) | counter);
  }
};

// The counters of write loops in progress and of waits whose request holds
// back other traffic; raised and lowered in pairs by the transport.
void stp_enter_send_loop();
void stp_leave_send_loop();
void stp_enter_await();
void stp_leave_await();

// Gives back the popped entries kept for reuse; called when the last
// transport goes. Entries still on the stack stay, since a handler standing
// inside one will still pop it.
void stp_free_spare_contexts();
// The popped entries kept for reuse.
int32_t stp_spare_context_count();

// Raises the message depth for as long as it stands, so that requests of
// other transactions that may only run nested are held back meanwhile.
// Without any transport there is nothing to hold back and it does nothing.
class STPMessageDepthScope {
 public:
  explicit STPMessageDepthScope(bool active);
  ~STPMessageDepthScope();
  STPMessageDepthScope(const STPMessageDepthScope &) = delete;
  STPMessageDepthScope &operator=(const STPMessageDepthScope &) = delete;

 private:
  bool _raised;
};
