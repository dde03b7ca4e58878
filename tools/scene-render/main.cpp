// main.cpp - scene-render: builds a small lit, fogged scene of material objects (rows of coloured
// boxes turning on a floor, fading into the fog), renders it frame by frame through a memory
// viewer on a headless context, writes the last frame as PNG and prints the buffer's frame rate.
//   scene-render OUT.png [--width W --height H --frames N]
//   scene-render --gallery OUT.png [--width W --height H]
//   scene-render --particles N [OUT.png] [--width W --height H]
// --gallery draws every basic object in one picture; --particles renders N frames of a stream of
// bursts and of ring explosions with life colours, prints the live and dead particles after every
// second and writes the last frame when OUT.png is given.
// The PNG is the captured frame: its width is W rounded down to a multiple of 4, as every capture of
// the engine. Exit status 0 on success, 1 with the error on standard error, 2 for bad usage.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "platform/usage.h"
#include "qvrbase/scene/bitmap32.h"
#include "qvrbase/scene/camera.h"
#include "qvrbase/scene/light_source.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/memory_viewer.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/png_writer.h"
#include "qvrbase/scene/scene.h"
#include "qvrbase/scene/scene_objects.h"
#include "qvrbase/scene/textures.h"
#include "rtl/exceptions.h"
#include "rtl/format.h"
#include "gallery.h"

namespace {

const char* const SceneRenderUsage = "usage: scene-render OUT.png [--width W --height H --frames N]\n"
                                     "       scene-render --gallery OUT.png [--width W --height H]\n"
                                     "       scene-render --particles N [OUT.png] [--width W --height H]\n";

// A box of the object's size with outward normals, compiled into the object's display list.
class TSceneRenderBox : public TQVRCustomSceneObject
{
public:
  using TQVRCustomSceneObject::TQVRCustomSceneObject;
  void DrawGeometry(TQVRRenderContextInfo&) override
  {
    // Per face: the normal and two axes across it with U x V = N, so the corners turn
    // counter-clockwise seen from outside.
    static const GLfloat Faces[6][3][3] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
        {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}};
    static const GLfloat Signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    glBegin(GL_QUADS);
    for (const auto& F : Faces) {
      glNormal3fv(F[0]);
      for (const auto& S : Signs)
        glVertex3f(0.5f * (F[0][0] + S[0] * F[1][0] + S[1] * F[2][0]), 0.5f * (F[0][1] + S[0] * F[1][1] + S[1] * F[2][1]),
                   0.5f * (F[0][2] + S[0] * F[1][2] + S[1] * F[2][2]));
    }
    glEnd();
  }
};

struct TSceneRenderOptions
{
  String Out;
  Integer Width = 640;
  Integer Height = 480;
  Integer Frames = 30;
  enum TMode { smBoxes, smGallery, smParticles } Mode = smBoxes;
};

bool SceneRenderNumber(const char* AText, Integer AMax, Integer& AValue)
{
  const char* End = AText + std::strlen(AText);
  const auto [Ptr, Error] = std::from_chars(AText, End, AValue);
  return Error == std::errc() && Ptr == End && AValue >= 1 && AValue <= AMax;
}

// false with the reason in AError for a command line it does not take.
bool SceneRenderParse(int argc, char** argv, TSceneRenderOptions& AOptions, String& AError)
{
  bool FramesGiven = false;
  for (int I = 1; I < argc; ++I) {
    const String Arg = argv[I];
    Integer* Target = Arg == "--width" ? &AOptions.Width : Arg == "--height" ? &AOptions.Height
                      : Arg == "--frames" || Arg == "--particles" ? &AOptions.Frames : nullptr;
    if (Arg == "--frames" || Arg == "--particles") {
      if (FramesGiven || AOptions.Mode == TSceneRenderOptions::smGallery) {
        AError = Arg + " is given with another choice of scene or frames";
        return false;
      }
      FramesGiven = true;
      if (Arg == "--particles")
        AOptions.Mode = TSceneRenderOptions::smParticles;
    }
    if (Target) {
      const Integer Max = Target == &AOptions.Frames ? 100000 : 8192;
      if (I + 1 >= argc || !SceneRenderNumber(argv[I + 1], Max, *Target)) {
        AError = Format("%s needs a whole number from 1 to %d", Arg, Max);
        return false;
      }
      ++I;
    } else if (Arg == "--gallery") {
      if (I + 1 >= argc || !AOptions.Out.empty() || AOptions.Mode != TSceneRenderOptions::smBoxes || FramesGiven) {
        AError = "--gallery needs the output file, and no other file, scene or frames";
        return false;
      }
      AOptions.Mode = TSceneRenderOptions::smGallery;
      AOptions.Out = argv[++I];
    } else if (Arg.size() > 1 && Arg[0] == '-') {
      AError = "unknown option " + Arg;
      return false;
    } else if (AOptions.Out.empty() && AOptions.Mode != TSceneRenderOptions::smGallery) {
      AOptions.Out = Arg;
    } else {
      AError = "more than one output file";
      return false;
    }
  }
  if (AOptions.Out.empty() && AOptions.Mode != TSceneRenderOptions::smParticles) {
    AError = "the output file is missing";
    return false;
  }
  return true;
}

