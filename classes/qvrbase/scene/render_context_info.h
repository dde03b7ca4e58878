// render_context_info.h - the per-frame render record every render call receives by reference.
// Zero-filled by whoever starts a frame; the state cache is that of the buffer drawing.
#pragma once

#include "qvrbase/core/vector_types.h"
#include "rtl/types.h"

class TQVRStateCache;
class TPersistent;

struct TQVRRenderContextInfo
{
  TPersistent* Scene = nullptr;                   // not owned
  TPersistent* Buffer = nullptr;                  // not owned
  TVector4f CameraPosition{};
  TVector4f CameraDirection{};
  TVector4f CameraUp{};
  const TMatrix4f* ModelViewMatrix = nullptr;     // not owned
  Integer ViewPortWidth = 0;
  Integer ViewPortHeight = 0;
  Integer RenderDPI = 0;
  TQVRStateCache* GLStates = nullptr;             // not owned
  TVector4f SceneAmbientColor{};
  bool BufferFaceCull = false;
  bool Proxy = false;
  bool IgnoreMaterials = false;
  bool IgnoreBlendingRequests = false;
  bool RenderDirect = false;
  // Nesting of materials that switched lighting or fog off.
  Integer LightingDisabledCounter = 0;
  Integer FogDisabledCounter = 0;
  // The world matrix of the scene's first light, nullptr without lights (cube-map light mapping).
  const TMatrix4f* FirstLightMatrix = nullptr;
};
