// render_seams.h - what the level-of-detail actors need of the render pipeline, as small
// interfaces its own classes fill: the light shader's custom shaders (skinning support and bone
// limit) and the lookup of material library interfaces by name. Main thread.
#pragma once

#include "rtl/types.h"

class TPersistent;

class TQVRMaterialLibrary;

// A custom shader as the actors see it.
class TXCustomShaderInfo
{
public:
  virtual ~TXCustomShaderInfo() = default;
  virtual bool SupportsSkinning() const = 0;
  virtual Integer BoneLimit() const = 0;       // bones the vertex program can take
};

class TXLightShaderInterface
{
public:
  virtual ~TXLightShaderInterface() = default;
  virtual bool GLSLSupported() const = 0;
  // ALevel 1: shader model 2.0, 2: 3.0. nullptr when the shader has no program for it.
  virtual TXCustomShaderInfo* GetCustomShaderForLevel(Integer AShaderID, Integer ALevel) = 0;
};

// One material library interface of the pipeline's collection.
class TXMaterialInterfaceLink
{
public:
  virtual ~TXMaterialInterfaceLink() = default;
  virtual bool GetMaterialLibraryInterfaceLoaded() const = 0;
  virtual void SetMaterialLibraryInterfaceLoaded(bool AValue) = 0;   // True loads it
  virtual TQVRMaterialLibrary* MaterialLibrary() const = 0;
  // The interface itself as a persistent object (what a library item publishes); nullptr: none.
  virtual TPersistent* InterfaceObject() const { return nullptr; }
};

class TXMaterialInterfaceLookup
{
public:
  virtual ~TXMaterialInterfaceLookup() = default;
  // Names compare without regard to case; nullptr when none.
  virtual TXMaterialInterfaceLink* FindItemByName(const String& AName) = 0;
};
