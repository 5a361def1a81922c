#include <climits>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "shared/genout.h"
#include "shared/libcxxutil/eventloop/ut_idle.h"
#include "shared/libcxxutil/eventloop/ut_zollog.h"
#include "shared/libcxxutil/ut_system.h"

namespace {

constexpr const char *kNoNotifierForAlarm = "Unable to get IdleNotifier in AlarmHandler.\n";

IdleNotifier *alarm_notifier() {
  IdleNotifier *notifier = IdleNotifier::getGlobal();
  if (!notifier) gen_fatal(1, kNoNotifierForAlarm);
  return notifier;
}

}  // namespace

// ---- TimerQueue

TimerQueue::~TimerQueue() {
  for (auto &entry : _order) delete entry.second;
}

TimerQueue::Order::iterator TimerQueue::firstEligibleEntry(bool nested) {
  auto it = _order.begin();
  if (nested)
    while (it != _order.end() && !it->second->listener->fireWhenNested()) ++it;
  return it;
}

TimerNode *TimerQueue::firstEligible(bool nested) const {
  for (const auto &entry : _order)
    if (!nested || entry.second->listener->fireWhenNested()) return entry.second;
  return nullptr;
}

void TimerQueue::popDue(int64_t now, bool nested, TimerPopList *popped) {
  // The map's own nodes are taken out and put back, so a pass allocates
  // nothing for the first few due timers.
  constexpr int32_t kInline = 16;
  Order::node_type inline_handles[kInline];
  std::vector<Order::node_type> more;
  int32_t n = 0;
  for (auto it = firstEligibleEntry(nested); it != _order.end(); it = firstEligibleEntry(nested)) {
    if (now < it->second->due64) break;
    if (n < kInline)
      inline_handles[n] = _order.extract(it);
    else
      more.push_back(_order.extract(it));
    ++n;
  }
  // Re-armed in pop order, before any callback runs.
  for (int32_t i = 0; i < n; ++i) {
    Order::node_type &h = i < kInline ? inline_handles[i] : more[static_cast<size_t>(i - kInline)];
    TimerNode *node = h.mapped();
    arm(node, now);
    h.key() = keyOf(node);
    _order.insert(_order.end(), std::move(h));
    ++node->pins;
    popped->push(node);
  }
}

TimerNode *TimerQueue::next(const TimerNode *node) const {
  auto it = _order.upper_bound(keyOf(node));
  return it == _order.end() ? nullptr : it->second;
}

TimerNode *TimerQueue::add(TimerListener *listener, int32_t interval, int64_t now) {
  TimerNode *node = new TimerNode();
  node->listener = listener;
  node->interval = interval;
  insert(node, now);
  _by_listener.emplace(listener, node);
  return node;
}

void TimerQueue::arm(TimerNode *node, int64_t now) {
  node->due64 = now + node->interval;
  node->due = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(node->due64)));
  node->seq = _next_seq++;
}

void TimerQueue::insert(TimerNode *node, int64_t now) {
  arm(node, now);
  _order.emplace_hint(_order.end(), keyOf(node), node);
}

bool TimerQueue::remove(const TimerListener *listener) {
  auto range = _by_listener.equal_range(listener);
  if (range.first == range.second) return false;
  for (auto it = range.first; it != range.second; ++it) {
    // Callbacks run only after their pass has re-armed what it popped, so
    // every node of the listener is in the order here.
    _order.erase(keyOf(it->second));
    release(it->second);
  }
  _by_listener.erase(range.first, range.second);
  return true;
}

TimerNode *TimerQueue::find(const TimerListener *listener) const {
  TimerNode *best = nullptr;
  auto range = _by_listener.equal_range(listener);
  for (auto it = range.first; it != range.second; ++it)
    if (!best || keyOf(it->second) < keyOf(best)) best = it->second;
  return best;
}

void TimerQueue::release(TimerNode *node) {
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
  _timers.add(listener, ms, ut_get_tick_count64());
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
  int64_t left = node->due64 - ut_get_tick_count64();
  return left < 0 ? 0 : left > INT32_MAX ? INT32_MAX : static_cast<int>(left);
}

void IdleNotifier::notifyTimers(bool nested) {
  UT_LOG_SITE("void IdleNotifier::notifyTimers(bool)");
  if (_timers.empty()) return;
  int64_t now64 = ut_get_tick_count64();
  int32_t now = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(now64)));

  // Every popped node is re-armed before any callback runs, so a callback
  // that removes, reschedules or re-adds its own timer sees the re-armed
  // node. Late timers do not catch up: they are next due an interval from now.
  TimerPopList popped;
  _timers.popDue(now64, nested, &popped);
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
