// model_samples.cpp - the sample writers and models.
#include "tools/model-gen/model_samples.h"

#include <cmath>
#include <cstring>

#include "qvrbase/core/vector_geometry.h"
#include "qvrbase/mesh/base_mesh.h"
#include "qvrbase/mesh/face_groups.h"
#include "qvrbase/mesh/file_osm.h"
#include "qvrbase/mesh/morph_targets.h"
#include "qvrbase/mesh/tga_image.h"
#include "rtl/format.h"
#include "rtl/streams.h"
#include "tools/mesh-tool/mesh_demo.h"
#include "tools/model-gen/sample_cube.h"

// Writes the sample models and textures as byte strings in memory. Small functions append numbers
// in a fixed byte order, little-endian for MD2, 3DS and OSS and big-endian for LWO; the format
// writers put them together, and the sample functions feed these with a cube or a bending bar.
// Chunked formats store a size ahead of the body, so inner chunks are finished before the outer
// one is wrapped around them. ModelSampleFiles runs the generators and pairs their bytes with file
// names, which must match the names that the cube files refer to.
void SamplePutLE16(String& AOut, Word AValue)
{
  AOut.push_back(char(AValue & 0xFF));
  AOut.push_back(char(AValue >> 8));
}

// Shifting makes the result independent of the machine's own byte order: 0x01020304 becomes 04 03
// 02 01.
void SamplePutLE32(String& AOut, Cardinal AValue)
{
  for (Integer K = 0; K < 4; ++K)
    AOut.push_back(char((AValue >> (8 * K)) & 0xFF));
}

// Copies the bit pattern rather than converting the value: 1.0 is 0x3F800000 and is written as 00
// 00 80 3F.
void SamplePutLEFloat(String& AOut, Single AValue)
{
  Cardinal Bits;
  std::memcpy(&Bits, &AValue, 4);
  SamplePutLE32(AOut, Bits);
}

void SamplePutBE16(String& AOut, Word AValue)
{
  AOut.push_back(char(AValue >> 8));
  AOut.push_back(char(AValue & 0xFF));
}

// Highest byte first, so 0x01020304 becomes 01 02 03 04. The counter runs down past 0 and must
// stay signed.
void SamplePutBE32(String& AOut, Cardinal AValue)
{
  for (Integer K = 3; K >= 0; --K)
    AOut.push_back(char((AValue >> (8 * K)) & 0xFF));
}

void SamplePutBEFloat(String& AOut, Single AValue)
{
  Cardinal Bits;
  std::memcpy(&Bits, &AValue, 4);
  SamplePutBE32(AOut, Bits);
}

// ---- MD2 ----

String WriteMD2Sample(const TMD2Sample& ASample)
{
  // The count comes from the first frame and goes into the header once, so the other frames must
  // have as many vertices.
  const Integer Vertices = ASample.Frames.empty() ? 0 : Integer(ASample.Frames[0].Vertices.size());
  // Scale and translation take 24 bytes and the name 16; each vertex adds 4.
  const Integer FrameSize = 40 + 4 * Vertices;
  // The header is 17 integers, 68 bytes. Each offset adds the size of the section before it: one
  // skin, 10 coordinates and 4 triangles give Tex 132, Tris 172 and Frames 220.
  const Integer Skins = 68, Tex = Skins + 64 * ASample.Skins, Tris = Tex + 4 * Integer(ASample.TexCoords.size());
  const Integer Frames = Tris + 12 * Integer(ASample.Triangles.size());
  const Integer End = Frames + FrameSize * Integer(ASample.Frames.size());
  String Out;
  // The first value reads "IDP2" in the file. The 0 is the count of OpenGL commands; that empty
  // section gets End as its offset. Adding a value here means changing the 68 above.
  for (const Integer V : {0x32504449, 8, ASample.SkinWidth, ASample.SkinHeight, FrameSize, ASample.Skins, Vertices,
                          Integer(ASample.TexCoords.size()), Integer(ASample.Triangles.size()), 0,
                          Integer(ASample.Frames.size()), Skins, Tex, Tris, Frames, End, End})
    SamplePutLE32(Out, Cardinal(V));
  for (Integer S = 0; S < ASample.Skins; ++S) {
    String Name = Format("skin%d.pcx", S);
    // Fixed field of 64 bytes, filled with zeros; the offsets rely on this width.
    Name.resize(64, '\0');
    Out += Name;
  }
  for (const auto& T : ASample.TexCoords)
    for (const SmallInt V : T)
      SamplePutLE16(Out, Word(V));
  // Six 16-bit numbers per triangle: three point indices, then three texture coordinate indices.
  for (const auto& T : ASample.Triangles)
    for (const SmallInt V : T)
      SamplePutLE16(Out, Word(V));
  for (size_t F = 0; F < ASample.Frames.size(); ++F) {
    const TMD2SampleFrame& Frame = ASample.Frames[F];
    for (const TVector3f& V : {Frame.Scale, Frame.Translate}) {
      SamplePutLEFloat(Out, V.X);
      SamplePutLEFloat(Out, V.Y);
      SamplePutLEFloat(Out, V.Z);
    }
    String Name = Format("frame%d", Integer(F));
    Name.resize(16, '\0');
    Out += Name;
    for (const auto& V : Frame.Vertices) {
      // Three packed coordinates and one byte for the normal's index, which stays 0.
      Out.append(reinterpret_cast<const char*>(V.data()), 3);
      Out.push_back('\0');
    }
  }
  return Out;
}

