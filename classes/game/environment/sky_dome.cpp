// sky_dome.cpp - the sky dome's bands, the star field, their files and records.
#include "game/environment/sky_dome.h"

#include <algorithm>
#include <cmath>

#include "game/environment/color_tables.h"
#include "game/environment/date_time_manager.h"
#include "game/environment/environment_files.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/core/stream_helpers.h"
#include "qvrbase/scene/camera.h"
#include "qvrbase/scene/material_library.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/multitexture.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/scene.h"
#include "qvrbase/scene/scene_buffer.h"
#include "qvrbase/scene/state_cache.h"
#include "qvrbase/scene/textures.h"
#include "rtl/exceptions.h"
#include "rtl/random.h"
#include "rtl/strings.h"

namespace {

// Single precision throughout, to match the OpenGL calls and the angles, which are held in degrees
// in the bands and in radians in the stars.
constexpr Single SkyPi = 3.1415927f;
constexpr Single SkyDegToRad = SkyPi / 180.0f;
// The index of a name is used as the TQVRCameraInvarianceMode value when loading and saving, so
// the order must follow that enum, and the loop in TXSkyDome::LoadFromStream must cover the same
// three entries.
const char* const SkyInvarianceNames[] = {"cimNone", "cimPosition", "cimOrientation"};

TVector4f SkyLerp(const TVector4f& A, const TVector4f& B, Single AT)
{
  return {A.X + (B.X - A.X) * AT, A.Y + (B.Y - A.Y) * AT, A.Z + (B.Z - A.Z) * AT, A.W + (B.W - A.W) * AT};
}

// Takes radians and gives a point on the unit sphere with Y up: elevation 0 lies on the horizon,
// pi/2 is the zenith (0, 1, 0). Size comes later, from the scale in BeginDomeScale.
TVector4f SkyPoint(Single AElevation, Single AAzimuth)
{
  return {std::cos(AElevation) * std::cos(AAzimuth), std::sin(AElevation), std::cos(AElevation) * std::sin(AAzimuth), 1};
}

// The first section of a settings document, nullptr when the stream does not parse.
const TQVRParserStruct* SkyFirstSection(TQVRParserEx& ADocument, TStream* AStream)
{
  return AStream ? ADocument.LoadFirstSection(AStream) : nullptr;
}

}  // namespace

// ---- TXStars

void TXStars::Assign(const TXStars& ASource)
{
  Visible = ASource.Visible;
  Active = ASource.Active;
  Twinkle = ASource.Twinkle;
  Radius = ASource.Radius;
  MaxStarsCount = ASource.MaxStarsCount;
  StartHour = ASource.StartHour;
  EndHour = ASource.EndHour;
  DateTimeManager = ASource.DateTimeManager;
  FFileName = ASource.FFileName;
  // The stars themselves are copied too, so the copy shows the same sky at once instead of filling
  // up star by star.
  FStars = ASource.FStars;
}

// DateTimeManager is left alone, so a reset star field keeps following the same clock.
void TXStars::ResetToDefaults()
{
  Visible = Active = Twinkle = true;
  Radius = 1;
  MaxStarsCount = 1000;
  StartHour = 21;
  EndHour = 7;
  FFileName.clear();
  FStars.clear();
}

// Moves the star count one step per call, so stars come and go gradually over many frames. With
// the defaults 21 and 7, hours 22, 23 and 0 to 6 add a star per call, hours 7 and 8 remove one per
// call, and from 9 to 21 whatever is left is dropped at once. Hour 21 itself still counts as day,
// since the test is strictly greater.
void TXStars::UpdateForHour()
{
  if (!Active || !DateTimeManager)
    return;
  const Integer H = DateTimeManager->Hour();
  if (H > StartHour || H < EndHour)
    AddRandomStars(1);
  else if (H > EndHour + 1 && !FStars.empty())
    FStars.clear();
  else
    RemoveStars(1);
}

// The pointer goes into a vector, so it holds only until stars are next added or removed.
TXStar* TXStars::GetStar(Integer AIndex)
{
  return AIndex >= 0 && AIndex < Count() ? &FStars[size_t(AIndex)] : nullptr;
}

// Gives nullptr once MaxStarsCount is reached. As with GetStar, the result does not survive the
// next change to the list.
TXStar* TXStars::AddStar()
{
  if (Count() >= MaxStarsCount)
    return nullptr;
  FStars.emplace_back();
  return &FStars.back();
}

void TXStars::AddRandomStars(Integer ACount)
{
  // Negative when MaxStarsCount has been lowered below the present count; the loop then adds
  // nothing, and the surplus stars stay until they are removed.
  const Integer N = std::min(ACount, MaxStarsCount - Count());
  for (Integer I = 0; I < N; ++I) {
    TXStar& S = FStars.emplace_back();
    S.Magnitude = Single(Random());
    // Phi is the azimuth over the full circle, Theta the elevation from -pi/2 to pi/2. Stars
    // therefore also fall below the horizon, and because Theta is uniform they crowd towards the
    // poles.
    S.Phi = Single(Random() * 2 * SkyPi);
    S.Theta = Single((Random() - 0.5) * SkyPi);
    // Random(55) gives 0 to 54, so each channel lies between 201/255 (about 0.79) and 1: bright,
    // with a slight tint.
    S.Color.X = (255 - Random(55)) / 255.0f;
    S.Color.Y = (255 - Random(55)) / 255.0f;
    S.Color.Z = (255 - Random(55)) / 255.0f;
    S.Color.W = (255 - Random(55)) / 255.0f;
  }
}

