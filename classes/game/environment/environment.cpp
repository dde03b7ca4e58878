// environment.cpp - the world's time of day, sun and moon.
#include "game/environment/environment.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "game/environment/color_tables.h"
#include "game/environment/date_time_manager.h"
#include "game/environment/environment_files.h"
#include "game/environment/light_sources.h"
#include "game/project/scene/camera_list.h"
#include "game/terrain/height_field.h"
#include "game/terrain/horizon_render.h"
#include "game/terrain/terrain_data.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/core/stream_helpers.h"
#include "qvrbase/effects/lens_flare.h"
#include "qvrbase/scene/camera.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/light_source.h"
#include "qvrbase/scene/material_library.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/scene.h"
#include "qvrbase/scene/scene_buffer.h"
#include "qvrbase/scene/textures.h"
#include "rtl/exceptions.h"
#include "rtl/numbers.h"

namespace {

constexpr Single EnvPi = 3.1415927f;

[[gnu::always_inline]] inline TVector4f EnvLerp(const TVector4f& A, const TVector4f& B, Single AT)
{
  TVector4f Out;
  Vec4Lerp(A, B, Out, AT);
  return Out;
}

// A library material the environment takes its fog from: one with the tag 1.
bool EnvUsable(const TQVRLibMaterial* AMaterial) { return AMaterial && AMaterial->Tag() == 1; }

// AMaterial must not be null; UpdateLighting asks EnvUsable before it calls this. The front face's
// ambient becomes the fog colour towards the sun and the back face's the colour away from it,
// which UpdateFog then mixes by the camera's direction.
TVector4f EnvAmbient(TQVRLibMaterial* AMaterial, bool ABack)
{
  TQVRMaterial* M = AMaterial->Material();
  return (ABack ? M->GetBackProperties() : M->FrontProperties())->Ambient()->Color();
}

}  // namespace

// The managers are built in the member list, so the body can hand them to the children and to each
// other. What it hands out are plain pointers into the unique_ptr members: code that ever replaced
// a manager would have to give the new one to every user named here.
TXEnvironment::TXEnvironment(TComponent* AOwner)
  : TQVRBaseSceneObject(AOwner), FDateTimeManager(std::make_unique<TXDateTimeManager>()),
    FColorTables(std::make_unique<TXColorTableInterface>()), FAir(std::make_unique<TXAir>()),
    FLightSources(std::make_unique<TXLightSourceManager>(Scene())),
    FParticleCubes(std::make_unique<TXParticleCubeManager>())
{
  FDateTimeManager->SetAsGlobal();
  FColorTables->SetDateTimeManager(FDateTimeManager.get());
  FSkyDome = AddNewChild<TXSkyDome>();
  FSkyDome->SetDateTimeManager(FDateTimeManager.get());
  FSkyDome->ColorTableInterface = FColorTables.get();
  FAir->DateTimeManager = FDateTimeManager.get();
  FClouds = AddNewChild<TXCloudsBlock>();
  FClouds->Air = FAir.get();
  FClouds->DateTimeManager = FDateTimeManager.get();
  FClouds->ColorTableInterface = FColorTables.get();
  FParticleCubes->DateTimeManager = FDateTimeManager.get();
  FParticleCubes->Air = FAir.get();
  FMoon = AddNewChild<TQVRTextureLensFlare>();
  FMoon->SetAutoZTest(false);
  FLensFlare = AddNewChild<TQVRLensFlare>();
  FLensFlare->SetVisible(true);
  FTexturedLensFlare = AddNewChild<TQVRTextureLensFlare>();
  FTexturedLensFlare->SetVisible(false);
  FTexturedLensFlare->SetAutoZTest(false);
  IncludeObjectStyle(osDirectDraw);
  Direction()->SetVector(0, 0, -1);
  // This comes last because the reset reaches through the managers, the sky dome and the clouds
  // without testing them for null.
  ResetToDefaults();
}

TXEnvironment::~TXEnvironment()
{
  // The patterns are not owned and may by now serve another environment. Only a link that still
  // points here is cut, since it would otherwise lead to a destroyed object.
  if (FLightPatterns && FLightPatterns->Environment() == this)
    FLightPatterns->SetEnvironment(nullptr);
}

