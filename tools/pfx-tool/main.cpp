// main.cpp - pfx-tool: the particle-effect collection and source library as a modder reads them,
// one library source drawn on a moving box, a tracer ribbon behind a box, and noise textures.
//   pfx-tool list COLLECTION SOURCES
//   pfx-tool render COLLECTION SOURCES --source NAME [--frames N] [--size WxH] OUT.png
//   pfx-tool tracer [--mode line|billboard|quad] [--circle R] [--jump K] [--frames N] OUT.png
//   pfx-tool noise [--size N] [--mincut V] [--sharpness S] [--seamless] [--tile] OUT.png
// render draws off screen; the library's materials come from "effects.mli" beside the collection
// when there is one (its pictures named from the current folder, as the game names them from its
// own). tracer prints the points each step added; --jump K keeps the box still and then jumps it
// K x MinStep once, with AutoDivide. noise --tile writes the picture 2 x 2 to show its edges.
// Exit status 0 on success, 2 for a malformed command line, 1 with a message for a file that does
// not read, an unknown source or mode, or when no GL context can be made.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "game/materials/material_interface.h"
#include "game/render/pfx.h"
#include "platform/paths.h"
#include "platform/usage.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/effects/fire_fx.h"
#include "qvrbase/effects/fountain_fx.h"
#include "qvrbase/effects/proc_texture_noise.h"
#include "qvrbase/effects/thor_fx.h"
#include "qvrbase/scene/bitmap32.h"
#include "qvrbase/scene/camera.h"
#include "qvrbase/scene/memory_viewer.h"
#include "qvrbase/scene/particle_fx.h"
#include "qvrbase/scene/png_writer.h"
#include "qvrbase/scene/scene.h"
#include "qvrbase/scene/scene_buffer.h"
#include "rtl/exceptions.h"
#include "rtl/format.h"
#include "rtl/random.h"
#include "rtl/strings.h"
#include "tools/fx-render/fx_box.h"

