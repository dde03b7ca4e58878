/*
 * Supplies the terrain's cliff models by corner code and draws its cliff and water proxies. A
 * library reads sets from a parsed document; a set holds a row of base blocks for each code index,
 * and each base keeps copies bent to particular corner heights. Counts and margins have to be in
 * place before BuildBlocks creates the blocks; Load then reads the models, and GetBlock hands out
 * a base or a bent copy. Unload empties the bases and destroys the copies. The water proxy draws
 * one tile of two triangles in scene coordinates.
 */
#include "game/terrain/cliff_block_set.h"

#include <algorithm>
#include <cmath>

#include "game/materials/material_interface.h"
#include "game/terrain/season_set.h"
#include "game/terrain/terrain.h"
#include "game/terrain/terrain_services.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/core/vector_geometry.h"
#include "qvrbase/mesh/base_mesh.h"
#include "qvrbase/mesh/lod_actor_library.h"
#include "qvrbase/mesh/mesh_objects.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/opengl.h"
#include "rtl/format.h"
#include "qvrbase/scene/render_statistics.h"
#include "rtl/strings.h"
#include "rtl/streams.h"

namespace {

// The place of a pattern fixes its index: pattern P is code 81 + 2 * P with a trailing 0 and one
// more with a trailing 1, so reordering the list would renumber the ramp codes.
const char* const CliffRampPatterns[16] = {"HLAA", "LHAA", "HLBA", "LHAB", "AAHL", "AALH", "BAHL", "ABLH",
                                           "HALA", "LAHA", "HBLA", "LAHB", "AHAL", "ALAH", "BHAL", "ALBH"};

// Default variant counts by plain code index. The flat codes AAAA, BBBB and CCCC sit at 0, 40 and
// 80 and hold 0. LoadFromStream reads no count for a code whose default is 0.
const Byte CliffPlainCounts[81] = {0, 2, 1, 2, 3, 1, 2, 1, 2, 2, 2, 1, 3, 2, 1, 1, 1, 1, 2, 1, 2, 1, 1, 1, 2, 1, 2,
                                   2, 2, 1, 2, 2, 1, 1, 1, 1, 2, 2, 1, 2, 0, 0, 1, 0, 0, 1, 1, 1, 1, 0, 0, 1, 0, 0,
                                   2, 1, 2, 1, 1, 1, 2, 1, 2, 1, 1, 1, 1, 0, 0, 1, 0, 0, 2, 1, 2, 1, 0, 0, 2, 0, 0};

String CliffUpper(const String& ACode)
{
  String Result = ACode;
  for (char& C : Result)
    if (C >= 'a' && C <= 'z')
      C = char(C - 'a' + 'A');
  return Result;
}

// Each corner may differ by up to 0.001, so nearly equal corner heights share one bent copy in
// GetBlock.
bool CliffCornersMatch(const TVector4f& A, const TVector4f& B)
{
  return std::fabs(A.X - B.X) <= 0.001f && std::fabs(A.Y - B.Y) <= 0.001f && std::fabs(A.Z - B.Z) <= 0.001f &&
         std::fabs(A.W - B.W) <= 0.001f;
}

bool CliffCornersZero(const TVector4f& A) { return CliffCornersMatch(A, TVector4f{0, 0, 0, 0}); }

// Plane height at (U, V) through (0, 0, D0), (1, 0, D1), (0, 1, D2) or, past the diagonal, through
// (1, 0, D1), (0, 1, D2), (1, 1, D3).
Single CliffBend(const TVector4f& D, Single U, Single V)
{
  // On the diagonal U + V = 1 both formulas agree, so the two triangles meet without a step: at
  // (0.5, 0.5) each gives the mean of D1 and D2. Outside the unit square the planes simply
  // continue.
  if (U + V <= 1)
    return D.X + (D.Y - D.X) * U + (D.Z - D.X) * V;
  return D.W + (D.Z - D.W) * (1 - U) + (D.Y - D.W) * (1 - V);
}

}  // namespace

