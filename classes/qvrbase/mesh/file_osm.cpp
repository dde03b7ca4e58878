// file_osm.cpp - OSM reading and writing.
#include "qvrbase/mesh/file_osm.h"

#include <cstring>
#include <vector>

#include "qvrbase/mesh/face_groups.h"
#include "qvrbase/mesh/morph_targets.h"

namespace {

// Reads a vertex-animated model from a stream in one forward pass and writes one back from a
// morphable mesh. TFileOSM parses the header, skins, texture coordinates, triangles, frames and an
// optional colour block, so the blocks must be read or skipped in that order. Loading passes the
// frames straight to a TMorphModelBuilder, while adding morph targets keeps them in memory until
// the owner's objects have been checked. Saving makes its checks and works out its offsets before
// the first write, so a refused mesh leaves the stream untouched.
constexpr Integer cOSMHeaderWords = 17;
constexpr Integer cOSMSkinBytes = 64;
constexpr Integer cOSMFrameName = 16;
constexpr Integer cOSMVertexBytes = 16;

// The first morphable mesh object with targets and its first indexed texture-coordinate group.
bool OSMSource(TMeshObjectList& AList, TMorphableMeshObject*& AObject, TFGIndexTexCoordList*& AGroup)
{
  // The search ends at the first object that has targets. If that object has no indexed
  // texture-coordinate group the result is false, even when a later object has one.
  for (Integer I = 0; I < AList.Count(); ++I) {
    auto* Object = dynamic_cast<TMorphableMeshObject*>(AList.GetMeshObject(I));
    if (!Object || Object->TargetList().Count() == 0)
      continue;
    for (Integer G = 0; G < Object->GroupList().Count(); ++G)
      if (auto* Group = dynamic_cast<TFGIndexTexCoordList*>(Object->GroupList().GetFaceGroup(G))) {
        AObject = Object;
        AGroup = Group;
        return true;
      }
    return false;
  }
  return false;
}

}  // namespace

void TFileOSM::LoadFromStream(TStream* AStream, TMorphModelBuilder* AInto)
{
  FData = TMorphModelData();
  FColors.Clear();
  TModelStreamReader<EInvalidVectorFile> R(*AStream, "OSM");
  Integer H[cOSMHeaderWords];
  R.Read(H, sizeof(H), "the header");
  const Integer FrameSize = H[4];
  const Integer Vertices = R.Count(H[6], 0, "vertices");
  // With 100 vertices a frame needs 16 + 16 x 100 = 1616 bytes. The sum is made in 64 bits so that
  // a huge vertex count cannot wrap round and pass the test below.
  const Int64 FrameNeeds = cOSMFrameName + Int64(cOSMVertexBytes) * Vertices;
  if (FrameSize < FrameNeeds)
    R.Fail(Format("frame size %d is below the %d bytes a frame of %d vertices takes", FrameSize, FrameNeeds, Vertices));
  R.Skip(Int64(R.Count(H[5], cOSMSkinBytes, "skins")) * cOSMSkinBytes, "the skins");

  const Integer TexCount = R.Count(H[7], 8, "texture coordinates");
  std::vector<Single> Tex(size_t(TexCount) * 2);
  R.Read(Tex.data(), Int64(Tex.size()) * 4, "the texture coordinates");

  const Integer Triangles = R.Count(H[8], 24, "triangles");
  // The lambda turns a texture index into its pair in the flat array: index 3 reads elements 6 and
  // 7.
  ReadMorphModelCorners<Integer>(R, FData, Triangles, Vertices, TexCount,
                                 [&](Integer S) { return std::pair{Tex[size_t(S) * 2], Tex[size_t(S) * 2 + 1]}; });

  const Integer Frames = R.Count(H[10], FrameSize, "frames");
  // The builder is started between the triangles and the frames: FData holds the corners by now,
  // and the first frame is about to go to its sink.
  if (AInto) {
    FData.VertexCount = Vertices;
    AInto->Start(FData);
  }
  // A frame: its name, then position (and normal) per vertex.
  ReadMorphModelFrames(R, FData, Frames, Vertices, FrameSize, [&](const Byte* AFrame, TVector3f* AOut) {
    const Byte* P = AFrame + cOSMFrameName;
    // The copy takes 12 of a vertex's 16 bytes; the step of P passes over the other four.
    for (Integer V = 0; V < Vertices; ++V, P += cOSMVertexBytes)
      std::memcpy(&AOut[V], P, sizeof(TVector3f));
  }, AInto ? AInto->Sink() : TMorphFrameSink());

  if (R.Left() > 0) {
    const Int64 Bytes = Int64(Vertices) * 16;
    if (R.Left() < Bytes)
      R.Fail(Format("the colour block holds %d bytes where %d vertices take %d", R.Left(), Vertices, Bytes));
    FColors.SetCount(Vertices);
    if (Vertices > 0)
      R.Read(FColors.List(), Bytes, "the colours");
  }
}

