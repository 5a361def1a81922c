// The main loop of a stand-alone program of the family: it turns the
// process-wide event loop while the router proxy is alive, runs the
// program's per-pass actions, and asks the proxy to disconnect once the
// program's exit conditions agree that it may end. ExitCondition, LoopAction
// and SleepTime let any part of a program take part without knowing the loop.
#pragma once

#include <cstdint>

#include "shared/libcxxutil/ut_list.h"

class Svc_EventLoop;

// One voice in the decision to end the program.
class ExitCondition {
 public:
  ExitCondition();
  // With the flag set, every loop constructed later consults it.
  explicit ExitCondition(bool register_globally);
  // Unregisters it everywhere, so that no loop asks a dead condition.
  virtual ~ExitCondition();
  ExitCondition(const ExitCondition &) = delete;
  ExitCondition &operator=(const ExitCondition &) = delete;

  // This condition agrees that the program may end; all must agree.
  virtual bool exitAllowed() = 0;
  // This condition ends the program at once.
  virtual bool exitRequired() = 0;
};

// Work done on every pass of a loop.
class LoopAction {
 public:
  LoopAction();
  // With the flag set, every loop performs it on every pass.
  explicit LoopAction(bool register_globally);
  virtual ~LoopAction();
  LoopAction(const LoopAction &) = delete;
  LoopAction &operator=(const LoopAction &) = delete;

  virtual void perform() = 0;

 private:
  bool registered = false;
};

// The longest a pass waits for socket activity.
class SleepTime {
 public:
  SleepTime();
  // With the flag set it becomes the current one (the latest wins).
  explicit SleepTime(bool make_current);
  virtual ~SleepTime();
  SleepTime(const SleepTime &) = delete;
  SleepTime &operator=(const SleepTime &) = delete;

  virtual int32_t getSleepTime() = 0;

 private:
  bool registered = false;
};

// What a loop calls at its destruction.
class SvcCleanupObject {
 public:
  virtual ~SvcCleanupObject() {}
  virtual void cleanup() = 0;
};

typedef bool (*SvcExitCallback)(void);
typedef void (*SvcCleanupCallback)(void);
typedef void (*SvcLoopCallback)(void);
typedef int32_t (*SvcSleepTimeCallback)(void);

// Process-wide registrations, created on first registration.
extern UTList<ExitCondition *> *globalExitConditions;
extern UTList<LoopAction *> *globalLoopActions;
extern SleepTime *currentSleepTime;

class Svc_EventLoop {
 public:
  // Takes the exit conditions registered so far.
  Svc_EventLoop();
  virtual ~Svc_EventLoop();
  Svc_EventLoop(const Svc_EventLoop &) = delete;
  Svc_EventLoop &operator=(const Svc_EventLoop &) = delete;

  // Runs passes until the proxy is no longer alive; always true.
  virtual bool run();
  virtual bool shouldExit();
  // One pass: actions, callbacks, global actions, then the event loop.
  virtual bool runOnce();
  virtual int32_t getSleepTime();

  // Adding appends (duplicates allowed) and answers true; removing unlinks
  // the first equal entry and answers whether there was one.
  bool addExitCondition(ExitCondition *condition);
  bool removeExitCondition(ExitCondition *condition);
  bool addExitCallback(SvcExitCallback callback);
  bool removeExitCallback(SvcExitCallback callback);
  bool addCleanupObject(SvcCleanupObject *object);
  bool addCleanupCallback(SvcCleanupCallback callback);
  bool addLoopAction(LoopAction *action);
  bool removeLoopAction(LoopAction *action);
  bool addLoopCallback(SvcLoopCallback callback);
  bool removeLoopCallback(SvcLoopCallback callback);
  bool setSleepTimeObject(SleepTime *object);
  bool setSleepTimeCallback(SvcSleepTimeCallback callback);

  // Every loop that exists now, so that a condition going away can leave them.
  static void forgetExitCondition(ExitCondition *condition);

 private:
  UTList<ExitCondition *> exitConditions;
  UTList<SvcExitCallback> exitCallbacks;
  UTList<SvcCleanupObject *> cleanupObjects;
  UTList<SvcCleanupCallback> cleanupCallbacks;
  UTList<LoopAction *> loopActions;
  UTList<SvcLoopCallback> loopCallbacks;
  SleepTime *sleepTimeObject = nullptr;
  SvcSleepTimeCallback sleepTimeCallback = nullptr;
};
