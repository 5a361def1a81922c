/*
 * Turns the event loop pass by pass and decides when the program may end. run alternates runOnce
 * with shouldExit and, once exit is agreed, asks the router proxy to disconnect; the loop normally
 * ends when the proxy is no longer alive. Parts of the program join through process-wide
 * registrations or through one loop's own lists. Global exit conditions are copied into a loop at
 * its construction, so they must be registered before it, while global actions and the current
 * sleep time are looked up during each pass and also reach loops that already exist.
 */
#include "services/servicerouter_proxy/eventloop/svc_eventloop.h"

#include "services/servicerouter_proxy/eventloop/svc_loop_router.h"
#include "shared/libcxxutil/eventloop/ut_idle.h"
#include "shared/libcxxutil/ut_system.h"

UTList<ExitCondition *> *globalExitConditions = nullptr;
UTList<LoopAction *> *globalLoopActions = nullptr;
SleepTime *currentSleepTime = nullptr;

namespace {

// While exit keeps holding, the proxy is asked to disconnect at most this
// often: the router needs time to let the connections go.
constexpr int32_t kDisconnectIntervalMs = 30000;
constexpr int32_t kDefaultSleepTimeMs = 1000;

// Lets the destructor of an exit condition reach the loops that hold a copy of its pointer.
UTList<Svc_EventLoop *> live_loops;

template <class T>
void removeEvery(UTList<T> *list, T value) {
  // The global lists are created on first registration, so there may be no list yet.
  if (list) list->removeValue(value);
}

// Each callable of a copy of the list, so that a callee may change the list.
template <class T, class Call>
void forEachOfCopy(const UTList<T> &list, Call call) {
  // An entry added to the list during the walk is first called on the next pass, and one removed
  // during the walk is still called in this one.
  if (list.empty()) return;
  UTList<T> copy(list);
  for (T entry : copy) call(entry);
}

}  // namespace

ExitCondition::ExitCondition() {}

ExitCondition::ExitCondition(bool register_globally) {
  if (!register_globally) return;
  if (!globalExitConditions) globalExitConditions = new UTList<ExitCondition *>();
  globalExitConditions->append(this);
}

ExitCondition::~ExitCondition() {
  removeEvery(globalExitConditions, this);
  Svc_EventLoop::forgetExitCondition(this);
}

LoopAction::LoopAction() {}

LoopAction::LoopAction(bool register_globally) : registered(register_globally) {
  if (!registered) return;
  if (!globalLoopActions) globalLoopActions = new UTList<LoopAction *>();
  globalLoopActions->append(this);
}

LoopAction::~LoopAction() {
  if (registered) removeEvery(globalLoopActions, this);
}

SleepTime::SleepTime() {}

SleepTime::SleepTime(bool make_current) : registered(make_current) {
  if (registered) currentSleepTime = this;
}

SleepTime::~SleepTime() {
  // A later object may have taken over as the current one, and it must stay in place. An earlier
  // one that was replaced does not come back.
  if (registered && currentSleepTime == this) currentSleepTime = nullptr;
}

Svc_EventLoop::Svc_EventLoop() {
  if (globalExitConditions) exitConditions.appendAll(globalExitConditions);
  live_loops.append(this);
}

Svc_EventLoop::~Svc_EventLoop() {
  // Unlinked before the cleanup work, so a condition destroyed by that work no longer touches this
  // loop's list. Cleanup objects run before cleanup callbacks, each group in the order of adding.
  live_loops.removeValue(this);
  for (SvcCleanupObject *object : cleanupObjects) object->cleanup();
  for (SvcCleanupCallback callback : cleanupCallbacks) callback();
}

void Svc_EventLoop::forgetExitCondition(ExitCondition *condition) {
  for (Svc_EventLoop *loop : live_loops) loop->exitConditions.removeValue(condition);
}

