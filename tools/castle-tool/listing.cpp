// castle-tool: the listing of castles and walls, and the walls section of map files as stored.
#include <cstdio>
#include <cstring>
#include <memory>

#include "castle_tool.h"
#include "game/generator/wall_constructor.h"
#include "game/objects/game_object.h"
#include "qvrbase/core/file_io.h"
#include "rtl/exceptions.h"
#include "rtl/streams.h"

namespace {

// Prints the castles and walls of a wall constructor as text, and cuts the raw walls section out
// of a map file. The two entry points share no state. The section has no marker of its own, so it
// is found by its neighbours: the end tag closes the file, and each players' end tag before it is
// tried until one is followed by data that a wall constructor reads exactly to the end.
const char* const ListingKinds[] = {"wall", "tower", "gates"};

String ListingName(const String& AName)
{
  // The dash keeps an empty name visible as a word, so the fields after it in the line do not
  // shift.
  return AName.empty() ? String("-") : AName;
}

// A length-prefixed tag as the map file stores it.
String ListingTag(const char* ATag)
{
  const uint32_t N = uint32_t(std::strlen(ATag));
  String Out(4, '\0');
  // The length goes out lowest byte first whatever the machine's own order. "GameMapEnd" has 10
  // characters, so its tag is the bytes 10, 0, 0, 0 and then the text, 14 bytes in all.
  for (int I = 0; I < 4; ++I)
    Out[size_t(I)] = char((N >> (8 * I)) & 0xff);
  return Out + ATag;
}

} // namespace

void CastleToolList(const TXWallConstructor& AWalls, bool AAtObjects)
{
  const TXCastleCollection* Castles = AWalls.Castles();
  std::printf("castles %d\n", Castles->Count());
  for (Integer C = 0; C < Castles->Count(); ++C) {
    const TXCastleItem* Castle = Castles->GetItem(C);
    const TXMainWallBlockCollection* Blocks = Castle->MainWallBlocks();
    std::printf("castle %d \"%s\" race %s player %s, %d blocks\n", C, Castle->Name.c_str(), Castle->RaceName.c_str(),
                Castle->PlayerName.c_str(), Blocks->Count());
    for (Integer B = 0; B < Blocks->Count(); ++B) {
      const TXMainWallBlockItem* Block = Blocks->GetItem(B);
      // A block type above btGates would index past the three names, so it is shown under the
      // first one.
      std::printf("  block %d %s %s %s", B, ListingKinds[Block->BlockType <= btGates ? Block->BlockType : 0],
                  Block->Name.c_str(), ListingName(Block->GameObjectCustomName).c_str());
      if (Block->BlockType == btWall)
        std::printf(" previous %s next %s",
                    ListingName(Block->PreviousBlock ? Block->PreviousBlock->GameObjectCustomName : String()).c_str(),
                    ListingName(Block->NextBlock ? Block->NextBlock->GameObjectCustomName : String()).c_str());
      std::printf(" variation %s", ListingName(Block->VariationName).c_str());
      // The object is looked up just when positions are wanted; a block without one gets no "at"
      // part.
      if (TXGameObject* Object = AAtObjects ? AWalls.GetBlockGameObject(Block) : nullptr) {
        const TVector4f P = Object->GetWorldPosition();
        std::printf(" at (%.2f, %.2f, %.2f)", P.X, P.Y, P.Z);
      }
      std::printf("\n");
    }
  }
  std::printf("walls %d\n", AWalls.CastleWallCount());
  for (Integer W = 0; W < AWalls.CastleWallCount(); ++W) {
    const TXCastleWall* Wall = AWalls.GetCastleWallAt(W);
    std::printf("  wall %d owner %s from (%.2f, %.2f, %.2f) to (%.2f, %.2f, %.2f): %d rows x %d columns\n", W,
                ListingName(Wall->OwnerBlock ? Wall->OwnerBlock->GameObjectCustomName : String()).c_str(),
                Wall->StartPoint.X, Wall->StartPoint.Y, Wall->StartPoint.Z, Wall->EndPoint.X, Wall->EndPoint.Y,
                Wall->EndPoint.Z, Wall->GetRowCount(), Wall->GetColCount());
  }
  std::printf("map centre inside the castle: %s\n", AWalls.IsPointInsideCastle({0, 0, 0}) ? "yes" : "no");
}

String CastleToolWallsSection(const String& AMapFile)
{
  std::unique_ptr<TStream> File = CreateFileStream(AMapFile, fmOpenRead | fmShareDenyWrite);
  if (!File)
    throw ECastleTool{AMapFile + ": cannot be read"};
  String Bytes(size_t(File->Size()), '\0');
  File->ReadBuffer(Bytes.data(), Int64(Bytes.size()));
  const String End = ListingTag("GameMapEnd"), Players = ListingTag("PlayersEnd");
  // The size test comes first because the subtraction is unsigned and would wrap round for a file
  // shorter than the tag.
  if (Bytes.size() < End.size() || Bytes.compare(Bytes.size() - End.size(), End.size(), End) != 0)
    throw ECastleTool{AMapFile + ": no end tag"};
  const size_t Stop = Bytes.size() - End.size();
  // Why every "PlayersEnd" from the last: a name inside the section may hold those bytes too; the
  // right one is followed by the controlled player and a section that reads up to the end tag.
  for (size_t At = Bytes.rfind(Players, Stop); At != String::npos; At = At ? Bytes.rfind(Players, At - 1) : String::npos) {
    // Holds what lies between this candidate tag and the end tag, so a read that runs on cannot
    // take the end tag for data.
    TStringStream Stream(Bytes.substr(At + Players.size(), Stop - At - Players.size()));
    try {
      const Integer Length = Stream.ReadInteger();
      // A length that is negative or longer than the rest shows that these bytes are not the
      // controlled player's name, and the search moves to the tag before.
      if (Length < 0 || Length > Stream.BytesLeft())
        continue;
      // Skips the four length bytes and the name: for "Red" the length is 3 and the section starts
      // at 7.
      Stream.SetPosition(4 + Length);
      const Int64 Start = Stream.Position();
      // A fresh constructor for each candidate, so a read that broke off halfway leaves nothing
      // behind for the next. It serves as a test; its castles are dropped.
      TXWallConstructor Probe;
      Probe.ReadSection(&Stream);
      // Reading without an error is not enough: bytes left over mean a wrong start. The stored
      // bytes are returned as they are, without the controlled player, not written anew from
      // Probe.
      if (Stream.Position() == Stream.Size())
        return Stream.DataString().substr(size_t(Start));
    } catch (const Exception&) {
    }
    if (At == 0)
      break;
  }
  throw ECastleTool{AMapFile + ": no walls section reads before the end tag"};
}
