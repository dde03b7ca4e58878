// cover_manager.cpp - the cover file, the cover meshes and the emission of cover instances.

#include "game/terrain/cover_manager.h"
#include "game/terrain/cover_mesh.h"

#include <algorithm>
#include <cmath>

#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/mesh/face_groups.h"
#include "qvrbase/mesh/lod_factor.h"
#include "qvrbase/mesh/mesh_objects.h"
#include "qvrbase/scene/material_library.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/context.h"
#include "qvrbase/scene/state_cache.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/render_context_info.h"
#include "qvrbase/scene/textures.h"

namespace {

// The order of the arguments decides the sign: Emit passes facing then normal, and swapping them
// would mirror the tuft. With A = (0, 1, 0) and B = (0, 0, 1) the result is (1, 0, 0).
TVector3f MeshCross(const TVector3f& A, const TVector3f& B)
{
  return {A.Y * B.Z - A.Z * B.Y, A.Z * B.X - A.X * B.Z, A.X * B.Y - A.Y * B.X};
}

}  // namespace

// --- cover objects ------------------------------------------------------------------------------

void TXCoverObj::LoadFromParserStruct(const TQVRParserStruct* ANode)
{
  // The lists are appended to below, so a second load would keep the old entries without this; the
  // plain values are simply overwritten, a missing key giving its default.
  MeshIndices.clear();
  MeshFreqs.clear();
  MaterialIndices.clear();
  MaxFreq = ANode->GetFloatValue("MaxFreq", 0);
  AverageFreq = ANode->GetFloatValue("AverageFreq", 0);
  MinFreq = ANode->GetFloatValue("MinFreq", 0);
  LerpPower = ANode->GetFloatValue("LerpPower", 1);
  // Depth and AverageDist are distances and go through the LOD scaling; the Freq values are
  // spacings in cells and stay as the file gives them.
  Depth = ScaledLODDistance(ANode->GetFloatValue("Depth", 0));
  AverageDist = ScaledLODDistance(ANode->GetFloatValue("AverageDist", 0));
  Rand = ANode->GetFloatValue("Rand", 1);
  NumCells = ANode->GetIntValue("NumCells", 1);
  Season = ANode->GetIntValue("Season", 0);
  if (const TQVRParserStruct* L = ANode->FindKey("meshIndices"))
    for (int I = 0; I < L->Count(); ++I)
      MeshIndices.push_back(L->Items(I)->GetAsInteger());
  Single Sum = 0;
  if (const TQVRParserStruct* L = ANode->FindKey("meshFreqs"))
    for (int I = 0; I < L->Count(); ++I) {
      MeshFreqs.push_back(L->Items(I)->GetAsFloat());
      Sum += MeshFreqs.back();
    }
  // Placement divides each frequency by this sum, so an empty list or one of zeros gets 1 instead.
  // Frequencies 1 and 3 give a sum of 4 and shares of 0.25 and 0.75.
  MeshFreqSum = Sum >= 1e-40f ? Sum : 1;
  if (const TQVRParserStruct* L = ANode->FindKey("materialIndices"))
    for (int I = 0; I < L->Count(); ++I)
      MaterialIndices.push_back(L->Items(I)->GetAsInteger());
}

// --- cover meshes -------------------------------------------------------------------------------

TXCoverMesh::TXCoverMesh(TXCoverMeshLibrary* AOwnerLibrary) : TQVRBaseMesh(nullptr), FOwnerLibrary(AOwnerLibrary)
{
  IncludeObjectStyle(osDirectDraw);
  SetVisible(false);
}

// Defined here rather than in the header, where TQVRListHandle is only declared: destroying the
// unique_ptrs in LODLists needs the complete type.
TXCoverMesh::~TXCoverMesh() = default;

void TXCoverMesh::FreeGLHandles()
{
  // With the handles gone, the next GetDisplayList makes a new one for its level and compiles it
  // again.
  LODLists.clear();
  TQVRBaseMesh::FreeGLHandles();
}

