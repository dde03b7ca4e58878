// session.h - what session-tool runs: a project on the sample folder stepping fixed frames of 1/60 s,
// the orders it gives at the end of each frame step, the digests of what the record manager stored
// or played, and the sample map with its flagged state machine.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rtl/types.h"

class TXProject;
class TXPackage;
class TToolProject;

// One order line: "FRAME move PLAYER GROUP X Z" (the group's route to the point, then its state
// "Walk"), "FRAME grid PLAYER GROUP COLS", "FRAME state OBJECTID STATE". PLAYER and GROUP are names or
// indices.
struct TSessionOrder
{
  enum TKind { okMove, okGrid, okState } Kind = okMove;
  Integer Frame = 0;
  String Player, Group, State;
  Single X = 0, Z = 0;
  Integer Cols = 0, ObjectID = 0;
};

// Raises Exception "FILE:LINE: why" on a line it cannot read.
std::vector<TSessionOrder> SessionReadOrders(const std::string& AFile);

// The hashes of a digest line: 64-bit FNV-1a over the objects in unique-id order, the groups and the
// players' random keys; the carried one without state names and track-point indices.
struct TSessionHashes
{
  uint64_t Full = 0, Carried = 0;
};
TSessionHashes SessionHash(TXProject& AProject);

// A run of the project with fixed frames: orders at the end of each frame step, a digest line after
// each package's object pass.
class TSessionRun
{
public:
  TSessionRun();
  ~TSessionRun();
  TXProject& Project() const;

  void SetOrders(std::vector<TSessionOrder> AOrders) { FOrders = std::move(AOrders); }
  // One fixed frame; the network is polled before it.
  void Frame();
  Integer Frames() const { return FFrame; }
  // The digest's lines so far, and the final line with one line per object.
  const std::vector<std::string>& Digest() const { return FDigest; }
  void Finish();
  void WriteDigest(const std::string& AFile) const;
  // The orders a frame gave that could not be carried out (a missing group or object).
  const std::vector<std::string>& Skipped() const { return FSkipped; }

private:
  void GiveOrders();
  bool LanClient() const;

  std::unique_ptr<TToolProject> FTool;
  std::vector<TSessionOrder> FOrders;
  std::vector<std::string> FDigest, FSkipped;
  Integer FFrame = 0;
  Integer FPackages = 0;
};

// The sample: a map of 64 with two players of the sample races, two groups of ten each, and every
// soldier's own machine of flagged states ("Idle" LanClientExecute, "Mark" LanServerRecord and
// LanClientRecord, "Local" LanClientExecute), and every group's ("Stand", and "Walk"
// LanServerRecord: a move order's walk). Raises Exception when the project lacks a race.
void SessionMakeSample(TXProject& AProject);
