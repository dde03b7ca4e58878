// group-plan - a group's member grid, formation layout and route, headless.
//   group-plan grid --members N --cols C --format line|chess|wedge [--priorities P,P,...]
//                   [--remove I,I,...] [--defrag]
//   group-plan layout --members N [--min X,Y] [--angle DEG] [--seed K] [--ring] OUT.png
//   group-plan route MAP.txt --members N --from X,Z --to X,Z [--cols C] OUT.png
// grid prints the grid (each cell the member's number, "." when empty) and the four hole and
// balance measures; --remove takes members out by number, --defrag then closes the holes (vertical,
// then horizontal). layout lays the formation out at the origin (rows, or rings with --ring; --seed
// jitters the places from the player's generator) and draws the places. route reads a map, one
// character a world cell ('#' blocked, '.' free; two cells a world unit, the map centred on the
// origin), plans the group's route and draws the map, the route, the cross-sections before (grey)
// and after (blue) widening, each member's track points coloured by collecting number and the
// destination layout; it prints the time the call took.
// Exit status 0 on success; 2 with a message for bad usage, an unknown format or a count outside
// 1..1000; 1 for a map that cannot be read, is empty or is not rectangular.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <vector>

#include "game/environment/date_time_manager.h"
#include "game/objects/game_object.h"
#include "game/objects/object_collection.h"
#include "game/objects/properties.h"
#include "game/objects/property.h"
#include "game/objects/races.h"
#include "game/objects/sample_types.h"
#include "game/objects/space_partition.h"
#include "game/objects/state_machine.h"
#include "game/objects/track_point.h"
#include "game/objects/world.h"
#include "game/players/group.h"
#include "game/players/group_grid.h"
#include "game/players/players.h"
#include "platform/usage.h"
#include "qvrbase/mesh/lod_actor_library.h"
#include "qvrbase/scene/png_writer.h"
#include "rtl/format.h"
#include "rtl/strings.h"
#include "tools/tool_world/sample_players.h"
#include "tools/tool_world/tool_args.h"

