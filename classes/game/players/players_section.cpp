// players_section.cpp - the players' section of maps, saved games and replays: the list's settings,
// every player record (machines, game-object frames, groups, armies), the friend and enemy lists and
// the scenario list, each record found again by its markers.
#include <algorithm>

#include "game/objects/object_records.h"
#include "game/objects/races.h"
#include "game/objects/space_partition.h"
#include "game/objects/state_machine.h"
#include "game/players/players.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/stream_helpers.h"
#include "rtl/streams.h"

namespace {

// Turns the players list into one binary section and back, and does the same for the tick phases
// of a saved game. Saving writes the settings, the chosen players' records, a friend table, an
// enemy table and the scenario list; loading reads them in that same order, so a writer and its
// reader must change together. A read error inside one player's record is noted and the load goes
// on, while one in the section's own fields ends it. Relations and ticks name a player by its
// position among the saved ones, so ticks can be read and restored just after the matching players
// are loaded.
constexpr const char* cPlayersBegin = "PlayersBegin";
constexpr const char* cPlayersEnd = "PlayersEnd";
constexpr const char* cPlayerBegin = "PlayerBegin";
constexpr const char* cPlayerEnd = "PlayerEnd";
// A player record takes at least its markers, names and fixed fields.
constexpr Integer cMinPlayerRecordBytes = 120;

// Asks the reader for the bytes before seeking, because a seek only moves the position and would
// not itself notice a record that is cut short.
void SkipBytes(TXRecordReader& R, Integer ACount, std::string_view AWhat)
{
  R.Need(ACount, AWhat);
  R.Stream()->Seek(ACount, soCurrent);
}

} // namespace

// ---- the scenario list's record when no project supplies one: no scenarios, an empty machine

void XWriteEmptyScenarioList(TStream* AStream)
{
  AStream->WriteInteger(0);
  TXStateMachine().WriteToStream(AStream);
  WriteStreamString(AStream, String());
}

void TXPlayersServices::WriteScenarioList(TStream* AStream) { XWriteEmptyScenarioList(AStream); }

// Consumes nothing. LoadFromStream next seeks "PlayersEnd" from wherever the position stands, so
// the unread record is passed over on the way to the tag.
void TXPlayersServices::ReadScenarioList(TStream* AStream) { (void)AStream; }

// ---- one player

void TXPlayer::SaveToStream(TStream* AStream) const
{
  if (!AStream)
    return;
  // ReadRecord matches these writes one for one in type and order. A field added or moved here
  // alone would shift what is read after it.
  const TXRecordWriter W{AStream};
  W.Str(cPlayerBegin);
  W.Str(FPlayerRace ? FPlayerRace->Name : String());
  W.Str(Name);
  W.Int(0);
  // The counts of the relations the section's lists keep: static players are left out of them.
  const auto Saved = [](const std::vector<TXPlayer*>& AList) {
    return Integer(std::count_if(AList.begin(), AList.end(), [](const TXPlayer* P) { return !P->StaticPlayer; }));
  };
  // With friends A, B and C, of which B is static, this writes 2. ReadRecord reads both counts and
  // drops them; the relations themselves come from the section's tables.
  W.Int(Saved(FFriends));
  W.Int(Saved(FEnemies));
  // The mode goes out as its number, so the order of the TXControlMode values is part of the
  // stored format.
  W.Byte1(Byte(FControlMode));
  W.Int(Priority);
  FGlobalStateMachine->WriteToStream(AStream);
  FGroupsStateMachine->WriteToStream(AStream);
  W.Bool(GlobalStateMachineEnabled);
  W.Bool(GroupsStateMachineEnabled);
  W.Int(FGlobalStateMachineInterval);
  W.Int(FGroupsStateMachineInterval);
  W.Sgl(GlobalStateMachineDeltaTime);
  W.Sgl(GroupsStateMachineDeltaTime);
  XWritePlayerObjects(AStream, const_cast<TXPlayer*>(this));
  FGroups->WriteToStream(AStream);
  W.Bool(FEnabled);
  W.Int(RandomKey);
  // Four bytes that ReadRecord skips, as it does the sixteen padding bytes further down; both must
  // keep their size.
  W.Int(0);
  W.Int(FirstCube);
  W.Int(SecondCube);
  W.Str(GlobalBeforeSaveStateName);
  W.Str(GlobalAfterLoadStateName);
  W.Str(GroupsBeforeSaveStateName);
  W.Str(GroupsAfterLoadStateName);
  WriteStreamPadding(AStream, 16);
  FArmies->SaveToStream(AStream);
  W.Str(cPlayerEnd);
}

