// formation-plot - a formation or a drag line laid out for a row of groups, headless.
//   formation-plot NAME --groups P:M[,P:M...] --target X,Z [--dir DX,DZ] [--from X,Z] OUT.png
//   formation-plot drag --from X,Z --to X,Z --groups P:M[,...] [--rows N] [--transfer D]
//                  [--wall X1,Z1,X2,Z2] [--brush] OUT.png
// NAME is a formation (ClassicDefence, ClassicAttack, DeepDefence, DeepAttack, RightFlankDefence,
// RightFlankAttack, LeftFlankDefence, LeftFlankAttack, Line, AntiCover, Point, PointDot). Each P:M
// is a group of priority P with M members; the groups start side by side along +X from --from
// (default 0,-10), facing +Z. The map is 128 x 128 units around the origin. --dir gives the
// formation its direction (else it derives one from the groups); --wall blocks the cells of a wall
// one unit thick between the two points. Both print RowsCount, Completed and each group's target,
// heading and columns, and draw (+X right, +Z down) the start positions (grey), the targets (one
// colour a group) with their footprints and headings, the wall and the target point or line.
// --brush draws the rows through the stretch brush instead, in an off-screen frame seen from above.
// Exit status 0 on success; 2 with a message for bad usage, an unknown formation name or a malformed
// group list; 1 for a picture that cannot be made.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "game/environment/date_time_manager.h"
#include "game/materials/material_interface.h"
#include "game/objects/game_object.h"
#include "game/objects/object_collection.h"
#include "game/objects/races.h"
#include "game/objects/sample_types.h"
#include "game/objects/space_partition.h"
#include "game/objects/state_machine.h"
#include "game/objects/world.h"
#include "game/players/formations.h"
#include "game/players/group.h"
#include "game/players/group_grid.h"
#include "game/players/group_math.h"
#include "game/players/players.h"
#include "game/players/stretch_brush.h"
#include "platform/usage.h"
#include "qvrbase/mesh/lod_actor_library.h"
#include "qvrbase/scene/bitmap32.h"
#include "qvrbase/scene/camera.h"
#include "qvrbase/scene/material_library.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/memory_viewer.h"
#include "qvrbase/scene/png_writer.h"
#include "qvrbase/scene/points_lines.h"
#include "qvrbase/scene/scene.h"
#include "qvrbase/scene/scene_buffer.h"
#include "qvrbase/scene/scene_objects.h"
#include "qvrbase/scene/textures.h"
#include "rtl/format.h"
#include "rtl/strings.h"
#include "tools/tool_world/formation_world.h"
#include "tools/tool_world/tool_args.h"

using namespace group_math;