Cardinal TXCoverMesh::GetDisplayList(TQVRRenderContextInfo& ARci)
{
  // The levels are counted from the mesh objects, not from LODs, since a level whose file could
  // not be read has an entry but no object.
  const Integer Levels = MeshObjects().Count();
  if (CurrentLOD < 0 || CurrentLOD >= Levels)
    return 0;
  if (Integer(LODLists.size()) < Levels)
    LODLists.resize(size_t(Levels));
  std::unique_ptr<TQVRListHandle>& Handle = LODLists[size_t(CurrentLOD)];
  if (!Handle)
    Handle = std::make_unique<TQVRListHandle>();
  // A list is compiled once for its level and then reused. DrawGeometry reads CurrentLOD itself,
  // so the level must stay the same between picking the handle and the end of the compile.
  if (!Handle->Name()) {
    Handle->AllocateName();
    CompileDisplayList(Handle->Name(), [&] { DrawGeometry(ARci); });
  }
  return Handle->Name();
}

void TXCoverMesh::DrawGeometry(TQVRRenderContextInfo& ARci)
{
  if (CurrentLOD >= 0 && CurrentLOD < MeshObjects().Count())
    MeshObjects().GetMeshObject(CurrentLOD)->DrawMesh(ARci);
}

void TXCoverMesh::RenderContent(TQVRRenderContextInfo& ARci, bool ADrawSelf, bool ADrawChildren)
{
  (void)ADrawChildren;
  if (!ADrawSelf)
    return;
  // Kept in a local so that the two flips are made under the same condition; a single one would
  // leave the winding reversed for whatever is drawn next.
  const bool Flip = NormalsOrientation() == mnoInvert && ARci.GLStates;
  if (Flip)
    ARci.GLStates->FlipFrontFace();
  // GetDisplayList returns 0 when CurrentLOD has no mesh object, and then nothing is called.
  if (const Cardinal List = GetDisplayList(ARci))
    glCallList(List);
  if (Flip)
    ARci.GLStates->FlipFrontFace();
  if (FOwnerLibrary) {
    ++FOwnerLibrary->InstanceCount;
    FOwnerLibrary->TriangleCount += GetTriangleCount();
  }
}

Integer TXCoverMesh::GetTriangleCount() const
{
  const TMeshObjectList& List = MeshObjects();
  return CurrentLOD >= 0 && CurrentLOD < List.Count() ? List.GetMeshObject(CurrentLOD)->TriangleCount() : 0;
}

void TXCoverMesh::LoadFromParserStruct(const TQVRParserStruct* ANode)
{
  LODs.clear();
  MeshObjects().Clear();
  // Lists compiled from the old mesh objects must go with them: GetDisplayList would find their
  // names still set and replay the old geometry.
  FreeGLHandles();
  CoverScale = ANode->GetAffineVectorValue("Scale", {1, 1, 1});
  CoverDirection = ANode->GetVectorValue("Direction", TVector4f{1, 0, 0, 0});
  CoverUp = ANode->GetVectorValue("Up", TVector4f{0, 1, 0, 0});
  DMax = ScaledLODDistance(ANode->GetFloatValue("DMax", 0));
  // The square is kept because the cover pass compares squared distances and so saves a root per
  // instance: a DMax of 50 is tested as 2500.
  DMax2 = DMax * DMax;
  if (const TQVRParserStruct* Files = ANode->FindKey("Files"))
    for (int I = 0; I < Files->Count(); ++I) {
      const TQVRParserStruct* F = Files->Items(I);
      // The reference holds only until the next Add, which may move the vector's storage; each
      // turn of the loop therefore takes its own.
      TXLODData& D = LODs.Add();
      D.DMin = ScaledLODDistance(F->GetFloatValue("DMin", 0));
      D.DMax = ScaledLODDistance(F->GetFloatValue("DMax", 0));
      D.DMin2 = D.DMin * D.DMin;
      D.DMax2 = D.DMax * D.DMax;
      D.Index = I;
      D.File = F->GetValue("file");
      // A missing level file leaves its entry without a mesh object; so does one that does not
      // read, which is logged: a broken tuft costs its level, not the rest of the cover.
      if (!D.File.empty() && FileStreamExists(D.File)) {
        try {
          MergeFromFile(D.File);
        } catch (const Exception& E) {
          DebugErrorLog("cover mesh \"" + D.File + "\": " + E.Message());
        }
      }
    }
  FadeScale = ANode->GetBoolValue("FadeScale", false);
  FadeDMin = ANode->GetFloatValue("FadeDMin", 0);
  FadeDMin2 = FadeDMin * FadeDMin;
  FadePower = ANode->GetFloatValue("FadePower", 2);
  FadeMaxScale = {ANode->GetFloatValue("FadeMaxScaleX", 1.3f), ANode->GetFloatValue("FadeMaxScaleY", 1.3f),
                  ANode->GetFloatValue("FadeMaxScaleZ", 2.0f)};
  FadeMinScale = {ANode->GetFloatValue("FadeMinScaleX", 0), ANode->GetFloatValue("FadeMinScaleY", 0),
                  ANode->GetFloatValue("FadeMinScaleZ", 0)};
  WavingFreq = ANode->GetFloatValue("WavingFreq", 0);
  WavingAmp = ANode->GetFloatValue("WavingAmp", 0);
  Translate = ANode->GetAffineVectorValue("Translate", {0, 0, 0});
  // The offset is applied to the mesh objects themselves, so it has to wait until the files are
  // merged, and Emit has no offset of its own to add. A negative zero in a component also counts
  // as set.
  if (Translate.X != 0 || Translate.Y != 0 || Translate.Z != 0 || std::signbit(Translate.X) ||
      std::signbit(Translate.Y) || std::signbit(Translate.Z))
    for (Integer I = 0; I < MeshObjects().Count(); ++I)
      MeshObjects().GetMeshObject(I)->Translate(Translate);
}

