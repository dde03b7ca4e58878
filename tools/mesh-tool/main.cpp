// main.cpp - mesh-tool: shows the mesh library at work on meshes built in code, and lists mesh
// archives.
//   mesh-tool demo OUT.png                  a cube in each face-group kind and a skinned bar,
//                                           rendered headless; triangle counts, material
//                                           applications with and without batching, the ray hit
//                                           of the centre pixel
//   mesh-tool skin FRAME CPU.png GPU.png    one frame of the bar by the CPU and the GPU kernels;
//                                           the largest pixel difference and the counters
//   mesh-tool dump ARCHIVE                  the mesh objects of a mesh object list archive
// Exit status 0 on success, 1 with the error on standard error, 2 for bad usage.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "platform/paths.h"
#include "platform/usage.h"
#include "qvrbase/mesh/face_groups.h"
#include "qvrbase/mesh/morph_targets.h"
#include "qvrbase/scene/bitmap32.h"
#include "qvrbase/scene/light_source.h"
#include "qvrbase/scene/png_writer.h"
#include "rtl/format.h"
#include "tools/mesh-tool/mesh_demo.h"

namespace {

// Checks the command line, then runs one of three commands that end in printed figures, and for
// demo and skin also in PNG files. Demo and skin build their meshes in code and draw them in a
// headless view, changing one setting between renders so that counters or pictures can be
// compared. Dump draws nothing and only walks a loaded object list. Each command registers the
// mesh classes first, and failures leave as exceptions that main turns into exit status 1.
const char* const MeshToolUsage =
  "usage: mesh-tool demo OUT.png\n"
  "       mesh-tool skin FRAME CPU.png GPU.png\n"
  "       mesh-tool dump ARCHIVE\n";

// The ambient colour is derived as 30% of the diffuse one with alpha 1, so a red of 0.9 gives an
// ambient red of 0.27. A caller that wants to count or replace the drawing passes a shader; the
// others leave it null.
TQVRLibMaterial* MeshToolMaterial(TQVRMaterialLibrary& ALibrary, const String& AName, const TVector4f& AColour,
                                  TQVRShader* AShader = nullptr)
{
  TQVRLibMaterial* M = ALibrary.Materials()->Add();
  M->SetName(AName);
  TQVRColor Diffuse(nullptr, AColour);
  TQVRColor Ambient(nullptr, {AColour.X * 0.3f, AColour.Y * 0.3f, AColour.Z * 0.3f, 1});
  M->Material()->FrontProperties()->SetDiffuse(&Diffuse);
  M->Material()->FrontProperties()->SetAmbient(&Ambient);
  M->SetShader(AShader);
  return M;
}

// Three quads side by side with the materials A, B and A.
void MeshToolAddStrip(TMeshObjectList& AList)
{
  auto* Strip = new TMeshObject(&AList);
  Strip->SetObjectName("strip A B A");
  Strip->SetLayout(molFaceGroups);
  const char* const Names[3] = {"A", "B", "A"};
  for (Integer Q = 0; Q < 3; ++Q) {
    auto* Group = new TFGVertexIndexList(&Strip->GroupList());
    Group->SetMaterialName(Names[Q]);
    // Left edges fall at -1.5, -0.5 and 0.5. Each quad is 0.9 wide, which leaves a gap of 0.1 to
    // the next.
    const Single X = Single(Q) - 1.5f;
    for (const TVector3f& P : {TVector3f{X, -0.4f, 0}, TVector3f{X + 0.9f, -0.4f, 0}, TVector3f{X + 0.9f, 0.4f, 0},
                               TVector3f{X, 0.4f, 0}}) {
      Strip->PointList().Add(P);
      Strip->NormalList().Add(0, 0, 1);
    }
    // Two triangles per quad, sharing the diagonal 0-2. The offset 4 * Q relies on exactly four
    // points having been added per quad: quad 1 uses 4, 5, 6 and 4, 6, 7.
    for (const Integer I : {0, 1, 2, 0, 2, 3})
      Group->Add(4 * Q + I);
  }
}

// Builds one scene of four cubes, a skinned bar and a strip, renders it twice with only the
// strip's batching changed, then casts a ray through the centre and writes the picture.
int MeshToolDemo(const String& AOut)
{
  RegisterMeshClasses();
  TDemoView View(640, 480, {0, 0, 7});
  auto* Light = View.Scene().ObjectRoot()->AddNewChild<TQVRLightSource>();
  Light->Position()->SetPoint(4, 5, 8);
  TQVRMaterialLibrary Library(nullptr);
  // Only materials A and B carry these counters, and only the strip uses those materials, so the
  // counts leave out the cubes and the bar.
  TDemoCountingShader CountA(nullptr), CountB(nullptr);
  const TVector4f Colours[4] = {{0.9f, 0.3f, 0.2f, 1}, {0.3f, 0.8f, 0.3f, 1}, {0.3f, 0.4f, 0.9f, 1}, {0.9f, 0.8f, 0.2f, 1}};
  for (Integer K = 0; K < 4; ++K)
    MeshToolMaterial(Library, Format("cube%d", K), Colours[K]);
  MeshToolMaterial(Library, "A", {0.8f, 0.8f, 0.8f, 1}, &CountA);
  MeshToolMaterial(Library, "B", {0.5f, 0.2f, 0.6f, 1}, &CountB);

  std::printf("mesh-tool: triangles\n");
  Integer Total = 0;
  for (Integer K = 0; K < 4; ++K) {
    auto* Cube = View.Scene().ObjectRoot()->AddNewChild<TQVRFreeForm>();
    AddDemoCube(Cube->MeshObjects(), TDemoCubeKind(K), Format("cube%d", K));
    Cube->SetMaterialLibrary(&Library);
    // The cubes stand in a row at x = -2.4, -0.8, 0.8 and 2.4, above the bar and the strip.
    Cube->Position()->SetPoint(-2.4f + 1.6f * Single(K), 1.5f, 0);
    Cube->Turn(30);
    Cube->Pitch(20);
    Cube->MeshDataChanged();
    std::printf("  cube, %s: %d\n", DemoCubeKindNames[K], Cube->MeshObjects().TriangleCount());
    Total += Cube->MeshObjects().TriangleCount();
  }
  auto* Bar = View.Scene().ObjectRoot()->AddNewChild<TDemoSkinnedForm>();
  AddDemoBar(Bar->MeshObjects());
  Bar->Position()->SetPoint(0, -1, 0);
  Bar->Frame = 4;
  Bar->MeshDataChanged();
  std::printf("  skinned bar: %d\n", Bar->MeshObjects().TriangleCount());
  auto* Strip = View.Scene().ObjectRoot()->AddNewChild<TQVRFreeForm>();
  MeshToolAddStrip(Strip->MeshObjects());
  // Direct drawing keeps the strip out of a display list. A replayed list would not apply the
  // materials again, and the second count would mean nothing.
  Strip->IncludeObjectStyle(osDirectDraw);
  Strip->SetMaterialLibrary(&Library);
  Strip->Position()->SetPoint(2.4f, -1.6f, 0);
  Strip->MeshDataChanged();
  // The cubes were added inside the loop; the bar and the strip join the total here.
  Total += Bar->MeshObjects().TriangleCount() + Strip->MeshObjects().TriangleCount();
  std::printf("  strip: %d\n  all: %d\n", Strip->MeshObjects().TriangleCount(), Total);

  View.Render();
  const Integer Plain = CountA.Applications + CountB.Applications;
  TMeshObject* Groups = Strip->MeshObjects().GetMeshObject(0);
  Groups->SetDrawOptions({mdoBatchByMaterial});
  View.Render();
  // The counters run on across both renders, so the first frame's count is taken off. With 3 after
  // the first frame and 5 after the second, the batched figure would be 2.
  const Integer Batched = CountA.Applications + CountB.Applications - Plain;
  std::printf("mesh-tool: material applications for groups A, B, A: %d without batching, %d with mdoBatchByMaterial\n",
              Plain, Batched);

  TVector4f Start, Vector, Point, Normal;
  // Pixel 320, 240 is the middle of the 640 x 480 view; a change of the view's size must be
  // followed here.
  View.PixelRay(320, 240, Start, Vector);
  // The bar is recognised by its pointer. A cube or the strip is reported by class name, which is
  // the same for both.
  if (TQVRBaseSceneObject* Hit = View.Scene().RayCastNearest(Start, Vector, &Point, &Normal))
    std::printf("mesh-tool: centre pixel ray hits %s at (%.3f, %.3f, %.3f), normal (%.3f, %.3f, %.3f)\n",
                Hit == Bar ? "the skinned bar" : Hit->ClassName().c_str(), Double(Point.X), Double(Point.Y),
                Double(Point.Z), Double(Normal.X), Double(Normal.Y), Double(Normal.Z));
  else
    std::printf("mesh-tool: centre pixel ray hits nothing\n");
  // Captured after the second render, so the picture shows the strip with batching on.
  const std::unique_ptr<TQVRBitmap32> Frame = View.Capture();
  WriteBitmapPng(AOut, *Frame);
  std::printf("mesh-tool: %s, %dx%d\n", AOut.c_str(), Frame->Width(), Frame->Height());
  return 0;
}

// Draws the same pose twice, changing only the shader between the captures, so a difference in the
// pictures comes from the skinning path.
int MeshToolSkin(Integer AFrame, const String& ACpu, const String& AGpu)
{
  RegisterMeshClasses();
  TDemoView View(256, 256, {0, 1, 4});
  auto* Form = View.Scene().ObjectRoot()->AddNewChild<TDemoSkinnedForm>();
  TSkinnedMeshObject* Bar = AddDemoBar(Form->MeshObjects());
  Form->Frame = AFrame;
  Form->MeshDataChanged();
  TDemoSkinningShader Shading(nullptr, false), Skinning(nullptr, true);
  // Reset before the first render, so the printed counters cover all three renders: one with the
  // CPU shader and two with the GPU shader.
  ResetSkinningCounters();
  Form->Shader = &Shading;
  View.Render();
  // The CPU picture must be taken before the shader is swapped and the view is drawn again.
  const std::unique_ptr<TQVRBitmap32> Cpu = View.Capture();
  Form->Shader = &Skinning;
  View.Render();   // records the display list
  // This second render draws from the recorded list, and it is the one captured.
  View.Render();
  const std::unique_ptr<TQVRBitmap32> Gpu = View.Capture();
  // The shaders are declared after the view and so are destroyed before it; the form must not keep
  // a pointer to either.
  Form->Shader = nullptr;
  // Without this check the comparison could pass although the GPU path never ran. It throws before
  // either PNG is written.
  if (GpuFrameDraws == 0)
    throw Exception("the GPU kernel drew nothing (no bone-matrix uniform)");
  const TDemoImageDifference D = CompareDemoImages(*Cpu, *Gpu);
  WriteBitmapPng(ACpu, *Cpu);
  WriteBitmapPng(AGpu, *Gpu);
  std::printf("mesh-tool: frame %d of %d, %d bones, %d points\n", AFrame, Bar->FrameCount(), Bar->BoneCount(),
              Bar->PointList().Count());
  std::printf("mesh-tool: largest pixel difference %d; %d of %d covered pixels differ by more than 8\n", D.Largest,
              D.Pixels, D.Covered);
  std::printf("mesh-tool: counters: SkinnedFrameDraws %d, SkinnedLerpDraws %d, SkinnedCpuBones %d, GpuFrameDraws %d, "
              "GpuLerpDraws %d, GpuBones %d\n",
              SkinnedFrameDraws, SkinnedLerpDraws, SkinnedCpuBones, GpuFrameDraws, GpuLerpDraws, GpuBones);
  return 0;
}

// Loads the archive into the list of a form that is never drawn, then prints each object with its
// face groups.
int MeshToolDump(const String& AArchive)
{
  RegisterMeshClasses();
  TQVRFreeForm Form(nullptr);
  TMeshObjectList& List = Form.MeshObjects();
  SetDefaultPathAccess(paAny);
  try {
    // The name is made absolute and normalised before it is converted, so a relative argument is
    // resolved against the current folder.
    List.LoadFromFile(NativeToEngineName(std::filesystem::absolute(AArchive).lexically_normal().string()));
  } catch (const EReadError& E) {
    // Only read errors get this hint about the expected file kind; other exceptions reach main
    // unchanged.
    throw Exception(AArchive + ": " + E.Message() + "; dump reads mesh object archives, as data/models/demo-meshes.arc "
                    "that model-gen writes (model files: model-info, actors: actor-tool)");
  }
  std::printf("%s: %d mesh objects, %d triangles\n", AArchive.c_str(), List.Count(), List.TriangleCount());
  // Indexed by the layout value, with molFaceGroups as the last entry. A new layout needs a name
  // here and a new bound in the test below.
  static const char* const Layouts[3] = {"triangles", "strip", "face groups"};
  for (Integer I = 0; I < List.Count(); ++I) {
    const TMeshObject* O = List.GetMeshObject(I);
    std::printf("%d: %s \"%s\", layout %s, %s; %d points, %d normals, %d texture coordinates, %d colours, "
                "%d light-map coordinates, %d coordinate sets, %d triangles\n",
                I, O->ClassName().c_str(), O->ObjectName().c_str(),
                O->Layout() <= molFaceGroups ? Layouts[O->Layout()] : "unknown", O->Shown() ? "shown" : "hidden",
                O->PointList().Count(), O->NormalList().Count(), O->CoordList().Count(), O->ColorList().Count(),
                O->LightmapCoordList().Count(), O->CoordSetCount(), O->TriangleCount());
    for (Integer G = 0; G < O->GroupList().Count(); ++G) {
      const TFaceGroup* Group = O->GroupList().GetFaceGroup(G);
      // Groups that are not vertex index lists still get a line, with primitive -1 and 0 indices.
      const auto* Indexed = dynamic_cast<const TFGVertexIndexList*>(Group);
      std::printf("   group %d: %s, primitive %d, %d indices, %d triangles, material \"%s\", light map %d\n", G,
                  Group->ClassName().c_str(), Indexed ? Integer(Indexed->Primitive()) : -1,
                  Indexed ? Indexed->VertexIndices().Count() : 0, Group->TriangleCount(),
                  Group->MaterialName().c_str(), Group->LightMapIndex());
    }
    if (const auto* Morph = dynamic_cast<const TMorphableMeshObject*>(O))
      if (Morph->TargetList().Count())
        std::printf("   %d morph targets\n", Morph->TargetList().Count());
    // Tested separately from the morph case, not as its alternative, so one object may print both
    // lines.
    if (const auto* Skeletal = dynamic_cast<const TSkeletonMeshObject*>(O))
      std::printf("   weights: %d rows of %d\n", Skeletal->WeightedVertexCount(), Skeletal->WeightsPerVertex());
  }
  return 0;
}

// The whole text must be a number: "12x" stops before the end, an empty text or one too large for
// Integer gives an error, and "-1" parses but is refused. AFrame may have been written even when
// the result is false. No upper limit is checked here.
bool MeshToolFrame(const char* AText, Integer& AFrame)
{
  const char* End = AText + std::strlen(AText);
  const auto [Ptr, Error] = std::from_chars(AText, End, AFrame);
  return Error == std::errc() && Ptr == End && AFrame >= 0;
}

}  // namespace

