/*
 * Drapes textured rectangles over a height field's ground and stores them as scene data. A
 * collection holds named template items, loaded from and saved to a parser document; the manager
 * places copies of them, or blank decals, in the scene and lists what it placed. Each placed decal
 * builds its mesh from ground heights as it draws, and picks its material by the manager's current
 * season. Decals and manager point at each other, so either side cuts the link before it goes
 * away. The binary format passes through a plain record, read in full before anything live
 * changes.
 */
#include "game/terrain/decals.h"

#include <algorithm>
#include <cmath>

#include "game/materials/material_interface.h"
#include "game/terrain/height_field.h"
#include "game/terrain/season_set.h"
#include "game/terrain/terrain.h"
#include "game/terrain/terrain_borders.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/geometry.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/scene/material_library.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/render_context_info.h"
#include "qvrbase/scene/render_statistics.h"
#include "qvrbase/scene/state_cache.h"
#include "rtl/format.h"
#include "rtl/streams.h"
#include "rtl/strings.h"

namespace {

// Indexed by season number, in step with SeasonLibMaterialNames; loading and saving both walk this
// table, so its order decides which slot a key fills.
const char* const DecalSeasonKeys[4] = {"SummerLibMaterialName", "AutumnLibMaterialName", "WinterLibMaterialName",
                                        "SpringLibMaterialName"};

// Ends each failed read with an ETerrainData exception. Being noreturn, it lets the readers go
// straight on after a check without a return of their own.
[[noreturn]] void DecalFail(const String& AWhat)
{
  throw ETerrainData("Decal section: " + AWhat);
}

// Bytes a reader may still take: up to AEnd, or the stream's end.
Int64 DecalBytesLeft(TStream* AStream, Int64 AEnd)
{
  const Int64 Left = AStream->BytesLeft();
  // A negative AEnd means no section bound. With 500 bytes left in the stream, position 100 and
  // AEnd 120, the answer is 20; past AEnd it turns negative, which fails the callers' size checks
  // as well.
  return AEnd < 0 ? Left : std::min(Left, AEnd - AStream->Position());
}

// Reads a 4-byte length and then that many raw bytes. The length is held to 0..cDecalMaxString and
// to the bytes left before the text is read, so a damaged length throws instead of asking for a
// huge string.
String DecalReadString(TStream* AStream, Int64 AEnd, const char* AWhat)
{
  if (DecalBytesLeft(AStream, AEnd) < 4)
    DecalFail(Format("the %s's length is missing", String(AWhat)));
  const Integer Length = AStream->ReadInteger();
  if (Length < 0 || Length > cDecalMaxString)
    DecalFail(Format("the %s's length %d is outside 0..%d", String(AWhat), Length, cDecalMaxString));
  if (Length > DecalBytesLeft(AStream, AEnd))
    DecalFail(Format("the %s of %d bytes runs past the end", String(AWhat), Length));
  return AStream->ReadRawString(Length);
}

void DecalWriteString(TStream* AStream, const String& AText)
{
  AStream->WriteInteger(Integer(AText.size()));
  AStream->WriteRawString(AText);
}

}  // namespace

// ---- records ----

TXDecalRecord ReadDecalRecord(TStream* AStream, Int64 AEnd)
{
  // Checked once up front because the fixed-size fields below are read without checks of their
  // own; the strings test their own lengths. With all six strings empty a record takes 48 + 5 + 16
  // + 24 = 93 bytes.
  if (DecalBytesLeft(AStream, AEnd) < cDecalRecordMinSize)
    DecalFail("a decal record runs past the end");
  TXDecalRecord R;
  Single F[12];
  for (Single& V : F)
    V = AStream->ReadSingle();
  R.Width = F[0];
  R.Height = F[1];
  R.X = F[2];
  R.Z = F[3];
  R.TexOffset = {F[4], F[5]};
  R.ScaleFactor = {F[6], F[7]};
  R.TexScale = {F[8], F[9]};
  R.TexRollAngle = F[10];
  R.Epsilon = F[11];
  // The order of these flags is the stored order, one byte each, and has to match the list in
  // WriteDecalRecord. Any nonzero byte reads as true.
  bool* Flags[5] = {&R.TexRotateEnable, &R.TexScaleEnable, &R.TexOffsetEnable, &R.TexOffsetByRotate, &R.Selected};
  for (bool* B : Flags)
    *B = AStream->ReadByte() != 0;
  // Braces matter here: a braced list is evaluated left to right, so the four reads land in X, Y,
  // Z, W. As arguments of a plain function call their order would be unspecified.
  R.SelectionColor = {AStream->ReadSingle(), AStream->ReadSingle(), AStream->ReadSingle(), AStream->ReadSingle()};
  R.LibMaterialName = DecalReadString(AStream, AEnd, "material name");
  R.Name = DecalReadString(AStream, AEnd, "name");
  for (String& S : R.Seasons)
    S = DecalReadString(AStream, AEnd, "season material name");
  return R;
}

// Mirror of ReadDecalRecord: 12 singles, 5 flag bytes, 4 colour singles, then material name, name
// and season names. A change of order or count on one side needs the same change on the other.
void WriteDecalRecord(TStream* AStream, const TXDecalRecord& R)
{
  const Single F[12] = {R.Width,         R.Height,        R.X,          R.Z,          R.TexOffset.X,    R.TexOffset.Y,
                        R.ScaleFactor.X, R.ScaleFactor.Y, R.TexScale.X, R.TexScale.Y, R.TexRollAngle, R.Epsilon};
  for (Single V : F)
    AStream->WriteSingle(V);
  for (bool B : {R.TexRotateEnable, R.TexScaleEnable, R.TexOffsetEnable, R.TexOffsetByRotate, R.Selected})
    AStream->WriteByte(B ? 1 : 0);
  for (Single V : {R.SelectionColor.X, R.SelectionColor.Y, R.SelectionColor.Z, R.SelectionColor.W})
    AStream->WriteSingle(V);
  DecalWriteString(AStream, R.LibMaterialName);
  DecalWriteString(AStream, R.Name);
  for (const String& S : R.Seasons)
    DecalWriteString(AStream, S);
}

