// main.cpp - road-tool: routes over track-node graphs and roads laid as decal chains, headless.
//   road-tool path NODES.txt FROM TO [--disable NAME]... [--factor NAME=F]...
//       finds the path between two nodes of a node list (a property-tree file whose first section
//       holds "TrackNodes" or "RiverKeyPoints") and prints its nodes, track points and PathLength.
//   road-tool lay --set NAME --points "X,Z X,Z ..." [--key N] [--map IN.map] OUT.map [--png OUT.png]
//       lays a road of a recipe of the project of the current folder on a flat 64 map (or IN.map),
//       prints every decal and the output per polyline point, writes the map and a top-down picture.
// Exit status 0 on success, 1 with the reason for refused input, 2 for bad usage.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/generator/decal_sets.h"
#include "game/generator/generators.h"
#include "game/objects/track_node_set.h"
#include "game/project/map.h"
#include "game/project/project.h"
#include "game/terrain/decals.h"
#include "platform/usage.h"
#include "qvrbase/core/game_utils.h"
#include "qvrbase/core/geometry.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/core/vector_geometry.h"
#include "qvrbase/core/vector_lists.h"
#include "qvrbase/scene/camera.h"
#include "qvrbase/scene/graphics.h"
#include "qvrbase/scene/memory_viewer.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/png_writer.h"
#include "qvrbase/scene/scene.h"
#include "qvrbase/scene/scene_buffer.h"
#include "qvrbase/scene/scene_objects.h"
#include "rtl/exceptions.h"
#include "rtl/format.h"
#include "tools/tool_project/tool_project.h"