// Plain codes are base-3 numbers with A, B, C as 0, 1, 2: "ABCA" is 0 * 27 + 1 * 9 + 2 * 3 + 0 =
// 15. Ramp codes follow from 81: "HLBA1" is pattern 2 with a trailing 1, so 81 + 4 + 1 = 86.
// Letter case does not matter, and a code that fits neither form gives -1.
Integer CliffCodeIndex(const String& ACode)
{
  if (ACode.size() != 4 && ACode.size() != 5)
    return -1;
  const String Code = CliffUpper(ACode);
  bool Ramp = false;
  for (char C : Code) {
    if (String("01ABCHL").find(C) == String::npos)
      return -1;
    Ramp = Ramp || C == 'H' || C == 'L';
  }
  if (Ramp) {
    if (Code.size() != 5 || (Code[4] != '0' && Code[4] != '1'))
      return -1;
    for (Integer P = 0; P < 16; ++P)
      if (Code.compare(0, 4, CliffRampPatterns[P]) == 0)
        return 81 + 2 * P + (Code[4] - '0');
    return -1;
  }
  // Only the first four characters make the number. The digits 0 and 1, let through above for the
  // last place of ramp codes, are refused among these four.
  Integer Value = 0;
  for (Integer I = 0; I < 4; ++I) {
    if (Code[size_t(I)] < 'A' || Code[size_t(I)] > 'C')
      return -1;
    Value = Value * 3 + (Code[size_t(I)] - 'A');
  }
  return Value;
}

// Inverse of CliffCodeIndex, in upper case: 86 gives (86 - 81) / 2 = 2 for "HLBA" and 5 % 2 = 1
// for the end, so "HLBA1". An index out of range gives an empty string.
String CliffCodeName(Integer AIndex)
{
  if (AIndex < 0 || AIndex >= cCliffCodeCount)
    return String();
  if (AIndex >= 81)
    return String(CliffRampPatterns[(AIndex - 81) / 2]) + char('0' + (AIndex - 81) % 2);
  String Result(4, 'A');
  // The lowest base-3 digit comes out first, so the letters are filled from the right: 15 gives A,
  // C, B, A in that order, which reads "ABCA".
  for (Integer I = 3, V = AIndex; I >= 0; --I, V /= 3)
    Result[size_t(I)] = char('A' + V % 3);
  return Result;
}

Byte CliffCodeDefaultCount(Integer AIndex)
{
  if (AIndex < 0 || AIndex >= cCliffCodeCount)
    return 0;
  return AIndex < 81 ? CliffPlainCounts[AIndex] : 1;
}

// Only plain codes carry a level for each corner: 15 gives 0, 1, 2, 0. Ramp indices and those out
// of range give a default TXCellInfo.
TXCellInfo CliffCodeLevels(Integer AIndex)
{
  TXCellInfo Info;
  if (AIndex < 0 || AIndex > 80)
    return Info;
  for (Integer I = 3, V = AIndex; I >= 0; --I, V /= 3)
    Info.Levels[I] = ShortInt(V % 3);
  return Info;
}

// Compares the characters as they stand: "aAAA" is not flat, and whether the letter is a valid
// level is not checked.
bool CliffCodeIsFlat(const String& ACode)
{
  return ACode.size() == 4 && ACode[0] == ACode[1] && ACode[1] == ACode[2] && ACode[2] == ACode[3];
}

bool CliffCodeIsRamp(const String& ACode)
{
  return ACode.find_first_of("HLhl") != String::npos;
}

// ---- Blocks

const TMetaClass& TXCliffBlock::StaticClass()
{
  using C = TXCliffBlock;
  // Height() is not a const method, hence the const_cast in its getter.
  static const TMetaClass M(
      "TXCliffBlock", &TQVRBaseSceneObject::StaticClass(), FactoryOf<TXCliffBlock>(),
      {ObjectProperty<C>("Mesh", &C::Mesh, nullptr),
       StringProperty<C>("LibMatName", &C::LibMatName, &C::SetLibMatName),
       ObjectProperty<C>("MaterialLibrary", &C::MaterialLibrary, &C::SetMaterialLibrary),
       StringProperty<C>("IDString", &C::IDString, &C::SetIDString),
       BooleanProperty<C>("Loaded", &C::Loaded, &C::SetLoaded),
       StringProperty<C>("Path", &C::Path, &C::SetPath),
       FloatProperty<C>("Height", [](const C& ABlock) { return const_cast<C&>(ABlock).Height(); }, nullptr),
       IntegerProperty<C>("CountOfClients", &C::CountOfClients, &C::SetCountOfClients)});
  return M;
}

TXCliffBlock::TXCliffBlock(TComponent* AOwner) : TQVRBaseSceneObject(AOwner)
{
  Direction()->SetVector(0, 0, 1);
  SetVisibilityCulling(vcNone);
}

TXCliffBlock::~TXCliffBlock() = default;

void TXCliffBlock::SetLibMatName(const String& AName)
{
  FLibMatName = AName;
  if (FMesh)
    FMesh->Material()->SetLibMaterialName(AName);
}

void TXCliffBlock::SetMaterialLibrary(TQVRMaterialLibrary* ALibrary)
{
  FMaterialLibrary = ALibrary;
  if (FMesh)
    FMesh->Material()->SetMaterialLibrary(ALibrary);
}

