// main.cpp - fx-render: one special effect on a box over a flat ground, rendered frame by frame off
// screen; the last frame is written as PNG and the particle (or point) count printed per frame.
//   fx-render fountain|fire|lightning|perlin [--frames N] [--dt S] [--seed K] [--set NAME=VALUE ...]
//             [--size WxH] OUT.png
//   fx-render perlin --texture [--set NAME=VALUE ...] OUT.png
// --set changes a setting by its file key (the effect's, or for fire and perlin the manager's;
// "MaxPoints" for lightning); vectors and colours take their components separated by commas.
// --texture writes the Perlin manager's generated sprite texture itself. Run where data/effects/ is (the
// top of the source tree or a game folder), the fountain takes its sprites from the sample material
// library there ("spark", or the LibMaterialName set); content names resolve against the current folder.
// Exit status 0 on success, 1 with a message for bad input or when no GL context can be made.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "qvrbase/core/parser.h"
#include "qvrbase/effects/fire_fx.h"
#include "qvrbase/effects/fountain_fx.h"
#include "qvrbase/effects/perlin_pfx.h"
#include "qvrbase/effects/thor_fx.h"
#include "qvrbase/scene/bitmap32.h"
#include "platform/paths.h"
#include "qvrbase/scene/camera.h"
#include "qvrbase/scene/material_library.h"
#include "qvrbase/scene/memory_viewer.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/particle_source.h"
#include "qvrbase/scene/scene.h"
#include "qvrbase/scene/scene_buffer.h"
#include "qvrbase/scene/scene_objects.h"
#include "qvrbase/scene/textures.h"
#include "rtl/exceptions.h"
#include "rtl/format.h"
#include "rtl/random.h"
#include "platform/usage.h"
#include "rtl/strings.h"
#include "qvrbase/scene/png_writer.h"
#include "tools/fx-render/fx_box.h"