// Puts this object's own settings back and passes the reset on to its parts. The links to the
// light patterns and the horizon renderer stay, and of the remembered file names only the
// description's is cleared.
void TXEnvironment::ResetToDefaults()
{
  SetVisibilityCulling(vcNone);
  EnvVisible = true;
  Active = true;
  LensFlareSunriseHour = 7;
  LensFlareDawnHour = 20;
  LensFlareOrbitRadius = 100;
  MoonSunriseHour = 20;
  MoonDawnHour = 7;
  MoonOrbitRadius = 100;
  FColorTables->Reset();
  FDateTimeManager->Reset();
  FSkyDome->ResetToDefaults();
  FAir->ResetToDefaults();
  FClouds->ResetToDefaults();
  // The scene was first asked for in the constructor and may be a different one by now, so it is
  // handed over again before the lights are reset.
  FLightSources->SetScene(Scene());
  FLightSources->ResetLights();
  FFileName.clear();
  FBackLightLerpFactor = 0;
}

// The old library is released before the new one is taken, and only if it still names this
// environment. Passing the current library again therefore detaches and reattaches it; passing
// null also takes it away from the colour tables.
void TXEnvironment::SetLightPatterns(TXLightPatterns* AValue)
{
  if (FLightPatterns && FLightPatterns->Environment() == this)
    FLightPatterns->SetEnvironment(nullptr);
  FLightPatterns = AValue;
  FColorTables->SetLightPatterns(AValue);
  if (AValue)
    AValue->SetEnvironment(this);
}

bool TXEnvironment::LensFlareTextured() const { return FTexturedLensFlare && FTexturedLensFlare->Visible(); }

// The two sun flares are alternatives: the flags are set as opposites so that one of them shows at
// a time. UpdateLighting moves both, so a switch needs no new placement.
void TXEnvironment::SetLensFlareTextured(bool AValue)
{
  FTexturedLensFlare->SetVisible(AValue);
  FLensFlare->SetVisible(!AValue);
}

void TXEnvironment::RenderFlares(TQVRRenderContextInfo& ARci)
{
  if (!EnvVisible)
    return;
  // The glow is drawn in the flare's own space, so its world matrix is multiplied onto the current
  // one and taken off again afterwards. Without the push and pop the sun's place would also shift
  // the moon drawn after it.
  const auto Draw = [&](TQVRBaseSceneObject* AFlare, const std::function<void()>& AGlow) {
    glPushMatrix();
    glMultMatrixf(&AFlare->GetWorldMatrix()[0].X);
    AGlow();
    glPopMatrix();
  };
  if (FTexturedLensFlare->Visible())
    Draw(FTexturedLensFlare, [&] { FTexturedLensFlare->RenderFlare(ARci); });
  else if (FLensFlare->Visible())
    Draw(FLensFlare, [&] { FLensFlare->RenderFlare(ARci); });
  if (FMoon->Visible())
    Draw(FMoon, [&] { FMoon->RenderFlare(ARci); });
}

// ---- the step and the lighting

bool TXEnvironment::StepsClock() const
{
  return Active && Scene() && Scene()->CurrentBuffer();
}

// The clock moves first, so the air, the patterns and the children all step at the new time. While
// StepsClock is false the children get no step either. Nothing is lit or placed here;
// RenderContent does that through UpdateLighting.
void TXEnvironment::Advance(const TQVRProgressTimes& ATimes)
{
  if (!StepsClock())
    return;
  FDateTimeManager->Advance(ATimes.DeltaTime);
  FAir->Progress();
  if (FLightPatterns)
    FLightPatterns->Advance(ATimes.DeltaTime);
  TQVRBaseSceneObject::Advance(ATimes);
}

void TXEnvironment::RenderContent(TQVRRenderContextInfo& ARci, bool ADrawSelf, bool ADrawChildren)
{
  // The lighting is brought up to date before the children draw, so the flares stand at this
  // frame's places. It depends on Active alone, not on EnvVisible: a hidden environment still
  // lights the scene and sets its fog.
  if (Active && Scene() && Scene()->CurrentBuffer()) {
    Scene()->BeginUpdate();
    try {
      UpdateLighting();
    } catch (...) {
      // BeginUpdate has to be paired on this path too, or the scene would stay in its update state
      // after the exception has passed through.
      Scene()->EndUpdate();
      throw;
    }
    Scene()->EndUpdate();
  }
  if (EnvVisible)
    TQVRBaseSceneObject::RenderContent(ARci, ADrawSelf, ADrawChildren);
}

