// particle_cubes.cpp - weather particle kinds, cubes and their manager.
#include "game/environment/particle_cubes.h"

#include <algorithm>
#include <cmath>

#include "game/environment/air.h"
#include "game/environment/color_tables.h"
#include "game/environment/date_time_manager.h"
#include "game/materials/material_interface.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/scene/material_library.h"
#include "qvrbase/scene/multitexture.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/scene_buffer.h"
#include "rtl/random.h"
#include "rtl/strings.h"

namespace {

constexpr Single CubePi = 3.1415927f;
const char* const CubeBillboardNames[] = {"btNone", "btBillboard", "btYOnly"};
// Why a ceiling: a kinds file is outside input, and its count is the size of a list made every frame.
constexpr Integer CubeMaxCount = 1000000;

TVector3f CubeAdd(const TVector3f& A, const TVector3f& B) { return {A.X + B.X, A.Y + B.Y, A.Z + B.Z}; }
TVector3f CubeScale(const TVector3f& A, Single S) { return {A.X * S, A.Y * S, A.Z * S}; }
TVector3f CubeCross(const TVector3f& A, const TVector3f& B)
{
  return {A.Y * B.Z - A.Z * B.Y, A.Z * B.X - A.X * B.Z, A.X * B.Y - A.Y * B.X};
}
// A zero vector comes back unchanged, which avoids a division by zero.
TVector3f CubeNormal(const TVector3f& A)
{
  const Single L = std::sqrt(A.X * A.X + A.Y * A.Y + A.Z * A.Z);
  return L > 0 ? CubeScale(A, 1 / L) : A;
}
// A turned about the unit axis N by AAngle radians (Rodrigues).
TVector3f CubeRotate(const TVector3f& A, const TVector3f& N, Single AAngle)
{
  const Single C = std::cos(AAngle), S = std::sin(AAngle);
  const Single D = N.X * A.X + N.Y * A.Y + N.Z * A.Z;
  const TVector3f X = CubeCross(N, A);
  return {A.X * C + X.X * S + N.X * D * (1 - C), A.Y * C + X.Y * S + N.Y * D * (1 - C), A.Z * C + X.Z * S + N.Z * D * (1 - C)};
}
// About the Y axis as the ground geometry turns: x' = cos a x + sin a z, z' = cos a z - sin a x.
TVector3f CubeTurnY(const TVector3f& A, Single AAngle)
{
  const Single C = std::cos(AAngle), S = std::sin(AAngle);
  return {C * A.X + S * A.Z, A.Y, C * A.Z - S * A.X};
}
// The factor by which the clock scales elapsed time; without a clock, time runs unscaled.
Single CubeFactor(const TXDateTimeManager* AClock) { return AClock ? AClock->CurrentIntervalFactor() : 1.0f; }

}  // namespace

// ---- TXParticleItem

Single TXParticleItem::Strength(const TXAir* AAir) const
{
  // The share of Count that should be present. With a range of 50 to 100, weather 75 gives 0.5 and
  // weather 50 gives 0. An empty range would divide by zero and counts as full strength. The
  // result is not clamped: it stays within 0 to 1 only because Advance asks Exists first.
  if (!AAir || !WeatherInteraction || WeatherEnd <= WeatherStart)
    return 1;
  return (Single(AAir->Weather()) - WeatherStart) / (Single(WeatherEnd) - WeatherStart);
}

bool TXParticleItem::Exists(const TXAir* AAir, const TXDateTimeManager* AClock) const
{
  // Both ends belong to the range. This test holds even for a kind with WeatherInteraction off;
  // that flag only affects Strength.
  if (AAir && (AAir->Weather() < WeatherStart || AAir->Weather() > WeatherEnd))
    return false;
  if (!AClock)
    return true;
  const Word M = AClock->Month();
  // A start after the end means a season across the new year: 11 to 2 accepts November, December,
  // January and February.
  return MonthStart <= MonthEnd ? MonthStart <= M && M <= MonthEnd : M >= MonthStart || M <= MonthEnd;
}

// ---- TXParticleCollection