// ---- TXDecal ----

const TMetaClass& TXDecal::StaticClass()
{
  static const TMetaClass M("TXDecal", &TQVRCustomSceneObject::StaticClass(), FactoryOf<TXDecal>());
  return M;
}

TXDecal::TXDecal(TComponent* AOwner) : TQVRCustomSceneObject(AOwner)
{
}

TXDecal::~TXDecal()
{
  // A decal may be destroyed by someone other than the manager, such as its scene parent, so it
  // takes itself off the manager's list to leave no dangling pointer there. The manager's own
  // delete paths clear FManager first and skip this search.
  if (FManager)
    FManager->RemoveDecal(this);
}

// Copies the look, place, height field and manager of another decal; other sources go to the base
// class. The manager pointer is copied without entering this decal in the manager's list, which
// ListNewDecal does. ObjectDecal and the render list are not copied.
void TXDecal::Assign(const TPersistent* ASource)
{
  const auto* S = dynamic_cast<const TXDecal*>(ASource);
  if (!S) {
    TQVRCustomSceneObject::Assign(ASource);
    return;
  }
  FTexOffset = S->FTexOffset;
  FScaleFactor = S->FScaleFactor;
  FTexScale = S->FTexScale;
  FCenterPoint = S->FCenterPoint;
  Material()->SetMaterialLibrary(S->Material()->MaterialLibrary());
  Material()->SetLibMaterialName(S->Material()->LibMaterialName());
  FHeightField = S->FHeightField;
  TexRotateEnable = S->TexRotateEnable;
  TexScaleEnable = S->TexScaleEnable;
  TexOffsetEnable = S->TexOffsetEnable;
  TexOffsetByRotate = S->TexOffsetByRotate;
  Selected = S->Selected;
  FEpsilon = S->FEpsilon;
  FWidth = S->FWidth;
  FHeight = S->FHeight;
  FTexRollAngle = S->FTexRollAngle;
  FDecalName = S->FDecalName;
  SelectionColor = S->SelectionColor;
  SetPosition(S->Position());
  FManager = S->FManager;
  std::copy(std::begin(S->SeasonLibMaterialNames), std::end(S->SeasonLibMaterialNames), std::begin(SeasonLibMaterialNames));
  MarkStructureChanged();
}

TVector4f TXDecal::GetUnscaledDimensions()
{
  if (!FHeightField)
    return TQVRCustomSceneObject::GetUnscaledDimensions();
  // X and Z are half extents: width 4 at scale 1 gives 2. Y is the ground height under the middle
  // of the grid as the last DrawGeometry left it.
  return {FWidth * FScaleFactor.X / 2, FCenterPoint.Y, FHeight * FScaleFactor.Y / 2, 0};
}

void TXDecal::SetHeightField(TXHeightField* AValue)
{
  FHeightField = AValue;
  MarkStructureChanged();
}

// The mesh and its texture coordinates are worked out from the size, so a new value has to mark
// the structure as changed; the setters below do so for the same reason.
void TXDecal::SetWidth(Single AValue)
{
  FWidth = AValue;
  MarkStructureChanged();
}

void TXDecal::SetHeight(Single AValue)
{
  FHeight = AValue;
  MarkStructureChanged();
}

void TXDecal::SetScaleFactor(const TVector3f& AValue)
{
  FScaleFactor = AValue;
  MarkStructureChanged();
}

void TXDecal::SetTexRollAngle(Single AValue)
{
  FTexRollAngle = AValue;
  MarkStructureChanged();
}

void TXDecal::SetEpsilon(Single AValue)
{
  FEpsilon = AValue;
  MarkStructureChanged();
}

// The mesh follows the ground under the decal, so moving it changes the vertices themselves and
// not just a matrix. A transformation change therefore counts as a structure change too.
void TXDecal::MarkTransformationChanged()
{
  TQVRCustomSceneObject::MarkTransformationChanged();
  MarkStructureChanged();
}

// Tells whether a scaled size and the decal's position are finite and within the limit, which
// keeps the grid's integer bounds and its allocation in range. FHeightField must be set;
// DrawGeometry tests that first.
bool TXDecal::SizeDrapable(Single AW, Single AH)
{
  // The map with its borders bounds every decal: beyond it the grid would grow without bound.
  Single Limit = Single(cTerrainMaxSide + 2 * cTerrainLiteMaxSide);
  if (const TXTerrainData* Data = FHeightField->TerrainData()) {
    Single Band = Single(cTerrainLiteMaxSide);
    if (const auto* Terrain = dynamic_cast<const TXTerrain*>(FHeightField->Parent()))
      Band = Terrain->Borders()->Width();
    // For a map of 512 by 256 with a border band of 32 the limit is 512 + 64 + 2 = 578, applied to
    // width, height and each coordinate alike.
    Limit = Single(std::max(Data->Width(), Data->Height())) + 2 * Band + 2;
  }
  if (std::isfinite(AW) && std::isfinite(AH) && std::fabs(AW) <= Limit && std::fabs(AH) <= Limit &&
      std::isfinite(Position()->X()) && std::isfinite(Position()->Z()) && std::fabs(Position()->X()) <= Limit &&
      std::fabs(Position()->Z()) <= Limit)
    return true;
  // Drawing can repeat every frame, so the flag keeps a refused decal from filling the log with
  // the same message.
  if (!FSizeLogged)
    DebugErrorLog(Format("Decal \"%s\": size %g x %g at (%g, %g) is not drawn", FDecalName, Double(AW), Double(AH),
                         Double(Position()->X()), Double(Position()->Z())));
  FSizeLogged = true;
  return false;
}