// Takes the oldest stars first, from the front of the list. Asking for more than there are empties
// it.
void TXStars::RemoveStars(Integer ACount)
{
  if (Count() < ACount) {
    FStars.clear();
    return;
  }
  // A negative count is raised to 0, since an iterator before begin() would be undefined
  // behaviour.
  FStars.erase(FStars.begin(), FStars.begin() + std::max(ACount, 0));
}

// Draws the stars as points on a sphere of size Radius, under whatever modelview matrix the caller
// has set; in DrawGeometry that is the dome's scale, so a Radius of 1 puts them on the dome
// itself.
void TXStars::Render()
{
  if (!Visible)
    return;
  glPushAttrib(GL_ENABLE_BIT);
  glEnable(GL_POINT_SMOOTH);
  glEnable(GL_ALPHA_TEST);
  glDisable(GL_LIGHTING);
  // The depth mask is not part of GL_ENABLE_BIT, so glPopAttrib below does not bring it back; the
  // passes in DrawGeometry turn it on again after calling this.
  glDepthMask(GL_FALSE);
  glBegin(GL_POINTS);
  for (const TXStar& S : FStars) {
    // Twinkling leaves out about one star in ten, drawn afresh on every call, so different stars
    // blink from frame to frame.
    if (Twinkle && Random(10) == 0)
      continue;
    const Single C = std::cos(S.Theta);
    glColor4f(S.Color.X, S.Color.Y, S.Color.Z, S.Color.W);
    glVertex3f(std::cos(S.Phi) * C * Radius, std::sin(S.Theta) * Radius, std::sin(S.Phi) * C * Radius);
  }
  glEnd();
  glPopAttrib();
}

bool TXStars::LoadFromFile(const String& AFileName)
{
  return XEnvironmentLoadFile(*this, AFileName, FFileName);
}

bool TXStars::SaveToFile(const String& AFileName) const
{
  return XEnvironmentSaveFile(*this, AFileName);
}

// Reads the settings only, no stars. A key that is absent keeps the present value, and a document
// that does not parse or does not pass changes nothing.
bool TXStars::LoadFromStream(TStream* AStream)
{
  TQVRParserEx Document;
  const TQVRParserStruct* S = SkyFirstSection(Document, AStream);
  if (!S || !XEnvironmentDocumentPasses(efStars, Document, "stars file"))
    return false;
  Visible = S->GetBoolValue("visible", Visible);
  Active = S->GetBoolValue("active", Active);
  Twinkle = S->GetBoolValue("twinkle", Twinkle);
  Radius = S->GetFloatValue("radius", Radius);
  MaxStarsCount = S->GetIntValue("maxstarscount", MaxStarsCount);
  StartHour = S->GetIntValue("starthour", StartHour);
  EndHour = S->GetIntValue("endhour", EndHour);
  return true;
}

// Writes the settings only; the individual stars are stored by WriteToStream alone.
void TXStars::SaveToStream(TStream* AStream) const
{
  if (!AStream)
    return;
  TQVRParserEx Document;
  TQVRParserStruct* S = Document.AddSection();
  S->SetBoolValue("visible", Visible);
  S->SetBoolValue("active", Active);
  S->SetBoolValue("twinkle", Twinkle);
  S->SetFloatValue("radius", Radius);
  S->SetIntValue("maxstarscount", MaxStarsCount);
  S->SetIntValue("starthour", StartHour);
  S->SetIntValue("endhour", EndHour);
  Document.SaveToStream(AStream);
}

// The binary counterpart of WriteToStream. The fields carry no names, so both methods must keep
// the same order and types.
void TXStars::ReadFromStream(TStream* AStream)
{
  if (!AStream)
    return;
  Visible = AStream->ReadByte() != 0;
  Active = AStream->ReadByte() != 0;
  Twinkle = AStream->ReadByte() != 0;
  Radius = AStream->ReadSingle();
  MaxStarsCount = AStream->ReadInteger();
  StartHour = AStream->ReadInteger();
  EndHour = AStream->ReadInteger();
  const Integer N = XEnvironmentReadCount(AStream, StarRecordSize, "star record");
  FStars.clear();
  // Reserves for the stars that will be kept, not for the number the stream announces: with a
  // limit of 1000 and 5000 records, room for 1000. A negative limit reserves nothing.
  FStars.reserve(size_t(std::clamp(MaxStarsCount, 0, N)));
  for (Integer I = 0; I < N; ++I) {
    TXStar S;
    S.Color.X = AStream->ReadSingle();
    S.Color.Y = AStream->ReadSingle();
    S.Color.Z = AStream->ReadSingle();
    S.Color.W = AStream->ReadSingle();
    S.Phi = AStream->ReadSingle();
    S.Theta = AStream->ReadSingle();
    S.Magnitude = AStream->ReadSingle();
    // Records beyond the limit are still read, only not kept, so that the stream stands right
    // behind the star block; TXSkyDome::ReadFromStream goes on to read the material name from
    // there.
    if (Count() < MaxStarsCount)
      FStars.push_back(S);
  }
}