// Turns a time of day into an angle: the span from rise to set covers the first half turn, the
// rest of the day the second. With rise 25200 (7:00), set 72000 (20:00) and no tilt, 48600 (13:30)
// gives A = 23400 / 46800 = 0.5, so Phi is a quarter turn and the result is about (0, 1, 0, 1),
// the highest point.
TVector4f TXEnvironment::OrbitDirection(Single ATime, Single ARise, Single ASet, Single AAngle, Single AZOffset,
                                        Single* APhase)
{
  Single Offset = 0;
  if (ARise > ASet) {
    // A body that rises later than it sets is up across midnight. Its hours are swapped, which
    // makes Day the time it is down, and half a turn is added so that it stands opposite to a body
    // that is up in that span.
    std::swap(ARise, ASet);
    Offset = EnvPi;
  }
  const Single Day = ASet - ARise;
  Single A = 0;
  // Why the guard: with equal rise and set hours (or a whole day) the phase has no length to run
  // over; the body then stands still at its rise point.
  if (Day > 0 && Day < 86400) {
    // Before the rise the time is counted from the previous day's set and divided by the length of
    // the night. For a moon with rise 20 and set 7 at 1:30 this gives 19800 / 39600 + 1 - 0.0417,
    // about 1.458; the added half turn brings it to 0.458 of a half circle, close to the top.
    if (ATime > ARise)
      A = (ATime - ARise) / Day;
    else
      A = ((86400.0f - (ARise - ATime)) - Day) / (86400.0f - Day) + 1.0f - 0.041666668f;
  }
  if (APhase)
    *APhase = Offset > 0 ? std::fmod(A + 1, 2.0f) : A;   // with the half turn, in units of pi
  const Single Phi = A * EnvPi;
  const Single Tilt = AAngle * EnvPi / 180.0f;
  const Single C = std::cos(Tilt), K = std::sin(Tilt);
  const Single Turned = Phi + Offset, SinTurned = std::sin(Turned);
  // Why the sign test: only then is Phi + 0 the very value Phi (-0 + 0 gives +0).
  const Single SinPhi = Offset == 0 && !std::signbit(Phi) ? SinTurned : std::sin(Phi);
  // The tilt shortens X and Y by its cosine and leans the orbit along Z by its sine. Z uses the
  // angle without the added half turn, so SinPhi and SinTurned differ in sign for a body that is
  // up across midnight.
  return {C * std::cos(Turned), C * SinTurned, K * SinPhi + AZOffset, 1};
}

// Only whole hours take part; the pattern's minutes are left out. With the clock at 8, a target of
// 18 and a factor of 0.3 the result is 8 + 10 * 0.3 = 11. UpdateLighting uses it to choose whether
// the main light follows the sun or the moon.
Word TXEnvironment::GetEffectiveHour() const
{
  const Word Hour = FDateTimeManager->Hour();
  const TXLightPattern* P = FLightPatterns && FLightPatterns->IsBlending() ? FLightPatterns->GetBlendToPattern() : nullptr;
  if (!P)
    return Hour;
  return Word(Round(Extended(Hour) + (Extended(P->Look.DateTimeHour) - Hour) * FLightPatterns->BlendToPatternLerp()));
}

// Rise and set are the same for both points, so only the time of day differs between them. The
// blend runs between the two points in space and not between the two times, so the result lies on
// the straight line joining them.
TVector4f TXEnvironment::GetOrbitPosition(Word ARiseHour, Word ARiseMinute, Word ARiseSecond, Word ASetHour,
                                          Word ASetMinute, Word ASetSecond, Single AZOffset, Single AAngle) const
{
  const Single Rise = Single(ARiseHour) * 3600 + Single(ARiseMinute) * 60 + ARiseSecond;
  const Single Set = Single(ASetHour) * 3600 + Single(ASetMinute) * 60 + ASetSecond;
  const TXDateTimeManager& C = *FDateTimeManager;
  const TVector4f Now =
    MemoOrbit(Single(C.Hour()) * 3600 + Single(C.Minute()) * 60 + C.Second(), Rise, Set, AAngle, AZOffset);
  const TXLightPattern* P = FLightPatterns && FLightPatterns->IsBlending() ? FLightPatterns->GetBlendToPattern() : nullptr;
  if (!P)
    return Now;
  const TXLightPatternLook& L = P->Look;
  const TVector4f Target = MemoOrbit(
    Single(L.DateTimeHour) * 3600 + Single(L.DateTimeMinute) * 60 + Single(L.DateTimeSecond), Rise, Set, AAngle, AZOffset);
  return EnvLerp(Now, Target, FLightPatterns->BlendToPatternLerp());
}