// Samples the ground at whole-number points under the decal, lifts the samples by FEpsilon and
// sends them as one triangle strip with a texture matrix of its own. Without a height field, or in
// a pass that ignores materials, it draws nothing.
void TXDecal::DrawGeometry(TQVRRenderContextInfo& ARci)
{
  if (!FHeightField || ARci.IgnoreMaterials)
    return;
  // A scale of 0 counts as no scaling here, so the plain width or height is used.
  const Single W = FScaleFactor.X != 0 ? FWidth * FScaleFactor.X : FWidth;
  const Single H = FScaleFactor.Y != 0 ? FHeight * FScaleFactor.Y : FHeight;
  if (!SizeDrapable(W, H))
    return;
  const Single PX = Position()->X(), PZ = Position()->Z();
  // The grid is snapped outward to whole units so that it covers the full rectangle. With PX 10.5
  // and W 4 the rectangle spans 8.5 to 12.5, X0 is 8 and X1 is floor(13.5) = 13, giving 6 columns.
  const Integer X0 = FloatFloor(PX - W / 2), Z0 = FloatFloor(PZ - H / 2);
  const Integer X1 = FloatFloor(PX + W / 2 + 1), Z1 = FloatFloor(PZ + H / 2 + 1);
  const Integer Rows = Z1 - Z0 + 1, Columns = X1 - X0 + 1;
  // A negative size gets past SizeDrapable, which tests absolute values, but can put the end
  // before the start; this check stops it before the counts are turned into an allocation size.
  if (Rows < 2 || Columns < 2)
    return;
  struct TVertex
  {
    TVector3f P, N;
    TVector2f T;
  };
  std::vector<TVertex> Grid(size_t(Rows) * size_t(Columns));
  // The height field is sampled with Z negated, so each ground lookup has to go through this
  // lambda to keep heights and normals on the same convention.
  const auto Ground = [&](Single AX, Single AZ) { return FHeightField->GetHeightAt(AX, -AZ); };
  for (Integer I = 0; I < Rows; ++I)
    for (Integer J = 0; J < Columns; ++J) {
      const Single X = Single(X0 + J), Z = Single(Z0 + I);
      TVertex& V = Grid[size_t(I) * size_t(Columns) + size_t(J)];
      V.P = {X, Ground(X, Z) + FEpsilon, Z};
      // The slope comes from the neighbours one unit to either side. Flat ground gives (0, 1, 0),
      // and the fixed 1 in Y keeps the length at 1 or more, so the division below cannot be by
      // zero.
      TVector3f N{Ground(X - 1, Z) - Ground(X + 1, Z), 1, Ground(X, Z - 1) - Ground(X, Z + 1)};
      const Single L = std::sqrt(N.X * N.X + N.Y * N.Y + N.Z * N.Z);
      V.N = {N.X / L, N.Y / L, N.Z / L};
      // Coordinates are measured from the true edge, not the snapped grid, so the rim falls
      // outside 0..1. In the 10.5 and 4 case, X 8 gives -0.125 and X 13 gives 1.125.
      V.T = {(X - (PX - W / 2)) / W, (Z - (PZ - H / 2)) / H};
    }
  // Kept for later use: the selection outline and GetUnscaledDimensions take their height from
  // this middle sample.
  FCenterPoint = {PX, Grid[size_t(Rows / 2) * size_t(Columns) + size_t(Columns / 2)].P.Y, PZ};

  glMatrixMode(GL_TEXTURE);
  glPushMatrix();
  glLoadIdentity();
  // Turns about the texture's centre (0.5, 0.5) rather than its corner. Both lambdas multiply onto
  // the current texture matrix, so the order of the calls matters.
  const auto Rotate = [&] {
    if (TexRotateEnable) {
      glTranslatef(0.5f, 0.5f, 0);
      glRotatef(FTexRollAngle, 0, 0, 1);
      glTranslatef(-0.5f, -0.5f, 0);
    }
  };
  const auto Offset = [&] {
    if (TexOffsetEnable)
      glTranslatef(FTexOffset.X, FTexOffset.Y, 0);
  };
  // OpenGL applies the last multiplied transform to the coordinates first. Calling Rotate before
  // Offset therefore shifts first and then turns, so the offset follows the roll angle; the other
  // order shifts along the unturned axes.
  if (TexOffsetByRotate) {
    Rotate();
    Offset();
  } else {
    Offset();
    Rotate();
  }
  // Multiplied last, so it acts on the coordinates before the offset and the rotation do.
  if (TexScaleEnable)
    glScalef(FTexScale.X, FTexScale.Y, 0);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  // The vertices already hold full positions instead of distances from the decal, so the decal's
  // own translation is taken back out; otherwise it would count twice.
  glTranslatef(-PX, -Position()->Y(), -PZ);
  // Seen from above, the strip's first triangle runs clockwise, while OpenGL by default takes
  // counter-clockwise as front. The flip makes the upper side the front and is undone after glEnd.
  if (ARci.GLStates)
    ARci.GLStates->FlipFrontFace();
  const auto Emit = [&](const TVertex& V) {
    glNormal3f(V.N.X, V.N.Y, V.N.Z);
    glTexCoord2f(V.T.X, V.T.Y);
    glVertex3f(V.P.X, V.P.Y, V.P.Z);
  };
  glBegin(GL_TRIANGLE_STRIP);
  for (Integer I = 0; I + 1 < Rows; ++I) {
    for (Integer J = 0; J < Columns; ++J) {
      Emit(Grid[size_t(I + 1) * size_t(Columns) + size_t(J)]);
      Emit(Grid[size_t(I) * size_t(Columns) + size_t(J)]);
    }
    // Joins two rows within one strip by repeating the last vertex of this row and the first of
    // the next. The triangles this creates have no area, and adding two vertices keeps the winding
    // of the next row unchanged.
    if (I + 2 < Rows) {
      Emit(Grid[size_t(I) * size_t(Columns) + size_t(Columns - 1)]);
      Emit(Grid[size_t(I + 2) * size_t(Columns)]);
    }
  }
  glEnd();
  if (ARci.GLStates)
    ARci.GLStates->RestoreFrontFace();
  glPopMatrix();
  glMatrixMode(GL_TEXTURE);
  glPopMatrix();
  // Leaves the modelview matrix selected, since both stacks are popped by now and code that
  // follows would otherwise edit the texture matrix.
  glMatrixMode(GL_MODELVIEW);
  // Counts the visible triangles only, not the empty ones that join rows: 6 rows by 6 columns give
  // 5 * 5 * 2 = 50. RenderContent adds this to the statistics.
  FTriangleCount = (Rows - 1) * (Columns - 1) * 2;
}

