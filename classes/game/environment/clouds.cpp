// clouds.cpp - cloud kinds, the cloud pool, spawning, drift, fading and the layer's files and record.
#include "game/environment/clouds.h"

#include <algorithm>
#include <cmath>

#include "game/environment/air.h"
#include "game/environment/color_tables.h"
#include "game/environment/date_time_manager.h"
#include "game/materials/material_interface.h"
#include "platform/clock.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/core/stream_helpers.h"
#include "qvrbase/scene/camera.h"
#include "qvrbase/scene/light_source.h"
#include "qvrbase/scene/material_library.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/multitexture.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/scene.h"
#include "qvrbase/scene/scene_buffer.h"
#include "qvrbase/scene/state_cache.h"
#include "rtl/exceptions.h"
#include "rtl/random.h"

namespace {

constexpr Single CloudHalfPi = 1.5707964f;

// The W of the result is 0, so it stays a direction; Corners relies on that when it adds the
// results to a position.
TVector4f CloudCross(const TVector4f& A, const TVector4f& B)
{
  return {A.Y * B.Z - A.Z * B.Y, A.Z * B.X - A.X * B.Z, A.X * B.Y - A.Y * B.X, 0};
}

// The six planes of a view volume from its projection and model-view matrices (column-major as GL
// stores them); a sphere is in when it is not wholly behind any plane.
struct TCloudFrustum
{
  // Each plane is (a, b, c, d) with its normal pointing into the view volume, so a*x + b*y + c*z +
  // d is the signed distance of a point from it, positive inside.
  std::array<std::array<Single, 4>, 6> Planes{};

  // Multiplies projection by model-view and reads the planes off the product's rows. A point is in
  // view when -w <= x, y, z <= w in clip space, which gives row 3 plus or minus rows 0, 1 and 2. P
  // = 0 is w + x >= 0, P = 3 is w - y >= 0.
  TCloudFrustum(const Single* AProjection, const Single* AModelView)
  {
    Single M[16];
    for (int C = 0; C < 4; ++C)
      for (int R = 0; R < 4; ++R) {
        Single Sum = 0;
        for (int K = 0; K < 4; ++K)
          Sum += AProjection[K * 4 + R] * AModelView[C * 4 + K];
        M[C * 4 + R] = Sum;
      }
    // M is column-major, so row R of column C lies at C * 4 + R; swapping the two would give the
    // planes of the transposed matrix.
    const auto Row = [&](int R, int C) { return M[C * 4 + R]; };
    for (int P = 0; P < 6; ++P) {
      const int Axis = P / 2;
      const Single Sign = P % 2 == 0 ? 1.0f : -1.0f;
      for (int C = 0; C < 4; ++C)
        Planes[size_t(P)][size_t(C)] = Row(3, C) + Sign * Row(Axis, C);
      // Scales the plane to a unit normal, d included. Without it SphereIn would compare a radius
      // in world units with a distance in some other scale.
      const Single L = std::sqrt(Planes[size_t(P)][0] * Planes[size_t(P)][0] + Planes[size_t(P)][1] * Planes[size_t(P)][1] +
                                 Planes[size_t(P)][2] * Planes[size_t(P)][2]);
      if (L > 0)
        for (Single& V : Planes[size_t(P)])
          V /= L;
    }
  }
  // The test errs towards drawing: a sphere outside near a corner of the volume may be behind no
  // single plane and still count as in.
  bool SphereIn(const TVector4f& ACentre, Single ARadius) const
  {
    for (const auto& P : Planes)
      if (P[0] * ACentre.X + P[1] * ACentre.Y + P[2] * ACentre.Z + P[3] < -ARadius)
        return false;
    return true;
  }
};

// The children "0" .. "9" of a struct into ten values, ADefault for the missing ones.
template <class T>
void CloudDeciles(const TQVRParserStruct* ANode, std::array<T, 10>& AOut, T ADefault)
{
  // Filled before the null test, so a missing node leaves ten defaults instead of the values of an
  // earlier load.
  AOut.fill(ADefault);
  if (!ANode)
    return;
  for (int I = 0; I < ANode->Count(); ++I) {
    const TQVRParserStruct* C = ANode->Items(I);
    // Names other than a single digit are skipped, which also keeps the index within 0..9. With a
    // repeated digit the later child wins.
    if (C->Name().size() == 1 && C->Name()[0] >= '0' && C->Name()[0] <= '9')
      AOut[size_t(C->Name()[0] - '0')] = T(std::is_same_v<T, Word> ? C->GetIntValue(cParserSelfKey, ADefault)
                                                                    : C->GetFloatValue(cParserSelfKey, Single(ADefault)));
  }
}

}  // namespace

// ---- TXCloudsCollection

