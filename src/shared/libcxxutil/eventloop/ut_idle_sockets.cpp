#include <cerrno>
#include <cstdio>
#include <cstring>

#include "shared/gen_mem.h"
#include "shared/genout.h"
#include "shared/libcxxutil/eventloop/ut_idle.h"
#include "shared/libcxxutil/eventloop/ut_zollog.h"
#include "shared/libcxxutil/ut_list.h"
#include "shared/platform/plat_poll.h"
#include "shared/platform/plat_wake.h"

ZOL_KSWITCH(FixSocketActivityStarvation, "FixSocketActivityStarvation", 1);
ZOL_KSWITCH(FixNotifySocketActivityObjectSignal, "FixNotifySocketActivityObjectSignal", 1);

UTPollFunction ut_idle_poll = plat_poll;

namespace {

constexpr const char *kWaitFailed = "Wait failed: %s\n";

// Descriptors of one wait and, for each, the table index it stands for.
// The first few need no allocation; a pass may run nested inside another's
// callbacks, so each pass has its own.
class PollSet {
 public:
  PollSet() = default;
  PollSet(const PollSet &) = delete;
  PollSet &operator=(const PollSet &) = delete;
  ~PollSet() { release(); }

  void clear() { _count = 0; }
  void push(int fd, short events, int32_t index) {
    if (_count == _capacity) grow();
    _entries[_count] = PlatPollEntry{fd, events, 0};
    _index[_count] = index;
    ++_count;
  }
  uint32_t count() const { return _count; }
  PlatPollEntry &entry(uint32_t i) { return _entries[i]; }
  int32_t index(uint32_t i) const { return _index[i]; }
  int wait(int timeout_ms) {
    return ut_idle_poll(_entries, _count, timeout_ms < 0 ? -1 : static_cast<int64_t>(timeout_ms) * 1000);
  }

 private:
  static constexpr uint32_t kInline = 16;

  void grow() {
    uint32_t capacity = _capacity * 2;
    PlatPollEntry *entries = static_cast<PlatPollEntry *>(gen_alloc_hook(capacity, sizeof(PlatPollEntry)));
    int32_t *index = static_cast<int32_t *>(gen_alloc_hook(capacity, sizeof(int32_t)));
    memcpy(entries, _entries, _count * sizeof(PlatPollEntry));
    memcpy(index, _index, _count * sizeof(int32_t));
    release();
    _entries = entries;
    _index = index;
    _capacity = capacity;
  }
  void release() {
    if (_entries != _inline_entries) {
      gen_free_hook(_entries);
      gen_free_hook(_index);
    }
  }

  PlatPollEntry _inline_entries[kInline];
  int32_t _inline_index[kInline];
  PlatPollEntry *_entries = _inline_entries;
  int32_t *_index = _inline_index;
  uint32_t _count = 0;
  uint32_t _capacity = kInline;
};

// What a wait or a readiness check reports as "can read": data, or an
// error or hang-up that a read will uncover (select puts those in the read
// and write sets as well).
constexpr short kReadReady = PLAT_POLL_IN | PLAT_POLL_ERR | PLAT_POLL_HUP | PLAT_POLL_NVAL;
constexpr short kWriteReady = PLAT_POLL_OUT | PLAT_POLL_ERR | PLAT_POLL_HUP | PLAT_POLL_NVAL;
constexpr int32_t kWakeEntry = -1;
constexpr int32_t kTimerWindowEntry = -2;

// The three wishes of a listener, in the order they are asked.
struct Wish {
  bool (SocketListener::*wants)();
  short interest;  // poll interest of a real socket
  short ready;     // reported bits that grant it
  int flag;        // table flag set when granted
};
constexpr Wish kWishes[] = {
    {&SocketListener::wantsWrite, PLAT_POLL_OUT, kWriteReady, SOCKET_WRITABLE},
    {&SocketListener::wantsException, PLAT_POLL_PRI, PLAT_POLL_PRI, SOCKET_EXCEPTION},
    {&SocketListener::wantsRead, PLAT_POLL_IN, kReadReady, SOCKET_READABLE},
};

// The dispatch of one entry, in this order: the three flags, each cleared
// before its handler runs, then pending work and a close, which are asked.
struct DispatchStep {
  int flag;                       // the flag that calls for the handler
  bool (SocketListener::*due)();  // or, when set, the question that does
  void (SocketListener::*handle)();
};
constexpr DispatchStep kDispatchSteps[] = {
    {SOCKET_READABLE, nullptr, &SocketListener::handleRead},
    {SOCKET_EXCEPTION, nullptr, &SocketListener::handleException},
    {SOCKET_WRITABLE, nullptr, &SocketListener::handleWrite},
    {0, &SocketListener::hasPendingWork, &SocketListener::handlePendingWork},
    {0, &SocketListener::isClosed, &SocketListener::handleClosed},
};

// Asks the listener of entry i what it wants. A pseudo-socket has each
// wish granted at once (its flag set); a real socket's wishes come back as
// poll interest. *granted is set when something needs no waiting.
short ask_wishes(SocketListenerTable &t, int32_t i, SocketListener *l, bool *granted) {
  bool real = l->hasRealSocket();
  short mask = 0;
  for (const Wish &wish : kWishes) {
    if (!(l->*wish.wants)()) continue;
    if (real) {
      mask = static_cast<short>(mask | wish.interest);
    } else {
      t.flag(i, wish.flag) = 1;
      *granted = true;
    }
  }
  if (l->hasPendingWork()) *granted = true;
  return mask;
}

// Whether test answers true for any entry, asked in index order within an
// iteration of the table.
template <class Test>
bool any_socket(SocketListenerTable &t, Test test) {
  bool found = false;
  t.beginIteration();
  for (int32_t i = 0; i < t.count() && !found; ++i)
    if (SocketListener *l = t.at(i)) found = test(t, i, l);
  t.endIteration();
  return found;
}

}  // namespace

