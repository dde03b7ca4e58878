// group_grid.cpp - fuzz target: the member grid record of a group of five. A record either reads or
// is refused with the grid as it was; a grid that read holds only the group's members, each once,
// writes a record that reads back to the same grid, and survives a rebuild and the removal of its
// members.
// fuzz-link: game_players
#include <memory>
#include <set>
#include <vector>

#include "fuzz_support.h"
#include "game/objects/game_object.h"
#include "game/players/group.h"
#include "game/players/group_grid.h"
#include "rtl/exceptions.h"
#include "rtl/format.h"
#include "rtl/streams.h"

namespace {

struct TGridGroup
{
  TGridGroup()
  {
    for (Integer I = 0; I < 5; ++I) {
      Objects.push_back(std::make_unique<TXGameObject>(nullptr));
      Group.AddGameObject(Objects.back().get());
    }
  }
  ~TGridGroup() { Group.ClearGameObjects(); }
  std::vector<std::unique_ptr<TXGameObject>> Objects;
  TXGroup Group{nullptr};
};

String GridRecord(const TXGameObjectsGrid& AGrid)
{
  TStringStream S;
  AGrid.WriteToStream(&S);
  return S.DataString();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  TGridGroup G;
  TXGameObjectsGrid* Grid = G.Group.GameObjectsGrid();
  Grid->Build(gfChess, 2);
  const String Before = GridRecord(*Grid);
  TStringStream Stream(FuzzBytes(AData, ASize));
  try {
    Grid->ReadFromStream(&Stream);
  } catch (const EReadError&) {
    FuzzCheck(GridRecord(*Grid) == Before, "a refused record changes nothing");
    return 0;
  }
  std::set<const TXGameObject*> Seen;
  for (Integer R = 0; R < Grid->GridRows(); ++R)
    for (Integer C = 0; C < Grid->Width(); ++C)
      if (const TXGameObject* O = Grid->GetCell(R, C)) {
        FuzzCheck(G.Group.IndexOfGameObject(O) >= 0, "cells hold members only");
        FuzzCheck(Seen.insert(O).second, "a member stands in one cell");
      }
  TGridGroup Copy;
  TStringStream Saved(GridRecord(*Grid));
  Copy.Group.GameObjectsGrid()->ReadFromStream(&Saved);
  FuzzCheck(GameObjectsGridText(*Copy.Group.GameObjectsGrid()) == GameObjectsGridText(*Grid),
            "a grid that read writes back the same grid");
  // Formats and sizes from the record drive a rebuild and the measures; a small grid keeps them quick.
  if (Int64(Grid->Width()) * Grid->GridRows() <= 4096) {
    Grid->MaxHoleHorizontal();
    Grid->MaxUnbalanceVertical();
    Grid->Defragment();
    Grid->DefragmentH();
    Grid->MirrorRows();
  }
  Grid->Rebuild();
  G.Group.RemoveGameObject(G.Objects[2].get());
  FuzzCheck(Grid->FindGameObjectPosition(G.Objects[2].get()).Row < 0, "a member that leaves leaves its cell");
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  TGridGroup G;
  TXGameObjectsGrid* Grid = G.Group.GameObjectsGrid();
  std::vector<TFuzzSeed> Seeds;
  for (const TXGridFormat F : {gfLine, gfChess, gfWedge}) {
    Grid->Build(F, 3);
    Seeds.push_back({Format("grid-%d.bin", Integer(F)), GridRecord(*Grid)});
  }
  Seeds.push_back({"short.bin", Seeds[0].Data.substr(0, 30)});
  return Seeds;
}