const TMetaClass& TQVROSMVectorFile::StaticClass()
{
  static const TMetaClass M("TQVROSMVectorFile", &TVectorFile::StaticClass(), FactoryOf<TQVROSMVectorFile>());
  return M;
}

void TQVROSMVectorFile::LoadFromStream(TStream* AStream)
{
  TFileOSM File;
  TQVRBaseMesh* Mesh = GetOwnerMesh();
  // Without an owner the file is still parsed to its end, so a malformed one raises its error all
  // the same.
  if (!Mesh) {
    File.LoadFromStream(AStream);
    return;
  }
  TMorphModelBuilder Model(Mesh->MeshObjects(), ModelFrameStep(*this));
  File.LoadFromStream(AStream, &Model);
  // The colours stand at the end of the file, so they can be handed over only after the whole
  // parse.
  Model.Finish()->SetColors(File.Colors());
}

void TQVROSMVectorFile::AddMorphTargets(TStream* AStream)
{
  TFileOSM File;
  File.LoadFromStream(AStream);
  TQVRBaseMesh* Mesh = GetOwnerMesh();
  if (!Mesh)
    return;
  TMeshObjectList& List = Mesh->MeshObjects();
  // The objects are collected and checked in a pass of their own. Adding targets in the same pass
  // would leave the earlier objects changed when a later one does not match.
  std::vector<TMorphableMeshObject*> Objects;
  for (Integer I = 0; I < List.Count(); ++I)
    if (auto* Object = dynamic_cast<TMorphableMeshObject*>(List.GetMeshObject(I))) {
      if (Object->PointList().Count() != File.VertexCount())
        throw EInvalidVectorFile(Format("OSM: the frames hold %d vertices where mesh object \"%s\" has %d",
                                        File.VertexCount(), Object->ObjectName(), Object->PointList().Count()));
      Objects.push_back(Object);
    }
  // With 10 frames and a step of 3 the loop takes frames 0, 3, 6 and 9, so each object gains four
  // targets.
  const Integer Step = ModelFrameStep(*this);
  const Integer V = File.VertexCount();
  for (TMorphableMeshObject* Object : Objects)
    for (Integer F = 0; F < File.FrameCount(); F += Step) {
      const String Name = IntToStr(List.CommonTargetCount());
      auto* Target = new TMeshMorphTarget(&Object->TargetList());
      Target->SetObjectName(Name);
      Target->PointList().SetItems(File.Data().Frame(F), V);
      // Normals are computed from the new target's own points, once for each group that holds
      // vertex indices; other groups contribute none.
      for (Integer G = 0; G < Object->GroupList().Count(); ++G)
        if (auto* Group = dynamic_cast<TFGVertexIndexList*>(Object->GroupList().GetFaceGroup(G)))
          Target->ComputeNormals(Group->VertexIndices(), 0, nullptr);
    }
}