TXCloudItem* TXCloudsCollection::AddCloudItem()
{
  FItems.push_back(std::make_unique<TXCloudItem>());
  return FItems.back().get();
}

TXCloudItem* TXCloudsCollection::GetCloudItem(Integer AIndex)
{
  return AIndex >= 0 && AIndex < Count() ? FItems[size_t(AIndex)].get() : nullptr;
}

// Later kinds move down by one. A layer's table stores indexes into this list, so
// RebuildCloudTable has to follow, or cells would name the wrong kinds.
void TXCloudsCollection::DeleteCloudItem(Integer AIndex)
{
  if (AIndex >= 0 && AIndex < Count())
    FItems.erase(FItems.begin() + AIndex);
}

bool TXCloudsCollection::LoadFromFile(const String& AFileName)
{
  return XEnvironmentLoadFile(*this, AFileName, FFileName);
}

bool TXCloudsCollection::SaveToFile(const String& AFileName) const
{
  return XEnvironmentSaveFile(*this, AFileName);
}

// Parses first and clears afterwards, so a null or unreadable stream returns False with the old
// kinds intact. Each section becomes one kind; a layer using the list must rebuild its table
// afterwards.
bool TXCloudsCollection::LoadFromStream(TStream* AStream)
{
  TQVRParserEx Document;
  if (!AStream || !Document.LoadFromStream(AStream))
    return false;
  FItems.clear();
  for (int I = 0; I < Document.Count(); ++I) {
    const TQVRParserStruct* S = Document.Section(I);
    TXCloudItem& K = *AddCloudItem();
    K.Name = S->GetStringValue("name");
    K.LibMaterialName = S->GetStringValue("libmaterialname");
    K.MinHeight = S->GetFloatValue("minheight", 32);
    K.MaxHeight = S->GetFloatValue("maxheight", 1024);
    K.MinWidth = S->GetFloatValue("minwidth", 32);
    K.MaxWidth = S->GetFloatValue("maxwidth", 1024);
    // The defaults 0 and 99 span the whole weather range of the layer's table, so a kind without
    // these keys fits all weathers of its season.
    K.MinWeather = S->GetWordValue("minweather", 0);
    K.MaxWeather = S->GetWordValue("maxweather", 99);
    K.MinUpHeight = S->GetFloatValue("minupheight", 0);
    K.MaxUpHeight = S->GetFloatValue("maxupheight", 50);
    // Seasons are numbered as TXCloudsBlock::Inputs works them out, so the default 3 stands for
    // September to November.
    K.Season = S->GetByteValue("season", 3);
    K.Priority = S->GetFloatValue("priority", 10);
    K.BillboardFactor = S->GetFloatValue("billboardfactor", 5000);
    K.AlphaLerpDistance = S->GetFloatValue("alphalerpdistance", 100);
    K.SpeedFactor = S->GetFloatValue("speedfactor", 1);
  }
  return true;
}

// The keys must stay the same as those LoadFromStream reads; a key renamed on one side would
// silently load as its default.
void TXCloudsCollection::SaveToStream(TStream* AStream) const
{
  if (!AStream)
    return;
  TQVRParserEx Document;
  for (const auto& Item : FItems) {
    const TXCloudItem& K = *Item;
    TQVRParserStruct* S = Document.AddSection();
    S->SetValue("name", K.Name);
    S->SetValue("libmaterialname", K.LibMaterialName);
    S->SetFloatValue("minheight", K.MinHeight);
    S->SetFloatValue("maxheight", K.MaxHeight);
    S->SetFloatValue("minwidth", K.MinWidth);
    S->SetFloatValue("maxwidth", K.MaxWidth);
    S->SetWordValue("minweather", K.MinWeather);
    S->SetWordValue("maxweather", K.MaxWeather);
    S->SetFloatValue("minupheight", K.MinUpHeight);
    S->SetFloatValue("maxupheight", K.MaxUpHeight);
    S->SetByteValue("season", K.Season);
    S->SetFloatValue("priority", K.Priority);
    S->SetFloatValue("billboardfactor", K.BillboardFactor);
    S->SetFloatValue("alphalerpdistance", K.AlphaLerpDistance);
    S->SetFloatValue("speedfactor", K.SpeedFactor);
  }
  Document.SaveToStream(AStream);
}

// ---- TXCloud

TXCloud::TXCloud(TComponent* AOwner) : TQVRCustomSceneObject(AOwner)
{
  // The quad's corners and colour depend on position, facing and the colour table, which change
  // while the cloud drifts, so it is drawn directly.
  IncludeObjectStyle(osDirectDraw);
  Material()->SetRegUserEnabled(false);
  Material()->SetNotifyTexEnabled(false);
  ResetToDefaults();
}

