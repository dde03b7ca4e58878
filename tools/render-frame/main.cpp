// main.cpp - render-frame: draws frames of a map through the render tree off screen, on the project
// of the current folder, and writes the last one as PNG.
//   render-frame [--map FILE] [--size WxH] [--frames N] [--camera X,Y,Z] [--target X,Y,Z]
//                [--hdr none|pseudo] [--shadows on|off] [--progress-bar] [--no-gui] [--perf]
//                [--steps STEPS.txt] OUT.png
// Without --map it draws the sample start map. --steps writes, per frame, the frame-order steps
// that ran and the four points of the view footprint; --perf shows the performance views;
// --progress-bar shows the progress bar full screen. Prints the size, the frames and the sectors
// the space partition kept of those it visited in the last frame. Exit status 0 on success, 1 with
// the error on standard error (a map that does not load, a size outside 16..4096, no GL context),
// 2 for bad usage.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "game/gui/progress_bar.h"
#include "game/objects/space_partition.h"
#include "game/project/project.h"
#include "game/project/scene/camera_list.h"
#include "game/render/perf_view.h"
#include "game/render/render.h"
#include "platform/usage.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/scene/bitmap32.h"
#include "qvrbase/scene/png_writer.h"
#include "qvrbase/scene/scene.h"
#include "qvrbase/scene/scene_buffer.h"
#include "qvrbase/scene/viewer.h"
#include "rtl/exceptions.h"
#include "tools/tool_project/map_frame.h"
#include "tools/tool_project/tool_project.h"

