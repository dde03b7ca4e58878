// path-tool - finds paths on a grid of cells drawn in text, the way game objects find them.
//   path-tool GRID [--mask WxH] [--from C,R --to C,R] [--requests N]
// GRID: one line a row, one character a cell: '.' free, '#' blocked, a digit that tag (the tester,
// of priority 5, passes tags below 5; tag 1 always). Prints the cell path and the thinned corner
// points and draws them on the grid (S start, G goal, * path, + corner); without --from and --to the
// path runs from the first free cell to the last. --requests queues N random requests through the
// path request thread and prints their results and timings.
// Exit status 0 on success (a path or none), 1 with the message for a malformed grid, 2 for bad usage.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <vector>

#include "game/objects/collision.h"
#include "game/objects/path.h"
#include "game/objects/path_client.h"
#include "game/objects/path_data_thread.h"
#include "game/objects/world.h"
#include "platform/usage.h"
#include "rtl/format.h"
#include "rtl/random.h"
#include "rtl/strings.h"

namespace {

// Turns the text grid into a world of tagged cells and a mask filled with ones, then looks for
// paths over them with a small game object that is both the collision tester and the receiver of
// corner points. PathToolMain settles the command line before it reads the grid, chooses the two
// ends, and runs one search directly on the calling thread. With a request count it then sends
// random searches through the world's path thread and polls for the results. World and mask live
// in PathToolMain, and the objects keep working on them through pointers, so both must outlast the
// objects.
const char* const PathToolUsageText = "usage: path-tool GRID [--mask WxH] [--from C,R --to C,R] [--requests N]\n";

int PathToolUsage() { return UsageError(PathToolUsageText); }

// Carries errors in the grid or in the given cells to main, which prints them and returns 1.
// Command line mistakes don't use it; they come back as the code of PathToolUsage.
class EPathTool : public Exception { public: using Exception::Exception; };

// Two integers "A<sep>B", each within AMin..AMax.
bool PathToolPair(const String& AText, char ASeparator, Integer AMin, Integer AMax, Integer& A, Integer& B)
{
  // The first separator splits the text: "3x2" gives At = 1, then "3" and "2".
  const size_t At = AText.find(ASeparator);
  // The range is tested after both parts have parsed, so A and B may already be overwritten when
  // this returns false. The caller then leaves with the usage message and doesn't use them.
  return At != String::npos && TryStrToInt(AText.substr(0, At), A) && TryStrToInt(AText.substr(At + 1), B) &&
         A >= AMin && A <= AMax && B >= AMin && B <= AMax;
}

// Returns a rectangle of at least one row and one column, holding nothing but '.', '#' and digits.
// The code that fills the world relies on this and doesn't test again. Rows and columns in the
// messages count from 1.
std::vector<std::string> PathToolReadGrid(const std::string& AName)
{
  // Binary mode leaves line ends as they are in the file, so the '\r' of a CR LF pair is removed
  // by hand below.
  std::ifstream File(AName, std::ios::binary);
  if (!File)
    throw EPathTool(Format("%s: cannot be read", AName));
  std::vector<std::string> Rows;
  std::string Line;
  while (std::getline(File, Line)) {
    if (!Line.empty() && Line.back() == '\r')
      Line.pop_back();
    Rows.push_back(Line);
  }
  // Empty lines at the end are dropped. One in the middle stays and fails the width test, and so
  // does an empty first line, because the last row is known to hold something.
  while (!Rows.empty() && Rows.back().empty())
    Rows.pop_back();
  if (Rows.empty())
    throw EPathTool(Format("%s: no rows", AName));
  // Measuring the first row is enough for the width, as the loop below holds the other rows to it.
  if (Rows.size() > size_t(cWorldMaxSide) || Rows[0].size() > size_t(cWorldMaxSide))
    throw EPathTool(Format("%s: more than %d rows or columns", AName, cWorldMaxSide));
  for (size_t R = 0; R < Rows.size(); ++R) {
    if (Rows[R].size() != Rows[0].size())
      throw EPathTool(Format("%s:%d: %d cells, %d expected as in the first row", AName, Integer(R + 1),
                             Integer(Rows[R].size()), Integer(Rows[0].size())));
    for (size_t C = 0; C < Rows[R].size(); ++C) {
      const char Ch = Rows[R][C];
      if (Ch != '.' && Ch != '#' && (Ch < '0' || Ch > '9'))
        throw EPathTool(Format("%s:%d:%d: '%s' is not a cell ('.', '#' or a digit expected)", AName, Integer(R + 1),
                               Integer(C + 1), EscapedBytes(String(1, Ch))));
    }
  }
  return Rows;
}

// A game object of the tool: an interface with the mask, its track points.
class TPathToolObject : public TXPathClient, public TXTrackPointList
{
public:
  // Sets up the tester the way the priority rule needs it: tests by priority with the "greater"
  // comparison, at priority 5. AWorld and AMask are handed on as pointers and stay the caller's.
  TPathToolObject(TXWorld* AWorld, TXCollisionMask* AMask)
  {
    FInterface.SetMask(AMask);
    FInterface.SetOptions({coTest});
    FInterface.SetTestTypeOption(cttoPriority);
    FInterface.SetTestPriorityOption(ctpoGreater);
    FInterface.SetPriority(5);
    FInterface.SetTransformMaskOptions({tmoRotate});
    FInterface.SetWorld(AWorld);
    FInterface.SetGameObject(this);
  }
  TXCollisionInterface* PathCollisionInterface() override { return &FInterface; }
  // The object is its own sink, so the corner points of a path end up in its inherited Points
  // list, where the printing code reads them.
  TXTrackPointSink* PathTrackPoint() override { return this; }
  // The tool has no states to run, so a state name that arrives here has no effect.
  void ExecuteStateDirect(const String&) override {}

private:
  TXCollisionInterface FInterface;
};

// Column first, then row, the same order as the C,R of the command line.
String PathToolCell(const TXCellPoint& ACell)
{
  return Format("%d,%d", ACell.X, ACell.Y);
}

// Takes the rows by value because the path is drawn into them; the caller's grid stays as read.
void PathToolSearch(TXWorld& AWorld, std::vector<std::string> ARows, TXCollisionMask& AMask, TXCellPoint AFrom,
                    TXCellPoint ATo)
{
  TPathToolObject Object(&AWorld, &AMask);
  TXPath& Path = *Object.PathCollisionInterface()->Path();
  Path.SetStartCell(AFrom);
  Path.SetGoalCell(ATo);
  if (!Path.FindPath()) {
    std::printf("from %s to %s: no path\n", PathToolCell(AFrom).c_str(), PathToolCell(ATo).c_str());
    return;
  }
  std::printf("from %s to %s: path of %d cells\ncells:", PathToolCell(AFrom).c_str(), PathToolCell(ATo).c_str(),
              Path.NumTrackPoints());
  // The marks go in from weakest to strongest: '*' for the cells here, '+' for corners next, then
  // S and G, each overwriting what was there.
  for (Integer I = 0; I < Path.NumTrackPoints(); ++I) {
    const TXCellPoint P = Path.PathCells()[size_t(I)];
    std::printf(" %s", PathToolCell(P).c_str());
    ARows[size_t(P.Y)][size_t(P.X)] = '*';
  }
  // Hands the corner points to the object's sink. Object.Points is empty until this call, so it
  // has to come before the loop below.
  Path.AppendToTrackPoint();
  std::printf("\ncorner points (thinned), cell and world x,z:");
  for (const TVector3f& Point : Object.Points) {
    // Corner points are world positions, so they are turned back into cells, and the bounds are
    // tested before the cell is used as an index.
    const TXCellPoint P = AWorld.WorldToCell(Point);
    std::printf(" %s (%s,%s)", PathToolCell(P).c_str(), FloatToStr(Point.X).c_str(), FloatToStr(Point.Z).c_str());
    if (AWorld.Cells().Contains(P.X, P.Y))
      ARows[size_t(P.Y)][size_t(P.X)] = '+';
  }
  // Written last so that a corner mark can't hide an end. When both ends are the same cell, G is
  // what remains.
  ARows[size_t(AFrom.Y)][size_t(AFrom.X)] = 'S';
  ARows[size_t(ATo.Y)][size_t(ATo.X)] = 'G';
  std::printf("\n");
  for (const std::string& Row : ARows)
    std::printf("%s\n", Row.c_str());
}

// Queues ACount searches, then polls on this thread until as many results have come back. The wait
// has no time limit: it counts on every request being answered.
void PathToolRequests(TXWorld& AWorld, TXCollisionMask& AMask, Integer ACount)
{
  using TClock = std::chrono::steady_clock;
  TPathDataThread& Thread = *AWorld.PathDataThread();
  Thread.SetSleepStep(0);
  std::vector<std::unique_ptr<TPathToolObject>> Objects;
  std::vector<std::pair<TXCellPoint, TXCellPoint>> Ends;
  TRandSeedKeeper Keep;
  // A fixed seed draws the same ends on each run for the same grid size and count.
  RandSeed = 30;
  const auto Start = TClock::now();
  for (Integer I = 0; I < ACount; ++I) {
    // One object for each request, since the result code and points are read from it afterwards.
    // The unique_ptr keeps its address fixed while the vector grows, which the queued interface
    // pointer needs.
    Objects.push_back(std::make_unique<TPathToolObject>(&AWorld, &AMask));
    // Braced values are evaluated left to right, so the column is drawn before the row and the
    // sequence doesn't depend on the compiler.
    const TXCellPoint From{Random(AWorld.ColumnCount()), Random(AWorld.RowCount())};
    const TXCellPoint To{Random(AWorld.ColumnCount()), Random(AWorld.RowCount())};
    Ends.push_back({From, To});
    Thread.AddRequest(Objects.back()->PathCollisionInterface(), AWorld.CellPointToWorld(From), false, "Done", 0, 0, 0,
                      true, AWorld.CellPointToWorld(To));
  }
  Integer Delivered = 0, Deliveries = 0;
  double DeliveryMicros = 0, LongestMicros = 0;
  while (Delivered < ACount) {
    const auto Before = TClock::now();
    const Integer N = Thread.DeliverResults();
    const double Micros = std::chrono::duration<double, std::micro>(TClock::now() - Before).count();
    // An empty poll sleeps a millisecond and skips the sums below, so the time per result covers
    // just the calls that handed something back.
    if (N == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    Delivered += N;
    Deliveries += N;
    DeliveryMicros += Micros;
    LongestMicros = std::max(LongestMicros, Micros);
  }
  const double Millis = std::chrono::duration<double, std::milli>(TClock::now() - Start).count();
  Integer Codes[4] = {0, 0, 0, 0};   // -2, -1, 0, 1
  for (Integer I = 0; I < ACount; ++I) {
    const Integer Code = Objects[size_t(I)]->TagPathDataThread();
    // Shifts the code to an index: -2 becomes 0 and 1 becomes 3. Codes outside -2..1 are counted
    // in the nearest end slot.
    ++Codes[std::clamp(Code + 2, 0, 3)];
    std::printf("request %d: %s to %s: result %d, %d points\n", I + 1, PathToolCell(Ends[size_t(I)].first).c_str(),
                PathToolCell(Ends[size_t(I)].second).c_str(), Code, Integer(Objects[size_t(I)]->Points.size()));
  }
  std::printf("results: %d found, %d no path, %d goal blocked, %d start blocked\n", Codes[3], Codes[2], Codes[1],
              Codes[0]);
  // The lower bounds avoid dividing by zero. As an example, 500 requests in 250 ms print as 2000
  // requests/s.
  std::printf("%d requests in %.1f ms (%.0f requests/s); main thread %.1f us a result handed back, longest call %.1f us\n",
              ACount, Millis, ACount / std::max(Millis / 1000.0, 1e-9), DeliveryMicros / std::max(Deliveries, 1),
              LongestMicros);
}

int PathToolMain(int AArgc, char** AArgv)
{
  if (AArgc < 2 || LooksLikeOption(AArgv[1]))
    return PathToolUsage();
  const std::string GridName = AArgv[1];
  Integer MaskWidth = 1, MaskHeight = 1, Requests = 0;
  // -1 marks an end not yet chosen; the scan for free cells tests for it, and it lies outside any
  // grid.
  TXCellPoint From{-1, -1}, To{-1, -1};
  bool HasFrom = false, HasTo = false;
  for (int I = 2; I < AArgc; ++I) {
    const String Option = AArgv[I];
    // Each option takes a value, so one standing last on the line is a usage error.
    if (I + 1 >= AArgc)
      return PathToolUsage();
    const String Value = AArgv[++I];
    // A known option with a bad value matches no later branch either and falls through to the
    // usage message.
    if (Option == "--mask" && PathToolPair(Value, 'x', 1, 64, MaskWidth, MaskHeight))
      continue;
    // This is a coarse limit, as the grid hasn't been read yet. Whether the cell lies inside it is
    // tested once the world exists.
    if (Option == "--from" && PathToolPair(Value, ',', 0, cWorldMaxSide, From.X, From.Y))
      HasFrom = true;
    else if (Option == "--to" && PathToolPair(Value, ',', 0, cWorldMaxSide, To.X, To.Y))
      HasTo = true;
    else if (Option == "--requests" && TryStrToInt(Value, Requests) && Requests >= 1 && Requests <= 1000000)
      continue;
    else
      return PathToolUsage();
  }
  if (HasFrom != HasTo)
    return PathToolUsage();

  const std::vector<std::string> Rows = PathToolReadGrid(GridName);
  // Rows come first here and in SetCellTag and the mask, while TXCellPoint and CanPlaceAt take the
  // column first.
  TXWorld World(Integer(Rows.size()), Integer(Rows[0].size()));
  for (size_t R = 0; R < Rows.size(); ++R)
    for (size_t C = 0; C < Rows[R].size(); ++C) {
      const char Ch = Rows[R][C];
      // '0' and '.' both give tag 0. '#' gives 255, far above the tester's priority of 5.
      World.SetCellTag(Integer(R), Integer(C), Ch == '#' ? 255 : (Ch == '.' ? 0 : Ch - '0'));
    }
  TXCollisionMask Mask(MaskHeight, MaskWidth);
  for (Integer R = 0; R < MaskHeight; ++R)
    for (Integer C = 0; C < MaskWidth; ++C)
      Mask.SetValue(R, C, 1);
  std::printf("grid %d x %d cells, mask %d x %d\n", World.ColumnCount(), World.RowCount(), MaskWidth, MaskHeight);

  if (!HasFrom) {
    TPathToolObject Probe(&World, &Mask);
    const TXCollisionInterface& Tester = *Probe.PathCollisionInterface();
    // First walks the grid row by row from the top left, and Last mirrors it from the bottom
    // right. On 4 x 3 cells, I = 1 gives First 1,0 and Last 2,2. Each end keeps the first cell
    // where the mask fits, and both are the same cell if there is just one.
    for (Integer I = 0; I < World.ColumnCount() * World.RowCount(); ++I) {
      const TXCellPoint First{I % World.ColumnCount(), I / World.ColumnCount()};
      const TXCellPoint Last{World.ColumnCount() - 1 - First.X, World.RowCount() - 1 - First.Y};
      if (From.X < 0 && Tester.CanPlaceAt(First.X, First.Y))
        From = First;
      if (To.X < 0 && Tester.CanPlaceAt(Last.X, Last.Y))
        To = Last;
    }
  }
  // Catches given cells outside the grid and also the -1 left by a scan that found nothing. The
  // first is an error, the second an ordinary answer with exit status 0.
  if (!World.Cells().Contains(From.X, From.Y) || !World.Cells().Contains(To.X, To.Y)) {
    if (HasFrom)
      throw EPathTool(Format("cells %s and %s must lie inside the grid", PathToolCell(From), PathToolCell(To)));
    std::printf("no cell where the mask fits\n");
  } else
    PathToolSearch(World, Rows, Mask, From, To);
  // Runs whether or not the single search had a path, since the requests draw their own ends.
  if (Requests > 0)
    PathToolRequests(World, Mask, Requests);
  return 0;
}

}  // namespace

int main(int AArgc, char** AArgv)
{
  if (HelpAsked(AArgc, AArgv))
    return PrintUsage(PathToolUsageText);
  try {
    return PathToolMain(AArgc, AArgv);
  } catch (const Exception& E) {
    std::fprintf(stderr, "path-tool: %s\n", E.Message().c_str());
    return 1;
  }
}