// The child mesh is made at first need, so a block that was neither loaded nor copied into has
// none, and the other methods have to allow for a null FMesh.
void TXCliffBlock::EnsureMesh()
{
  if (FMesh)
    return;
  FMesh = AddNewChild<TQVRBaseMesh>();
  FMesh->SetVisibilityCulling(vcNone);
}

void TXCliffBlock::Load()
{
  if (FLoaded)
    return;
  // Set before the file is read, so a missing or unreadable model is not tried again until Unload
  // clears the flag.
  FLoaded = true;
  EnsureMesh();
  FMesh->SetUseMeshMaterials(false);
  FMesh->Material()->SetMaterialLibrary(FMaterialLibrary);
  FMesh->Material()->SetLibMaterialName(FLibMatName);
  FMesh->Scale()->SetVector(BlockScale.X, BlockScale.Y, BlockScale.Z);
  FMesh->Position()->SetPoint(Offset.X, Offset.Y, Offset.Z);
  if (!FPath.empty() && FileStreamExists(FPath)) {
    try {
      FMesh->LoadFromFile(FPath);
    } catch (const Exception&) {
      FMesh->MeshObjects().Clear();   // an unreadable model leaves the block empty, as a missing one
    }
  }
  // The margins change the points themselves, so they are applied once, right after the points are
  // read; a second run would widen the model again.
  ApplyMargins();
}

void TXCliffBlock::Unload()
{
  FLoaded = false;
  if (FMesh)
    FMesh->MeshObjects().Clear();
}

void TXCliffBlock::ApplyMargins()
{
  if (!FMesh || (MarginX == 0 && MarginY == 0 && MarginZ == 0) || FMesh->MeshObjects().Count() == 0)
    return;
  TVector3f Min, Max;
  FMesh->GetExtents(Min, Max);
  const TVector3f E{Max.X - Min.X, Max.Y - Min.Y, Max.Z - Min.Z};
  for (Integer M = 0; M < FMesh->MeshObjects().Count(); ++M) {
    TAffineVectorList& Points = FMesh->MeshObjects().GetMeshObject(M)->PointList();
    for (Integer I = 0; I < Points.Count(); ++I) {
      TVector3f& P = Points[I];
      // Margins are percentages of the box size, added on both sides. The formulas fit a box that
      // ends at 0 on X and starts at 0 on Y and Z: with MarginZ 10 and X from -1 to 0, -1 becomes
      // -1.2 + 0.1 = -1.1 and 0 becomes 0.1. The model's axes are turned against the margin names:
      // X takes MarginZ, Y takes MarginX and Z takes MarginY.
      P = {P.X * (1 + 2 * MarginZ / 100) + E.X * MarginZ / 100, P.Y * (1 + 2 * MarginX / 100) - E.Y * MarginX / 100,
           P.Z * (1 + 2 * MarginY / 100) - E.Z * MarginY / 100};
    }
  }
  FMesh->MeshDataChanged();
}

// Bends the mesh by the difference from the corners it already has, so new corners replace the old
// bend instead of adding to it. The mesh has to be there first: without one the corners are only
// recorded.
void TXCliffBlock::SetCorners(const TVector4f& ACorners)
{
  if (ACorners.X == FCorners.X && ACorners.Y == FCorners.Y && ACorners.Z == FCorners.Z && ACorners.W == FCorners.W)
    return;
  const TVector4f Delta{ACorners.X - FCorners.X, ACorners.Y - FCorners.Y, ACorners.Z - FCorners.Z,
                        ACorners.W - FCorners.W};
  FCorners = ACorners;
  if (!FMesh)
    return;
  const Single S = FMesh->Scale()->Y() != 0 ? FMesh->Scale()->Y() : 1;
  for (Integer M = 0; M < FMesh->MeshObjects().Count(); ++M) {
    TAffineVectorList& Points = FMesh->MeshObjects().GetMeshObject(M)->PointList();
    for (Integer I = 0; I < Points.Count(); ++I) {
      TVector3f& P = Points[I];
      // The bend is spread over the model's Y and Z and moves points along its X, a positive
      // change towards smaller X. With a mesh scale of 0.5, a bend of 0.3 moves the point by 0.6.
      P.X -= CliffBend(Delta, P.Y, P.Z) / S;
    }
  }
  FMesh->MeshDataChanged();
  FMesh->MarkStructureChanged();
}