TXParticleItem* TXParticleCollection::AddParticleItem()
{
  // Each item has its own heap allocation, so the returned pointer stays valid while the vector
  // grows. It dies when the item is deleted or the collection is loaded again.
  FItems.push_back(std::make_unique<TXParticleItem>());
  return FItems.back().get();
}

void TXParticleCollection::DeleteParticleItem(Integer AIndex)
{
  // An index outside the list is ignored. Items after the deleted one move down by one index.
  if (AIndex >= 0 && AIndex < Count())
    FItems.erase(FItems.begin() + AIndex);
}

TXParticleItem* TXParticleCollection::GetParticleItem(Integer AIndex)
{
  return AIndex >= 0 && AIndex < Count() ? FItems[size_t(AIndex)].get() : nullptr;
}

bool TXParticleCollection::LoadFromFile(const String& AFileName)
{
  return XEnvironmentLoadFile(*this, AFileName, FFileName);
}

bool TXParticleCollection::SaveToFile(const String& AFileName) const
{
  return XEnvironmentSaveFile(*this, AFileName);
}

bool TXParticleCollection::ReadFromFile(const String& AFileName)
{
  TQVRParserEx Document;
  if (!XEnvironmentReadDocument(AFileName, Document, "particle kinds file"))
    return false;
  LoadFromDocument(Document);
  FFileName = AFileName;
  return true;
}

bool TXParticleCollection::LoadFromStream(TStream* AStream)
{
  TQVRParserEx Document;
  // Parsing comes before LoadFromDocument, which clears the list, so a stream that does not parse
  // leaves the kinds as they were.
  if (!AStream || !Document.LoadFromStream(AStream))
    return false;
  LoadFromDocument(Document);
  return true;
}

void TXParticleCollection::LoadFromDocument(const TQVRParserEx& ADocument)
{
  // The live particles are stored in the kinds, so they go too; Advance fills the new kinds from
  // empty.
  FItems.clear();
  // Default for both corners of the creating box. A kind that gives neither has a box of no size,
  // and its particles all start at this one point.
  const TVector3f Corner{-10, -10, -10};
  for (int I = 0; I < ADocument.Count(); ++I) {
    const TQVRParserStruct* S = ADocument.Section(I);
    TXParticleItem& K = *AddParticleItem();
    K.Name = S->GetStringValue("Name");
    K.LibMaterialName = S->GetStringValue("LibMaterialName");
    K.Height = S->GetFloatValue("Height", 1);
    K.Width = S->GetFloatValue("Width", 1);
    K.AlphaChannel = S->GetFloatValue("AlphaChannel", 1);
    K.NoZWrite = S->GetBoolValue("NoZWrite", false);
    K.MirrorU = S->GetBoolValue("Mirroru", false);
    K.MirrorV = S->GetBoolValue("Mirrorv", false);
    K.WindInteraction = S->GetBoolValue("WindInteraction", true);
    K.WeatherInteraction = S->GetBoolValue("WeatherInteraction", true);
    K.Rotation = S->GetFloatValue("Rotation", 0);
    K.RotationSpeed = S->GetFloatValue("RotationSpeed", 0);
    K.SpiralRotatingRadius = S->GetFloatValue("SpiralRotatingRadius", 0);
    K.SpiralRotatingSpeed = S->GetFloatValue("SpiralRotatingSpeed", 0);
    const String Type = S->GetStringValue("BillboardType");
    // SameText ignores case, so the mixed-case names written by SaveToStream are matched. A
    // missing or unknown name becomes btNone.
    K.BillboardType = SameText(Type, "btyonly") ? btYOnly : SameText(Type, "btbillboard") ? btBillboard : btNone;
    K.CreatingCubeStart = S->GetAffineVectorValue("CreatingCubeStart", Corner);
    K.CreatingCubeEnd = S->GetAffineVectorValue("CreatingCubeEnd", Corner);
    K.MoveDirection = S->GetAffineVectorValue("MoveDirection", {0, -1, 0});
    K.WeatherStart = S->GetWordValue("WeatherStart", 50);
    K.WeatherEnd = S->GetWordValue("WeatherEnd", 100);
    K.MonthStart = S->GetWordValue("MonthStart", 4);
    K.MonthEnd = S->GetWordValue("MonthEnd", 9);
    K.Speed = S->GetFloatValue("Speed", 10);
    // A count of -5 becomes 0 and 2000000 becomes 1000000, which bounds the fill loop in Advance.
    K.Count = std::clamp(S->GetIntValue("Count", 1000), 0, CubeMaxCount);
    K.CameraSpeedFactor = S->GetFloatValue("CameraSpeedFactor", 0.06666667f);
  }
}