namespace {

// Renders one effect off screen for a number of fixed time steps and saves the last frame, or
// saves just the Perlin sprite texture. FxRenderParse fills the options, TFxRenderScene builds the
// stage and the chosen effect from them, and Run steps and draws it. Settings from the command
// line pass through FxRenderApply, which writes them into the effect's own saved form, loads that
// and checks what reads back. The random seed is set before the scene exists, and the picture is
// captured while the scene is still alive.
const char* const FxRenderUsage =
    "usage: fx-render fountain|fire|lightning|perlin [--frames N] [--dt S] [--seed K] [--set NAME=VALUE ...]\n"
    "                 [--size WxH] OUT.png\n"
    "       fx-render perlin --texture [--set NAME=VALUE ...] OUT.png\n";

// A malformed command line: the usage goes with the message.
class EFxRenderUsage : public Exception { public: using Exception::Exception; };

// Kind and Out start empty, and the parser uses that to tell which positional argument comes next.
// Sets keeps the order given, repeated names included.
struct TFxRenderOptions
{
  String Kind;
  String Out;
  Integer Frames = 30;
  Double Dt = 1.0 / 30;
  LongInt Seed = 1;
  Integer Width = 320, Height = 240;
  bool Texture = false;
  std::vector<std::pair<String, String>> Sets;
};

// Succeeds only if the whole text is one number in range for T: "12x", "+5", " 5", an empty text
// and an overflowing value all fail. On failure AValue may already have been written, as with
// "12x", so callers must test the result.
template <class T>
bool FxRenderNumber(std::string_view AText, T& AValue)
{
  const auto [Ptr, Error] = std::from_chars(AText.data(), AText.data() + AText.size(), AValue);
  return Error == std::errc() && Ptr == AText.data() + AText.size();
}

// Throws Exception with the reason for a command line it does not take.
TFxRenderOptions FxRenderParse(int argc, char** argv)
{
  TFxRenderOptions O;
  // Moves the caller's index on by reference, so the loop skips the value. Whatever follows is
  // taken, even with a leading dash, which is how "--seed -5" works.
  const auto Value = [&](int& I) -> std::string_view {
    if (I + 1 >= argc)
      throw EFxRenderUsage(String(argv[I]) + " needs a value");
    return argv[++I];
  };
  for (int I = 1; I < argc; ++I) {
    const String Arg = argv[I];
    if (Arg == "--frames") {
      if (!FxRenderNumber(Value(I), O.Frames) || O.Frames < 1 || O.Frames > 100000)
        throw EFxRenderUsage("--frames needs a whole number from 1 to 100000");
    } else if (Arg == "--dt") {
      Extended Dt = 0;
      // The range is tested as a negated "inside", so a NaN, for which each comparison is false,
      // is refused too.
      if (!TryTextToFloat(Value(I), Dt) || !(Dt > 0 && Dt <= 10))
        throw EFxRenderUsage("--dt needs seconds above 0 and at most 10");
      O.Dt = Double(Dt);
    } else if (Arg == "--seed") {
      if (!FxRenderNumber(Value(I), O.Seed))
        throw EFxRenderUsage("--seed needs a whole number");
    } else if (Arg == "--size") {
      const String Size(Value(I));
      const size_t X = Size.find('x');
      // Splits at the first x, so "320x240" gives 320 and 240, and "320x240x2" fails because the
      // second part is not wholly a number. The npos test must come first, since X + 1 would wrap
      // to 0.
      if (X == String::npos || !FxRenderNumber(std::string_view(Size).substr(0, X), O.Width) ||
          !FxRenderNumber(std::string_view(Size).substr(X + 1), O.Height) || O.Width < 8 || O.Height < 8 ||
          O.Width > 4096 || O.Height > 4096)
        throw EFxRenderUsage("--size needs WxH, each from 8 to 4096");
    } else if (Arg == "--set") {
      const String Set(Value(I));
      const size_t Eq = Set.find('=');
      // Only the first '=' separates, so a value may contain more of them and may be empty; a name
      // may not be empty.
      if (Eq == String::npos || Eq == 0)
        throw EFxRenderUsage("--set needs NAME=VALUE, not \"" + Set + "\"");
      O.Sets.emplace_back(Set.substr(0, Eq), Set.substr(Eq + 1));
    } else if (Arg == "--texture") {
      O.Texture = true;
    } else if (Arg.size() > 1 && Arg[0] == '-') {
      throw EFxRenderUsage("unknown option " + Arg);
    } else if (O.Kind.empty()) {
      O.Kind = Arg;
    } else if (O.Out.empty()) {
      O.Out = Arg;
    } else {
      throw EFxRenderUsage("more than one output file");
    }
  }
  // These checks wait for the end of the loop because options may stand anywhere; "--texture" may
  // come before "perlin".
  if (O.Kind.empty())
    throw EFxRenderUsage("the kind of effect is missing");
  if (O.Kind != "fountain" && O.Kind != "fire" && O.Kind != "lightning" && O.Kind != "perlin")
    throw EFxRenderUsage("unknown kind \"" + O.Kind + "\": fountain, fire, lightning or perlin");
  if (O.Texture && O.Kind != "perlin")
    throw EFxRenderUsage("--texture is for perlin only");
  if (O.Out.empty())
    throw EFxRenderUsage("the output file is missing");
  return O;
}

// The same value as text, as a Boolean or as a number.
bool FxRenderSameValue(const String& AGiven, const String& AStored)
{
  // Goes from strict to loose: equal text apart from case, then two Booleans, then two numbers. A
  // pair that fits none of these counts as different.
  if (SameText(AGiven, AStored))
    return true;
  bool P = false, Q = false;
  if (TQVRDC_Boolean::TextToValue(AGiven, P) && TQVRDC_Boolean::TextToValue(AStored, Q))
    return P == Q;
  Extended A = 0, B = 0;
  if (!TryTextToFloat(AGiven, A) || !TryTextToFloat(AStored, B))
    return false;
  // The tolerance is 1e-6 up to magnitude 1 and relative above it, so 1000 allows 0.001. This lets
  // 0.1 match its single precision form. A == B comes first because the difference of two equal
  // infinities is NaN.
  return A == B || std::fabs(Double(A - B)) <= 1e-6 * std::max(1.0, std::fabs(Double(A)));
}

// Does what the settings ask of a struct that ASave fills and ALoad reads: the current keys are
// saved, each setting replaces its key (its components for a key with children), the result is
// loaded and saved again, and each setting must read back as given. Throws Exception otherwise.
template <class TSave, class TLoad>
void FxRenderApply(const std::vector<std::pair<String, String>>& ASets, TSave ASave, TLoad ALoad)
{
  if (ASets.empty())
    return;
  TQVRParserEx Doc;
  TQVRParserStruct* S = Doc.AddSection(nullptr);
  ASave(S);
  for (const auto& [Name, Value] : ASets) {
    TQVRParserStruct* Key = S->FindKey(Name);
    if (!Key)
      throw Exception("unknown property \"" + Name + "\"");
    // A key with children, such as a vector or colour, must get all its components at once; a
    // partial list is refused instead of being mixed with the saved values.
    if (Key->Count() > 0) {
      // Starts with one empty part and opens another at each comma, so "1,,2" makes three parts
      // and the count test sees the gap. The void cast gives both arms of the conditional the same
      // type.
      std::vector<String> Parts = {String()};
      for (char C : Value)
        C == ',' ? Parts.push_back(String()) : void(Parts.back() += C);
      if (Integer(Parts.size()) != Key->Count())
        throw Exception(Format("%s needs %d components separated by commas", Name, Key->Count()));
      for (int I = 0; I < Key->Count(); ++I)
        Key->Items(I)->SetValue(Parts[size_t(I)]);
    } else {
      Key->SetValue(Value);
    }
  }
  // Loads the whole struct, not just the changed keys, so settings that were not named go back in
  // with the values saved above.
  ALoad(S);
  // Reads back into a second document: S still holds the text that was given, so comparing S with
  // itself would prove nothing.
  TQVRParserEx Back;
  TQVRParserStruct* B = Back.AddSection(nullptr);
  ASave(B);
  // Compares with what S holds now, so a name given twice is checked against its last value.
  for (const auto& [Name, Value] : ASets) {
    const TQVRParserStruct* Given = S->FindKey(Name);
    const TQVRParserStruct* Read = B->FindKey(Name);
    // A key that is missing after the reload, or has another number of components, counts as a
    // value that was not taken.
    bool Same = Read && Read->Count() == Given->Count();
    const auto Compare = [](const TQVRParserStruct* A, const TQVRParserStruct* R) {
      return FxRenderSameValue(A->Value(), R->Value());
    };
    if (Same && Given->Count() == 0)
      Same = Compare(Given, Read);
    for (int I = 0; Same && I < Given->Count(); ++I)
      Same = Compare(Given->Items(I), Read->Items(I));
    if (!Same)
      throw Exception("the value \"" + Value + "\" of " + Name + " does not parse");
  }
}

// The kind's scene: its renderer, manager and effect on the box; the camera framing it.
struct TFxRenderScene
{
  // Each branch sets its own defaults before FxRenderApply, so that --set wins over them. The
  // camera comes last because the branches choose Eye and Look.
  TFxRenderScene(const TFxRenderOptions& AOptions) : Options(AOptions)
  {
    Viewer.SetWidth(Options.Width);
    Viewer.SetHeight(Options.Height);
    Viewer.Buffer()->SetBackgroundColor(0x302018);
    Box = Scene.ObjectRoot()->AddNewChild<TFxRenderBox>();
    // The box has its origin on its top face and the ground one unit below, so at height 1 the top
    // lies at y = 1 and the ground at y = 0.
    Box->Position()->SetPoint(0, 1, 0);
    // The view for fire and lightning; the fountain and perlin branches replace it with one from
    // farther away.
    TVector3f Eye{0, 2.5f, 7}, Look{0, 1.5f, 0};
    const String& K = Options.Kind;
    if (K == "fountain") {
      auto* R = Scene.ObjectRoot()->AddNewChild<TQVRFountainFXRenderer>();
      Fountain.SetRenderer(R);
      TQVRBFountainFX* Spray = FindOrCreateFountainFX(Box, "");
      Spray->SetManager(&Fountain);
      // Without the library in the current folder the fountain still runs, with no material
      // library set.
      if (std::filesystem::is_regular_file("data/effects/effects.mli")) {
        // The program folder and path access are set before the load, which uses a path relative
        // to that folder.
        SetNativeProgramFolder(std::filesystem::current_path().string());
        SetDefaultPathAccess(paConfined);
        Materials.LoadFromFile(".\\data\\effects\\effects.mli");
        Fountain.SetMaterialLibrary(&Materials);
        // Set before FxRenderApply, so a LibMaterialName from --set replaces it.
        Spray->SetLibMaterialName("spark");
        std::printf("fx-render: sprites from data/effects/effects.mli\n");
      }
      FxRenderApply(Options.Sets, [&](TQVRParserStruct* S) { FindFountainFX(Box, "")->SaveToParser(S); },
                    [&](TQVRParserStruct* S) { FindFountainFX(Box, "")->LoadFromParser(S); });
      Eye = {0, 18, 60}, Look = {0, 12, 0};
    } else if (K == "fire") {
      auto* R = Scene.ObjectRoot()->AddNewChild<TQVRFireFXRenderer>();
      Fire.SetRenderer(R);
      Fire.FireRadius = 0.3f;
      Fire.ParticleSize = 0.5f;
      Fire.ParticleLife = 2;
      FindOrCreateFireFX(Box, "")->SetManager(&Fire);
      FxRenderApply(Options.Sets, [&](TQVRParserStruct* S) { Fire.SaveToParserStruct(S); },
                    [&](TQVRParserStruct* S) { Fire.LoadFromParserStruct(S); });
    } else if (K == "lightning") {
      auto* R = Scene.ObjectRoot()->AddNewChild<TQVRThorFXRenderer>();
      Thor.SetRenderer(R);
      TQVRBThorFX* Bolt = FindOrCreateThorFX(Box, "");
      Bolt->SetManager(&Thor);
      Bolt->Target()->SetPoint(2.5f, 2, -1);
      // Effect and manager save into the same struct and load from it, so one --set list reaches
      // the keys of both.
      FxRenderApply(
          Options.Sets,
          [&](TQVRParserStruct* S) {
            Bolt->SaveToParser(S);
            Thor.SaveToParserStruct(S);
          },
          [&](TQVRParserStruct* S) {
            Bolt->LoadFromParser(S);
            Thor.LoadFromParserStruct(S);
          });
    } else {
      BuildPerlin();
      FxRenderApply(Options.Sets, [&](TQVRParserStruct* S) { Perlin.SaveToParserStruct(S); },
                    [&](TQVRParserStruct* S) {
                      // S was filled before this runs, so the clear does not touch what was saved.
                      // The stages are emptied and the two colours put back to the values
                      // BuildPerlin uses, so the load starts from a known state; keep these
                      // colours in step with BuildPerlin.
                      Perlin.LifeColors()->Clear();
    Perlin.ColorInner()->SetColor({0.9f, 0.9f, 0.9f, 0.8f});
    Perlin.ColorOuter()->SetColor({0.7f, 0.7f, 0.7f, 0});
                      Perlin.LoadFromParserStruct(S);
                    });
      Eye = {0, 3, 9}, Look = {0, 2.5f, 0};
    }
    // An empty object that draws nothing and serves as the point the camera looks at.
    auto* Target = Scene.ObjectRoot()->AddNewChild<TQVRBaseSceneObject>();
    Target->Position()->SetPoint(Look.X, Look.Y, Look.Z);
    Camera = Scene.CameraRoot()->AddNewChild<TQVRCamera>();
    Camera->Position()->SetPoint(Eye.X, Eye.Y, Eye.Z);
    // Grows in step with the width: 50 at 320 pixels, 100 at 640. The height plays no part.
    Camera->SetFocalLength(50 * Single(Options.Width) / 320);
    Camera->SetTargetObject(Target);
    Camera->SetDepthOfView(500);
    Viewer.SetCamera(Camera);
  }
  // Unlinks the managers while both ends still exist. The managers are declared after Scene and so
  // are destroyed before it, while the renderers belong to the scene's tree and would be left
  // pointing at dead managers. All four are cleared, whichever kind was built.
  ~TFxRenderScene()
  {
    Fountain.SetRenderer(nullptr);
    Fire.SetRenderer(nullptr);
    Thor.SetRenderer(nullptr);
    Perlin.SetRenderer(nullptr);
  }