// Makes this block a double of ABase, with its own mesh. FCorners is not taken over, so the base
// is expected to be unbent. Being marked as loaded keeps Load from reading the file over the
// copied points.
void TXCliffBlock::CopyMeshFrom(TXCliffBlock* ABase)
{
  FLoaded = true;
  FPath = ABase->FPath;
  BlockScale = ABase->BlockScale;
  Offset = ABase->Offset;
  FLibMatName = ABase->FLibMatName;
  FMaterialLibrary = ABase->FMaterialLibrary;
  // The model's turn is the block's own (its up is the model's height axis): a copy stands as its base.
  const TVector4f Dir = ABase->Direction()->AsVector(), Up = ABase->Up()->AsVector();
  Direction()->SetVector(Dir.X, Dir.Y, Dir.Z);
  this->Up()->SetVector(Up.X, Up.Y, Up.Z);
  if (!ABase->FMesh)
    return;
  EnsureMesh();
  FMesh->Assign(ABase->FMesh);
  // Set after Assign, so that these settings win over whatever came with the base's mesh.
  FMesh->SetUseMeshMaterials(false);
  FMesh->Material()->SetMaterialLibrary(FMaterialLibrary);
  FMesh->Material()->SetLibMaterialName(FLibMatName);
}

// Takes the extent along Z of the turned mesh box, times BlockScale.Y, plus Offset.Z: an extent of
// 2 at scale 0.5 and offset 0.1 gives 1.1. An empty block, or a result of 0 or less, answers 1, so
// callers get a positive height.
Single TXCliffBlock::Height()
{
  if (!FMesh || FMesh->MeshObjects().Count() == 0)
    return 1;
  TVector3f Min, Max;
  FMesh->GetExtents(Min, Max);
  // The box seen in the block's own frame (its direction and up turn the model).
  const TMatrix4f& M = GetLocalMatrix();
  Single Low = 3.4e38f, High = -3.4e38f;
  for (Integer K = 0; K < 8; ++K) {
    // The bits of K pick the corner: K = 5 is Max.X, Min.Y, Max.Z. All eight are needed, as the
    // turn can make any of them the lowest or highest.
    const TVector3f Corner{K & 1 ? Max.X : Min.X, K & 2 ? Max.Y : Min.Y, K & 4 ? Max.Z : Min.Z};
    TVector3f P;
    Vec3TransformPoint(Corner, M, P);
    Low = std::min(Low, P.Z);
    High = std::max(High, P.Z);
  }
  const Single H = (High - Low) * BlockScale.Y + Offset.Z;
  return H > 0 ? H : 1;
}

// ---- Sets

TXCliffBlockSet::TXCliffBlockSet(TXCliffBlockSetLibrary* AOwnerLibrary) : FOwnerLibrary(AOwnerLibrary)
{
  for (Integer I = 0; I < cCliffCodeCount; ++I)
    FCounts[I] = CliffCodeDefaultCount(I);
}

TXCliffBlockSet::~TXCliffBlockSet() = default;

TQVRBaseSceneObject* TXCliffBlockSet::OwnerNode() const { return FOwnerLibrary ? FOwnerLibrary->OwnerNode() : nullptr; }

Byte TXCliffBlockSet::VariantCount(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < cCliffCodeCount ? FCounts[AIndex] : 0;
}

// Counts are fixed once the blocks are built: GetBlock picks a variant by FCounts, which therefore
// has to equal the length of the code's row in FBlocks.
void TXCliffBlockSet::SetVariantCount(Integer AIndex, Byte ACount)
{
  if (AIndex >= 0 && AIndex < cCliffCodeCount && FBlocks.empty())
    FCounts[AIndex] = ACount;
}

// Creates the base blocks once, still without models. Margins changed on the set afterwards do not
// reach them. The blocks become children of the owner node, while the set holds them by
// unique_ptr.
void TXCliffBlockSet::BuildBlocks()
{
  if (!FBlocks.empty())
    return;
  FBlocks.resize(cCliffCodeCount);
  for (Integer I = 0; I < cCliffCodeCount; ++I) {
    FBlocks[size_t(I)].resize(FCounts[I]);
    for (TBase& Base : FBlocks[size_t(I)]) {
      Base.Block = std::make_unique<TXCliffBlock>(nullptr);
      Base.Block->SetIDString(CliffCodeName(I));
      Base.Block->MarginX = MarginX;
      Base.Block->MarginY = MarginY;
      Base.Block->MarginZ = MarginZ;
      Base.Block->SetMaterialLibrary(FMaterialLibrary);
      if (TQVRBaseSceneObject* Node = OwnerNode())
        Node->AppendChild(Base.Block.get());
    }
  }
}

