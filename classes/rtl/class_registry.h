// class_registry.h - the process-wide registry of streamable classes, found by name without regard to case.
// Classes register explicitly (at start-up); the registry only refers to the metaclass records.
#pragma once

#include <initializer_list>

#include "rtl/persistent.h"

// Registering a class twice is harmless; a different class with a registered name raises
// EFilerError "A class named %s already exists".
void RegisterClass(TClass AClass);
void RegisterClasses(std::initializer_list<TClass> AClasses);
void UnRegisterClass(TClass AClass);
// nullptr when no class of that name is registered.
TClass GetClass(const String& AClassName);
// Raises EClassNotFound "Class %s not found".
TClass FindClass(const String& AClassName);
