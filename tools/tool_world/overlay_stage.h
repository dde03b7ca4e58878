// overlay_stage.h - the overlays drawn off screen over a flat ground, for the overlay tool and the
// overlay tests: a regions world (players, partition, AI regions), a green ground quad of 200 x 200,
// the group data viewer with a material "Glow" (yellow), the AI region viewer over the world's
// regions, and a camera looking straight down on the origin from AHeight. Main thread.
#pragma once

#include <memory>

#include "game/materials/material_interface.h"
#include "game/players/group.h"
#include "game/render/overlays.h"
#include "qvrbase/scene/bitmap32.h"
#include "qvrbase/scene/camera.h"
#include "qvrbase/scene/material_library.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/memory_viewer.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/scene.h"
#include "qvrbase/scene/scene_buffer.h"
#include "qvrbase/scene/scene_objects.h"
#include "tools/tool_world/regions_world.h"

class TOverlayStage
{
public:
  explicit TOverlayStage(Integer ASize = 256, Single AHeight = 60)
  {
    TQVRLibMaterial* Glow = Materials.AddMaterial("Glow");
    Glow->Material()->FrontProperties()->Diffuse()->SetRGBA(1, 1, 0, 1);
    Viewer.SetWidth(ASize);
    Viewer.SetHeight(ASize);
    Viewer.Buffer()->SetBackgroundColor(0x000000);
    Viewer.Buffer()->SetLighting(false);
    auto* Ground = Scene.ObjectRoot()->AddNewChild<TQVRDirectOpenGL>();
    Ground->OnRender = [this](TQVRBaseSceneObject*, TQVRRenderContextInfo&) {
      if (!ShowGround)
        return;
      glDisable(GL_TEXTURE_2D);
      glColor4f(0.15f, 0.3f, 0.12f, 1);
      glBegin(GL_QUADS);
      glVertex3f(-100, 0, -100);
      glVertex3f(-100, 0, 100);
      glVertex3f(100, 0, 100);
      glVertex3f(100, 0, -100);
      glEnd();
      glColor4f(1, 1, 1, 1);
    };
    Scene.ObjectRoot()->AppendChild(&Regions);
    Scene.ObjectRoot()->AppendChild(&Data);
    Data.SetMaterialLibrary(&Materials);
    Regions.AIRegions = World.Manager.AIRegions();
    Regions.Terrain = [](Single, Single) { return Single(0); };   // the flat ground
    auto* Target = Scene.ObjectRoot()->AddNewChild<TQVRBaseSceneObject>();
    Camera = Scene.CameraRoot()->AddNewChild<TQVRCamera>();
    Camera->Position()->SetPoint(0, AHeight, 0.01f);
    Camera->SetFocalLength(50);
    Camera->SetDepthOfView(AHeight * 4);
    Camera->SetTargetObject(Target);
    Viewer.SetCamera(Camera);
  }
  ~TOverlayStage()
  {
    Data.Clear();
    Data.Reparent(nullptr);
    Regions.Reparent(nullptr);
  }
  TOverlayStage(const TOverlayStage&) = delete;
  TOverlayStage& operator=(const TOverlayStage&) = delete;

  // A group of AMembers scouts in a row along x about (AX, AZ), 2 apart, its centre computed.
  TXGroup* Group(Integer AMembers, Single AX, Single AZ)
  {
    TXGroup* G = World.Red->AddGroup();
    for (Integer I = 0; I < AMembers; ++I)
      G->AddGameObject(World.Scout({AX + 2 * (Single(I) - Single(AMembers - 1) / 2), 0, AZ}));
    G->CalcCentralPosition();
    return G;
  }
  std::unique_ptr<TQVRBitmap32> Frame()
  {
    Viewer.Render();
    return Viewer.Buffer()->CaptureBitmap32();
  }

  TRegionsWorld World;
  TXMaterialLibraryInterface Materials;
  TXGroupDataViewer Data{nullptr};
  TXAIRegionViewer Regions{nullptr};
  TQVRScene Scene{nullptr};
  TQVRMemoryViewer Viewer{nullptr};
  TQVRCamera* Camera = nullptr;
  bool ShowGround = true;
};