namespace {

// Reads a command line into one options record and runs one of four commands on it. The list and
// render commands load the collection and source library through TPfxToolLibrary. The render and
// tracer commands draw on a TPfxToolStage, stepping the effect managers inside the scene's update
// and writing the last frame, while noise computes its pixels without a viewer. PfxToolParse
// rejects a bad command line before any file is opened, and main seeds the random numbers before a
// command runs. Failures travel as exceptions to main, which picks the exit status by their type.
const char* const PfxToolUsage =
    "usage: pfx-tool list COLLECTION SOURCES\n"
    "       pfx-tool render COLLECTION SOURCES --source NAME [--frames N] [--size WxH] OUT.png\n"
    "       pfx-tool tracer [--mode line|billboard|quad] [--circle R] [--jump K] [--frames N] OUT.png\n"
    "       pfx-tool noise [--size N] [--mincut V] [--sharpness S] [--seamless] [--tile] OUT.png\n";

// Marks a command line mistake, so that main answers with the usage text. It derives from
// Exception, so its handler must stay ahead of the one for Exception.
class EPfxToolUsage : public Exception { public: using Exception::Exception; };

// One record for all commands. PfxToolParse refuses options that don't belong to the command, so
// their fields keep these defaults.
struct TPfxToolOptions
{
  String Command;
  std::vector<String> Files;                    // positional arguments after the command
  String Source, Mode = "line";
  // Size is the side of the noise picture; --size of render fills Width and Height instead.
  Integer Frames = 30, Width = 320, Height = 240, Size = 128, MinCut = 0;
  // Jump = 0 selects the circling box in tracer; a value above 0 selects the single jump and makes
  // Circle unused.
  Single Circle = 2, Jump = 0, Sharpness = 0.99f;
  bool Seamless = false, Tile = false;
};

// Reads the whole text as a number or returns false. The range is left to the caller, so negative
// whole numbers pass here.
template <class T>
bool PfxToolNumber(std::string_view AText, T& AValue)
{
  if constexpr (std::is_floating_point_v<T>) {
    Extended V = 0;
    // Infinity and not-a-number are refused here, because a not-a-number would slip through the
    // caller's comparisons with the limits.
    if (!TryTextToFloat(AText, V) || !std::isfinite(Double(V)))
      return false;
    AValue = T(V);
    return true;
  } else {
    const auto [Ptr, Error] = std::from_chars(AText.data(), AText.data() + AText.size(), AValue);
    // Both tests are needed: from_chars accepts "12x" as 12 and stops at the x, which the pointer
    // comparison catches. Empty text and overflow come back as errors.
    return Error == std::errc() && Ptr == AText.data() + AText.size();
  }
}

// Walks the arguments once and returns options that are complete and in range, or throws
// EPfxToolUsage. The commands index Files without testing its size because the count is checked
// here.
TPfxToolOptions PfxToolParse(int argc, char** argv)
{
  TPfxToolOptions O;
  if (argc < 2)
    throw EPfxToolUsage("a command is needed: list, render, tracer or noise");
  O.Command = argv[1];
  const std::vector<String> Commands = {"list", "render", "tracer", "noise"};
  if (std::find(Commands.begin(), Commands.end(), O.Command) == Commands.end())
    throw EPfxToolUsage("unknown command \"" + O.Command + "\"");
  // Returns quietly when the command is in the list and throws otherwise, so an option of another
  // command is reported instead of ignored.
  const auto Allowed = [&](const char* AOption, std::initializer_list<const char*> ACommands) {
    for (const char* C : ACommands)
      if (O.Command == C)
        return;
    throw EPfxToolUsage(String(AOption) + " is not an option of " + O.Command);
  };
  const auto Value = [&](int& I) -> std::string_view {
    if (I + 1 >= argc)
      throw EPfxToolUsage(String(argv[I]) + " needs a value");
    return argv[++I];
  };
  const auto Number = [&](int& I, auto& AValue, auto AMin, auto AMax, const char* AWhat) {
    // Copied before Value moves I, so that the message names the option and not its value. Both
    // limits are inclusive.
    const String Name = argv[I];
    if (!PfxToolNumber(Value(I), AValue) || AValue < AMin || AValue > AMax)
      throw EPfxToolUsage(Name + " needs " + AWhat);
  };
  for (int I = 2; I < argc; ++I) {
    const String Arg = argv[I];
    if (Arg == "--source") {
      Allowed("--source", {"render"});
      O.Source = String(Value(I));
    } else if (Arg == "--frames") {
      Allowed("--frames", {"render", "tracer"});
      Number(I, O.Frames, 1, 10000, "a whole number from 1 to 10000");
    } else if (Arg == "--size" && O.Command == "render") {
      const String Size(Value(I));
      const size_t X = Size.find('x');
      // For "640x360" X is 3, which gives 640 and 360. "640x360x2" fails because "360x2" isn't a
      // number to its end.
      if (X == String::npos || !PfxToolNumber(std::string_view(Size).substr(0, X), O.Width) ||
          !PfxToolNumber(std::string_view(Size).substr(X + 1), O.Height) || O.Width < 8 || O.Height < 8 ||
          O.Width > 4096 || O.Height > 4096)
        throw EPfxToolUsage("--size needs WxH, each from 8 to 4096");
    } else if (Arg == "--size") {
      // Render's --size was taken by the branch above, so this one serves noise and refuses list
      // and tracer.
      Allowed("--size", {"noise"});
      Number(I, O.Size, 1, 2048, "a side from 1 to 2048");
    } else if (Arg == "--mode") {
      Allowed("--mode", {"tracer"});
      O.Mode = String(Value(I));
      // Upper or lower case doesn't matter, and Mode keeps the spelling typed.
      if (!SameText(O.Mode, "line") && !SameText(O.Mode, "billboard") && !SameText(O.Mode, "quad"))
        throw EPfxToolUsage("unknown --mode \"" + O.Mode + "\": line, billboard or quad");
    } else if (Arg == "--circle") {
      Allowed("--circle", {"tracer"});
      Number(I, O.Circle, 0.0f, 100.0f, "a radius from 0 to 100");
    } else if (Arg == "--jump") {
      Allowed("--jump", {"tracer"});
      Number(I, O.Jump, 0.0f, 100.0f, "a number of steps from 0 to 100");
    } else if (Arg == "--mincut") {
      Allowed("--mincut", {"noise"});
      Number(I, O.MinCut, 0, 255, "a value from 0 to 255");
    } else if (Arg == "--sharpness") {
      Allowed("--sharpness", {"noise"});
      Number(I, O.Sharpness, 0.0f, 1.0f, "a value from 0 to 1");
    } else if (Arg == "--seamless") {
      Allowed("--seamless", {"noise"});
      O.Seamless = true;
    } else if (Arg == "--tile") {
      Allowed("--tile", {"noise"});
      O.Tile = true;
    } else if (LooksLikeOption(Arg)) {
      throw EPfxToolUsage("unknown option " + Arg);
    } else {
      O.Files.push_back(Arg);
    }
  }
  // The output picture is the last name for each command but list, which writes none. Main relies
  // on that when it checks the output folder.
  const size_t Needed = O.Command == "list" ? 2 : O.Command == "render" ? 3 : 1;
  if (O.Files.size() != Needed)
    throw EPfxToolUsage(O.Command + (O.Command == "list"     ? " needs COLLECTION and SOURCES"
                                     : O.Command == "render" ? " needs COLLECTION, SOURCES and OUT.png"
                                                             : " needs OUT.png"));
  if (O.Command == "render" && O.Source.empty())
    throw EPfxToolUsage("render needs --source NAME");
  return O;
}

// The collection and the library from their files, with the materials beside the collection.
struct TPfxToolLibrary
{
  // Loads everything or throws, so a constructed object has both files read and the collection
  // enabled.
  explicit TPfxToolLibrary(const TPfxToolOptions& AOptions)
  {
    // The current folder becomes the program folder before any name is converted or opened.
    SetNativeProgramFolder(std::filesystem::current_path().string());
    SetDefaultPathAccess(paAny);
    const String Collection = NativeToEngineName(std::filesystem::absolute(AOptions.Files[0]).string());
    const String Sources = NativeToEngineName(std::filesystem::absolute(AOptions.Files[1]).string());
    // Both names are checked before loading so that the message can show the name as it was typed.
    for (const auto& [Name, Given] : {std::pair{Collection, AOptions.Files[0]}, {Sources, AOptions.Files[1]}})
      if (!FileStreamExists(Name))
        throw Exception(Given + ": no such file");
    const std::filesystem::path Mli = std::filesystem::absolute(AOptions.Files[0]).parent_path() / "effects.mli";
    // The materials are optional: without the file, or when it doesn't load, the collection simply
    // gets no material interface. They are set before the collection is read.
    if (std::filesystem::is_regular_file(Mli) && Materials.LoadFromFile(NativeToEngineName(Mli.string())))
      Pfx.SetMaterialInterface(&Materials);
    // The library is joined to the collection before either is loaded, as its sources name items
    // of that collection.
    Library.SetPFXCollection(&Pfx);
    try {
      Pfx.LoadFromFile(Collection);
      Library.LoadFromFile(Sources);
    } catch (const Exception& E) {
      // The loaders were given engine names, so their messages pass through NativePathsIn before
      // they are shown.
      throw Exception(NativePathsIn(E.Message()));
    }
    Pfx.SetEnabled(true);
  }
  // Members are destroyed in reverse order: the library goes before the collection it refers to,
  // and the collection before its materials. Keep this order.
  TXMaterialLibraryInterface Materials;
  TXPFXCollection Pfx;
  TXPFXSourceLibrary Library;
};

void PfxToolList(const TPfxToolOptions& AOptions)
{
  TPfxToolLibrary L(AOptions);
  std::printf("%s: %d items\n", AOptions.Files[0].c_str(), L.Pfx.Count());
  for (Integer I = 0; I < L.Pfx.Count(); ++I) {
    const TXPFXItem* Item = L.Pfx.GetItem(I);
    // An item may have no manager, so the class name is asked for only when there is one.
    std::printf("  item %d: %s, %s, %s\n", I, Item->Name().c_str(), PFXTypeNames[Item->PFXType()],
                Item->Manager() ? Item->Manager()->ClassName().c_str() : "no manager");
  }
  std::printf("%s: %d sources\n", AOptions.Files[1].c_str(), L.Library.Count());
  for (Integer I = 0; I < L.Library.Count(); ++I) {
    const TXPFXLibSource* S = L.Library.GetItem(I);
    // Null when the source names no item of the collection. The listing shows it as "no such
    // item", while render refuses such a source.
    const TXPFXItem* Item = S->PFXItem();
    std::printf("  source %d: %s -> %s (%s)\n", S->LibSourceID, S->LibSourceName.c_str(), S->LibManagerName.c_str(),
                Item ? PFXTypeNames[Item->PFXType()] : "no such item");
  }
}

// An off-screen view of the box and the ground from a camera looking at ALook.
struct TPfxToolStage
{
  // Builds the scene once; the commands then just move Box. The box starts one unit up, and the
  // camera follows a separate target object, so its view stays put while the box moves.
  TPfxToolStage(Integer AWidth, Integer AHeight, const TVector3f& AEye, const TVector3f& ALook)
  {
    Viewer.SetWidth(AWidth);
    Viewer.SetHeight(AHeight);
    Viewer.Buffer()->SetBackgroundColor(0x302018);
    Box = Scene.ObjectRoot()->AddNewChild<TFxRenderBox>();
    Box->Position()->SetPoint(0, 1, 0);
    auto* Target = Scene.ObjectRoot()->AddNewChild<TQVRBaseSceneObject>();
    Target->Position()->SetPoint(ALook.X, ALook.Y, ALook.Z);
    Camera = Scene.CameraRoot()->AddNewChild<TQVRCamera>();
    Camera->Position()->SetPoint(AEye.X, AEye.Y, AEye.Z);
    // The focal length grows with the picture's width: 50 at 320 pixels, 100 at 640.
    Camera->SetFocalLength(50 * Single(AWidth) / 320);
    Camera->SetTargetObject(Target);
    Camera->SetDepthOfView(500);
    Viewer.SetCamera(Camera);
  }
  // One frame: the scene's step, ABefore (the managers' step), the draw.
  template <class TStep>
  void Frame(const TQVRProgressTimes& ATimes, TStep ABefore)
  {
    // The scene's step and the managers' step share one update block, and the draw comes after it,
    // so the picture shows both at the same time step.
    Scene.BeginUpdate();
    Scene.Advance(ATimes.DeltaTime, ATimes.NewTime);
    ABefore();
    Scene.EndUpdate();
    Viewer.Render();
  }
  void Write(const String& AOut, Integer AFrames)
  {
    // AFrames must be the number of Frame calls made. A lower count in the buffer means that
    // Render drew nothing, which is reported as a missing GL context before any capture is tried.
    if (Viewer.Buffer()->FrameCount() != AFrames)
      throw Exception("the scene did not render: no GL context");
    const std::unique_ptr<TQVRBitmap32> Shot = Viewer.Buffer()->CaptureBitmap32();
    WriteBitmapPng(AOut, *Shot);
    std::printf("pfx-tool: %s, %dx%d\n", AOut.c_str(), Shot->Width(), Shot->Height());
  }

