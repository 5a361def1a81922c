// IdleNotifier: the single-threaded event loop. It does not run by itself:
// its owner turns it once by calling notifyIdle, notifyTimers and
// notifySocketActivity in that order. A pass run from inside a wait is
// nested (the caller says so), and idlers and timers choose whether they
// run in nested passes.
#pragma once

#include <cstdint>
#include <map>

#include "shared/gen_switch.h"
#include "shared/libcxxutil/eventloop/ut_idle_listeners.h"
#include "shared/libcxxutil/eventloop/ut_idle_tables.h"
#include "shared/libcxxutil/ut_addrset.h"
#include "shared/libcxxutil/ut_alloc.h"

// Both on by default. Starvation fix: waitable descriptors are dispatched
// only when no socket work was found, and never end a pass by themselves.
// Object-signal fix: a signal of the last waited descriptor is recognised.
extern KSwitch FixSocketActivityStarvation;
extern KSwitch FixNotifySocketActivityObjectSignal;

struct PlatPollEntry;
// The wait of the socket pass (and its readiness check with no time);
// tests put their own here to watch and steer the waits.
typedef int (*UTPollFunction)(PlatPollEntry *entries, uint32_t count, int64_t timeout_us);
extern UTPollFunction ut_idle_poll;  // default plat_poll

// Called when a wait was woken through the notifier's wake descriptor.
typedef void (*UTWindowCallback)(int wake_fd);
// Waits until an asynchronous call (a posted signal) may have arrived.
typedef void (*UTAlertableWait)(IdleNotifier *notifier);
// The procedure of a timer window: called with the window for each timer
// message the socket pass finds queued for it.
typedef void (*UTTimerWindowProc)(int window);

class IdleNotifier : public DeleteAble {
 public:
  explicit IdleNotifier(bool global = false);
  ~IdleNotifier() override;
  IdleNotifier(const IdleNotifier &) = delete;
  IdleNotifier &operator=(const IdleNotifier &) = delete;

  // The process-wide loop, created on first use; null once it was destroyed.
  static IdleNotifier *getGlobal();
  // The process-wide loop when it exists now; never creates it.
  static IdleNotifier *getGlobalIfExists();

  void setWindowCallback(UTWindowCallback callback) { _window_callback = callback; }
  void setForceWait(bool on) { _force_wait = on; }
  bool getForceWait() const { return _force_wait; }
  // Idlers, plus socket entries (holes included), plus queued timer nodes.
  int countListeners() const;

  // Idlers.
  void addIdler(Idler *idler);
  void removeIdler(Idler *idler);
  void notifyIdle(bool nested);

  // Timers.
  void addTimer(TimerListener *listener, int ms);
  bool removeTimer(TimerListener *listener);
  int getTimerInterval(TimerListener *listener);
  bool rescheduleTimer(TimerListener *listener, int ms);
  int msUntilNextTimer(bool nested);
  void notifyTimers(bool nested);

  // Sockets and pseudo-sockets.
  void addSocketListener(SocketListener *listener);
  void removeSocketListener(SocketListener *listener);
  void notifySocketActivity(int timeout_ms, bool dispatch, bool nested);
  bool dispatchPending();
  bool dispatchObjectSignals();
  bool hasFlaggedWork();
  bool anyPendingWork();

  // Waitable descriptors and posted signals.
  void addObjectListener(ObjectListener *listener);
  bool removeObjectListener(ObjectListener *listener);
  void addSignalListener(SignalListener *listener);
  bool removeSignalListener(SignalListener *listener);
  uint64_t getSignalKey(uint64_t id);
  void postSignal(uint64_t key, uint64_t value);
  void waitForSignal(SignalListener *listener);
  void waitForSignalDispatching(SignalListener *listener);
  // The wait of waitForSignal; the default sleeps until wake() is called.
  void setAlertableWait(UTAlertableWait wait) { _alertable_wait = wait; }

  // Makes a descriptor of the caller's the one whose readiness wakes the
  // socket wait (the notifier then creates none of its own) and marks every
  // real-socket listener registered.
  void setSocketWindow(int wake_fd);
  // The wake descriptor, created on first need; -1 when it cannot be made.
  int wakeDescriptor();
  // Wakes a wait of this loop. Callable from any thread once the loop's own
  // thread has made the descriptor (wakeDescriptor, or any socket pass).
  void wake();

  // Timer windows: descriptors that read as a counter of timer expirations
  // (a timerfd, an eventfd). Their expirations wake the socket wait like any
  // input, and every pass then dispatches each one's queued timer message to
  // its procedure (null: the message is only consumed), in ascending
  // descriptor order. Adding a window again replaces its procedure.
  void addTimerWindow(int window, UTTimerWindowProc proc);
  void removeTimerWindow(int window);

  SocketListenerTable &socketTable() { return _socket_listeners; }
  ObjectListenerTable &objectTable() { return _object_listeners; }
  SignalListenerTable &signalTable() { return _signal_listeners; }
  TimerQueue &timerQueue() { return _timers; }

 private:
  static constexpr int kNoWindow = -1;

  void ensureSocketWindow();
  bool dispatchSockets();
  void dispatchTimerWindows();
  void awaitSignal(SignalListener *listener, bool serve_others);
  void serveSignalledBefore(int32_t awaited);

  UTAddrSet<Idler> _idlers;
  SocketListenerTable _socket_listeners;
  TimerQueue _timers;
  bool _force_wait = false;
  ObjectListenerTable _object_listeners;
  SignalListenerTable _signal_listeners;
  int _sockwin = kNoWindow;          // the descriptor whose readiness wakes the wait
  int _created_sockwin = kNoWindow;  // the one this notifier created and closes
  UTWindowCallback _window_callback;
  UTAlertableWait _alertable_wait;
  std::map<int, UTTimerWindowProc> _timer_windows;
};
