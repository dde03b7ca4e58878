// main.cpp - hdr-render: draws frames of a map through the render tree with the pseudo-HDR chain on
// or off, on the project of the current folder, and writes the last one as PNG.
//   hdr-render [--map FILE] [--size WxH] [--frames N] [--hdr on|off] [--presets FILE] [--preset N]
//              [--backlight X] [--dof on|off] OUT.png
// Without --map it draws the sample start map. A white, unlit box stands in front of the camera
// as the bright object the bloom shows round. --presets replaces the project's presets with those
// of FILE, --preset selects one, --backlight pins the back-light factor two-sided presets blend by.
// Prints the capture and blur sizes, the passes run and the preset values in use. Exit status 0 on
// success, 1 with the error on standard error (a program that does not compile, with its info log;
// a preset index outside the file; a map or presets file that does not load; no GL context), 2 for
// bad usage.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "game/project/map.h"
#include "game/project/project.h"
#include "game/project/scene/camera_list.h"
#include "game/render/render.h"
#include "game/render/render_objects.h"
#include "platform/files.h"
#include "platform/usage.h"
#include "qvrbase/scene/bitmap32.h"
#include "qvrbase/scene/camera.h"
#include "qvrbase/scene/context.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/png_writer.h"
#include "qvrbase/scene/solids.h"
#include "rtl/exceptions.h"
#include "rtl/format.h"
#include "tools/tool_project/map_frame.h"
#include "tools/tool_project/tool_project.h"

