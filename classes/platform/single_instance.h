// single_instance.h - one running copy per user: an advisory lock on a lock file.
#pragma once

#include "rtl/types.h"

// Holds an flock on <folder>/<name> while acquired. The folder is $XDG_RUNTIME_DIR, else the temp folder
// (where the file name gets ".<uid>" appended, as that folder is shared between users).
class TSingleInstance
{
public:
  // ANativeFolder empty: the folder above.
  explicit TSingleInstance(const String& AName = "TervaneStartUp", const String& ANativeFolder = String());
  ~TSingleInstance();                          // releases the lock
  TSingleInstance(const TSingleInstance&) = delete;
  TSingleInstance& operator=(const TSingleInstance&) = delete;

  // False when another holder (another process, or another instance here) has the lock,
  // or when the lock file cannot be opened. True at once when this instance holds it already.
  bool Acquire();
  void Release();
  bool Acquired() const { return FFile >= 0; }
  const String& LockFileName() const { return FLockFileName; }  // native

private:
  String FLockFileName;
  int FFile = -1;
};