// Null for an index or variant out of range, and for any before BuildBlocks has run.
TXCliffBlock* TXCliffBlockSet::BaseBlock(Integer AIndex, Integer AVariant) const
{
  if (AIndex < 0 || size_t(AIndex) >= FBlocks.size() || AVariant < 0 ||
      size_t(AVariant) >= FBlocks[size_t(AIndex)].size())
    return nullptr;
  return FBlocks[size_t(AIndex)][size_t(AVariant)].Block.get();
}

Integer TXCliffBlockSet::CopyCount(Integer AIndex, Integer AVariant) const
{
  return BaseBlock(AIndex, AVariant) ? Integer(FBlocks[size_t(AIndex)][size_t(AVariant)].Copies.size()) : 0;
}

// Zero corners get the shared base block, other corners a copy that is made at first need and then
// reused. Load the set first, as a copy takes the base's mesh as it is at that moment. An invalid
// code or one without variants gives null.
TXCliffBlock* TXCliffBlockSet::GetBlock(const String& ACode, Byte AVariant, const TVector4f& ACorners)
{
  BuildBlocks();
  const Integer I = CliffCodeIndex(ACode);
  if (I < 0 || FCounts[I] == 0)
    return nullptr;
  // Variants wrap around: with 3 of them, AVariant 5 gives 5 % 3 = 2. The test above keeps the
  // divisor from being 0.
  TBase& Base = FBlocks[size_t(I)][AVariant % FCounts[I]];
  if (CliffCornersZero(ACorners))
    return Base.Block.get();
  TXCliffBlock* Answer = nullptr;
  for (const auto& Copy : Base.Copies)
    if (CliffCornersMatch(Copy->Corners(), ACorners)) {
      Answer = Copy.get();
      break;
    }
  if (!Answer) {
    auto Copy = std::make_unique<TXCliffBlock>(nullptr);
    if (TQVRBaseSceneObject* Node = OwnerNode())
      Node->AppendChild(Copy.get());
    Copy->CopyMeshFrom(Base.Block.get());
    Copy->SetLoaded(Base.Block->Loaded());
    Copy->SetIDString(CliffCodeName(I));
    // Has to follow CopyMeshFrom, as SetCorners moves the points it finds in the mesh.
    Copy->SetCorners(ACorners);
    Answer = Copy.get();
    Base.Copies.push_back(std::move(Copy));
  }
  // Only copies are counted here; a base block has been returned before this point.
  Answer->SetCountOfClients(Answer->CountOfClients() + 1);
  return Answer;
}

// Season 0 also serves when there is no owner library. Blocks that are already loaded keep their
// mesh but still get the season's material name.
void TXCliffBlockSet::Load()
{
  BuildBlocks();
  FLoaded = true;
  const Byte Season = FOwnerLibrary ? FOwnerLibrary->CurrentSeason() : 0;
  for (auto& Code : FBlocks)
    for (TBase& Base : Code) {
      Base.Block->SetMaterialLibrary(FMaterialLibrary);
      if (Season <= 3)
        Base.Block->SetLibMatName(SeasonMaterials[Season]);
      Base.Block->Load();
    }
}

// The base blocks stay at their addresses and only lose their models. The copies are destroyed, so
// pointers to them from GetBlock must not be used afterwards. A set that is not loaded is left
// alone.
void TXCliffBlockSet::Unload()
{
  if (!FLoaded)
    return;
  FLoaded = false;
  for (auto& Code : FBlocks)
    for (TBase& Base : Code) {
      Base.Block->Unload();
      Base.Copies.clear();
    }
}

void TXCliffBlockSet::SetMaterialLibrary(TQVRMaterialLibrary* ALibrary)
{
  FMaterialLibrary = ALibrary;
  for (auto& Code : FBlocks)
    for (TBase& Base : Code) {
      Base.Block->SetMaterialLibrary(ALibrary);
      for (auto& Copy : Base.Copies)
        Copy->SetMaterialLibrary(ALibrary);
    }
}

// Copies hold a material name of their own from the time they were made, so they have to be
// changed along with their bases.
void TXCliffBlockSet::SetLibMatNameAll(const String& AName)
{
  for (auto& Code : FBlocks)
    for (TBase& Base : Code) {
      Base.Block->SetLibMatName(AName);
      for (auto& Copy : Base.Copies)
        Copy->SetLibMatName(AName);
    }
}

// ---- Library

TXCliffBlockSetLibrary::TXCliffBlockSetLibrary()
    : FOwnerNode(std::make_unique<TXDummyCollection>(nullptr)), FDefaultSet(std::make_unique<TXCliffBlockSet>(this)),
      FMaterials(std::make_unique<TXMaterialLibraryInterface>())
{
  // The default set is kept outside FSets, so Get and FindByName do not find it and Clear leaves
  // it in place.
  FDefaultSet->SetSetName("NULL");
}