namespace {

struct THDRRenderOptions
{
  std::string Map, Presets, Out;
  Integer Width = 640, Height = 480, Frames = 3, Preset = -1;
  bool HDR = true, DOF = false, HasBackLight = false;
  Single BackLight = 1;
};

const char* const HDRRenderUsage =
  "usage: hdr-render [--map FILE] [--size WxH] [--frames N] [--hdr on|off] [--presets FILE] [--preset N] "
  "[--backlight X] [--dof on|off] OUT.png\n";

template <class T>
bool HDRRenderNumber(const char* AText, T& AOut)
{
  const char* End = AText + std::strlen(AText);
  const auto [P, Error] = std::from_chars(AText, End, AOut);
  return Error == std::errc() && P == End && P != AText;
}

bool HDRRenderOnOff(const char* AText, bool& AOut)
{
  if (std::strcmp(AText, "on") && std::strcmp(AText, "off"))
    return false;
  AOut = std::strcmp(AText, "on") == 0;
  return true;
}

bool HDRRenderParse(int argc, char** argv, THDRRenderOptions& O, std::string& AError)
{
  for (int I = 1; I < argc; ++I) {
    const std::string Arg = argv[I];
    const bool HasValue = I + 1 < argc;
    const char* V = HasValue ? argv[I + 1] : "";
    const auto Fail = [&](const std::string& AWhy) { AError = AWhy; return false; };
    if (Arg == "--map" || Arg == "--presets") {
      if (!HasValue)
        return Fail(Arg + " needs a file name");
      (Arg == "--map" ? O.Map : O.Presets) = V;
    } else if (Arg == "--size") {
      const char* X = std::strchr(V, 'x');
      if (!X || !HDRRenderNumber(std::string(V, X).c_str(), O.Width) || !HDRRenderNumber(X + 1, O.Height))
        return Fail("--size needs WxH");
    } else if (Arg == "--frames") {
      if (!HDRRenderNumber(V, O.Frames) || O.Frames < 1 || O.Frames > 1000)
        return Fail("--frames needs a number from 1 to 1000");
    } else if (Arg == "--preset") {
      if (!HDRRenderNumber(V, O.Preset))
        return Fail("--preset needs a preset index");
    } else if (Arg == "--backlight") {
      if (!HDRRenderNumber(V, O.BackLight) || O.BackLight < 0 || O.BackLight > 1)
        return Fail("--backlight needs a number from 0 to 1");
      O.HasBackLight = true;
    } else if (Arg == "--hdr" || Arg == "--dof") {
      if (!HDRRenderOnOff(V, Arg == "--hdr" ? O.HDR : O.DOF))
        return Fail(Arg + " is on or off");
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

Single Distance(const TVector4f& A, const TVector4f& B)
{
  return std::sqrt((A.X - B.X) * (A.X - B.X) + (A.Y - B.Y) * (A.Y - B.Y) + (A.Z - B.Z) * (A.Z - B.Z));
}

// Four significant digits are what a person compares.
std::string HDRRenderNum(Single AValue)
{
  char Text[32];
  std::snprintf(Text, sizeof Text, "%.4g", Double(AValue));
  return Text;
}

std::string HDRRenderColor(const TVector4f& A)
{
  return HDRRenderNum(A.X) + "," + HDRRenderNum(A.Y) + "," + HDRRenderNum(A.Z) + "," + HDRRenderNum(A.W);
}

// The values the chain draws with, as the last frame left them.
void HDRRenderPrintValues(const TXPHDR& AChain, bool ADrawn)
{
  const TXPHDRToneMapShader& T = *AChain.ToneMapShader();
  const TXPHDRFilterShader& F = *AChain.FilterShader();
  std::printf("tone map: BlurOpacity %s HDRIntencity %s BrightMax %s MulColor %s\n", HDRRenderNum(T.ToneBlurOpacity).c_str(),
              HDRRenderNum(T.ToneHDRIntencity).c_str(), HDRRenderNum(T.ToneBrightMax).c_str(),
              HDRRenderColor(T.ToneMulColor).c_str());
  std::printf("filter: colour %s start %s end %s smooth %s..%s; blur offset %s\n", HDRRenderColor(F.FilterColor).c_str(),
              HDRRenderNum(F.FilterStart).c_str(), HDRRenderNum(F.FilterEnd).c_str(), HDRRenderNum(F.SmoothStart).c_str(),
              HDRRenderNum(F.SmoothEnd).c_str(), HDRRenderNum(AChain.GaussShader()->Offset).c_str());
  std::printf("contrast %s, colour curve %s (fade %s), depth of field %s (focal %s near %s far %s)\n",
              AChain.ContrastEnabled() ? "on" : "off", AChain.GammaEnabled() ? "on" : "off",
              HDRRenderNum(T.GammaFade).c_str(), ADrawn && AChain.DOFEnabled() ? "on" : "off", HDRRenderNum(T.DOFFocalLength).c_str(),
              HDRRenderNum(T.DOFFocalDNear).c_str(), HDRRenderNum(T.DOFFocalDFar).c_str());
}

int HDRRenderRun(const THDRRenderOptions& O)
{
  if (O.Width < 16 || O.Width > 4096 || O.Height < 16 || O.Height > 4096)
    throw EUsageError("the size must be 16 to 4096 pixels each way");
  CheckOutputFolder(O.Out);
  TToolProject Tool;
  TXProject& Project = Tool.Project();
  ToolLoadMapOrSample(Project, O.Map);
  TXRenderTree* Tree = Project.RenderTree();
  TXPHDR* Chain = Tree->PHDR();
  TXPHDRCollection* Presets = Project.Map()->PHDRCollection();
  if (!O.Presets.empty()) {
    if (!FileExists(ToolEngineName(O.Presets)))
      throw Exception(O.Presets + ": no such presets file");
    Presets->ClearPresets();
    if (!Presets->LoadFromFile(ToolEngineName(O.Presets)))
      throw Exception(O.Presets + ": not a presets file");
  }
  if (O.Preset >= 0 || !O.Presets.empty()) {
    const Integer Index = O.Preset >= 0 ? O.Preset : Presets->CurrentHDRIndex();
    if (Index >= Presets->GetPresetCount())
      throw Exception(Format("preset %d is outside the file, which has %d", Index, Presets->GetPresetCount()));
    Presets->SetCurrentHDRIndex(Index);
  }
  if (O.HasBackLight)
    Presets->PinnedBackLight = O.BackLight;
  Tree->SetHDRType(O.HDR ? htPseudoHDR : htNone);
  Tree->SetDOFEnable(O.DOF);
  // The bright object: a white, unlit box where the camera looks (its target, else ahead of it).
  TXCamera* Camera = Tree->CameraList()->CurrentCamera();
  const TVector4f Eye = Camera->GetWorldPosition(), Ahead = Camera->GetWorldDirection();
  const TVector4f At = Camera->TargetObject() ? Camera->TargetObject()->GetWorldPosition()
                                              : TVector4f{Eye.X + Ahead.X * 20, Eye.Y + Ahead.Y * 20, Eye.Z + Ahead.Z * 20, 1};
  const Single Side = std::max(1.f, Distance(Eye, At) / 14);
  auto* Box = Tree->AddNewChild<TQVRCube>();
  Box->Position()->SetPoint(At.X, At.Y + Side / 2, At.Z);
  Box->SetCubeWidth(Side);
  Box->SetCubeHeight(Side);
  Box->SetCubeDepth(Side);
  Box->Material()->SetMaterialOptions(MaterialOptionBit(moNoLighting));
  Box->Material()->FrontProperties()->Diffuse()->SetColor({1, 1, 1, 1});
  const std::unique_ptr<TQVRBitmap32> Frame = ToolDrawFrames(Project, O.Width, O.Height, O.Frames);
  WriteBitmapPng(O.Out, *Frame);
  std::printf("hdr-render: %s, %dx%d, %d frames, pseudo-HDR %s%s\n", O.Out.c_str(), Frame->Width(), Frame->Height(),
              O.Frames, O.HDR ? "on" : "off", Chain->HDRSupport() ? "" : " (not supported by the driver)");
  const TXPHDRItem* P = Presets->GetPreset(Presets->CurrentHDRIndex());
  if (P)
    std::printf("preset %d of %d \"%s\"%s%s\n", Presets->CurrentHDRIndex(), Presets->GetPresetCount(), P->Name.c_str(),
                P->TwoSideHDREnabled ? Format(", two-sided with %d", P->SecondHDRIndex).c_str() : "",
                O.HasBackLight ? (", back light " + HDRRenderNum(O.BackLight)).c_str() : "");
  else
    std::printf("no preset: the chain is off\n");
  const bool Drawn = O.HDR && Chain->Enabled();
  if (Drawn) {
    std::printf("capture %dx%d, blur %dx%d\n", Chain->CaptureWidth(), Chain->CaptureHeight(), Chain->BlurWidth(),
                Chain->BlurHeight());
    std::printf("passes %d: bright pass, copy, bloom blur %d x 2, scene blur %d x 2, tone map\n", Chain->LastPassCount(),
                Chain->NumPassesHDRBlur, Chain->NumPassesBlur);
  } else {
    std::printf("passes 0: the frame is drawn plainly\n");
  }
  HDRRenderPrintValues(*Chain, Drawn);
  return 0;
}

}  // namespace

int main(int argc, char** argv)
{
  if (HelpAsked(argc, argv))
    return PrintUsage(HDRRenderUsage);
  THDRRenderOptions Options;
  std::string Error;
  if (!HDRRenderParse(argc, argv, Options, Error))
    return UsageError(HDRRenderUsage, Error);
  return RunRefusingFailures("hdr-render", [&] { return HDRRenderRun(Options); }, HDRRenderUsage);
}
