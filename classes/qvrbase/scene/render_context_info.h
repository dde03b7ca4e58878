// render_context_info.h - the per-frame render record every render call receives by reference,
// with the render-order and culling modes it carries down the tree.
// Zero-filled by whoever starts a frame (the scene's DrawScene and the other render entries); the
// state cache is that of the buffer drawing. Main thread.
#pragma once

#include "qvrbase/core/geometry.h"
#include "rtl/types.h"

class TQVRLibMaterial;
class TQVRMaterialLibrary;
class TQVRScene;
class TQVRSceneBuffer;
class TQVRStateCache;

// The order in which a node draws its children; osInherited keeps the mode in the record.
enum TQVRObjectsSorting : Byte { osInherited, osNone, osRenderFarthestFirst, osRenderBlendedLast, osRenderNearestFirst };
// How a node tests its children against the view volume; vcInherited keeps the mode in the record.
enum TQVRVisibilityCulling : Byte { vcInherited, vcNone, vcObjectBased, vcHierarchical };
enum TDrawState : Byte { dsRendering, dsPicking, dsPrinting, dsCustom };

// A viewport in pixels: left, top, width and height.
struct TQVRViewport
{
  Integer Left = 0, Top = 0, Width = 1, Height = 1;
};

// The view volume of the frame, for the visibility tests.
struct TQVRRenderClippingInfo
{
  TVector4f Origin{};                             // the camera position
  TVector4f ClippingDirection{};                  // the camera direction
  Single ViewPortRadius = 0;                      // of the camera's projection
  Single FarClippingDistance = 0;                 // near plane distance + depth of view
  TFrustum Frustum{};                             // of model-view times projection
};

struct TQVRRenderContextInfo
{
  TQVRScene* Scene = nullptr;                     // not owned
  TQVRSceneBuffer* Buffer = nullptr;              // not owned
  TVector4f CameraPosition{};
  TVector4f CameraDirection{};                    // unit, W 0
  TVector4f CameraUp{};                           // unit, orthogonal to the direction
  const TMatrix4f* ModelViewMatrix = nullptr;     // the buffer's current one; not owned
  Integer ViewPortWidth = 0;
  Integer ViewPortHeight = 0;
  Integer RenderDPI = 0;
  TDrawState DrawState = dsRendering;
  TQVRObjectsSorting ObjectsSorting = osInherited;
  TQVRVisibilityCulling VisibilityCulling = vcInherited;
  TQVRStateCache* GLStates = nullptr;             // not owned
  TQVRRenderClippingInfo RCI;
  TVector4f SceneAmbientColor{};
  bool BufferFaceCull = false;
  // While a proxy draws its master object or a mirror the reflected scene.
  bool Proxy = false;
  // A pass that ignores materials (no colour buffer, picking, depth and shadow passes): material
  // passes are skipped and meshes send positions only.
  bool IgnoreMaterials = false;
  // A pass that writes no colour (picking, the shadow map, depth passes).
  bool NoColorOutput = false;
  bool IgnoreBlendingRequests = false;
  // Forbids display lists: nodes draw their geometry directly instead of calling their lists.
  bool RenderDirect = false;
  // The libraries of the object drawing (a mesh sets them for its face groups) and the library
  // material applied last; not owned, nullptr when none.
  TQVRMaterialLibrary* MaterialLibrary = nullptr;
  TQVRMaterialLibrary* LightmapLibrary = nullptr;
  TQVRLibMaterial* CurrentLibMaterial = nullptr;
  // Nesting of materials that switched lighting or fog off.
  Integer LightingDisabledCounter = 0;
  Integer FogDisabledCounter = 0;
  // The world matrix of the scene's first light, nullptr without lights (cube-map light mapping).
  const TMatrix4f* FirstLightMatrix = nullptr;
  // Nesting of screen-space GUI drawing: 0 outside it; the outermost GUI element switches depth
  // and fog once for its whole subtree.
  Integer GuiCounter = 0;
  // A pass into a texture that is not the picture shown (picking): GUI elements skip it.
  bool OffScreenPass = false;
};