// Writes the settings of each kind under the same keys LoadFromDocument reads, so a key renamed on
// one side falls back to its default on loading. The live positions are not saved.
void TXParticleCollection::SaveToStream(TStream* AStream) const
{
  if (!AStream)
    return;
  TQVRParserEx Document;
  for (const auto& Item : FItems) {
    const TXParticleItem& K = *Item;
    TQVRParserStruct* S = Document.AddSection();
    S->SetValue("Name", K.Name);
    S->SetValue("LibMaterialName", K.LibMaterialName);
    S->SetFloatValue("Height", K.Height);
    S->SetFloatValue("Width", K.Width);
    S->SetFloatValue("AlphaChannel", K.AlphaChannel);
    S->SetBoolValue("NoZWrite", K.NoZWrite);
    S->SetBoolValue("Mirroru", K.MirrorU);
    S->SetBoolValue("Mirrorv", K.MirrorV);
    S->SetBoolValue("WindInteraction", K.WindInteraction);
    S->SetBoolValue("WeatherInteraction", K.WeatherInteraction);
    S->SetFloatValue("Rotation", K.Rotation);
    S->SetFloatValue("RotationSpeed", K.RotationSpeed);
    S->SetFloatValue("SpiralRotatingRadius", K.SpiralRotatingRadius);
    S->SetFloatValue("SpiralRotatingSpeed", K.SpiralRotatingSpeed);
    S->SetValue("BillboardType", K.BillboardType == btYOnly ? "btYOnly" : K.BillboardType == btBillboard ? "btBillboard" : "btNone");
    S->SetAffineVectorValue("CreatingCubeStart", K.CreatingCubeStart);
    S->SetAffineVectorValue("CreatingCubeEnd", K.CreatingCubeEnd);
    S->SetAffineVectorValue("MoveDirection", K.MoveDirection);
    S->SetWordValue("WeatherStart", K.WeatherStart);
    S->SetWordValue("WeatherEnd", K.WeatherEnd);
    S->SetWordValue("MonthStart", K.MonthStart);
    S->SetWordValue("MonthEnd", K.MonthEnd);
    S->SetFloatValue("Speed", K.Speed);
    S->SetIntValue("Count", K.Count);
    S->SetFloatValue("CameraSpeedFactor", K.CameraSpeedFactor);
  }
  Document.SaveToStream(AStream);
}

// ---- TXParticleCube

TXParticleCube::TXParticleCube(TComponent* AOwner)
  : TQVRBaseSceneObject(AOwner), FKinds(std::make_unique<TXParticleCollection>())
{
  ResetToDefaults();
}

void TXParticleCube::ResetToDefaults()
{
  CubeName = "Particles";
  CubeVisible = Active = true;
  Width = Height = Depth = 50;
  AutoOffsetFromCamera = true;
  TotalTime = 0;
  // Equal positions make the camera shift in Advance zero until a render records a new one.
  CameraPosition = LastCameraPosition = {};
  ExcludeObjectStyle(osNoVisibilityCulling);
}

TVector3f TXParticleCube::RandomInBox(const TXParticleItem& K) const
{
  // Interpolates between the corners on each axis separately, so the corners may come in either
  // order. From -10 to 10, a draw of 0.25 gives -5.
  const auto Axis = [](Single A, Single B) { return A + (B - A) * Single(Random()); };
  const Single X = Axis(K.CreatingCubeStart.X, K.CreatingCubeEnd.X);
  const Single Y = Axis(K.CreatingCubeStart.Y, K.CreatingCubeEnd.Y);
  const Single Z = Axis(K.CreatingCubeStart.Z, K.CreatingCubeEnd.Z);
  return {X, Y, Z};
}