TVector4f TXEnvironment::MemoOrbit(Single ATime, Single ARise, Single ASet, Single AAngle, Single AZOffset) const
{
  // Compared bit by bit: +0 and -0 may give different directions, and so may two not-a-numbers.
  const std::array<Cardinal, 5> Key{std::bit_cast<Cardinal>(ATime), std::bit_cast<Cardinal>(ARise),
                                    std::bit_cast<Cardinal>(ASet), std::bit_cast<Cardinal>(AAngle),
                                    std::bit_cast<Cardinal>(AZOffset)};
  // A slot that was never filled has Valid false, so its default contents cannot answer for a real
  // call.
  for (const TOrbitMemo& M : FOrbits)
    if (M.Valid && M.Key[0] == Key[0] && M.Key[1] == Key[1] && M.Key[2] == Key[2] && M.Key[3] == Key[3] &&
        M.Key[4] == Key[4])
      return M.Direction;
  // The slots are filled in a ring: a miss overwrites the oldest entry, whichever one was read
  // last. Four slots are enough for the sun and the moon at two times each; more orbits asked per
  // step would push each other out and cost only the repeated calculation.
  TOrbitMemo& M = FOrbits[FNextOrbit];
  FNextOrbit = (FNextOrbit + 1) % FOrbits.size();
  M = {true, Key, OrbitDirection(ATime, ARise, ASet, AAngle, AZOffset)};
  return M.Direction;
}

// A light that holds the role overrides the orbit: its world position is used as it stands,
// without hours, tilt or radius. Either way UpdateLighting adds the camera's position for the
// flares.
TVector4f TXEnvironment::RolePoint(TQVRLightSource* ALight, Word ARise, Word ASet, Single AZOffset, Single AAngle,
                                   Single ARadius) const
{
  if (ALight)
    return ALight->GetWorldPosition();
  const TVector4f P = GetOrbitPosition(ARise, 0, 0, ASet, 0, 0, AZOffset, AAngle);
  return {P.X * ARadius, P.Y * ARadius, P.Z * ARadius, P.W * ARadius};
}