// Reads a single record with a reader of its own, whereas the section's load calls ReadRecord
// directly so that its records share one reader. A reader's error passes on to the caller.
bool TXPlayer::LoadFromStream(TStream* AStream, std::vector<String>* AFaults)
{
  if (!AStream)
    return false;
  TXRecordReader R(AStream, nullptr);
  return ReadRecord(R, AFaults);
}

// Overwrites the player field by field as it reads, with no way back: after an error midway the
// fields already read keep their new values and the later ones their old. True means the record
// was read through and its "PlayerEnd" found.
bool TXPlayer::ReadRecord(TXRecordReader& R, std::vector<String>* AFaults)
{
  TStream* S = R.Stream();
  // Comes before the tag is sought, so a player whose "PlayerBegin" is not found ends up without
  // objects too.
  ClearGameObjects();
  if (!SeekStreamTag(S, cPlayerBegin))
    return false;
  const String RaceName = R.Str("race name");
  // An unknown race name, or no race list at all, leaves the player's race as it was and the load
  // goes on.
  if (TXRace* Race = FRaces ? FRaces->RaceByName(RaceName) : nullptr)
    SetPlayerRace(Race);
  Name = R.Str("player name");
  for (const char* F : {"reserved", "friend count", "enemy count"})
    R.Int(F);
  const Byte Mode = R.Byte1("control mode");
  // Tested before the cast, so that no number outside the enumeration gets into FControlMode. The
  // test takes cmPlayer as the highest mode; a mode added after it would be refused here.
  if (Mode > Byte(cmPlayer))
    R.Fail("control mode", Format("%d is no control mode", Integer(Mode)));
  FControlMode = TXControlMode(Mode);
  Priority = R.Int("priority");
  R.Embedded("global state machine", [&] { FGlobalStateMachine->ReadFromStream(S); });
  // Set after the read, so that whatever owner the read leaves behind, the machine ends up
  // belonging to this player.
  FGlobalStateMachine->SetOwner(this, &XHandleClassPlayer);
  R.Embedded("groups state machine", [&] { FGroupsStateMachine->ReadFromStream(S); });
  FGroupsStateMachine->SetOwner(this, &XHandleClassPlayer);
  GlobalStateMachineEnabled = R.Bool("global machine enabled");
  GroupsStateMachineEnabled = R.Bool("groups machine enabled");
  FGlobalStateMachineInterval = R.Int("global machine interval");
  FGroupsStateMachineInterval = R.Int("groups machine interval");
  GlobalStateMachineDeltaTime = R.Sgl("global machine delta time");
  GroupsStateMachineDeltaTime = R.Sgl("groups machine delta time");
  bool Ended = false;
  R.Embedded("game objects", [&] { Ended = XReadPlayerObjects(S, this, AFaults).Ended; });
  // Groups, cubes, state names and armies are not read in this case and keep the values the player
  // had.
  if (Ended)
    return false;
  R.Embedded("groups", [&] { FGroups->ReadRecord(R); });
  FEnabled = R.Bool("enabled");
  RandomKey = R.Int("random key");
  SkipBytes(R, 4, "reserved");
  FirstCube = R.Int("first cube");
  SecondCube = R.Int("second cube");
  GlobalBeforeSaveStateName = R.Str("global before-save state");
  GlobalAfterLoadStateName = R.Str("global after-load state");
  GroupsBeforeSaveStateName = R.Str("groups before-save state");
  GroupsAfterLoadStateName = R.Str("groups after-load state");
  SkipBytes(R, 16, "reserved");
  R.Embedded("armies", [&] { FArmies->LoadFromStream(R); });
  return SeekStreamTag(S, cPlayerEnd);
}

void TXPlayer::SaveToFile(const String& AFileName) const
{
  XSaveRecordFile(AFileName, [this](TStream* S) { SaveToStream(S); });
}

void TXPlayer::LoadFromFile(const String& AFileName)
{
  XLoadRecordFile(AFileName, [this](TStream* S) { LoadFromStream(S); });
}

// ---- the section