void IdleNotifier::addSocketListener(SocketListener *listener) {
  _socket_listeners.beginIteration();
  _socket_listeners.remove(listener);
  _socket_listeners.add(listener);
  _socket_listeners.endIteration();
}

void IdleNotifier::removeSocketListener(SocketListener *listener) {
  _socket_listeners.beginIteration();
  _socket_listeners.remove(listener);
  _socket_listeners.endIteration();
}

int IdleNotifier::wakeDescriptor() {
  ensureSocketWindow();
  return _sockwin;
}

void IdleNotifier::wake() {
  if (_sockwin != kNoWindow) plat_wake_signal(_sockwin);
}

void IdleNotifier::ensureSocketWindow() {
  if (_sockwin != kNoWindow) return;
  _sockwin = plat_wake_create();
  gen_assert(_sockwin != kNoWindow, "_sockwin != NULL", __FILE__, __LINE__, 0);
  gen_assert(_created_sockwin == kNoWindow, "_created_sockwin == (HWND)0xffffffff", __FILE__, __LINE__, 0);
  _created_sockwin = _sockwin;
}

void IdleNotifier::addTimerWindow(int window, UTTimerWindowProc proc) { _timer_windows[window] = proc; }

void IdleNotifier::removeTimerWindow(int window) { _timer_windows.erase(window); }

void IdleNotifier::dispatchTimerWindows() {
  // A procedure may add or remove timer windows: the walk goes on from the
  // next descriptor above the one it served. Timer messages do not pile up,
  // so each window has at most one to dispatch per pass.
  for (auto it = _timer_windows.begin(); it != _timer_windows.end();) {
    int window = it->first;
    UTTimerWindowProc proc = it->second;
    if (plat_wake_drain(window) && proc) proc(window);
    it = _timer_windows.upper_bound(window);
  }
}

void IdleNotifier::setSocketWindow(int wake_fd) {
  _sockwin = wake_fd;
  // Readiness comes from the wait itself here; registering a listener only
  // records that it was seen once.
  SocketListenerTable &t = _socket_listeners;
  for (int32_t i = 0; i < t.count(); ++i) {
    SocketListener *l = t.at(i);
    if (l && l->hasRealSocket() && !t.flag(i, SOCKET_REGISTERED)) t.flag(i, SOCKET_REGISTERED) = 1;
  }
}

bool IdleNotifier::hasFlaggedWork() {
  return any_socket(_socket_listeners, [](SocketListenerTable &t, int32_t i, SocketListener *l) {
    return t.flag(i, SOCKET_READABLE) || t.flag(i, SOCKET_WRITABLE) || t.flag(i, SOCKET_EXCEPTION) ||
           l->hasPendingWork() || l->isClosed();
  });
}

bool IdleNotifier::anyPendingWork() {
  return any_socket(_socket_listeners,
                    [](SocketListenerTable &, int32_t, SocketListener *l) { return l->hasPendingWork(); });
}

bool IdleNotifier::dispatchSockets() {
  SocketListenerTable &t = _socket_listeners;
  bool ran = false;
  t.beginIteration();
  for (int32_t i = 0; i < t.count(); ++i) {
    SocketListener *l = t.at(i);
    if (!l) continue;
    // A handler may remove its own listener; the entry's remaining handlers
    // are then skipped.
    for (const DispatchStep &step : kDispatchSteps) {
      if (step.due ? !(l->*step.due)() : !t.flag(i, step.flag)) continue;
      if (!step.due) t.flag(i, step.flag) = 0;
      (l->*step.handle)();
      ran = true;
      if (!t.at(i)) break;
    }
  }
  t.endIteration();
  return ran;
}