// The order matters here. The sun and moon points come first because the flares, the main light
// and the fog all use them; the fog comes last because it reads the sun flare's new position.
void TXEnvironment::UpdateLighting(TQVRSceneBuffer* ABuffer)
{
  TQVRScene* S = Scene();
  TQVRSceneBuffer* Buffer = ABuffer ? ABuffer : S ? S->CurrentBuffer() : nullptr;
  if (!S || !Buffer)
    return;
  using T = TXColorTableInterface;
  const T& Tables = *FColorTables;
  // Why resolved once: every colour and fog value below comes from the same items and factor.
  const T::TResolved At = Tables.Resolve();
  // The scene's current camera goes before the buffer's own. With neither, the origin serves as
  // the eye, so the flares are still placed.
  TQVRCamera* Camera = S->CurrentCamera() ? S->CurrentCamera() : Buffer->Camera();
  const TVector4f Eye = Camera ? Camera->GetWorldPosition() : TVector4f{0, 0, 0, 1};
  // Moving the points along with the eye keeps the sun and moon at the same distance however far
  // the camera travels. W is set to 1 because the result is a position, whatever W the role point
  // carried.
  const auto Plus = [&](const TVector4f& AP) { return TVector4f{AP.X + Eye.X, AP.Y + Eye.Y, AP.Z + Eye.Z, 1}; };

  Buffer->AmbientColor()->SetColor(Tables.Color(T::cfAmbient, At));
  const TVector4f Moon = RolePoint(FLightSources->GetMoonLight(), MoonSunriseHour, MoonDawnHour, MoonZOffset,
                                   MoonAngle, MoonOrbitRadius);
  FMoon->SetWorldPosition(Plus(Moon));
  const TVector4f Sun = RolePoint(FLightSources->GetLensFlareLight(), LensFlareSunriseHour, LensFlareDawnHour,
                                  LensFlareZOffset, LensFlareAngle, LensFlareOrbitRadius);
  FLensFlare->SetWorldPosition(Plus(Sun));
  FTexturedLensFlare->SetWorldPosition(Plus(Sun));

  if (TQVRLightSource* Main = FLightSources->GetMainLight()) {
    const Word Hour = GetEffectiveHour();
    const auto Light = [&](const TVector4f& APoint, const TVector4f& AAmbient, const TVector4f& ADiffuse,
                           const TVector4f& ASpecular) {
      // A main light that is not attached keeps its place and takes only the colours.
      if (FLightSources->Attached)
        Main->SetWorldPosition(APoint);
      Main->Ambient()->SetColor(AAmbient);
      Main->Diffuse()->SetColor(ADiffuse);
      Main->Specular()->SetColor(ASpecular);
    };
    // The set hour itself no longer belongs to the sun: with 7 and 20 the sun lights hours 7 to
    // 19.
    if (LensFlareSunriseHour <= Hour && Hour < LensFlareDawnHour)
      Light(Sun, Tables.Color(T::cfLSAmbient, At), Tables.Color(T::cfLSDiffuse, At), Tables.Color(T::cfLSSpecular, At));
    // This test is written for a night that spans midnight: with 20 and 7 it holds for hours 20 to
    // 23 and 0 to 6. Where both tests hold, the moon's values stay, as they are set second.
    if (Hour >= MoonSunriseHour || Hour < MoonDawnHour)
      Light(Moon, Tables.Color(T::cfMoonAmbient, At), Tables.Color(T::cfMoonDiffuse, At),
            Tables.Color(T::cfMoonSpecular, At));
    // A parallel light takes its direction from its own position, so this has to follow the move
    // made by Light above.
    if (Main->LightStyle() == lsParallel) {
      const TVector4f P = Main->GetWorldPosition();
      Main->SpotDirection()->SetVector4(P.X, P.Y, P.Z, P.W);
    }
  }

  // The sky's own material (tag 1) gives the fog's colours, blended towards the pattern's.
  TQVRLibMaterial* Sky = FSkyDome->SkyLibMaterial();
  TQVRLibMaterial* Blend = FSkyDome->BlendLibMaterial;
  // A blend material counts only with light patterns set, the dome in blend mode and the tag
  // fitting. It then supplies the target side of both fog colours; the four cases below differ in
  // whether the sky, the blend target, both or neither come from a material.
  const bool Blending = FLightPatterns && FSkyDome->BlendMode && EnvUsable(Blend);
  const Single BlendT = FLightPatterns ? FLightPatterns->BlendToPatternLerp() : 0;
  TVector4f Front, Back;
  if (EnvUsable(Sky) && Blending) {
    Front = EnvLerp(EnvAmbient(Sky, false), EnvAmbient(Blend, false), BlendT);
    Back = EnvLerp(EnvAmbient(Sky, true), EnvAmbient(Blend, true), BlendT);
  } else if (EnvUsable(Sky)) {
    Front = Tables.BlendToPatternFogColor(EnvAmbient(Sky, false));
    Back = Tables.BlendToPatternFogBackColor(EnvAmbient(Sky, true));
  } else if (Blending) {
    Front = EnvLerp(Tables.Color(T::cfFog, At, false), EnvAmbient(Blend, false), BlendT);
    Back = EnvLerp(Tables.Color(T::cfFogBack, At, false), EnvAmbient(Blend, true), BlendT);
  } else {
    Front = Tables.Color(T::cfFog, At);
    Back = Tables.Color(T::cfFogBack, At);
  }
  UpdateFog(Buffer, At, Front, Back, FLensFlare->GetWorldPosition());
}

