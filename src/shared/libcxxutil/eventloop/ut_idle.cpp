/*
 * Sets up and tears down event loops, holds the single process-wide one, and runs the idle pass.
 * getGlobal creates that loop on demand; its destructor clears the pointer and leaves a lasting
 * mark that stops a second creation. notifyIdle copies the idler set, then calls from the copy
 * while checking the live set before each call.
 */
#include "shared/libcxxutil/eventloop/ut_idle.h"

#include "shared/gen_mem.h"
#include "shared/libcxxutil/eventloop/ut_zollog.h"
#include "shared/platform/plat_wake.h"

namespace {

IdleNotifier *globalNotifier;
bool globalDestroyed;

// The default window callback: consumes every pending wake-up.
void drain_wake_descriptor(int fd) {
  if (fd >= 0) {
    while (plat_wake_drain(fd)) {
    }
  }
}

// Space for this many idlers in a pass without allocating.
constexpr int kIdleSnapshotInline = 15;

}  // namespace

void ut_idle_default_alertable_wait(IdleNotifier *notifier);

IdleNotifier::IdleNotifier(bool global)
    : _window_callback(drain_wake_descriptor), _alertable_wait(ut_idle_default_alertable_wait) {
  // getGlobal stores the pointer only after this constructor returns, so it is still null here for
  // the first global loop.
  GEN_ASSERT(!global || globalNotifier == 0);
}

IdleNotifier::~IdleNotifier() {
  if (this == globalNotifier) {
    globalNotifier = nullptr;
    globalDestroyed = true;
  }
  // A descriptor handed in through setSocketWindow stays the caller's to close.
  if (_created_sockwin != kNoWindow) plat_wake_close(_created_sockwin);
}

IdleNotifier *IdleNotifier::getGlobal() {
  if (globalDestroyed) return nullptr;
  if (!globalNotifier) {
    IdleNotifier *notifier = new IdleNotifier(true);
    globalNotifier = notifier;
  }
  return globalNotifier;
}

IdleNotifier *IdleNotifier::getGlobalIfExists() { return globalNotifier; }

int IdleNotifier::countListeners() const {
  return _idlers.count() + _socket_listeners.count() + _timers.count();
}

void IdleNotifier::addIdler(Idler *idler) { _idlers.insert(idler); }

void IdleNotifier::removeIdler(Idler *idler) { _idlers.erase(idler); }

void IdleNotifier::notifyIdle(bool nested) {
  UT_LOG_SITE("void IdleNotifier::notifyIdle(bool)");
  if (_idlers.empty()) return;

  // Idlers may add and remove idlers; the pass walks a snapshot and skips
  // those removed meanwhile, and newcomers wait for the next pass.
  Idler *inline_snapshot[kIdleSnapshotInline];
  int32_t len = _idlers.count();
  // 15 idlers still fit the stack array; with 16 the snapshot goes to the heap, so the end
  // compares pointers before freeing.
  Idler **snapshot = len <= kIdleSnapshotInline
                         ? inline_snapshot
                         : static_cast<Idler **>(gen_alloc_hook(static_cast<size_t>(len), sizeof(Idler *)));
  for (int32_t i = 0; i < _idlers.count(); ++i) {
    GEN_ASSERT(i < len);
    snapshot[i] = _idlers.at(i);
  }
  for (int32_t i = 0; i < len; ++i) {
    Idler *idler = snapshot[i];
    // Must come before any call through the pointer: an earlier idler may have removed and deleted
    // this one.
    if (!_idlers.contains(idler)) continue;
    if (nested && !idler->idleWhenNested()) continue;
    idler->idle(this);
  }
  if (snapshot != inline_snapshot) gen_free_hook(snapshot);
}