// Walks from the last level down and looks only at DMin2, so the files are expected in order of
// rising DMin. With DMin 0, 10 and 30 the squares are 0, 100 and 900, and a squared distance of
// 400 selects level 1.
Integer TXCoverMesh::SelectLOD(Single ASquaredDistance) const
{
  for (Integer I = Integer(LODs.size()) - 1; I >= 0; --I)
    if (LODs[size_t(I)].DMin2 <= ASquaredDistance)
      return I;
  // Reached when the distance lies below every DMin, or without levels, where it gives -1; Emit
  // draws nothing for that.
  return Integer(LODs.size()) - 1;
}

// The four DrawInstance forms differ only in the scale and the waving flag they hand to Emit. The
// caller sets CurrentLOD first, usually from SelectLOD.
void TXCoverMesh::DrawInstance(const TVector4f& AP, const TVector4f& AN, const TVector4f& AU)
{
  Emit(AP, AN, AU, CoverScale, false);
}

void TXCoverMesh::DrawInstanceWaving(const TVector4f& AP, const TVector4f& AN, const TVector4f& AU)
{
  Emit(AP, AN, AU, CoverScale, true);
}

namespace {

// AX is a squared distance. Its place between FadeDMin2 and DMax2, raised to FadePower, moves each
// axis from FadeMaxScale to FadeMinScale. With FadeDMin 0, DMax 10 and the default fade values, AX
// = 50 gives 0.5, squared 0.25, so the factors are 0.975 for X and Y and 1.5 for Z, times
// CoverScale.
TVector3f FadedScale(const TXCoverMesh& AMesh, Single AX)
{
  const Single Low = AMesh.FadeDMin2, High = AMesh.DMax2;
  // std::clamp is undefined when its lower bound exceeds the upper, hence the min and max for a
  // mesh whose FadeDMin lies beyond its DMax.
  const Single X = std::clamp(AX, std::min(Low, High), std::max(Low, High));
  // An empty or reversed range would divide by zero or a negative number; F = 1 gives the minimum
  // scale instead.
  const Single F = High > Low ? std::pow((X - Low) / (High - Low), AMesh.FadePower) : 1.0f;
  const auto Factor = [F](Single AMax, Single AMin) { return AMax + (AMin - AMax) * F; };
  return {AMesh.CoverScale.X * Factor(AMesh.FadeMaxScale.X, AMesh.FadeMinScale.X),
          AMesh.CoverScale.Y * Factor(AMesh.FadeMaxScale.Y, AMesh.FadeMinScale.Y),
          AMesh.CoverScale.Z * Factor(AMesh.FadeMaxScale.Z, AMesh.FadeMinScale.Z)};
}

}  // namespace