// Sets the fog's mode, range and colour, and leaves the back light factor and the clouds' fog
// colour behind as results. AAt must be the same resolved state that the caller took its colours
// from, or range and colour would belong to different moments.
void TXEnvironment::UpdateFog(TQVRSceneBuffer* ABuffer, const TXColorTableInterface::TResolved& AAt,
                              const TVector4f& AFront, const TVector4f& ABack, const TVector4f& ASunPoint)
{
  using T = TXColorTableInterface;
  TQVRScene* S = Scene();
  const T& Tables = *FColorTables;
  TQVRFogEnvironment* Fog = ABuffer->FogEnvironment();
  Single Start = 0, End = 0;
  Byte Mode = 0;
  if (FHorizonRender && FHorizonRender->Enabled()) {
    Start = Tables.Number(T::nfHFogStart, AAt);
    Integer Size = 0;
    // With fog correction the fog ends at the terrain's longer side instead of the table's
    // distance: a field of 1024 by 512 and a depth factor of 1.5 give 1536. Without a field or its
    // data Size stays 0.
    if (const TXHeightField* Field = FHorizonRender->HeightField())
      if (const TXTerrainData* Data = Field->TerrainData())
        Size = std::max(Data->Width(), Data->Height());
    End = (FHorizonRender->FogCorrecting() ? Single(Size) : Tables.Number(T::nfFogEnd, AAt)) *
          Tables.Number(T::nfFogDepthFactor, AAt);
    Mode = Tables.HFogMode(AAt);
  } else {
    Start = Tables.Number(T::nfFogStart, AAt);
    End = Tables.Number(T::nfFogEnd, AAt) * Tables.Number(T::nfFogDepthFactor, AAt);
    Mode = Tables.FogMode(AAt);
  }
  // The tables deliver a plain byte, so a value beyond the last mode is not cast and the fog keeps
  // the mode it had. An equal mode is not set again.
  if (Mode <= fmExp2 && TFogMode(Mode) != Fog->FogMode())
    Fog->SetFogMode(TFogMode(Mode));

  TQVRCamera* Camera = S->CurrentCamera() ? S->CurrentCamera() : ABuffer->Camera();
  const TVector4f Eye = Camera ? Camera->GetWorldPosition() : TVector4f{0, 0, 0, 1};
  // Only the horizontal direction to the sun counts; its height is dropped here. The view
  // direction below keeps its height until it is normalised, so a steep look up or down pulls the
  // factor towards 0.5.
  TVector4f V{ASunPoint.X - Eye.X, 0, ASunPoint.Z - Eye.Z, 0};
  const Single N = std::sqrt(V.X * V.X + V.Z * V.Z);
  TVector4f E{0, 0, -1, 0};
  if (Camera)
    E = Camera->TargetObject() ? Camera->GetWorldVectorToTarget() : Camera->GetWorldDirection();
  E.W = 0;
  const Single EL = std::sqrt(E.X * E.X + E.Y * E.Y + E.Z * E.Z);
  if (EL > 0)
    E = {E.X / EL, E.Y / EL, E.Z / EL, 0};
  // Why the guard: with the sun straight above the camera there is no side to look towards.
  FBackLightLerpFactor = N > 0 ? (E.X * V.X + E.Z * V.Z + N) / (2 * N) : 0.5f;

  // The factor is 1 looking straight at the sun and 0 looking away from it. With the sun at V =
  // (3, 0, 4), N is 5: a view of (0.6, 0, 0.8) gives (5 + 5) / 10 = 1, the front colour, and a
  // view of (0, 0, -1) gives (-4 + 5) / 10 = 0.1, nearly the back colour.
  TVector4f Color = EnvLerp(ABack, AFront, FBackLightLerpFactor);
  FClouds->FogColor = EnvLerp(Tables.Color(T::cfCloudFogBack, AAt), Tables.Color(T::cfCloudFog, AAt), FBackLightLerpFactor);
  // The cast yields null for a plain camera and for no camera at all, so both keep the fog taken
  // from the tables.
  if (auto* Game = dynamic_cast<TXCamera*>(Camera); Game && Game->DynFogDepth) {
    const Single Q = std::clamp(Game->CalcDynamicFog().Factor, 0.0f, 1.0f);
    // DynFogStart, DynFogEnd and DynFogDensity are multipliers, approached by the share Q. A start
    // of 100 with a multiplier of 0.5 and Q = 0.4 becomes 100 + (50 - 100) * 0.4 = 80.
    Start = Start + (Start * Game->DynFogStart - Start) * Q;
    End = End + (End * Game->DynFogEnd - End) * Q;
    // Start and end move by separate multipliers and can cross, so the end is held at the start or
    // beyond.
    if (Start > End)
      End = Start;
    Color.W = Color.W + (Color.W * Game->DynFogDensity - Color.W) * Q;
  }
  Fog->SetFogStart(Start);
  Fog->SetFogEnd(End);
  Fog->FogColor()->SetColor(Color);
}

// ---- files

bool TXEnvironment::LoadFromFile(const String& AFileName)
{
  // The name is recorded only after the description was accepted, so a refused file leaves the
  // former name in place.
  return ReadFileStream(AFileName, [&](TStream* AStream) {
    if (!LoadFromTextStream(AStream))
      return false;
    FFileName = AFileName;
    return true;
  });
}

