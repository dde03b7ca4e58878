// basic_objects.cpp - the registration of the basic scene objects and their shared properties.
#include "qvrbase/scene/basic_objects.h"

#include "qvrbase/scene/dummy_cube.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/mirror.h"
#include "qvrbase/scene/plane_sprite.h"
#include "qvrbase/scene/points_lines.h"
#include "qvrbase/scene/solids.h"
#include "rtl/class_registry.h"

void RegisterBasicSceneObjectClasses()
{
  RegisterClasses({&TQVRSphere::StaticClass(), &TQVRCube::StaticClass(), &TQVRPlane::StaticClass(),
                   &TQVRSprite::StaticClass(), &TQVRPoints::StaticClass(), &TQVRDummyCube::StaticClass(),
                   &TQVRLines::StaticClass(), &TQVRMirror::StaticClass(), &TQVRDodecahedron::StaticClass(),
                   &TQVRTeapot::StaticClass()});
}

std::vector<TPropInfo> MaterialObjectProperties()
{
  using C = TQVRCustomSceneObject;
  std::vector<TPropInfo> P = TQVRBaseSceneObject::PlacementProperties(true, true);
  P.push_back(StringProperty<C>("Hint", &C::Hint, &C::SetHint, String()));
  // Filled in place: the material object owns its material.
  P.push_back(ObjectProperty<C>("Material", &C::Material, nullptr));
  return P;
}