void TXPlayers::WriteSectionHead(TStream* AStream) const
{
  const TXRecordWriter W{AStream};
  W.Str(cPlayersBegin);
  // The loader reads this count and makes no use of it; it merely holds its place in the layout.
  W.Int(Races ? Races->GetRaceCount() : 0);
  W.Bool(FUpdateSection);
  W.Bool(FAutoClearSection);
  W.Int(FAutoClearInterval);
  W.Bool(FEnabled);
  W.Int(SpacePartition ? SpacePartition->UniqIdCounter : 0);
  W.Int(0);
}

void TXPlayers::WriteSectionTail(TStream* AStream) const
{
  // Either way one scenario record is written, so the section has the same form with or without a
  // project.
  if (Services)
    Services->WriteScenarioList(AStream);
  else
    XWriteEmptyScenarioList(AStream);
  WriteStreamString(AStream, cPlayersEnd);
}

void TXPlayers::SaveToStream(TStream* AStream) const
{
  if (!AStream)
    return;
  const TXRecordWriter W{AStream};
  WriteSectionHead(AStream);
  std::vector<const TXPlayer*> Saved;
  for (const TXPlayer* P : FPeers)
    if (!P->StaticPlayer)
      Saved.push_back(P);
  W.Int(Integer(Saved.size()));
  for (const TXPlayer* P : Saved)
    P->SaveToStream(AStream);
  // Why the saved players alone: the reader counts the players it loaded, so an index that also
  // counted a static player would name the player after the one meant.
  const auto Relations = [&](bool AFriends) {
    // Each table is the number of players, then for each one a count and that many indices. With
    // peers A, S (static) and B, where A is a friend of S and B, the table reads 2, then 1 and 1
    // for A, then B's own list: B is index 1 here although it stands at 2 in FPeers.
    W.Int(Integer(Saved.size()));
    for (const TXPlayer* P : Saved) {
      std::vector<Integer> Indices;
      const Integer Count = AFriends ? P->GetFriendPlayerCount() : P->GetEnemyPlayerCount();
      for (Integer I = 0; I < Count; ++I) {
        const TXPlayer* Other = AFriends ? P->GetFriendPlayer(I) : P->GetEnemyPlayer(I);
        // A static player is not in Saved, so a relation to it is dropped; the count is therefore
        // taken from Indices and not from Count.
        if (const auto It = std::find(Saved.begin(), Saved.end(), Other); It != Saved.end())
          Indices.push_back(Integer(It - Saved.begin()));
      }
      W.Int(Integer(Indices.size()));
      for (Integer J : Indices)
        W.Int(J);
    }
  };
  Relations(true);
  Relations(false);
  WriteSectionTail(AStream);
}

void TXPlayers::SaveToStreamByControlMode(TStream* AStream, TXControlMode AMode) const
{
  if (!AStream)
    return;
  const TXRecordWriter W{AStream};
  WriteSectionHead(AStream);
  Integer Count = 0;
  for (const TXPlayer* P : FPeers)
    Count += P->ControlMode() == AMode ? 1 : 0;
  W.Int(Count);
  for (const TXPlayer* P : FPeers)
    if (P->ControlMode() == AMode)
      P->SaveToStream(AStream);
  // One pass each for friends and enemies, in the form Relations writes. With three matching
  // players each pass writes 3, 0, 0, 0, which the loader reads without adding a relation.
  for (int List = 0; List < 2; ++List) {
    W.Int(Count);
    for (Integer I = 0; I < Count; ++I)
      W.Int(0);
  }
  WriteSectionTail(AStream);
}