namespace {

// Lays out a row of groups with the game's own formation or drag-line code and shows the outcome
// as text and a PNG. main picks the drag or the named-formation path; each fills a
// TXFormationWorld, runs the layout on the player's StretchGroups, then prints and draws. The
// results travel in the StretchBrush fields of the groups, which PrintRows, FootprintQuad and the
// drawing functions read, so the layout has to run before them. Bad input and failed pictures
// leave as exceptions, which main turns into the exit status.
const char* const PlotUsageText =
    "usage: formation-plot NAME --groups P:M[,P:M...] --target X,Z [--dir DX,DZ] [--from X,Z] OUT.png\n"
    "       formation-plot drag --from X,Z --to X,Z --groups P:M[,...] [--rows N] [--transfer D]\n"
    "                      [--wall X1,Z1,X2,Z2] [--brush] OUT.png\n"
    "NAME: ClassicDefence ClassicAttack DeepDefence DeepAttack RightFlankDefence RightFlankAttack\n"
    "      LeftFlankDefence LeftFlankAttack Line AntiCover Point PointDot\n";

int PlotUsage(const std::string& AWhy = {}) { return UsageError(PlotUsageText, AWhy); }

// Has no handler of its own in main: it is caught as a plain Exception, so it gives the message
// without the usage text and status 1.
class EPlotRefused : public Exception { public: using Exception::Exception; };
// Derives from Exception, so main has to catch it first; in the other order a bad command line
// would end with status 1 and no usage text.
class EPlotUsage : public Exception { public: using Exception::Exception; };

// Empty fields are kept: "1,,2" gives three parts and an empty text gives one empty part. The
// callers rely on this to refuse stray separators by count or by a failed number.
std::vector<String> PlotSplit(const String& AText, char ASeparator)
{
  std::vector<String> Parts;
  size_t Start = 0;
  for (size_t At = AText.find(ASeparator);; At = AText.find(ASeparator, Start)) {
    Parts.push_back(AText.substr(Start, At == String::npos ? String::npos : At - Start));
    if (At == String::npos)
      return Parts;
    // After a trailing separator Start equals the length of the text, which substr still accepts,
    // so "1," ends with an empty second part.
    Start = At + 1;
  }
}

// Returns exactly ACount finite numbers of magnitude up to 1e6 or throws EPlotUsage; callers can
// therefore index the result without a check of their own.
std::vector<Single> PlotNumbers(const String& AText, size_t ACount, const char* AName)
{
  const std::vector<String> P = PlotSplit(AText, ',');
  std::vector<Single> V;
  for (const String& S : P) {
    // A part that fails ends the loop and leaves V shorter than P, which the size test below turns
    // into the error.
    Double D = 0;
    if (!TryStrToFloat(S, D) || !std::isfinite(D) || std::fabs(D) > 1e6)
      break;
    V.push_back(Single(D));
  }
  // Both sizes count. With ACount 2, "1,2,x" leaves two good numbers in V although three parts
  // were given, and only P.size() shows it.
  if (V.size() != ACount || P.size() != ACount)
    throw EPlotUsage(Format("%s: not %d numbers: %s", AName, Integer(ACount), AText.c_str()));
  return V;
}

// "P:M,P:M,...": priorities -1000..1000, members 1..200, at most 64 groups.
std::vector<TXFormationGroupSpec> PlotGroups(const String& AText)
{
  std::vector<TXFormationGroupSpec> Groups;
  for (const String& Item : PlotSplit(AText, ',')) {
    const std::vector<String> PM = PlotSplit(Item, ':');
    TXFormationGroupSpec G;
    // The size test has to stay first: the short-circuit keeps PM[1] from being read when the item
    // has no colon.
    if (PM.size() != 2 || !TryStrToInt(PM[0], G.Priority) || !TryStrToInt(PM[1], G.Members) || G.Priority < -1000 ||
        G.Priority > 1000 || G.Members < 1 || G.Members > 200)
      throw EPlotUsage("malformed group list " + AText + " (P:M with members 1..200, separated by commas)");
    Groups.push_back(G);
  }
  // Tested after the loop, so a malformed item anywhere in a long list is reported before the
  // number of groups.
  if (Groups.size() > 64)
    throw EPlotUsage("more than 64 groups in " + AText);
  return Groups;
}

using TPlotArgs = TToolArgs;

// Hands EPlotUsage to the shared parser as its template argument, the type that main answers with
// the usage text.
TPlotArgs PlotParse(int argc, char** argv, std::initializer_list<const char*> AValued,
                       std::initializer_list<const char*> AFlags)
{
  return ToolParseArgs<EPlotUsage>(argc, argv, AValued, AFlags);
}

using TColour = std::array<Byte, 3>;
const TColour cPlotColours[] = {{220, 30, 30}, {30, 160, 30}, {30, 60, 220}, {200, 140, 0},
                                {160, 30, 160}, {0, 160, 160}, {120, 80, 40}, {240, 90, 150}};
const TColour cPlotStart{170, 170, 170}, cPlotWall{60, 60, 60}, cPlotTarget{0, 0, 0};

// An RGB picture of the ground: world (x, z) maps to pixels, +x to the right, +z down.
class TPlotCanvas
{
public:
  // Four bytes a pixel, all 255, make an opaque white picture. The clamp limits the picture but
  // not the scale: at 24 pixels a unit, 10 units give 240 pixels, while anything past pixel 4096
  // is cut off. FPixels is sized from FWidth and FHeight, so those two must stay declared before
  // it.
  TPlotCanvas(Single AMinX, Single AMinZ, Single AMaxX, Single AMaxZ, Single AScale)
      : FMinX(AMinX), FMinZ(AMinZ), FScale(AScale), FWidth(std::clamp(Integer((AMaxX - AMinX) * AScale), 1, 4096)),
        FHeight(std::clamp(Integer((AMaxZ - AMinZ) * AScale), 1, 4096)), FPixels(size_t(FWidth) * size_t(FHeight) * 4, 255)
  {
  }
  // Does the clipping for Line, Disc and Quad, which may pass coordinates off the canvas. The
  // fourth byte is left at 255, so the pixel stays opaque.
  void Pixel(Integer AX, Integer AY, TColour AC)
  {
    if (AX < 0 || AY < 0 || AX >= FWidth || AY >= FHeight)
      return;
    Byte* P = &FPixels[(size_t(AY) * size_t(FWidth) + size_t(AX)) * 4];
    P[0] = AC[0];
    P[1] = AC[1];
    P[2] = AC[2];
  }
  // floor rather than a plain cast: a point half a pixel left of the edge becomes -1 and is
  // clipped, where truncation would put it into column 0.
  Integer PX(Single AX) const { return Integer(std::floor((AX - FMinX) * FScale)); }
  Integer PY(Single AZ) const { return Integer(std::floor((AZ - FMinZ) * FScale)); }
  void Line(const TVector3f& A, const TVector3f& B, TColour AC)
  {
    const Integer X0 = PX(A.X), Y0 = PY(A.Z), X1 = PX(B.X), Y1 = PY(B.Z);
    // One step for each pixel of the longer side leaves no gaps up to 8192 steps. The lower bound
    // of 1 avoids a division by zero when both ends fall on the same pixel.
    const Integer N = std::clamp(std::max(std::abs(X1 - X0), std::abs(Y1 - Y0)), 1, 8192);
    for (Integer I = 0; I <= N; ++I)
      Pixel(X0 + (X1 - X0) * I / N, Y0 + (Y1 - Y0) * I / N, AC);
  }
  // The radius is in pixels, not world units, so marks keep their size at any scale; radius 3
  // covers seven pixels across.
  void Disc(const TVector3f& P, Integer ARadius, TColour AC)
  {
    for (Integer DY = -ARadius; DY <= ARadius; ++DY)
      for (Integer DX = -ARadius; DX <= ARadius; ++DX)
        if (DX * DX + DY * DY <= ARadius * ARadius)
          Pixel(PX(P.X) + DX, PY(P.Z) + DY, AC);
  }
  // The quadrilateral's inside, a light tint of the colour, then its edges.
  void Quad(const TVector3f (&Q)[4], TColour AC)
  {
    // Keeps a third of each channel's distance from white: 30 becomes 255 - 225 / 3 = 180, so the
    // first plot colour {220, 30, 30} is tinted {244, 180, 180}.
    const TColour Tint{Byte(255 - (255 - AC[0]) / 3), Byte(255 - (255 - AC[1]) / 3), Byte(255 - (255 - AC[2]) / 3)};
    // Sweeps lines from edge Q0-Q3 to edge Q1-Q2 in half-pixel steps: a 10 unit side at scale 24
    // gives a step of about 0.002. The 0.1 floor keeps the step finite when Q[0] and Q[1]
    // coincide. The corners must go round the outline in order, or the fill crosses itself.
    for (Single U = 0; U <= 1; U += 0.5f / FScale / std::max(DistXZ(Q[0], Q[1]), 0.1f))
      Line(Lerp(Q[0], Q[1], U), Lerp(Q[3], Q[2], U), Tint);
    for (int I = 0; I < 4; ++I)
      Line(Q[I], Q[(I + 1) % 4], AC);
  }
  void Write(const String& APath) const
  {
    WriteRowsPng(APath, FWidth, FHeight, [&](Integer ARow) { return &FPixels[size_t(ARow) * size_t(FWidth) * 4]; });
  }

private:
  Single FMinX, FMinZ, FScale;
  Integer FWidth, FHeight;
  std::vector<Byte> FPixels;
};

void PrintRows(const TXStretchGroupCollection& ARows, const std::vector<TXGroup*>& AGroups)
{
  std::printf("RowsCount %d\nCompleted %s\n", ARows.GetRowsCount(), ARows.Completed ? "True" : "False");
  for (const TXGroup* G : AGroups)
    std::printf("%s priority %d members %d: target (%.3f, %.3f) heading %.2f cols %d\n", G->Name.c_str(), G->Priority,
                G->GetCountGameObjects(), G->StretchBrushTrgPos.X, G->StretchBrushTrgPos.Z, G->StretchBrushTrgAngle,
                G->StretchBrushCols);
}

// The footprint of a group at its target as the brush draws it: across HDir, deep along its front.
void FootprintQuad(const TXGroup* G, TVector3f (&Q)[4])
{
  // The target is the middle of one edge, not the centre: half the width goes to either side of it
  // and the whole depth to one side. With the target at 0,0, width 4, depth 2, HDir along +X and
  // forward along +Z, the corners are (-2,0), (2,0), (2,2) and (-2,2), in the order round the
  // outline that Quad needs.
  const TVector3f H = Scale(UnitXZ(G->StretchBrushHDir), GroupStretchWidth(G) / 2);
  const TVector3f D = Scale(UnitXZ(G->GetStretchForward()), GroupStretchDepth(G));
  const TVector3f P = G->StretchBrushTrgPos;
  Q[0] = Sub(P, H);
  Q[1] = Add(P, H);
  Q[2] = Add(Add(P, H), D);
  Q[3] = Add(Sub(P, H), D);
}

// Works in two passes: the first finds the bounds of everything to be drawn, the second draws it,
// with later shapes covering earlier ones. AMarks holds one point for a formation and two for a
// drag.
void DrawPlot(const TXFormationWorld& W, const std::vector<TVector3f>& AMarks, const String& APath)
{
  // The bounds start inside out, so the first point taken sets both ends of each axis.
  Single MinX = 1e9f, MinZ = 1e9f, MaxX = -1e9f, MaxZ = -1e9f;
  const auto Take = [&](const TVector3f& P) {
    MinX = std::min(MinX, P.X), MaxX = std::max(MaxX, P.X), MinZ = std::min(MinZ, P.Z), MaxZ = std::max(MaxZ, P.Z);
  };
  // Groups and Starts are parallel: Starts[I] is where Groups[I] began.
  for (size_t I = 0; I < W.Groups.size(); ++I) {
    TVector3f Q[4];
    FootprintQuad(W.Groups[I], Q);
    for (const TVector3f& C : Q)
      Take(C);
    Take(W.Starts[I]);
  }
  for (const TVector3f& P : AMarks)
    Take(P);
  for (const auto& Wall : W.Walls)
    Take(Wall[0]), Take(Wall[1]);
  // The margin of 3 units, 72 pixels at this scale, leaves room for the 1.5 unit heading lines and
  // the discs, which the bounds do not include.
  TPlotCanvas Canvas(MinX - 3, MinZ - 3, MaxX + 3, MaxZ + 3, 24);
  // A wall is filled with parallel lines shifted from -0.5 to 0.5 across its direction, which
  // gives the thickness of one unit. The 0.02 step is 0.48 of a pixel at scale 24, so no gaps
  // show; a larger scale needs a smaller step.
  for (const auto& Wall : W.Walls)
    for (Single S = -0.5f; S <= 0.5f; S += 0.02f) {
      const TVector3f Side = Scale(Turn(UnitXZ(Sub(Wall[1], Wall[0])), cGroupPi / 2), S);
      Canvas.Line(Add(Wall[0], Side), Add(Wall[1], Side), cPlotWall);
    }
  for (const TVector3f& P : W.Starts)
    Canvas.Disc(P, 3, cPlotStart);
  for (size_t I = 0; I < W.Groups.size(); ++I) {
    const TXGroup* G = W.Groups[I];
    const TColour C = cPlotColours[I % std::size(cPlotColours)];
    TVector3f Q[4];
    FootprintQuad(G, Q);
    Canvas.Quad(Q, C);
    Canvas.Line(W.Starts[I], G->StretchBrushTrgPos, cPlotStart);
    TVector3f Heading;
    // The angle is turned by half a circle first, so the line points opposite to the vector that
    // the printed heading alone would give.
    Vec3FromHeadingDeg(Heading, G->StretchBrushTrgAngle + 180);
    Canvas.Line(G->StretchBrushTrgPos, AddScaled(G->StretchBrushTrgPos, Heading, 1.5f), C);
    Canvas.Disc(G->StretchBrushTrgPos, 3, C);
  }
  // Written as I + 1 < size because size() - 1 would wrap round for an empty list. A single mark
  // draws no line, only its disc, and both come last to stay on top.
  for (size_t I = 0; I + 1 < AMarks.size(); ++I)
    Canvas.Line(AMarks[I], AMarks[I + 1], cPlotTarget);
  for (const TVector3f& P : AMarks)
    Canvas.Disc(P, 4, cPlotTarget);
  Canvas.Write(APath);
}

// The rows drawn by the stretch brush in a frame from above, the borders and arrows included.
void DrawBrush(TXFormationWorld& W, const String& APath)
{
  // Declared before the brush that refers to it, so it is destroyed after the brush.
  TXMaterialLibraryInterface Materials;
  const auto Material = [&](const char* AName, Single R, Single G, Single B, Single A) {
    Materials.AddMaterial(AName)->Material()->FrontProperties()->Diffuse()->SetRGBA(R, G, B, A);
  };
  // The names have to match MatDefName and StretchArrMoveName below, by which the brush is told
  // its materials.
  Material("Foot", 0.2f, 0.8f, 1, 0.6f);
  Material("Move", 0.3f, 1, 0.3f, 1);
  TXStretchBrush Brush(nullptr);
  Brush.MatDefName = "Foot";
  Brush.StretchArrMoveName = "Move";
  Brush.Border()->SetLineWidth(2);
  Brush.SetMaterialLibrary(&Materials);
  Brush.SetStretchGroups(W.Player->StretchGroups());
  Brush.ShowBrush();
  // The mean of the targets, each added already divided by the number of groups; the floor of 1
  // avoids dividing by zero.
  TVector3f Centre{};
  for (const TXGroup* G : W.Groups)
    Centre = Add(Centre, Scale(G->StretchBrushTrgPos, 1 / Single(std::max<size_t>(W.Groups.size(), 1))));
  // Distance from the centre to the farthest target, plus half that group's width and a unit to
  // spare, and at least 2. Targets 10 units apart with width 4 give 5 + 2 + 1 = 8 and a camera
  // height of 17.6.
  Single Reach = 2;
  for (const TXGroup* G : W.Groups)
    Reach = std::max(Reach, DistXZ(G->StretchBrushTrgPos, Centre) + GroupStretchWidth(G) / 2 + 1);
  TQVRScene Scene(nullptr);
  TQVRMemoryViewer Viewer(nullptr);
  Viewer.SetWidth(512);
  Viewer.SetHeight(512);
  Viewer.Buffer()->SetBackgroundColor(0x303030);
  Viewer.Buffer()->SetLighting(false);
  Scene.ObjectRoot()->AppendChild(&Brush);
  auto* Target = Scene.ObjectRoot()->AddNewChild<TQVRBaseSceneObject>();
  Target->Position()->SetPoint(Centre.X, 0, Centre.Z);
  auto* Camera = Scene.CameraRoot()->AddNewChild<TQVRCamera>();
  // The 0.01 along Z keeps the view line from being exactly vertical, where looking at a target
  // leaves the picture's up direction undetermined.
  Camera->Position()->SetPoint(Centre.X, Reach * 2.2f, Centre.Z + 0.01f);
  Camera->SetFocalLength(50);
  Camera->SetDepthOfView(200);
  Camera->SetTargetObject(Target);
  Viewer.SetCamera(Camera);
  Viewer.Render();
  const std::unique_ptr<TQVRBitmap32> Frame = Viewer.Buffer()->CaptureBitmap32();
  // The brush is a local object, not one the scene created, so it leaves the tree before the scene
  // is destroyed. This comes before the test of Frame so that the throw finds it detached as well.
  Brush.Reparent(nullptr);
  if (!Frame)
    throw EPlotRefused("no off-screen frame could be made");
  WriteBitmapPng(APath, *Frame);
  std::printf("brush: %d arrows drawn\n", Brush.ArrowsDrawn());
}

// Reads an "X,Z" option as a point on the ground, with Y 0. An absent option gives the default; a
// malformed one throws instead of falling back.
TVector3f PlotPoint(const TPlotArgs& A, const char* AName, const TVector3f& ADefault)
{
  if (!A.Has(AName))
    return ADefault;
  const std::vector<Single> V = PlotNumbers(A.Get(AName), 2, (String("--") + AName).c_str());
  return {V[0], 0, V[1]};
}

int PlotFormation(const String& AName, const TPlotArgs& A)
{
  TXFormationKind Kind = fkPoint;
  if (!FormationKindByName(AName, Kind))
    throw EPlotUsage("unknown formation " + AName);
  if (A.Free.size() != 1 || !A.Has("groups") || !A.Has("target"))
    throw EPlotUsage(AName + " needs --groups, --target and OUT.png");
  TXFormationWorld W;
  W.AddGroups(PlotGroups(A.Get("groups")), PlotPoint(A, "from", {0, 0, -10}));
  const TVector3f T = PlotPoint(A, "target", {});
  // The default only fills the arguments: A.Has("dir") goes along with it to tell ProcessFormation
  // whether a direction was given.
  const TVector3f D = PlotPoint(A, "dir", {0, 0, 1});
  TXStretchGroupCollection* Rows = W.Player->StretchGroups();
  ProcessFormation(W.Players.Logics()->Get(Kind), Rows, T.X, T.Z, A.Has("dir"), D.X, D.Z);
  PrintRows(*Rows, W.Groups);
  DrawPlot(W, {T}, A.Free[0]);
  return 0;
}

int PlotDrag(const TPlotArgs& A)
{
  if (A.Free.size() != 1 || !A.Has("from") || !A.Has("to") || !A.Has("groups"))
    throw EPlotUsage("drag needs --from, --to, --groups and OUT.png");
  const std::vector<TXFormationGroupSpec> Groups = PlotGroups(A.Get("groups"));
  TXFormationWorld W;
  const TVector3f From = PlotPoint(A, "from", {}), To = PlotPoint(A, "to", {});
  // Here --from is the start of the dragged line, so the groups begin 10 units before it along Z:
  // from 5,2 they start at 5,-8.
  W.AddGroups(Groups, {From.X, 0, From.Z - 10});
  if (A.Has("wall")) {
    const std::vector<Single> V = PlotNumbers(A.Get("wall"), 4, "--wall");
    W.AddWall({V[0], 0, V[1]}, {V[2], 0, V[3]});
  }
  TXStretchGroupCollection* Rows = W.Player->StretchGroups();
  // Row count, wall and transfer distance are all set before ProcessStretchLogicLines runs; set
  // later they could not affect this layout.
  if (A.Has("rows")) {
    Integer N = 0;
    if (!TryStrToInt(A.Get("rows"), N) || N < 1 || N > cMaxStretchLines)
      throw EPlotUsage(Format("--rows: not a number from 1 to %d: %s", cMaxStretchLines, A.Get("rows").c_str()));
    Rows->SetRowsCount(N);
  }
  TXStretchLogicLinesCollection* Lines = W.Players.Logics()->Lines();
  if (A.Has("transfer"))
    Lines->SetTransferDist(PlotNumbers(A.Get("transfer"), 1, "--transfer")[0]);
  ProcessStretchLogicLines(Lines, Rows, From.X, From.Z, To.X, To.Z);
  PrintRows(*Rows, W.Groups);
  // The brush picture gets neither the line's ends nor the wall; only DrawPlot shows them.
  if (A.Has("brush"))
    DrawBrush(W, A.Free[0]);
  else
    DrawPlot(W, {From, To}, A.Free[0]);
  return 0;
}

}  // namespace

int main(int argc, char** argv)
{
  if (HelpAsked(argc, argv))
    return PrintUsage(PlotUsageText);
  if (argc < 2)
    return PlotUsage();
  const String Command = argv[1];
  try {
    if (Command == "drag")
      return PlotDrag(PlotParse(argc, argv, {"from", "to", "groups", "rows", "transfer", "wall"}, {"brush"}));
    // An option where the name belongs gets the usage alone, instead of being reported as an
    // unknown formation.
    if (Command.rfind("--", 0) == 0)
      return PlotUsage();
    return PlotFormation(Command, PlotParse(argc, argv, {"groups", "target", "dir", "from"}, {}));
  } catch (const EPlotUsage& E) {
    return PlotUsage(E.Message());
  } catch (const Exception& E) {
    std::fprintf(stderr, "formation-plot: %s\n", E.Message().c_str());
    return 1;
  }
}