void TXDecal::RenderContent(TQVRRenderContextInfo& ARci, bool ADrawSelf, bool ADrawChildren)
{
  if (ARci.IgnoreMaterials)
    return;
  if (ADrawSelf) {
    // Uniforms can only be set on a bound shader, so this step is skipped when the state cache
    // reports none active.
    if (FManager && FManager->ShaderUniforms() && ARci.GLStates && ARci.GLStates->GetActiveShader())
      FManager->ShaderUniforms()->ApplyDecalUniforms(ARci, this);
    // Passes false for the children because they are drawn at the end of this method, after the
    // outline.
    TQVRCustomSceneObject::RenderContent(ARci, true, false);
    RenderStatistics.Triangles += FTriangleCount;
    RenderStatistics.DrawnObjects += 1;
    if (Selected) {
      // Saves the enable flags and current colour that the next lines change, so glPopAttrib puts
      // them back. With the depth test off, the outline shows even where terrain covers it.
      glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
      glDisable(GL_DEPTH_TEST);
      glDisable(GL_BLEND);
      glDisable(GL_TEXTURE_2D);
      glDisable(GL_ALPHA_TEST);
      glDisable(GL_LIGHTING);
      glColor4f(SelectionColor.X, SelectionColor.Y, SelectionColor.Z, SelectionColor.W);
      const Single HX = FWidth * FScaleFactor.X / 2 + SelectionOffset, HZ = FHeight * FScaleFactor.Y / 2 + SelectionOffset;
      const Single Y = FCenterPoint.Y + FEpsilon;
      glBegin(GL_LINE_LOOP);
      glVertex3f(-HX, Y, -HZ);
      glVertex3f(-HX, Y, HZ);
      glVertex3f(HX, Y, HZ);
      glVertex3f(HX, Y, -HZ);
      glEnd();
      glPopAttrib();
      if (ARci.GLStates)
        ARci.GLStates->RestoreDefaults();
    }
  }
  if (ADrawChildren)
    RenderChildRange(0, Count() - 1, ARci);
}

// Starts from the material's current name and replaces it only if the manager's season is within
// 0..3 and that season has a name. Without a manager, or with an empty entry, the current name is
// returned.
String TXDecal::GetSeasonLibMaterialName() const
{
  String Name = Material()->LibMaterialName();
  if (FManager) {
    const Integer Season = FManager->GetSeason();
    if (Season >= 0 && Season < 4 && !SeasonLibMaterialNames[Season].empty())
      Name = SeasonLibMaterialNames[Season];
  }
  return Name;
}

// Writes the season's name into the material, then, for decals directly under the space
// partition's node, looks up a render list for it and reports the new list to the space. Decals
// under other parents stop after the name. The manager must be set beforehand, as the space is
// reached through it.
void TXDecal::ApplySeasonMaterial()
{
  Material()->SetLibMaterialName(GetSeasonLibMaterialName());
  TXPatternSpace* Space = FManager ? FManager->SpacePartition() : nullptr;
  if (!Space || Parent() != Space->Node())
    return;
  TQVRLibMaterial* Lib = Material()->MaterialLibrary() ? Material()->MaterialLibrary()->FindMaterial(Material()->LibMaterialName())
                                                       : nullptr;
  TXRenderShaderLODPoolCollection* Pools = Space->ShaderLODPools();
  if (!Lib || !Pools)
    return;
  // A second material or at least one extra texture counts as layered, which selects the manager's
  // other shader LOD list.
  const bool Layered = Lib->GetLibMaterial2() || (Lib->ShaderTexEx() && Lib->ShaderTexEx()->GetCount() > 0);
  const TXShaderLODList& List = Layered ? FManager->LayeredShaderLODs() : FManager->PlainShaderLODs();
  const TXRenderPoolEvent Render = Space->DecalRender();
  FRenderList = Pools->FindOrAddRenderLODList(&List, Lib, 0, Render, Space, Render, Space);
  Space->DecalPoolChanged(this, FRenderList);
}

