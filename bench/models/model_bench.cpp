// The model file readers against plain work on the same data in the same run: OSM and OSS loads
// of a 50,000-triangle, 100-frame model beside computing the normals of its 100 frames; an OBJ
// load beside splitting its bytes into lines; 3DS and LWO loads at N and 2N faces (the ratio
// shows whether they stay linear); Targa run-length decoding beside copying the decoded bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "qvrbase/mesh/base_mesh.h"
#include "qvrbase/mesh/face_groups.h"
#include "qvrbase/mesh/file_3ds.h"
#include "qvrbase/mesh/file_lwo.h"
#include "qvrbase/mesh/file_obj.h"
#include "qvrbase/mesh/file_osm.h"
#include "qvrbase/mesh/file_oss.h"
#include "qvrbase/mesh/model_files.h"
#include "qvrbase/mesh/morph_targets.h"
#include "qvrbase/mesh/tga_image.h"
#include "qvrbase/scene/material_library.h"
#include "rtl/streams.h"
#include "tools/model-gen/model_samples.h"

namespace {

// The bar of the samples with 6,250 rings has 50,004 triangles.
constexpr Integer ModelBenchRings = 6250, ModelBenchFrames = 100;

// The bytes of a file held in memory, read in place as a file mapping would be.
class TModelBenchView : public TCustomMemoryStream
{
public:
  // The stream takes no copy of the bytes, so ABytes must outlive it. Casting away const is
  // acceptable only because Write below stores nothing.
  explicit TModelBenchView(const String& ABytes) { SetPointer(reinterpret_cast<Byte*>(const_cast<char*>(ABytes.data())), Int64(ABytes.size())); }
  // Reports zero bytes written and leaves the shared sample text unchanged.
  Integer Write(const void*, Integer) override { return 0; }
};

struct TModelBenchMesh
{
  // The members have their initialisers, so both objects exist by the time this body links the
  // library to the mesh.
  TModelBenchMesh()
  {
    RegisterModelFileFormats();
    Mesh->SetMaterialLibrary(Library.get());
    Mesh->SetIgnoreMissingTextures(true);
  }
  template <class TLoader>
  void Load(const String& ABytes)
  {
    // Mesh and library are emptied first, so that repeated loads start from the same state instead
    // of piling up. Inside a timed loop, freeing the previous model is therefore part of the
    // measured time.
    Mesh->MeshObjects().Clear();
    Library->Materials()->Clear();
    TLoader Loader(Mesh.get());
    // A new stream per load starts reading at the first byte again.
    TModelBenchView Stream(ABytes);
    Loader.LoadFromStream(&Stream);
  }
  Integer Triangles() const { return Mesh->MeshObjects().TriangleCount(); }