bool IdleNotifier::dispatchPending() {
  bool ran = dispatchSockets();
  if (gen_switch_get(&FixSocketActivityStarvation)) return ran;
  return dispatchObjectSignals() || ran;
}

void IdleNotifier::notifySocketActivity(int timeout, bool dispatch, bool nested) {
  UT_LOG_SITE("void IdleNotifier::notifySocketActivity(signed int, bool, bool)");
  UTList<int> restore;

  if (dispatch) {
    if (dispatchPending()) return;
    if (gen_switch_get(&FixSocketActivityStarvation) && dispatchObjectSignals()) timeout = 0;
  } else if (hasFlaggedWork()) {
    timeout = 0;
  }
  if (timeout > 0) {
    int t = msUntilNextTimer(nested);
    if (t >= 0 && t < timeout) timeout = t;
  }
  if (!dispatch && timeout <= 0 && !_force_wait) return;

  SocketListenerTable &sockets = _socket_listeners;
  sockets.beginIteration();
  ensureSocketWindow();
  bool work = false;

  // First scan: pseudo-sockets are granted what they want at once; real
  // sockets join the wait with what they want.
  PollSet wait_set;
  wait_set.push(_sockwin, PLAT_POLL_IN, kWakeEntry);
  for (int32_t i = 0; i < sockets.count(); ++i) {
    SocketListener *l = sockets.at(i);
    if (!l) continue;
    bool granted = false;
    short mask = ask_wishes(sockets, i, l, &granted);
    if (granted) {
      timeout = 0;
      work = true;
    }
    if (mask) {
      if (l->needsBlockingRestore()) restore.prepend(l->getSocket());
      wait_set.push(l->getSocket(), mask, i);
    }
  }

  // Waitable descriptors of active object listeners follow the sockets.
  ObjectListenerTable &objects = _object_listeners;
  uint32_t first_object = wait_set.count();
  for (int32_t i = 0; i < objects.count(); ++i) {
    ObjectListener *o = objects.at(i);
    if (o && o->isActive()) wait_set.push(o->getHandle(), PLAT_POLL_IN, i);
  }
  uint32_t n = wait_set.count() - first_object;
  // Timer windows are input to the wait, as the window is.
  for (const auto &window : _timer_windows) wait_set.push(window.first, PLAT_POLL_IN, kTimerWindowEntry);

  int r = wait_set.wait(timeout);
  int wait_errno = errno;

  for (UTListNode<int> *node = restore.head(); node; node = restore.eraseNode(node))
    plat_fd_set_blocking(node->value);

  bool window_input = false;
  if (r < 0) {
    // An interrupted wait is the counterpart of one ended by an asynchronous
    // call: nothing to report.
    if (wait_errno != EINTR) gen_fprintf(stderr, kWaitFailed, strerror(wait_errno));
  } else if (r > 0) {
    window_input = (wait_set.entry(0).revents & PLAT_POLL_IN) != 0;
    bool all_objects = gen_switch_get(&FixNotifySocketActivityObjectSignal);
    for (uint32_t k = first_object + n; k < wait_set.count(); ++k)
      if (wait_set.entry(k).revents & PLAT_POLL_IN) window_input = true;
    for (uint32_t k = 0; k < n; ++k) {
      if (!(wait_set.entry(first_object + k).revents & kReadReady)) continue;
      if (!all_objects && k == n - 1) {
        window_input = true;
        continue;
      }
      objects.flag(wait_set.index(first_object + k), LISTENER_SIGNALLED) = 1;
      work = true;
    }
  }
  if (window_input && _window_callback) _window_callback(_sockwin);
  dispatchTimerWindows();

  // Second scan: what each listener wants now, confirmed by a check that
  // does not wait.
  PollSet ready_set;
  for (int32_t i = 0; i < sockets.count(); ++i) {
    SocketListener *l = sockets.at(i);
    if (!l) continue;
    short mask = ask_wishes(sockets, i, l, &work);
    if (mask) ready_set.push(l->getSocket(), mask, i);
  }
  if (ready_set.count() && ready_set.wait(0) > 0) {
    for (uint32_t k = 0; k < ready_set.count(); ++k) {
      const PlatPollEntry &e = ready_set.entry(k);
      int32_t i = ready_set.index(k);
      if (!sockets.at(i) || !e.revents) continue;
      for (const Wish &wish : kWishes) {
        if ((e.events & wish.interest) && (e.revents & wish.ready)) {
          sockets.flag(i, wish.flag) = 1;
          work = true;
        }
      }
    }
  }

  if (dispatch && work) dispatchPending();
  sockets.endIteration();
}
