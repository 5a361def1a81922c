#include "shared/genout.h"
#include "shared/libcxxutil/ut_idle.h"
#include "shared/libcxxutil/ut_system.h"
#include "shared/libcxxutil/ut_zollog.h"

namespace {

constexpr const char *kNoNotifierForAlarm = "Unable to get IdleNotifier in AlarmHandler.\n";

// Popped nodes of one pass; the first few without allocating.
class PoppedNodes {
 public:
  PoppedNodes() = default;
  PoppedNodes(const PoppedNodes &) = delete;
  PoppedNodes &operator=(const PoppedNodes &) = delete;
  ~PoppedNodes() {
    if (_nodes != _inline) gen_free_hook(_nodes);
  }
  void push(TimerNode *node) {
    if (_count == _capacity) {
      int32_t capacity = _capacity * 2;
      TimerNode **nodes = static_cast<TimerNode **>(gen_alloc_hook(static_cast<size_t>(capacity), sizeof(TimerNode *)));
      memcpy(nodes, _nodes, static_cast<size_t>(_count) * sizeof(TimerNode *));
      if (_nodes != _inline) gen_free_hook(_nodes);
      _nodes = nodes;
      _capacity = capacity;
    }
    _nodes[_count++] = node;
  }
  int32_t count() const { return _count; }
  TimerNode *at(int32_t i) const { return _nodes[i]; }

 private:
  static constexpr int32_t kInline = 16;
  TimerNode *_inline[kInline];
  TimerNode **_nodes = _inline;
  int32_t _count = 0;
  int32_t _capacity = kInline;
};

IdleNotifier *alarm_notifier() {
  IdleNotifier *notifier = IdleNotifier::getGlobal();
  if (!notifier) gen_fatal(1, kNoNotifierForAlarm);
  return notifier;
}

}  // namespace

// ---- TimerQueue

TimerQueue::TimerQueue() : _head(), _tail(&_head) {}

TimerQueue::~TimerQueue() {
  for (TimerNode *n = _head.next; n;) {
    TimerNode *next = n->next;
    delete n;
    n = next;
  }
}

TimerNode *TimerQueue::firstEligible(bool nested) const {
  for (TimerNode *n = _head.next; n; n = n->next)
    if (!nested || n->listener->fireWhenNested()) return n;
  return nullptr;
}

TimerNode *TimerQueue::add(TimerListener *listener, int32_t interval, int32_t now) {
  TimerNode *node = new TimerNode();
  node->listener = listener;
  node->interval = interval;
  node->due = ut_tick_add(now, interval);
  insert(node, now);
  return node;
}

void TimerQueue::insert(TimerNode *node, int32_t now) {
  int32_t rel = ut_tick_diff(node->due, now);
  ++_count;
  // Most timers go last (a re-armed timer is due an interval from now, after
  // those already waiting); the queue is in order relative to now, so a
  // node that is not earlier than the tail belongs at the end.
  if (_tail == &_head || rel >= ut_tick_diff(_tail->due, now)) {
    node->next = nullptr;
    _tail->next = node;
    _tail = node;
    return;
  }
  TimerNode *prev = &_head;
  while (prev->next && ut_tick_diff(prev->next->due, now) <= rel) prev = prev->next;
  node->next = prev->next;
  prev->next = node;
  if (!node->next) _tail = node;
}

void TimerQueue::unlink(TimerNode *node) {
  TimerNode *prev = &_head;
  while (prev->next && prev->next != node) prev = prev->next;
  if (!prev->next) return;
  prev->next = node->next;
  if (_tail == node) _tail = prev;
  node->next = nullptr;
  --_count;
}

bool TimerQueue::remove(const TimerListener *listener) {
  bool removed = false;
  TimerNode *prev = &_head;
  while (TimerNode *n = prev->next) {
    if (n->listener != listener) {
      prev = n;
      continue;
    }
    prev->next = n->next;
    if (_tail == n) _tail = prev;
    --_count;
    release(n);
    removed = true;
  }
  return removed;
}

TimerNode *TimerQueue::find(const TimerListener *listener) const {
  for (TimerNode *n = _head.next; n; n = n->next)
    if (n->listener == listener) return n;
  return nullptr;
}

void TimerQueue::release(TimerNode *node) {
  node->next = nullptr;
  if (node->pins > 0)
    node->removed = true;
  else
    delete node;
}

void TimerQueue::unpin(TimerNode *node) {
  if (--node->pins == 0 && node->removed) delete node;
}

// ---- IdleNotifier timers

void IdleNotifier::addTimer(TimerListener *listener, int ms) {
  _timers.add(listener, ms, ut_get_tick_count());
  listener->setOwner(this);
}

bool IdleNotifier::removeTimer(TimerListener *listener) { return _timers.remove(listener); }

int IdleNotifier::getTimerInterval(TimerListener *listener) {
  TimerNode *node = _timers.find(listener);
  return node ? node->interval : -1;
}

bool IdleNotifier::rescheduleTimer(TimerListener *listener, int ms) {
  if (!removeTimer(listener)) return false;
  addTimer(listener, ms);
  return true;
}

int IdleNotifier::msUntilNextTimer(bool nested) {
  if (_timers.empty()) return -1;
  TimerNode *node = _timers.firstEligible(nested);
  if (!node) return -1;
  int32_t left = ut_tick_diff(node->due, ut_get_tick_count());
  return left < 0 ? 0 : left;
}

void IdleNotifier::notifyTimers(bool nested) {
  UT_LOG_SITE("void IdleNotifier::notifyTimers(bool)");
  if (_timers.empty()) return;
  int32_t now = ut_get_tick_count();

  PoppedNodes popped;
  while (TimerNode *node = _timers.firstEligible(nested)) {
    if (ut_tick_diff(now, node->due) < 0) break;
    _timers.unlink(node);
    ++node->pins;
    popped.push(node);
  }
  // Every popped node is re-armed before any callback runs, so a callback
  // that removes, reschedules or re-adds its own timer sees the re-armed
  // node. Late timers do not catch up: they are next due an interval from now.
  for (int32_t i = 0; i < popped.count(); ++i) {
    TimerNode *node = popped.at(i);
    node->due = ut_tick_add(now, node->interval);
    _timers.insert(node, now);
  }
  // A node removed by an earlier callback of this pass is only marked (it
  // stays pinned), so a timer added meanwhile can never take its place here.
  for (int32_t i = 0; i < popped.count(); ++i) {
    TimerNode *node = popped.at(i);
    if (!node->removed) node->listener->expired(now);
  }
  for (int32_t i = 0; i < popped.count(); ++i) TimerQueue::unpin(popped.at(i));
}

// ---- AlarmHandler

AlarmHandler::AlarmHandler(int ms) { alarm_notifier()->addTimer(this, ms); }

AlarmHandler::~AlarmHandler() {
  if (!_fired) alarm_notifier()->removeTimer(this);
}

void AlarmHandler::expired(int) {
  _fired = true;
  alarm_notifier()->removeTimer(this);
  alarm();
  delete this;
}

void AlarmHandler::restart() {
  if (_fired) return;
  IdleNotifier *notifier = alarm_notifier();
  int interval = notifier->getTimerInterval(this);
  notifier->removeTimer(this);
  notifier->addTimer(this, interval);
}
