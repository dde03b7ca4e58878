// main.cpp - model-info: loads a model file through the engine's loaders and tells what it made.
//   model-info FILE [--frame-step N] [--render OUT.png [--frame F]] [--save OUT.osm|OUT.obj]
// Prints the mesh objects (class, layout, counts), their face groups (kind, material, triangles),
// morph targets, bone tracks and weights, and the materials the load created. --render draws the
// model headless, framed by its extents, at frame F (morph target or skinning frame); --save
// writes it back. FILE is read as the game reads it: names inside it (textures, material files)
// resolve beside it and never outside its folder.
// Exit status 0 on success, 1 with the reader's message for a refused file, 2 for bad usage.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "platform/paths.h"
#include "platform/usage.h"
#include "qvrbase/mesh/face_groups.h"
#include "qvrbase/mesh/file_obj.h"
#include "qvrbase/mesh/model_files.h"
#include "qvrbase/mesh/morph_targets.h"
#include "qvrbase/mesh/skinned_mesh.h"
#include "qvrbase/scene/bitmap32.h"
#include "qvrbase/scene/dummy_cube.h"
#include "qvrbase/scene/light_source.h"
#include "qvrbase/scene/camera.h"
#include "qvrbase/scene/png_writer.h"
#include "qvrbase/scene/texture_images.h"
#include "qvrbase/scene/textures.h"
#include "rtl/file_names.h"
#include "rtl/format.h"
#include "rtl/strings.h"
#include "tools/mesh-tool/mesh_demo.h"