// ---- 3DS ----

String Sample3DSChunk(Word AID, const String& ABody)
{
  String Out;
  SamplePutLE16(Out, AID);
  // The length counts the chunk's own 6-byte header: a body of 3 bytes is written with length 9.
  SamplePutLE32(Out, Cardinal(ABody.size() + 6));
  return Out + ABody;
}

namespace {

// Names end with a zero byte, which counts towards the chunk's length.
String Sample3DSText(const String& AText) { return AText + '\0'; }

String Sample3DSColor(const TVector3f& AColor)
{
  String Bytes;
  // Clamped before scaling so that the byte cannot wrap; 0.5 becomes 127.5 and rounds to 128.
  for (const Single C : {AColor.X, AColor.Y, AColor.Z})
    Bytes.push_back(char(Byte(std::lround(std::clamp(C, 0.0f, 1.0f) * 255))));
  return Sample3DSChunk(0x0011, Bytes);
}

String Sample3DSPercent(Single AValue)
{
  String Body;
  SamplePutLEFloat(Body, AValue);
  return Sample3DSChunk(0x0031, Body);
}

// Mixes the forms the format allows: ambient and specular as bytes, diffuse as floats, shininess
// as a 16-bit percentage (0.2 becomes 20) and its strength as a float.
String Sample3DSMaterial(const T3DSMaterial& M)
{
  String Body = Sample3DSChunk(0xA000, Sample3DSText(M.Name));
  Body += Sample3DSChunk(0xA010, Sample3DSColor(M.Ambient));
  String Diffuse;
  for (const Single C : {M.Diffuse.X, M.Diffuse.Y, M.Diffuse.Z})
    SamplePutLEFloat(Diffuse, C);
  Body += Sample3DSChunk(0xA020, Sample3DSChunk(0x0010, Diffuse));
  Body += Sample3DSChunk(0xA030, Sample3DSColor(M.Specular));
  String Percent;
  SamplePutLE16(Percent, Word(std::lround(M.Shininess * 100)));
  Body += Sample3DSChunk(0xA040, Sample3DSChunk(0x0030, Percent));
  Body += Sample3DSChunk(0xA041, Sample3DSPercent(M.ShininessStrength));
  // An untextured material gets no map chunk at all; otherwise the strength and the file name are
  // nested in it.
  if (!M.TextureName.empty())
    Body += Sample3DSChunk(0xA200, Sample3DSPercent(1) + Sample3DSChunk(0xA300, Sample3DSText(M.TextureName)));
  return Sample3DSChunk(0xAFFF, Body);
}

String Sample3DSMesh(const T3DSMesh& M)
{
  String Points;
  // Counts and indices are 16 bits wide, so a mesh can hold at most 65535 points and as many
  // faces.
  SamplePutLE16(Points, Word(M.Vertices.size()));
  for (const TVector3f& V : M.Vertices)
    for (const Single C : {V.X, V.Y, V.Z})
      SamplePutLEFloat(Points, C);
  String Mesh = Sample3DSChunk(0x4110, Points);
  if (!M.TexCoords.empty()) {
    String Coords;
    SamplePutLE16(Coords, Word(M.TexCoords.size()));
    // Just two floats per point are stored; T.Z is dropped.
    for (const TVector3f& T : M.TexCoords) {
      SamplePutLEFloat(Coords, T.X);
      SamplePutLEFloat(Coords, T.Y);
    }
    Mesh += Sample3DSChunk(0x4140, Coords);
  }
  String Matrix;
  // Identity axes followed by a zero origin, so the points are stored in place.
  for (const Single C : {1.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f})
    SamplePutLEFloat(Matrix, C);
  Mesh += Sample3DSChunk(0x4160, Matrix);
  String Faces;
  SamplePutLE16(Faces, Word(M.Faces.size()));
  for (const T3DSFace& F : M.Faces)
    for (const Integer V : {F.A, F.B, F.C, Integer(F.Flags)})
      SamplePutLE16(Faces, Word(V));
  // The groups and the smoothing list are nested in the face chunk, after the faces themselves.
  // Groups refer to faces by number.
  for (const T3DSMaterialGroup& G : M.MaterialGroups) {
    String Body = Sample3DSText(G.MaterialName);
    SamplePutLE16(Body, Word(G.Faces.size()));
    for (const Integer F : G.Faces)
      SamplePutLE16(Body, Word(F));
    Faces += Sample3DSChunk(0x4130, Body);
  }
  if (!M.Smoothing.empty()) {
    String Body;
    // The list has no count of its own, so M.Smoothing needs one entry for each face.
    for (const Cardinal S : M.Smoothing)
      SamplePutLE32(Body, S);
    Faces += Sample3DSChunk(0x4150, Body);
  }
  Mesh += Sample3DSChunk(0x4120, Faces);
  String Object = Sample3DSText(M.Name);
  // An empty chunk works as a flag: its presence hides the object.
  if (M.Hidden)
    Object += Sample3DSChunk(0x4010, String());
  Object += Sample3DSChunk(0x4100, Mesh);
  return Sample3DSChunk(0x4000, Object);
}

}  // namespace