TXDecalRecord TXDecal::GetRecord() const
{
  TXDecalRecord R;
  R.Width = FWidth;
  R.Height = FHeight;
  R.X = Position()->X();
  R.Z = Position()->Z();
  R.TexOffset = {FTexOffset.X, FTexOffset.Y};
  R.ScaleFactor = {FScaleFactor.X, FScaleFactor.Y};
  R.TexScale = {FTexScale.X, FTexScale.Y};
  R.TexRollAngle = FTexRollAngle;
  R.Epsilon = FEpsilon;
  R.TexRotateEnable = TexRotateEnable;
  R.TexScaleEnable = TexScaleEnable;
  R.TexOffsetEnable = TexOffsetEnable;
  R.TexOffsetByRotate = TexOffsetByRotate;
  R.Selected = Selected;
  R.SelectionColor = SelectionColor;
  R.LibMaterialName = Material()->LibMaterialName();
  R.Name = FDecalName;
  std::copy(std::begin(SeasonLibMaterialNames), std::end(SeasonLibMaterialNames), std::begin(R.Seasons));
  return R;
}

void TXDecal::SetRecord(const TXDecalRecord& R)
{
  FWidth = R.Width;
  FHeight = R.Height;
  Position()->SetX(R.X);
  Position()->SetZ(R.Z);
  // The record holds two components, so the Z already in the decal is kept; the two vectors below
  // are treated likewise.
  FTexOffset = {R.TexOffset.X, R.TexOffset.Y, FTexOffset.Z};
  FScaleFactor = {R.ScaleFactor.X, R.ScaleFactor.Y, FScaleFactor.Z};
  FTexScale = {R.TexScale.X, R.TexScale.Y, FTexScale.Z};
  FTexRollAngle = R.TexRollAngle;
  FEpsilon = R.Epsilon;
  TexRotateEnable = R.TexRotateEnable;
  TexScaleEnable = R.TexScaleEnable;
  TexOffsetEnable = R.TexOffsetEnable;
  TexOffsetByRotate = R.TexOffsetByRotate;
  Selected = R.Selected;
  SelectionColor = R.SelectionColor;
  Material()->SetLibMaterialName(R.LibMaterialName);
  FDecalName = R.Name;
  std::copy(std::begin(R.Seasons), std::end(R.Seasons), std::begin(SeasonLibMaterialNames));
  MarkStructureChanged();
}

void TXDecal::ReadFromStream(TStream* AStream, Int64 AEnd)
{
  // The record is read completely before SetRecord runs, so a throw during reading leaves the
  // decal as it was. The season's material is then chosen on top of the stored name.
  SetRecord(ReadDecalRecord(AStream, AEnd));
  ApplySeasonMaterial();
}

void TXDecal::WriteToStream(TStream* AStream) const
{
  WriteDecalRecord(AStream, GetRecord());
}

// ---- TXDecalItem ----

TXDecalItem::TXDecalItem(TXDecalCollection* ACollection) : FDecal(std::make_unique<TXDecal>(nullptr))
{
  FDecal->SetDecalManager(ACollection ? ACollection->DecalManager() : nullptr);
}

TXDecalItem::~TXDecalItem()
{
  // The item owns its decal, which is destroyed right after this body. Clearing the manager first
  // keeps the decal's destructor from calling into it.
  FDecal->SetDecalManager(nullptr);
}

// Fills the item's template decal from its section. A section without a name keeps the one AddItem
// gave it, and one without a decal key changes nothing but the name. Missing numbers get defaults,
// such as size 4 by 4 and epsilon 0.01.
void TXDecalItem::LoadFromParserStruct(const TQVRParserStruct* ANode)
{
  if (!ANode)
    return;
  Name = ANode->GetValue("name", Name);
  FDecal->SetDecalName(Name);
  const TQVRParserStruct* D = ANode->FindKey("decal");
  if (!D)
    return;
  TXDecal& Decal = *FDecal;
  if (const TQVRParserStruct* M = D->FindKey("material"))
    Decal.Material()->SetLibMaterialName(M->GetValue("libmaterialname"));
  for (Integer S = 0; S < 4; ++S)
    Decal.SeasonLibMaterialNames[S] = D->GetValue(DecalSeasonKeys[S]);
  Decal.SetWidth(D->GetFloatValue("width", 4));
  Decal.SetHeight(D->GetFloatValue("height", 4));
  Decal.Selected = D->GetBoolValue("selected", false);
  const TVector4f P = D->GetVectorValue("position", TVector4f{0, 0, 0, 0});
  Decal.Position()->SetX(P.X);
  Decal.Position()->SetY(P.Y);
  const TVector4f O = D->GetVectorValue("texoffset", TVector4f{0, 0, 0, 0});
  Decal.SetTexOffset({O.X, O.Y, Decal.TexOffset().Z});
  const TVector4f F = D->GetVectorValue("scalefactor", TVector4f{1, 1, 0, 0});
  Decal.SetScaleFactor({F.X, F.Y, Decal.ScaleFactor().Z});
  const TVector4f T = D->GetVectorValue("texscale", TVector4f{1, 1, 0, 0});
  Decal.SetTexScale({T.X, T.Y, Decal.TexScale().Z});
  Decal.SetTexRollAngle(D->GetFloatValue("texrollangle", 0));
  Decal.SetEpsilon(D->GetFloatValue("epsilon", 0.01f));
  Decal.TexRotateEnable = D->GetBoolValue("texrotateenable", true);
  Decal.TexScaleEnable = D->GetBoolValue("texscaleenable", true);
  Decal.TexOffsetEnable = D->GetBoolValue("texoffsetenable", true);
  Decal.TexOffsetByRotate = D->GetBoolValue("texoffsetbyrotate", true);
}