// The one place that changes the layer's FAliveCount. The early return keeps a repeated call from
// counting twice, and FLayer is still null when the constructor's ResetToDefaults comes through
// here.
void TXCloud::SetActive(bool AValue)
{
  if (AValue == FActive)
    return;
  FActive = AValue;
  if (FLayer)
    FLayer->FAliveCount += AValue ? 1 : -1;
}

// Switches off through SetActive instead of writing the field, so resetting a live cloud also
// takes it out of the layer's count. With both flags off, the cloud is free for Spawn.
void TXCloud::ResetToDefaults()
{
  SetVisible(false);
  SetActive(false);
  HDispersion = 0;
  BillboardFactor = 5;
  AlphaLerpDistance = 100;
  SpeedFactor = 1;
  Height = Width = 4;
  Position()->SetVector4NoNotify({0, 0, 0, 1});
  Material()->SetFaceCulling(fcNoCull);
  Material()->SetMaterialOptions(MaterialOptionBit(moNoLighting));
}

// Asks the parent layer for the wind step itself, while the layer's own Advance works the step out
// once and hands it to Drift for the whole pool.
void TXCloud::Advance(const TQVRProgressTimes& ATimes)
{
  auto* B = dynamic_cast<TXCloudsBlock*>(Parent());
  if (!FActive || !B)
    return;
  Single X = 0, Z = 0;
  B->WindStep(ATimes, X, Z);
  Drift(*B, X, Z);
}

void TXCloud::Drift(const TXCloudsBlock& ALayer, Single AStepX, Single AStepZ)
{
  if (!FActive)
    return;
  TVector4f P{Position()->X(), Position()->Y(), Position()->Z(), Position()->W()};
  P.X += AStepX * SpeedFactor;
  P.Z += AStepZ * SpeedFactor;
  Position()->SetVector4NoNotify(P);
  // Retires a cloud beyond sqrt(2.2), about 1.48 times Horizont: 1038 units for 700. Spawn places
  // clouds at most Horizont upwind and Horizont sideways, 990 units away, so a new one is not
  // dropped at once. Both flags go off to return it to the pool.
  if (Double(P.X) * P.X + Double(P.Z) * P.Z > 2.0 * Double(ALayer.Horizont) * ALayer.Horizont * 1.1) {
    SetVisible(false);
    SetActive(false);
    return;
  }
  Face();
}

// Sets the height from HDispersion and turns the quad away from a point BillboardFactor below the
// layer's origin. A large factor lays it nearly flat: at X 700, height 50 and factor 5000 the
// direction is (0.137, 0.991, 0). With factor 5 it is (0.997, 0.078, 0), almost upright.
void TXCloud::Face()
{
  const TVector4f P{Position()->X(), HDispersion, Position()->Z(), Position()->W()};
  Position()->SetVector4NoNotify(P);
  const Single DY = P.Y + BillboardFactor;
  const Single L = std::sqrt(P.X * P.X + DY * DY + P.Z * P.Z);
  if (L > 0)
    Direction()->SetVector4NoNotify({P.X / L, DY / L, P.Z / L, 0});
}

// Builds two axes in the quad's plane from Direction, A carrying Height and B carrying Width. For
// a direction straight up, A is (0, 0, -1) and B is (-1, 0, 0), so Height 4 and Width 6 put the
// first corner at (-3, 0, -2) from the centre.
std::array<TVector4f, 4> TXCloud::Corners() const
{
  const TVector4f D{Direction()->X(), Direction()->Y(), Direction()->Z(), 0};
  const TVector4f P{Position()->X(), Position()->Y(), Position()->Z(), 1};
  TVector4f A = CloudCross(D, {1, 0, 0, 0});
  TVector4f B = CloudCross(D, A);
  const Single HA = Height / 2, HB = Width / 2;
  A = {A.X * HA, A.Y * HA, A.Z * HA, 0};
  B = {B.X * HB, B.Y * HB, B.Z * HB, 0};
  // The corners run round the edge, as GL_QUADS needs; DrawGeometry pairs them by index with its
  // texture coordinates, so the order must not change.
  return {TVector4f{P.X + A.X + B.X, P.Y + A.Y + B.Y, P.Z + A.Z + B.Z, 1},
          TVector4f{P.X + A.X - B.X, P.Y + A.Y - B.Y, P.Z + A.Z - B.Z, 1},
          TVector4f{P.X - A.X - B.X, P.Y - A.Y - B.Y, P.Z - A.Z - B.Z, 1},
          TVector4f{P.X - A.X + B.X, P.Y - A.Y + B.Y, P.Z - A.Z + B.Z, 1}};
}

void TXCloud::RenderContent(TQVRRenderContextInfo& ARci, bool ADrawSelf, bool ADrawChildren)
{
  if (!Visible() || !ADrawSelf || ARci.IgnoreMaterials)
    return;
  TQVRCustomSceneObject::RenderContent(ARci, true, ADrawChildren);
}