namespace {

struct TRenderFrameOptions
{
  std::string Map, Out, Steps;
  Integer Width = 640, Height = 480, Frames = 2;
  bool Camera = false, Target = false;
  TVector3f CameraAt{}, TargetAt{};
  TXHDRType HDR = htNone;
  bool Shadows = true, ProgressBar = false, NoGui = false, Perf = false;
};

const char* const RenderFrameUsage =
  "usage: render-frame [--map FILE] [--size WxH] [--frames N] [--camera X,Y,Z] [--target X,Y,Z] "
  "[--hdr none|pseudo] [--shadows on|off] [--progress-bar] [--no-gui] [--perf] [--steps STEPS.txt] OUT.png\n";

bool RenderFrameNumbers(const char* AText, char ASeparator, std::span<Single> AOut)
{
  const char* P = AText;
  const char* End = AText + std::strlen(AText);
  for (size_t I = 0; I < AOut.size(); ++I) {
    const auto [Next, Error] = std::from_chars(P, End, AOut[I]);
    if (Error != std::errc())
      return false;
    P = Next;
    if (I + 1 < AOut.size()) {
      if (P == End || *P != ASeparator)
        return false;
      ++P;
    }
  }
  return P == End;
}

// False with AError for bad usage; the size range is checked later (exit status 1).
bool RenderFrameParse(int argc, char** argv, TRenderFrameOptions& O, std::string& AError)
{
  for (int I = 1; I < argc; ++I) {
    const std::string Arg = argv[I];
    const bool HasValue = I + 1 < argc;
    const char* V = HasValue ? argv[I + 1] : "";
    if (Arg == "--map" || Arg == "--steps") {
      if (!HasValue) { AError = Arg + " needs a file name"; return false; }
      (Arg == "--map" ? O.Map : O.Steps) = V;
      ++I;
    } else if (Arg == "--size") {
      Single WH[2];
      if (!RenderFrameNumbers(V, 'x', WH)) { AError = "--size needs WxH"; return false; }
      O.Width = Integer(WH[0]);
      O.Height = Integer(WH[1]);
      ++I;
    } else if (Arg == "--frames") {
      Single N[1];
      if (!RenderFrameNumbers(V, ',', N) || N[0] < 1 || N[0] > 1000) { AError = "--frames needs a number from 1 to 1000"; return false; }
      O.Frames = Integer(N[0]);
      ++I;
    } else if (Arg == "--camera" || Arg == "--target") {
      TVector3f& P = Arg == "--camera" ? O.CameraAt : O.TargetAt;
      if (!RenderFrameNumbers(V, ',', std::span<Single>(&P.X, 3))) { AError = Arg + " needs three numbers X,Y,Z"; return false; }
      (Arg == "--camera" ? O.Camera : O.Target) = true;
      ++I;
    } else if (Arg == "--hdr") {
      if (std::strcmp(V, "none") && std::strcmp(V, "pseudo")) { AError = "--hdr is none or pseudo"; return false; }
      O.HDR = std::strcmp(V, "pseudo") == 0 ? htPseudoHDR : htNone;
      ++I;
    } else if (Arg == "--shadows") {
      if (std::strcmp(V, "on") && std::strcmp(V, "off")) { AError = "--shadows is on or off"; return false; }
      O.Shadows = std::strcmp(V, "on") == 0;
      ++I;
    } else if (Arg == "--progress-bar") {
      O.ProgressBar = true;
    } else if (Arg == "--no-gui") {
      O.NoGui = true;
    } else if (Arg == "--perf") {
      O.Perf = true;
    } else if (Arg.size() > 1 && Arg[0] == '-') {
      AError = "unknown option " + Arg;
      return false;
    } else if (O.Out.empty()) {
      O.Out = Arg;
    } else {
      AError = "more than one output file";
      return false;
    }
  }
  if (O.Out.empty()) {
    AError = "the output file is missing";
    return false;
  }
  return true;
}

String RenderFrameQuad(const TQuadXZ& AQuad)
{
  String S = "footprint";
  for (const TVector3f& P : AQuad)
    S += " " + FloatToTextDot(P.X) + "," + FloatToTextDot(P.Z);
  return S;
}

int RenderFrameRun(const TRenderFrameOptions& O)
{
  if (O.Width < 16 || O.Width > 4096 || O.Height < 16 || O.Height > 4096)
    throw Exception("the size must be 16 to 4096 pixels each way");
  TToolProject Tool;
  TXProject& Project = Tool.Project();
  ToolLoadMapOrSample(Project, O.Map);
  TXRenderTree* Tree = Project.RenderTree();
  Tree->SetHDRType(O.HDR);
  Tree->SetShadowEnable(O.Shadows);
  Tree->SetRenderGUI(!O.NoGui);
  if (O.ProgressBar) {
    // An empty layout: the bar alone, drawing nothing over the cleared frame.
    TQVRParserStruct Layout;
    Tree->ProgressBar()->LoadFromStruct(&Layout, true);
    Tree->ProgressBar()->SetFullScreen(true);
    Tree->ProgressBar()->Begin();
  }
  for (TXPerfView* V : {Tree->PerfView(), Tree->PerfViewRender(), Tree->PerfViewProgress()})
    V->SetVisible(O.Perf);
  ToolAimCamera(Project, O.Camera ? &O.CameraAt : nullptr, O.Target ? &O.TargetAt : nullptr);
  std::ofstream Steps;
  if (!O.Steps.empty()) {
    CheckOutputFolder(O.Steps);
    Steps.open(O.Steps, std::ios::binary);
    if (!Steps)
      throw Exception(O.Steps + ": cannot create the file");
  }
  Tree->OnStep = [&](TXRenderStep AStep) {
    if (Steps.is_open())
      Steps << "  " << Integer(RenderStepNumbers[AStep]) << " " << RenderStepNames[AStep] << "\n";
  };
  const std::unique_ptr<TQVRBitmap32> Frame = ToolDrawFrames(Project, O.Width, O.Height, O.Frames, [&](Integer AFrame, bool ADrawn) {
    if (!Steps.is_open())
      return;
    if (ADrawn)
      Steps << "  " << RenderFrameQuad(Tree->ViewFootprint()) << "\n";
    else
      Steps << "frame " << AFrame << "\n";
  });
  WriteBitmapPng(O.Out, *Frame);
  const TXPartitionRenderStats& S = Tree->SpacePartition()->RenderStats;
  std::printf("render-frame: %s, %dx%d, %d frames\n", O.Out.c_str(), Frame->Width(), Frame->Height(), O.Frames);
  std::printf("objects %d, sectors kept %d of %d visited\n", Tree->SpacePartition()->Count(), S.SectorsVisible,
              S.SectorsVisited);
  return 0;
}

}  // namespace

int main(int argc, char** argv)
{
  if (HelpAsked(argc, argv))
    return PrintUsage(RenderFrameUsage);
  TRenderFrameOptions Options;
  std::string Error;
  if (!RenderFrameParse(argc, argv, Options, Error)) {
    return UsageError(RenderFrameUsage, Error);
  }
  try {
    return RenderFrameRun(Options);
  } catch (const Exception& E) {
    std::fprintf(stderr, "render-frame: %s\n", E.Message().c_str());
  } catch (const std::exception& E) {
    std::fprintf(stderr, "render-frame: %s\n", E.what());
  }
  return 1;
}
