// main.cpp - light-render: draws a map through the render tree with the light shader, the sun's
// shadow and the water, on the project of the current folder, and writes the last frame as PNG.
//   light-render [--map FILE] [--size WxH] [--time HH:MM] [--shader none|sm20|sm30] [--shadows on|off]
//                [--resolution N] [--water low|medium|high|ultra] [--water-type NAME] [--look X,Y,Z]
//                [--game-view X,Z[,PX,PZ]] [--uniforms] OUT.png
// Without --map it draws its own sample: a flat map with a tall box on the ground beside a water
// field, seen from above the water. --look turns the map's camera, where it stands, to look along
// the direction given (the sky, the sun), and fills the sky with its clouds at once. --game-view
// shows the map as the game's camera does at its nearest zoom, looking out along the ground
// direction X,Z (over the ground point PX,PZ when given): the elastic camera of the project's camera settings, settled for five seconds over
// the point it looks at. Prints the shader level, the programs compiled, the shadow
// texture's size and the water's path (GLSL or fallback); --uniforms prints the values the light
// shader's registers sent last. Exit status 0 on success, 1 with the reason on standard error (a
// program that does not compile, with its info log; an unknown level, mode or water type; a map that
// does not load; no GL context), 2 for bad usage.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "game/environment/clouds.h"
#include "game/environment/date_time_manager.h"
#include "game/environment/environment.h"
#include "game/project/map.h"
#include "game/project/project.h"
#include "game/project/scene/camera_list.h"
#include "game/render/render.h"
#include "game/render/render_objects.h"
#include "game/render/water_shader.h"
#include "game/render/water_types.h"
#include "game/terrain/terrain.h"
#include "platform/usage.h"
#include "qvrbase/scene/bitmap32.h"
#include "qvrbase/scene/context.h"
#include "qvrbase/scene/png_writer.h"
#include "rtl/exceptions.h"
#include "rtl/format.h"
#include "tools/tool_project/light_sample.h"
#include "tools/tool_project/map_frame.h"
#include "tools/tool_project/tool_project.h"

