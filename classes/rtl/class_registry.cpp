/*
 * Keeps one list of metaclass pointers for the whole process and looks names up in it by a linear,
 * case-insensitive scan. Registering, removing and finding each take the same mutex, so threads
 * may mix them. The list is created on first use, so a registration from a static initialiser
 * finds it ready.
 */
#include "rtl/class_registry.h"

#include "rtl/strings.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

struct TClassRegistryState
{
  std::mutex Lock;
  std::vector<TClass> Classes;
};

TClassRegistryState& ClassRegistry()
{
  static TClassRegistryState State;
  return State;
}

TClass ClassRegistryFind(const std::vector<TClass>& AClasses, const String& AName)
{
  for (TClass C : AClasses)
    if (SameText(C->ClassName(), AName))
      return C;
  return nullptr;
}

}  // namespace

void RegisterClass(TClass AClass)
{
  TClassRegistryState& R = ClassRegistry();
  std::lock_guard<std::mutex> Guard(R.Lock);
  // Scans directly rather than through GetClass, which would lock the same non-recursive mutex
  // again.
  const TClass Known = ClassRegistryFind(R.Classes, AClass->ClassName());
  if (Known == AClass)
    return;
  if (Known != nullptr)
    throw EFilerError("A class named " + AClass->ClassName() + " already exists");
  R.Classes.push_back(AClass);
}

void RegisterClasses(std::initializer_list<TClass> AClasses)
{
  // Each class takes the lock separately; when one throws, those before it stay registered.
  for (TClass C : AClasses)
    RegisterClass(C);
}

void UnRegisterClass(TClass AClass)
{
  TClassRegistryState& R = ClassRegistry();
  std::lock_guard<std::mutex> Guard(R.Lock);
  R.Classes.erase(std::remove(R.Classes.begin(), R.Classes.end(), AClass), R.Classes.end());
}

TClass GetClass(const String& AClassName)
{
  TClassRegistryState& R = ClassRegistry();
  std::lock_guard<std::mutex> Guard(R.Lock);
  return ClassRegistryFind(R.Classes, AClassName);
}

TClass FindClass(const String& AClassName)
{
  const TClass Result = GetClass(AClassName);
  if (Result == nullptr)
    throw EClassNotFound("Class " + AClassName + " not found");
  return Result;
}