void TQVROSMVectorFile::SaveToStream(TStream* AStream)
{
  TQVRBaseMesh* Mesh = GetOwnerMesh();
  TMorphableMeshObject* Object = nullptr;
  TFGIndexTexCoordList* Group = nullptr;
  if (!Mesh || !OSMSource(Mesh->MeshObjects(), Object, Group))
    return;
  if (Group->Primitive() != fgpTriangles)
    throw EInvalidVectorFile("OSM: only a face group of a plain triangle list can be written");
  const TMeshMorphTargetList& Targets = Object->TargetList();
  const Integer Vertices = Targets.GetTarget(0)->PointList().Count();
  for (Integer T = 1; T < Targets.Count(); ++T)
    if (Targets.GetTarget(T)->PointList().Count() != Vertices)
      throw EInvalidVectorFile(Format("OSM: morph target %d holds %d points where target 0 holds %d", T,
                                      Targets.GetTarget(T)->PointList().Count(), Vertices));
  const Integer Triangles = Group->TriangleCount();
  const TAffineVectorList& Tex = Group->TexCoords();
  // The triangles written below give corner K the texture coordinate K, so there must be three
  // coordinates for each triangle.
  if (Tex.Count() < 3 * Triangles)
    throw EInvalidVectorFile(Format("OSM: %d texture coordinates for %d triangles", Tex.Count(), Triangles));
  for (Integer K = 0; K < 3 * Triangles; ++K)
    if (Group->VertexIndices()[K] < 0 || Group->VertexIndices()[K] >= Vertices)
      throw EInvalidVectorFile(Format("OSM: vertex index %d is outside 0..%d", Group->VertexIndices()[K], Vertices - 1));
  const Integer Step = ModelFrameStep(*this);
  // Repeating each target Step times lets a load with the same step get the targets back: 5
  // targets with step 3 become 15 frames, of which 0, 3, 6, 9 and 12 are read.
  const Int64 Frames = Int64(Targets.Count()) * Step;
  const Int64 FrameSize = cOSMFrameName + Int64(cOSMVertexBytes) * Vertices;
  // The header takes 17 x 4 = 68 bytes and one skin name follows. With 3 texture coordinates, 1
  // triangle and one frame of 3 vertices the offsets are 132, 156 and 180, and the end is 180 + 64
  // = 244.
  const Int64 TexOffset = 68 + cOSMSkinBytes;
  const Int64 TriOffset = TexOffset + 8 * Int64(Tex.Count());
  const Int64 FrameOffset = TriOffset + 24 * Int64(Triangles);
  const Int64 End = FrameOffset + Frames * FrameSize;
  if (End > 0x7FFFFFFF)
    throw EInvalidVectorFile("OSM: the mesh is too large for the format's 32-bit offsets");
  // Words 4 to 8 and word 10 are the ones LoadFromStream reads back, so their places must stay in
  // step with it.
  const Integer Header[cOSMHeaderWords] = {0x32504449, 8, 256, 256, Integer(FrameSize), 1, Vertices, Tex.Count(),
                                           Triangles, 0, Integer(Frames), 68, Integer(TexOffset), Integer(TriOffset),
                                           Integer(FrameOffset), Integer(End), Integer(End)};
  TStream& Out = *AStream;
  Out.WriteBuffer(Header, sizeof(Header));
  const String Skin(cOSMSkinBytes, ':');
  Out.WriteRawString(Skin);
  std::vector<Single> TexData;
  TexData.reserve(size_t(Tex.Count()) * 2);
  for (Integer K = 0; K < Tex.Count(); ++K) {
    TexData.push_back(Tex[K].X);
    TexData.push_back(-Tex[K].Y);
  }
  Out.WriteBuffer(TexData.data(), Int64(TexData.size()) * 4);
  std::vector<Integer> TriData;
  TriData.reserve(size_t(Triangles) * 6);
  const Integer* I = Group->VertexIndices().List();
  // Corners are written in reverse, and their texture indices with them, so each corner keeps its
  // own coordinate. Triangle 1 with vertices 7, 8, 9 becomes 9, 8, 7, 5, 4, 3.
  for (Integer E = 0; E < Triangles; ++E)
    TriData.insert(TriData.end(), {I[3 * E + 2], I[3 * E + 1], I[3 * E], 3 * E + 2, 3 * E + 1, 3 * E});
  Out.WriteBuffer(TriData.data(), Int64(TriData.size()) * 4);
  std::vector<Byte> Frame(static_cast<size_t>(FrameSize));
  // The name is the same in each frame, so it is set once; the loop overwrites just the bytes
  // after it.
  std::memcpy(Frame.data(), "FRAME 000.......", cOSMFrameName);
  for (Int64 F = 0; F < Frames; ++F) {
    const TVector3f* P = Targets.GetTarget(Integer(F / Step))->PointList().List();
    Byte* Q = Frame.data() + cOSMFrameName;
    for (Integer V = 0; V < Vertices; ++V, Q += cOSMVertexBytes) {
      std::memcpy(Q, &P[V], 12);
      // The fourth word of a vertex holds its number; these are the four bytes the reader passes
      // over.
      std::memcpy(Q + 12, &V, 4);
    }
    Out.WriteBuffer(Frame.data(), FrameSize);
  }
  // A colour list of another length is left out, and the stream then ends with the frames, which
  // the reader takes as a file without colours.
  if (Object->ColorList().Count() == Vertices && Vertices > 0)
    Out.WriteBuffer(Object->ColorList().List(), Int64(Vertices) * 16);
}