void TXDecalItem::SaveToParserStruct(TQVRParserStruct* ANode) const
{
  if (!ANode)
    return;
  const TXDecal& Decal = *FDecal;
  ANode->SetValue("name", Name);
  TQVRParserStruct* D = ANode->ForceKey("Decal");
  D->ForceKey("material")->SetValue("libmaterialname", Decal.Material()->LibMaterialName());
  for (Integer S = 0; S < 4; ++S)
    D->SetValue(DecalSeasonKeys[S], Decal.SeasonLibMaterialNames[S]);
  D->SetFloatValue("width", Decal.Width());
  D->SetFloatValue("height", Decal.Height());
  D->SetBoolValue("selected", Decal.Selected);
  D->SetVectorValue("position", TVector4f{Decal.Position()->X(), Decal.Position()->Y(), 0, 0}, 2);
  D->SetVectorValue("texoffset", TVector4f{Decal.TexOffset().X, Decal.TexOffset().Y, 0, 0}, 2);
  D->SetVectorValue("scalefactor", TVector4f{Decal.ScaleFactor().X, Decal.ScaleFactor().Y, 0, 0}, 2);
  D->SetVectorValue("texscale", TVector4f{Decal.TexScale().X, Decal.TexScale().Y, 0, 0}, 2);
  D->SetFloatValue("texrollangle", Decal.TexRollAngle());
  D->SetFloatValue("epsilon", Decal.Epsilon());
  D->SetBoolValue("texrotateenable", Decal.TexRotateEnable);
  D->SetBoolValue("texscaleenable", Decal.TexScaleEnable);
  D->SetBoolValue("texoffsetenable", Decal.TexOffsetEnable);
  D->SetBoolValue("texoffsetbyrotate", Decal.TexOffsetByRotate);
}

// ---- TXDecalCollection ----

TXDecalCollection::TXDecalCollection() : FMaterials(std::make_unique<TXMaterialLibraryInterface>())
{
}

TXDecalCollection::~TXDecalCollection()
{
  // The handlers run first, while the items and the manager link still exist. The manager is told
  // last, and only if it still points at this collection, so it keeps no pointer to a destroyed
  // object.
  OnDestroy.RunAll();
  FItems.clear();
  if (FManager && FManager->DecalCollection() == this)
    FManager->SetDecalCollection(nullptr);
}

// Reaches the templates only; decals already placed in the scene keep their own height field.
void TXDecalCollection::SetHeightField(TXHeightField* AValue)
{
  FHeightField = AValue;
  for (const auto& Item : FItems)
    Item->Decal()->SetHeightField(AValue);
}

// The name takes the count before the insertion, so the first item becomes DefaultName0. The
// returned pointer survives later growth of the list, because the vector moves the owning pointers
// and not the items.
TXDecalItem* TXDecalCollection::AddItem()
{
  auto Item = std::make_unique<TXDecalItem>(this);
  Item->Name = "DefaultName" + IntToStr(Integer(FItems.size()));
  Item->Decal()->Material()->SetMaterialLibrary(FMaterials->MaterialLibrary());
  Item->Decal()->SetHeightField(FHeightField);
  FItems.push_back(std::move(Item));
  return FItems.back().get();
}

TXDecalItem* TXDecalCollection::GetItem(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < GetCount() ? FItems[size_t(AIndex)].get() : nullptr;
}

void TXDecalCollection::DeleteItem(Integer AIndex)
{
  if (AIndex >= 0 && AIndex < GetCount())
    FItems.erase(FItems.begin() + AIndex);
}

TXDecal* TXDecalCollection::GetDecal(Integer AIndex) const
{
  TXDecalItem* Item = GetItem(AIndex);
  return Item ? Item->Decal() : nullptr;
}

TXDecal* TXDecalCollection::FindDecalByName(const String& AName) const
{
  for (const auto& Item : FItems)
    if (SameText(Item->Name, AName))
      return Item->Decal();
  return nullptr;
}

// Creates a child of AParent and copies the first item whose name matches exactly, case included.
// Without a match the caller still gets a blank decal with the library and height field set. The
// result is not yet on the manager's list; MakeDecal sees to that.
TXDecal* TXDecalCollection::CreateDecalFromItem(TQVRBaseSceneObject* AParent, const String& AName) const
{
  if (!AParent)
    return nullptr;
  auto* Decal = AParent->AddNewChild<TXDecal>();
  Decal->Material()->SetMaterialLibrary(FMaterials->MaterialLibrary());
  Decal->SetHeightField(FHeightField);
  for (const auto& Item : FItems)
    if (Item->Name == AName) {
      Decal->Assign(Item->Decal());
      Decal->ApplySeasonMaterial();
      break;
    }
  return Decal;
}

bool TXDecalCollection::LoadFromFile(const String& AFileName)
{
  return LoadLibraryFile(*this, AFileName);
}

bool TXDecalCollection::LoadFromStream(TStream* AStream)
{
  TQVRParserEx Document;
  if (!ParseLibraryStream(AStream, Document, "Decal library"))
    return false;
  // Old items go only after the document has been parsed, so a failed parse leaves the collection
  // untouched.
  FItems.clear();
  for (Integer S = 0; S < Document.Count(); ++S)
    AddItem()->LoadFromParserStruct(Document.Section(S));
  // Material tags may call for longer draw distances, so the manager's LOD ranges are brought up
  // to date after the load.
  if (FManager)
    FManager->UpdateShaderLODs();
  return true;
}