  // The viewer is declared after the scene and so is destroyed before it. Box and Camera below are
  // plain pointers to objects added to the scene's roots.
  TQVRScene Scene{nullptr};
  TQVRMemoryViewer Viewer{nullptr};
  TFxRenderBox* Box = nullptr;
  TQVRCamera* Camera = nullptr;
};

// Finds the source, gives the collection its renderers, attaches the effect to the box, then steps
// and draws. The order matters: the renderers are in place before the effect is made.
void PfxToolRender(const TPfxToolOptions& AOptions)
{
  TPfxToolLibrary L(AOptions);
  TXPFXLibSource* Source = L.Library.FindByName(AOptions.Source);
  if (!Source)
    throw Exception("no source \"" + AOptions.Source + "\" in " + AOptions.Files[1]);
  // Two cases share this message: the item isn't in the collection, or it is there without a
  // manager. Past this point PFXItem and its manager are known to exist.
  if (!Source->PFXItem() || !Source->PFXItem()->Manager())
    throw Exception("the source \"" + AOptions.Source + "\" names no manager of the collection (\"" +
                    Source->LibManagerName + "\")");
  TPfxToolStage Stage(AOptions.Width, AOptions.Height, {0, 4, 11}, {0, 2, 0});
  auto* Root = Stage.Scene.ObjectRoot();
  // The collection may hold managers of different kinds, so a renderer is supplied for each kind,
  // whichever source was asked for.
  L.Pfx.SetPerlinFXRenderer(Root->AddNewChild<TQVRParticleFXRenderer>());
  L.Pfx.SetFireFXRenderer(Root->AddNewChild<TQVRFireFXRenderer>());
  L.Pfx.SetTracerFXRenderer(Root->AddNewChild<TXTracerFXRenderer>());
  L.Pfx.SetThorFXRenderer(Root->AddNewChild<TQVRThorFXRenderer>());
  L.Pfx.SetFountainFXRenderer(Root->AddNewChild<TQVRFountainFXRenderer>());
  // The ray cast answers 0 for any pair of coordinates, which stands for level ground.
  L.Pfx.SetRayCastFunction([](Single, Single) { return Single(0); });
  if (!L.Library.CreateSourceEffect(Stage.Box, Source->LibSourceName, Source->LibSourceName))
    throw Exception("the source \"" + AOptions.Source + "\" made no effect");
  // A fixed step of a thirtieth of a second makes the result depend on the frame number and not on
  // the speed of the machine.
  const Double Dt = 1.0 / 30;
  for (Integer Frame = 1; Frame <= AOptions.Frames; ++Frame) {
    const Single A = Single(Frame) * 0.08f;
    // The box circles at radius 2.5 around z = -1, turning 0.08 radians a frame. The default 30
    // frames cover 2.4 radians, and a full turn takes about 79.
    Stage.Box->Position()->SetPoint(2.5f * std::sin(A), 1, 2.5f * std::cos(A) - 1);
    Stage.Frame({Dt, Frame * Dt}, [&] {
      // Steps all managers of the collection, not just the one of the chosen source; items without
      // a manager are skipped.
      for (Integer I = 0; I < L.Pfx.Count(); ++I)
        if (TQVRCadencedComponent* M = L.Pfx.GetItem(I)->Manager())
          M->Advance({Dt, Frame * Dt});
    });
  }
  std::printf("pfx-tool: %s on a moving box (%s)\n", Source->LibSourceName.c_str(),
              PFXTypeNames[Source->PFXItem()->PFXType()]);
  Stage.Write(AOptions.Files[2], AOptions.Frames);
  // Emptied while Stage still exists. At the closing brace Stage is destroyed before L, so without
  // this call the managers would outlive the renderers they were given.
  L.Pfx.Clear();
}

void PfxToolTracer(const TPfxToolOptions& AOptions)
{
  // Builds the name to look up, so "line" becomes "tfxlineMode"; -1 comes back when nothing
  // matches.
  const Integer Mode = EnumIndexOfName(std::span<const char* const>(TracerFXRenderModeNames), "tfx" + AOptions.Mode + "Mode", -1);
  if (Mode < 0)
    throw Exception("unknown mode \"" + AOptions.Mode + "\": line, billboard or quad");
  TPfxToolStage Stage(320, 240, {0, 6, 9}, {0, 1, 0});
  // Declared after Stage so that the manager is destroyed first, while the renderer in the scene
  // still exists.
  TXTracerFXManager Manager(nullptr);
  Manager.SetRenderer(Stage.Scene.ObjectRoot()->AddNewChild<TXTracerFXRenderer>());
  Manager.FXRenderMode = TXTracerFXRenderMode(Mode);
  Manager.LineWidth = 3;
  // Also the unit of --jump: the box moves Jump times this distance.
  Manager.MinStep = 0.3f;
  Manager.SetMaxPoints(40);
  Manager.SetUpVectorCameraFactor(1);
  // Dividing is switched on just for the jump, where one step covers many times MinStep.
  Manager.AutoDivide = AOptions.Jump > 0;
  Manager.SmoothAlphaStartLength = 1;
  // Yellow at the head, fading through orange to transparent red.
  const struct { TVector4f Color; Single Life, Size; } Stages[] = {
      {{1, 0.9f, 0.2f, 1}, 0.4f, 0.35f}, {{1, 0.45f, 0.1f, 0.8f}, 0.6f, 0.25f}, {{0.8f, 0.1f, 0.05f, 0}, 0.5f, 0.1f}};
  for (const auto& S : Stages) {
    TXTracerFXLifePreset* P = Manager.AddPreset();
    P->Color = S.Color;
    P->LifeTime = S.Life;
    P->TraceSize = S.Size;
  }
  Manager.AttachEffect(FindOrCreateTracerFX(Stage.Box, "trail"));
  const Double Dt = 1.0 / 30;
  for (Integer Frame = 1; Frame <= AOptions.Frames; ++Frame) {
    if (AOptions.Jump > 0) {
      // The box stands at x = -2 for the first half and moves once. With 30 frames and --jump 10
      // it stays until step 15, and from step 16 it is at 10 x 0.3 - 2 = 1, ten steps of MinStep
      // away.
      const Single X = Frame > AOptions.Frames / 2 ? AOptions.Jump * Manager.MinStep - 2 : -2;
      Stage.Box->Position()->SetPoint(X, 1, 0);
    } else {
      const Single A = Single(Frame) * 0.12f;
      // The box turns 0.12 radians a frame, a full circle in about 52 frames. Radius 0 keeps it in
      // place.
      Stage.Box->Position()->SetPoint(AOptions.Circle * std::sin(A), 1, AOptions.Circle * std::cos(A));
    }
    // Before there is a particle the ribbon counts as 0 points. The printed difference is the net
    // change over the frame, so it can be negative when more points go than come.
    const Integer Before = Manager.ParticleCount() ? Manager.GetParticle(0)->PointCount() : 0;
    Stage.Frame({Dt, Frame * Dt}, [&] { Manager.Advance({Dt, Frame * Dt}); });
    const Integer After = Manager.ParticleCount() ? Manager.GetParticle(0)->PointCount() : 0;
    std::printf("step %d: %+d points, %d in the ribbon\n", Frame, After - Before, After);
  }
  Stage.Write(AOptions.Files[0], AOptions.Frames);
}

void PfxToolNoise(const TPfxToolOptions& AOptions)
{
  TQVRProcTextureNoise Noise(nullptr);
  Noise.SetWidth(AOptions.Size);
  Noise.SetHeight(AOptions.Size);
  // The parser has limited the value to 0..255, so the cast to a byte loses nothing.
  Noise.SetMinCut(Byte(AOptions.MinCut));
  Noise.SetNoiseSharpness(AOptions.Sharpness);
  Noise.SetSeamless(AOptions.Seamless);
  // The reference is to pixels held by Noise, which must live until the copy below is done.
  const TQVRBitmap32& Picture = *Noise.GetPixels(0x0DE1);
  const Integer N = AOptions.Size, K = AOptions.Tile ? 2 : 1;
  TQVRBitmap32 Out;
  Out.SetWidth(N * K);
  Out.SetHeight(N * K);
  for (Integer Y = 0; Y < N * K; ++Y)
    for (Integer X = 0; X < N * K; ++X) {
      // The remainders repeat the picture: with N = 128, output column 130 reads column 2 again.
      // Columns 127 and 128 then show the right edge against the left one, so a visible seam gives
      // a picture that doesn't tile. A pixel takes 4 bytes.
      const Byte* P = Picture.ScanLine(Y % N) + (X % N) * 4;
      Byte* Q = Out.ScanLine(Y) + X * 4;
      // The first byte of the pixel goes to all three colours, which gives grey, and the alpha is
      // set to opaque whatever the noise held.
      Q[0] = Q[1] = Q[2] = P[0];
      Q[3] = 255;
    }
  WriteBitmapPng(AOptions.Files[0], Out);
  std::printf("pfx-tool: %s, %dx%d noise%s%s\n", AOptions.Files[0].c_str(), N * K, N * K,
              AOptions.Seamless ? ", seamless" : "", AOptions.Tile ? ", tiled 2 x 2" : "");
}

}  // namespace

