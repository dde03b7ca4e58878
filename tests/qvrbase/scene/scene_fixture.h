// scene_fixture.h - small scene graphs for the scene tests: an object that logs its drawing, a
// render record on the fixture's state cache, and a scene with a camera and a memory viewer.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "gl_fixture.h"
#include "qvrbase/scene/base_scene_object.h"
#include "qvrbase/scene/camera.h"
#include "qvrbase/scene/memory_viewer.h"
#include "qvrbase/scene/render_context_info.h"
#include "qvrbase/scene/scene.h"
#include "qvrbase/scene/scene_objects.h"
#include "qvrbase/scene/state_cache.h"

// Draws nothing but writes its Tag into the log each time its geometry is drawn.
class TLoggingObject : public TQVRImmaterialSceneObject
{
public:
  explicit TLoggingObject(TComponent* AOwner) : TQVRImmaterialSceneObject(AOwner)
  {
    FObjectStyle.Include(osDirectDraw);
  }
  static const TMetaClass& StaticClass()
  {
    static const TMetaClass M("TLoggingObject", &TQVRImmaterialSceneObject::StaticClass(), FactoryOf<TLoggingObject>());
    return M;
  }
  TClass ClassType() const override { return &StaticClass(); }
  void DrawGeometry(TQVRRenderContextInfo&) override { Log().push_back(Tag()); }
  bool IsBlended() override { return Blended; }
  static std::vector<Integer>& Log()
  {
    static std::vector<Integer> L;
    return L;
  }
  bool Blended = false;
};

inline TLoggingObject* AddLogging(TQVRBaseSceneObject* AParent, Integer ATag, const TVector3f& APosition)
{
  auto* Object = AParent->AddNewChild<TLoggingObject>();
  Object->SetTag(ATag);
  Object->Position()->SetPoint(APosition.X, APosition.Y, APosition.Z);
  return Object;
}

// A current headless context with a state cache and a render record on it.
class TRenderRecordFixture : public TGLFixture
{
protected:
  void SetUp() override
  {
    TGLFixture::SetUp();
    FRci.GLStates = &FCache;
    FRci.CameraPosition = {0, 0, 0, 1};
    TLoggingObject::Log().clear();
  }
  TQVRStateCache FCache;
  TQVRRenderContextInfo FRci;
};

inline bool NearlyEqual(const TMatrix4f& A, const TMatrix4f& B, Single ATolerance = 1e-5f)
{
  for (int I = 0; I < 4; ++I)
    for (int J = 0; J < 4; ++J)
      if (std::fabs(A[I][J] - B[I][J]) > ATolerance)
        return false;
  return true;
}

// A scene with a camera at (0, 0, 10) looking down -Z and a memory viewer of 64 x 64 on it.
struct TViewedScene
{
  TViewedScene(Integer AWidth = 64, Integer AHeight = 64)
  {
    Camera = Scene.CameraRoot()->AddNewChild<TQVRCamera>();
    Camera->Position()->SetPoint(0, 0, 10);
    Viewer.SetWidth(AWidth);
    Viewer.SetHeight(AHeight);
    Viewer.SetCamera(Camera);
    Viewer.Buffer()->SetBackgroundColor(0x000000);
  }
  TQVRScene Scene{nullptr};
  TQVRCamera* Camera = nullptr;
  TQVRMemoryViewer Viewer{nullptr};
};

// The RGBA bytes of the pixel at (AX, AY), rows counted from the bottom, of the current frame buffer.
inline std::array<Byte, 4> ReadPixel(Integer AX, Integer AY)
{
  std::array<Byte, 4> P{};
  glReadPixels(AX, AY, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, P.data());
  return P;
}