namespace {

// Three commands drive the engine's group code without a window: main picks one, PlanParse sorts
// its arguments, and the command builds a TPlanWorld, fills its group through AddMember and reads
// the result back. The grid command prints text, while layout and route draw on a TPlanCanvas,
// which keeps the picture in memory until Write. Failures travel to main as exceptions: EPlanUsage
// also brings up the usage text, and other engine exceptions end with status 1. For a route the
// TXWorld must be filled before TPlanWorld takes its address, and must outlive it.
const char* const PlanUsageText = "usage: group-plan grid --members N --cols C --format line|chess|wedge [--priorities P,P,...]\n"
                                  "                       [--remove I,I,...] [--defrag]\n"
                                  "       group-plan layout --members N [--min X,Y] [--angle DEG] [--seed K] [--ring] OUT.png\n"
                                  "       group-plan route MAP.txt --members N --from X,Z --to X,Z [--cols C] OUT.png\n";

int PlanUsage() { return UsageError(PlanUsageText); }

class EPlanRefused : public Exception { public: using Exception::Exception; };
class EPlanUsage : public Exception { public: using Exception::Exception; };

// Keeps empty parts: "1,,2" gives "1", "" and "2", and an empty text gives one empty part, so the
// result has at least one entry.
std::vector<String> PlanSplit(const String& AText)
{
  std::vector<String> Parts;
  size_t Start = 0;
  // The loop has no condition of its own; it ends inside, after the part behind the last comma has
  // been stored.
  for (size_t At = AText.find(','); ; At = AText.find(',', Start)) {
    Parts.push_back(AText.substr(Start, At == String::npos ? String::npos : At - Start));
    if (At == String::npos)
      return Parts;
    Start = At + 1;
  }
}

// One bad part refuses the whole list, and the message quotes the full text as it was typed.
std::vector<Integer> PlanIntegers(const String& AText)
{
  std::vector<Integer> Values;
  for (const String& P : PlanSplit(AText)) {
    Integer V = 0;
    if (!TryStrToInt(P, V))
      throw EPlanUsage("not a list of numbers: " + AText);
    Values.push_back(V);
  }
  return Values;
}

// A and B are written only after both parts have passed, so a refused pair leaves the caller's
// values as they were.
void PlanPair(const String& AText, Single& A, Single& B)
{
  const std::vector<String> P = PlanSplit(AText);
  Double X = 0, Y = 0;
  if (P.size() != 2 || !TryStrToFloat(P[0], X) || !TryStrToFloat(P[1], Y) || !std::isfinite(X) || !std::isfinite(Y))
    throw EPlanUsage("not a pair X,Y: " + AText);
  A = Single(X);
  B = Single(Y);
}

// AName is the option as the user typed it and only serves the messages. The upper limit also
// keeps member numbers at 999 or below, which fit the three-character cells that PlanGrid prints.
Integer PlanCount(const String& AText, const char* AName)
{
  Integer N = 0;
  if (!TryStrToInt(AText, N))
    throw EPlanUsage(Format("%s: not a number: %s", AName, AText.c_str()));
  if (N < 1 || N > 1000)
    throw EPlanUsage(Format("%s %d: outside 1..1000", AName, N));
  return N;
}

// A race with one sample type per priority, a partition and a players list with one player.
struct TPlanWorld
{
  // Players gets its races, partition, clock, services and world before AddPlayer and AddGroup
  // run, so the player and the group are made in a collection that is already wired. AWorld may be
  // null, as the grid and layout commands pass it; it is not owned here.
  explicit TPlanWorld(TXWorld* AWorld)
  {
    Machine.AddState([] {
      auto* S = new TXScriptState;
      S->SetName("Run");
      return S;
    }());
    Race = Races.AddRace();
    Race->Name = "Sample";
    Partition.SetGrid(128, 128, 8, 8);
    Services.Time = 1;
    Players.Races = &Races;
    Players.SpacePartition = &Partition;
    Players.DateTimeManager = &Clock;
    Players.Services = &Services;
    Players.World = AWorld;
    Players.SetProject(&Project);
    Player = Players.AddPlayer();
    Player->Name = "Planner";
    Group = Player->AddGroup();
    // Off by default so that places are not jittered; PlanLayout turns it on again when a seed is
    // given.
    Group->SetRandomOffset(false);
  }
  // This body runs before the destructors of the fields, so the partition, the players and the
  // races are all still whole while they are emptied in turn.
  ~TPlanWorld()
  {
    Partition.FreeChildren();
    XFreeDestroyedGameObjects();
    Players.ClearPlayers();
    Races.ClearRaces();
  }
  // The priority belongs to the sample type and not to the single object, so each priority gets a
  // type of its own: 5 gives "Unit5". A second member with priority 5 finds that type and shares
  // it.
  TXGameObject* AddMember(Integer APriority, const TVector3f& APosition)
  {
    const String Type = Format("Unit%d", APriority);
    if (!Race->ObjectCollection()->FindByBaseName(Type))
      XAddSampleType(Race, Type, &Machine, 0, "Run")->Properties()->MainProperty()->Priority = APriority;
    TXGameObject* O = Player->CreateGameObject("Sample", Type, APosition);
    Group->AddGameObject(O);
    return O;
  }

