// basic_objects.cpp - the registration of the basic scene objects.
#include "qvrbase/scene/basic_objects.h"

#include "qvrbase/scene/dummy_cube.h"
#include "qvrbase/scene/points_lines.h"
#include "rtl/class_registry.h"

void RegisterBasicSceneObjectClasses()
{
  RegisterClasses({&TQVRPoints::StaticClass(), &TQVRDummyCube::StaticClass(), &TQVRLines::StaticClass()});
}
