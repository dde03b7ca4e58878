/*
 * Checks that a lock kept as a file in a folder has one holder at a time, across processes and
 * within one, and is free again once the holder is destroyed or its process ends. The first test
 * forks a child that takes the lock and steers it through two pipes, so nothing depends on timing.
 * The others cover scope exit, the choice of folder and a folder that does not exist.
 */
#include "platform/single_instance.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "test_support.h"

namespace {

TEST(TSingleInstance, RefusesWhileAnotherProcessHoldsTheLock)
{
  TTempFolder Folder;
  // Held carries the child's y or n to the parent; Done keeps the child alive, lock in hand, until
  // the parent has been refused.
  int Held[2], Done[2];
  ASSERT_EQ(pipe(Held), 0);
  ASSERT_EQ(pipe(Done), 0);
  const pid_t Child = fork();
  ASSERT_GE(Child, 0);
  if (Child == 0) {
    TSingleInstance Lock("TervaneStartUp", Folder.Str());
    char C = Lock.Acquire() ? 'y' : 'n';
    if (write(Held[1], &C, 1) != 1 || read(Done[0], &C, 1) != 1)
      _exit(2);
    _exit(0);  // the lock goes with the process
  }
  char C = 0;
  ASSERT_EQ(read(Held[0], &C, 1), 1);
  ASSERT_EQ(C, 'y');

  TSingleInstance Second("TervaneStartUp", Folder.Str());
  EXPECT_FALSE(Second.Acquire());
  EXPECT_FALSE(Second.Acquired());

  ASSERT_EQ(write(Done[1], "x", 1), 1);
  int Status = 0;
  // The child must be reaped before the retry below, since its lock lasts until it exits.
  ASSERT_EQ(waitpid(Child, &Status, 0), Child);
  EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0);
  EXPECT_TRUE(Second.Acquire());
  for (int Fd : {Held[0], Held[1], Done[0], Done[1]})
    close(Fd);
}

TEST(TSingleInstance, ReleasesAtDestructionAndExcludesASecondHolderInTheSameProcess)
{
  TTempFolder Folder;
  {
    TSingleInstance First("TervaneStartUp", Folder.Str());
    ASSERT_TRUE(First.Acquire());
    EXPECT_TRUE(First.Acquire());
    TSingleInstance Second("TervaneStartUp", Folder.Str());
    EXPECT_FALSE(Second.Acquire());
  }
  TSingleInstance Third("TervaneStartUp", Folder.Str());
  EXPECT_TRUE(Third.Acquire());
}

TEST(TSingleInstance, KeepsItsLockFileInTheRuntimeFolder)
{
  TTempFolder Folder;
  const char* Old = std::getenv("XDG_RUNTIME_DIR");
  // Copied, because setenv may invalidate the pointer that getenv returned.
  const String Saved = Old ? Old : "";
  setenv("XDG_RUNTIME_DIR", Folder.Str().c_str(), 1);
  EXPECT_EQ(TSingleInstance().LockFileName(), Folder.Str() + "/TervaneStartUp");
  unsetenv("XDG_RUNTIME_DIR");
  const String InTemp = TSingleInstance().LockFileName();
  EXPECT_NE(InTemp.find("/TervaneStartUp."), String::npos) << InTemp;
  if (Old)
    setenv("XDG_RUNTIME_DIR", Saved.c_str(), 1);
}

TEST(TSingleInstance, FailsWhenTheLockFileCannotBeMade)
{
  TSingleInstance Lock("TervaneStartUp", "/nonexistent-folder-for-tests");
  EXPECT_FALSE(Lock.Acquire());
}

} // namespace