// The whole document is checked before the first field is written, which is what lets a refused
// file change nothing. After that the parts load one by one from the files the description names.
bool TXEnvironment::LoadFromTextStream(TStream* AStream)
{
  TQVRParserEx Document;
  const TQVRParserStruct* S = Document.LoadFirstSection(AStream);
  if (!S || !XEnvironmentDocumentPasses(efDescription, Document, "environment description"))
    return false;
  // A missing key sets the default and does not keep the present value. The Z offsets and the
  // angles have no key in this format and stay as they are; the stream record carries them.
  EnvVisible = S->GetBoolValue("visible", true);
  Active = S->GetBoolValue("active", true);
  LensFlareSunriseHour = Word(S->GetIntValue("lensflaresunrisehour", 7));
  LensFlareDawnHour = Word(S->GetIntValue("lensflaredawnhour", 20));
  LensFlareOrbitRadius = S->GetFloatValue("lensflareorbitradius", 100);
  MoonSunriseHour = Word(S->GetIntValue("moonsunrisehour", 20));
  MoonDawnHour = Word(S->GetIntValue("moondawnhour", 7));
  MoonOrbitRadius = S->GetFloatValue("moonorbitradius", 100);
  const auto Name = [&](const char* AKey) { return S->GetStringValue(AKey, String()); };
  // An empty or refused name skips these loaders, so their part keeps what it has. The sky dome,
  // the air, the clouds and the particle cubes are handed their names as read, empty ones
  // included.
  const auto Allowed = [](const String& AName) { return !AName.empty() && XEnvironmentContentNameAllowed(AName); };
  if (const String N = Name("datetimemanager.loadfromfile"); Allowed(N))
    FDateTimeManager->LoadFromFile(N);
  if (const String N = Name("colortableinterface.loadfromfile"); Allowed(N))
    FColorTables->LoadFromFile(N);
  FSkyDome->LoadFromFile(Name("skydome.loadfromfile"));
  FAir->LoadFromFile(Name("air.loadfromfile"));
  FClouds->LoadFromFile(Name("cloudsblock.loadfromfile"));
  if (const String N = Name("lensflare.loadfromfile"); !N.empty())
    LoadLensFlareFromFile(N);
  if (const String N = Name("moon.loadfromfile"); !N.empty())
    LoadMoonFromFile(N);
  if (const String N = Name("lightsourcemanager.loadfromfile"); Allowed(N))
    FLightSources->LoadFromFile(N);
  FParticleCubes->LoadFromFile(Name("particlecubemanager.loadfromfile"));
  if (const String N = Name("particlecubemanager.materiallibraryinterface.loadfromfile"); Allowed(N))
    FParticleCubes->MaterialLibraryInterface()->LoadFromFile(N);
  // Set after the flare files have loaded, so the description has the last word on which of the
  // two sun flares shows.
  SetLensFlareTextured(S->GetBoolValue("lensflaretextured", false));
  return true;
}

bool TXEnvironment::SaveToFile(const String& AFileName) const
{
  return XEnvironmentSaveText(AFileName, [this](TStream* S) { SaveToTextStream(S); });
}

// Writes the environment's own settings and, for its parts, just the names of their files. Changes
// made to the clock, the sky or the clouds are not in the result and have to be saved to the
// parts' own files.
void TXEnvironment::SaveToTextStream(TStream* AStream) const
{
  if (!AStream)
    return;
  TQVRParserEx Document;
  TQVRParserStruct* S = Document.AddSection();
  S->SetBoolValue("visible", EnvVisible);
  S->SetBoolValue("active", Active);
  S->SetIntValue("lensflaresunrisehour", LensFlareSunriseHour);
  S->SetIntValue("lensflaredawnhour", LensFlareDawnHour);
  S->SetFloatValue("lensflareorbitradius", LensFlareOrbitRadius);
  S->SetIntValue("moonsunrisehour", MoonSunriseHour);
  S->SetIntValue("moondawnhour", MoonDawnHour);
  S->SetFloatValue("moonorbitradius", MoonOrbitRadius);
  S->SetBoolValue("lensflaretextured", LensFlareTextured());
  S->SetBoolValue("active", Active);
  S->SetValue("datetimemanager.loadfromfile", FDateTimeManager->FileName());
  S->SetValue("colortableinterface.loadfromfile", FColorTables->FileName());
  S->SetValue("skydome.loadfromfile", FSkyDome->FileName());
  S->SetValue("air.loadfromfile", FAir->FileName());
  S->SetValue("cloudsblock.loadfromfile", FClouds->FileName());
  S->SetValue("lensflare.loadfromfile", FLensFlareFileName);
  S->SetValue("moon.loadfromfile", FMoonFileName);
  S->SetValue("lightsourcemanager.loadfromfile", FLightSources->FileName());
  S->SetValue("ParticleCubeManager.loadfromfile", FParticleCubes->FileName());
  S->SetValue("ParticleCubeManager.MaterialLibraryInterface.loadfromfile",
              FParticleCubes->MaterialLibraryInterface()->FileName());
  Document.SaveToStream(AStream);
}

