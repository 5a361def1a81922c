// Allocation operators and exit-time deletion. Every object of the runtime
// and of the layers above it is allocated zero-filled through the support
// library's allocate hook and returned through its free hook; classes derived
// from DeleteAble may have their instances deleted when the process exits, in
// ascending priority (equal priorities in the order they were registered).
#pragma once

class DeleteAble {
 public:
  virtual ~DeleteAble() {}
};

// The object must stay valid until the process exits; nothing removes it.
// A registration after the exit-time deletion has run is ignored.
void registerDeleteAble(DeleteAble *object, float priority);

// The exit handler that registerDeleteAble installs: deletes every
// registered object, then forgets the registry.
void zap_them();