// Replaces the players first and reads afterwards, so a stream without the section still leaves
// the old non-static players deleted. When an error is raised, the settings and players read up to
// then stay in place.
void TXPlayers::LoadFromStream(TStream* AStream, bool AKeep)
{
  if (!AStream)
    return;
  LoadFaults.clear();
  if (AKeep) {
    // Runs from the end because DeletePlayerAt closes the gap: the indices still to be visited do
    // not shift. The static players kept then fill places 0 to Base - 1.
    for (Integer I = GetPlayerCount(); I-- > 0;)
      if (!GetPlayer(I)->StaticPlayer)
        DeletePlayerAt(I);
  } else
    ClearPlayers();
  // The section's relation lists count the loaded players alone.
  const Integer Base = GetPlayerCount();
  // Pairs SceneBeginUpdate with exactly one SceneEndUpdate on each way out, be it the early
  // return, an exception or the normal end. End clears S, so the destructor does nothing after the
  // explicit call below.
  struct TSceneUpdate
  {
    TXPlayersServices* S;
    explicit TSceneUpdate(TXPlayersServices* AServices) : S(AServices) { if (S) S->SceneBeginUpdate(); }
    ~TSceneUpdate() { End(); }
    void End()
    {
      if (S)
        S->SceneEndUpdate();
      S = nullptr;
    }
  } SceneUpdate(Services);
  if (!SeekStreamTag(AStream, cPlayersBegin))
    return;
  TXRecordReader R(AStream, nullptr);
  try {
    R.Int("race count");
    FUpdateSection = R.Bool("update section");
    FAutoClearSection = R.Bool("auto clear section");
    FAutoClearInterval = R.Int("auto clear interval");
    FEnabled = R.Bool("enabled");
    const Integer Counter = R.Int("uniq id counter");
    if (Counter < 0 || Counter > cMaxUniqId)
      R.Fail("uniq id counter", Format("%d is outside 0 to %d", Counter, cMaxUniqId));
    if (SpacePartition)
      SpacePartition->UniqIdCounter = Counter;
    SkipBytes(R, 4, "reserved");
    const Integer Count = R.Count("players", cMinPlayerRecordBytes, cMaxPackedHandleIndex);
    const bool Lan = Services && Services->LanSessionActive();
    for (Integer I = 0; I < Count; ++I) {
      TXPlayer* P = AddPlayer();
      // Kept static players take up places as well, so the list can be full before Count is
      // reached: AddPlayer returns nil once it holds 32768 players, indices 0 to 0x7FFF.
      if (!P)
        R.Fail("players", "no more players fit the packed group handle");
      // A damaged record ends where it is damaged; the next one is found by its "PlayerBegin".
      try {
        P->ReadRecord(R, &LoadFaults);
      } catch (const EReadError& E) {
        // Only EReadError is held back here; another Exception reaches the outer handler and ends
        // the whole load.
        LoadFaults.push_back(Format("player %d: ", I) + E.Message());
      }
      // Has to follow ReadRecord, which sets the control mode from the stream.
      if (Lan)
        P->SetControlMode(cmNone);
    }
    // Why again: the objects made while reading drew ids from the counter before each took its
    // stored one back.
    if (SpacePartition)
      SpacePartition->UniqIdCounter = Counter;
    // A stream that ends right after the player records is accepted and simply yields no
    // relations.
    if (AStream->Position() < AStream->Size())
      for (bool Friends : {true, false}) {
        const Integer Lists = R.Count(Friends ? "friend lists" : "enemy lists", 4, cMaxPackedHandleIndex);
        for (Integer I = 0; I < Lists; ++I) {
          const Integer N = R.Count("relation count", 4, cMaxPackedHandleIndex);
          for (Integer K = 0; K < N; ++K) {
            const Integer J = R.Int("relation index");
            TXPlayer* A = GetPlayer(Base + I);
            // J is checked on its own because GetPlayer would accept some bad values: with Base 2,
            // an index of -1 would name the kept static player at place 1. Indices that name
            // nobody are still read, so the position stays right for the next list.
            TXPlayer* B = J >= 0 && J < Count ? GetPlayer(Base + J) : nullptr;
            if (A && B)
              Friends ? A->AddFriendPlayer(B) : A->AddEnemyPlayer(B);
          }
        }
      }
    if (Services)
      Services->ReadScenarioList(AStream);
  } catch (const Exception& E) {
    throw EReadError("Players section: " + E.Message());
  }
  SceneUpdate.End();
  // Leaves the position behind the tag, ready for whatever the stream holds next.
  SeekStreamTag(AStream, cPlayersEnd);
  if (SpacePartition)
    SpacePartition->PrepareSpaceChildren();
  for (const String& F : LoadFaults)
    DebugLog("Players section: " + F);
}

// ---- a saved game's ticks: the saved players' count, then per player the auto-clear phase, the
// one-shot re-file flag and its sections, each with its interval, phase and object indices

namespace {

std::vector<const TXPlayer*> SavedPlayers(const std::vector<TXPlayer*>& APeers)
{
  std::vector<const TXPlayer*> Saved;
  for (const TXPlayer* P : APeers)
    if (!P->StaticPlayer)
      Saved.push_back(P);
  return Saved;
}

// A section's record takes at least its interval, phase and object count.
constexpr Integer cMinSavedSectionBytes = 4 + 4 + 8 + 8 + 4 + 4;

} // namespace

