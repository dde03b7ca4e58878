// main.cpp - flare-render: draws a sun lens flare over a sky colour off screen, optionally behind a
// box that hides the sun, and writes the last frame as PNG.
//   flare-render [--kind procedural|textured] [--occluder on|off] [--frames N] [--size WxH] OUT.png
// The textured flare takes its images from data/flares/ of the current folder. Prints the drawn
// size of the flare per frame (30 frames a second). Exit status 0 on success, 1 with the error on
// standard error (no GL context, images missing, a size outside 16..4096), 2 for bad usage.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/usage.h"
#include "qvrbase/effects/lens_flare.h"
#include "qvrbase/scene/bitmap32.h"
#include "qvrbase/scene/camera.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/memory_viewer.h"
#include "qvrbase/scene/png_writer.h"
#include "qvrbase/scene/scene.h"
#include "qvrbase/scene/scene_buffer.h"
#include "qvrbase/scene/solids.h"
#include "qvrbase/scene/texture_images.h"
#include "qvrbase/scene/textures.h"
#include "rtl/exceptions.h"

namespace {

struct TFlareRenderOptions
{
  std::string Out;
  bool Textured = false, Occluder = false;
  Integer Frames = 10, Width = 320, Height = 240;
};

const char* const FlareRenderUsage =
  "usage: flare-render [--kind procedural|textured] [--occluder on|off] [--frames N] [--size WxH] OUT.png\n";

bool FlareRenderNumber(std::string_view AText, Integer& AOut)
{
  const auto [P, Error] = std::from_chars(AText.data(), AText.data() + AText.size(), AOut);
  return Error == std::errc() && P == AText.data() + AText.size() && !AText.empty();
}

bool FlareRenderParse(int argc, char** argv, TFlareRenderOptions& O, std::string& AError)
{
  for (int I = 1; I < argc; ++I) {
    const std::string Arg = argv[I];
    const std::string V = I + 1 < argc ? argv[I + 1] : "";
    const auto Fail = [&](const std::string& AWhy) { AError = AWhy; return false; };
    if (Arg == "--kind") {
      if (V != "procedural" && V != "textured")
        return Fail("--kind is procedural or textured");
      O.Textured = V == "textured";
    } else if (Arg == "--occluder") {
      if (V != "on" && V != "off")
        return Fail("--occluder is on or off");
      O.Occluder = V == "on";
    } else if (Arg == "--frames") {
      if (!FlareRenderNumber(V, O.Frames) || O.Frames < 1 || O.Frames > 1000)
        return Fail("--frames needs a number from 1 to 1000");
    } else if (Arg == "--size") {
      const size_t X = V.find('x');
      if (X == std::string::npos || !FlareRenderNumber(std::string_view(V).substr(0, X), O.Width) ||
          !FlareRenderNumber(std::string_view(V).substr(X + 1), O.Height))
        return Fail("--size needs WxH");
    } else if (LooksLikeOption(Arg)) {
      return Fail("unknown option " + Arg);
    } else if (O.Out.empty()) {
      O.Out = Arg;
      continue;
    } else {
      return Fail("more than one output file");
    }
    ++I;
  }
  if (O.Out.empty())
    return (AError = "the output file is missing", false);
  return true;
}

// The glow pass of the flare, drawn after the box so that the occlusion test sees it.
class TFlareRenderGlow : public TQVRBaseSceneObject
{
public:
  explicit TFlareRenderGlow(TComponent* AOwner) : TQVRBaseSceneObject(AOwner) { FObjectStyle.Include(osDirectDraw); }
  void DrawGeometry(TQVRRenderContextInfo& ARci) override
  {
    if (Procedural)
      Procedural->RenderFlare(ARci);
    else if (Textured)
      Textured->RenderFlare(ARci);
  }
  TQVRLensFlare* Procedural = nullptr;
  TQVRTextureLensFlare* Textured = nullptr;
};

// The textured flare's images from data/flares/.
void FlareRenderImages(TQVRTextureLensFlare& AFlare)
{
  struct TImageFile { TQVRTextureLensFlare::TImage Image; const char* File; };
  const TImageFile Files[] = {
    {TQVRTextureLensFlare::imGlow, "glow"}, {TQVRTextureLensFlare::imGlowSec, "glow"},
    {TQVRTextureLensFlare::imRing, "ring"}, {TQVRTextureLensFlare::imRays, "rays"},
    {TQVRTextureLensFlare::imSecondaries, "secondary"}};
  for (const TImageFile& F : Files) {
    const String Name = String(".\\data\\flares\\") + F.File + ".bmp";
    if (!FileExists(Name) || !AFlare.LoadImageFromFile(F.Image, Name))
      throw Exception(Name + " - no such image: run flare-render in the game's folder");
  }
  AFlare.Placement.GlowSecScaleX = AFlare.Placement.GlowSecScaleY = 2.5f;
  AFlare.Placement.RaysScaleX = AFlare.Placement.RaysScaleY = 1.5f;
}

int FlareRenderRun(const TFlareRenderOptions& O)
{
  if (O.Width < 16 || O.Width > 4096 || O.Height < 16 || O.Height > 4096)
    throw EUsageError("the size must be 16 to 4096 pixels each way");
  CheckOutputFolder(O.Out);
  SetNativeProgramFolder(std::filesystem::current_path().string());
  TQVRScene Scene(nullptr);
  TQVRMemoryViewer Viewer(nullptr);
  Viewer.SetWidth(O.Width);
  Viewer.SetHeight(O.Height);
  Viewer.Buffer()->SetBackgroundColor(0xC08040);   // a blue sky (the colour is stored B, G, R)
  auto* Camera = Scene.CameraRoot()->AddNewChild<TQVRCamera>();
  Camera->Position()->SetPoint(0, 0, 10);
  Camera->SetDepthOfView(1000);
  // The view widens with the pixels at a fixed focal length: scaled, every size shows the same.
  Camera->SetFocalLength(50 * Single(O.Width) / 320);
  Viewer.SetCamera(Camera);
  // The sun high to the right, far away; the box between it and the camera.
  TQVRBaseSceneObject* Flare;
  TQVRLensFlare* Procedural = nullptr;
  TQVRTextureLensFlare* Textured = nullptr;
  if (O.Textured) {
    Textured = Scene.ObjectRoot()->AddNewChild<TQVRTextureLensFlare>();
    Textured->SetSize(O.Height / 5);
    FlareRenderImages(*Textured);
    Flare = Textured;
  } else {
    Procedural = Scene.ObjectRoot()->AddNewChild<TQVRLensFlare>();
    Procedural->SetSize(O.Height / 5);
    Flare = Procedural;
  }
  Flare->Position()->SetPoint(60, 40, -200);
  if (O.Occluder) {
    auto* Box = Scene.ObjectRoot()->AddNewChild<TQVRCube>();
    Box->Position()->SetPoint(1.5f, 1, 5);
    Box->Material()->SetMaterialOptions(MaterialOptionBit(moNoLighting));
    Box->Material()->FrontProperties()->Diffuse()->SetColor({0.35f, 0.3f, 0.25f, 1});
  }
  auto* Glow = Scene.ObjectRoot()->AddNewChild<TFlareRenderGlow>();
  Glow->Procedural = Procedural;
  Glow->Textured = Textured;
  const Double Dt = 1.0 / 30;
  for (Integer Frame = 1; Frame <= O.Frames; ++Frame) {
    Viewer.Render();
    const Single Size = Procedural ? Procedural->DrawnSize() : Textured->DrawnSize();
    const bool Shows = Procedural ? Procedural->FlareIsNotOccluded() : Textured->NotOccluded();
    std::printf("frame %d: drawn size %.1f of %d, %s\n", Frame, Size,
                Procedural ? Procedural->Size() : Textured->Size(), Shows ? "in the open" : "hidden");
    Scene.BeginUpdate();
    Scene.Advance(Dt, Frame * Dt);
    Scene.EndUpdate();
  }
  if (Viewer.Buffer()->FrameCount() != O.Frames)
    throw Exception("the scene did not render: no GL context");
  const std::unique_ptr<TQVRBitmap32> Picture = Viewer.Buffer()->CaptureBitmap32();
  if (!Picture)
    throw Exception("no GL context: the frame could not be captured");
  WriteBitmapPng(O.Out, *Picture);
  std::printf("flare-render: %s, %dx%d, %d frames of the %s flare%s\n", O.Out.c_str(), Picture->Width(),
              Picture->Height(), O.Frames, O.Textured ? "textured" : "procedural", O.Occluder ? " behind a box" : "");
  return 0;
}

}  // namespace

int main(int argc, char** argv)
{
  if (HelpAsked(argc, argv))
    return PrintUsage(FlareRenderUsage);
  TFlareRenderOptions Options;
  std::string Error;
  if (!FlareRenderParse(argc, argv, Options, Error))
    return UsageError(FlareRenderUsage, Error);
  return RunRefusingFailures("flare-render", [&] { return FlareRenderRun(Options); }, FlareRenderUsage);
}
