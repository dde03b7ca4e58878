// material_owner.h - what an owner of a material (a scene object) hears from it.
#pragma once

class TQVRMaterial;

// A change of the material's textures (a new structure) or of anything else.
class TQVRMaterialOwner
{
public:
  virtual ~TQVRMaterialOwner() = default;
  virtual void MaterialTexturesChanged(TQVRMaterial* AMaterial) = 0;
  virtual void MaterialChanged(TQVRMaterial* AMaterial) = 0;
};