namespace {

// Control runs one way: main turns the command line into a TModelInfoArgs, ModelInfoRun loads the
// model into a form inside a demo scene, prints it, then saves and renders when asked. Failures
// after parsing leave as exceptions, and main alone turns them into a message and status 1. The
// folder, the path access and the mesh's frame step and material library have to be set before the
// load, because the load works with them. Saving and rendering both use that one loaded mesh, so
// their order matters too.
const char* const ModelInfoUsage = "usage: model-info FILE [--frame-step N] [--render OUT.png [--frame F]] [--save OUT.osm|OUT.obj]\n";

// An empty Render or Save means the option was not given. Frame is used only together with Render,
// while FrameStep acts on the load and so changes the printed counts too.
struct TModelInfoArgs
{
  String File;
  Integer FrameStep = 1;
  String Render;
  Integer Frame = 0;
  String Save;
};

// The frame step reaches the loaders through the mesh's loader set-up.
class TModelInfoForm : public TDemoSkinnedForm
{
public:
  using TDemoSkinnedForm::TDemoSkinnedForm;
  void SetupLoader(TVectorFile& ALoader) override
  {
    // The inherited set-up runs first, so the step set here has the last word.
    TDemoSkinnedForm::SetupLoader(ALoader);
    ALoader.SetFrameStep(FrameStep);
  }
  // Read while a file loads: it must be set before LoadFromFile, and a later change does nothing
  // to a mesh already loaded.
  Integer FrameStep = 1;
};

// Takes the whole text or nothing: from_chars stops at the first character that is no digit, so
// "12x" ends short of End and is refused. The empty string would end at End as well, hence the
// second test. A leading minus is accepted, a leading plus is not.
bool ModelInfoInteger(const char* AText, Integer& AValue)
{
  const char* End = AText + std::strlen(AText);
  return std::from_chars(AText, End, AValue).ptr == End && End != AText;
}

// The file comes first, and a leading dash there counts as a missing file name. After it the
// arguments go in pairs of option and value, in any order, and a repeated option keeps its last
// value. On false AArgs may be partly filled and must not be used.
bool ModelInfoParse(int argc, char** argv, TModelInfoArgs& AArgs)
{
  if (argc < 2 || argv[1][0] == '-')
    return false;
  AArgs.File = argv[1];
  for (int I = 2; I < argc; ++I) {
    const String Option = argv[I];
    if (I + 1 >= argc)
      return false;
    // Steps past the value, so the loop's own increment lands on the next option. The check above
    // guarantees that the value exists.
    const char* Value = argv[++I];
    if (Option == "--frame-step") {
      if (!ModelInfoInteger(Value, AArgs.FrameStep) || AArgs.FrameStep < 1)
        return false;
    } else if (Option == "--frame") {
      if (!ModelInfoInteger(Value, AArgs.Frame))
        return false;
    } else if (Option == "--render")
      AArgs.Render = Value;
    else if (Option == "--save") {
      AArgs.Save = Value;
      // Checked before anything loads, so an unsupported output format is a usage error and no
      // file is created. Lower-casing lets "OUT.OBJ" pass.
      const String Ext = LowerCase(ExtractFileExt(AArgs.Save));
      if (Ext != ".osm" && Ext != ".obj")
        return false;
    } else
      return false;
  }
  return true;
}

const char* ModelInfoLayout(TMeshObjectLayout ALayout)
{
  // Indexed by the enum's value, so the order must follow TMeshObjectLayout; a value past
  // molFaceGroups gives "?".
  static const char* const Names[] = {"molTriangles", "molStrip", "molFaceGroups"};
  return ALayout <= molFaceGroups ? Names[ALayout] : "?";
}

// The group's class decides the wording: OBJ groups tell strip or polygon count, index lists name
// their primitive, and a group of neither class gives an empty string.
String ModelInfoKind(const TFaceGroup& AGroup)
{
  // In the order of the primitive enum, whose last value used here is fgpQuads; a new primitive
  // needs its name at the matching place.
  static const char* const Primitives[] = {"triangles", "triangle strip", "flat triangles", "triangle fan", "quads"};
  if (auto* Obj = dynamic_cast<const TOBJFGVertexNormalTexIndexList*>(&AGroup))
    return Obj->Kind() == objfgStrip ? String("strip") : Format("%d polygons", Obj->PolygonSizes().Count());
  if (auto* Indexed = dynamic_cast<const TFGVertexIndexList*>(&AGroup))
    return Indexed->Primitive() <= fgpQuads ? String(Primitives[Indexed->Primitive()]) : String("?");
  return String();
}

void ModelInfoPrint(TQVRBaseMesh& AMesh, const TQVRMaterialLibrary& ALibrary)
{
  TMeshObjectList& List = AMesh.MeshObjects();
  std::printf("mesh objects: %d, triangles: %d\n", List.Count(), List.TriangleCount());
  for (Integer I = 0; I < List.Count(); ++I) {
    TMeshObject& O = *List.GetMeshObject(I);
    std::printf("  %d \"%s\": %s, %s, %d points, %d normals, %d texture coordinates, %d colours, %d triangles\n", I,
                O.ObjectName().c_str(), O.ClassName().c_str(), ModelInfoLayout(O.Layout()), O.PointList().Count(),
                O.NormalList().Count(), O.CoordList().Count(), O.ColorList().Count(), O.TriangleCount());
    for (Integer G = 0; G < O.GroupList().Count(); ++G) {
      const TFaceGroup& Group = *O.GroupList().GetFaceGroup(G);
      String Name;
      if (auto* Obj = dynamic_cast<const TOBJFGVertexNormalTexIndexList*>(&Group))
        Name = Format(" \"%s\"", Obj->GroupName());
      std::printf("    face group %d%s: %s, %s, material \"%s\", %d triangles\n", G, Name.c_str(),
                  Group.ClassName().c_str(), ModelInfoKind(Group).c_str(), Group.MaterialName().c_str(),
                  Group.TriangleCount());
    }
    // This test and the next are independent, not alternatives: an object that passes both casts
    // prints both lines, and a plain one prints neither.
    if (auto* Morph = dynamic_cast<TMorphableMeshObject*>(&O)) {
      const TMeshMorphTargetList& Targets = Morph->TargetList();
      std::printf("    morph targets: %d", Targets.Count());
      // The first and last names are read only when a target exists, since index 0 and Count - 1
      // are out of range in an empty list.
      if (Targets.Count() > 0)
        std::printf(" (\"%s\" .. \"%s\")", Targets.GetTarget(0)->ObjectName().c_str(),
                    Targets.GetTarget(Targets.Count() - 1)->ObjectName().c_str());
      std::printf("\n");
    }
    if (auto* Skinned = dynamic_cast<TSkinnedMeshObject*>(&O)) {
      std::printf("    bone tracks: %d of %d frames; weights: %d per vertex for %d vertices\n", Skinned->BoneCount(),
                  Skinned->FrameCount(), Skinned->WeightsPerVertex(), Skinned->WeightedVertexCount());
      // Three vertices at most, as a sample that keeps the listing short for large meshes.
      for (Integer V = 0; V < std::min(Skinned->WeightedVertexCount(), 3); ++V) {
        std::printf("      vertex %d:", V);
        for (Integer C = 0; C < Skinned->WeightsPerVertex(); ++C)
          std::printf(" bone %d x %.3f", Skinned->BoneWeight(V, C).BoneNumber, Double(Skinned->BoneWeight(V, C).Weight));
        std::printf("\n");
      }
    }
  }
  std::printf("frames: %d\n", List.CommonTargetCount());
  TQVRLibMaterials* Materials = ALibrary.Materials();
  std::printf("materials created: %d\n", Materials->Count());
  for (Integer M = 0; M < Materials->Count(); ++M) {
    TQVRLibMaterial* Entry = Materials->GetItem(M);
    TQVRMaterial* Material = Entry->Material();
    const TVector4f& D = Material->FrontProperties()->Diffuse()->Color();
    String Texture = "none";
    // The image is asked for its size only when the material has its own texture and that is
    // enabled; otherwise "none" stands.
    if (Material->HasOwnTexture() && !Material->GetTexture()->Disabled())
      Texture = Format("%d x %d", Material->GetTexture()->Image()->GetWidth(), Material->GetTexture()->Image()->GetHeight());
    std::printf("  \"%s\": diffuse (%.3f, %.3f, %.3f, %.3f), shininess %d, texture %s\n", Entry->Name().c_str(),
                Double(D.X), Double(D.Y), Double(D.Z), Double(D.W), Integer(Material->FrontProperties()->Shininess()),
                Texture.c_str());
  }
}

// Changes the mesh and adds a target and a light to the scene, so it comes last in the run.
void ModelInfoRender(TDemoView& AView, TDemoSkinnedForm& AMesh, const TModelInfoArgs& AArgs)
{
  // The one frame number drives both kinds of animation: morph targets here, clamped to 0 from
  // below, and the skinning frame in the next line. This comes before GetExtents so that the shown
  // morph is the one framed.
  AMesh.MeshObjects().ShowTarget(std::max(AArgs.Frame, 0));
  AMesh.Frame = AArgs.Frame;
  TVector3f Min, Max;
  AMesh.GetExtents(Min, Max);
  // Written as a negation so that NaN fails it as well as a reversed range; the view then centres
  // on the origin.
  if (!(Min.X <= Max.X))
    Min = Max = {0, 0, 0};
  const TVector3f Centre{(Min.X + Max.X) / 2, (Min.Y + Max.Y) / 2, (Min.Z + Max.Z) / 2};
  // Half the box's diagonal, so a cube of edge 1 gives about 0.866 and a Distance of about 2.17.
  // The floor keeps the camera off its target when the extents shrink to a point.
  const Single Radius = std::max(0.5f * std::sqrt((Max.X - Min.X) * (Max.X - Min.X) + (Max.Y - Min.Y) * (Max.Y - Min.Y) +
                                                 (Max.Z - Min.Z) * (Max.Z - Min.Z)),
                                 1e-3f);
  // Seen from the front, a little from the right and above, at a distance the view holds the
  // bounding sphere at.
  const Single Distance = 2.5f * Radius;
  // An object to aim at, because the model's centre need not be its origin.
  auto* Target = AView.Scene().ObjectRoot()->AddNewChild<TQVRDummyCube>();
  Target->Position()->SetPoint(Centre.X, Centre.Y, Centre.Z);
  TQVRCamera* Camera = AView.Camera();
  // The three factors form a vector of length about 1, so the camera stands about Distance from
  // the centre. Changing one alone changes the distance too.
  Camera->Position()->SetPoint(Centre.X + 0.45f * Distance, Centre.Y + 0.35f * Distance, Centre.Z + 0.82f * Distance);
  Camera->SetTargetObject(Target);
  // The far side of the bounding sphere lies about 3.5 radii from the camera; this reaches 10.
  Camera->SetDepthOfView(4 * Distance);
  auto* Light = AView.Scene().ObjectRoot()->AddNewChild<TQVRLightSource>();
  Light->Position()->SetPoint(Centre.X + Distance, Centre.Y + 2 * Distance, Centre.Z + 2 * Distance);
  AMesh.MeshDataChanged();
  AView.Render();
  WriteBitmapPng(AArgs.Render, *AView.Capture());
  std::printf("rendered frame %d into %s\n", AArgs.Frame, AArgs.Render.c_str());
}

// Thrown by ModelInfoRun and compared by text in main, which then lists the formats; both must use
// this constant.
const char* const cModelInfoNoMesh = "no mesh object loads from the file";

// "3ds (3D Studio files), ..." of every registered model loader.
String ModelInfoKnownFormats()
{
  RegisterModelFileFormats();
  String Known;
  const TVectorFileFormatsList& Formats = VectorFileRegistry();
  for (Integer I = 0; I < Formats.Count(); ++I)
    Known += (I > 0 ? ", ." : ".") + Formats.Items(I).Extension + " (" + Formats.Items(I).Description + ")";
  return Known;
}

int ModelInfoRun(const TModelInfoArgs& AArgs)
{
  RegisterModelFileFormats();
  // The model's folder stands for the program folder: names inside the file resolve beside it.
  const std::filesystem::path Native = std::filesystem::absolute(AArgs.File.c_str()).lexically_normal();
  SetNativeProgramFolder(Native.parent_path().string());
  // Set before the load, so that names found inside the file are held to the folder set above.
  SetDefaultPathAccess(paConfined);
  const String Name = NativeToEngineName(Native.filename().string());

  TDemoView View(640, 480, {0, 0, 5});
  TQVRMaterialLibrary Library(nullptr);
  auto* Mesh = View.Scene().ObjectRoot()->AddNewChild<TModelInfoForm>();
  Mesh->FrameStep = AArgs.FrameStep;
  Mesh->SetMaterialLibrary(&Library);
  Mesh->LoadFromFile(Name);
  // A load that returns without an error but leaves no objects is still a failure, with status 1.
  if (Mesh->MeshObjects().Count() == 0)
    throw Exception(cModelInfoNoMesh);
  std::printf("model-info: %s\n", AArgs.File.c_str());
  ModelInfoPrint(*Mesh, Library);
  // Saved before rendering, because ModelInfoRender moves the mesh to the requested frame.
  if (!AArgs.Save.empty()) {
    // The output path comes from the command line, not from the model, so it may lie outside the
    // model's folder.
    SetDefaultPathAccess(paAny);
    TFileStream Out(AArgs.Save, fmCreate);
    Mesh->SaveToStream(AArgs.Save, &Out);
    std::printf("saved %s: %d bytes\n", AArgs.Save.c_str(), Integer(Out.Size()));
  }
  if (!AArgs.Render.empty())
    ModelInfoRender(View, *Mesh, AArgs);
  return 0;
}

}  // namespace