void TXStars::WriteToStream(TStream* AStream) const
{
  if (!AStream)
    return;
  AStream->WriteByte(Visible ? 1 : 0);
  AStream->WriteByte(Active ? 1 : 0);
  AStream->WriteByte(Twinkle ? 1 : 0);
  AStream->WriteSingle(Radius);
  AStream->WriteInteger(MaxStarsCount);
  AStream->WriteInteger(StartHour);
  AStream->WriteInteger(EndHour);
  AStream->WriteInteger(Count());
  // Seven singles per star, in the order in which ReadFromStream takes them; StarRecordSize must
  // change along with this list.
  for (const TXStar& S : FStars)
    for (const Single V : {S.Color.X, S.Color.Y, S.Color.Z, S.Color.W, S.Phi, S.Theta, S.Magnitude})
      AStream->WriteSingle(V);
}

// ---- TXSkyDomeBand

void TXSkyDomeBand::SetStartAngle(Single AValue)
{
  FStartAngle = std::clamp(AValue, -90.0f, 90.0f);
  if (FStartAngle > FStopAngle)
    FStopAngle = FStartAngle;
}

void TXSkyDomeBand::SetStopAngle(Single AValue)
{
  FStopAngle = std::clamp(AValue, -90.0f, 90.0f);
  if (FStopAngle < FStartAngle)
    FStartAngle = FStopAngle;
}

// Geometry divides by both numbers, so neither may reach 0; three slices are the fewest that
// enclose an area.
void TXSkyDomeBand::SetSlices(Integer AValue) { FSlices = std::max(AValue, 3); }
void TXSkyDomeBand::SetStacks(Integer AValue) { FStacks = std::max(AValue, 1); }

// Builds one strip per stack, from the start angle up to the stop angle, on the unit sphere.
// Colour and UV angle run evenly with the elevation, and a band of no height gives no strips. An
// upper band of 0 to 90 degrees with 4 stacks has rings at 0, 22.5, 45, 67.5 and 90; with 16
// slices each quad strip has 34 points, while the untextured cap has 18.
std::vector<TXSkyDomeBand::TStrip> TXSkyDomeBand::Geometry(bool ATextured) const
{
  std::vector<TStrip> Out;
  if (FStartAngle == FStopAngle)
    return Out;
  const Single Step = 2 * SkyPi / Single(FSlices);
  for (Integer I = 0; I < FStacks; ++I) {
    const Single T0 = Single(I) / Single(FStacks), T1 = Single(I + 1) / Single(FStacks);
    const Single E0 = FStartAngle + (FStopAngle - FStartAngle) * T0, E1 = FStartAngle + (FStopAngle - FStartAngle) * T1;
    const TVector4f C0 = SkyLerp(StartColor, StopColor, T0), C1 = SkyLerp(StartColor, StopColor, T1);
    const Single UV0 = StartAngleUV + (StopAngleUV - StartAngleUV) * T0, UV1 = StartAngleUV + (StopAngleUV - StartAngleUV) * T1;
    TStrip& S = Out.emplace_back();
    const auto Add = [&](const TVector4f& APoint, const TVector4f& AColor, Single AU, Single AUV) {
      S.Points.push_back(APoint);
      S.Colors.push_back(AColor);
      // The UV angle becomes T through its sine, mapped from -1..1 to 0..1: 90 gives 1, 180 gives
      // 0.5 and 270 gives 0. The default 256 at the horizon gives about 0.015.
      S.TexCoords.push_back({AU, (std::sin(AUV * SkyDegToRad) + 1) / 2});
    };
    const auto Ring = [&](Single AElevation, const TVector4f& AColor, Single AUV) {
      // Runs to FSlices inclusive: the last point repeats the first position to close the ring,
      // but with U at 1 instead of 0, so a texture does not run backwards across the final slice.
      for (Integer K = 0; K <= FSlices; ++K)
        Add(SkyPoint(AElevation * SkyDegToRad, Single(K) * Step), AColor, Single(K) / Single(FSlices), AUV);
    };
    // A stack that touches a pole becomes a fan around a single point. Textured stacks remain quad
    // strips there, because each slice needs its own U at the pole, which one shared vertex cannot
    // carry.
    if (!ATextured && E0 == -90) {
      S.Fan = true;
      Add({0, -1, 0, 1}, C0, 0, UV0);
      Ring(E1, C1, UV1);
    } else if (!ATextured && E1 == 90) {
      S.Fan = true;
      Add({0, 1, 0, 1}, C1, 0, UV1);
      Ring(E0, C0, UV0);
    } else {
      for (Integer K = 0; K <= FSlices; ++K) {
        const Single U = Single(K) / Single(FSlices);
        Add(SkyPoint(E0 * SkyDegToRad, Single(K) * Step), C0, U, UV0);
        Add(SkyPoint(E1 * SkyDegToRad, Single(K) * Step), C1, U, UV1);
      }
    }
  }
  return Out;
}