// The record has no tags: ReadTicks must start at exactly the position where this began. Objects
// are named by their index in the player's own object list.
void TXPlayers::WriteTicks(TStream* AStream) const
{
  const TXRecordWriter W{AStream};
  const std::vector<const TXPlayer*> Saved = SavedPlayers(FPeers);
  W.Int(Integer(Saved.size()));
  for (const TXPlayer* P : Saved) {
    const TXSavedTicks T = P->Partition()->SavedTicks();
    W.Sgl(T.AutoClearDeltaTime);
    W.Bool(T.UpdateSection);
    W.Int(Integer(T.Sections.size()));
    for (const TXSavedSection& S : T.Sections) {
      W.Int(S.Interval);
      W.Sgl(S.Phase.DeltaTime);
      AStream->WriteDouble(S.Phase.Accumulated.DeltaTime);
      AStream->WriteDouble(S.Phase.Accumulated.NewTime);
      W.Int(S.Phase.Cursor);
      W.Int(Integer(S.Objects.size()));
      for (Integer I : S.Objects)
        W.Int(I);
    }
  }
}

// Fills a local result and changes no player, so an error raised halfway leaves the running ticks
// as they were; RestoreTicks applies the result as a separate step.
std::vector<TXSavedTicks> TXPlayers::ReadTicks(TStream* AStream) const
{
  TXRecordReader R(AStream, nullptr);
  const std::vector<const TXPlayer*> Saved = SavedPlayers(FPeers);
  // Nine bytes is the least a player takes: 4 for the auto-clear phase, 1 for the flag and 4 for
  // the section count.
  const Integer Count = R.Count("players", 9, cMaxPackedHandleIndex);
  if (Count != Integer(Saved.size()))
    R.Fail("players", Format("%d, but the map holds %d", Count, Integer(Saved.size())));
  std::vector<TXSavedTicks> Ticks(static_cast<size_t>(Count));
  for (Integer P = 0; P < Count; ++P) {
    TXSavedTicks& T = Ticks[size_t(P)];
    const Integer Objects = Saved[size_t(P)]->GetGameObjectCount();
    // Shared by all sections of one player, so an object can be filed in one section at most. With
    // three objects, sections {0, 2} and {2} fail at the second 2, and an index of 3 fails as
    // outside 0 to 2.
    std::vector<bool> Filed(size_t(Objects), false);
    T.AutoClearDeltaTime = R.Sgl("auto clear phase");
    T.UpdateSection = R.Bool("update section");
    T.Sections.resize(size_t(R.Count("sections", cMinSavedSectionBytes, cMaxPackedHandleIndex)));
    for (TXSavedSection& S : T.Sections) {
      S.Interval = R.Int("section interval");
      S.Phase.DeltaTime = R.Sgl("section phase");
      S.Phase.Accumulated.DeltaTime = R.Dbl("section gathered time");
      S.Phase.Accumulated.NewTime = R.Dbl("section time");
      S.Phase.Cursor = R.Int("section cursor");
      // The upper end is included: with five objects a cursor of 5 passes and 6 fails. The bound
      // is the player's object count, as the section's own count is read only after the cursor.
      if (S.Phase.Cursor < 0 || S.Phase.Cursor > Objects)
        R.Fail("section cursor", Format("%d is outside 0 to %d", S.Phase.Cursor, Objects));
      S.Objects.resize(size_t(R.Count("section objects", 4, Objects)));
      for (Integer& I : S.Objects) {
        I = R.Int("section object");
        if (I < 0 || I >= Objects || Filed[size_t(I)])
          R.Fail("section object", Format("%d is no object of player %s or is filed twice", I,
                                          Saved[size_t(P)]->Name.c_str()));
        Filed[size_t(I)] = true;
      }
    }
  }
  return Ticks;
}

void TXPlayers::RestoreTicks(const std::vector<TXSavedTicks>& ATicks)
{
  const std::vector<const TXPlayer*> Saved = SavedPlayers(FPeers);
  // Pairs players and ticks by position and stops at the shorter list, so with three ticks and two
  // saved players the third is left out.
  for (size_t I = 0; I < std::min(Saved.size(), ATicks.size()); ++I)
    Saved[I]->Partition()->RestoreTicks(ATicks[I]);
}