int main(int argc, char** argv)
{
  // Asked before parsing, which would take a leading help option for a missing file name.
  if (HelpAsked(argc, argv))
    return PrintUsage(ModelInfoUsage);
  TModelInfoArgs Args;
  if (!ModelInfoParse(argc, argv, Args))
    return UsageError(ModelInfoUsage);
  // The first handler that matches wins, so the OBJ error, which carries a line number, stands
  // ahead of the general ones. Each handler prints and falls through to the return of 1.
  try {
    return ModelInfoRun(Args);
  } catch (const EQVROBJFileError& E) {
    // The loaders quote what they found: bytes of the file, shown escaped.
    std::fprintf(stderr, "model-info: %s, line %d: %s\n", Args.File.c_str(), E.LineNo(), EscapedBytes(E.Message(), 300).c_str());
  } catch (const Exception& E) {
    std::fprintf(stderr, "model-info: %s: %s\n", Args.File.c_str(), EscapedBytes(E.Message(), 300).c_str());
    // The loader's words stand; a line after them says what it reads.
    if (E.Message().starts_with("Unknown file extension") || E.Message() == cModelInfoNoMesh)
      std::fprintf(stderr, "model-info: the formats it reads: %s\n", ModelInfoKnownFormats().c_str());
  } catch (const std::exception& E) {
    std::fprintf(stderr, "model-info: %s: %s\n", Args.File.c_str(), EscapedBytes(E.what(), 300).c_str());
  }
  return 1;
}