int main(int argc, char** argv)
{
  if (HelpAsked(argc, argv))
    return PrintUsage(MeshToolUsage);
  const String Command = argc > 1 ? argv[1] : "";
  Integer Frame = 0;
  // The argument count is tested before argv[2] is read, and a successful skin check also fills
  // Frame for the call below.
  const bool Usable = (Command == "demo" && argc == 3) || (Command == "dump" && argc == 3) ||
                      (Command == "skin" && argc == 5 && MeshToolFrame(argv[2], Frame));
  if (!Usable)
    return UsageError(MeshToolUsage);
  try {
    if (Command == "demo")
      return MeshToolDemo(argv[2]);
    if (Command == "skin")
      return MeshToolSkin(Frame, argv[3], argv[4]);
    // Dump is the only command left, since Usable has already refused everything else.
    return MeshToolDump(argv[2]);
  } catch (const Exception& E) {
    // Messages may hold engine-style file names, as dump passes to the loader, so they are turned
    // back into native paths.
    std::fprintf(stderr, "mesh-tool: %s\n", NativePathsIn(E.Message()).c_str());
    return 1;
  } catch (const std::exception& E) {
    // Standard library failures, such as one from std::filesystem::absolute, end here with the
    // same exit status.
    std::fprintf(stderr, "mesh-tool: %s\n", E.what());
    return 1;
  }
}