String WriteSample3DS(const std::vector<T3DSMaterial>& AMaterials, const std::vector<T3DSMesh>& AMeshes)
{
  String Version;
  SamplePutLE32(Version, 3);
  // The same body, version 3, serves for the mesh version here and for the file version below.
  String Data = Sample3DSChunk(0x3D3E, Version);
  // Materials go ahead of the meshes, whose groups refer to them by name.
  for (const T3DSMaterial& M : AMaterials)
    Data += Sample3DSMaterial(M);
  for (const T3DSMesh& M : AMeshes)
    Data += Sample3DSMesh(M);
  return Sample3DSChunk(0x4D4D, Sample3DSChunk(0x0002, Version) + Sample3DSChunk(0x3D3D, Data));
}

namespace {

String Sample3DSVector(const TVector3f& AV)
{
  String Out;
  for (const Single C : {AV.X, AV.Y, AV.Z})
    SamplePutLEFloat(Out, C);
  return Out;
}

// A keyframer track of the keys given: (frame, values); the first key carries a tension value.
String Sample3DSTrack(Word AID, const std::vector<std::pair<Cardinal, std::vector<Single>>>& AKeys,
                      const String& AText = String())
{
  String Body;
  // The track header takes 14 bytes: flags, two unused integers and the number of keys.
  SamplePutLE16(Body, 0);
  SamplePutLE32(Body, 0);
  SamplePutLE32(Body, 0);
  SamplePutLE32(Body, Cardinal(AKeys.size()));
  for (size_t K = 0; K < AKeys.size(); ++K) {
    SamplePutLE32(Body, AKeys[K].first);
    // Bit 0 of a key's flags announces one extra float, the tension. Flag and float must be
    // written together, or a reader loses its place in the keys that follow.
    SamplePutLE16(Body, K == 0 ? 1 : 0);
    if (K == 0)
      SamplePutLEFloat(Body, 0.5f);
    // The text is repeated for each key, ahead of its values; the morph track uses it for the
    // target's name.
    if (!AText.empty())
      Body += Sample3DSText(AText);
    for (const Single V : AKeys[K].second)
      SamplePutLEFloat(Body, V);
  }
  return Sample3DSChunk(AID, Body);
}

String Sample3DSNode(Word AKind, Word AId, const String& AName, Word AParent, const String& AInstance,
                     const String& ATracks)
{
  String Id, Header = Sample3DSText(AName);
  SamplePutLE16(Id, AId);
  SamplePutLE16(Header, 0x4000);
  SamplePutLE16(Header, 0);
  // The parent is given by node number, with 0xFFFF for none.
  SamplePutLE16(Header, AParent);
  String Body = Sample3DSChunk(0xB030, Id) + Sample3DSChunk(0xB010, Header);
  if (!AInstance.empty())
    Body += Sample3DSChunk(0xB011, Sample3DSText(AInstance));
  return Sample3DSChunk(AKind, Body + ATracks);
}

}  // namespace

// Unlike WriteSample3DS, this writes no version and no materials, but adds lights, a camera and a
// keyframer section.
String WriteSample3DSScene(const std::vector<T3DSMesh>& AMeshes)
{
  String Data;
  for (const T3DSMesh& M : AMeshes)
    Data += Sample3DSMesh(M);
  // An omni light (off), a spot light and a camera, and an object that is none of these.
  String Light = Sample3DSVector({1, 2, 3}) + Sample3DSColor({1, 0, 0}) + Sample3DSChunk(0x4620, String());
  Data += Sample3DSChunk(0x4000, Sample3DSText("Omni01") + Sample3DSChunk(0x4600, Light));
  String Multiplier;
  SamplePutLEFloat(Multiplier, 2);
  // Target point, then the hotspot angle 30 and the falloff angle 45.
  String Spot = Sample3DSVector({0, 0, 0});
  SamplePutLEFloat(Spot, 30);
  SamplePutLEFloat(Spot, 45);
  Light = Sample3DSVector({0, 0, 10}) + Sample3DSChunk(0x4610, Spot) + Sample3DSChunk(0x465B, Multiplier);
  Data += Sample3DSChunk(0x4000, Sample3DSText("Spot01") + Sample3DSChunk(0x4600, Light));
  // Position and target, followed by a bank angle of 0 and a lens of 35.
  String Camera = Sample3DSVector({0, -10, 5}) + Sample3DSVector({0, 0, 0});
  SamplePutLEFloat(Camera, 0);
  SamplePutLEFloat(Camera, 35);
  String Ranges;
  SamplePutLEFloat(Ranges, 1);
  SamplePutLEFloat(Ranges, 100);
  Camera = Sample3DSChunk(0x4700, Camera + Sample3DSChunk(0x4720, Ranges));
  Data += Sample3DSChunk(0x4000, Sample3DSText("Camera01") + Sample3DSChunk(0x4010, String()) + Camera);
  // A name with no chunk after it, so a reader finds neither mesh, light nor camera.
  Data += Sample3DSChunk(0x4000, Sample3DSText("Empty"));
  // The keyframer: its settings, an instance of the first mesh under no parent, the camera and its
  // target, and the omni light.
  String Header, Segment, Current;
  // Revision, scene name and length of 100 frames; the segment below runs from 10 to 90 and the
  // current frame is 20.
  SamplePutLE16(Header, 5);
  Header += Sample3DSText("scene");
  SamplePutLE32(Header, 100);
  SamplePutLE32(Segment, 10);
  SamplePutLE32(Segment, 90);
  SamplePutLE32(Current, 20);
  String Keys = Sample3DSChunk(0xB00A, Header) + Sample3DSChunk(0xB008, Segment) + Sample3DSChunk(0xB009, Current);
  // The node needs some name even when no mesh is given.
  const String Mesh = AMeshes.empty() ? String("box") : AMeshes.front().Name;
  Keys += Sample3DSNode(0xB002, 0, Mesh, 0xFFFF, "a",
                        Sample3DSChunk(0xB013, Sample3DSVector({0.5f, 0, 0})) +
                            Sample3DSTrack(0xB020, {{0, {0, 0, 0}}, {50, {1, 2, 3}}}) +
                            Sample3DSTrack(0xB021, {{0, {1.5f, 0, 0, 1}}}) + Sample3DSTrack(0xB022, {{0, {1, 1, 2}}}) +
                            Sample3DSTrack(0xB026, {{10, {}}}, "target") + Sample3DSTrack(0xB029, {{30, {}}}));
  // Parent 0 is the mesh node above. The target node below repeats the name "Camera01", so the
  // chunk kind tells the two apart.
  Keys += Sample3DSNode(0xB003, 1, "Camera01", 0, String(), Sample3DSTrack(0xB023, {{0, {45}}}));
  Keys += Sample3DSNode(0xB004, 2, "Camera01", 0xFFFF, String(), Sample3DSTrack(0xB020, {{0, {0, 0, 0}}}));
  Keys += Sample3DSNode(0xB005, 3, "Omni01", 0xFFFF, String(), Sample3DSTrack(0xB025, {{0, {1, 1, 0}}}));
  return Sample3DSChunk(0x4D4D, Sample3DSChunk(0x3D3D, Data) + Sample3DSChunk(0xB000, Keys));
}