void TXCoverMesh::DrawInstanceFaded(const TVector4f& AP, const TVector4f& AN, const TVector4f& AU, Single ASquaredDistance)
{
  Emit(AP, AN, AU, FadedScale(*this, ASquaredDistance), false);
}

void TXCoverMesh::DrawInstanceFadedWaving(const TVector4f& AP, const TVector4f& AN, const TVector4f& AU,
                                          Single ASquaredDistance)
{
  Emit(AP, AN, AU, FadedScale(*this, ASquaredDistance), true);
}

// Must run between BeginPass and EndPass, as it sends bare vertices into the open triangle batch.
// It draws the first face group of the CurrentLOD mesh object.
void TXCoverMesh::Emit(const TVector4f& AP, const TVector4f& AN, const TVector4f& AU, const TVector3f& AScale, bool AWaving)
{
  if (CurrentLOD < 0 || CurrentLOD >= MeshObjects().Count())
    return;
  TMeshObject* Mesh = MeshObjects().GetMeshObject(CurrentLOD);
  if (Mesh->GroupList().Count() == 0)
    return;
  const TFaceGroup* Group = Mesh->GroupList().GetFaceGroup(0);
  const TVector3f N{AN.X, AN.Y, AN.Z}, U{AU.X, AU.Y, AU.Z};
  // The instance's frame: model X runs along the side, Y along the facing and Z along the ground
  // normal. A normal of (0, 0, 1) with a facing of (0, 1, 0) gives the side (1, 0, 0), which
  // leaves the model unturned.
  const TVector3f Side = MeshCross(U, N);
  const TVector3f X{Side.X * AScale.X, Side.Y * AScale.X, Side.Z * AScale.X};
  const TVector3f Y{U.X * AScale.Y, U.Y * AScale.Y, U.Z * AScale.Y};
  const TVector3f Z{N.X * AScale.Z, N.Y * AScale.Z, N.Z * AScale.Z};
  const auto Point = [&](const TVector3f& V) {
    return TVector3f{AP.X + V.X * X.X + V.Y * Y.X + V.Z * Z.X, AP.Y + V.X * X.Y + V.Y * Y.Y + V.Z * Z.Y,
                     AP.Z + V.X * X.Z + V.Y * Y.Z + V.Z * Z.Z};
  };
  // The same axes as Point but without AP: a normal is a direction and must not move with the
  // instance.
  const auto Normal = [&](const TVector3f& V) {
    return TVector3f{V.X * X.X + V.Y * Y.X + V.Z * Z.X, V.X * X.Y + V.Y * Y.Y + V.Z * Z.Y, V.X * X.Z + V.Y * Y.Z + V.Z * Z.Z};
  };
  // Read before this instance is counted, so the first instance of a pass shifts its phase by 0,
  // the second by 1, and neighbouring tufts do not sway in step.
  const Integer Before = FOwnerLibrary ? FOwnerLibrary->InstanceCount : 0;
  const Single Time = FOwnerLibrary ? FOwnerLibrary->Time : 0;
  const auto* Indexed = dynamic_cast<const TFGVertexIndexList*>(Group);
  const Integer Triangles = Group->TriangleCount();
  for (Integer T = 0; T < Triangles; ++T) {
    TVector3f V[3], Nm[3], Tc[3];
    Group->GetTriangleVertices(T, V[0], V[1], V[2]);
    Group->GetTriangleNormals(T, Nm[0], Nm[1], Nm[2]);
    Group->GetTriangleTexCoords(T, Tc[0], Tc[1], Tc[2]);
    // The wave phase of a corner: its vertex's index in the mesh object, shifted by the instance.
    Integer Index[3] = {3 * T, 3 * T + 1, 3 * T + 2};
    // In an indexed group, triangles that share a vertex give it the same phase, so they move
    // together. Otherwise the running corner number stands in: triangle 2 has 6, 7 and 8.
    if (Indexed && Indexed->CornerPositions(T, Index[0], Index[1], Index[2]))
      for (Integer& I : Index)
        I = Indexed->VertexIndices()[I];
    for (Integer K = 0; K < 3; ++K) {
      // glVertex3f issues the vertex with the attributes current at that moment, so texture
      // coordinates, normal and wind values all have to be set before it.
      glTexCoord2f(Tc[K].X, Tc[K].Y);
      const TVector3f Nv = Normal(Nm[K]), Pv = Point(V[K]);
      glNormal3f(Nv.X, Nv.Y, Nv.Z);
      // Texture unit 1 carries amplitude, frequency, time as an angle and phase. Vertex index 5 in
      // the third instance of a pass has the phase 5 + 2 = 7.
      if (AWaving)
        glMultiTexCoord4fARB(GL_TEXTURE1, WavingAmp, WavingFreq, 2.0f * Single(M_PI) * Time, Single(Index[K] + Before));
      glVertex3f(Pv.X, Pv.Y, Pv.Z);
    }
  }
  if (FOwnerLibrary) {
    ++FOwnerLibrary->InstanceCount;
    FOwnerLibrary->TriangleCount += GetTriangleCount();
  }
}