  // Grey puffs rising from the box, growing and fading.
  void BuildPerlin()
  {
    auto* R = Scene.ObjectRoot()->AddNewChild<TQVRParticleFXRenderer>();
    Perlin.SetRenderer(R);
    Perlin.SetParticleSize(0.6f);
    Perlin.SetBlendingMode(bmTransparency);
    Perlin.LifeColors()->Clear();
    Perlin.ColorInner()->SetColor({0.9f, 0.9f, 0.9f, 0.8f});
    Perlin.ColorOuter()->SetColor({0.7f, 0.7f, 0.7f, 0});
    // Listed by rising life time. With particle size 0.6 the scales 1, 2 and 3 mean 0.6, 1.2 and
    // 1.8 units, while the inner alpha falls from 0.7 through 0.4 to 0, so a puff is invisible by
    // its last stage.
    const struct { Single Life, Size; TVector4f Inner; } Stages[] = {
        {0.3f, 1, {0.8f, 0.8f, 0.8f, 0.7f}}, {1.5f, 2, {0.6f, 0.6f, 0.65f, 0.4f}}, {3, 3, {0.4f, 0.4f, 0.45f, 0}}};
    for (const auto& S : Stages) {
      TPFXLifeColor* Stage = Perlin.LifeColors()->Add();
      Stage->SetLifeTime(S.Life);
      Stage->SetSizeScale(S.Size);
      Stage->ColorInner()->SetColor(S.Inner);
    }
    TQVRSourcePFXEffect* Source = FindOrCreateSourcePFXEffect(Box, "smoke");
    Source->SetManager(&Perlin);
    // One particle each 0.05 s asks for twenty a second, which is the length of a run with the
    // default 30 frames.
    Source->SetParticleInterval(0.05f);
    TQVRCoordinates Up(nullptr, {0.3f, 1.2f, 0, 0}, csVector);
    Source->SetInitialVelocity(&Up);
    Source->SetVelocityDispersion(0.3f);
    Source->SetPositionDispersion(0.2f);
  }