// ---- OSS ----

String WriteOSSSample(const TOSSSample& ASample)
{
  String Out;
  // Six counts head the file. Triangles are counted as indices divided by 3, so VertexIndices must
  // hold whole triangles.
  for (const size_t V : {size_t(ASample.Frames), size_t(ASample.Unused), ASample.Tracks.size(), ASample.Vertices.size(),
                         ASample.VertexIndices.size() / 3, ASample.TexCoords.size()})
    SamplePutLE32(Out, Cardinal(V));
  for (const TVector3f& V : ASample.Vertices)
    for (const Single C : {V.X, V.Y, V.Z})
      SamplePutLEFloat(Out, C);
  for (const Integer I : ASample.VertexIndices)
    SamplePutLE32(Out, Cardinal(I));
  for (const auto& T : ASample.TexCoords)
    for (const Single C : T)
      SamplePutLEFloat(Out, C);
  // No count is written for these; there must be as many as vertex indices.
  for (const Integer I : ASample.TexIndices)
    SamplePutLE32(Out, Cardinal(I));
  // One list per vertex, in vertex order. Each starts with its own length, so vertices may have
  // different numbers of bones.
  for (const auto& W : ASample.Weights) {
    SamplePutLE32(Out, Cardinal(W.size()));
    for (const TVertexBoneWeight& Pair : W) {
      SamplePutLE32(Out, Cardinal(Pair.BoneNumber));
      SamplePutLEFloat(Out, Pair.Weight);
    }
  }
  // Bone by bone, then frame by frame, 28 bytes each. No lengths are written, so each track needs
  // exactly ASample.Frames entries.
  for (const auto& Track : ASample.Tracks)
    for (const auto& [P, Q] : Track)
      for (const Single C : {P.X, P.Y, P.Z, Q.X, Q.Y, Q.Z, Q.W})
        SamplePutLEFloat(Out, C);
  return Out;
}

// ---- LWO ----

String SampleLWChunk(const char* AID, const String& ABody)
{
  String Out(AID, 4);
  // The size leaves out both the 8-byte header and the padding: a body of 5 bytes is written as
  // size 5 and takes 14 bytes in all.
  SamplePutBE32(Out, Cardinal(ABody.size()));
  Out += ABody;
  if (ABody.size() % 2)
    Out.push_back('\0');
  return Out;
}

String SampleLWSubChunk(const char* AID, const String& ABody)
{
  String Out(AID, 4);
  // Subchunks have a 16-bit size, so the body must stay below 65536 bytes.
  SamplePutBE16(Out, Word(ABody.size()));
  Out += ABody;
  if (ABody.size() % 2)
    Out.push_back('\0');
  return Out;
}

String SampleLWS0(const String& AText)
{
  // The padding belongs to the text itself: "cap" takes 4 bytes, "side" 6 and an empty text 2.
  String Out = AText + '\0';
  if (Out.size() % 2)
    Out.push_back('\0');
  return Out;
}

String SampleLWForm(const String& AChunks)
{
  String Out = "FORM";
  // The 4 extra bytes are the "LWO2" tag, which counts as part of the form's body.
  SamplePutBE32(Out, Cardinal(AChunks.size() + 4));
  return Out + "LWO2" + AChunks;
}

// ---- Targa ----

String WriteTGARaw(const TBitmap& ABitmap, bool ATopDown)
{
  TTGAImage Image;
  Image.Assign(&ABitmap);
  TStringStream Stream;
  Image.SaveToStream(&Stream);
  String Out = Stream.DataString();
  if (ATopDown) {
    // Byte 17 is the image descriptor; 0x20 says that the first row stored is the top one. The
    // rows are then rewritten in that order, because the saved file holds them bottom up.
    Out[17] = char(0x20);
    const size_t Row = size_t(ABitmap.Width() * ABitmap.BytesPerPixel());
    for (Integer Y = 0; Y < ABitmap.Height(); ++Y)
      std::memcpy(&Out[18 + size_t(Y) * Row], ABitmap.ScanLine(Y), Row);
  }
  return Out;
}