bool TXDecalCollection::SaveToStream(TStream* AStream) const
{
  if (!AStream)
    return false;
  TQVRParserEx Document;
  for (const auto& Item : FItems)
    Item->SaveToParserStruct(Document.AddSection());
  return Document.SaveToStream(AStream);
}

bool TXDecalCollection::SaveToFile(const String& AFileName) const
{
  const std::unique_ptr<TStream> Stream = CreateFileStream(AFileName, fmCreate);
  return Stream && SaveToStream(Stream.get());
}

const TMetaClass& TXDecalCollection::StaticClass()
{
  static const TMetaClass M("TXDecalCollection", &TQVRTreeFile::StaticClass(), FactoryOf<TXDecalCollection>());
  return M;
}

void TXDecalCollection::Assign(const TPersistent* ASource)
{
  if (const auto* Source = dynamic_cast<const TXDecalCollection*>(ASource))
    Assign(*Source);
  else
    TQVRTreeFile::Assign(ASource);
}

void TXDecalCollection::Assign(const TXDecalCollection& ASource)
{
  // Clearing the items below would otherwise destroy the very source of the copy.
  if (&ASource == this)
    return;
  FItems.clear();
  for (const auto& Item : ASource.FItems) {
    TXDecalItem* Copy = AddItem();
    Copy->Name = Item->Name;
    Copy->Decal()->Assign(Item->Decal());
    // The decal's Assign has just copied the source's library, height field and manager, so these
    // three are set back to this collection's own; they have to come after it.
    Copy->Decal()->Material()->SetMaterialLibrary(FMaterials->MaterialLibrary());
    Copy->Decal()->SetHeightField(FHeightField);
    Copy->Decal()->SetDecalManager(FManager);
  }
}

void TXDecalCollection::Clear()
{
  TQVRTreeFile::Clear();
  FItems.clear();
  FMaterials->Clear();
}

// ---- TXDecalManager ----

TXDecalManager::TXDecalManager()
{
  // Gives the plain and the layered list one LOD each, covering distances 0 to 50.
  // UpdateShaderLODs can raise the far end later but does not lower it.
  for (auto [List, Shader] : {std::pair{&FPlainShaderLODs, -5}, {&FLayeredShaderLODs, -6}}) {
    TXShaderLOD* LOD = List->Add();
    LOD->ShaderID = Shader;
    LOD->ShaderIDIM = -2;
    LOD->MatDisableInIMMode = true;
    LOD->NoRenderInIMMode = true;
    LOD->SetMinDist(0);
    LOD->SetMaxDist(50);
    List->UpdateRange();
  }
}

TXDecalManager::~TXDecalManager()
{
  // Destroying the manager also empties the collection it is tied to. The items go and the link is
  // cut while the manager is still whole; after that the placed decals are deleted.
  if (FCollection) {
    FCollection->Clear();
    FCollection->SetDecalManager(nullptr);
  }
  Clear();
}

void TXDecalManager::SetDecalCollection(TXDecalCollection* ACollection)
{
  if (FCollection && FCollection != ACollection)
    FCollection->SetDecalManager(nullptr);
  FCollection = ACollection;
  if (ACollection) {
    ACollection->SetDecalManager(this);
    for (Integer I = 0; I < ACollection->GetCount(); ++I)
      ACollection->GetDecal(I)->SetDecalManager(this);
  }
}

// Enters a decal in the list and names it by the running number. FObjectNumbers counts how many of
// the latest numbers in a row went to object decals; an ordinary decal sets it back to 0, and
// WriteToStream relies on that.
TXDecal* TXDecalManager::ListNewDecal(TXDecal* ADecal, bool AObject)
{
  ADecal->SetDecalManager(this);
  ADecal->SetDecalName(IntToStr(DecalCounter));
  ADecal->ObjectDecal = AObject;
  ++DecalCounter;
  FObjectNumbers = AObject ? FObjectNumbers + 1 : 0;
  FDecals.push_back(ADecal);
  return ADecal;
}

TXDecal* TXDecalManager::NewDecal()
{
  if (!FSpace)
    return nullptr;
  TXDecal* Decal = ListNewDecal(FSpace->Node()->AddNewChild<TXDecal>());
  if (FCollection) {
    Decal->Material()->SetMaterialLibrary(FCollection->MaterialLibraryInterface()->MaterialLibrary());
    Decal->SetHeightField(FCollection->HeightField());
    Decal->ApplySeasonMaterial();
  }
  return Decal;
}

TXDecal* TXDecalManager::AddDecal(const String& AName)
{
  return FSpace ? AddDecalTo(FSpace->Node(), AName) : nullptr;
}

TXDecal* TXDecalManager::AddDecalTo(TQVRBaseSceneObject* AParent, const String& AName)
{
  return MakeDecal(AParent, AName, false);
}

TXDecal* TXDecalManager::AddObjectDecal(const String& AName)
{
  return FSpace ? MakeDecal(FSpace->Node(), AName, true) : nullptr;
}

TXDecal* TXDecalManager::MakeDecal(TQVRBaseSceneObject* AParent, const String& AName, bool AObject)
{
  if (!FSpace || !FCollection)
    return nullptr;
  TXDecal* Decal = FCollection->CreateDecalFromItem(AParent, AName);
  if (!Decal)
    return nullptr;
  ListNewDecal(Decal, AObject);
  // Needed although CreateDecalFromItem may have done it: only after ListNewDecal is the decal
  // sure to have this manager, through which the season and the render pools are found.
  Decal->ApplySeasonMaterial();
  return Decal;
}