  // The order of the fields matters. They are destroyed from the last to the first, so Players
  // goes before the Services, Project, Clock, Partition and Races it was given pointers to, and
  // Races goes before Actors.
  TXStateMachine Machine;
  TXLODActorLibrary Actors;
  TXRaces Races{&Actors};
  TXRace* Race = nullptr;
  TXSpacePartition Partition{nullptr};
  TXDateTimeManager Clock;
  TComponent Project{nullptr};
  TXSamplePlayersServices Services;
  TXPlayers Players;
  TXPlayer* Player = nullptr;
  TXGroup* Group = nullptr;
};

// An RGBA picture of the ground: world (x, z) maps to pixels, +x to the right, +z down.
class TPlanCanvas
{
public:
  // The size in pixels is the world extent times the scale, cut to whole pixels and at least 1
  // each way. The fill value 255 makes the picture start as opaque white.
  TPlanCanvas(Single AMinX, Single AMinZ, Single AMaxX, Single AMaxZ, Single AScale)
      : FMinX(AMinX), FMinZ(AMinZ), FScale(AScale), FWidth(std::max(1, Integer((AMaxX - AMinX) * AScale))),
        FHeight(std::max(1, Integer((AMaxZ - AMinZ) * AScale))), FPixels(size_t(FWidth) * size_t(FHeight) * 4, 255)
  {
  }
  using TColour = std::array<Byte, 3>;
  // Drops points outside the picture, so the shapes below can run over the edge without clipping
  // themselves.
  void Pixel(Integer AX, Integer AY, TColour AC)
  {
    if (AX < 0 || AY < 0 || AX >= FWidth || AY >= FHeight)
      return;
    Byte* P = &FPixels[(size_t(AY) * size_t(FWidth) + size_t(AX)) * 4];
    P[0] = AC[0];
    P[1] = AC[1];
    P[2] = AC[2];
    P[3] = 255;
  }
  // Rounds down, not towards zero: a point half a pixel left of the edge gives -1 and is dropped
  // by Pixel, where a plain cast would fold it into column 0.
  Integer PX(Single AX) const { return Integer(std::floor((AX - FMinX) * FScale)); }
  Integer PY(Single AZ) const { return Integer(std::floor((AZ - FMinZ) * FScale)); }
  // The far edges are left out, so two cells that share an edge do not paint over each other.
  void Rect(Single AX0, Single AZ0, Single AX1, Single AZ1, TColour AC)
  {
    for (Integer Y = PY(AZ0); Y < PY(AZ1); ++Y)
      for (Integer X = PX(AX0); X < PX(AX1); ++X)
        Pixel(X, Y, AC);
  }
  // The radius is in pixels, not world units, so a marker of fixed radius keeps its size at any
  // scale.
  void Disc(const TVector3f& P, Integer ARadius, TColour AC)
  {
    for (Integer DY = -ARadius; DY <= ARadius; ++DY)
      for (Integer DX = -ARadius; DX <= ARadius; ++DX)
        if (DX * DX + DY * DY <= ARadius * ARadius)
          Pixel(PX(P.X) + DX, PY(P.Z) + DY, AC);
  }
  // Steps once per pixel along the longer axis, which leaves no gaps. From (0, 0) to (4, 2) N is 4
  // and the rows are 0, 0, 1, 1, 2.
  void Line(const TVector3f& A, const TVector3f& B, TColour AC)
  {
    const Integer X0 = PX(A.X), Y0 = PY(A.Z), X1 = PX(B.X), Y1 = PY(B.Z);
    // The 1 keeps the divisor above zero when both ends fall on the same pixel.
    const Integer N = std::max({std::abs(X1 - X0), std::abs(Y1 - Y0), 1});
    for (Integer I = 0; I <= N; ++I)
      Pixel(X0 + (X1 - X0) * I / N, Y0 + (Y1 - Y0) * I / N, AC);
  }
  // The writer is handed pointers straight into FPixels, one row at a time, so no row is copied
  // here.
  void Write(const String& APath) const
  {
    WriteRowsPng(APath, FWidth, FHeight, [&](Integer ARow) { return &FPixels[size_t(ARow) * size_t(FWidth) * 4]; });
  }

private:
  // FPixels must stay declared after FWidth and FHeight: fields are initialised in this order, and
  // its size is computed from those two.
  Single FMinX, FMinZ, FScale;
  Integer FWidth, FHeight;
  std::vector<Byte> FPixels;
};

// Colours of the collecting numbers (0 first), the rows of a layout and the drawing's parts.
const TPlanCanvas::TColour cPlanColours[] = {{40, 40, 40},   {220, 30, 30}, {30, 160, 30},  {30, 60, 220},
                                             {200, 140, 0}, {160, 30, 160}, {0, 160, 160}, {120, 80, 40}};
const TPlanCanvas::TColour cPlanWall{90, 90, 90}, cPlanRoute{255, 120, 0}, cPlanBefore{190, 190, 190},
    cPlanAfter{60, 120, 255}, cPlanTarget{220, 0, 120};

// Wraps round the table of eight, so index 8 takes colour 0 again and a large row or collecting
// number cannot read past the end.
TPlanCanvas::TColour PlanColour(Integer AIndex) { return cPlanColours[size_t(AIndex) % std::size(cPlanColours)]; }

using TPlanArgs = TToolArgs;

// EPlanUsage is given to the shared parser as its error type, so a malformed command line ends in
// the same handler in main as the checks made here.
TPlanArgs PlanParse(int argc, char** argv, std::initializer_list<const char*> AValued,
                       std::initializer_list<const char*> AFlags)
{
  return ToolParseArgs<EPlanUsage>(argc, argv, AValued, AFlags);
}

// Builds the grid from a full group first and only then takes members out, so the printed grid and
// the measures show the state after removal, and after closing up if that was asked for.
int PlanGrid(const TPlanArgs& A)
{
  if (!A.Free.empty() || !A.Has("members") || !A.Has("cols") || !A.Has("format"))
    throw EPlanUsage("grid needs --members, --cols and --format");
  const Integer N = PlanCount(A.Get("members"), "--members");
  const Integer Cols = PlanCount(A.Get("cols"), "--cols");
  const String FormatName = A.Get("format");
  // gfNone doubles as the mark for a name that matched none of the three.
  const TXGridFormat GridFormat = FormatName == "line" ? gfLine : FormatName == "chess" ? gfChess : FormatName == "wedge" ? gfWedge : gfNone;
  if (GridFormat == gfNone)
    throw EPlanUsage("unknown format " + FormatName + " (line, chess or wedge)");
  const std::vector<Integer> Priorities = A.Has("priorities") ? PlanIntegers(A.Get("priorities")) : std::vector<Integer>{};
  const std::vector<Integer> Remove = A.Has("remove") ? PlanIntegers(A.Get("remove")) : std::vector<Integer>{};
  TPlanWorld W(nullptr);
  std::vector<TXGameObject*> Members;
  // Members beyond the end of the priority list get priority 0, and surplus priorities are
  // ignored: four members with "2,1" get 2, 1, 0, 0.
  for (Integer I = 0; I < N; ++I)
    Members.push_back(W.AddMember(I < Integer(Priorities.size()) ? Priorities[size_t(I)] : 0, {0, 0, 0}));
  TXGameObjectsGrid& G = *W.Group->GameObjectsGrid();
  G.Build(GridFormat, Cols);
  // The numbers count from 0 and index Members, which does not shrink, so "1,2" means the members
  // first numbered 1 and 2 even after 1 has gone.
  for (const Integer I : Remove) {
    if (I < 0 || I >= N)
      throw EPlanRefused(Format("--remove %d: no such member", I));
    W.Group->RemoveGameObject(Members[size_t(I)]);
  }
  if (A.Has("defrag")) {
    G.Defragment();
    G.DefragmentH();
  }
  std::printf("grid %d x %d (%s, %d members placed)\n", G.GridRows(), G.Width(), FormatName.c_str(),
              G.BuildedGameObjectsCount());
  for (Integer R = 0; R < G.GridRows(); ++R) {
    String Line;
    for (Integer C = 0; C < G.Width(); ++C) {
      const TXGameObject* O = G.GetCell(R, C);
      // For an empty cell the search result is not used; the test on O below picks the dot first.
      const auto It = std::find(Members.begin(), Members.end(), O);
      Line += (C > 0 ? " " : "") + (O ? ::Format("%3d", Integer(It - Members.begin())) : String("  ."));
    }
    std::printf("%s\n", Line.c_str());
  }
  std::printf("max hole vertical %d\nmax hole horizontal %d\nmax unbalance vertical %d\nmax unbalance horizontal %d\n",
              G.MaxHoleVertical(), G.MaxHoleHorizontal(), G.MaxUnbalanceVertical(), G.MaxUnbalanceHorizontal());
  return 0;
}

int PlanLayout(const TPlanArgs& A)
{
  if (A.Free.size() != 1 || !A.Has("members"))
    throw EPlanUsage("layout needs --members and OUT.png");
  const Integer N = PlanCount(A.Get("members"), "--members");
  Single MinX = 0.5f, MinY = 0.5f;
  if (A.Has("min"))
    PlanPair(A.Get("min"), MinX, MinY);
  // A spacing of zero or less is well-formed text, so it is refused with status 1 and without the
  // usage text.
  if (!(MinX > 0) || !(MinY > 0))
    throw EPlanRefused("--min: spacings must be above 0");
  Double Angle = 0;
  if (A.Has("angle") && (!TryStrToFloat(A.Get("angle"), Angle) || !std::isfinite(Angle)))
    throw EPlanUsage("--angle: not a number");
  TPlanWorld W(nullptr);
  for (Integer I = 0; I < N; ++I)
    W.AddMember(0, {0, 0, 0});
  TXGroup& G = *W.Group;
  G.SetMinX(MinX);
  G.SetMinY(MinY);
  G.SetAngle(Single(Angle));
  G.Circular = A.Has("ring");
  // The seed takes effect through two settings: the player's key, and the random offset that
  // TPlanWorld switched off.
  if (A.Has("seed")) {
    Integer Seed = 0;
    if (!TryStrToInt(A.Get("seed"), Seed))
      throw EPlanUsage("--seed: not a number");
    W.Player->RandomKey = Seed;
    G.SetRandomOffset(true);
  }
  // A nearly square formation: 10 members have a root of about 3.16, which gives 4 columns.
  G.GameObjectsGrid()->SetGridCols(Integer(std::ceil(std::sqrt(Double(N)))));
  G.TargetPosition = {0, 0, 0};
  // Spacing, angle, shape, seed, columns and target are all in place by now; the positions drawn
  // below are read after this call.
  G.ApplyFormation();
  // The bounds start one unit each way round the origin, so the crossing of the axes stays in the
  // picture wherever the members stand. Each member then adds a margin of one unit.
  Single X0 = -1, Z0 = -1, X1 = 1, Z1 = 1;
  for (const TXGameObject* O : G.GameObjects()) {
    const TVector3f P = XObjectPosition(O);
    X0 = std::min(X0, P.X - 1);
    Z0 = std::min(Z0, P.Z - 1);
    X1 = std::max(X1, P.X + 1);
    Z1 = std::max(Z1, P.Z + 1);
  }
  // The longer side gets at most 1600 pixels: 40 units give a scale of 40, while a small layout
  // stops at 60 pixels a unit.
  const Single Scale = std::min(60.0f, 1600.0f / std::max(X1 - X0, Z1 - Z0));
  TPlanCanvas Canvas(X0, Z0, X1, Z1, Scale);
  Canvas.Line({X0, 0, 0}, {X1, 0, 0}, cPlanBefore);
  Canvas.Line({0, 0, Z0}, {0, 0, Z1}, cPlanBefore);
  Canvas.Line({0, 0, 0}, {G.TargetDirection.X, 0, G.TargetDirection.Z}, cPlanTarget);
  const TXGameObjectsGrid& Grid = *G.GameObjectsGrid();
  for (TXGameObject* O : G.GameObjects()) {
    const TXGridCell Cell = Grid.GetGameObjectPosition(O);
    // The radius is 0.3 of the smaller spacing, so discs one spacing apart stay separate while
    // that exceeds the floor of 2 pixels. At scale 60 and spacing 0.5 it is 9 pixels against a
    // distance of 30. Rings share colour 1, while rows start at colour 1 and wrap after the
    // eighth.
    Canvas.Disc(XObjectPosition(O), std::max(2, Integer(Scale * std::min(MinX, MinY) * 0.3f)),
                PlanColour(G.CircularBuilded ? 1 : Cell.Row + 1));
  }
  Canvas.Write(A.Free[0]);
  std::printf("%d members in %s at (0, 0), heading (%.3f, %.3f)%s -> %s\n", N, G.CircularBuilded ? "rings" : "rows",
              G.TargetDirection.X, G.TargetDirection.Z, A.Has("seed") ? ", jittered" : "", A.Free[0].c_str());
  return 0;
}

// Returns at least one row, all of the same width and made only of '#' and '.', so PlanRoute can
// index the cells by row and column without further checks.
std::vector<std::string> PlanReadMap(const String& AName)
{
  // Binary mode keeps line endings as they are in the file; the carriage return is taken off by
  // hand, so both common kinds of line ending read alike.
  std::ifstream File(AName, std::ios::binary);
  if (!File)
    throw EPlanRefused(AName + ": cannot be read");
  std::vector<std::string> Rows;
  std::string Line;
  while (std::getline(File, Line)) {
    if (!Line.empty() && Line.back() == '\r')
      Line.pop_back();
    Rows.push_back(Line);
  }
  // Only blank lines at the end are dropped. One in the middle stays and is refused below as a row
  // with 0 cells.
  while (!Rows.empty() && Rows.back().empty())
    Rows.pop_back();
  if (Rows.empty() || Rows[0].empty())
    throw EPlanRefused(AName + ": the map is empty");
  // Checking the first row's width is enough, because the loop below refuses any row of another
  // width.
  if (Rows.size() > 4096 || Rows[0].size() > 4096)
    throw EPlanRefused(AName + ": more than 4096 rows or columns");
  for (size_t R = 0; R < Rows.size(); ++R) {
    if (Rows[R].size() != Rows[0].size())
      throw EPlanRefused(Format("%s: row %d has %d cells, row 1 has %d: the map is not rectangular", AName.c_str(),
                                Integer(R + 1), Integer(Rows[R].size()), Integer(Rows[0].size())));
    for (const char C : Rows[R])
      if (C != '#' && C != '.')
        throw EPlanRefused(Format("%s: row %d: '%s' is neither '#' nor '.'", AName.c_str(), Integer(R + 1),
                                  EscapedBytes(String(1, C)).c_str()));
  }
  return Rows;
}

// Fills the world from the map, puts all members at the start and lets one SetPosition call do the
// planning. Everything drawn and printed afterwards is read back from the group, its members and
// the world's vector lists.
int PlanRoute(const TPlanArgs& A)
{
  if (A.Free.size() != 2 || !A.Has("members") || !A.Has("from") || !A.Has("to"))
    throw EPlanUsage("route needs MAP.txt, --members, --from, --to and OUT.png");
  const std::vector<std::string> Map = PlanReadMap(A.Free[0]);
  const Integer N = PlanCount(A.Get("members"), "--members");
  const Integer Cols = A.Has("cols") ? PlanCount(A.Get("cols"), "--cols") : Integer(std::ceil(std::sqrt(Double(N))));
  TVector3f From, To;
  PlanPair(A.Get("from"), From.X, From.Z);
  PlanPair(A.Get("to"), To.X, To.Z);
  const Integer Rows = Integer(Map.size()), Columns = Integer(Map[0].size());
  TXWorld World(Rows, Columns);
  // All blocked cells are tagged before the single UpdateBlockFlags call, and the world is
  // complete before the group is made on it.
  for (Integer R = 0; R < Rows; ++R)
    for (Integer C = 0; C < Columns; ++C)
      if (Map[size_t(R)][size_t(C)] == '#')
        World.SetCellTag(R, C, 255);
  World.UpdateBlockFlags();
  World.SetDirty(true);
  // Declared after World and so destroyed before it, because the players keep a pointer to it.
  TPlanWorld W(&World);
  TXGroup& G = *W.Group;
  for (Integer I = 0; I < N; ++I)
    W.AddMember(0, From);
  G.GameObjectsGrid()->SetGridCols(Cols);
  G.SetDesignTime(false);
  // The heading is the unit vector from start to target: from (0, 0) to (3, 4) the length is 5 and
  // the heading (0.6, 0, 0.8). When both points coincide there is nothing to divide by, and a
  // fixed heading along -z is used.
  const Single Dx = To.X - From.X, Dz = To.Z - From.Z, Len = std::hypot(Dx, Dz);
  G.TargetDirection = Len > 0 ? TVector3f{Dx / Len, 0, Dz / Len} : TVector3f{0, 0, -1};
  G.UseArrowAngle = false;
  std::vector<std::pair<TVector3f, TVector3f>> Before, After;
  // Must be set before SetPosition. Stage 0 goes to Before and any other stage to After. The
  // points are copied out during the call, so later changes to the lists do not reach the drawing.
  // List 8 is read with list 7's count and must hold at least as many points.
  G.OnRouteStage = [&](Integer AStage) {
    auto& Into = AStage == 0 ? Before : After;
    for (Integer I = 0; I < World.VectorList(7)->Count(); ++I)
      Into.push_back({(*World.VectorList(7))[I], (*World.VectorList(8))[I]});
  };
  // A steady clock, so a change of the system time cannot distort the figure. Building the world,
  // adding the members and drawing are outside the measured span.
  const auto Start = std::chrono::steady_clock::now();
  G.SetPosition(To);
  const Double Ms = std::chrono::duration<Double, std::milli>(std::chrono::steady_clock::now() - Start).count();

  // The first division is on whole numbers, so an odd map is not split evenly: 5 columns give 2 /
  // 2 = 1 unit to the left of the origin and 2.5 - 1 = 1.5 to the right.
  const Single HalfX = Single(Columns / 2) / 2, HalfZ = Single(Rows / 2) / 2;
  // At most 1600 pixels on the longer side: 200 columns are 100 units, giving 16 pixels a unit and
  // 8 a cell.
  const Single Scale = std::min(40.0f, 1600.0f / std::max(Single(Columns) / 2, Single(Rows) / 2));
  TPlanCanvas Canvas(-HalfX, -HalfZ, Single(Columns) / 2 - HalfX, Single(Rows) / 2 - HalfZ, Scale);
  for (Integer R = 0; R < Rows; ++R)
    for (Integer C = 0; C < Columns; ++C)
      if (Map[size_t(R)][size_t(C)] == '#') {
        const TVector3f P = World.CellToWorld(R, C);
        // A cell is half a world unit wide, hence a quarter to each side of its point.
        Canvas.Rect(P.X - 0.25f, P.Z - 0.25f, P.X + 0.25f, P.Z + 0.25f, cPlanWall);
      }
  // Later drawing covers earlier, so a cross-section that widening left unchanged shows only in
  // the second colour.
  for (const auto& [P, M] : Before)
    Canvas.Line(P, M, cPlanBefore);
  for (const auto& [P, M] : After)
    Canvas.Line(P, M, cPlanAfter);
  const TAffineVectorList& Route = *World.VectorList(0);
  // Written with I + 1 so that a route of no points or a single one draws nothing.
  for (Integer I = 0; I + 1 < Route.Count(); ++I)
    Canvas.Line(Route[I], Route[I + 1], cPlanRoute);
  Integer Points = 0, Collecting = 0;
  for (TXGameObject* O : G.GameObjects()) {
    const TXTrackPoint* T = O->TrackPoint();
    for (Integer I = 0; I < T->GetPointCount(); ++I) {
      const Integer Number = T->Points[size_t(I)].GreenIndex;
      // Keeps the highest collecting number over all members; it stays 0 when no point carries a
      // higher one.
      Collecting = std::max(Collecting, Number);
      Canvas.Disc(T->GetPoint(I), 2, PlanColour(Number));
      if (I > 0)
        Canvas.Line(T->GetPoint(I - 1), T->GetPoint(I), {200, 200, 200});
    }
    Points += T->GetPointCount();
    // The last point of the track is the member's destination; the test keeps a member without
    // points from asking for point -1.
    if (T->GetPointCount() > 0)
      Canvas.Disc(T->GetPoint(T->GetPointCount() - 1), 4, cPlanTarget);
  }
  Canvas.Disc(From, 5, cPlanRoute);
  Canvas.Write(A.Free[1]);
  std::printf("route: %d points, %d cross-sections (%d before widening), found %s, direct %s\n", Route.Count(),
              Integer(After.size()), Integer(Before.size()), G.FindPath() ? "yes" : "no", G.DirectPath() ? "yes" : "no");
  std::printf("members: %d with %d track points, %d collecting points; target (%.2f, %.2f)%s\n", N, Points, Collecting,
              G.TargetPosition.X, G.TargetPosition.Z, G.PosCorrected() ? ", position corrected" : "");
  std::printf("time per call: %.3f ms -> %s\n", Ms, A.Free[1].c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv)
{
  if (HelpAsked(argc, argv))
    return PrintUsage(PlanUsageText);
  if (argc < 2)
    return PlanUsage();
  const String Command = argv[1];
  try {
    // Each command names its own options, first those that take a value, then the plain flags.
    if (Command == "grid")
      return PlanGrid(PlanParse(argc, argv, {"members", "cols", "format", "priorities", "remove"}, {"defrag"}));
    if (Command == "layout")
      return PlanLayout(PlanParse(argc, argv, {"members", "min", "angle", "seed"}, {"ring"}));
    if (Command == "route")
      return PlanRoute(PlanParse(argc, argv, {"members", "from", "to", "cols"}, {}));
    return PlanUsage();
  } catch (const EPlanUsage& E) {
    std::fprintf(stderr, "group-plan: %s\n", E.Message().c_str());
    return PlanUsage();
  } catch (const Exception& E) {
    std::fprintf(stderr, "group-plan: %s\n", E.Message().c_str());
    return 1;
  }
}