void TXParticleCube::Advance(const TQVRProgressTimes& ATimes)
{
  // An inactive cube stands still, time included, but RenderContent goes on drawing it, since that
  // looks at CubeVisible only.
  if (!Active)
    return;
  // A cube without a manager has neither air nor clock: its kinds then exist at full strength,
  // without wind, at factor 1.
  const TXAir* Air = ParticleCubeManager ? ParticleCubeManager->Air : nullptr;
  const TXDateTimeManager* Clock = ParticleCubeManager ? ParticleCubeManager->DateTimeManager : nullptr;
  const Single K = CubeFactor(Clock), Dt = Single(ATimes.DeltaTime);
  // Unscaled time; the clock factor K comes in later, where RenderContent works out the spiral.
  TotalTime += ATimes.DeltaTime;
  // Old minus new, from the two latest renders. Positions are relative to the camera, so when it
  // moves 3 along X the particles must drift back: with a CameraSpeedFactor of 0.1 they shift by
  // -0.3.
  const TVector3f CameraShift{LastCameraPosition.X - CameraPosition.X, LastCameraPosition.Y - CameraPosition.Y,
                              LastCameraPosition.Z - CameraPosition.Z};
  for (Integer I = 0; I < FKinds->Count(); ++I) {
    TXParticleItem& Kind = *FKinds->GetParticleItem(I);
    // A kind out of season keeps its particles where they are and resumes from there when it
    // exists again.
    if (!Kind.Exists(Air, Clock))
      continue;
    const Single Target = Single(Kind.Count) * Kind.Strength(Air);
    // The two loops together round the target down. For 2.5 the first one fills up to 3 and the
    // second one drops back to 2. New particles start inside the creating box, and surplus ones
    // leave from the end of the list.
    while (Target > Single(Kind.Positions.size()))
      Kind.Positions.push_back(RandomInBox(Kind));
    while (Target < Single(Kind.Positions.size()))
      Kind.Positions.pop_back();
    // In degrees; RenderContent converts to radians. The running angle uses the same field that
    // the file loads.
    Kind.Rotation += Kind.RotationSpeed * Dt * K;
    TVector3f Wind{};
    if (Air && Kind.WindInteraction)
      Wind = {Air->WindVector().X * Dt * K, Air->WindVector().Y * Dt * K, Air->WindVector().Z * Dt * K};
    // MoveDirection is not normalised here, so its length multiplies Speed: a direction of length
    // 2 moves twice as far.
    const TVector3f Step = CubeAdd(Wind, CubeScale(Kind.MoveDirection, Kind.Speed * Dt * K));
    for (TVector3f& P : Kind.Positions) {
      P = CubeAdd(P, Step);
      if (AutoOffsetFromCamera)
        P = CubeAdd(P, CubeScale(CameraShift, Kind.CameraSpeedFactor));
      // The cube is centred on the origin of the particles' own axes. With Width 50 a particle
      // beyond 25 or -25 in X starts again in the creating box. The box is not checked against the
      // cube, so one lying outside it would restart its particles on every step.
      if (std::abs(P.X) > Width / 2 || std::abs(P.Y) > Height / 2 || std::abs(P.Z) > Depth / 2)
        P = RandomInBox(Kind);
    }
  }
}

