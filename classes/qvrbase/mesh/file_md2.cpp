// file_md2.cpp - MD2 reading.
#include "qvrbase/mesh/file_md2.h"

#include <vector>

#include "qvrbase/mesh/mesh_objects.h"

namespace {

constexpr Integer cMD2HeaderWords = 17;
constexpr Integer cMD2FrameHeader = 40;   // scale, translation, name

}  // namespace

void TFileMD2::LoadFromStream(TStream* AStream)
{
  FData = TMorphModelData();
  TModelStreamReader<EInvalidVectorFile> R(*AStream, "MD2");
  Integer H[cMD2HeaderWords];
  R.Read(H, sizeof(H), "the header");
  const Integer SkinWidth = H[2], SkinHeight = H[3], FrameSize = H[4];
  if (SkinWidth <= 0 || SkinHeight <= 0)
    R.Fail(Format("skin size %d x %d is not positive", SkinWidth, SkinHeight));
  const Integer Vertices = R.Count(H[6], 0, "vertices");
  if (Int64(FrameSize) < cMD2FrameHeader + 4 * Int64(Vertices))
    R.Fail(Format("frame size %d is below the %d bytes a frame of %d vertices takes", FrameSize,
                  cMD2FrameHeader + 4 * Int64(Vertices), Vertices));
  R.Skip(Int64(R.Count(H[5], 64, "skins")) * 64, "the skin names");

  const Integer TexCount = R.Count(H[7], 4, "texture coordinates");
  std::vector<SmallInt> Tex(size_t(TexCount) * 2);
  R.Read(Tex.data(), Int64(Tex.size()) * 2, "the texture coordinates");

  const Integer Triangles = R.Count(H[8], 12, "triangles");
  std::vector<SmallInt> Tri(size_t(Triangles) * 6);
  R.Read(Tri.data(), Int64(Tri.size()) * 2, "the triangles");
  FData.Corners.resize(size_t(Triangles) * 3);
  for (Integer T = 0; T < Triangles; ++T)
    for (Integer K = 0; K < 3; ++K) {
      // Stored in reverse: file corner 2 becomes the first corner.
      const SmallInt V = Tri[size_t(T) * 6 + size_t(2 - K)];
      const SmallInt S = Tri[size_t(T) * 6 + 3 + size_t(2 - K)];
      R.CheckIndex(V, Vertices, "vertex index");
      R.CheckIndex(S, TexCount, "texture-coordinate index");
      TMorphModelCorner& C = FData.Corners[size_t(T) * 3 + size_t(K)];
      C.Vertex = V;
      C.S = Single(Tex[size_t(S) * 2]) / Single(SkinWidth);
      C.T = Single(Tex[size_t(S) * 2 + 1]) / Single(SkinHeight);
    }

  const Integer Frames = R.Count(H[10], FrameSize, "frames");
  FData.FrameCount = Frames;
  FData.VertexCount = Vertices;
  FData.FrameVertices.resize(size_t(Frames) * size_t(Vertices));
  std::vector<Byte> Frame(static_cast<size_t>(FrameSize));
  for (Integer F = 0; F < Frames; ++F) {
    R.Read(Frame.data(), FrameSize, "a frame");
    Single Scale[3], Translate[3];
    std::memcpy(Scale, Frame.data(), 12);
    std::memcpy(Translate, Frame.data() + 12, 12);
    const Byte* P = Frame.data() + cMD2FrameHeader;
    TVector3f* Out = FData.FrameVertices.data() + size_t(F) * size_t(Vertices);
    for (Integer V = 0; V < Vertices; ++V, P += 4)
      Out[V] = {Single(P[0]) * Scale[0] + Translate[0], Single(P[1]) * Scale[1] + Translate[1],
                Single(P[2]) * Scale[2] + Translate[2]};
  }
}

const TMetaClass& TQVRMD2VectorFile::StaticClass()
{
  static const TMetaClass M("TQVRMD2VectorFile", &TVectorFile::StaticClass(), FactoryOf<TQVRMD2VectorFile>());
  return M;
}

void TQVRMD2VectorFile::LoadFromStream(TStream* AStream)
{
  TFileMD2 File;
  File.LoadFromStream(AStream);
  if (TQVRBaseMesh* Mesh = GetOwnerMesh())
    BuildMorphModel(Mesh->MeshObjects(), File.Data(), 1);
}
