// mesh_demo.h - meshes built in code for mesh-tool, the mesh tests and the mesh benchmarks: a
// cube in each mesh layout and face-group kind, a skinned bar of two bones, a shader program that
// skins on the graphics processor (or only shades), a shader that counts its applications, and a
// headless view that renders a scene and compares captures.
// Main thread; the view owns its scene, camera and viewer.
#pragma once

#include <memory>

#include "qvrbase/mesh/base_mesh.h"
#include "qvrbase/mesh/skinned_mesh.h"
#include "qvrbase/scene/material_library.h"
#include "qvrbase/scene/memory_viewer.h"
#include "qvrbase/scene/scene.h"

class TQVRBitmap32;
class TQVRCamera;
class TQVRProgramHandle;

enum TDemoCubeKind { dckTriangles, dckVertexIndex, dckVertexNormalTex, dckIndexTexCoord };
extern const char* const DemoCubeKindNames[4];

// A cube of edge 1 about the origin, outward faces turning counter-clockwise, with normals and
// texture coordinates; the face-group kinds carry AMaterial.
TMeshObject* AddDemoCube(TMeshObjectList& AList, TDemoCubeKind AKind, const String& AMaterial);

// A bar of 0.4 x 0.4 from y = 0 to y = 2 in ARings rings, bone 0 below y = 0.75, bone 1 above
// y = 1.25 and a blend between; bone 1 bends about Z around (0, 1, 0) by 90 degrees over
// AFrames frames (frame 0 straight).
TSkinnedMeshObject* AddDemoBar(TMeshObjectList& AList, Integer ARings = 8, Integer AFrames = 8);

// A GLSL program that colours by normal and texture coordinate; with ASkins it positions the
// points by "BoneMatrices[0]" (up to 32 bones), weights on unit 4 and bone numbers on unit 5,
// and while applied raises state-cache flag 1 and publishes the location.
class TDemoSkinningShader : public TQVRShader
{
public:
  TDemoSkinningShader(TComponent* AOwner, bool ASkins);
  ~TDemoSkinningShader() override;
  Integer GetUniformLocation(const String& AName) override;

protected:
  void DoInitialize() override;
  void DoApply(TQVRRenderContextInfo& ARci, TQVRLibMaterial* AMaterial) override;
  bool DoUnApply(TQVRRenderContextInfo& ARci) override;
  void DoFinalize() override;

private:
  bool FSkins;
  std::unique_ptr<TQVRProgramHandle> FProgram;
};

// Counts its applications; its revert asks for APasses passes in all.
class TDemoCountingShader : public TQVRShader
{
public:
  explicit TDemoCountingShader(TComponent* AOwner, Integer APasses = 1) : TQVRShader(AOwner), FPasses(APasses) {}
  Integer Applications = 0;

protected:
  void DoApply(TQVRRenderContextInfo&, TQVRLibMaterial*) override { ++Applications; FPassesLeft = FPasses; }
  bool DoUnApply(TQVRRenderContextInfo&) override { return --FPassesLeft > 0; }

private:
  Integer FPasses;
  Integer FPassesLeft = 0;
};

// A free form drawn directly every frame: its skinned mesh objects draw AFrame, inside the
// shader (pushed on the state cache) when one is set; other mesh objects draw as usual.
class TDemoSkinnedForm : public TQVRFreeForm
{
public:
  explicit TDemoSkinnedForm(TComponent* AOwner);
  void DrawGeometry(TQVRRenderContextInfo& ARci) override;

  TQVRShader* Shader = nullptr;                   // not owned
  Integer Frame = 0;
};

// A scene with a camera at APosition looking down -Z, a memory viewer of AWidth x AHeight with a
// black background, lighting on.
class TDemoView
{
public:
  TDemoView(Integer AWidth, Integer AHeight, const TVector3f& ACamera);
  ~TDemoView();

  TQVRScene& Scene() { return FScene; }
  TQVRMemoryViewer& Viewer() { return FViewer; }
  TQVRCamera* Camera() const { return FCamera; }
  void Render() { FViewer.Render(); }
  std::unique_ptr<TQVRBitmap32> Capture();
  // The world ray through pixel (AX, AY), rows counted from the bottom.
  void PixelRay(Integer AX, Integer AY, TVector4f& AStart, TVector4f& AVector);

private:
  TQVRScene FScene{nullptr};
  TQVRCamera* FCamera = nullptr;                  // owned by the scene
  TQVRMemoryViewer FViewer{nullptr};
};

struct TDemoImageDifference
{
  Integer Largest = 0;                            // the largest channel difference, 0..255
  Integer Pixels = 0;                             // pixels with a channel differing by more than 8
  Integer Covered = 0;                            // pixels not black in either image
};
// Images of one size; EInvalidOperation otherwise.
TDemoImageDifference CompareDemoImages(const TQVRBitmap32& A, const TQVRBitmap32& B);
