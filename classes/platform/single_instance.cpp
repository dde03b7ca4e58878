/*
 * Picks the lock file's path once, at construction; Acquire then opens that file and keeps its
 * descriptor in FFile, which stands for the held lock until Release closes it and sets it back to
 * -1.
 */
#include "platform/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/paths.h"

TSingleInstance::TSingleInstance(const String& AName, const String& ANativeFolder)
{
  if (!ANativeFolder.empty()) {
    FLockFileName = ANativeFolder + "/" + AName;
    return;
  }
  const char* Runtime = std::getenv("XDG_RUNTIME_DIR");
  if (Runtime && Runtime[0] == '/')
    FLockFileName = String(Runtime) + "/" + AName;
  else
    FLockFileName = NativeTempFolder() + "/" + AName + "." + std::to_string(getuid());
}

TSingleInstance::~TSingleInstance() { Release(); }

bool TSingleInstance::Acquire()
{
  if (FFile >= 0)
    return true;
  int Fd = open(FLockFileName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (Fd < 0)
    return false;
  int R;
  do
    R = flock(Fd, LOCK_EX | LOCK_NB);
  while (R != 0 && errno == EINTR);
  if (R != 0) {
    close(Fd);
    return false;
  }
  // Stored only after flock succeeded, so a failed attempt leaves FFile at -1.
  FFile = Fd;
  return true;
}

void TSingleInstance::Release()
{
  if (FFile < 0)
    return;
  flock(FFile, LOCK_UN);
  close(FFile);
  FFile = -1;
}
