// UTChdirScope: a change of working directory for the life of an object,
// undone when it goes. The router client brackets a plugin launch with one.
#pragma once

class UTChdirScope {
 public:
  UTChdirScope();  // only remembers the current directory
  // Remembers the current directory and changes to directory (NULL: no
  // change), creating it and its missing parents first when create is set.
  UTChdirScope(const char *directory, bool create);
  ~UTChdirScope();  // back to the remembered directory
  UTChdirScope(const UTChdirScope &) = delete;
  UTChdirScope &operator=(const UTChdirScope &) = delete;

  // Changes again, keeping the remembered directory; NULL does nothing.
  void changeTo(const char *directory, bool create);
  // True when the last change failed (the process stayed where it was).
  bool failed() const { return _failed; }

 private:
  char *_remembered;
  bool _failed = false;
};