// Textured drawing sends no colours, so the current colour holds for the whole band; the blend
// pass in DrawGeometry relies on this. Untextured drawing sends the band's colours, and AAlpha,
// when given, replaces their own alpha.
void TXSkyDomeBand::Draw(bool ATextured, const Single* AAlpha) const
{
  for (const TStrip& S : Geometry(ATextured)) {
    glBegin(S.Fan ? GL_TRIANGLE_FAN : GL_QUAD_STRIP);
    for (size_t I = 0; I < S.Points.size(); ++I) {
      if (ATextured)
        xglTexCoord2f(S.TexCoords[I].S, S.TexCoords[I].T);
      else
        glColor4f(S.Colors[I].X, S.Colors[I].Y, S.Colors[I].Z, AAlpha ? *AAlpha : S.Colors[I].W);
      glVertex3f(S.Points[I].X, S.Points[I].Y, S.Points[I].Z);
    }
    glEnd();
  }
}

void TXSkyDomeBand::Render() const { Draw(false, nullptr); }
void TXSkyDomeBand::RenderWithAlpha(Single AAlpha) const { Draw(false, &AAlpha); }
void TXSkyDomeBand::RenderTextured() const { Draw(true, nullptr); }

// Absent keys keep the present values, and a null node leaves the band untouched, so a settings
// file may leave out a whole band.
bool TXSkyDomeBand::LoadFromParserStruct(const TQVRParserStruct* ANode)
{
  if (!ANode)
    return false;
  SetStartAngle(ANode->GetFloatValue("startangle", FStartAngle));
  // The fallback is read after SetStartAngle has run: if only startangle is given and lies above
  // the old stop angle, the stop angle is the one already pushed up.
  SetStopAngle(ANode->GetFloatValue("stopangle", FStopAngle));
  StartColor = ANode->GetColorValue("startcolor", StartColor);
  StopColor = ANode->GetColorValue("stopcolor", StopColor);
  SetSlices(ANode->GetIntValue("slices", FSlices));
  SetStacks(ANode->GetIntValue("stacks", FStacks));
  StartAngleUV = ANode->GetFloatValue("startangleuv", StartAngleUV);
  StopAngleUV = ANode->GetFloatValue("stopangleuv", StopAngleUV);
  return true;
}

bool TXSkyDomeBand::SaveToParserStruct(TQVRParserStruct* ANode) const
{
  if (!ANode)
    return false;
  ANode->SetFloatValue("startangle", FStartAngle);
  ANode->SetFloatValue("stopangle", FStopAngle);
  ANode->SetColorValue("startcolor", StartColor);
  ANode->SetColorValue("stopcolor", StopColor);
  ANode->SetIntValue("slices", FSlices);
  ANode->SetIntValue("stacks", FStacks);
  ANode->SetFloatValue("startangleuv", StartAngleUV);
  ANode->SetFloatValue("stopangleuv", StopAngleUV);
  return true;
}

// ---- TXSkyDome

TXSkyDome::TXSkyDome(TComponent* AOwner)
  : TQVRCameraInvariantObject(AOwner), FMaterialLibrary(std::make_unique<TQVRMaterialLibrary>(nullptr))
{
  SetInvarianceMode(cimCameraPosition);
  IncludeObjectStyle(osDirectDraw);
  IncludeObjectStyle(osNoVisibilityCulling);
  Material()->SetMaterialLibrary(FMaterialLibrary.get());
}

// The library is a member and is destroyed right after this body, so the material must first let
// go of its entries and then of the library itself.
TXSkyDome::~TXSkyDome()
{
  Material()->ClearLibraryLinks();
  Material()->SetMaterialLibrary(nullptr);
}

// The stars keep their own pointer to the clock, so the two must be set together; UpdateForHour
// does nothing without it.
void TXSkyDome::SetDateTimeManager(TXDateTimeManager* AValue)
{
  FDateTimeManager = AValue;
  Stars.DateTimeManager = AValue;
}

// nullptr, for an empty or unknown name, makes DrawGeometry fall back from the textured pass to
// the band colours.
TQVRLibMaterial* TXSkyDome::SkyLibMaterial() const
{
  if (Material()->LibMaterialName().empty())
    return nullptr;
  return FMaterialLibrary->FindMaterial(Material()->LibMaterialName());
}

const String& TXSkyDome::MaterialName() const { return Material()->LibMaterialName(); }
void TXSkyDome::SetMaterialName(const String& AName) { Material()->SetLibMaterialName(AName); }

// The name is looked up once, here, and not on each draw: a material that enters the library later
// is picked up only by another call.
void TXSkyDome::SetBlendMaterialName(const String& AName)
{
  BlendLibMaterial = AName.empty() ? nullptr : FMaterialLibrary->FindMaterial(AName);
}

