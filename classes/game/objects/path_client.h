// path_client.h - what path finding needs of a game object: its collision interface, a handle that
// tells whether it still lives, its path status, running one of its states, and its track points as a
// sink for the points of a path; and the object's path computation, split into the grid part (any
// thread) and the track-point part (main thread).
#pragma once

#include <memory>
#include <vector>

#include "game/objects/world.h"

class TXCollisionInterface;
class TXPath;

// Path statuses: queued or in work, then the result of the computation.
inline constexpr Integer cPathQueued = 100;
inline constexpr Integer cPathFound = 1, cPathNone = 0, cPathGoalBlocked = -1, cPathStartBlocked = -2;

// The track points of a game object, as a path fills them. Main thread.
class TXTrackPointSink
{
public:
  virtual ~TXTrackPointSink() = default;
  virtual void ClearPoints() = 0;
  virtual void AddPoint(const TVector3f& APosition) = 0;
  virtual void DeletePoint(Integer AIndex) = 0;          // nothing outside the list
  virtual Integer GetPointCount() const = 0;
  virtual TVector3f GetPoint(Integer AIndex) const = 0;  // the zero vector outside the list
  virtual void SetCurrentPointIndex(Integer AIndex) = 0;
  virtual void SetPathStartIndex(Integer AIndex) = 0;
  virtual void UpdateTargetPoint() = 0;
};

// A track-point sink over a plain list: what tools and tests give as a game object's track points.
class TXTrackPointList : public TXTrackPointSink
{
public:
  void ClearPoints() override { Points.clear(); }
  void AddPoint(const TVector3f& APosition) override { Points.push_back(APosition); }
  void DeletePoint(Integer AIndex) override;
  Integer GetPointCount() const override { return Integer(Points.size()); }
  TVector3f GetPoint(Integer AIndex) const override;
  void SetCurrentPointIndex(Integer AIndex) override { CurrentIndex = AIndex; }
  void SetPathStartIndex(Integer AIndex) override { PathStartIndex = AIndex; }
  void UpdateTargetPoint() override { ++TargetUpdates; }

  std::vector<TVector3f> Points;
  Integer CurrentIndex = -1, PathStartIndex = -1, TargetUpdates = 0;
};

// The grid part of a path computation: the result code, the points for the track points (Thin: they
// come from a search and are thinned once appended), and the search's cells.
struct TXPathResult
{
  Integer Code = cPathNone;
  bool Thin = false;
  std::vector<TVector3f> Points;
  bool Searched = false;                 // the cells below hold a path found by the search
  TXCellPoint Start, Goal;
  std::vector<TXCellPoint> Cells;
};

// The grid part of CalcPath with APath's tester, on any thread: the straight line, else the search
// between the cells of the two points (each moved to the nearest free cell within AFreeRadius first).
TXPathResult ComputePath(TXPath& APath, const TVector3f& AFrom, const TVector3f& ATo, Integer AFreeRadius);

class TXPathClient
{
public:
  TXPathClient();
  virtual ~TXPathClient();   // the liveness handle expires
  TXPathClient(const TXPathClient&) = delete;
  TXPathClient& operator=(const TXPathClient&) = delete;

  virtual TXCollisionInterface* PathCollisionInterface() = 0;
  virtual TXTrackPointSink* PathTrackPoint() = 0;
  // Runs the named state at once; a name the machine does not know runs nothing.
  virtual void ExecuteStateDirect(const String& AStateName) = 0;
  // False once the object is destroyed, though not yet freed: a result that arrives then is dropped.
  virtual bool PathClientLive() const { return true; }

  // The path status: cPathQueued while a request is queued or in work, then the result.
  Integer TagPathDataThread() const { return FTagPathDataThread; }
  void SetTagPathDataThread(Integer AValue) { FTagPathDataThread = AValue; }
  // Expires when the object is destroyed. Main thread.
  std::weak_ptr<const void> LivenessHandle() const { return FAlive; }

  // The path from AFrom to ATo into the track points, on the main thread (scripts): 1 found, 0 no
  // path, -1 goal blocked, -2 start blocked; the track points change only when found.
  Integer CalcPath(const TVector3f& AFrom, const TVector3f& ATo, Integer AFreeRadius, Integer APathStartIndex,
                   Integer ACurrentIndex, bool AReplace);
  // The track-point part of CalcPath. Main thread.
  void ApplyPathResult(const TXPathResult& AResult, bool AReplace, Integer APathStartIndex, Integer ACurrentIndex);

private:
  std::shared_ptr<const Byte> FAlive;
  Integer FTagPathDataThread = 0;
};