namespace {

const char* const LightRenderUsage =
  "usage: light-render [--map FILE] [--size WxH] [--time HH:MM] [--shader none|sm20|sm30] [--shadows on|off] "
  "[--resolution N] [--water low|medium|high|ultra] [--water-type NAME] [--look X,Y,Z] "
  "[--game-view X,Z[,PX,PZ]] [--uniforms] OUT.png\n";

struct TLightRenderOptions
{
  std::string Map, Out, Time, Shader = "sm20", Water, WaterType, Look, GameView;
  Integer Width = 640, Height = 480, Resolution = 0;
  bool Shadows = true, Uniforms = false;
};

bool LightRenderNumber(std::string_view AText, Integer& AOut)
{
  const auto [P, Error] = std::from_chars(AText.data(), AText.data() + AText.size(), AOut);
  return Error == std::errc() && P == AText.data() + AText.size() && !AText.empty();
}

bool LightRenderParse(int argc, char** argv, TLightRenderOptions& O, std::string& AError)
{
  const auto Fail = [&](const std::string& AWhy) { AError = AWhy; return false; };
  for (int I = 1; I < argc; ++I) {
    const std::string Arg = argv[I];
    if (Arg == "--uniforms") {
      O.Uniforms = true;
      continue;
    }
    std::string* Text = Arg == "--map" ? &O.Map : Arg == "--time" ? &O.Time : Arg == "--shader" ? &O.Shader
                      : Arg == "--water" ? &O.Water : Arg == "--water-type" ? &O.WaterType
                      : Arg == "--look" ? &O.Look : Arg == "--game-view" ? &O.GameView : nullptr;
    const bool Valued = Text || Arg == "--size" || Arg == "--shadows" || Arg == "--resolution";
    if (Valued && I + 1 >= argc)
      return Fail(Arg + " needs a value");
    const std::string V = Valued ? argv[I + 1] : "";
    if (Text) {
      *Text = V;
    } else if (Arg == "--size") {
      const size_t X = V.find('x');
      if (X == std::string::npos || !LightRenderNumber(std::string_view(V).substr(0, X), O.Width) ||
          !LightRenderNumber(std::string_view(V).substr(X + 1), O.Height))
        return Fail("--size needs WxH");
    } else if (Arg == "--shadows") {
      if (V != "on" && V != "off")
        return Fail("--shadows is on or off");
      O.Shadows = V == "on";
    } else if (Arg == "--resolution") {
      if (!LightRenderNumber(V, O.Resolution) || O.Resolution < 1 || O.Resolution > 8192)
        return Fail("--resolution needs a number from 1 to 8192");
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
    return Fail("the output file is missing");
  return true;
}

// A word of a short list, or an exception naming the choices.
template <size_t N>
Integer LightRenderChoice(const std::string& AWhat, const std::string& AValue, const char* const (&AWords)[N])
{
  for (size_t I = 0; I < N; ++I)
    if (AValue == AWords[I])
      return Integer(I);
  std::string Words;
  for (const char* W : AWords)
    Words += (Words.empty() ? "" : ", ") + std::string(W);
  throw EUsageError("unknown " + AWhat + " '" + AValue + "' (" + Words + ")");
}

void LightRenderSetTime(TXEnvironment& AEnvironment, const std::string& AText)
{
  const size_t Colon = AText.find(':');
  Integer H = -1, M = -1;
  if (Colon == std::string::npos || !LightRenderNumber(std::string_view(AText).substr(0, Colon), H) ||
      !LightRenderNumber(std::string_view(AText).substr(Colon + 1), M) || H < 0 || H > 23 || M < 0 || M > 59)
    throw EUsageError("--time '" + AText + "' is no time of day HH:MM");
  TXDateTimeManager* Clock = AEnvironment.DateTimeManager();
  Clock->SetHour(Word(H));
  Clock->SetMinute(Word(M));
  Clock->SetSecond(0);
}

// ACount finite numbers joined by commas; false for anything else.
bool LightRenderNumbers(const std::string& AText, Single* AOut, int ACount)
{
  size_t From = 0;
  for (int I = 0; I < ACount; ++I) {
    const size_t Comma = I < ACount - 1 ? AText.find(',', From) : AText.size();
    const std::string_view Part = Comma == std::string::npos ? std::string_view() : std::string_view(AText).substr(From, Comma - From);
    const auto [P, Error] = std::from_chars(Part.data(), Part.data() + Part.size(), AOut[I]);
    if (Part.empty() || Error != std::errc() || P != Part.data() + Part.size() || !std::isfinite(AOut[I]))
      return false;
    From = Comma + 1;
  }
  return true;
}

// The map's camera, where it stands, looking along "X,Y,Z" (not zero, not straight up or down).
void LightRenderLook(TXCameraList& ACameras, const std::string& AText)
{
  Single D[3] = {0, 0, 0};
  if (!LightRenderNumbers(AText, D, 3))
    throw EUsageError("--look '" + AText + "' is no direction X,Y,Z");
  const Single Length = std::sqrt(D[0] * D[0] + D[1] * D[1] + D[2] * D[2]);
  if (!(Length > 0) || std::hypot(D[0], D[2]) < 1e-3f * Length)
    throw EUsageError("--look '" + AText + "' is no direction X,Y,Z (nor straight up or down)");
  TXCameraInfo Info = ACameras.CurrentInfo();
  const Single Eye[3] = {Info.TargetX + Info.PosX, Info.TargetY + Info.PosY, Info.TargetZ + Info.PosZ};
  const Single Reach = 10 / Length;
  Info.TargetX = Eye[0] + D[0] * Reach;
  Info.TargetY = Eye[1] + D[1] * Reach;
  Info.TargetZ = Eye[2] + D[2] * Reach;
  Info.PosX = -D[0] * Reach;
  Info.PosY = -D[1] * Reach;
  Info.PosZ = -D[2] * Reach;
  Info.DirX = D[0] / Length;
  Info.DirY = D[1] / Length;
  Info.DirZ = D[2] / Length;
  const bool Smoothing = ACameras.SmoothingChange;
  ACameras.SmoothingChange = false;
  ACameras.ApplyInfo(&Info);
  ACameras.SmoothingChange = Smoothing;
}

// The game's camera at its nearest zoom, its eye behind the point it looks at so that it looks out
// along the ground direction "X,Z" (from the ground point "X,Z,PX,PZ", else from where the map's
// camera looks), settled for five seconds as the game's frames move it.
void LightRenderGameView(TXProject& AProject, const std::string& AText)
{
  Single D[4] = {0, 0, 0, 0};
  const bool Point = std::count(AText.begin(), AText.end(), ',') == 3;
  if (!LightRenderNumbers(AText, D, Point ? 4 : 2) || !(std::hypot(D[0], D[1]) > 0))
    throw EUsageError("--game-view '" + AText + "' is no direction X,Z along the ground (and point PX,PZ)");
  const Single Length = std::hypot(D[0], D[1]);
  TXCamera* Camera = AProject.Camera();
  Camera->StopMoving();
  if (Point) {
    Camera->SetTargetX(D[2]);
    Camera->SetTargetY(D[3]);
  }
  const Single Nearest = Camera->RestrictInfo().SphereLengthMin;
  Camera->Position()->SetPoint(-D[0] / Length * Nearest, Camera->Position()->Y(), -D[1] / Length * Nearest);
  Camera->Up()->SetVector(0, 1, 0);
  Camera->SetAllowElasticMode(true);
  Camera->SetElasticCameraDist(Nearest);
  for (Integer F = 1; F <= 150; ++F)
    Camera->Advance({1.0 / 30, F / 30.0});
}

std::string LightRenderNum(Double AValue)
{
  char Text[32];
  std::snprintf(Text, sizeof Text, "%.4g", AValue);
  return Text;
}

std::string LightRenderVector(const TVector4f& AV)
{
  return LightRenderNum(AV.X) + "," + LightRenderNum(AV.Y) + "," + LightRenderNum(AV.Z) + "," + LightRenderNum(AV.W);
}

// "HeightField Default ..." and "Custom N" for the linked programs of a level.
std::string LightRenderCompiled(TXShaderSet& ASet)
{
  static const struct { TXShaderTarget Target; const char* Name; } cPurposes[] = {
    {stHF, "HeightField"}, {stDef, "Default"}, {stGrass, "Grass"}, {stDecal, "Decal"}, {stDecalCubeMap, "DecalCubeMap"}};
  std::string Out;
  for (const auto& P : cPurposes)
    if (ASet.Purpose(P.Target)->Linked())
      Out += std::string(Out.empty() ? "" : " ") + P.Name;
  for (Integer I = 0; I < ASet.Custom.GetCount(); ++I)
    if (ASet.Custom.GetShader(I)->Linked())
      Out += (Out.empty() ? "" : " ") + Format("Custom%d", I);
  return Out.empty() ? "none" : Out;
}

int LightRenderRun(const TLightRenderOptions& O)
{
  static const char* const cShaders[] = {"none", "sm20", "sm30"};
  static const char* const cWaters[] = {"low", "medium", "high", "ultra"};
  const TXShaderType Level = TXShaderType(LightRenderChoice("shader level", O.Shader, cShaders));
  const Integer Water = O.Water.empty() ? -1 : LightRenderChoice("water mode", O.Water, cWaters);
  if (O.Width < 16 || O.Width > 4096 || O.Height < 16 || O.Height > 4096)
    throw EUsageError("the size must be 16 to 4096 pixels each way");
  CheckOutputFolder(O.Out);
  TToolProject Tool;
  TXProject& Project = Tool.Project();
  if (O.Map.empty())
    ToolMakeLightSample(Project);
  else
    ToolLoadMapOrSample(Project, O.Map);
  TXRenderTree* Tree = Project.RenderTree();
  TXWaterManager* Waters = Project.Map()->WaterManager();
  if (!O.WaterType.empty()) {
    Waters->SetCurrentWaterName(O.WaterType);
    if (!Waters->GetCurrentWater())
      throw Exception("no water type '" + O.WaterType + "' in " + ToolNativeName(Waters->FileName()));
  }
  if (Water >= 0)
    Waters->SetReflectionMode(TXWaterReflectionMode(Water));
  if (!O.Time.empty())
    LightRenderSetTime(*Tree->Environment(), O.Time);
  if (!O.Look.empty() && !O.GameView.empty())
    throw EUsageError("--look and --game-view each turn the camera: give one of them");
  if (!O.Look.empty())
    LightRenderLook(*Tree->CameraList(), O.Look);
  if (!O.GameView.empty())
    LightRenderGameView(Project, O.GameView);
  // A sky looked at shows its clouds at once, as a map saved with them does.
  if (!O.Look.empty() || !O.GameView.empty())
    Tree->Environment()->CloudsBlock()->MakeRandomClouds();
  TXLightShader* Light = Tree->LightShader();
  Light->SetShaderLevel(Level);
  Tree->SetShadowEnable(O.Shadows);
  TXShadowMap* Shadow = Tree->ShadowMap();
  if (O.Resolution > 0)
    Shadow->SetShadowMapResolution(O.Resolution);
  bool Shadowed = false;
  const std::unique_ptr<TQVRBitmap32> Frame =
    ToolDrawFrames(Project, O.Width, O.Height, 3, [&](Integer, bool ADrawn) { Shadowed = ADrawn ? Shadow->LastWorldShadowed() : Shadowed; });
  WriteBitmapPng(O.Out, *Frame);
  std::printf("light-render: %s, %dx%d\n", O.Out.c_str(), Frame->Width(), Frame->Height());
  if (!O.Look.empty() || !O.GameView.empty())
    std::printf("clouds: %d alive, %d drawn\n", Tree->Environment()->CloudsBlock()->AliveCount(),
                Tree->Environment()->CloudsBlock()->RenderedClouds());
  std::printf("shader level %s%s\n", ShaderTypeToStr(Light->ShaderLevel()).c_str(),
              Level != stNone && !TXLightShader::GLSLSupport() ? " (no GLSL on this driver: fixed function)" : "");
  std::printf("programs compiled: SM2.0 %s; SM3.0 %s\n", LightRenderCompiled(Light->Set20()).c_str(),
              LightRenderCompiled(Light->Set30()).c_str());
  if (Shadowed)
    std::printf("shadows on: texture %dx%d, %s, %s\n", Shadow->DepthTextureWidth(), Shadow->DepthTextureHeight(),
                TXShadowMap::EXTFrameBufferObject() ? (Shadow->ColorAndDepthPath() ? "frame buffer with colour and depth"
                                                                                   : "frame buffer with depth")
                                                    : "copied from the screen",
                Shadow->Warped() ? "trapezoid warp" : "plain projection");
  else
    std::printf("shadows off (%s)\n", !O.Shadows ? "switched off" : !Shadow->IsUsable() ? "not supported by the driver"
                                                                 : Level == stNone && !TXShadowMap::ARBShadowAmbient()
                                                                   ? "this driver shadows through the light shader only"
                                                                   : "no shadow light");
  const TXWaterShader* WS = Waters->Shader();
  std::printf("water: %s, reflection %s, type %s, path %s\n", cWaters[Waters->ReflectionMode()],
              Waters->UsesShaderReflection() ? "clipped" : "sky only",
              Waters->GetCurrentWater() ? ("'" + Waters->GetCurrentWaterName() + "'").c_str() : "none",
              WS->UsesGLSLPath() ? "GLSL" : "fallback");
  if (O.Uniforms) {
    const TXShaderRegisterValues& V = Light->LastRegisterValues();
    std::printf("ShadowColor %s\nEyePos %s\n", LightRenderVector(V.ShadowColor).c_str(), LightRenderVector(V.EyePos).c_str());
    std::printf("CameraMVM %s | %s | %s | %s\n", LightRenderVector(V.CameraMVM[0]).c_str(), LightRenderVector(V.CameraMVM[1]).c_str(),
                LightRenderVector(V.CameraMVM[2]).c_str(), LightRenderVector(V.CameraMVM[3]).c_str());
    std::printf("FogMode %d\nShadowed %d\nTexUnitShadow %d\nVertexColorEnabled %d\nNewTime %s\n", V.FogMode,
                V.Shadowed ? 1 : 0, V.TexUnitShadow, V.VertexColorEnabled, LightRenderNum(V.NewTime).c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv)
{
  if (HelpAsked(argc, argv))
    return PrintUsage(LightRenderUsage);
  TLightRenderOptions Options;
  std::string Error;
  if (!LightRenderParse(argc, argv, Options, Error))
    return UsageError(LightRenderUsage, Error);
  return RunRefusingFailures("light-render", [&] { return LightRenderRun(Options); }, LightRenderUsage);
}