String WriteTGARunLength(const TBitmap& ABitmap)
{
  // Borrows the header of the raw file; size and depth stay valid and just the image type changes,
  // to 10 for run-length true colour.
  String Out = WriteTGARaw(ABitmap, false).substr(0, 18);
  Out[2] = 10;
  const Integer P = ABitmap.BytesPerPixel();
  String Pixels;
  // Collected bottom row first, to agree with the borrowed header.
  for (Integer Y = ABitmap.Height() - 1; Y >= 0; --Y)
    Pixels.append(reinterpret_cast<const char*>(ABitmap.ScanLine(Y)), size_t(ABitmap.Width() * P));
  const size_t Count = Pixels.size() / size_t(P);
  auto Same = [&](size_t A, size_t B) { return Pixels.compare(A * size_t(P), size_t(P), Pixels, B * size_t(P), size_t(P)) == 0; };
  size_t I = 0;
  while (I < Count) {
    size_t Run = 1;
    // A packet covers at most 128 pixels, since its length minus one is stored in seven bits.
    while (I + Run < Count && Run < 128 && Same(I, I + Run))
      ++Run;
    if (Run >= 2) {
      // The high bit marks a run: 128 equal pixels give 0xFF followed by a single pixel.
      Out.push_back(char(0x80 | (Run - 1)));
      Out.append(Pixels, I * size_t(P), size_t(P));
      I += Run;
      continue;
    }
    size_t Raw = 1;
    while (I + Raw < Count && Raw < 128 && !(I + Raw + 1 < Count && Same(I + Raw, I + Raw + 1)))
      ++Raw;
    Out.push_back(char(Raw - 1));
    Out.append(Pixels, I * size_t(P), Raw * size_t(P));
    I += Raw;
  }
  return Out;
}

// ---- the cube ----


String SampleCubeOBJ()
{
  String Out = "# A textured cube of edge 1 about the origin\nmtllib cube.mtl\n";
  const std::vector<TSampleCubeFace> Faces = SampleCubeFaces();
  // Points are written for each face separately, 24 in all, while the 4 texture coordinates and 6
  // normals are shared.
  for (const TSampleCubeFace& F : Faces)
    for (const TVector3f& C : F.Corners)
      Out += Format("v %g %g %g\n", C.X, C.Y, C.Z);
  for (const auto& UV : SampleCubeUV)
    Out += Format("vt %g %g\n", UV[0], UV[1]);
  for (const TSampleCubeFace& F : Faces)
    Out += Format("vn %g %g %g\n", F.Normal.X, F.Normal.Y, F.Normal.Z);
  Out += "g cube\n";
  // Two passes over the faces keep those of one material together, so usemtl is written once for
  // each.
  for (const bool Cap : {false, true}) {
    Out += Cap ? "usemtl cap\n" : "usemtl side\n";
    for (size_t F = 0; F < Faces.size(); ++F) {
      if (Faces[F].Cap != Cap)
        continue;
      Out += "f";
      // OBJ counts from 1. Face 1, corner 2 becomes 7/3/2: point 4 + 2 + 1, coordinate 3, normal
      // 2.
      for (Integer K = 0; K < 4; ++K)
        Out += Format(" %d/%d/%d", Integer(F) * 4 + K + 1, K + 1, Integer(F) + 1);
      Out += "\n";
    }
  }
  return Out;
}

// The names side and cap must match the usemtl lines of the OBJ. The cap has no Ks or Ns, in
// keeping with illum 1, which has no highlight.
String SampleCubeMTL()
{
  return "# Materials of cube.obj\n"
         "newmtl side\n\tKa 0.2 0.2 0.2\n\tKd 0.9 0.85 0.8\n\tKs 0.5 0.5 0.5\n\tillum 2\n\tNs 32\n\tmap_Kd cube.tga\n"
         "newmtl cap\n\tKa 0.2 0.2 0.2\n\tKd 0.8 0.85 0.9\n\tillum 1\n\tmap_Kd cube-top-down.tga\n";
}

String SampleCube3DS()
{
  T3DSMesh Mesh;
  Mesh.Name = "cube";
  const std::vector<TSampleCubeFace> Faces = SampleCubeFaces();
  T3DSMaterialGroup Side{"side", {}}, Cap{"cap", {}};
  for (size_t F = 0; F < Faces.size(); ++F) {
    const Integer Base = Integer(Mesh.Vertices.size());
    for (Integer K = 0; K < 4; ++K) {
      Mesh.Vertices.push_back(Faces[F].Corners[size_t(K)]);
      Mesh.TexCoords.push_back({SampleCubeUV[K][0], SampleCubeUV[K][1], 0});
    }
    // The group records the size of Mesh.Faces before the face is appended, which is the number
    // that face is about to get.
    for (const auto& T : {std::array<Integer, 3>{0, 1, 2}, std::array<Integer, 3>{0, 2, 3}}) {
      (Faces[F].Cap ? Cap : Side).Faces.push_back(Integer(Mesh.Faces.size()));
      Mesh.Faces.push_back({Base + T[0], Base + T[1], Base + T[2], 7});
      // One smoothing group per side: each side shades flat, its two triangles share corners.
      Mesh.Smoothing.push_back(1u << F);
    }
  }
  Mesh.MaterialGroups = {Side, Cap};
  // Name and group name must agree. This cube takes its side texture from the run-length file, so
  // loading it reads that encoding too.
  T3DSMaterial SideMaterial{"side", {0.3f, 0.3f, 0.3f}, {0.9f, 0.85f, 0.8f}, {0.6f, 0.6f, 0.6f}, 0.2f, 0.25f, "cube-rle.tga"};
  T3DSMaterial CapMaterial{"cap", {0.3f, 0.3f, 0.3f}, {0.8f, 0.85f, 0.9f}, {0.2f, 0.2f, 0.2f}, 0.5f, 0.5f, "cube.tga"};
  return WriteSample3DS({SideMaterial, CapMaterial}, {Mesh});
}