TXCliffBlockSetLibrary::~TXCliffBlockSetLibrary() = default;

TXCliffBlockSet* TXCliffBlockSetLibrary::Get(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < Count() ? FSets[size_t(AIndex)].get() : nullptr;
}

// Refuses a null set and a name that is already present, with letter case counting. A refused set
// is destroyed with the argument, so the caller must not keep a pointer to it.
TXCliffBlockSet* TXCliffBlockSetLibrary::Add(std::unique_ptr<TXCliffBlockSet> ASet)
{
  if (!ASet || FindByName(ASet->SetName()))
    return nullptr;
  FSets.push_back(std::move(ASet));
  return FSets.back().get();
}

TXCliffBlockSet* TXCliffBlockSetLibrary::FindByName(const String& AName) const
{
  for (const auto& Set : FSets)
    if (Set->SetName() == AName)
      return Set.get();
  return nullptr;
}

void TXCliffBlockSetLibrary::Clear()
{
  FSets.clear();
  FMaterials->Clear();
}

// Only unloads, the default set included; models come back when Load is called on a set again.
void TXCliffBlockSetLibrary::RefreshBlockSets()
{
  for (const auto& Set : FSets)
    Set->Unload();
  FDefaultSet->Unload();
}

Byte TXCliffBlockSetLibrary::CurrentSeason() const
{
  const TXSeasonSet* Set = FSeasonSetLibrary ? FSeasonSetLibrary->GetCurrent() : nullptr;
  return Set ? Set->CurrentSeason() : 0;
}

bool TXCliffBlockSetLibrary::LoadMaterialsFromFile(const String& AFileName)
{
  const bool Loaded = FMaterials->LoadFromFile(AFileName);
  // Done whether or not the file could be loaded, so the sets refer to the library that FMaterials
  // holds now.
  for (const auto& Set : FSets)
    Set->SetMaterialLibrary(FMaterials->MaterialLibrary());
  return Loaded;
}

// True says only that the file was opened: LoadFromStream reports nothing, and on a document it
// cannot parse it leaves the old sets in place.
bool TXCliffBlockSetLibrary::LoadFromFile(const String& AFileName)
{
  std::unique_ptr<TStream> Stream;
  try {
    Stream = CreateFileStream(AFileName, fmOpenRead | fmShareDenyWrite);
  } catch (const Exception&) {
    return false;
  }
  if (!Stream)
    return false;
  LoadFromStream(Stream.get());
  return true;
}