  // Declared before Mesh, and so destroyed after it: the mesh holds on to the library through
  // SetMaterialLibrary.
  std::unique_ptr<TQVRMaterialLibrary> Library = std::make_unique<TQVRMaterialLibrary>(nullptr);
  std::unique_ptr<TQVRFreeForm> Mesh = std::make_unique<TQVRFreeForm>(nullptr);
};

const String& ModelBenchOSM()
{
  // Generated on the first call and kept. BM_OSMLoad passes it as an argument, so it is ready
  // before the timed loop begins.
  static const String Bytes = SampleMorphBarOSM(ModelBenchRings, ModelBenchFrames);
  return Bytes;
}

const String& ModelBenchOSS()
{
  static const String Bytes = WriteOSSSample(SampleSkinnedBar(ModelBenchRings, ModelBenchFrames));
  return Bytes;
}

// Loads once untimed and checks the triangle count, then times further loads of the same bytes
// into the same mesh. ATriangles is the count the complete model must have.
template <class TLoader>
void ModelBenchLoad(benchmark::State& AState, const String& ABytes, Integer ATriangles)
{
  TModelBenchMesh M;
  M.Load<TLoader>(ABytes);
  // Without this check a reader that gave up early would show up as a very fast one.
  if (M.Triangles() != ATriangles) {
    AState.SkipWithError("the model did not load whole");
    return;
  }
  for (auto _ : AState) {
    M.Load<TLoader>(ABytes);
    benchmark::DoNotOptimize(M.Mesh->MeshObjects().Count());
  }
  // Throughput is in bytes of the file, not of the mesh built from it.
  AState.SetBytesProcessed(Int64(AState.iterations()) * Int64(ABytes.size()));
  AState.counters["triangles"] = ATriangles;
}

void BM_OSMLoad(benchmark::State& AState) { ModelBenchLoad<TQVROSMVectorFile>(AState, ModelBenchOSM(), 50004); }
void BM_OSSLoad(benchmark::State& AState) { ModelBenchLoad<TQVROSSVectorFile>(AState, ModelBenchOSS(), 50004); }

// Baseline: the normals of every frame of the loaded OSM model, computed again.
void BM_ComputeNormalsOfTheFrames(benchmark::State& AState)
{
  TModelBenchMesh M;
  M.Load<TQVROSMVectorFile>(ModelBenchOSM());
  // The cast to a reference throws if the loaded object is of another type, before the frame count
  // below is looked at.
  auto& Object = dynamic_cast<TMorphableMeshObject&>(*M.Mesh->MeshObjects().GetMeshObject(0));
  const TIntegerList& Indices = static_cast<TFGVertexIndexList*>(Object.GroupList().GetFaceGroup(0))->VertexIndices();
  if (Object.TargetList().Count() != ModelBenchFrames) {
    AState.SkipWithError("the model did not load whole");
    return;
  }
  for (auto _ : AState)
    for (Integer F = 0; F < Object.TargetList().Count(); ++F) {
      TMeshMorphTarget* Target = Object.TargetList().GetTarget(F);
      // Each frame has its own points, so its normals are computed from scratch over the one index
      // list that all frames share.
      Target->ComputeNormals(Indices, 0, nullptr);
      benchmark::DoNotOptimize(Target->NormalList().List());
    }
  // Counts the bytes of the OSM file, though none are read here, so that the rate can be set
  // directly beside that of BM_OSMLoad.
  AState.SetBytesProcessed(Int64(AState.iterations()) * Int64(ModelBenchOSM().size()));
}

const String& ModelBenchOBJ()
{
  // The text comes from loading a one-frame OSM bar and saving it with the OBJ writer. Doing this
  // in a lambda frees the mesh and the stream as soon as the text is taken.
  static const String Text = [] {
    TModelBenchMesh M;
    M.Load<TQVROSMVectorFile>(SampleMorphBarOSM(ModelBenchRings, 1));
    TQVROBJVectorFile Writer(M.Mesh.get());
    TStringStream Stream;
    Writer.SaveToStream(&Stream);
    return Stream.DataString();
  }();
  return Text;
}

void BM_OBJLoad(benchmark::State& AState) { ModelBenchLoad<TQVROBJVectorFile>(AState, ModelBenchOBJ(), 50004); }

// Baseline: the OBJ text split at its line feeds into views.
void BM_SplitOBJIntoLines(benchmark::State& AState)
{
  const String& Text = ModelBenchOBJ();
  std::vector<std::string_view> Lines;
  for (auto _ : AState) {
    // Clearing keeps the vector's capacity, so after the first pass the loop measures the search
    // and not allocation.
    Lines.clear();
    size_t Start = 0;
    // Start moves to just after each line feed. For "ab\nc\n" the views are "ab" (0 to 2) and "c"
    // (3 to 4), then the search from 5 finds nothing and ends the loop. Text after a last line
    // feed would not be added.
    for (size_t End; (End = Text.find('\n', Start)) != String::npos; Start = End + 1)
      Lines.emplace_back(Text.data() + Start, End - Start);
    benchmark::DoNotOptimize(Lines.data());
  }
  AState.SetBytesProcessed(Int64(AState.iterations()) * Int64(Text.size()));
}

// A grid of ASide x ASide points in the x-y plane, two triangles per cell: 2 (ASide - 1)^2 faces.
String ModelBench3DS(Integer ASide)
{
  T3DSMesh Mesh;
  Mesh.Name = "grid";
  T3DSMaterialGroup Group{"ground", {}};
  for (Integer Y = 0; Y < ASide; ++Y)
    for (Integer X = 0; X < ASide; ++X) {
      // The height cycles through 0 to 0.4, so the surface is not flat and its normals differ. X =
      // 1, Y = 0 gives 7 % 5 = 2, a height of 0.2.
      Mesh.Vertices.push_back({Single(X), Single(Y), Single((X * 7 + Y * 3) % 5) * 0.1f});
      Mesh.TexCoords.push_back({Single(X) / Single(ASide), Single(Y) / Single(ASide), 0});
    }
  for (Integer Y = 0; Y + 1 < ASide; ++Y)
    for (Integer X = 0; X + 1 < ASide; ++X) {
      const Integer A = Y * ASide + X, B = A + 1, C = A + ASide, D = C + 1;
      for (const auto& F : {T3DSFace{A, B, D, 7}, T3DSFace{A, D, C, 7}}) {
        // Must come before the push to Mesh.Faces below: the size at this moment is the index the
        // new face is about to get.
        Group.Faces.push_back(Integer(Mesh.Faces.size()));
        // Patches of 8 x 8 cells take the bits 1, 2, 4 and 8 in turn. Cells 0 to 7 of the first
        // row have 1, cells 8 to 15 have 2, so patches that share an edge are in different
        // smoothing groups.
        Mesh.Smoothing.push_back(1u << ((X / 8 + Y / 8) % 4));
        Mesh.Faces.push_back(F);
      }
    }
  Mesh.MaterialGroups = {Group};
  return WriteSample3DS({T3DSMaterial{"ground", {0.2f, 0.2f, 0.2f}, {0.8f, 0.8f, 0.8f}, {}, 0.3f, 0.3f, ""}}, {Mesh});
}

String ModelBenchLWO(Integer ASide)
{
  // The polygon and tag chunks open with the kind of data they hold, so those four letters go in
  // ahead of the loops.
  String Points, Polygons = "FACE", Tags = "SURF", Layer, Surface, Sman;
  for (Integer Y = 0; Y < ASide; ++Y)
    for (Integer X = 0; X < ASide; ++X)
      for (const Single C : {Single(X), Single(Y), Single((X * 7 + Y * 3) % 5) * 0.1f})
        SamplePutBEFloat(Points, C);
  Integer Polygon = 0;
  for (Integer Y = 0; Y + 1 < ASide; ++Y)
    for (Integer X = 0; X + 1 < ASide; ++X) {
      const Integer A = Y * ASide + X, B = A + 1, C = A + ASide, D = C + 1;
      for (const auto& T : {std::array<Integer, 3>{A, B, D}, std::array<Integer, 3>{A, D, C}}) {
        // A polygon is its corner count followed by that many 16-bit point indices. The largest
        // side, 143, has 20,449 points, so the indices fit.
        SamplePutBE16(Polygons, 3);
        for (const Integer I : T)
          SamplePutBE16(Polygons, Word(I));
        // Pairs each polygon number with tag 0, the "ground" entry of TAGS. At side 143 the last
        // number is 40,327, which still fits an unsigned 16-bit word.
        SamplePutBE16(Tags, Word(Polygon++));
        SamplePutBE16(Tags, 0);
      }
    }
  for (Integer K = 0; K < 5; ++K)
    SamplePutBE16(Layer, 0);
  // The five numbers above make 10 bytes; zeros fill the fixed part up to 16, after which the name
  // follows.
  Layer.resize(16, '\0');
  Layer += SampleLWS0("grid");
  SamplePutBEFloat(Sman, 0.5f);
  SamplePutBE16(Sman, 0);
  Surface = SampleLWS0("ground") + SampleLWS0("") + SampleLWSubChunk("SMAN", Sman);
  // The order matters: polygons refer to the points before them, and the tag pairs to the polygons
  // before them and to the names in TAGS.
  return SampleLWForm(SampleLWChunk("TAGS", SampleLWS0("ground")) + SampleLWChunk("LAYR", Layer) +
                      SampleLWChunk("PNTS", Points) + SampleLWChunk("POLS", Polygons) + SampleLWChunk("PTAG", Tags) +
                      SampleLWChunk("SURF", Surface));
}

// Sides of about 20,000 and 40,000 faces.
Integer ModelBenchSide(benchmark::State& AState) { return AState.range(0) == 1 ? 101 : 143; }

void BM_3DSLoad(benchmark::State& AState)
{
  // Argument 1 gives side 101 and 2 * 100 * 100 = 20,000 faces; argument 2 gives side 143 and 2 *
  // 142 * 142 = 40,328, so a linear reader takes about twice as long.
  const Integer Side = ModelBenchSide(AState);
  ModelBenchLoad<TQVR3DSVectorFile>(AState, ModelBench3DS(Side), 2 * (Side - 1) * (Side - 1));
}

void BM_LWOLoad(benchmark::State& AState)
{
  const Integer Side = ModelBenchSide(AState);
  ModelBenchLoad<TQVRLWOVectorFile>(AState, ModelBenchLWO(Side), 2 * (Side - 1) * (Side - 1));
}

// A 1024 x 1024 picture of runs and noise, so both packet kinds occur.
const String& ModelBenchTGA()
{
  static const String Bytes = [] {
    TBitmap Picture;
    Picture.SetPixelFormat(pf32bit);
    Picture.SetSize(1024, 1024);
    Cardinal Seed = 12345;
    for (Integer Y = 0; Y < 1024; ++Y) {
      Byte* Row = Picture.ScanLine(Y);
      for (Integer X = 0; X < 1024; ++X) {
        // Unsigned arithmetic wraps, so the sequence is well defined and the picture is the same
        // in every run. It advances on flat pixels too.
        Seed = Seed * 1103515245u + 12345u;
        // A checkerboard of 64-pixel squares. Noise pixels rarely repeat; in a flat square the
        // colour depends only on Y and C, so 64 pixels in a row are equal. At Y = 100, channel 2
        // is 6 + 80 = 86, and the highest value, 63 + 120 = 183, fits a byte.
        const bool Noise = (X / 64 + Y / 64) % 2 == 0;
        for (Integer C = 0; C < 4; ++C)
          Row[X * 4 + C] = Noise ? Byte(Seed >> (8 + C * 4)) : Byte(Y / 16 + C * 40);
      }
    }
    return WriteTGARunLength(Picture);
  }();
  return Bytes;
}

void BM_TGARunLengthDecode(benchmark::State& AState)
{
  TTGAImage Image;
  for (auto _ : AState) {
    TModelBenchView Stream(ModelBenchTGA());
    Image.LoadFromStream(&Stream);
    benchmark::DoNotOptimize(Image.ScanLine(0));
  }
  if (Image.Width() != 1024) {
    AState.SkipWithError("the picture did not load");
    return;
  }
  // Counts decoded bytes, not those of the packed file, to match BM_CopyDecodedPixels.
  AState.SetBytesProcessed(Int64(AState.iterations()) * 1024 * 1024 * 4);
}

// Baseline: the decoded pixels copied once.
void BM_CopyDecodedPixels(benchmark::State& AState)
{
  TTGAImage Image;
  TStringStream Stream(ModelBenchTGA());
  Image.LoadFromStream(&Stream);
  std::vector<Byte> Copy(size_t(1024) * 1024 * 4);
  for (auto _ : AState) {
    // One copy of the whole picture relies on its rows lying one after another in memory from row
    // 0 on, four bytes a pixel.
    std::memcpy(Copy.data(), Image.ScanLine(0), Copy.size());
    benchmark::DoNotOptimize(Copy.data());
    // Makes the compiler treat the copied bytes as read, so it can't drop the repeated copies.
    benchmark::ClobberMemory();
  }
  AState.SetBytesProcessed(Int64(AState.iterations()) * Int64(Copy.size()));
}

}  // namespace

BENCHMARK(BM_OSMLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OSSLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComputeNormalsOfTheFrames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OBJLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplitOBJIntoLines)->Unit(benchmark::kMillisecond);
// The arguments 1 and 2 reach ModelBenchSide through range(0) and select the smaller and the
// larger grid.
BENCHMARK(BM_3DSLoad)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LWOLoad)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TGARunLengthDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyDecodedPixels)->Unit(benchmark::kMillisecond);