int main(int argc, char** argv)
{
  if (HelpAsked(argc, argv))
    return PrintUsage(PfxToolUsage);
  try {
    const TPfxToolOptions Options = PfxToolParse(argc, argv);
    // Checked before any drawing, so a bad output folder is reported at once and not after the
    // last frame. The parser has made sure that Files isn't empty.
    if (Options.Command != "list")
      CheckOutputFolder(Options.Files.back());
    // Done before the commands load a collection or create effects.
    RegisterEffectClasses();
    // One command line draws one picture: the noise's gradients seed from the clock otherwise.
    RandSeed = 1;
    TQVRProcTextureNoise::PinClockSeed(1);
    if (Options.Command == "list")
      PfxToolList(Options);
    else if (Options.Command == "render")
      PfxToolRender(Options);
    else if (Options.Command == "tracer")
      PfxToolTracer(Options);
    else
      PfxToolNoise(Options);
  } catch (const EPfxToolUsage& E) {
    return UsageError(PfxToolUsage, E.Message());
  } catch (const Exception& E) {
    std::fprintf(stderr, "pfx-tool: %s\n", E.Message().c_str());
    return ExitRefused;
  } catch (const std::exception& E) {
    // Catches the standard library's own errors, such as those std::filesystem throws while paths
    // are made absolute.
    std::fprintf(stderr, "pfx-tool: %s\n", E.what());
    return ExitRefused;
  }
  return 0;
}
