// path_fixtures.h - small worlds drawn in text, testers, and a game object stand-in for the path tests.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/objects/collision.h"
#include "game/objects/path.h"
#include "game/objects/path_client.h"
#include "game/objects/world.h"

// Rows of text: '.' tag 0, '#' tag 255, a digit that tag.
inline void DrawTags(TXWorld& AWorld, const std::vector<std::string>& ARows, Integer ARow0 = 0, Integer AColumn0 = 0)
{
  for (size_t R = 0; R < ARows.size(); ++R)
    for (size_t C = 0; C < ARows[R].size(); ++C) {
      const char Ch = ARows[R][C];
      AWorld.SetCellTag(ARow0 + Integer(R), AColumn0 + Integer(C), Ch == '#' ? 255 : (Ch == '.' ? 0 : Ch - '0'));
    }
}

// The tags as text: '.' for 0, a digit for 1..9, '#' above.
inline std::vector<std::string> TagRows(const TXWorld& AWorld)
{
  std::vector<std::string> Rows;
  for (Integer R = 0; R < AWorld.RowCount(); ++R) {
    std::string Row;
    for (Integer C = 0; C < AWorld.ColumnCount(); ++C) {
      const Integer T = AWorld.GetCellTag(R, C);
      Row += T == 0 ? '.' : (T >= 1 && T <= 9 ? char('0' + T) : '#');
    }
    Rows.push_back(Row);
  }
  return Rows;
}

// A world from text rows.
inline std::unique_ptr<TXWorld> MakeWorld(const std::vector<std::string>& ARows)
{
  auto World = std::make_unique<TXWorld>(Integer(ARows.size()), Integer(ARows.empty() ? 0 : ARows[0].size()));
  DrawTags(*World, ARows);
  return World;
}

// An interface of the world that tests cells of a priority below APriority (ctpoGreater), with a solid
// mask of AWidth x AHeight, not turned.
struct TTestInterface
{
  TXCollisionMask Mask;
  TXCollisionInterface Interface;
  TTestInterface(TXWorld* AWorld, Integer AWidth = 1, Integer AHeight = 1, Integer APriority = 5)
      : Mask(AHeight, AWidth)
  {
    for (Integer R = 0; R < AHeight; ++R)
      for (Integer C = 0; C < AWidth; ++C)
        Mask.SetValue(R, C, 1);
    Interface.SetMask(&Mask);
    Interface.SetOptions({coTest});
    Interface.SetTestTypeOption(cttoPriority);
    Interface.SetTestPriorityOption(ctpoGreater);
    Interface.SetPriority(APriority);
    Interface.SetTransformMaskOptions({tmoRotate});
    Interface.SetWorld(AWorld);
  }
};

// A game object stand-in: its interface, its track points, the states it ran.
class TTestClient : public TXPathClient, public TXTrackPointList
{
public:
  explicit TTestClient(TXWorld* AWorld, Integer AWidth = 1, Integer AHeight = 1) : FTest(AWorld, AWidth, AHeight)
  {
    FTest.Interface.SetGameObject(this);
  }
  ~TTestClient() override
  {
    if (OnDestroy)
      OnDestroy(this);
  }

  TXCollisionInterface& Interface() { return FTest.Interface; }
  TXCollisionInterface* PathCollisionInterface() override { return &FTest.Interface; }
  TXTrackPointSink* PathTrackPoint() override { return this; }
  void ExecuteStateDirect(const String& AStateName) override
  {
    States.push_back(AStateName);
    if (OnState)
      OnState(this, AStateName);
  }

  std::vector<String> States;
  std::function<void(TTestClient*, const String&)> OnState;
  std::function<void(TTestClient*)> OnDestroy;

private:
  TTestInterface FTest;
};

// The A* costs of the world's own array, row by row.
inline std::vector<Integer> AStarCosts(TXWorld& AWorld)
{
  std::vector<Integer> Costs;
  TXAStarGrid& A = AWorld.AStar();
  for (Integer R = 0; R < A.Rows(); ++R)
    for (Integer C = 0; C < A.Columns(); ++C)
      Costs.push_back(A.Cell(R, C).Cost);
  return Costs;
}
