// mesh.cpp - the vertex list and the plain mesh drawn from it as one interleaved array.
#include "qvrbase/mesh/mesh.h"

#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/render_context_info.h"
#include "qvrbase/scene/state_cache.h"

// The position in each table is the enumerator's value, in the order of TMeshMode and TVertexMode
// in mesh.h. An enumerator added or moved there needs the same change here and, for a mode, in the
// Primitives table of DrawGeometry.
const char* const MeshModeNames[6] = {"mmTriangleStrip", "mmTriangleFan", "mmTriangles", "mmQuadStrip", "mmQuads", "mmPolygon"};
const char* const VertexModeNames[6] = {"vmV", "vmVN", "vmVNC", "vmVNCT", "vmVNT", "vmVT"};

// ---- TVertexList ----

const TMetaClass& TVertexList::StaticClass()
{
  static const TMetaClass M("TVertexList", &TQVRUpdateAbleObject::StaticClass(), FactoryOf<TVertexList>());
  return M;
}

TVertexList::TVertexList(TPersistent* AOwner) : TQVRUpdateAbleObject(AOwner) {}

void TVertexList::Assign(const TPersistent* ASource)
{
  if (const auto* Source = dynamic_cast<const TVertexList*>(ASource)) {
    // The capacity drops to the exact count, so the next AppendRecord grows at once: after copying
    // 3 records it goes from 3 to 259.
    FCount = FCapacity = Source->FCount;
    FRecords.assign(Source->FRecords.begin(), Source->FRecords.begin() + Source->FCount);
    return;
  }
  TQVRUpdateAbleObject::Assign(ASource);
}

void TVertexList::AppendRecord(const TVector3f& APosition, const TVector3f& ANormal, const TVector4f& AColor,
                               const TTexPoint& ATexPoint)
{
  if (FCount == FCapacity) {
    FCapacity += cGrowth;
    FRecords.resize(std::size_t(FCapacity));
  }
  // The braces follow the field order of TVertexData, not the order of the parameters.
  FRecords[std::size_t(FCount++)] = {ATexPoint, AColor, ANormal, APosition};
  ReportChange(this);
}

void TVertexList::Clear()
{
  FRecords.clear();
  FCount = FCapacity = 0;
  ReportChange(this);
}

// ---- TQVRMesh ----

const TMetaClass& TQVRMesh::StaticClass()
{
  using C = TQVRMesh;
  static const TMetaClass M(
    "TQVRMesh", &TQVRSceneObject::StaticClass(), FactoryOf<TQVRMesh>(),
    {EnumProperty<C>("Mode", {std::begin(MeshModeNames), std::end(MeshModeNames)}, &C::Mode, &C::SetMode),
     EnumProperty<C>("VertexMode", {std::begin(VertexModeNames), std::end(VertexModeNames)}, &C::VertexMode,
                     &C::SetVertexMode, vmVNCT)});
  return M;
}

TQVRMesh::TQVRMesh(TComponent* AOwner) : TQVRSceneObject(AOwner), FVertices(std::make_unique<TVertexList>(this))
{
  // Set before the three records are added, so that from the first append on, a change reported by
  // the list marks the mesh's structure as changed.
  FVertices->OnNotifyChange = [this](TQVRUpdateAbleObject*) { MarkStructureChanged(); };
  const TVector3f Normal{0, 0, 1};
  for (const TVector3f& P : {TVector3f{1, 0, 0}, TVector3f{0, 1, 0}, TVector3f{0, 0, 1}})
    FVertices->AppendRecord(P, Normal, TVector4f{0, 0, 0, 0}, TTexPoint{0, 0});
}

TQVRMesh::~TQVRMesh()
{
  // The handler captures this mesh. It is dropped before the members are destroyed, so the list
  // cannot call back into a half-destroyed mesh.
  FVertices->OnNotifyChange = nullptr;
}

void TQVRMesh::Assign(const TPersistent* ASource)
{
  if (const auto* Source = dynamic_cast<const TQVRMesh*>(ASource)) {
    FVertices->Assign(Source->FVertices.get());
    FMode = Source->FMode;
    FVertexMode = Source->FVertexMode;
    // Why: the list's copy reports no change, and a compiled display list would keep the old vertices.
    MarkStructureChanged();
    return;
  }
  TQVRSceneObject::Assign(ASource);
}

void TQVRMesh::SetVertexRecords(const TVertexList* AValue)
{
  FVertices->Assign(AValue);
  MarkStructureChanged();
}

void TQVRMesh::SetMode(TMeshMode AValue)
{
  if (AValue != FMode) {
    FMode = AValue;
    MarkStructureChanged();
  }
}

void TQVRMesh::SetVertexMode(TVertexMode AValue)
{
  if (AValue != FVertexMode) {
    FVertexMode = AValue;
    MarkStructureChanged();
  }
}

void TQVRMesh::DrawGeometry(TQVRRenderContextInfo& ARci)
{
  static const GLenum Primitives[6] = {GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN, GL_TRIANGLES, GL_QUAD_STRIP, GL_QUADS, GL_POLYGON};
  // With no records the First calls give nullptr, and a mode beyond mmPolygon would index past the
  // six primitives.
  if (FVertices->Count() == 0 || FMode > mmPolygon)
    return;
  glPushAttrib(GL_ENABLE_BIT | GL_POLYGON_BIT | GL_CURRENT_BIT);
  // Why: the interleaved arrays change client state, which the attribute stack does not keep.
  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  // The step is a whole 48-byte record, whatever part of it is read. An interleaved format starts
  // at its first field and runs on to the position: GL_N3F_V3F from offset 24 finds the position
  // at 24 + 12 = 36, and GL_C4F_N3F_V3F from offset 8 finds the normal at 24 and the position at
  // 36.
  constexpr GLsizei Stride = GLsizei(sizeof(TVertexData));
  switch (FVertexMode) {
  case vmV:
    glInterleavedArrays(GL_V3F, Stride, FVertices->FirstCoord());
    break;
  case vmVN:
    glInterleavedArrays(GL_N3F_V3F, Stride, FVertices->FirstNormal());
    break;
  case vmVNC:
    glInterleavedArrays(GL_C4F_N3F_V3F, Stride, FVertices->FirstColor());
    break;
  case vmVT:
    // Why: the records keep the position at offset 36, which no interleaved format of texture
    // point and position reaches; the two arrays are declared apart over the 48-byte records.
    glDisableClientState(GL_COLOR_ARRAY);
    // An array left enabled by earlier drawing would still be read through its old pointer.
    // glInterleavedArrays switches unused arrays off by itself; this branch does it by hand.
    glDisableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, Stride, FVertices->FirstRecord());
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, Stride, FVertices->FirstCoord());
    break;
  default:
    // Stride 0 means tightly packed, here (2 + 4 + 3 + 3) * 4 = 48 bytes, the record size. vmVNT
    // lands here too, but colour material is not switched on for it below.
    glInterleavedArrays(GL_T2F_C4F_N3F_V3F, 0, FVertices->FirstRecord());
    break;
  }
  if (FVertexMode == vmVNC || FVertexMode == vmVNCT) {
    glEnable(GL_COLOR_MATERIAL);
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    if (ARci.GLStates)
      ARci.GLStates->RestoreDefaultMaterial();
  }
  glDrawArrays(Primitives[FMode], 0, FVertices->Count());
  glPopClientAttrib();
  glPopAttrib();
}