  // The fountain counts on its effect, the others on their manager. Effect(0) is the one the
  // constructor attached, so this branch holds only for a fountain scene.
  Integer Count() const
  {
    const String& K = Options.Kind;
    if (K == "fountain")
      return Fountain.Effect(0)->NbParticles();
    if (K == "fire")
      return Fire.ParticleCount();
    if (K == "lightning")
      return Thor.PointCount();
    return Perlin.ParticleCount();
  }
  const char* CountName() const { return Options.Kind == "lightning" ? "points" : "particles"; }

  void Run()
  {
    for (Integer Frame = 1; Frame <= Options.Frames; ++Frame) {
      // Frames count from 1 and time is a product, not a running sum, so rounding does not build
      // up: with the defaults frame 30 is at 1 second.
      const TQVRProgressTimes Times{Options.Dt, Frame * Options.Dt};
      // The scene objects and the managers move inside one update block, so the frame is drawn
      // once, by Render below, with both at the same time.
      Scene.BeginUpdate();
      Scene.Advance(Times.DeltaTime, Times.NewTime);
      // No timer component drives the managers, so each is stepped by hand here. Those of the
      // other kinds step too, but have no effect attached. The casts give the list one common
      // element type.
      for (TQVRCadenceAbleComponent* M : {static_cast<TQVRCadenceAbleComponent*>(&Fountain),
                                          static_cast<TQVRCadenceAbleComponent*>(&Fire),
                                          static_cast<TQVRCadenceAbleComponent*>(&Thor),
                                          static_cast<TQVRCadenceAbleComponent*>(&Perlin)})
        M->Advance(Times);
      Scene.EndUpdate();
      Viewer.Render();
      std::printf("frame %d: %d %s\n", Frame, Count(), CountName());
    }
    // Without a GL context the loop would still print its counts, so the number of frames really
    // drawn is compared with the number asked for before main captures a picture.
    if (Viewer.Buffer()->FrameCount() != Options.Frames)
      throw Exception("the scene did not render: no GL context");
  }