void TXCliffBlockSetLibrary::LoadFromStream(TStream* AStream)
{
  if (!AStream)
    return;
  TQVRParserEx Document;
  try {
    Document.LoadFromStream(AStream);
  } catch (const Exception&) {
    return;
  }
  // The sets go; the materials, read from their own file before this one, stay.
  FSets.clear();
  static const char* const SeasonKeys[4] = {"SummerLibMatName", "AutumnLibMatName", "WinterLibMatName",
                                            "SpringLibMatName"};
  for (int S = 0; S < Document.Count(); ++S)
    for (int N = 0; N < Document.Section(S)->Count(); ++N) {
    const TQVRParserStruct* Node = Document.Section(S)->Items(N);
    auto Set = std::make_unique<TXCliffBlockSet>(this);
    Set->SetSetName(Node->GetValue("SetName"));
    for (Integer I = 0; I < cCliffCodeCount; ++I) {
      if (CliffCodeDefaultCount(I) == 0)
        continue;
      // This N hides the outer loop's counter only inside this body. A count outside 1 to 255
      // leaves the default, as counts are stored in a Byte.
      const Integer N = Node->GetIntValue(CliffCodeName(I) + "Count", 0);
      if (N >= 1 && N <= 255)
        Set->SetVariantCount(I, Byte(N));
    }
    Set->BScale = Node->GetFloatValue("BScale", 0);
    Set->CScale = Node->GetFloatValue("CScale", 0);
    const Single Margins[3] = {Node->GetFloatValue("MarginX", 0), Node->GetFloatValue("MarginY", 0),
                               Node->GetFloatValue("MarginZ", 0)};
    Set->MarginX = std::max(0.0f, Margins[0]);
    Set->MarginY = std::max(0.0f, Margins[1]);
    Set->MarginZ = std::max(0.0f, Margins[2]);
    for (Integer K = 0; K < 4; ++K)
      Set->SeasonMaterials[K] = Node->GetValue(SeasonKeys[K]);
    Set->SetMaterialLibrary(FMaterials->MaterialLibrary());
    // Has to come after the counts, margins and material library, which the blocks take over when
    // they are built.
    Set->BuildBlocks();
    // When two sets in the document share a name, the first stays and the later one is dropped
    // with its blocks.
    TXCliffBlockSet* Kept = Add(std::move(Set));
    if (!Kept)
      continue;
    for (int C = 0; C < Node->Count(); ++C) {
      const TQVRParserStruct* Code = Node->Items(C);
      const Integer Index = CliffCodeIndex(Code->Name());
      if (Code->Count() == 0 || Index < 0)
        continue;
      // These values carry over from one variant to the next, in file order: if variant 0 sets a
      // scale of 0.5 and variant 1 gives none, 0.5 holds for both. Scale and offset start from the
      // first usable block, direction and up from the vectors here.
      TVector3f Scale{1, 1, 1}, Offset{0, 0, 0};
      TVector4f Dir{0, 0, 1, 0}, Up{0, 1, 0, 0};
      bool First = true;
      for (int V = 0; V < Code->Count(); ++V) {
        const TQVRParserStruct* Item = Code->Items(V);
        Integer Variant = -1;
        // Items whose name is not a number, or is a variant the set does not have, are passed over
        // and leave the carried values alone.
        if (!TryStrToInt(Item->Name(), Variant))
          continue;
        TXCliffBlock* Block = Kept->BaseBlock(Index, Variant);
        if (!Block)
          continue;
        if (First) {
          Block->SetIDString(Code->Name());
          Scale = Block->BlockScale;
          Offset = Block->Offset;
          First = false;
        }
        // A path does not carry over; without one the block keeps its own.
        Block->SetPath(Item->GetValue("Path", Block->Path()));
        Single S[4] = {Scale.X, Scale.Y, Scale.Z, 0};
        const Single SD[4] = {Scale.X, Scale.Y, Scale.Z, 0};
        Item->GetVectorValue("Scale", S, SD, 3);
        // A scale with a zero on any axis is refused as a whole, and the carried one stays.
        if (S[0] != 0 && S[1] != 0 && S[2] != 0)
          Scale = {S[0], S[1], S[2]};
        Single O[4];
        const Single OD[4] = {Offset.X, Offset.Y, Offset.Z, 0};
        Item->GetVectorValue("Offset", O, OD, 3);
        Offset = {O[0], O[1], O[2]};
        Single D[4], U[4];
        const Single DD[4] = {Dir.X, Dir.Y, Dir.Z, 0}, UD[4] = {Up.X, Up.Y, Up.Z, 0};
        Item->GetVectorValue("direction", D, DD, 3);
        Item->GetVectorValue("up", U, UD, 3);
        Dir = {D[0], D[1], D[2], 0};
        Up = {U[0], U[1], U[2], 0};
        Block->BlockScale = Scale;
        Block->Offset = Offset;
        Block->Direction()->SetVector(Dir.X, Dir.Y, Dir.Z);
        Block->Up()->SetVector(Up.X, Up.Y, Up.Z);
        // Left empty here, as the set's Load fills in the name from the season's material.
        Block->SetLibMatName(String());
      }
    }
  }
}

// ---- Proxies

const TMetaClass& TXCliffProxy::StaticClass()
{
  static const TMetaClass M("TXCliffProxy", &TQVRProxyObject::StaticClass(), FactoryOf<TXCliffProxy>());
  return M;
}

TXCliffProxy::TXCliffProxy(TComponent* AOwner) : TQVRProxyObject(AOwner) { SetVisibilityCulling(vcNone); }

TXCliffProxy::~TXCliffProxy()
{
  // CellOwner is called during destruction, so it has to outlive the proxy or be set to null
  // before it goes.
  if (CellOwner)
    CellOwner->CellObjectFreed(this);
}

void TXCliffProxy::RenderContent(TQVRRenderContextInfo& ARci, bool ADrawSelf, bool ADrawChildren)
{
  TQVRProxyObject::RenderContent(ARci, ADrawSelf, ADrawChildren);
  TXCliffBlock* Master = MasterBlock();
  if (Master && Master->Mesh()) {
    // The master's triangles are added for each proxy that shows it, as the shared mesh is drawn
    // again each time.
    RenderStatistics.Triangles += Master->Mesh()->MeshObjects().TriangleCount();
    RenderStatistics.DrawnObjects += 1;
  }
}