TXCoverMeshLibrary::TXCoverMeshLibrary() = default;
TXCoverMeshLibrary::~TXCoverMeshLibrary() = default;

// The returned pointer survives later Adds, because the vector moves only the unique_ptrs and not
// the meshes; it dies with Clear.
TXCoverMesh* TXCoverMeshLibrary::Add()
{
  FItems.push_back(std::make_unique<TXCoverMesh>(this));
  return FItems.back().get();
}

// --- the manager --------------------------------------------------------------------------------

void TXCoverLibrary::LoadFromStruct(const TQVRParserStruct* ANode)
{
  // Cleared before the lookup, so a null node or one without "tiles" leaves the library empty.
  Clear();
  const TQVRParserStruct* Tiles = ANode ? ANode->FindKey("tiles") : nullptr;
  if (!Tiles)
    return;
  for (int I = 0; I < Tiles->Count(); ++I) {
    // Added even when the tile has no "objects": the position is the tile's material index, and
    // skipping an entry would shift the cover of all later tiles.
    TXCoverObjLibrary* Entry = Add();
    if (const TQVRParserStruct* Objects = Tiles->Items(I)->FindKey("objects"))
      for (int J = 0; J < Objects->Count(); ++J)
        Entry->Add()->LoadFromParserStruct(Objects->Items(J));
  }
}

void TXCoverMeshLibrary::LoadFromStruct(const TQVRParserStruct* ANode)
{
  Clear();
  const TQVRParserStruct* Meshes = ANode ? ANode->FindKey("meshes") : nullptr;
  if (!Meshes)
    return;
  // The position in the file is the number that a cover object's MeshIndices refer to, so the
  // order must be kept.
  for (int I = 0; I < Meshes->Count(); ++I)
    Add()->LoadFromParserStruct(Meshes->Items(I));
}

TXCoverManager::TXCoverManager()
    : FMaterialLibrary(std::make_unique<TQVRMaterialLibrary>(nullptr)), FTiles(std::make_unique<TXCoverLibrary>()),
      FMeshes(std::make_unique<TXCoverMeshLibrary>())
{
}

// Here and not in the header because the material and mesh libraries are only declared there, and
// their unique_ptrs need the complete types.
TXCoverManager::~TXCoverManager() = default;

bool TXCoverManager::LoadFromFile(const String& AFileName)
{
  if (!FileStreamExists(AFileName))
    return false;
  const bool Parsed = TQVRTreeFile::LoadFromFile(AFileName);
  // A parse that yields no root still returns true, but no settings are read from it.
  if (Parsed && Root())
    LoadFromParserStruct(Root());
  return Parsed;
}

bool TXCoverManager::LoadFromStream(TStream* AStream)
{
  const bool Parsed = TQVRTreeFile::LoadFromStream(AStream);
  if (Parsed && Root())
    LoadFromParserStruct(Root());
  return Parsed;
}

