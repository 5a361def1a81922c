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

// The process-wide state behind the functions below and the transport's
// transaction and depth operations. Every message sent, awaited or handled
// passes through them several times, so they are inline.
struct STPContextState {
  // The stack belongs to the process, not to any transport: a handler may
  // still stand inside a context when the last transport goes, and its pop
  // must find the stack intact. Entries are recycled through the free list.
  STPTransactionContext base;  // origin, current fresh counter, depth 0
  STPTransactionContext *top;
  STPTransactionContext *free_list;
  uint16_t fresh_counter;
  int32_t message_depth;
  int32_t send_loop_count;
  int32_t await_count;
};
extern STPContextState stp_context_state;

// The counters of write loops in progress and of waits whose request holds
// back other traffic; raised and lowered in pairs by the transport.
inline void stp_enter_send_loop() { ++stp_context_state.send_loop_count; }
inline void stp_leave_send_loop() { --stp_context_state.send_loop_count; }
inline void stp_enter_await() { ++stp_context_state.await_count; }
inline void stp_leave_await() { --stp_context_state.await_count; }

// A fresh entry when the free list has none.
STPTransactionContext *stp_new_context();
// The fatal errors (exit status 1) of a depth that is or went below 0.
void stp_fatal_increment_depth(int32_t depth);
void stp_fatal_decrement_depth(int32_t depth);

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
