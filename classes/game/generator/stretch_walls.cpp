// stretch_walls.cpp - the castle walls for the formations.
#include "game/generator/stretch_walls.h"

#include "game/generator/castles.h"
#include "game/generator/wall_constructor.h"
#include "game/objects/game_object.h"

std::vector<TXStretchWallSource::TBlock> TXWallConstructorStretchWalls::MainWallBlocks()
{
  std::vector<TBlock> Blocks;
  TXCastleCollection* Castles = FConstructor ? FConstructor->Castles() : nullptr;
  for (Integer C = 0; Castles && C < Castles->Count(); ++C) {
    const TXCastleItem* Castle = Castles->GetItem(C);
    for (Integer B = 0; Castle && B < Castle->MainWallBlocks()->Count(); ++B) {
      TXMainWallBlockItem* Block = Castle->GetMainWallBlock(B);
      TXGameObject* O = Block ? FConstructor->GetBlockGameObject(Block) : nullptr;
      if (!O)
        continue;
      Blocks.push_back({Block->Position, O->GetTransformedVirtualDirection(), false, Block});
    }
  }
  return Blocks;
}

TXStretchWall* TXWallConstructorStretchWalls::View(TXCastleWall* AWall)
{
  FView.Wall = AWall;
  return AWall ? &FView : nullptr;
}

TXStretchWall* TXWallConstructorStretchWalls::WallOfObject(const TXGameObject* AObject)
{
  if (!FConstructor || !AObject)
    return nullptr;
  return View(FConstructor->GetCastleWall(FConstructor->FindMainWallBlock(AObject->GetCustomName())));
}

TXStretchWall* TXWallConstructorStretchWalls::WallOf(const void* ABlockKey)
{
  if (!FConstructor || !ABlockKey)
    return nullptr;
  return View(FConstructor->GetCastleWall(static_cast<TXMainWallBlockItem*>(const_cast<void*>(ABlockKey))));
}

bool TXWallConstructorStretchWalls::SegmentCrossesWalls(const TVector3f& A, const TVector3f& B)
{
  TVector3f Crossing;
  return FConstructor && FConstructor->SegmentIntersectsWalls(A, B, Crossing);
}

Integer TXWallConstructorStretchWalls::TWallView::GetRowCount() const { return Wall->GetRowCount(); }

Integer TXWallConstructorStretchWalls::TWallView::GetColCount() const { return Wall->GetColCount(); }

TXWallCellLink* TXWallConstructorStretchWalls::TWallView::GetCell(Integer ARow, Integer ACol) const
{
  return Wall->TryGetCell(ARow, ACol);
}

Integer TXWallConstructorStretchWalls::TWallView::GetRowAt(const TVector3f& APoint) const { return Wall->GetRowAt(APoint); }

TVector3f TXWallConstructorStretchWalls::TWallView::GetLine() const
{
  TVector3f L;
  Wall->GetLine(L);
  return L;
}

TVector3f TXWallConstructorStretchWalls::TWallView::GetDirection() const
{
  TVector3f D;
  Wall->GetDirection(D);
  return D;
}