namespace {

// Refused input: the message goes to standard error and the tool ends with status 1.
class ERoadTool : public Exception
{
public:
  using Exception::Exception;
};

const char* const RoadToolUsageText = "usage: road-tool path NODES.txt FROM TO [--disable NAME]... [--factor NAME=F]...\n"
                                      "       road-tool lay --set NAME --points \"X,Z X,Z ...\" [--key N] [--map IN.map] OUT.map "
                                      "[--png OUT.png]\n";

// For missing or unrecognised arguments, where the usage text says enough. Arguments with a bad
// value throw EUsageError instead, which adds the reason.
int RoadToolUsage() { return UsageError(RoadToolUsageText); }

Single RoadToolFloat(const std::string& AText, const std::string& AWhat)
{
  Single Value = 0;
  // The finite check also refuses infinities and NaN, should the conversion accept them, so they
  // never reach a distance factor or a road point.
  if (!TryStrToFloat(AText, Value) || !std::isfinite(Value))
    throw EUsageError(Format("%s: \"%s\" is not a number", AWhat, AText));
  return Value;
}

// ---- path ----

std::unique_ptr<TXTrackNodeList> RoadToolReadNodes(const std::string& AFile, String& AKind)
{
  if (!std::filesystem::is_regular_file(AFile))
    throw ERoadTool(Format("%s: no such node file", AFile));
  std::ifstream In(AFile, std::ios::binary);
  const std::string Text((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  TQVRParserEx Document;
  if (!Document.LoadFromText(Text))
    throw ERoadTool(Format("%s: the node file does not read (line %d)", AFile, Document.ErrorLine() + 1));
  const TQVRParserStruct* Section = Document.Section(0);
  // The order matters when a section holds both keys: "TrackNodes" is tried first and wins. A
  // missing section finds neither key and ends in the error below.
  for (const char* Kind : {"TrackNodes", "RiverKeyPoints"})
    if (const TQVRParserStruct* Nodes = Section ? Section->FindKey(Kind) : nullptr) {
      AKind = Kind;
      // The key decides which list class reads the nodes. The caller owns the list and uses it
      // through the base type.
      std::unique_ptr<TXTrackNodeList> List =
        AKind == "TrackNodes" ? std::make_unique<TXTrackNodeList>() : std::make_unique<TXRiverKeyPointsList>();
      List->LoadNodesFromParserStruct(Nodes);
      return List;
    }
  throw ERoadTool(Format("%s: the first section holds neither \"TrackNodes\" nor \"RiverKeyPoints\"", AFile));
}

TXTrackNode* RoadToolNode(const TXTrackNodeList& AList, const std::string& AName)
{
  TXTrackNode* Node = AList.FindByName(AName);
  // Callers use the result without a null check, so an unknown name has to throw here.
  if (!Node)
    throw ERoadTool(Format("no node \"%s\" (names compare exactly)", AName));
  return Node;
}

int RoadToolPath(const std::vector<std::string>& AArgs)
{
  // AArgs[0] is the command itself, so four entries mean the file and both node names are there.
  if (AArgs.size() < 4)
    return RoadToolUsage();
  String Kind;
  const std::unique_ptr<TXTrackNodeList> List = RoadToolReadNodes(AArgs[1], Kind);
  TXTrackNode* From = RoadToolNode(*List, AArgs[2]);
  TXTrackNode* To = RoadToolNode(*List, AArgs[3]);
  // Options come in pairs from index 4 on. They change the nodes directly, so all of them must be
  // applied before FindPath runs.
  for (size_t I = 4; I < AArgs.size(); I += 2) {
    if (I + 1 >= AArgs.size())
      return RoadToolUsage();
    if (AArgs[I] == "--disable") {
      RoadToolNode(*List, AArgs[I + 1])->Enabled = false;
    } else if (AArgs[I] == "--factor") {
      // Splits at the first "=": "A=2.5" gives node "A" and factor 2.5. A node whose name contains
      // "=" therefore can't be given a factor here.
      const size_t Eq = AArgs[I + 1].find('=');
      if (Eq == std::string::npos)
        throw EUsageError(Format("--factor %s: expected NAME=F", AArgs[I + 1]));
      RoadToolNode(*List, AArgs[I + 1].substr(0, Eq))->DistFactor =
        RoadToolFloat(AArgs[I + 1].substr(Eq + 1), "--factor " + AArgs[I + 1].substr(0, Eq));
    } else {
      return RoadToolUsage();
    }
  }
  std::printf("%s: %d nodes (%s)\n", AArgs[1].c_str(), List->Count(), Kind.c_str());
  // No path is a valid answer to the question asked, so it is printed on standard output and ends
  // with status 0.
  if (!List->FindPath(From, To, true)) {
    std::printf("no path from %s to %s\n", From->Name.c_str(), To->Name.c_str());
    return 0;
  }
  std::vector<const TXTrackNode*> Nodes;
  // FindPath leaves the route as Previous links from the end back to the start, so each node is
  // inserted at the front: links C, B, A print as A B C. When both ends are the same node, the
  // links aren't followed and that node alone is the path.
  if (From != To)
    for (const TXTrackNode* N = To; N; N = N->Previous)
      Nodes.insert(Nodes.begin(), N);
  else
    Nodes.push_back(From);
  std::printf("path");
  for (const TXTrackNode* N : Nodes)
    std::printf(" %s", N->Name.c_str());
  std::printf("\n");
  for (Integer I = 0; I < List->TrackPoints()->Count(); ++I)
    std::printf("track point %d %s\n", I, AffineVectorToText((*List->TrackPoints())[I]).c_str());
  std::printf("PathLength %.7g\n", Double(List->PathLength));
  return 0;
}

// ---- lay ----

struct TLayOptions
{
  // An empty string means the option was not given: without MapIn a new map is made, and without
  // Png no picture is drawn.
  std::string Set, Points, MapIn, MapOut, Png;
  Int64 Key = 0;
};

bool RoadToolLayOptions(const std::vector<std::string>& AArgs, TLayOptions& AOut)
{
  // Starts after the command name. A repeated option overwrites the earlier value, while a second
  // output name is refused.
  for (size_t I = 1; I < AArgs.size(); ++I) {
    const std::string& A = AArgs[I];
    const bool HasValue = I + 1 < AArgs.size();
    if ((A == "--set" || A == "--points" || A == "--key" || A == "--map" || A == "--png") && !HasValue)
      return false;
    if (A == "--set")
      AOut.Set = AArgs[++I];
    else if (A == "--points")
      AOut.Points = AArgs[++I];
    else if (A == "--map")
      AOut.MapIn = AArgs[++I];
    else if (A == "--png")
      AOut.Png = AArgs[++I];
    else if (A == "--key") {
      // The index has already moved on to the value here, so the message below quotes the value
      // and not "--key".
      if (!TryStrToInt64(AArgs[++I], AOut.Key) || AOut.Key < 0)
        throw EUsageError(Format("--key %s: expected a whole number of at least 0", AArgs[I]));
    } else if (A.rfind("--", 0) == 0 || !AOut.MapOut.empty())
      return false;
    else
      AOut.MapOut = A;
  }
  // Missing points are not caught here; RoadToolPoints refuses them with a message that gives the
  // count.
  return !AOut.Set.empty() && !AOut.MapOut.empty();
}

// "X,Z X,Z ..." as points on the ground.
void RoadToolPoints(const std::string& AText, TAffineVectorList& APoints)
{
  size_t At = 0;
  // Each round takes one blank-separated pair. For "0,0 10,5" the first pair spans 0 to 3, then
  // the search skips the blank and takes 4 to 8. Runs of blanks and trailing blanks add no points.
  while ((At = AText.find_first_not_of(" \t", At)) != std::string::npos) {
    // At the last pair no blank follows and the search returns npos, the largest value, so the
    // minimum becomes the end of the text.
    const size_t End = std::min(AText.find_first_of(" \t", At), AText.size());
    const std::string Pair = AText.substr(At, End - At);
    const size_t Comma = Pair.find(',');
    if (Comma == std::string::npos)
      throw EUsageError(Format("--points: \"%s\" is not X,Z", Pair));
    APoints.Add(TVector3f{RoadToolFloat(Pair.substr(0, Comma), "--points X"), 0,
                         RoadToolFloat(Pair.substr(Comma + 1), "--points Z")});
    At = End;
  }
  // Also reached when --points is missing or blank, with a count of 0.
  if (APoints.Count() < 2)
    throw EUsageError(Format("--points: %d point(s) given; a road needs at least two", APoints.Count()));
}

// The colours of the picture: ground, an end decal, the body entries by their index, other decals.
const Byte RoadGround[3] = {70, 96, 58};
const Byte RoadEnd[3] = {200, 50, 40};
// Picked by entry index modulo 4, so the fifth entry of a recipe shares the colour of the first.
const Byte RoadBody[4][3] = {{200, 170, 110}, {120, 150, 200}, {170, 120, 200}, {120, 200, 160}};
const Byte RoadOther[3] = {128, 128, 128};

// Everything the drawing needs, in map units centred on the origin. Pieces are painted in list
// order, so a later one covers an earlier one where they overlap.
struct TRoadPicture
{
  struct TPiece
  {
    TVector3f Centre, Along, Across;            // half extents along and across the decal
    // Not owned: it points to three bytes that must outlive the picture, here one of the constant
    // colour tables above.
    const Byte* Colour;
  };
  std::vector<TPiece> Pieces;
  std::vector<TVector3f> Polyline;
  Single HalfWidth = 32, HalfHeight = 32;
};

void RoadToolDrawPicture(const TRoadPicture& APicture, TQVRRenderContextInfo&)
{
  // Saves what the function changes: the enable switches, the current colour, the line width and
  // the point size. The glPopAttrib at the end restores them for the scene renderer, so the two
  // calls must stay paired.
  glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_LINE_BIT | GL_POINT_BIT);
  // Everything lies at height 0, so without the depth test the paint order alone decides what
  // shows: ground, then decals, then the polyline.
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  // Emits the corners in order around the rectangle, centre C with half extents A and B. That
  // order lets the same helper fill a GL_QUADS and outline a GL_LINE_LOOP.
  const auto Quad = [](const TVector3f& C, const TVector3f& A, const TVector3f& B) {
    glVertex3f(C.X - A.X - B.X, 0, C.Z - A.Z - B.Z);
    glVertex3f(C.X + A.X - B.X, 0, C.Z + A.Z - B.Z);
    glVertex3f(C.X + A.X + B.X, 0, C.Z + A.Z + B.Z);
    glVertex3f(C.X - A.X + B.X, 0, C.Z - A.Z + B.Z);
  };
  glColor3ubv(RoadGround);
  glBegin(GL_QUADS);
  Quad({0, 0, 0}, {APicture.HalfWidth, 0, 0}, {0, 0, APicture.HalfHeight});
  glEnd();
  for (const TRoadPicture::TPiece& P : APicture.Pieces) {
    glColor3ubv(P.Colour);
    glBegin(GL_QUADS);
    Quad(P.Centre, P.Along, P.Across);
    glEnd();
    // The outline takes half of each colour channel, so the end colour 200, 50, 40 gets an edge of
    // 100, 25, 20 and neighbouring decals stay distinguishable.
    glColor3ub(Byte(P.Colour[0] / 2), Byte(P.Colour[1] / 2), Byte(P.Colour[2] / 2));
    glBegin(GL_LINE_LOOP);
    Quad(P.Centre, P.Along, P.Across);
    glEnd();
  }
  glColor3ub(255, 255, 255);
  glLineWidth(1);
  glBegin(GL_LINE_STRIP);
  for (const TVector3f& V : APicture.Polyline)
    glVertex3f(V.X, 0, V.Z);
  glEnd();
  glPointSize(5);
  glBegin(GL_POINTS);
  for (const TVector3f& V : APicture.Polyline)
    glVertex3f(V.X, 0, V.Z);
  glEnd();
  glPopAttrib();
}

// Straight down over the map: X to the right, Z downwards.
void RoadToolWritePng(const TRoadPicture& APicture, const std::string& APath)
{
  constexpr Integer cSide = 512;
  TQVRScene Scene(nullptr);
  TQVRMemoryViewer Viewer(nullptr);
  Viewer.SetWidth(cSide);
  Viewer.SetHeight(cSide);
  Viewer.Buffer()->SetBackgroundColor(0x000000);
  Viewer.Buffer()->SetLighting(false);
  auto* Draw = Scene.ObjectRoot()->AddNewChild<TQVRDirectOpenGL>();
  // The picture is captured by reference. That holds because the scene is local and is rendered
  // before this function returns.
  Draw->OnRender = [&](TQVRBaseSceneObject*, TQVRRenderContextInfo& ARci) { RoadToolDrawPicture(APicture, ARci); };
  auto* Camera = Scene.CameraRoot()->AddNewChild<TQVRCamera>();
  Camera->SetCameraStyle(csOrthogonal);
  Camera->Position()->SetPoint(0, 10, 0);
  Camera->Direction()->SetVector(0, -1, 0);
  // The view runs straight down, so the up vector can't be the Y axis; minus Z puts small Z values
  // at the top of the picture.
  Camera->Up()->SetVector(0, 0, -1);
  // The longer side of the map sets the scale and the 4 adds a margin: a 64 x 64 map gives 100 /
  // 68, about 1.47. A larger map gets a shorter focal length, so that more of it fits.
  Camera->SetFocalLength(100 / (2 * std::max(APicture.HalfWidth, APicture.HalfHeight) + 4));
  Camera->SetDepthOfView(100);
  Viewer.SetCamera(Camera);
  Viewer.Render();
  const std::unique_ptr<TQVRBitmap32> Frame = Viewer.Buffer()->CaptureBitmap32();
  if (!Frame)
    throw ERoadTool("the picture could not be captured");
  WriteBitmapPng(APath, *Frame);
}

// The decal's footprint as the chain laid it: its length along its heading, its width across.
TRoadPicture::TPiece RoadToolPiece(const TXDecal* ADecal, const Byte* AColour)
{
  TVector3f Along;
  // The heading is the decal's direction turned about the vertical by its texture roll. It is then
  // flattened and normalised, so that the half length below scales a unit vector on the ground.
  Vec3RotateAroundY(ADecal->Direction()->GetAsAffineVector(), Along, DegreesToRadians(ADecal->TexRollAngle()));
  Along.Y = 0;
  Vec3NormalizeInPlace(Along);
  // Height is the size along the road and Width the size across it. Both are scaled and halved
  // because a piece stores half extents.
  const Single L = ADecal->Height() * ADecal->ScaleFactor().Y / 2, W = ADecal->Width() * ADecal->ScaleFactor().X / 2;
  // The across vector is the heading turned a quarter turn on the ground: heading (1, 0) in X and
  // Z gives (0, -W).
  return {ADecal->Position()->GetAsAffineVector(), {Along.X * L, 0, Along.Z * L}, {Along.Z * W, 0, -Along.X * W}, AColour};
}

int RoadToolLay(const std::vector<std::string>& AArgs)
{
  TLayOptions O;
  if (!RoadToolLayOptions(AArgs, O))
    return RoadToolUsage();
  TAffineVectorList Points;
  // The points are checked before the project is opened, so a malformed list is reported without
  // loading anything.
  RoadToolPoints(O.Points, Points);

  // Owns the project, and the set, map and decal pointers below are reached through it, so it has
  // to live to the end of the function.
  const TToolProject Tool;
  TXProject* Project = &Tool.Project();
  TXDecalSetManager* Sets = Project->DecalSetManager();
  const TXDecalSet* Set = Sets->DecalSetList()->FindByName(O.Set);
  if (!Set) {
    // Gathers the known recipe names, separated by commas, so the message shows what --set could
    // have named.
    String Names;
    for (const auto& S : *Sets->DecalSetList())
      Names += (Names.empty() ? "" : ", ") + S->Name;
    throw ERoadTool(Format("no road recipe \"%s\"; the resource configuration names: %s", O.Set,
                           Names.empty() ? String("none") : Names));
  }
  if (!O.MapIn.empty()) {
    if (!std::filesystem::is_regular_file(O.MapIn))
      throw ERoadTool(Format("%s: no such map file", O.MapIn));
    if (!Project->LoadMapFromFile(ToolEngineName(O.MapIn)))
      throw ERoadTool(Format("%s: %s", O.MapIn, Project->LastMapError()));
  } else {
    Project->NewMap(64, 64, 0);
  }
  TXDecalManager* Decals = Project->Map()->DecalManager();
  // Taken after the map is in place and before the road is laid. It separates the decals the map
  // already had from the new ones: with 5 on the map, the road's decals are numbered from 5.
  const Integer First = Decals->GetCount();
  std::vector<TXLaidDecal> Laid;
  // Collects each decal as it is laid, with the recipe entry it came from and its reversed flag.
  // The callback refers to the local list, so it is removed again right after the laying.
  Sets->OnDecalLaid = [&](const TXLaidDecal& D) { Laid.push_back(D); };
  // The key has to be set before PutDecals for the laying to use it.
  Sets->ActiveRandKey() = O.Key;
  std::printf("road \"%s\" on a %d x %d map, key %lld, %d points\n", Set->Name.c_str(), Project->Map()->Width(),
              Project->Map()->Height(), static_cast<long long>(O.Key), Points.Count());
  Sets->PutDecals(Set->Name, Points, nullptr, nullptr, false);
  Sets->OnDecalLaid = nullptr;
  // Thrown before the map is saved, so a recipe that lays nothing writes no output file.
  if (Laid.empty())
    throw ERoadTool(Format("the recipe \"%s\" laid no decal (no entry names a known decal of some length, or the "
                           "points lie closer than 1e-5)",
                           Set->Name));

  // Maps a decal back to its printed number, so that the lines per point can refer to the lines
  // per decal.
  std::map<const TXDecal*, Integer> Index;
  // The end entry is recognised by its address and not by its name, so a body entry of the same
  // name isn't marked as an end.
  const auto EntryName = [&](const TXDecalInfo* AInfo) {
    return AInfo == &Set->EndDecalInfo ? "end " + AInfo->Name : AInfo->Name;
  };
  for (size_t I = 0; I < Laid.size(); ++I) {
    const TXDecal* D = Laid[I].Decal;
    Index[D] = First + Integer(I);
    std::printf("decal %d: %s at (%.3f; %.3f) angle %.3f reversed %d\n", First + Integer(I),
                EntryName(Laid[I].Info).c_str(), D->Position()->X(), D->Position()->Z(), D->TexRollAngle(),
                Laid[I].Reversed ? 1 : 0);
  }
  for (Integer I = 0; I < Points.Count(); ++I) {
    std::printf("point %d (%.3f; %.3f):", I, Points[I].X, Points[I].Z);
    // The three Placed lists are read with the index of the point. They can be shorter than the
    // polyline, and points past their end are reported as having no decal.
    if (size_t(I) < Sets->PlacedDecals.size())
      std::printf(" decal %d, %s, reversed %d\n", Index[Sets->PlacedDecals[size_t(I)]],
                  EntryName(Sets->PlacedInfos[size_t(I)]).c_str(), Sets->PlacedFlags[size_t(I)]);
    else
      std::printf(" none (the chain stopped before it)\n");
  }
  if (!Project->SaveMapToFile(ToolOutputName(O.MapOut)))
    throw ERoadTool(Format("%s: %s", O.MapOut, Project->LastMapError()));
  std::printf("wrote %s\n", O.MapOut.c_str());

  if (!O.Png.empty()) {
    TRoadPicture Picture;
    Picture.HalfWidth = Single(Project->Map()->Width()) / 2;
    Picture.HalfHeight = Single(Project->Map()->Height()) / 2;
    // Decals that were on the map before go in first and in grey, so the new road is painted over
    // them.
    for (Integer I = 0; I < Decals->GetCount(); ++I)
      if (I < First)
        Picture.Pieces.push_back(RoadToolPiece(Decals->GetDecal(I), RoadOther));
    for (const TXLaidDecal& D : Laid) {
      // Finds the entry's position in the recipe by address. For the end entry, whose colour is
      // chosen separately, the resulting index is not used.
      Integer Entry = 0;
      while (Entry < Set->DecalInfos.Count() && Set->DecalInfos.GetItem(Entry) != D.Info)
        ++Entry;
      Picture.Pieces.push_back(RoadToolPiece(D.Decal, D.Info == &Set->EndDecalInfo ? RoadEnd : RoadBody[Entry % 4]));
    }
    for (Integer I = 0; I < Points.Count(); ++I)
      Picture.Polyline.push_back(Points[I]);
    RoadToolWritePng(Picture, std::filesystem::absolute(O.Png).string());
    std::printf("wrote %s\n", O.Png.c_str());
  }
  return 0;
}

} // namespace

int main(int argc, char** argv)
{
  if (HelpAsked(argc, argv))
    return PrintUsage(RoadToolUsageText);
  // Args[0] is read below without another check, so a command must be present.
  if (argc < 2)
    return RoadToolUsage();
  const std::vector<std::string> Args(argv + 1, argv + argc);
  try {
    if (Args[0] == "path")
      return RoadToolPath(Args);
    if (Args[0] == "lay")
      return RoadToolLay(Args);
    return RoadToolUsage();
  } catch (const EUsageError& E) {
    return UsageError(RoadToolUsageText, E.Message());
  } catch (const Exception& E) {
    std::fprintf(stderr, "road-tool: %s\n", E.Message().c_str());
    return 1;
  }
}