void TXDecalManager::DeleteDecal(TXDecal* ADecal)
{
  const auto It = std::find(FDecals.begin(), FDecals.end(), ADecal);
  if (It != FDecals.end())
    DeleteDecalAt(Integer(It - FDecals.begin()));
}

void TXDecalManager::DeleteDecalAt(Integer AIndex)
{
  if (AIndex < 0 || AIndex >= GetCount())
    return;
  TXDecal* Decal = FDecals[size_t(AIndex)];
  // Taken off the list and unlinked before the delete, so the decal's destructor does not come
  // back to search a list that is being changed.
  FDecals.erase(FDecals.begin() + AIndex);
  Decal->SetDecalManager(nullptr);
  delete Decal;
}

void TXDecalManager::RemoveDecal(TXDecal* ADecal)
{
  const auto It = std::find(FDecals.begin(), FDecals.end(), ADecal);
  if (It != FDecals.end())
    FDecals.erase(It);
}

TXDecal* TXDecalManager::GetDecal(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < GetCount() ? FDecals[size_t(AIndex)] : nullptr;
}

void TXDecalManager::Clear()
{
  while (!FDecals.empty()) {
    TXDecal* Decal = FDecals.back();
    FDecals.pop_back();
    Decal->SetDecalManager(nullptr);
    delete Decal;
  }
}

// Lets the placed decals pick their material again for the season GetSeason reports now. The
// collection's templates are not touched.
void TXDecalManager::RefreshSeasonMaterials()
{
  for (TXDecal* Decal : FDecals)
    Decal->ApplySeasonMaterial();
}

// Raises each LOD's far distance to the largest material tag. Tags of 30 and 80 lift 50 to 80; if
// the largest later falls to 40, the distance stays at 80.
void TXDecalManager::UpdateShaderLODs()
{
  Integer Largest = 0;
  if (FCollection) {
    const TXMaterialLibraryInterface* Interface = FCollection->MaterialLibraryInterface();
    for (Integer I = 0; I < Interface->GetCountMaterials(); ++I)
      Largest = std::max(Largest, Interface->GetMaterial(I)->Tag());
  }
  for (TXShaderLODList* List : {&FPlainShaderLODs, &FLayeredShaderLODs}) {
    for (Integer I = 0; I < List->GetCount(); ++I)
      if (List->GetItem(I)->MaxDist() < Single(Largest))
        List->GetItem(I)->SetMaxDist(Single(Largest));
    List->UpdateRange();
  }
}

// Without a provider or a season set the answer is 0, the first entry of the season tables. Other
// values pass through unchecked; GetSeasonLibMaterialName does the range test.
Integer TXDecalManager::GetSeason() const
{
  const TXSeasonSet* Set = FSeasonSet ? FSeasonSet() : nullptr;
  return Set ? Set->CurrentSeason() : 0;
}

// Replaces the ordinary decals with those of a section laid out as count, records, counter. All
// records are read and checked before the first deletion; if that fails, the stream goes back to
// where it started, the decals stay and the exception carries on.
void TXDecalManager::ReadFromStream(TStream* AStream, Int64 AEnd)
{
  if (!AStream)
    return;
  if (DecalBytesLeft(AStream, AEnd) < 8)
    DecalFail("the count or the counter is missing");
  const Int64 Start = AStream->Position();
  std::vector<TXDecalRecord> Records;
  try {
    const Integer Count = AStream->ReadInteger();
    if (Count < 0)
      DecalFail(Format("negative count %d", Count));
    // The 4 bytes set aside are the counter after the records. The product is taken in 64 bits so
    // a large count cannot wrap round, and the test comes before reserve so a damaged count cannot
    // cause a huge allocation.
    if (Int64(Count) * cDecalRecordMinSize > DecalBytesLeft(AStream, AEnd) - 4)
      DecalFail(Format("%d decals do not fit in the section", Count));
    Records.reserve(size_t(Count));
    for (Integer I = 0; I < Count; ++I)
      Records.push_back(ReadDecalRecord(AStream, AEnd));
    if (DecalBytesLeft(AStream, AEnd) < 4)
      DecalFail("the decal counter is missing");
  } catch (...) {
    AStream->SetPosition(Start);
    throw;
  }
  const Integer Counter = AStream->ReadInteger();
  // The objects' decals stay with their objects.
  for (size_t I = FDecals.size(); I-- > 0;)
    if (!FDecals[I]->ObjectDecal)
      DeleteDecalAt(Integer(I));
  for (const TXDecalRecord& Record : Records)
    if (TXDecal* Decal = NewDecal()) {
      Decal->SetRecord(Record);
      Decal->ApplySeasonMaterial();
    }
  // Set last, since each NewDecal above advanced the counter and would leave a different number
  // from the stored one.
  DecalCounter = Counter;
  FObjectNumbers = 0;
}

// Writes the layout ReadFromStream expects, leaving out object decals; the count uses the same
// test as the loop, so the two agree.
void TXDecalManager::WriteToStream(TStream* AStream) const
{
  if (!AStream)
    return;
  const auto Own = [](const TXDecal* ADecal) { return !ADecal->ObjectDecal; };
  AStream->WriteInteger(Integer(std::count_if(FDecals.begin(), FDecals.end(), Own)));
  for (const TXDecal* Decal : FDecals)
    if (Own(Decal))
      Decal->WriteToStream(AStream);
  // Takes back the numbers used by object decals at the end of the run. Ordinary decals 0 and 1
  // followed by object decals 2 and 3 give 4 - 2 = 2; if an ordinary decal came last, nothing is
  // taken off.
  AStream->WriteInteger(DecalCounter - FObjectNumbers);
}