// An inactive dome stands still altogether: neither the colours, the stars nor the base object
// advance. With a colour table set, the band colours are overwritten on each call, so colours set
// by hand last only without one.
void TXSkyDome::Advance(const TQVRProgressTimes& ATimes)
{
  if (!Active)
    return;
  if (ColorTableInterface) {
    using T = TXColorTableInterface;
    const T::TResolved At = ColorTableInterface->Resolve();
    // The table's "SkyDomeTop" colour lies where the upper band starts, at the horizon, and fills
    // the lower band below it; its "SkyDomeHorizon" colour is the upper band's end, the zenith.
    const TVector4f Top = ColorTableInterface->Color(T::cfSkyDomeTop, At);
    UpSkyDomeBand.StartColor = Top;
    UpSkyDomeBand.StopColor = ColorTableInterface->Color(T::cfSkyDomeHorizon, At);
    DownSkyDomeBand.StartColor = Top;
    DownSkyDomeBand.StopColor = Top;
  }
  Stars.UpdateForHour();
  TQVRCameraInvariantObject::Advance(ATimes);
}

// Puts a projection of the dome's own on the stack when a focal length or both scene scales are
// set, and reports through APushed whether the caller has to pop it. One scale alone counts as
// none: focal length 0 with scales 2 and 0 leaves the camera's projection in place. The matrix
// mode is modelview again on return.
void TXSkyDome::BeginOwnProjection(TQVRRenderContextInfo& ARci, bool& APushed)
{
  APushed = false;
  TQVRCamera* Camera = Scene() ? Scene()->CurrentCamera() : nullptr;
  if (!Camera || (FocalLength == 0 && (SceneScaleX == 0 || SceneScaleY == 0)))
    return;
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  const bool Scales = SceneScaleX != 0 && SceneScaleY != 0;
  const TQVRViewport Full{0, 0, ARci.ViewPortWidth, ARci.ViewPortHeight};
  // Whatever the dome does not set comes from the camera, so a focal length alone changes the lens
  // and keeps the camera's scales.
  Camera->SetupProjectionWithLens(Full, ARci.ViewPortWidth, ARci.ViewPortHeight, 96,
                                  FocalLength != 0 ? FocalLength : Camera->FocalLength(),
                                  Scales ? SceneScaleX : Camera->SceneScaleX(), Scales ? SceneScaleY : Camera->SceneScaleY());
  glMatrixMode(GL_MODELVIEW);
  APushed = true;
}

// Always pushes a modelview matrix, which the caller pops. The unit dome grows to nine tenths of
// near plane plus depth of view, to stay short of the far end: near 1 and depth 100 give 90.9, and
// a ScaleFactor.Y of 0.8 flattens the height to 72.72. Without a camera the size is 1.
void TXSkyDome::BeginDomeScale()
{
  glPushMatrix();
  TQVRCamera* Camera = Scene() ? Scene()->CurrentCamera() : nullptr;
  const Single S = Camera ? 0.9f * (Camera->NearPlane() + Camera->DepthOfView()) : 1;
  glScalef(S * ScaleFactor.X, S * ScaleFactor.Y, S * ScaleFactor.Z);
}

// Draws a base pass, textured if the sky material is found and coloured otherwise, then at most
// one blend pass over it. FLastPasses records what was drawn and stays empty for a hidden dome.
void TXSkyDome::DrawGeometry(TQVRRenderContextInfo& ARci)
{
  FLastPasses.clear();
  if (!SkyVisible)
    return;
  TQVRStateCache* States = ARci.GLStates;
  TQVRLibMaterial* Sky = SkyLibMaterial();
  const auto EndProjection = [](bool APushed) {
    if (!APushed)
      return;
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
  };
  // Both bands, then the stars, in every pass. The textured passes keep depth test and clip plane 0
  // off through the state cache.
  const auto TexturedPass = [&](TQVRLibMaterial* AMaterial, const std::function<void()>& AColour) {
    bool Pushed = false;
    BeginOwnProjection(ARci, Pushed);
    BeginDomeScale();
    // The previous states are remembered so that only those that were on are switched back on;
    // without a state cache, neither is touched.
    const bool Depth = States && States->StateEnabled(glsDepthTest);
    const bool Clip = States && States->StateEnabled(glsClipPlane0);
    if (States) {
      States->DisableState(glsDepthTest);
      States->DisableState(glsClipPlane0);
    }
    glDepthMask(GL_FALSE);
    AMaterial->Apply(ARci);
    // Runs after Apply and before the bands, so that its colour is the last one set when they are
    // drawn.
    if (AColour)
      AColour();
    UpSkyDomeBand.RenderTextured();
    DownSkyDomeBand.RenderTextured();
    AMaterial->Revert(ARci);
    // Drawn after Revert, so the sky material is no longer applied to the points.
    Stars.Render();
    glDepthMask(GL_TRUE);
    if (States && Depth)
      States->EnableState(glsDepthTest);
    if (States && Clip)
      States->EnableState(glsClipPlane0);
    glPopMatrix();
    EndProjection(Pushed);
  };
  const auto ColourPass = [&](const Single* AAlpha) {
    bool Pushed = false;
    BeginOwnProjection(ARci, Pushed);
    BeginDomeScale();
    // These switches bypass the state cache, so glPopAttrib must put every one of them back, or
    // the cache would no longer match OpenGL. It also ends the GL_BLEND enabled below; the depth
    // mask is not covered and is set by hand.
    glPushAttrib(GL_ENABLE_BIT);
    for (const GLenum E : {GLenum(GL_LIGHTING), GLenum(GL_DEPTH_TEST), GLenum(GL_FOG), GLenum(GL_CULL_FACE),
                           GLenum(GL_CLIP_PLANE0), GLenum(GL_TEXTURE_2D)})
      glDisable(E);
    glDepthMask(GL_FALSE);
    if (AAlpha) {
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      UpSkyDomeBand.RenderWithAlpha(*AAlpha);
      DownSkyDomeBand.RenderWithAlpha(*AAlpha);
    } else {
      UpSkyDomeBand.Render();
      DownSkyDomeBand.Render();
    }
    Stars.Render();
    glDepthMask(GL_TRUE);
    glPopAttrib();
    glPopMatrix();
    EndProjection(Pushed);
  };

  if (Sky) {
    TexturedPass(Sky, nullptr);
    FLastPasses.push_back("textured");
  } else {
    ColourPass(nullptr);
    FLastPasses.push_back("colour");
  }
  if (!BlendMode)
    return;
  // A blend material goes over the base pass with weight BlendAlpha: 0.25 shows a quarter of it
  // and three quarters of what lies below. Without one, the band colours are laid over a textured
  // sky in the same way. With neither material there is no second pass, since it would only repeat
  // the same colours.
  if (BlendLibMaterial) {
    const bool WasBlending = States && States->StateEnabled(glsBlend);
    if (States)
      States->EnableState(glsBlend);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    TexturedPass(BlendLibMaterial, [&] {
      // The material's diffuse colour with its alpha exchanged for BlendAlpha. RenderTextured
      // sends no colours, so this one call serves both bands.
      const TVector4f C = BlendLibMaterial->Material()->FrontProperties()->Diffuse()->Color();
      glColor4f(C.X, C.Y, C.Z, BlendAlpha);
    });
    if (States && !WasBlending)
      States->DisableState(glsBlend);
    FLastPasses.push_back("blend");
  } else if (Sky) {
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    ColourPass(&BlendAlpha);
    FLastPasses.push_back("blend");
  }
}