const TMetaClass& TXWaterProxy::StaticClass()
{
  using C = TXWaterProxy;
  static const TMetaClass M("TXWaterProxy", &TQVRBaseSceneObject::StaticClass(), FactoryOf<TXWaterProxy>(),
                            {ObjectProperty<C>("Terrain", &C::Terrain, &C::SetTerrain),
                             ObjectProperty<C>("WaterManager", &C::WaterManager, nullptr),
                             BooleanProperty<C>("RayCastIntersected", &C::RayCastIntersected,
                                                [](C& AProxy, bool AValue) { AProxy.SetRayCastIntersected(AValue); }),
                             FloatProperty<C>("WaterOffset", &C::WaterOffset, nullptr)});
  return M;
}

TXWaterProxy::TXWaterProxy(TComponent* AOwner) : TQVRBaseSceneObject(AOwner) { SetVisibilityCulling(vcNone); }

TXWaterProxy::~TXWaterProxy()
{
  if (CellOwner)
    CellOwner->CellObjectFreed(this);
}

TXTerrainWater* TXWaterProxy::WaterManager() const { return FTerrain ? FTerrain->WaterManager() : nullptr; }

Single TXWaterProxy::WaterOffset() const
{
  return FTerrain && FTerrain->WaterManager() ? FTerrain->WaterManager()->GetCurrentWaterOffset() : 0;
}

void TXWaterProxy::RenderContent(TQVRRenderContextInfo& ARci, bool ADrawSelf, bool)
{
  // Nothing is drawn here when the terrain answers true to DeferWater. The flag for children is
  // ignored, so they are not drawn either.
  if (ADrawSelf && !(FTerrain && FTerrain->DeferWater(this)))
    DrawGeometry(ARci);
}

// Drawn in the terrain's frame: the proxy's own matrix is undone, as the corners are scene points.
void TXWaterProxy::DrawGeometry(TQVRRenderContextInfo& ARci)
{
  TXTerrainWater* Water = FTerrain ? FTerrain->WaterManager() : nullptr;
  if (!Water || ARci.NoColorOutput)
    return;
  const TVector4f P = Position()->AsVector();
  // Turns the tile's position, counted from the middle of the water, into a scene corner: a width
  // of 8 and P.X = 2 give 4 + 2 - 0.5 = 5.5, so the tile runs from 5.5 to 6.5.
  const Single PX = Water->GetCurrentWaterWidth() * 0.5f + P.X - 0.5f;
  const Single PZ = Water->GetCurrentWaterHeight() * 0.5f + P.Z - 0.5f;
  const Single Y = Water->GetCurrentWaterOffset() + P.Y;
  const Single Corners[6][2] = {{PX, PZ}, {PX, PZ + 1}, {PX + 1, PZ}, {PX + 1, PZ}, {PX, PZ + 1}, {PX + 1, PZ + 1}};
  glPushMatrix();
  glTranslatef(-P.X, -P.Y, -P.Z);
  TXTerrainWaterShader* Shader = Water->WaterShader();
  glBegin(GL_TRIANGLES);
  if (Shader && Shader->CanUseShader()) {
    // The ground heights are sampled on the first shader draw and reused while the flag stays set;
    // after the terrain changes, the flag has to be cleared. The terrain's second coordinate runs
    // against the scene's Z, hence the minus signs.
    if (!FRayCastIntersected) {
      FCornerHeights[0] = FTerrain->GetHeightAt(PX, -PZ);
      FCornerHeights[1] = FTerrain->GetHeightAt(PX, -(PZ + 1));
      FCornerHeights[2] = FTerrain->GetHeightAt(PX + 1, -PZ);
      FCornerHeights[3] = FTerrain->GetHeightAt(PX + 1, -(PZ + 1));
      FRayCastIntersected = true;
    }
    // Maps the six triangle vertices to the four sampled corners; it has to keep the order of
    // Corners and FCornerHeights.
    const Integer CornerOf[6] = {0, 1, 2, 2, 1, 3};
    for (Integer I = 0; I < 6; ++I) {
      // The red channel carries the water's depth over the ground to the shader: water at 1 over
      // ground at 0.4 passes 0.6 to ClampToRange.
      glColor4f(Shader->ClampToRange(Y - FCornerHeights[CornerOf[I]]), 0, 0, 0);
      glVertex3f(Corners[I][0], Y, Corners[I][1]);
    }
  } else {
    for (const auto& C : Corners) {
      // Texture coordinates come from the scene position, not the tile, so the pattern runs on
      // across neighbouring tiles.
      glTexCoord2f(C[0] * Water->TextureScale(), C[1] * Water->TextureScale());
      glVertex3f(C[0], Y, C[1]);
    }
  }
  glEnd();
  glPopMatrix();
  RenderStatistics.Triangles += 2;
  RenderStatistics.DrawnObjects += 1;
}
