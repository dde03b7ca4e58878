// model_files.h - what the model file readers share: a reader of little-endian values that never
// reads past the stream's end and checks counts before anything is allocated, the names a model
// file gives for other files (textures, material files, images), the textures of the materials
// readers create, and the one routine that registers every model format and the Targa pictures.
// Main thread.
#pragma once

#include <functional>
#include <vector>

#include "qvrbase/mesh/base_mesh.h"
#include "rtl/format.h"
#include "rtl/streams.h"

class TFGIndexTexCoordList;
class TMeshMorphTarget;
class TMeshObjectList;
class TMorphableMeshObject;
class TQVRLibMaterial;

// The most items of one kind (points, triangles, frames, entries) a model file may declare.
constexpr Int64 cModelCountCeiling = Int64(1) << 24;

// Reads from a stream for one file format; every shortfall or absurd count raises E with a
// message that starts with the format's name.
template <class E>
class TModelStreamReader
{
public:
  TModelStreamReader(TStream& AStream, const char* AFormat) : FStream(AStream), FFormat(AFormat) {}

  TStream& Stream() const { return FStream; }
  Int64 Left() const { return FStream.BytesLeft(); }
  [[noreturn]] void Fail(const String& AWhat) const { throw E(String(FFormat) + ": " + AWhat); }
  // Raises "<format>: the file ends inside <what> (<n> bytes needed, <m> left)".
  void Need(Int64 ABytes, const char* AWhat) const
  {
    if (ABytes < 0 || Left() < ABytes)
      Fail(Format("the file ends inside %s (%d bytes needed, %d left)", AWhat, ABytes, Left()));
  }
  // ACount items of AItemBytes each must be non-negative, below the ceiling and all in the bytes
  // left: "<format>: <what>: count <n> is outside 0..<ceiling>", "<format>: <what>: <n> take <b>
  // bytes, <m> are left". AWhat is plural ("triangles"). Returns ACount.
  Integer Count(Int64 ACount, Int64 AItemBytes, const char* AWhat, Int64 ACeiling = cModelCountCeiling) const
  {
    if (ACount < 0 || ACount > ACeiling)
      Fail(Format("%s: count %d is outside 0..%d", AWhat, ACount, ACeiling));
    if (Left() < ACount * AItemBytes)
      Fail(Format("%s: %d take %d bytes, %d are left", AWhat, ACount, ACount * AItemBytes, Left()));
    return Integer(ACount);
  }
  void Read(void* ABuffer, Int64 ABytes, const char* AWhat)
  {
    Need(ABytes, AWhat);
    FStream.ReadBuffer(ABuffer, ABytes);
  }
  void Skip(Int64 ABytes, const char* AWhat)
  {
    Need(ABytes, AWhat);
    FStream.Seek(ABytes, soCurrent);
  }
  template <class T> T Value(const char* AWhat)
  {
    Need(sizeof(T), AWhat);
    return FStream.ReadValue<T>();
  }
  Integer Int32(const char* AWhat) { return Value<Integer>(AWhat); }
  Single Float(const char* AWhat) { return Value<Single>(AWhat); }
  // Raises "<format>: <what> <index> is outside 0..<count - 1>" unless 0 <= AIndex < ACount.
  void CheckIndex(Int64 AIndex, Int64 ACount, const char* AWhat) const
  {
    if (AIndex < 0 || AIndex >= ACount)
      Fail(Format("%s %d is outside 0..%d", AWhat, AIndex, ACount - 1));
  }

private:
  TStream& FStream;
  const char* FFormat;
};

// Scales AV to unit length; a zero vector stays zero.
void ModelNormalize(TVector3f& AV);

// A frame step below 1 counts as 1.
inline Integer ModelFrameStep(const TVectorFile& ALoader) { return ALoader.FrameStep() < 1 ? 1 : ALoader.FrameStep(); }

// A file named inside a model file, opened through the engine file system: the name as written
// when such a file exists, else the name beside the model file (the loader's source name) when
// that exists, else the name as written. A name that climbs out of the program folder is kept as
// written for the caller to refuse.
String ResolveModelFileName(const TVectorFile& ALoader, const String& AName);
// ResolveModelFileName, or empty (with a log line naming the model) for a name that climbs out.
String ConfinedModelFileName(const TVectorFile& ALoader, const String& AName);

// The owner mesh's material library, or nullptr.
TQVRMaterialLibrary* ModelMaterialLibrary(const TVectorFile& ALoader);
// A new library material named AName in the owner mesh's library, or nullptr when the mesh has
// no library or the library already holds that name (a loaded material is never touched again).
TQVRLibMaterial* NewModelMaterial(const TVectorFile& ALoader, const String& AName);
// Loads AFileName (resolved beside the model) into the material's texture, enabled in modulate
// mode. The ETexture of a file that cannot be opened passes unless the owner mesh's
// IgnoreMissingTextures is set; the material then stays without a texture.
void LoadModelTexture(const TVectorFile& ALoader, TQVRLibMaterial& AMaterial, const String& AFileName);

// Registers every model loader by extension and the Targa pictures, once; the programs and tools
// call it at start-up.
void RegisterModelFileFormats();