// ANode must not be null: the two libraries accept that, but the settings below are read from it
// directly.
void TXCoverManager::LoadFromParserStruct(const TQVRParserStruct* ANode)
{
  FMeshes->LoadFromStruct(ANode);
  FTiles->LoadFromStruct(ANode);
  MatLibFile = ANode->GetValue("MatLibFile");
  DepthMax = ScaledLODDistance(ANode->GetFloatValue("DepthMax", 0));
  DepthMax2 = DepthMax * DepthMax;
  // Without a file name the material library is left as it stands.
  if (!MatLibFile.empty())
    FMaterialLibrary->LoadFromFile(MatLibFile);
  TwoSideLightLerp = ANode->GetBoolValue("TwoSideLightLerp", false);
  AdvanceMode = ANode->GetBoolValue("AdvanceMode", false);
}

// Not to be called while a pass runs, since FPassMaterial points into the materials emptied here.
void TXCoverManager::Clear()
{
  TQVRTreeFile::Clear();
  FMeshes->Clear();
  FTiles->Clear();
  FMaterialLibrary->Materials()->Clear();
}

namespace {

// BeginPass saves and EndPass restores through these same indices, so the order may change only
// here, for both at once.
TQVRColor* FaceColour(TQVRFaceProperties* AFace, Integer AIndex)
{
  switch (AIndex) {
    case 0: return AFace->Ambient();
    case 1: return AFace->Diffuse();
    case 2: return AFace->Emission();
    default: return AFace->Specular();
  }
}

}  // namespace

void TXCoverManager::BeginPass(TQVRRenderContextInfo& ARci)
{
  // Emit also uses InstanceCount as its phase shift, so starting each pass from 0 lets a tuft keep
  // its phase from frame to frame as long as the same number is emitted before it.
  FMeshes->InstanceCount = 0;
  FMeshes->TriangleCount = 0;
  FPassMaterial = FMaterialLibrary->Materials()->Count() > 0 ? FMaterialLibrary->Materials()->GetItem(0) : nullptr;
  if (FPassMaterial) {
    TQVRMaterial* M = FPassMaterial->Material();
    if (TwoSideLightLerp) {
      TQVRFaceProperties* Front = M->FrontProperties();
      TQVRFaceProperties* Back = M->GetBackProperties();
      for (Integer I = 0; I < 4; ++I) {
        // Slots 0 to 3 hold the front colours and 4 to 7 the back ones, saved before any is
        // overwritten.
        FSavedColours[I] = FaceColour(Front, I)->Color();
        FSavedColours[I + 4] = FaceColour(Back, I)->Color();
      }
      for (Integer I = 0; I < 4; ++I) {
        const TVector4f F = FSavedColours[I], B = FSavedColours[I + 4];
        const Single L = BackLightLerpFactor;
        // A factor of 0 gives both faces the back colour and 1 the front colour. Front 0.8 and
        // back 0.2 at 0.25 give 0.35.
        const TVector4f C{B.X + (F.X - B.X) * L, B.Y + (F.Y - B.Y) * L, B.Z + (F.Z - B.Z) * L, B.W + (F.W - B.W) * L};
        FaceColour(Front, I)->SetColor(C);
        FaceColour(Back, I)->SetColor(C);
      }
    }
    // Applied after the blend so that the blended colours are the ones in force, and before
    // glBegin, since OpenGL rejects state changes inside a batch.
    FPassMaterial->Apply(ARci);
  }
  glBegin(GL_TRIANGLES);
}

void TXCoverManager::EndPass(TQVRRenderContextInfo& ARci)
{
  // The batch has to be closed before Revert, which changes state; it is closed even when there
  // was no material.
  glEnd();
  if (!FPassMaterial)
    return;
  // A material with several passes asks for its geometry again; the cover batch is drawn once.
  FPassMaterial->Revert(ARci);
  // TwoSideLightLerp must not change between BeginPass and here, or the colours would stay blended
  // or be overwritten with ones saved earlier.
  if (TwoSideLightLerp) {
    TQVRMaterial* M = FPassMaterial->Material();
    for (Integer I = 0; I < 4; ++I) {
      FaceColour(M->FrontProperties(), I)->SetColor(FSavedColours[I]);
      FaceColour(M->GetBackProperties(), I)->SetColor(FSavedColours[I + 4]);
    }
  }
  FPassMaterial = nullptr;
}