void TXParticleCube::RenderContent(TQVRRenderContextInfo& ARci, bool ADrawSelf, bool ADrawChildren)
{
  // Reset ahead of the visibility test, so a hidden cube reports 0 particles.
  FLastDrawn = 0;
  if (!CubeVisible)
    return;
  const TXAir* Air = ParticleCubeManager ? ParticleCubeManager->Air : nullptr;
  const TXDateTimeManager* Clock = ParticleCubeManager ? ParticleCubeManager->DateTimeManager : nullptr;
  TXMaterialLibraryInterface* Materials = ParticleCubeManager ? ParticleCubeManager->MaterialLibraryInterface() : nullptr;
  const Single K = CubeFactor(Clock);
  // GL_ENABLE_BIT saves the enable flags, so the culling and blending switched below are restored
  // by glPopAttrib. The depth mask is not among them and is set back by hand after each kind.
  glPushAttrib(GL_ENABLE_BIT);
  // The quads turn freely and may show either face, so both must be drawn.
  glDisable(GL_CULL_FACE);
  glPushMatrix();
  if (AutoOffsetFromCamera) {
    glTranslatef(ARci.CameraPosition.X, ARci.CameraPosition.Y, ARci.CameraPosition.Z);
    // The previous position has to be saved before it is overwritten: Advance takes the camera
    // shift from this pair.
    LastCameraPosition = CameraPosition;
    CameraPosition = {ARci.CameraPosition.X, ARci.CameraPosition.Y, ARci.CameraPosition.Z};
  } else {
    glTranslatef(Position()->X(), Position()->Y(), Position()->Z());
  }
  Single M[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, M);
  // OpenGL stores the matrix by columns, so elements 0, 4, 8 and 1, 5, 9 are its first two rows:
  // the view's right and up directions in the particles' axes. Normalising removes any scale.
  const TVector3f R = CubeNormal({M[0], M[4], M[8]}), U = CubeNormal({M[1], M[5], M[9]});
  const TVector3f V = CubeCross(R, U);
  if (AutoOffsetFromCamera) {
    // R cross U points back at the viewer, so the minus sign moves the cube forward. With Width
    // and Depth at 50 its centre lies 25 ahead of the camera, which puts more of it in view.
    const TVector3f Ahead = CubeScale(V, -std::min(Width, Depth) / 2);
    glTranslatef(Ahead.X, Ahead.Y, Ahead.Z);
  }
  for (Integer I = 0; I < FKinds->Count(); ++I) {
    TXParticleItem& Kind = *FKinds->GetParticleItem(I);
    if (!Kind.Exists(Air, Clock))
      continue;
    // A and B span the quad. A btBillboard kind takes both from the view and faces the viewer. A
    // btYOnly kind takes only A from the view and keeps B along its movement. A btNone kind starts
    // from the X axis and its movement.
    TVector3f A{1, 0, 0}, B = CubeNormal(Kind.MoveDirection);
    if (Kind.BillboardType == btBillboard) {
      A = R;
      B = U;
    } else if (Kind.BillboardType == btYOnly) {
      A = R;
    }
    A = CubeScale(A, Kind.Height);
    B = CubeScale(B, Kind.Width);
    // The quad's own normal is the axis for Rotation, so the quad turns within its plane. A and B
    // are half edges, because the vertices lie at plus and minus each: a length of 1 gives an edge
    // 2 long.
    const TVector3f N = CubeNormal(CubeCross(A, B));
    A = CubeRotate(A, N, Kind.Rotation * CubePi / 180);
    B = CubeRotate(B, N, Kind.Rotation * CubePi / 180);
    Single S0 = 0, S1 = 1, T0 = 0, T1 = 1;
    if (Kind.MirrorV)
      std::swap(S0, S1);
    if (Kind.MirrorU)
      std::swap(T0, T1);
    // Without a manager, a material name or a match the quads are drawn with no material of their
    // own. Applying and reverting both stay outside glBegin and glEnd, where state changes are not
    // allowed.
    TQVRLibMaterial* Material = Materials && !Kind.LibMaterialName.empty() ? Materials->FindMaterial(Kind.LibMaterialName) : nullptr;
    if (Material)
      Material->Apply(ARci);
    // Depth mask, blending and colour are set after the material is applied, so the kind's own
    // values win over whatever the material set.
    glDepthMask(Kind.NoZWrite ? GL_FALSE : GL_TRUE);
    glEnable(GL_BLEND);
    glColor4f(1, 1, 1, Kind.AlphaChannel);
    glBegin(GL_QUADS);
    const size_t Count = Kind.Positions.size();
    for (size_t J = 0; J < Count; ++J) {
      // Fans the quads out about Y so they do not all face one way. A is overwritten, so the turns
      // add up: with 3 particles the steps are 0, 45 and 90 degrees, and the quads stand at 0, 45
      // and 135. The test for more than one particle keeps Count - 1 from being zero.
      if (Kind.BillboardType == btNone && Count > 1)
        A = CubeTurnY(A, Single(J) / Single(Count - 1) * CubePi / 2);
      // The particle's index is added to the time, so neighbours sit at different points of the
      // circle. At speed 90, time 1 and K 1, particle 2 stands at 90 * 3 = 270 degrees.
      const Single Spiral = Kind.SpiralRotatingSpeed * CubePi / 180 * Single(Double(J) + TotalTime) * K;
      // A horizontal circle around the stored position. The offset is never written back to
      // Positions, so the bounds test in Advance does not see it, and a radius of 0 gives no
      // offset.
      const TVector3f O = CubeScale(CubeTurnY({1, 0, 0}, Spiral), Kind.SpiralRotatingRadius);
      const TVector3f C = CubeAdd(Kind.Positions[J], O);
      const auto Vertex = [&](Single AS, Single AT, Single AA, Single AB) {
        xglTexCoord2f(AS, AT);
        glVertex3f(C.X + A.X * AA + B.X * AB, C.Y + A.Y * AA + B.Y * AB, C.Z + A.Z * AA + B.Z * AB);
      };
      // The corners go round the edge of the quad; in another order GL_QUADS would draw a crossed
      // shape.
      Vertex(S0, T0, -1, -1);
      Vertex(S1, T0, 1, -1);
      Vertex(S1, T1, 1, 1);
      Vertex(S0, T1, -1, 1);
    }
    glEnd();
    FLastDrawn += Integer(Count);
    // Depth writing must be back on before the next kind and before the children are drawn, since
    // glPopAttrib does not restore it here.
    glDepthMask(GL_TRUE);
    if (Material)
      Material->Revert(ARci);
  }
  // Called before the matrix is popped, so the children are placed relative to the moved cube.
  TQVRBaseSceneObject::RenderContent(ARci, ADrawSelf, ADrawChildren);
  glPopMatrix();
  glPopAttrib();
}