bool Svc_EventLoop::run() {
  SvcLoopRouter *router = svcLoopRouter();
  bool disconnect_asked = false;
  int32_t next_disconnect = 0;
  while (router->exists() && router->isAlive()) {
    runOnce();
    if (!shouldExit()) {
      // Exit was withdrawn, so the next agreement asks for a disconnect at once instead of waiting
      // out the old interval.
      disconnect_asked = false;
      continue;
    }
    int32_t now = ut_get_tick_count();
    // If the first request is made at tick 1000, next_disconnect is 31000: a pass at 20000 asks
    // nothing, and one at 31000 asks again.
    if (!disconnect_asked || ut_tick_diff(now, next_disconnect) >= 0) {
      router->disconnect();
      disconnect_asked = true;
      next_disconnect = ut_tick_add(now, kDisconnectIntervalMs);
    }
    // A proxy that never reached a router counts as alive for ever; with
    // no router to let it go, the disconnect is the end.
    if (!router->everConnected()) break;
  }
  return true;
}

bool Svc_EventLoop::shouldExit() {
  bool all_allow = true;
  for (ExitCondition *condition : exitConditions) {
    // A required exit wins at once, even over an earlier condition that did not allow it, and the
    // exit callbacks are not asked. Otherwise the walk goes on after a refusal, because a later
    // condition may still require the exit. With no conditions and no callbacks the answer is
    // true.
    if (condition->exitRequired()) return true;
    if (!condition->exitAllowed()) all_allow = false;
  }
  if (!all_allow) return false;
  for (SvcExitCallback callback : exitCallbacks)
    if (!callback()) return false;
  return true;
}

bool Svc_EventLoop::runOnce() {
  forEachOfCopy(loopActions, [](LoopAction *action) { action->perform(); });
  forEachOfCopy(loopCallbacks, [](SvcLoopCallback callback) { callback(); });
  if (globalLoopActions) forEachOfCopy(*globalLoopActions, [](LoopAction *action) { action->perform(); });
  IdleNotifier *notifier = IdleNotifier::getGlobal();
  if (notifier) {
    notifier->notifyIdle(false);
    notifier->notifyTimers(false);
    // This is where a pass waits. The sleep time is fetched only now, so the actions, idlers and
    // timers that ran before can still influence it.
    notifier->notifySocketActivity(getSleepTime(), true, true);
  }
  return true;
}

int32_t Svc_EventLoop::getSleepTime() {
  // The loop's own object comes first, then its callback, then the process-wide current object,
  // and last the default of 1000 ms.
  if (sleepTimeObject) return sleepTimeObject->getSleepTime();
  if (sleepTimeCallback) return sleepTimeCallback();
  if (currentSleepTime) return currentSleepTime->getSleepTime();
  return kDefaultSleepTimeMs;
}

bool Svc_EventLoop::addExitCondition(ExitCondition *condition) {
  exitConditions.append(condition);
  return true;
}
bool Svc_EventLoop::removeExitCondition(ExitCondition *condition) { return exitConditions.eraseFirst(condition); }
bool Svc_EventLoop::addExitCallback(SvcExitCallback callback) {
  exitCallbacks.append(callback);
  return true;
}
bool Svc_EventLoop::removeExitCallback(SvcExitCallback callback) { return exitCallbacks.eraseFirst(callback); }
bool Svc_EventLoop::addCleanupObject(SvcCleanupObject *object) {
  cleanupObjects.append(object);
  return true;
}
bool Svc_EventLoop::addCleanupCallback(SvcCleanupCallback callback) {
  cleanupCallbacks.append(callback);
  return true;
}
bool Svc_EventLoop::addLoopAction(LoopAction *action) {
  loopActions.append(action);
  return true;
}
bool Svc_EventLoop::removeLoopAction(LoopAction *action) { return loopActions.eraseFirst(action); }
bool Svc_EventLoop::addLoopCallback(SvcLoopCallback callback) {
  loopCallbacks.append(callback);
  return true;
}
bool Svc_EventLoop::removeLoopCallback(SvcLoopCallback callback) { return loopCallbacks.eraseFirst(callback); }
bool Svc_EventLoop::setSleepTimeObject(SleepTime *object) {
  sleepTimeObject = object;
  return true;
}
bool Svc_EventLoop::setSleepTimeCallback(SvcSleepTimeCallback callback) {
  sleepTimeCallback = callback;
  return true;
}