String SampleCubeLWO()
{
  const std::vector<TSampleCubeFace> Faces = SampleCubeFaces();
  String Points, Map, Polygons, Tags;
  SamplePutBE32(Map, 0x54585556);   // "TXUV"
  // Two values per point, u and v; the entries added below are a point number and that pair.
  SamplePutBE16(Map, 2);
  Map += SampleLWS0("UV");
  // The body of the polygon chunk starts with the kind of polygon, and that of the tag chunk with
  // the kind of tag.
  Polygons = "FACE";
  Tags = "SURF";
  for (size_t F = 0; F < Faces.size(); ++F) {
    SamplePutBE16(Polygons, 4);
    for (Integer K = 0; K < 4; ++K) {
      const Word Point = Word(F * 4 + size_t(K));
      for (const Single C : {Faces[F].Corners[size_t(K)].X, Faces[F].Corners[size_t(K)].Y, Faces[F].Corners[size_t(K)].Z})
        SamplePutBEFloat(Points, C);
      SamplePutBE16(Map, Point);
      SamplePutBEFloat(Map, SampleCubeUV[K][0]);
      SamplePutBEFloat(Map, SampleCubeUV[K][1]);
      SamplePutBE16(Polygons, Point);
    }
    SamplePutBE16(Tags, Word(F));
    // Indexes the TAGS chunk below, where "side" comes first and "cap" second; reordering the
    // names there swaps the surfaces.
    SamplePutBE16(Tags, Faces[F].Cap ? 1 : 0);
  }
  String Layer;
  // Layer number and flags, then a pivot at the origin and the name.
  SamplePutBE16(Layer, 0);
  SamplePutBE16(Layer, 0);
  for (Integer K = 0; K < 3; ++K)
    SamplePutBEFloat(Layer, 0);
  Layer += SampleLWS0("cube");
  auto Surface = [](const String& AName, const TVector3f& AColor, Single ASpecular, Single AGloss) {
    String Color;
    for (const Single C : {AColor.X, AColor.Y, AColor.Z})
      SamplePutBEFloat(Color, C);
    // Ends the value with envelope index 0, meaning that it is not animated; the Float helper does
    // the same.
    SamplePutBE16(Color, 0);
    auto Float = [](const char* AID, Single AValue) {
      String Body;
      SamplePutBEFloat(Body, AValue);
      SamplePutBE16(Body, 0);
      return SampleLWSubChunk(AID, Body);
    };
    String Side;
    // 1 shows the front of the polygons only.
    SamplePutBE16(Side, 1);
    return SampleLWChunk("SURF", SampleLWS0(AName) + SampleLWS0("") + SampleLWSubChunk("COLR", Color) +
                                     Float("DIFF", 1.0f) + Float("SPEC", ASpecular) + Float("GLOS", AGloss) +
                                     Float("SMAN", 0.0f) + SampleLWSubChunk("SIDE", Side));
  };
  // Order matters in LWO2: the vertex map refers to the points before it and the polygon tags to
  // the polygons before them.
  return SampleLWForm(SampleLWChunk("TAGS", SampleLWS0("side") + SampleLWS0("cap")) + SampleLWChunk("LAYR", Layer) +
                      SampleLWChunk("PNTS", Points) + SampleLWChunk("VMAP", Map) + SampleLWChunk("POLS", Polygons) +
                      SampleLWChunk("PTAG", Tags) + Surface("side", {0.9f, 0.55f, 0.3f}, 0.4f, 0.5f) +
                      Surface("cap", {0.35f, 0.6f, 0.9f}, 0.2f, 0.25f));
}

// ---- the bars ----