void TXSkyDome::Assign(const TXSkyDome& ASource)
{
  SkyVisible = ASource.SkyVisible;
  Active = ASource.Active;
  SetDateTimeManager(ASource.FDateTimeManager);
  ColorTableInterface = ASource.ColorTableInterface;
  UpSkyDomeBand = ASource.UpSkyDomeBand;
  DownSkyDomeBand = ASource.DownSkyDomeBand;
  FFileName = ASource.FFileName;
  FMaterialLibraryFileName = ASource.FMaterialLibraryFileName;
  ScaleFactor = ASource.ScaleFactor;
  BlendLibMaterial = ASource.BlendLibMaterial;
  BlendAlpha = ASource.BlendAlpha;
  BlendMode = ASource.BlendMode;
  FocalLength = ASource.FocalLength;
  SceneScaleX = ASource.SceneScaleX;
  SceneScaleY = ASource.SceneScaleY;
  SetInvarianceMode(ASource.InvarianceMode());
  // The star field is not taken over: it returns to its defaults, empty, and fills again through
  // Advance.
  Stars.ResetToDefaults();
  Stars.DateTimeManager = FDateTimeManager;
}

// Restores shape, texture mapping, lens and invariance mode but leaves colours, materials and
// stars alone. The bands meet at elevation 0, and both have UV angle 256 there, so the texture
// continues across the horizon.
void TXSkyDome::ResetGeometry()
{
  TXSkyDomeBand& U = UpSkyDomeBand;
  U.SetStopAngle(90);
  U.SetStartAngle(0);
  U.SetSlices(16);
  U.SetStacks(4);
  U.StartAngleUV = 256;
  U.StopAngleUV = 90;
  TXSkyDomeBand& D = DownSkyDomeBand;
  D.SetStartAngle(-35);
  D.SetStopAngle(0);
  D.SetSlices(16);
  D.SetStacks(4);
  D.StartAngleUV = 270;
  D.StopAngleUV = 256;
  ScaleFactor = {1, 0.8f, 1, 0};
  // Zero means that the camera's own values apply; see BeginOwnProjection.
  FocalLength = SceneScaleX = SceneScaleY = 0;
  SetInvarianceMode(cimCameraPosition);
}

// Both bands are white at the horizon, so they join without an edge. The clock and the colour
// table stay connected, and with a table the next Advance of an active dome replaces these
// colours.
void TXSkyDome::ResetToDefaults()
{
  SkyVisible = Active = true;
  ResetGeometry();
  UpSkyDomeBand.StartColor = {1, 1, 1, 1};
  UpSkyDomeBand.StopColor = {0, 0, 1, 1};
  DownSkyDomeBand.StartColor = {0, 0, 1, 1};
  DownSkyDomeBand.StopColor = {1, 1, 1, 1};
  Stars.ResetToDefaults();
  FFileName.clear();
  FMaterialLibraryFileName.clear();
  // The name is cleared before the materials, so that the dome's material is not linked to an
  // entry while it is being deleted; BlendLibMaterial points into the same library and is dropped
  // with it.
  Material()->SetLibMaterialName(String());
  FMaterialLibrary->Materials()->Clear();
  BlendLibMaterial = nullptr;
  BlendAlpha = 0;
  BlendMode = false;
}

