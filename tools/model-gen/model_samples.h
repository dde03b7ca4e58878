// model_samples.h - model and picture files made in code: writers of the formats the engine only
// reads (MD2, 3DS, OSS, LWO, run-length and top-down Targa), the sample models of data/models/
// (a textured cube, a morphing bar, a skinned two-bone bar) and the builders the model tests,
// fuzz seeds and benchmarks take their files from.
#pragma once

#include <array>
#include <memory>
#include <utility>
#include <vector>

#include "qvrbase/mesh/file_3ds.h"
#include "qvrbase/mesh/skeleton.h"
#include "qvrbase/scene/graphics.h"

// Little-endian and big-endian values appended to a byte string.
void SamplePutLE16(String& AOut, Word AValue);
void SamplePutLE32(String& AOut, Cardinal AValue);
void SamplePutLEFloat(String& AOut, Single AValue);
void SamplePutBE16(String& AOut, Word AValue);
void SamplePutBE32(String& AOut, Cardinal AValue);
void SamplePutBEFloat(String& AOut, Single AValue);

// ---- MD2 ----
struct TMD2SampleFrame
{
  TVector3f Scale{1, 1, 1}, Translate{};
  std::vector<std::array<Byte, 3>> Vertices;
};
struct TMD2Sample
{
  Integer SkinWidth = 64, SkinHeight = 64, Skins = 1;
  std::vector<std::array<SmallInt, 2>> TexCoords;        // s, t in skin pixels
  std::vector<std::array<SmallInt, 6>> Triangles;        // three vertex, three texture indices
  std::vector<TMD2SampleFrame> Frames;
};
String WriteMD2Sample(const TMD2Sample& ASample);

// ---- 3DS: the chunks of the meshes and materials given ----
String Sample3DSChunk(Word AID, const String& ABody);
String WriteSample3DS(const std::vector<T3DSMaterial>& AMaterials, const std::vector<T3DSMesh>& AMeshes);
// A scene of the meshes given, two lights ("Omni01" switched off, "Spot01"), a hidden camera
// ("Camera01"), an object of none of these kinds ("Empty") and a keyframer: settings (revision 5,
// "scene", length 100, segment 10-90, frame 20) and nodes for an instance "a" of the first mesh
// (or "box") with position, rotation, scale, morph and hide tracks, the camera, its target and
// the omni light.
String WriteSample3DSScene(const std::vector<T3DSMesh>& AMeshes);

// ---- OSS ----
struct TOSSSample
{
  Integer Frames = 0;
  Integer Unused = 0;
  std::vector<TVector3f> Vertices;
  std::vector<Integer> VertexIndices;                    // three per triangle
  std::vector<std::array<Single, 2>> TexCoords;          // s, t as the file stores them
  std::vector<Integer> TexIndices;                       // three per triangle
  std::vector<std::vector<TVertexBoneWeight>> Weights;   // per vertex
  std::vector<std::vector<std::pair<TVector3f, TQuaternion>>> Tracks;   // per bone, per frame, as stored
};
String WriteOSSSample(const TOSSSample& ASample);

// ---- LWO: IFF chunks with big-endian values ----
String SampleLWChunk(const char* AID, const String& ABody);
String SampleLWSubChunk(const char* AID, const String& ABody);
String SampleLWS0(const String& AText);
String SampleLWForm(const String& AChunks);             // "FORM", size, "LWO2", the chunks

// ---- Targa ----
String WriteTGARaw(const TBitmap& ABitmap, bool ATopDown);
String WriteTGARunLength(const TBitmap& ABitmap);

// ---- the samples ----
// A cube of edge 1 about the origin: faces of four corners, sides in material "side", top and
// bottom in "cap".
String SampleCubeOBJ();
String SampleCubeMTL();
String SampleCube3DS();
String SampleCubeLWO();
// A bar of ARings rings, 0.4 wide, from y = 0 to 2, that bends over AFrames frames, in the
// program's morph format (written by the engine's own writer) and as MD2.
String SampleMorphBarOSM(Integer ARings = 6, Integer AFrames = 8);
TMD2Sample SampleMorphBarMD2(Integer ARings = 6, Integer AFrames = 8);
// The bar of ARings rings skinned to two bones; bone 1 swings about (0, 1, 0) through a cycle
// of AFrames frames.
TOSSSample SampleSkinnedBar(Integer ARings = 8, Integer AFrames = 20);
// Textures: a checker with a gradient, stripes, a border.
std::unique_ptr<TBitmap> SampleCubeTexture();
std::unique_ptr<TBitmap> SampleStripeTexture();
std::unique_ptr<TBitmap> SampleCapTexture();

// The demo cube and skinned bar of mesh-tool as a mesh object archive, the engine's own form.
String SampleMeshArchive();

struct TSampleFile
{
  String Name;
  String Bytes;
};
// Every file of data/models/, in the order model-gen writes them.
std::vector<TSampleFile> ModelSampleFiles();
