// The interfaces through which code takes part in the event loop: idle
// callbacks, timers and one-shot alarms, socket (and pseudo-socket)
// listeners, waitable descriptors and posted signals. The transport and the
// service framework implement them; IdleNotifier calls them.
#pragma once

#include <cstdint>

#include "shared/libcxxutil/ut_alloc.h"

class IdleNotifier;

// A waitable descriptor (a pidfd, an eventfd, a pipe end); readable means
// signalled. UT_NO_HANDLE stands for none.
typedef int UTWaitHandle;
constexpr UTWaitHandle UT_NO_HANDLE = -1;

class Idler {
 public:
  virtual void idle(IdleNotifier *notifier) = 0;
  // Whether the idler also runs in a pass made from inside a wait.
  virtual bool idleWhenNested() = 0;
};

class TimerListener {
 public:
  virtual ~TimerListener() {}
  // The timer is due; now is the tick count of the pass.
  virtual void expired(int now) = 0;
  // Timers that must not fire while an operation is blocked answer false.
  virtual bool fireWhenNested() { return true; }

  IdleNotifier *getOwner() const { return _owner; }
  void setOwner(IdleNotifier *owner) { _owner = owner; }

 protected:
  IdleNotifier *_owner = nullptr;  // the notifier that queued it
};

// A one-shot timer on the global event loop: it goes off once, in a pass
// that is not nested, and then deletes itself. Allocate it with new.
class AlarmHandler : public TimerListener {
 public:
  explicit AlarmHandler(int ms);
  ~AlarmHandler() override;
  void expired(int now) override;
  bool fireWhenNested() override { return false; }
  virtual void alarm() = 0;
  // Starts the interval again from now, unless the alarm has gone off.
  void restart();

 protected:
  bool _fired = false;
};

// A socket served by the loop, or a pseudo-socket (hasRealSocket false)
// whose wishes are granted at once without waiting.
class SocketListener {
 public:
  virtual ~SocketListener() {}
  virtual bool hasRealSocket() = 0;
  virtual int getSocket() = 0;
  virtual bool wantsRead() = 0;
  virtual bool wantsWrite() = 0;
  virtual bool wantsException() { return false; }
  // Work that needs no waiting (buffered input, say): the pass does not wait.
  virtual bool hasPendingWork() = 0;
  virtual bool isClosed() = 0;
  // True puts the socket back into blocking mode after each wait.
  virtual bool needsBlockingRestore() { return false; }
  virtual void handleRead() = 0;
  virtual void handleWrite() = 0;
  virtual void handleException() {}
  virtual void handlePendingWork() = 0;
  virtual void handleClosed() = 0;
};

// A waitable descriptor watched by the socket pass.
class ObjectListener : public DeleteAble {
 public:
  ObjectListener() = default;
  explicit ObjectListener(UTWaitHandle handle) : _handle(handle) {}
  ~ObjectListener() override {}
  // Include the descriptor in the next wait.
  virtual bool isActive() = 0;
  virtual UTWaitHandle getHandle() = 0;
  // Called after the descriptor was found signalled.
  virtual void handleSignalled() = 0;

 protected:
  UTWaitHandle _handle = UT_NO_HANDLE;
};

// A listener woken by a key posted to the loop with postSignal.
class SignalListener : public DeleteAble {
 public:
  ~SignalListener() override {}
  // The key that postSignal matches.
  virtual uint64_t getHandle() = 0;
  virtual void handleSignalled() = 0;
  virtual void receiveValue(uint64_t value) = 0;
  // Consulted before a flagged listener is dispatched.
  virtual bool isReady() = 0;
  // The identifier under which getSignalKey finds the listener.
  virtual uint64_t getSignalId() = 0;
};