namespace {

const Single SampleBarCorners[4][2] = {{-0.2f, 0.2f}, {0.2f, 0.2f}, {0.2f, -0.2f}, {-0.2f, -0.2f}};

// Triangles of the bar's points 4 L + K: the sides, then the bottom and top caps, each turning
// counter-clockwise seen from outside.
std::vector<Integer> SampleBarTriangles(Integer ARings)
{
  std::vector<Integer> Indices;
  for (Integer L = 0; L < ARings; ++L)
    for (Integer K = 0; K < 4; ++K) {
      // A and B are neighbours on one level, C and D the points above them; the modulo joins
      // corner 3 to corner 0. Eight rings give 204 indices with the caps.
      const Integer A = 4 * L + K, B = 4 * L + (K + 1) % 4, C = A + 4, D = B + 4;
      Indices.insert(Indices.end(), {A, D, C, A, B, D});
    }
  Indices.insert(Indices.end(), {0, 2, 1, 0, 3, 2});
  const Integer Top = 4 * ARings;
  Indices.insert(Indices.end(), {Top, Top + 1, Top + 2, Top, Top + 2, Top + 3});
  return Indices;
}

// The bar's points in frame AFrame of AFrames: bent along x by a cycle.
std::vector<TVector3f> SampleBarFrame(Integer ARings, Integer AFrame, Integer AFrames)
{
  // One full sine over AFrames frames, so the frame after the last would equal frame 0 and the
  // motion loops. Frame 2 of 8 has the largest bend, 0.6; max keeps the divisor above zero.
  const Single Bend = 0.6f * std::sin(6.2831853f * Single(AFrame) / Single(std::max(AFrames, 1)));
  std::vector<TVector3f> Points;
  for (Integer L = 0; L <= ARings; ++L) {
    const Single Y = 2 * Single(L) / Single(ARings);
    // The shift grows with the square of the height: none at the bottom, a quarter of Bend at y =
    // 1 and the whole of it at the top.
    for (const auto& C : SampleBarCorners)
      Points.push_back({C[0] + Bend * (Y / 2) * (Y / 2), Y, C[1]});
  }
  return Points;
}

}  // namespace

String SampleMorphBarOSM(Integer ARings, Integer AFrames)
{
  TQVRFreeForm Mesh(nullptr);
  auto* Object = new TMorphableMeshObject(&Mesh.MeshObjects());
  Object->SetLayout(molFaceGroups);
  auto* Group = new TFGIndexTexCoordList(&Object->GroupList());
  // Corner and level are recovered from the point number: with 8 rings, point 13 is corner 1 of
  // level 3 and gets (0.25, 0.375).
  for (const Integer I : SampleBarTriangles(ARings))
    Group->Add(I, Single(I % 4) / 4, Single(I / 4) / Single(ARings));
  for (Integer F = 0; F < AFrames; ++F) {
    auto* Target = new TMeshMorphTarget(&Object->TargetList());
    for (const TVector3f& P : SampleBarFrame(ARings, F, AFrames))
      Target->PointList().Add(P);
  }
  // The object's own point list was never filled; the shape comes from the targets, so the first
  // is shown before saving.
  Object->ShowTarget(0);
  TQVROSMVectorFile Writer(&Mesh);
  TStringStream Stream;
  Writer.SaveToStream(&Stream);
  return Stream.DataString();
}

TMD2Sample SampleMorphBarMD2(Integer ARings, Integer AFrames)
{
  TMD2Sample Sample;
  const std::vector<Integer> Indices = SampleBarTriangles(ARings);
  for (size_t T = 0; T < Indices.size(); T += 3) {
    std::array<SmallInt, 6> Triangle{};
    // MD2 keeps the corners in the reverse of the mesh's order.
    for (size_t K = 0; K < 3; ++K) {
      // Reads the triangle backwards: 0, 5, 4 is stored as 4, 5, 0.
      const Integer I = Indices[T + 2 - K];
      Triangle[K] = SmallInt(I);
      // Each corner gets its own texture coordinate, numbered before it is appended. They are
      // whole skin pixels, and the vertical one runs from 0 down to -SkinHeight.
      Triangle[3 + K] = SmallInt(Sample.TexCoords.size());
      Sample.TexCoords.push_back({SmallInt(I % 4 * Sample.SkinWidth / 4), SmallInt(-(I / 4) * Sample.SkinHeight / ARings)});
    }
    Sample.Triangles.push_back(Triangle);
  }
  for (Integer F = 0; F < AFrames; ++F) {
    const std::vector<TVector3f> Points = SampleBarFrame(ARings, F, AFrames);
    TVector3f Min = Points[0], Max = Points[0];
    for (const TVector3f& P : Points)
      for (Integer A = 0; A < 3; ++A) {
        Min[A] = std::min(Min[A], P[A]);
        Max[A] = std::max(Max[A], P[A]);
      }
    TMD2SampleFrame Frame;
    // Each frame is packed into its own bounds: the minimum becomes the translation and 1/255 of
    // the extent the scale.
    Frame.Translate = Min;
    for (Integer A = 0; A < 3; ++A)
      Frame.Scale[A] = std::max((Max[A] - Min[A]) / 255.0f, 1e-6f);
    for (const TVector3f& P : Points) {
      std::array<Byte, 3> B{};
      // For y from 0 to 2 the step is about 0.0078: y = 0.5 is stored as 64 and reads back as
      // about 0.502.
      for (Integer A = 0; A < 3; ++A)
        B[size_t(A)] = Byte(std::lround((P[A] - Min[A]) / Frame.Scale[A]));
      Frame.Vertices.push_back(B);
    }
    Sample.Frames.push_back(std::move(Frame));
  }
  return Sample;
}