// ---- TXParticleCubeManager

TXParticleCubeManager::TXParticleCubeManager() : FMaterials(std::make_unique<TXMaterialLibraryInterface>()) {}
// Defined in this file because destroying FMaterials through its unique_ptr needs the complete
// type from material_interface.h.
TXParticleCubeManager::~TXParticleCubeManager() = default;

void TXParticleCubeManager::Render(TQVRRenderContextInfo& ARci, bool ADrawSelf, bool ADrawChildren)
{
  // Returns before glPushMatrix, which keeps the matrix stack balanced.
  if (!Visible || FCubes.empty())
    return;
  // The cubes are placed in world axes: from the buffer's view, whatever matrix the caller left.
  glPushMatrix();
  // glLoadMatrixf reads sixteen floats starting at this address. Without a buffer the caller's
  // matrix stays in use.
  if (ARci.Buffer)
    glLoadMatrixf(&ARci.Buffer->ModelViewMatrix()[0].X);
  for (const auto& C : FCubes)
    C->RenderContent(ARci, ADrawSelf, ADrawChildren);
  glPopMatrix();
}

// Does not look at Visible, so hidden weather goes on moving.
void TXParticleCubeManager::Advance(const TQVRProgressTimes& ATimes)
{
  for (const auto& C : FCubes)
    C->Advance(ATimes);
}

TXParticleCube* TXParticleCubeManager::AddParticleCube()
{
  FCubes.push_back(std::make_unique<TXParticleCube>());
  FCubes.back()->ResetToDefaults();
  // This link gives the cube its air, clock and materials. It is a plain pointer back to the
  // owner, and Clear or DeleteParticleCube frees the cube itself.
  FCubes.back()->ParticleCubeManager = this;
  return FCubes.back().get();
}

void TXParticleCubeManager::DeleteParticleCube(Integer AIndex)
{
  if (AIndex >= 0 && AIndex < GetCount())
    FCubes.erase(FCubes.begin() + AIndex);
}

TXParticleCube* TXParticleCubeManager::GetParticleCube(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < GetCount() ? FCubes[size_t(AIndex)].get() : nullptr;
}