void TXCloud::DrawGeometry(TQVRRenderContextInfo& ARci)
{
  (void)ARci;
  auto* B = dynamic_cast<TXCloudsBlock*>(Parent());
  TVector4f C{1, 1, 1, 1};
  if (B && B->ColorTableInterface)
    C = B->ColorTableInterface->GetCloudColor();
  const Single X = Position()->X(), Z = Position()->Z();
  const Single D = std::sqrt(X * X + Z * Z);
  // Replaces the table's alpha by a fade towards the horizon. With AlphaLerpDistance 100 and
  // Horizont 700, distance 400 gives 1 - 300/600 - 0.1 = 0.4. Taking off 0.1 brings alpha to 0 at
  // 640, before the horizon; the slightly negative values beyond are clamped by GL.
  if (B && D > AlphaLerpDistance)
    C.W = std::clamp(1 - (D - AlphaLerpDistance) / (B->Horizont - AlphaLerpDistance), 0.0f, 1.0f) - 0.1f;
  FLastColor = C;
  const std::array<TVector4f, 4> Q = Corners();
  static const Single UV[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  glColor4f(C.X, C.Y, C.Z, C.W);
  glBegin(GL_QUADS);
  for (int I = 0; I < 4; ++I) {
    xglTexCoord2f(UV[I][0], UV[I][1]);
    glVertex3f(Q[size_t(I)].X, Q[size_t(I)].Y, Q[size_t(I)].Z);
  }
  glEnd();
}

// Reads the fields in exactly the order WriteToStream puts them: two flag bytes, eleven singles,
// then the material name. SetActive keeps the layer's count right. Of the facing only the pitch is
// stored; the next Drift works out the full direction through Face.
void TXCloud::ReadFromStream(TStream* AStream)
{
  SetVisible(AStream->ReadByte() != 0);
  SetActive(AStream->ReadByte() != 0);
  HDispersion = AStream->ReadSingle();
  BillboardFactor = AStream->ReadSingle();
  AlphaLerpDistance = AStream->ReadSingle();
  SpeedFactor = AStream->ReadSingle();
  Height = AStream->ReadSingle();
  Width = AStream->ReadSingle();
  const Single Pitch = AStream->ReadSingle();
  TVector4f P;
  P.X = AStream->ReadSingle();
  P.Y = AStream->ReadSingle();
  P.Z = AStream->ReadSingle();
  P.W = AStream->ReadSingle();
  const String Name = ReadStreamString(AStream);
  SetPitchAngle(Pitch);
  Position()->SetVector4NoNotify(P);
  Material()->SetLibMaterialName(Name);
}

void TXCloud::WriteToStream(TStream* AStream) const
{
  AStream->WriteByte(Visible() ? 1 : 0);
  AStream->WriteByte(FActive ? 1 : 0);
  for (const Single V : {HDispersion, BillboardFactor, AlphaLerpDistance, SpeedFactor, Height, Width, PitchAngle(),
                         Position()->X(), Position()->Y(), Position()->Z(), Position()->W()})
    AStream->WriteSingle(V);
  WriteStreamString(AStream, Material()->LibMaterialName());
}

// ---- TXCloudsBlock

TXCloudsBlock::TXCloudsBlock(TComponent* AOwner)
  : TQVRBaseSceneObject(AOwner), FMaterials(std::make_unique<TXMaterialLibraryInterface>()),
    FKinds(std::make_unique<TXCloudsCollection>())
{
  FClouds.reserve(PoolSize);
  for (Integer I = 0; I < PoolSize; ++I) {
    TXCloud* C = AddNewChild<TXCloud>();
    C->Material()->SetMaterialLibrary(FMaterials->MaterialLibrary());
    // Set after the cloud's constructor has reset it, so that first reset does not reach the
    // count. From here on SetActive reports to this layer.
    C->FLayer = this;
    FClouds.push_back(C);
  }
}

TXCloudsBlock::~TXCloudsBlock()
{
  // FMaterials is destroyed right after this body and before the base class, while the clouds are
  // not freed here. Unlinking them first keeps their materials from pointing at a library that is
  // gone.
  for (TXCloud* C : FClouds) {
    C->Material()->ClearLibraryLinks();
    C->Material()->SetMaterialLibrary(nullptr);
  }
}

// Counts the flags afresh and does not use FAliveCount, so the number WriteToStream stores matches
// the clouds it then writes by the same test.
Integer TXCloudsBlock::AliveCount() const
{
  return Integer(std::count_if(FClouds.begin(), FClouds.end(), [](const TXCloud* C) { return C->Active(); }));
}

void TXCloudsBlock::ResetToDefaults()
{
  CloudsVisible = Active = true;
  Horizont = 700;
  Height = 100;
  FogDensity = 0.004f;
  SpeedFactor = 100;
  LastSpawnTime = 0;
  FogColor = {1, 1, 1, 1};
  CloudsCount.fill(10);
  DeltaCreateTime.fill(3);
  for (TXCloud* C : FClouds)
    C->ResetToDefaults();
  SetObjectsSorting(osNone);
  RebuildCloudTable();
}

// Sorts the indexes of the kinds into cells by season and weather, so PickKind needs one lookup.
// Must run after each change of the kinds' list, order, season, weather or priority.
void TXCloudsBlock::RebuildCloudTable()
{
  for (auto& Season : FTable)
    for (auto& Cell : Season)
      Cell.clear();
  for (Integer I = 0; I < FKinds->Count(); ++I) {
    TXCloudItem& K = *FKinds->GetCloudItem(I);
    // The limit is written back into the kind itself, so a later save stores the limited value:
    // 250 becomes 99.
    K.MinWeather = std::min<Word>(K.MinWeather, 99);
    K.MaxWeather = std::min<Word>(K.MaxWeather, 99);
    // Such a kind stays in the collection but in no cell, so it is never picked.
    if (K.MaxWeather < K.MinWeather || K.Season > 3)
      continue;
    for (Integer V = K.MinWeather; V <= K.MaxWeather; ++V)
      FTable[K.Season][size_t(V)].push_back(I);
  }
  // A bubble sort to ascending priority; equal priorities keep their list order because only a
  // greater one is swapped. The bounds are written as additions since Cell.size() - 1 would wrap
  // round for an empty cell.
  for (auto& Season : FTable)
    for (auto& Cell : Season)
      for (size_t Pass = 0; Pass + 1 < Cell.size(); ++Pass)
        for (size_t J = 0; J + 1 < Cell.size() - Pass; ++J)
          if (FKinds->GetCloudItem(Cell[J])->Priority > FKinds->GetCloudItem(Cell[J + 1])->Priority)
            std::swap(Cell[J], Cell[J + 1]);
}

TXCloudsBlock::TInputs TXCloudsBlock::Inputs() const
{
  TInputs In;
  if (DateTimeManager) {
    const Word Month = DateTimeManager->Month();
    // December joins January and February as 0; March to May give 1, June to August 2, September
    // to November 3.
    In.Season = Month == 12 ? 0 : Month / 3;
    In.Factor = DateTimeManager->CurrentIntervalFactor();
  }
  // The cap at 99 keeps both the table column and the decile Weather / 10 in range; without an air
  // object the weather counts as 40.
  In.Weather = Air ? std::min<Integer>(Air->Weather(), 99) : 40;
  // Why (1, 0, 0): a zero wind cannot be normalised and would give a NaN direction.
  TVector4f D{1, 0, 0, 0};
  if (Air) {
    const TVector4f W = Air->WindVector();
    const Single L = std::sqrt(W.X * W.X + W.Z * W.Z);
    if (L > 0)
      D = {W.X / L, 0, W.Z / L, 0};
  }
  // The point at distance Horizont that the wind blows from. Wind (3, 0, 4) and Horizont 700 give
  // direction (0.6, 0, 0.8) and upwind point (-420, 0, -560).
  In.Upwind = {-D.X * Horizont, 0, -D.Z * Horizont, 1};
  return In;
}

// Picks evenly among the kinds of the cell, so Priority affects their order but not their odds.
// Null means that no kind fits this season and weather.
const TXCloudItem* TXCloudsBlock::PickKind(const TInputs& AInputs)
{
  const std::vector<Integer>& Cell = FTable[size_t(AInputs.Season)][size_t(AInputs.Weather)];
  if (Cell.empty())
    return nullptr;
  return FKinds->GetCloudItem(Cell[size_t(Random(Integer(Cell.size())))]);
}

// Takes the first pool cloud that is both inactive and invisible, or returns null when none is
// left. It leaves height and facing unset: the caller must go on to Drift or Face.
TXCloud* TXCloudsBlock::Spawn(const TXCloudItem& AKind, const TVector4f& AUpwind)
{
  const auto Free = std::find_if(FClouds.begin(), FClouds.end(), [](const TXCloud* C) { return !C->Active() && !C->Visible(); });
  if (Free == FClouds.end())
    return nullptr;
  TXCloud& C = **Free;
  // Reseeds the shared generator, so a sequence seeded by a caller ends here and the draws that
  // follow, PickKind's next one included, start from this seed.
  RandSeed = LongInt(Cardinal(SeedCounter()));
  C.SetVisible(true);
  C.SetActive(true);
  // Sizes and height are drawn evenly between the kind's limits: 32 to 1024 with a draw of 0.5
  // gives 528.
  C.Width = AKind.MinWidth + (AKind.MaxWidth - AKind.MinWidth) * Single(Random());
  C.Height = AKind.MinHeight + (AKind.MaxHeight - AKind.MinHeight) * Single(Random());
  C.Material()->SetLibMaterialName(AKind.LibMaterialName);
  C.HDispersion = AKind.MinUpHeight + (AKind.MaxUpHeight - AKind.MinUpHeight) * Single(Random());
  C.BillboardFactor = AKind.BillboardFactor;
  C.SpeedFactor = AKind.SpeedFactor;
  // The upwind direction turned a quarter about Y: x' = z, z' = -x.
  const Single L = std::sqrt(AUpwind.X * AUpwind.X + AUpwind.Z * AUpwind.Z);
  // A sideways offset from -Horizont up to Horizont. For upwind (-420, 0, -560) the lateral is
  // (-0.8, 0, 0.6); a draw of 0.75 gives Side 350 and the position (-700, 0, -350).
  const Single Side = (Single(Random()) - 0.5f) * Horizont * 2;
  TVector4f Lateral{};
  if (L > 0)
    Lateral = {std::cos(CloudHalfPi) * AUpwind.X / L + std::sin(CloudHalfPi) * AUpwind.Z / L, 0,
               std::cos(CloudHalfPi) * AUpwind.Z / L - std::sin(CloudHalfPi) * AUpwind.X / L, 0};
  C.Position()->SetVector4NoNotify({AUpwind.X + Lateral.X * Side, 0, AUpwind.Z + Lateral.Z * Side, 1});
  return &C;
}

// The distance the wind carries a cloud in this tick, before the cloud's own SpeedFactor. Wind X
// 2, 0.02 seconds, interval factor 1 and SpeedFactor 100 give 4 units. Without a date manager or
// air the step is zero and clouds stand still.
void TXCloudsBlock::WindStep(const TQVRProgressTimes& ATimes, Single& AX, Single& AZ) const
{
  AX = AZ = 0;
  if (!DateTimeManager || !Air)
    return;
  const Single Step = Single(ATimes.DeltaTime) * DateTimeManager->CurrentIntervalFactor() * SpeedFactor;
  AX = Air->WindVector().X * Step;
  AZ = Air->WindVector().Z * Step;
}

void TXCloudsBlock::Advance(const TQVRProgressTimes& ATimes)
{
  if (!Active)
    return;
  const TInputs In = Inputs();
  const size_t Q = size_t(In.Weather / 10);
  // The same two factors that speed up the drift shorten the wait, so the spacing between batches
  // stays about the same. A DeltaCreateTime of 3, factor 1 and SpeedFactor 100 give 0.3 seconds.
  if (ATimes.NewTime - LastSpawnTime > Double(DeltaCreateTime[Q]) * 10 / In.Factor / SpeedFactor) {
    LastSpawnTime = ATimes.NewTime;
    // Why the breaks: an empty cell or a full pool spawns nothing however many times it is asked.
    for (Integer I = 0; I < CloudsCount[Q]; ++I) {
      const TXCloudItem* K = PickKind(In);
      if (!K || !Spawn(*K, In.Upwind))
        break;
    }
  }
  // Drifting comes after spawning so that new clouds get their height and facing from Face within
  // the same tick. Drift may retire a cloud but leaves the vector alone, so the loop stays valid.
  Single X = 0, Z = 0;
  WindStep(ATimes, X, Z);
  if (FAliveCount > 0)
    for (auto It = FClouds.rbegin(); It != FClouds.rend(); ++It)
      (*It)->Drift(*this, X, Z);
}

// Empties the pool and fills it in one go, for a sky that is already populated instead of one that
// waits for clouds to drift in.
void TXCloudsBlock::MakeRandomClouds()
{
  const TInputs In = Inputs();
  const size_t Q = size_t(In.Weather / 10);
  for (TXCloud* C : FClouds) {
    C->SetActive(false);
    C->SetVisible(false);
  }
  // Each successful spawn uses up a slot, so with a count of at least 1 these rounds are enough to
  // fill the pool; the loop normally ends through a return. A count of 0 leaves the sky empty.
  for (Integer Round = 0; Round < PoolSize; ++Round)
    for (Integer I = 0; I < CloudsCount[Q]; ++I) {
      const TXCloudItem* K = PickKind(In);
      if (!K)
        return;
      TXCloud* C = Spawn(*K, In.Upwind);
      if (!C)
        return;
      if (Air) {
        const TVector4f W = Air->WindVector();
        TVector4f P{C->Position()->X(), C->Position()->Y(), C->Position()->Z(), 1};
        // Spreads the clouds from the upwind edge over the sky, by up to wind times Horizont
        // either way on each axis: wind X 0.5 and Horizont 700 give up to 350. One that lands past
        // the limit is retired by its next Drift.
        P.X += (Single(Random()) - 0.5f) * W.X * Horizont * 2;
        P.Z += (Single(Random()) - 0.5f) * W.Z * Horizont * 2;
        C->Position()->SetVector4NoNotify(P);
      }
      C->Face();
    }
}

void TXCloudsBlock::RenderContent(TQVRRenderContextInfo& ARci, bool ADrawSelf, bool ADrawChildren)
{
  (void)ADrawSelf;
  (void)ADrawChildren;
  FRenderedClouds = 0;
  if (!CloudsVisible)
    return;
  TQVRScene* S = Scene();
  TQVRSceneBuffer* Buffer = S ? S->CurrentBuffer() : ARci.Buffer;
  TQVRCamera* Camera = S && S->CurrentCamera() ? S->CurrentCamera() : Buffer ? Buffer->Camera() : nullptr;
  // Returns before the first matrix push, so the pushes and pops below stay balanced.
  if (!Buffer || !Camera)
    return;
  // Why the buffer's view: translated by (camera Z, camera Y + Height, -camera X) in the frame of
  // the environment (Direction (0, 0, -1): its x and z are the world's -x and -z) the layer would
  // stand off the camera and its clouds drift against the wind the rain shows; in world axes it
  // lies above the camera and drifts with the rain.
  glPushMatrix();
  glLoadMatrixf(&Buffer->ModelViewMatrix()[0].X);
  glTranslatef(ARci.CameraPosition.X, ARci.CameraPosition.Y + Height, ARci.CameraPosition.Z);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  // The layer has its own projection with Horizont as the far distance; the scene's projection
  // comes back with the pop at the end.
  Camera->SetupProjectionWithFar(Buffer->Viewport(), Buffer->GetViewportWidth(), Buffer->GetViewportHeight(), 96, Horizont);
  glMatrixMode(GL_MODELVIEW);
  Single Projection[16], ModelView[16];
  // Read back after both matrices are set. The model-view already holds the layer's translation,
  // so cloud positions can be tested as they are, relative to the layer.
  glGetFloatv(GL_PROJECTION_MATRIX, Projection);
  glGetFloatv(GL_MODELVIEW_MATRIX, ModelView);
  const TCloudFrustum Frustum(Projection, ModelView);

  // The clouds are translucent, so they must not write depth, or a nearer quad would cut out those
  // drawn after it.
  glDepthMask(GL_FALSE);
  TQVRStateCache* States = ARci.GLStates;
  // Remembered so that the state is switched off at the end only if it was off before.
  const bool ColorMaterial = States && States->StateEnabled(glsColorMaterial);
  if (States)
    States->EnableState(glsColorMaterial);
  glEnable(GL_FOG);
  // Exponential fog keeps exp(-density * distance) of a cloud's own colour: with density 0.004,
  // about 0.37 at 250 units and 0.06 at 700.
  glFogi(GL_FOG_MODE, GL_EXP);
  glFogf(GL_FOG_DENSITY, FogDensity);
  glFogfv(GL_FOG_COLOR, &FogColor.X);
  for (TXCloud* C : FClouds) {
    if (!C->Active())
      continue;
    const TVector4f P{C->Position()->X(), C->Position()->Y(), C->Position()->Z(), 1};
    if (!Frustum.SphereIn(P, C->Height / 4 + C->Width / 4))
      continue;
    C->RenderContent(ARci, true, false);
    ++FRenderedClouds;
  }
  // Puts back the buffer's own fog, or none; otherwise the layer's fog would tint whatever is
  // drawn next.
  if (Buffer->FogEnable())
    Buffer->FogEnvironment()->ApplyFog(false);
  else
    glDisable(GL_FOG);
  if (States) {
    States->RestoreDefaultMaterial();
    if (!ColorMaterial)
      States->DisableState(glsColorMaterial);
  }
  glDepthMask(GL_TRUE);
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

// Look and SetLook must carry the same six fields. Fog colour, kinds, counts and spawn times are
// not part of it, so applying a look needs no table rebuild.
TXCloudsLook TXCloudsBlock::Look() const
{
  TXCloudsLook L;
  L.Horizon = Horizont;
  L.Height = Height;
  L.SpeedFactor = SpeedFactor;
  L.FogDensity = FogDensity;
  L.Visible = CloudsVisible;
  L.Active = Active;
  return L;
}

void TXCloudsBlock::SetLook(const TXCloudsLook& L)
{
  Horizont = L.Horizon;
  Height = L.Height;
  SpeedFactor = L.SpeedFactor;
  FogDensity = L.FogDensity;
  CloudsVisible = L.Visible;
  Active = L.Active;
}

bool TXCloudsBlock::LoadFromFile(const String& AFileName)
{
  return XEnvironmentLoadFile(*this, AFileName, FFileName);
}

bool TXCloudsBlock::SaveToFile(const String& AFileName) const
{
  return XEnvironmentSaveFile(*this, AFileName);
}

bool TXCloudsBlock::LoadFromStream(TStream* AStream)
{
  TQVRParserEx Document;
  const TQVRParserStruct* S = AStream ? Document.LoadFirstSection(AStream) : nullptr;
  if (!S)
    return false;
  CloudsVisible = S->GetBoolValue("visible", true);
  Active = S->GetBoolValue("active", true);
  Horizont = S->GetFloatValue("horizont", 400);
  Height = S->GetFloatValue("height", 100);
  FogDensity = S->GetFloatValue("fogdensity", 0.01f);
  SpeedFactor = S->GetFloatValue("speedfactor", 100);
  if (const TQVRParserStruct* M = S->FindKey("materiallibraryinterface"))
    if (const String Name = M->GetStringValue("loadfromfile"); !Name.empty() && XEnvironmentContentNameAllowed(Name)) {
      FMaterials->Clear();
      FMaterials->LoadFromFile(Name);
      // Kept because SaveToStream writes this name and not the materials themselves.
      FMaterials->SetFileName(Name);
      for (TXCloud* C : FClouds)
        C->Material()->SetMaterialLibrary(FMaterials->MaterialLibrary());
    }
  // The table holds indexes into the kinds, so it is rebuilt as soon as a new list is in; with no
  // name or a failed load the old kinds and table remain.
  if (const TQVRParserStruct* K = S->FindKey("cloudscollection"))
    if (const String Name = K->GetStringValue("loadfromfile"); !Name.empty() && FKinds->LoadFromFile(Name))
      RebuildCloudTable();
  CloudDeciles<Word>(S->FindKey("cloudscount"), CloudsCount, 20);
  CloudDeciles<Single>(S->FindKey("deltacreatetime"), DeltaCreateTime, 30);
  return true;
}

void TXCloudsBlock::SaveToStream(TStream* AStream) const
{
  if (!AStream)
    return;
  TQVRParserEx Document;
  TQVRParserStruct* S = Document.AddSection();
  S->SetBoolValue("visible", CloudsVisible);
  S->SetBoolValue("active", Active);
  S->SetFloatValue("horizont", Horizont);
  S->SetFloatValue("height", Height);
  S->SetFloatValue("fogdensity", FogDensity);
  S->SetFloatValue("speedfactor", SpeedFactor);
  S->ForceKey("materiallibraryinterface")->SetValue("loadfromfile", FMaterials->FileName());
  // Stores the file name alone, so changed kinds must be saved through the collection's own
  // SaveToFile.
  S->ForceKey("cloudscollection")->SetValue("loadfromfile", FKinds->FileName());
  TQVRParserStruct* Count = S->ForceKey("cloudscount");
  TQVRParserStruct* Delta = S->ForceKey("deltacreatetime");
  for (int I = 0; I < 10; ++I) {
    // Gives the one-character names "0" to "9" that CloudDeciles looks for.
    const String Key(1, char('0' + I));
    Count->SetWordValue(Key, CloudsCount[size_t(I)]);
    Delta->SetFloatValue(Key, DeltaCreateTime[size_t(I)]);
  }
  Document.SaveToStream(AStream);
}

void TXCloudsBlock::ReadFromStream(TStream* AStream)
{
  if (!AStream)
    return;
  CloudsVisible = AStream->ReadByte() != 0;
  Active = AStream->ReadByte() != 0;
  Horizont = AStream->ReadSingle();
  Height = AStream->ReadSingle();
  FogDensity = AStream->ReadSingle();
  SpeedFactor = AStream->ReadSingle();
  const Integer N = XEnvironmentReadCount(AStream, CloudRecordMinSize, "cloud layer record");
  LastSpawnTime = 0;
  // The record holds just the active clouds, so the whole pool is cleared first; clouds it does
  // not fill stay free for Spawn.
  for (TXCloud* C : FClouds)
    C->ResetToDefaults();
  // A record of more clouds than the pool holds is read into the children in turn, round again.
  for (Integer I = 0; I < N; ++I)
    FClouds[size_t(I % PoolSize)]->ReadFromStream(AStream);
}

void TXCloudsBlock::WriteToStream(TStream* AStream) const
{
  if (!AStream)
    return;
  AStream->WriteByte(CloudsVisible ? 1 : 0);
  AStream->WriteByte(Active ? 1 : 0);
  for (const Single V : {Horizont, Height, FogDensity, SpeedFactor})
    AStream->WriteSingle(V);
  // The count goes ahead of the clouds because ReadFromStream uses it to know how many records
  // follow.
  AStream->WriteInteger(AliveCount());
  for (const TXCloud* C : FClouds)
    if (C->Active())
      C->WriteToStream(AStream);
}
