#include "shared/libcxxutil/eventloop/ut_idle.h"
#include "shared/platform/plat_poll.h"
#include "shared/platform/plat_wake.h"

// Blocks until the wake descriptor is signalled, then consumes the wake-up:
// the stand-in for an alertable wait that only an asynchronous call ends.
void ut_idle_default_alertable_wait(IdleNotifier *notifier) {
  int fd = notifier->wakeDescriptor();
  PlatPollEntry entry = {fd, PLAT_POLL_IN, 0};
  if (plat_poll(&entry, 1, -1) > 0) plat_wake_drain(fd);
}

void IdleNotifier::addObjectListener(ObjectListener *listener) { _object_listeners.add(listener); }

bool IdleNotifier::removeObjectListener(ObjectListener *listener) { return _object_listeners.remove(listener); }

void IdleNotifier::addSignalListener(SignalListener *listener) { _signal_listeners.add(listener); }

bool IdleNotifier::removeSignalListener(SignalListener *listener) { return _signal_listeners.remove(listener); }

bool IdleNotifier::dispatchObjectSignals() {
  bool ran = false;
  ObjectListenerTable &objects = _object_listeners;
  objects.beginIteration();
  for (int32_t i = 0; i < objects.count(); ++i) {
    ObjectListener *o = objects.at(i);
    if (!o || !objects.flag(i, LISTENER_SIGNALLED)) continue;
    objects.flag(i, LISTENER_SIGNALLED) = 0;
    o->handleSignalled();
    ran = true;
  }
  objects.endIteration();

  SignalListenerTable &signals = _signal_listeners;
  signals.beginIteration();
  for (int32_t i = 0; i < signals.count(); ++i) {
    SignalListener *s = signals.at(i);
    if (!s || !signals.flag(i, LISTENER_SIGNALLED) || !s->isReady()) continue;
    signals.flag(i, LISTENER_SIGNALLED) = 0;
    s->handleSignalled();
    ran = true;
  }
  signals.endIteration();
  return ran;
}

uint64_t IdleNotifier::getSignalKey(uint64_t id) {
  if (id == 0) return 0;
  uint64_t key = 0;
  SignalListenerTable &signals = _signal_listeners;
  signals.beginIteration();
  for (int32_t i = 0; i < signals.count(); ++i) {
    SignalListener *s = signals.at(i);
    if (s && s->getSignalId() == id) {
      key = s->getHandle();
      break;
    }
  }
  signals.endIteration();
  return key;
}

void IdleNotifier::postSignal(uint64_t key, uint64_t value) {
  SignalListenerTable &signals = _signal_listeners;
  signals.beginIteration();
  for (int32_t i = 0; i < signals.count(); ++i) {
    SignalListener *s = signals.at(i);
    if (!s || s->getHandle() != key) continue;
    signals.flag(i, LISTENER_SIGNALLED) = 1;
    s->receiveValue(value);
  }
  signals.endIteration();
}

namespace {

// The entry of the listener in the table, or -1.
int32_t find_entry(SignalListenerTable &signals, const SignalListener *listener) {
  for (int32_t i = 0; i < signals.count(); ++i)
    if (signals.at(i) == listener) return i;
  return -1;
}

}  // namespace

void IdleNotifier::waitForSignal(SignalListener *listener) { awaitSignal(listener, false); }

void IdleNotifier::waitForSignalDispatching(SignalListener *listener) { awaitSignal(listener, true); }

void IdleNotifier::awaitSignal(SignalListener *listener, bool serve_others) {
  if (!listener) return;
  SignalListenerTable &signals = _signal_listeners;
  signals.beginIteration();
  // The table is not compacted while the walk is open, so the entry stays put.
  int32_t i = find_entry(signals, listener);
  if (i >= 0) {
    while (!signals.flag(i, LISTENER_SIGNALLED)) {
      _alertable_wait(this);
      if (serve_others) serveSignalledBefore(i);
    }
    signals.flag(i, LISTENER_SIGNALLED) = 0;
    // Served on the way, the awaited one ends the wait uncalled.
    if (!serve_others) listener->handleSignalled();
  }
  signals.endIteration();
}

// Others signalled meanwhile are served on the way, up to the awaited entry
// when it is signalled too.
void IdleNotifier::serveSignalledBefore(int32_t awaited) {
  SignalListenerTable &signals = _signal_listeners;
  for (int32_t k = 0; k < signals.count(); ++k) {
    SignalListener *s = signals.at(k);
    if (!s || !signals.flag(k, LISTENER_SIGNALLED)) continue;
    if (k == awaited) break;
    signals.flag(k, LISTENER_SIGNALLED) = 0;
    s->handleSignalled();
  }
}