// Null or incomplete data changes nothing, so the two flares are replaced together. The file name
// goes with them, as it tells which file the flares now on show came from.
void TXEnvironment::ApplyLensFlareData(const TXLensFlareData* AData)
{
  if (!AData || !AData->Complete())
    return;
  FLensFlare->Assign(AData->LensFlare());
  FTexturedLensFlare->Assign(AData->TexturedLensFlare());
  FLensFlareFileName = AData->FileName();
}

// The record has no keys, so the reads must follow SaveToStream step for step in order and width.
// The plain fields take 34 bytes: two flags, then 16 each for the sun and the moon. A failure part
// way leaves the fields read so far with their new values.
void TXEnvironment::LoadFromStream(TStream* AStream)
{
  if (!AStream)
    return;
  if (Scene())
    Scene()->BeginUpdate();
  try {
    EnvVisible = AStream->ReadByte() != 0;
    Active = AStream->ReadByte() != 0;
    LensFlareSunriseHour = AStream->ReadWord();
    LensFlareDawnHour = AStream->ReadWord();
    LensFlareOrbitRadius = AStream->ReadSingle();
    LensFlareZOffset = AStream->ReadSingle();
    LensFlareAngle = AStream->ReadSingle();
    MoonSunriseHour = AStream->ReadWord();
    MoonDawnHour = AStream->ReadWord();
    MoonOrbitRadius = AStream->ReadSingle();
    MoonZOffset = AStream->ReadSingle();
    MoonAngle = AStream->ReadSingle();
    FDateTimeManager->LoadFromStream(AStream);
    FSkyDome->ReadFromStream(AStream);
    FAir->ReadFromStream(AStream);
    FClouds->ReadFromStream(AStream);
    ReadLensFlareFromStream(AStream);
    ReadMoonFromStream(AStream);
    FLightSources->LoadFromStream(AStream);
    // The flares were already restored from their record above. A remembered file is loaded on top
    // of that; with an empty name the record's flares remain.
    FLensFlareFileName = ReadStreamString(AStream);
    if (!FLensFlareFileName.empty())
      LoadLensFlareFromFile(FLensFlareFileName);
  } catch (...) {
    // The scene may be null, and an update that was begun must end here as well before the
    // exception goes on.
    if (Scene())
      Scene()->EndUpdate();
    throw;
  }
  if (Scene())
    Scene()->EndUpdate();
}

// The counterpart of LoadFromStream: a field added or moved here must be added or moved there at
// the same place, or everything after it is misread.
void TXEnvironment::SaveToStream(TStream* AStream) const
{
  if (!AStream)
    return;
  AStream->WriteByte(EnvVisible ? 1 : 0);
  AStream->WriteByte(Active ? 1 : 0);
  AStream->WriteWord(LensFlareSunriseHour);
  AStream->WriteWord(LensFlareDawnHour);
  AStream->WriteSingle(LensFlareOrbitRadius);
  AStream->WriteSingle(LensFlareZOffset);
  AStream->WriteSingle(LensFlareAngle);
  AStream->WriteWord(MoonSunriseHour);
  AStream->WriteWord(MoonDawnHour);
  AStream->WriteSingle(MoonOrbitRadius);
  AStream->WriteSingle(MoonZOffset);
  AStream->WriteSingle(MoonAngle);
  FDateTimeManager->SaveToStream(AStream);
  FSkyDome->WriteToStream(AStream);
  FAir->WriteToStream(AStream);
  FClouds->WriteToStream(AStream);
  WriteLensFlareToStream(AStream);
  WriteMoonToStream(AStream);
  FLightSources->SaveToStream(AStream);
  WriteStreamString(AStream, FLensFlareFileName);
}