  // A reference, not a copy: the options must outlive the scene, as they do in main.
  const TFxRenderOptions& Options;
  // Keep Scene and Viewer ahead of the managers: members are destroyed in reverse order, so the
  // managers go first and the scene with its renderers last.
  TQVRScene Scene{nullptr};
  TQVRMemoryViewer Viewer{nullptr};
  TQVRFountainFXManager Fountain{nullptr};
  TQVRFireFXManager Fire{nullptr};
  TQVRThorFXManager Thor{nullptr};
  TQVRPerlinPFXManager Perlin{nullptr};
  TQVRMaterialLibrary Materials{nullptr};
  // Box and Camera point into the scene's tree, which owns them; they are not to be deleted here.
  TFxRenderBox* Box = nullptr;
  TQVRCamera* Camera = nullptr;
};

// Needs no stage, viewer or frames: the manager alone prepares the image. The settings go in
// first, since PrepareImage works from the manager's state at that moment.
void FxRenderTexture(const TFxRenderOptions& AOptions)
{
  TQVRPerlinPFXManager Perlin(nullptr);
  FxRenderApply(AOptions.Sets, [&](TQVRParserStruct* S) { Perlin.SaveToParserStruct(S); },
                [&](TQVRParserStruct* S) {
                  // The same reset as in TFxRenderScene, with the same two colours, though here
                  // the manager starts from its own defaults and not from BuildPerlin's stages.
                  Perlin.LifeColors()->Clear();
    Perlin.ColorInner()->SetColor({0.9f, 0.9f, 0.9f, 0.8f});
    Perlin.ColorOuter()->SetColor({0.7f, 0.7f, 0.7f, 0});
                  Perlin.LoadFromParserStruct(S);
                });
  TQVRBitmap32 Bitmap;
  TQVRTextureFormat Format = tfRGBA;
  Perlin.PrepareImage(Bitmap, Format);
  WriteBitmapPng(AOptions.Out, Bitmap);
  std::printf("fx-render: %s, the %dx%d sprite texture (%s)\n", AOptions.Out.c_str(), Bitmap.Width(), Bitmap.Height(),
              Perlin.SpritesPerTexture() == sptFour ? "four sprites" : "one sprite");
}

}  // namespace