void SceneRenderColor(TQVRMaterial* AMaterial, Single ARed, Single AGreen, Single ABlue)
{
  TQVRColor Diffuse(nullptr, {ARed, AGreen, ABlue, 1});
  TQVRColor Ambient(nullptr, {ARed * 0.3f, AGreen * 0.3f, ABlue * 0.3f, 1});
  AMaterial->FrontProperties()->SetDiffuse(&Diffuse);
  AMaterial->FrontProperties()->SetAmbient(&Ambient);
}

// The scene: a floor, five rows of boxes running into the distance, one light, the fog.
void SceneRenderBuild(TQVRScene& AScene, TQVRMemoryViewer& AViewer)
{
  const TVector4f Fog{0.55f, 0.62f, 0.72f, 1};
  TQVRSceneBuffer* Buffer = AViewer.Buffer();
  Buffer->SetBackgroundColor(ConvertColorVector(Fog));
  Buffer->SetFogEnable(true);
  TQVRColor FogColor(nullptr, Fog);
  Buffer->FogEnvironment()->SetFogColor(&FogColor);
  Buffer->FogEnvironment()->SetFogStart(10);
  Buffer->FogEnvironment()->SetFogEnd(45);

  auto* Light = AScene.ObjectRoot()->AddNewChild<TQVRLightSource>();
  Light->SetLightStyle(lsOmni);
  Light->Position()->SetPoint(6, 12, 8);
  TQVRColor Warm(nullptr, {1, 0.95f, 0.85f, 1});
  Light->SetDiffuse(&Warm);

  auto* Floor = AScene.ObjectRoot()->AddNewChild<TSceneRenderBox>();
  Floor->Scale()->SetVector(30, 0.2f, 60);
  Floor->Position()->SetPoint(0, -0.6f, -20);
  SceneRenderColor(Floor->Material(), 0.45f, 0.5f, 0.4f);

  const Single Palette[5][3] = {{0.9f, 0.2f, 0.15f}, {0.95f, 0.75f, 0.2f}, {0.25f, 0.7f, 0.3f}, {0.2f, 0.45f, 0.9f},
                                {0.7f, 0.3f, 0.8f}};
  for (int Row = 0; Row < 8; ++Row)
    for (int Column = 0; Column < 5; ++Column) {
      auto* Box = AScene.ObjectRoot()->AddNewChild<TSceneRenderBox>();
      Box->Position()->SetPoint(Single(Column - 2) * 2.5f, 0, Single(-Row) * 5);
      const Single* C = Palette[(Row + Column) % 5];
      SceneRenderColor(Box->Material(), C[0], C[1], C[2]);
      Box->Turn(Single(Row * 17 + Column * 31));
      Box->OnProgress = [](TQVRBaseSceneObject* ASender, Double ADeltaTime, Double) {
        ASender->Turn(Single(ADeltaTime * 40));
      };
    }

  auto* Target = AScene.ObjectRoot()->AddNewChild<TQVRBaseSceneObject>();
  Target->Position()->SetPoint(0, 0, -12);
  auto* Camera = AScene.CameraRoot()->AddNewChild<TQVRCamera>();
  Camera->Position()->SetPoint(0, 5, 9);
  Camera->SetFocalLength(30);
  Camera->SetTargetObject(Target);
  AViewer.SetCamera(Camera);
}

}  // namespace

int main(int argc, char** argv)
{
  if (HelpAsked(argc, argv))
    return PrintUsage(SceneRenderUsage);
  TSceneRenderOptions Options;
  String Error;
  if (!SceneRenderParse(argc, argv, Options, Error)) {
    return UsageError(SceneRenderUsage, Error);
  }
  try {
    TQVRScene Scene(nullptr);
    TQVRMemoryViewer Viewer(nullptr);
    Viewer.SetWidth(Options.Width);
    Viewer.SetHeight(Options.Height);
    if (Options.Mode == TSceneRenderOptions::smParticles) {
      RunParticles(Scene, Viewer, Options.Frames);
    } else {
      if (Options.Mode == TSceneRenderOptions::smGallery) {
        BuildGallery(Scene, Viewer);
        Options.Frames = 3;                 // an amalgam shows from its second frame
      } else {
        SceneRenderBuild(Scene, Viewer);
      }
      const Double Step = 1.0 / 30;
      for (Integer Frame = 0; Frame < Options.Frames; ++Frame) {
        if (Frame > 0) {
          Scene.BeginUpdate();
          Scene.Advance(Step, Frame * Step);
          Scene.EndUpdate();
        }
        Viewer.Render();
      }
    }
    if (Viewer.Buffer()->FrameCount() != Options.Frames)
      throw Exception("the scene did not render");
    if (Options.Out.empty())
      return 0;
    const std::unique_ptr<TQVRBitmap32> Frame = Viewer.Buffer()->CaptureBitmap32();
    WriteBitmapPng(Options.Out, *Frame);
    std::printf("scene-render: %s, %dx%d, %d frames, %.1f frames per second\n", Options.Out.c_str(), Frame->Width(),
                Frame->Height(), Options.Frames, Double(Viewer.Buffer()->FramesPerSecond()));
  } catch (const Exception& E) {
    std::fprintf(stderr, "scene-render: %s\n", E.Message().c_str());
    return 1;
  } catch (const std::exception& E) {
    std::fprintf(stderr, "scene-render: %s\n", E.what());
    return 1;
  }
  return 0;
}