Integer TXParticleCubeManager::IndexOfParticleCube(const String& AName) const
{
  // Case is ignored, and among cubes with the same name the lowest index wins.
  for (Integer I = 0; I < GetCount(); ++I)
    if (SameText(FCubes[size_t(I)]->CubeName, AName))
      return I;
  return -1;
}

TXParticleCube* TXParticleCubeManager::FindParticleCubeByName(const String& AName) const
{
  // An unknown name gives index -1, which GetParticleCube turns into nullptr.
  return GetParticleCube(IndexOfParticleCube(AName));
}

void TXParticleCubeManager::Clear()
{
  // Drops the materials along with the cubes; LoadFromDocument can avoid that with AKeepMaterials.
  FCubes.clear();
  FMaterials->Clear();
}

bool TXParticleCubeManager::LoadFromFile(const String& AFileName)
{
  return XEnvironmentLoadFile(*this, AFileName, FFileName);
}

bool TXParticleCubeManager::SaveToFile(const String& AFileName) const
{
  return XEnvironmentSaveFile(*this, AFileName);
}

bool TXParticleCubeManager::ReadFromFile(const String& AFileName)
{
  TQVRParserEx Document;
  if (!XEnvironmentReadDocument(AFileName, Document, "particle cubes file"))
    return false;
  // Reached only with a document read whole. The true keeps the loaded materials, so the new cubes
  // can still find theirs by name.
  LoadFromDocument(Document, true);
  FFileName = AFileName;
  return true;
}

bool TXParticleCubeManager::LoadFromStream(TStream* AStream)
{
  TQVRParserEx Document;
  if (!AStream || !Document.LoadFromStream(AStream))
    return false;
  LoadFromDocument(Document);
  return true;
}

void TXParticleCubeManager::LoadFromDocument(const TQVRParserEx& ADocument, bool AKeepMaterials)
{
  if (AKeepMaterials)
    FCubes.clear();
  else
    Clear();
  for (int I = 0; I < ADocument.Count(); ++I) {
    const TQVRParserStruct* S = ADocument.Section(I);
    TXParticleCube& C = *AddParticleCube();
    // A section without a name keeps the default that AddParticleCube gave the cube.
    C.CubeName = S->GetStringValue("Name", C.CubeName);
    C.CubeVisible = S->GetBoolValue("Visible", true);
    C.Active = S->GetBoolValue("Active", true);
    C.Width = S->GetFloatValue("Width", 50);
    C.Height = S->GetFloatValue("Height", 50);
    C.Depth = S->GetFloatValue("Depth", 50);
    // RenderContent uses this position only when AutoOffsetFromCamera is off; otherwise the cube
    // follows the camera.
    const TVector3f P = S->GetAffineVectorValue("Position", {0, 0, 0});
    C.Position()->SetPoint(P.X, P.Y, P.Z);
    C.AutoOffsetFromCamera = S->GetBoolValue("AutoOffsetFromCamera", true);
    // The kinds live in a file of their own, named here. The cube stays in the list whatever this
    // call answers.
    if (const String Kinds = S->GetStringValue("ParticleCollectionFileName"); !Kinds.empty())
      C.ParticleCollection()->LoadFromFile(Kinds);
  }
}

void TXParticleCubeManager::SaveToStream(TStream* AStream) const
{
  if (!AStream)
    return;
  TQVRParserEx Document;
  for (const auto& C : FCubes) {
    TQVRParserStruct* S = Document.AddSection();
    S->SetValue("Name", C->CubeName);
    S->SetBoolValue("Visible", C->CubeVisible);
    S->SetBoolValue("Active", C->Active);
    S->SetFloatValue("Width", C->Width);
    S->SetFloatValue("Height", C->Height);
    S->SetFloatValue("Depth", C->Depth);
    S->SetAffineVectorValue("Position", C->Position()->GetAsAffineVector());
    S->SetBoolValue("AutoOffsetFromCamera", C->AutoOffsetFromCamera);
    // Only the file name is stored. Changes to the kinds themselves have to be saved through the
    // collection's SaveToFile.
    S->SetValue("ParticleCollectionFileName", C->ParticleCollection()->FileName());
  }
  Document.SaveToStream(AStream);
}