// Copies the adjustable settings into a flat record that SetLook takes back. File names,
// materials, blending, the invariance mode and the individual stars are not part of it.
TXSkyDomeLook TXSkyDome::Look() const
{
  TXSkyDomeLook L;
  L.Visible = SkyVisible;
  L.Active = Active;
  const auto Band = [](const TXSkyDomeBand& B, Single& AStart, Single& AStop, TVector4f& AStartColor,
                       TVector4f& AStopColor, Integer& ASlices, Integer& AStacks, Single& AStartUV, Single& AStopUV) {
    AStart = B.StartAngle();
    AStop = B.StopAngle();
    AStartColor = B.StartColor;
    AStopColor = B.StopColor;
    ASlices = B.Slices();
    AStacks = B.Stacks();
    AStartUV = B.StartAngleUV;
    AStopUV = B.StopAngleUV;
  };
  Band(UpSkyDomeBand, L.UpStartAngle, L.UpStopAngle, L.UpStartColor, L.UpStopColor, L.UpSlices, L.UpStacks,
       L.UpStartAngleUV, L.UpStopAngleUV);
  Band(DownSkyDomeBand, L.DownStartAngle, L.DownStopAngle, L.DownStartColor, L.DownStopColor, L.DownSlices,
       L.DownStacks, L.DownStartAngleUV, L.DownStopAngleUV);
  L.StarsVisible = Stars.Visible;
  L.StarsActive = Stars.Active;
  L.StarsTwinkle = Stars.Twinkle;
  L.StarsRadius = Stars.Radius;
  L.StarsMaxStarsCount = Stars.MaxStarsCount;
  L.StarsStartHour = Stars.StartHour;
  L.StarsEndHour = Stars.EndHour;
  L.ScaleFactor = ScaleFactor;
  L.FocalLength = FocalLength;
  L.SceneScaleX = SceneScaleX;
  L.SceneScaleY = SceneScaleY;
  return L;
}

// Angles, slices and stacks pass through the band setters, so values out of range are corrected: 1
// slice becomes 3, and an angle of 120 becomes 90. Stars already present are not trimmed to a
// lower maximum.
void TXSkyDome::SetLook(const TXSkyDomeLook& L)
{
  SkyVisible = L.Visible;
  Active = L.Active;
  const auto Band = [](TXSkyDomeBand& B, Single AStart, Single AStop, const TVector4f& AStartColor,
                       const TVector4f& AStopColor, Integer ASlices, Integer AStacks, Single AStartUV, Single AStopUV) {
    B.SetStartAngle(AStart);
    B.SetStopAngle(AStop);
    B.StartColor = AStartColor;
    B.StopColor = AStopColor;
    B.SetSlices(ASlices);
    B.SetStacks(AStacks);
    B.StartAngleUV = AStartUV;
    B.StopAngleUV = AStopUV;
  };
  Band(UpSkyDomeBand, L.UpStartAngle, L.UpStopAngle, L.UpStartColor, L.UpStopColor, L.UpSlices, L.UpStacks,
       L.UpStartAngleUV, L.UpStopAngleUV);
  Band(DownSkyDomeBand, L.DownStartAngle, L.DownStopAngle, L.DownStartColor, L.DownStopColor, L.DownSlices,
       L.DownStacks, L.DownStartAngleUV, L.DownStopAngleUV);
  Stars.Visible = L.StarsVisible;
  Stars.Active = L.StarsActive;
  Stars.Twinkle = L.StarsTwinkle;
  Stars.Radius = L.StarsRadius;
  Stars.MaxStarsCount = L.StarsMaxStarsCount;
  Stars.StartHour = L.StarsStartHour;
  Stars.EndHour = L.StarsEndHour;
  ScaleFactor = {L.ScaleFactor.X, L.ScaleFactor.Y, L.ScaleFactor.Z, 0};
  FocalLength = L.FocalLength;
  SceneScaleX = L.SceneScaleX;
  SceneScaleY = L.SceneScaleY;
}

bool TXSkyDome::LoadFromFile(const String& AFileName)
{
  return XEnvironmentLoadFile(*this, AFileName, FFileName);
}

bool TXSkyDome::SaveToFile(const String& AFileName) const
{
  return XEnvironmentSaveFile(*this, AFileName);
}