TOSSSample SampleSkinnedBar(Integer ARings, Integer AFrames)
{
  TOSSSample Sample;
  Sample.Frames = AFrames;
  // Frame 0 of 1 has no bend, so the skin is stored straight and the tracks alone move it.
  Sample.Vertices = SampleBarFrame(ARings, 0, 1);
  Sample.VertexIndices = SampleBarTriangles(ARings);
  Sample.TexIndices = Sample.VertexIndices;
  for (const TVector3f& P : Sample.Vertices) {
    // The size before the append is this vertex's number, so % 4 gives its corner.
    Sample.TexCoords.push_back({Single(Sample.TexCoords.size() % 4) / 3, -P.Y / 2});
    // Bone 0 alone up to y = 0.75, bone 1 alone from 1.25; y = 1 gets half of each.
    const Single Blend = std::clamp((P.Y - 0.75f) / 0.5f, 0.0f, 1.0f);
    if (Blend == 0)
      Sample.Weights.push_back({{0, 1}});
    else if (Blend == 1)
      Sample.Weights.push_back({{1, 1}});
    else
      Sample.Weights.push_back({{0, 1 - Blend}, {1, Blend}});
  }
  const TVector3f Pivot{0, 1, 0};
  Sample.Tracks.resize(2);
  for (Integer F = 0; F < AFrames; ++F) {
    Sample.Tracks[0].push_back({TVector3f{}, TQuaternion{0, 0, 0, 1}});
    // Swings 45 degrees each way and loops: of 8 frames, frame 2 is at one end and frame 6 at the
    // other.
    const Single Angle = 0.785398f * std::sin(6.2831853f * Single(F) / Single(AFrames));
    const TQuaternion Q{0, 0, std::sin(Angle / 2), std::cos(Angle / 2)};
    TMatrix4f R;
    QuatToMatrix(Q, R);
    // Receives the turned pivot; the translation makes up the difference, so the bend stays
    // centred at y = 1.
    TVector3f Turned;
    Vec3TransformDirection(Pivot, R, Turned);
    // The file holds the conjugate's vector part: the reader negates x, y and z.
    Sample.Tracks[1].push_back({TVector3f{Pivot.X - Turned.X, Pivot.Y - Turned.Y, Pivot.Z - Turned.Z},
                                TQuaternion{-Q.X, -Q.Y, -Q.Z, Q.W}});
  }
  return Sample;
}

// ---- textures ----

std::unique_ptr<TBitmap> SampleCubeTexture()
{
  auto B = std::make_unique<TBitmap>(32, 32, pf24bit);
  for (Integer Y = 0; Y < 32; ++Y)
    for (Integer X = 0; X < 32; ++X) {
      const bool Dark = ((X / 8) + (Y / 8)) % 2 != 0;
      const Integer Shade = Dark ? 80 : 200;
      // TColor holds red in the low byte, then green and blue. The parts stay between 20 and 202,
      // so none spills into its neighbour.
      B->SetPixel(X, Y, TColor(Shade | (Shade - 40 + Y) << 8 | (Shade - 60 + 2 * X) << 16));
    }
  return B;
}

std::unique_ptr<TBitmap> SampleStripeTexture()
{
  auto B = std::make_unique<TBitmap>(32, 32, pf32bit);
  for (Integer Y = 0; Y < 32; ++Y) {
    Byte* Row = B->ScanLine(Y);
    for (Integer X = 0; X < 32; ++X) {
      // Bands of four rows give the run-length writer long stretches of equal pixels.
      const bool Stripe = (Y / 4) % 2 == 0;
      // A diagonal line between the runs gives the encoder raw packets too.
      if (X == Y) {
        Row[4 * X] = Row[4 * X + 1] = Row[4 * X + 2] = Byte(8 * X);
        Row[4 * X + 3] = 255;
        continue;
      }
      Row[4 * X] = Stripe ? 40 : 220;
      Row[4 * X + 1] = Stripe ? 160 : 200;
      Row[4 * X + 2] = Stripe ? 230 : 90;
      Row[4 * X + 3] = 255;
    }
  }
  return B;
}

std::unique_ptr<TBitmap> SampleCapTexture()
{
  auto B = std::make_unique<TBitmap>(16, 16, pf24bit);
  for (Integer Y = 0; Y < 16; ++Y)
    for (Integer X = 0; X < 16; ++X) {
      const bool Border = X < 2 || Y < 2 || X > 13 || Y > 13;
      // The gradient follows Y, so an image loaded upside down can be told apart. The low byte
      // reaches at most 224 + 26 = 250 inside the border and does not carry.
      B->SetPixel(X, Y, Border ? TColor(0x203040) : TColor(0x30A0E0 + (Y << 1)));
    }
  return B;
}

String SampleMeshArchive()
{
  RegisterMeshClasses();
  TMeshObjectList List;
  // The returned pointers are ignored because the list already holds both objects when it is
  // saved.
  AddDemoCube(List, dckIndexTexCoord, "stone");
  AddDemoBar(List);
  return List.SaveToString();
}

// The textures are temporaries that live until their writer has returned the bytes, so nothing has
// to be kept or freed here.
std::vector<TSampleFile> ModelSampleFiles()
{
  return {{"cube.obj", SampleCubeOBJ()},
          {"cube.mtl", SampleCubeMTL()},
          {"cube.3ds", SampleCube3DS()},
          {"cube.lwo", SampleCubeLWO()},
          {"bar.osm", SampleMorphBarOSM()},
          {"bar.md2", WriteMD2Sample(SampleMorphBarMD2())},
          {"skinned-bar.oss", WriteOSSSample(SampleSkinnedBar())},
          {"cube.tga", WriteTGARaw(*SampleCubeTexture(), false)},
          {"cube-rle.tga", WriteTGARunLength(*SampleStripeTexture())},
          {"cube-top-down.tga", WriteTGARaw(*SampleCapTexture(), true)},
          {"demo-meshes.arc", SampleMeshArchive()}};
}