// A vertex-animated model as MD2 and OSM files hold it: triangles with the corners in mesh order,
// each with its vertex index and file texture coordinate (t as stored, not yet negated), and
// FrameCount x VertexCount frame positions, frame by frame.
struct TMorphModelCorner
{
  Integer Vertex = 0;
  Single S = 0, T = 0;
};
struct TMorphModelData
{
  Integer FrameCount = 0;
  Integer VertexCount = 0;
  std::vector<TMorphModelCorner> Corners;          // three per triangle
  std::vector<TVector3f> FrameVertices;
  Integer TriangleCount() const { return Integer(Corners.size() / 3); }
  const TVector3f* Frame(Integer AFrame) const { return FrameVertices.data() + size_t(AFrame) * size_t(VertexCount); }
};

// Reads ATriangles triangles stored as three vertex indices and three texture-coordinate indices
// of type TIndex into AData.Corners, each turned around (file corner 2 becomes the first corner);
// ATexCoord(S) gives the pair (s, t) of coordinate S. Indices outside AVertices and ATexCount raise.
template <class TIndex, class E, class TTexCoord>
void ReadMorphModelCorners(TModelStreamReader<E>& R, TMorphModelData& AData, Integer ATriangles, Integer AVertices,
                           Integer ATexCount, TTexCoord ATexCoord)
{
  std::vector<TIndex> Tri(size_t(ATriangles) * 6);
  R.Read(Tri.data(), Int64(Tri.size()) * Int64(sizeof(TIndex)), "the triangles");
  AData.Corners.resize(size_t(ATriangles) * 3);
  for (Integer T = 0; T < ATriangles; ++T)
    for (Integer K = 0; K < 3; ++K) {
      const Integer V = Tri[size_t(T) * 6 + size_t(2 - K)];
      const Integer S = Tri[size_t(T) * 6 + 3 + size_t(2 - K)];
      R.CheckIndex(V, AVertices, "vertex index");
      R.CheckIndex(S, ATexCount, "texture-coordinate index");
      const auto [U, W] = ATexCoord(S);
      AData.Corners[size_t(T) * 3 + size_t(K)] = {V, U, W};
    }
}

// Where a frame's positions go while the frames are read: memory for the positions of frame
// AFrame, or nullptr when the frame is not kept.
using TMorphFrameSink = std::function<TVector3f*(Integer AFrame)>;

// Reads AFrames frames of AFrameSize bytes; ADecode(frame bytes, positions) writes the AVertices
// positions of one frame, into AData (without ASink) or where ASink says.
template <class E, class TDecode>
void ReadMorphModelFrames(TModelStreamReader<E>& R, TMorphModelData& AData, Integer AFrames, Integer AVertices,
                          Integer AFrameSize, TDecode ADecode, const TMorphFrameSink& ASink = {})
{
  AData.FrameCount = AFrames;
  AData.VertexCount = AVertices;
  if (!ASink)
    AData.FrameVertices.resize(size_t(AFrames) * size_t(AVertices));
  // Why not sized before a frame is known to follow: a header may name a huge frame size and no
  // frames; frames that follow are all in the bytes left, so their size is too.
  std::vector<Byte> Frame(AFrames > 0 ? static_cast<size_t>(AFrameSize) : 0);
  for (Integer F = 0; F < AFrames; ++F) {
    R.Read(Frame.data(), AFrameSize, "a frame");
    if (TVector3f* Out = ASink ? ASink(F) : AData.FrameVertices.data() + size_t(F) * size_t(AVertices))
      ADecode(Frame.data(), Out);
  }
}

// Builds the one morphable mesh object of a vertex-animated model while its frames are read, so
// that they go straight into their morph targets: Start once the corners are read, Frame for each
// frame, Finish at the end. Until then the object is the builder's: a read that fails takes it
// out of the list again.
class TMorphModelBuilder
{
public:
  TMorphModelBuilder(TMeshObjectList& AList, Integer AFrameStep);
  ~TMorphModelBuilder();
  TMorphModelBuilder(const TMorphModelBuilder&) = delete;
  TMorphModelBuilder& operator=(const TMorphModelBuilder&) = delete;
  // The object in the face-group layout with one group of indexed texture coordinates (s, -t).
  void Start(const TMorphModelData& AData);
  // For every AFrameStep-th frame a new morph target named by its frame number and the memory of
  // its AData.VertexCount positions; nullptr for the others. The target's normals are computed
  // when the next frame comes or at Finish.
  TVector3f* Frame(Integer AFrame);
  TMorphFrameSink Sink() { return [this](Integer AFrame) { return Frame(AFrame); }; }
  // The object, showing target 0; the builder lets it go.
  TMorphableMeshObject* Finish();

private:
  void ComputeLastNormals();

  TMeshObjectList& FList;
  Integer FStep;
  Integer FVertices = 0;
  TMorphableMeshObject* FObject = nullptr;
  TFGIndexTexCoordList* FGroup = nullptr;
  TMeshMorphTarget* FLast = nullptr;
};

// One morphable mesh object in AList in the face-group layout with one group of indexed
// texture coordinates (s, -t) and a morph target (named by its frame number, normals over the
// triangles) for every AFrameStep-th frame; it then shows target 0.
TMorphableMeshObject* BuildMorphModel(TMeshObjectList& AList, const TMorphModelData& AData, Integer AFrameStep);
