// file_md2.cpp - MD2 reading.
#include "qvrbase/mesh/file_md2.h"

#include <vector>

#include "qvrbase/mesh/mesh_objects.h"

namespace {

constexpr Integer cMD2HeaderWords = 17;
// Three scale floats (12 bytes), three translation floats (12) and the 16-byte name; the vertices
// start right behind them.
constexpr Integer cMD2FrameHeader = 40;   // scale, translation, name

}  // namespace

void TFileMD2::LoadFromStream(TStream* AStream)
{
  // Starts from empty data, so a repeated load keeps nothing of the previous model.
  FData = TMorphModelData();
  TModelStreamReader<EInvalidVectorFile> R(*AStream, "MD2");
  Integer H[cMD2HeaderWords];
  R.Read(H, sizeof(H), "the header");
  const Integer SkinWidth = H[2], SkinHeight = H[3], FrameSize = H[4];
  // Both sizes divide the texture coordinates below, so zero has to be refused here.
  if (SkinWidth <= 0 || SkinHeight <= 0)
    R.Fail(Format("skin size %d x %d is not positive", SkinWidth, SkinHeight));
  const Integer Vertices = R.Count(H[6], 0, "vertices");
  // Keeps the vertex loop below inside its frame: 100 vertices need 40 + 400 = 440 bytes. The sum
  // is 64-bit so that a huge vertex count cannot wrap; a larger frame size passes.
  if (Int64(FrameSize) < cMD2FrameHeader + 4 * Int64(Vertices))
    R.Fail(Format("frame size %d is below the %d bytes a frame of %d vertices takes", FrameSize,
                  cMD2FrameHeader + 4 * Int64(Vertices), Vertices));
  // From here the blocks are taken in stream order: skin names, texture coordinates, triangles,
  // frames.
  R.Skip(Int64(R.Count(H[5], 64, "skins")) * 64, "the skin names");

  const Integer TexCount = R.Count(H[7], 4, "texture coordinates");
  std::vector<SmallInt> Tex(size_t(TexCount) * 2);
  R.Read(Tex.data(), Int64(Tex.size()) * 2, "the texture coordinates");

  const Integer Triangles = R.Count(H[8], 12, "triangles");
  ReadMorphModelCorners<SmallInt>(R, FData, Triangles, Vertices, TexCount, [&](Integer S) {
    // Texels become fractions of the skin: 64 on a width of 256 gives 0.25.
    return std::pair{Single(Tex[size_t(S) * 2]) / Single(SkinWidth), Single(Tex[size_t(S) * 2 + 1]) / Single(SkinHeight)};
  });

  // A frame: scale, translation and name, then a byte triple (and a normal index) per vertex.
  ReadMorphModelFrames(R, FData, R.Count(H[10], FrameSize, "frames"), Vertices, FrameSize, [&](const Byte* AFrame, TVector3f* AOut) {
    Single Scale[3], Translate[3];
    // Copied bytewise, as the frame buffer need not be aligned for floats.
    std::memcpy(Scale, AFrame, 12);
    std::memcpy(Translate, AFrame + 12, 12);
    const Byte* P = AFrame + cMD2FrameHeader;
    // Steps four bytes, passing over the normal index. A byte of 10 with scale 0.5 and translation
    // -3 gives 2.
    for (Integer V = 0; V < Vertices; ++V, P += 4)
      AOut[V] = {Single(P[0]) * Scale[0] + Translate[0], Single(P[1]) * Scale[1] + Translate[1],
                 Single(P[2]) * Scale[2] + Translate[2]};
  });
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
  // Without an owner mesh the stream is still read and checked, but nothing is built.
  if (TQVRBaseMesh* Mesh = GetOwnerMesh())
    BuildMorphModel(Mesh->MeshObjects(), File.Data(), 1);
}