int main(int argc, char** argv)
{
  if (HelpAsked(argc, argv))
    return PrintUsage(FxRenderUsage);
  try {
    const TFxRenderOptions Options = FxRenderParse(argc, argv);
    // Checked before the rendering, so that an unusable output folder does not cost a long run
    // first.
    CheckOutputFolder(Options.Out);
    RegisterEffectClasses();
    // Set before the scene is built, so that numbers drawn from this generator during construction
    // also repeat for the same --seed.
    RandSeed = Options.Seed;
    if (Options.Texture) {
      FxRenderTexture(Options);
      return 0;
    }
    TFxRenderScene Scene(Options);
    Scene.Run();
    const std::unique_ptr<TQVRBitmap32> Frame = Scene.Viewer.Buffer()->CaptureBitmap32();
    WriteBitmapPng(Options.Out, *Frame);
    std::printf("fx-render: %s, %dx%d, %d frames of %s\n", Options.Out.c_str(), Frame->Width(), Frame->Height(),
                Options.Frames, Options.Kind.c_str());
  } catch (const EFxRenderUsage& E) {
    return UsageError(FxRenderUsage, E.Message());
  } catch (const Exception& E) {
    std::fprintf(stderr, "fx-render: %s\n", E.Message().c_str());
    return ExitRefused;
  } catch (const std::exception& E) {
    std::fprintf(stderr, "fx-render: %s\n", E.what());
    return 1;
  }
  return 0;
}