bool TXSkyDome::LoadFromStream(TStream* AStream)
{
  TQVRParserEx Document;
  const TQVRParserStruct* S = SkyFirstSection(Document, AStream);
  if (!S || !XEnvironmentDocumentPasses(efSkyDome, Document, "sky dome file"))
    return false;
  // A library that is not named, not allowed or not there is passed over, and the rest of the file
  // still loads with the present library.
  if (const String Library = S->GetStringValue("materiallibrary.loadfromfile"); !Library.empty() &&
      XEnvironmentContentNameAllowed(Library) && FileStreamExists(Library)) {
    FMaterialLibraryFileName = Library;
    // Unlinks the material before the library's contents change. It also makes the fallback below
    // empty, so a file that names a library but no material gives a dome drawn in its band
    // colours.
    Material()->SetLibMaterialName(String());
    FMaterialLibrary->LoadFromFile(Library);
  }
  // Must come after the library is loaded, because the name refers to a material in it.
  Material()->SetLibMaterialName(S->GetStringValue("libmaterialname", Material()->LibMaterialName()));
  SkyVisible = S->GetBoolValue("visible", SkyVisible);
  Active = S->GetBoolValue("active", Active);
  if (const String StarsFile = S->GetStringValue("stars.loadfromfile"); !StarsFile.empty())
    Stars.LoadFromFile(StarsFile);
  UpSkyDomeBand.LoadFromParserStruct(S->FindKey("upskydomeband"));
  DownSkyDomeBand.LoadFromParserStruct(S->FindKey("downskydomeband"));
  ScaleFactor = S->GetVectorValue("ScaleFactor", ScaleFactor, 3);
  FocalLength = S->GetFloatValue("FocalLength", FocalLength);
  SceneScaleX = S->GetFloatValue("SceneScaleX", SceneScaleX);
  SceneScaleY = S->GetFloatValue("SceneScaleY", SceneScaleY);
  const String Mode = S->GetStringValue("CamInvarianceMode");
  // Unlike the other settings, a missing or unknown mode does not keep the present one but becomes
  // cimCameraPosition.
  TQVRCameraInvarianceMode M = cimCameraPosition;
  for (Integer I = 0; I < 3; ++I)
    if (SameText(Mode, SkyInvarianceNames[I]))
      M = TQVRCameraInvarianceMode(I);
  SetInvarianceMode(M);
  return true;
}

// The stars and the material library go in by file name only, so their own settings have to be
// saved separately.
void TXSkyDome::SaveToStream(TStream* AStream) const
{
  if (!AStream)
    return;
  TQVRParserEx Document;
  TQVRParserStruct* S = Document.AddSection();
  S->SetValue("materiallibrary.loadfromfile", FMaterialLibraryFileName);
  S->SetValue("libmaterialname", Material()->LibMaterialName());
  S->SetBoolValue("visible", SkyVisible);
  S->SetBoolValue("active", Active);
  S->SetValue("stars.loadfromfile", Stars.FileName());
  UpSkyDomeBand.SaveToParserStruct(S->ForceKey("upskydomeband"));
  DownSkyDomeBand.SaveToParserStruct(S->ForceKey("downskydomeband"));
  S->SetVectorValue("ScaleFactor", ScaleFactor, 3);
  S->SetFloatValue("FocalLength", FocalLength);
  S->SetFloatValue("SceneScaleX", SceneScaleX);
  S->SetFloatValue("SceneScaleY", SceneScaleY);
  // Limited to 2, the last index of the name table, so a higher mode is stored under the last
  // name.
  S->SetValue("CamInvarianceMode", SkyInvarianceNames[std::min<Integer>(InvarianceMode(), 2)]);
  Document.SaveToStream(AStream);
}

// The binary record is narrower than the settings file: of each band's colours it holds only the
// start colour without alpha. Stop colour, UV angles, scale and lens keep their present values.
void TXSkyDome::ReadFromStream(TStream* AStream)
{
  if (!AStream)
    return;
  SkyVisible = AStream->ReadByte() != 0;
  Active = AStream->ReadByte() != 0;
  for (TXSkyDomeBand* B : {&UpSkyDomeBand, &DownSkyDomeBand}) {
    const Single Start = AStream->ReadSingle();
    const Single Stop = AStream->ReadSingle();
    B->SetStartAngle(Start);
    B->SetStopAngle(Stop);
    B->StartColor.X = AStream->ReadSingle();
    B->StartColor.Y = AStream->ReadSingle();
    B->StartColor.Z = AStream->ReadSingle();
    B->SetSlices(AStream->ReadInteger());
    B->SetStacks(AStream->ReadInteger());
  }
  Stars.ReadFromStream(AStream);
  Material()->SetLibMaterialName(ReadStreamString(AStream));
}

// Must mirror ReadFromStream field by field, upper band first. The angles are written start before
// stop, and the material name follows the star block, whose length depends on its count.
void TXSkyDome::WriteToStream(TStream* AStream) const
{
  if (!AStream)
    return;
  AStream->WriteByte(SkyVisible ? 1 : 0);
  AStream->WriteByte(Active ? 1 : 0);
  for (const TXSkyDomeBand* B : {&UpSkyDomeBand, &DownSkyDomeBand}) {
    AStream->WriteSingle(B->StartAngle());
    AStream->WriteSingle(B->StopAngle());
    AStream->WriteSingle(B->StartColor.X);
    AStream->WriteSingle(B->StartColor.Y);
    AStream->WriteSingle(B->StartColor.Z);
    AStream->WriteInteger(B->Slices());
    AStream->WriteInteger(B->Stacks());
  }
  Stars.WriteToStream(AStream);
  WriteStreamString(AStream, Material()->LibMaterialName());
}
