// animation_cycles.cpp - the global generator, cycle items and entries, the cycles list's matrix and
// files, and the animations library.
#include "game/environment/animation_cycles.h"

#include <algorithm>
#include <set>

#include "platform/paths.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/parser.h"
#include "rtl/file_names.h"
#include "rtl/numbers.h"
#include "rtl/strings.h"

namespace {

// Keeps named entries of weighted animation items in a square matrix: the diagonal cell is the
// entry itself, a cell off it the transition from the row's entry to the column's. A library holds
// several such lists plus one of its own, and its file records only names and file names, the
// entries being in the lists' own files. Loading runs from library to list to FindOrCreate to
// entry to items. Item setters mark the owner's weight dirty, TotalWeight sums again on demand,
// and PickStartItem draws from it with the one global seed. Code that renames, adds, moves or
// deletes rows must set FNamesDirty, or lookups by name answer from the old state.
constexpr Int64 cGlobalRandomModulus = 233280;
Integer GGlobalRandomSeed = 0;

// Indexed by the enum's value, so the order must follow TXAnimationCycleItemAction. The texts are
// what saved structs contain.
constexpr const char* cCycleActionNames[] = {"actAnimation", "actTrackPoint", "actTrackPointPreset", "actExecuteState"};
// The position is the bit number in Options: acoRandomFrame at index 2 is read and written as 1 <<
// 2 = 4.
constexpr const char* cCyclesOptionNames[] = {"acoSkipActions", "acoRandomCycle", "acoRandomFrame", "acoSmoothAnimation"};

} // namespace

// ---- the global generator

Single GlobalRandom()
{
  // Why Int64: the largest seed, 233279, times 9301 is 2169727979, more than 32 signed bits hold.
  // From seed 0 the first step gives 49297, returned as about 0.211.
  GGlobalRandomSeed = Integer((Int64(GGlobalRandomSeed) * 9301 + 49297) % cGlobalRandomModulus);
  return Single(GGlobalRandomSeed) / Single(cGlobalRandomModulus);
}

// Takes one step of the shared sequence, like GlobalRandom, but covers only the lower half of its
// range.
Single NextGlobalRandom() { return GlobalRandom() * 0.5f; }

// Rounding makes AN itself a possible result, so there are AN + 1 outcomes and the two end ones
// are half as likely: for 3, a draw below 0.5 / 3 gives 0 and one above 2.5 / 3 gives 3. A range
// of 0 still uses up a draw.
Integer GlobalRandomRange(Integer AN) { return Integer(Round(GlobalRandom() * Single(AN))); }

// Keeps the remainder as the seed and returns the quotient, so the two together still hold the
// whole value: 500000 leaves 33440 as the seed and returns 2.
Integer SetGlobalRandomSeed(Integer ASeed)
{
  GGlobalRandomSeed = Integer(ASeed % cGlobalRandomModulus);
  return Integer(ASeed / cGlobalRandomModulus);
}

Integer GetGlobalRandomSeed() { return GGlobalRandomSeed; }

String AnimationCycleItemActionToStr(TXAnimationCycleItemAction AValue) { return EnumValueName(cCycleActionNames, AValue); }

// ---- names inside the program folder

String XProgramRelativeName(const String& AFileName)
{
  const String Full = ExpandFileName(AFileName), Folder = ProgramFolder();
  // Compared without regard to case, and only a path longer than the folder counts, so the folder
  // itself comes back as it was given. The cut is at the folder's length, which relies on
  // ProgramFolder ending with its separator. A name outside is returned unexpanded.
  if (Full.size() > Folder.size() && SameText(Full.substr(0, Folder.size()), Folder))
    return ".\\" + Full.substr(Folder.size());
  return AFileName;
}

bool XInsideProgramFolder(const String& AFileName)
{
  String Native;
  if (AFileName.empty() || !TryResolvePath(AFileName, Native, paConfined))
    return false;
  // The added slash makes the match end at a folder boundary: with "/app" as the folder, "/app2/x"
  // does not count as inside. The folder itself does not either, as the path must be longer than
  // the prefix.
  const String Folder = NativeProgramFolder() + "/";
  return Native.size() > Folder.size() && Native.compare(0, Folder.size(), Folder) == 0;
}

// ---- items

TXAnimationCycleItem::TXAnimationCycleItem(TXAnimationCycles* AOwner) : FOwner(AOwner)
{
  // The number is the owner's count before this item joins, so the first item is AnimationCycle0.
  // Names can repeat after a removal.
  FAnimationName = Format("AnimationCycle%d", AOwner ? AOwner->GetCycleCount() : 0);
}

void TXAnimationCycleItem::Assign(const TXAnimationCycleItem& S)
{
  FAnimationName = S.FAnimationName;
  FNumberCycle = S.FNumberCycle;
  // Copied directly along with the name, since going through SetAnimationName would put the index
  // back to -1.
  FAnimationIndex = S.FAnimationIndex;
  FAction = S.FAction;
  TrackPointMoveStep = S.TrackPointMoveStep;
  TrackPointTurnStep = S.TrackPointTurnStep;
  TrackPointIdleName = S.TrackPointIdleName;
  TrackPointMode = S.TrackPointMode;
  ExecuteStateName = S.ExecuteStateName;
  // Both the action and the number have changed, and the owner's cached total is built from them.
  if (FOwner)
    FOwner->MarkWeightDirty();
}

void TXAnimationCycleItem::SetAnimationName(const String& AValue)
{
  FAnimationName = AValue;
  // The old index belonged to the previous name.
  FAnimationIndex = -1;
}

void TXAnimationCycleItem::SetNumberCycle(Integer AValue)
{
  FNumberCycle = AValue;
  if (FOwner)
    FOwner->MarkWeightDirty();
}

void TXAnimationCycleItem::SetRandomMode(TXAnimationCycleItemAction AValue)
{
  // An owner in cycles list mode holds nothing but animations, so the requested action is
  // overridden there. An entry has no owner itself, so its own action is not forced here;
  // SetCyclesListMode sets it.
  FAction = FOwner && FOwner->CyclesList() ? actAnimation : AValue;
  FAnimationIndex = -1;
  if (FOwner)
    FOwner->MarkWeightDirty();
}

void TXAnimationCycleItem::SetTrackPointPreset(const String& AValue)
{
  FTrackPointPreset = AValue;
  // Drops the pointer found for the old name, so that the next GetPreset searches again.
  FPreset = nullptr;
}

const TXTrackPointPreset* TXAnimationCycleItem::GetPreset(const TXTrackPointLibrary* ALibrary) const
{
  // The search runs on first use and the result is kept until the preset name is set again, even
  // when a later call passes another library. A search that finds nothing is repeated on the next
  // call.
  if (!FPreset && ALibrary)
    FPreset = ALibrary->FindPreset(FTrackPointPreset);
  return FPreset;
}

void TXAnimationCycleItem::LoadFromParserStruct(const TQVRParserStruct* S)
{
  if (!S)
    return;
  SetRandomMode(TXAnimationCycleItemAction(EnumIndexOfNameFromLast(cCycleActionNames, S->GetValue("Action"), 0)));
  SetAnimationName(S->GetValue("AnimationName"));
  SetNumberCycle(S->GetIntValue("NumberCycle", 0));
  TrackPointMoveStep = S->GetFloatValue("TrackPointMoveStep", 0);
  TrackPointTurnStep = S->GetFloatValue("TrackPointTurnStep", 0);
  TrackPointIdleName = S->GetValue("TrackPointIdleName");
  SetTrackPointPreset(S->GetValue("TrackPointPreset"));
  // An absent key means mmNone; only a text that is present goes through the conversion.
  TrackPointMode = S->FindKey("TrackPointMode") ? StrToMovementMode(S->GetValue("TrackPointMode")) : mmNone;
  ExecuteStateName = S->GetValue("ExecuteStateName");
}

void TXAnimationCycleItem::SaveToParserStruct(TQVRParserStruct* S) const
{
  if (!S)
    return;
  S->SetValue("Action", EnumValueName(cCycleActionNames, FAction));
  // Only the values the action uses are written. The others come back from a load as that loader's
  // defaults: an actExecuteState item with NumberCycle 3 is read back with 0.
  switch (FAction) {
  case actAnimation:
    S->SetValue("AnimationName", FAnimationName);
    S->SetIntValue("NumberCycle", FNumberCycle);
    break;
  case actTrackPoint:
  case actTrackPointPreset:
    S->SetFloatValue("TrackPointMoveStep", TrackPointMoveStep);
    S->SetFloatValue("TrackPointTurnStep", TrackPointTurnStep);
    S->SetValue("TrackPointIdleName", TrackPointIdleName);
    S->SetValue("TrackPointMode", MovementModeToStr(TrackPointMode));
    S->SetValue("TrackPointPreset", FTrackPointPreset);
    break;
  case actExecuteState:
    S->SetValue("ExecuteStateName", ExecuteStateName);
    break;
  }
}

// ---- entries

TXAnimationCycles::TXAnimationCycles(TXAnimationCyclesList* AList) : TXAnimationCycleItem(nullptr), FList(AList) {}

TXAnimationCycles::~TXAnimationCycles() = default;

void TXAnimationCycles::SetName(const String& AValue)
{
  // An entry on the diagonal names a whole row and column, so the list renames the transitions
  // with it. A transition, or an entry not yet placed in its cell, changes only its own name.
  if (FList && FList->GetCycles(Column) == this)
    FList->RenameRow(Column, AValue);
  else
    FName = AValue;
}

String TXAnimationCycles::DisplayName() const
{
  // A row's own entry may have From empty or equal to its name, depending on whether it was
  // renamed; both show the plain name. A transition from Walk to Run shows "Walk<->Run".
  return From.empty() || SameText(From, FName) ? FName : From + "<->" + FName;
}

void TXAnimationCycles::SetCyclesListMode(bool AValue)
{
  // Set before the items are visited, because SetRandomMode asks the owner for this mode.
  // Switching it off leaves the actions as they are; the earlier ones are not restored.
  FCyclesList = AValue;
  if (!AValue)
    return;
  FAction = actAnimation;
  for (auto& I : FItems)
    I->SetRandomMode(actAnimation);
}

TXAnimationCycleItem* TXAnimationCycles::InsertCycleItem(Integer AIndex)
{
  auto Item = std::make_unique<TXAnimationCycleItem>(this);
  TXAnimationCycleItem* Result = Item.get();
  // Any index outside the present items appends, which is why the loader passes -1. The entry owns
  // the item, and the returned pointer is good until the item is removed.
  if (AIndex < 0 || AIndex >= GetCycleCount())
    FItems.push_back(std::move(Item));
  else
    FItems.insert(FItems.begin() + AIndex, std::move(Item));
  FWeightDirty = true;
  return Result;
}

Integer TXAnimationCycles::IndexOfCycleItem(const TXAnimationCycleItem* AItem) const
{
  for (size_t I = 0; I < FItems.size(); ++I)
    if (FItems[I].get() == AItem)
      return Integer(I);
  return -1;
}

void TXAnimationCycles::RemoveCycleItem(Integer AIndex)
{
  if (AIndex >= 0 && AIndex < GetCycleCount()) {
    FItems.erase(FItems.begin() + AIndex);
    FWeightDirty = true;
  }
}

void TXAnimationCycles::ExchangeCycleItems(Integer A, Integer B)
{
  // The weight stays valid, since a sum does not depend on the order.
  if (A >= 0 && B >= 0 && A < GetCycleCount() && B < GetCycleCount())
    std::swap(FItems[size_t(A)], FItems[size_t(B)]);
}

Integer TXAnimationCycles::TotalWeight() const
{
  // Items with another action add nothing here, and PickStartItem must skip the same ones, or its
  // walk would not match this total.
  if (FWeightDirty) {
    FTotalWeight = 0;
    for (const auto& I : FItems)
      if (I->Action() == actAnimation)
        FTotalWeight += I->NumberCycle();
    FWeightDirty = false;
  }
  return FTotalWeight;
}

void TXAnimationCycles::PickStartItem(Integer& AIndex, Integer& ARepeat) const
{
  // Why Round and not Trunc: r can reach w + 1 and then falls through to item 0; replays depend on
  // the numbers drawn, so the draw stays as it is.
  Integer R = GlobalRandomRange(TotalWeight()) + 1;
  // Walks the weights until R is used up; what is left tells the repeat within the item, from 1 to
  // its NumberCycle. With weights 3 and 2, R = 4 becomes 1 after item 0 and -1 after item 1,
  // giving index 1 and repeat -1 + 2 = 1.
  for (size_t I = 0; I < FItems.size(); ++I) {
    if (FItems[I]->Action() != actAnimation)
      continue;
    R -= FItems[I]->NumberCycle();
    if (R <= 0) {
      AIndex = Integer(I);
      ARepeat = R + FItems[I]->NumberCycle();
      return;
    }
  }
  // Also reached when there are no items or none is an animation, so the caller must check that
  // item 0 exists and what its action is.
  AIndex = 0;
  ARepeat = 1;
}

void TXAnimationCycles::LoadFromParserStruct(const TQVRParserStruct* S)
{
  FItems.clear();
  FWeightDirty = true;
  // The default for a struct without "Options". When that key is there the flags start from 0
  // instead, and a flag missing from it counts as off.
  Options = XCyclesOption(acoSkipActions);
  // Saving leaves out "global" for actAnimation, so a struct without that key has to mean this
  // action.
  FAction = actAnimation;
  if (!S)
    return;
  // Read before the items, so that their loader already forces actAnimation in cycles list mode.
  FCyclesList = S->GetBoolValue("CyclesList", false);
  if (FCyclesList)
    Options = 0;
  else {
    if (const TQVRParserStruct* O = S->FindKey("Options")) {
      Options = 0;
      for (size_t I = 0; I < std::size(cCyclesOptionNames); ++I)
        if (O->GetBoolValue(cCyclesOptionNames[I], false))
          Options |= Byte(1u << I);
    }
    if (const TQVRParserStruct* G = S->FindKey("global"))
      TXAnimationCycleItem::LoadFromParserStruct(G);
  }
  if (const TQVRParserStruct* Items = S->FindKey("items"))
    for (int I = 0; I < Items->Count(); ++I)
      InsertCycleItem(-1)->LoadFromParserStruct(Items->Items(I));
  if (FCyclesList)
    SetCyclesListMode(true);
}

void TXAnimationCycles::SaveToParserStruct(TQVRParserStruct* S) const
{
  if (!S)
    return;
  S->SetBoolValue("CyclesList", FCyclesList);
  // In cycles list mode the loader ignores both keys, so neither is written.
  if (!FCyclesList) {
    TQVRParserStruct* O = S->ForceKey("Options");
    for (size_t I = 0; I < std::size(cCyclesOptionNames); ++I)
      O->SetBoolValue(cCyclesOptionNames[I], (Options & (1u << I)) != 0);
    if (FAction != actAnimation)
      TXAnimationCycleItem::SaveToParserStruct(S->ForceKey("global"));
  }
  TQVRParserStruct* Items = S->ForceKey("items");
  for (const auto& I : FItems)
    I->SaveToParserStruct(Items->ForceKey("*"));
}

// ---- the list's matrix

TXAnimationCyclesList::TXAnimationCyclesList(TXAnimationsLibrary* ALibrary) : FLibrary(ALibrary) {}

TXAnimationCyclesList::~TXAnimationCyclesList() { Clear(); }

TXAnimationCycles* TXAnimationCyclesList::GetCycles(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < GetCount() ? FCells[size_t(AIndex)][size_t(AIndex)] : nullptr;
}

TXAnimationCycles* TXAnimationCyclesList::GetTransitionCycles(Integer AFrom, Integer ATo) const
{
  // Indices in range can still give nullptr: a transition cell stays empty until FindOrCreate
  // fills it.
  return AFrom >= 0 && ATo >= 0 && AFrom < GetCount() && ATo < GetCount() ? FCells[size_t(AFrom)][size_t(ATo)] : nullptr;
}

Integer TXAnimationCyclesList::IndexOfCycles(const String& AName) const
{
  if (AName.empty())
    return -1;
  // Rebuilt from the last row to the first, so among equal names the highest row wins: with Idle
  // in rows 1 and 4 the answer is 4. Only the diagonal is listed; transitions are not found by
  // name alone.
  if (FNamesDirty) {
    FNames.clear();
    for (Integer I = GetCount(); I-- > 0;)
      if (const TXAnimationCycles* C = GetCycles(I))
        FNames.emplace_back(C->Name(), I);
    FNamesDirty = false;
  }
  for (const auto& [Name, Row] : FNames)
    if (SameText(Name, AName))
      return Row;
  return -1;
}

TXAnimationCycles* TXAnimationCyclesList::FindCycles(const String& AName) const { return GetCycles(IndexOfCycles(AName)); }

TXAnimationCycles* TXAnimationCyclesList::AddCycles()
{
  const Integer N = GetCount();
  // The matrix must stay square: existing rows get one more cell before the new row of N + 1 cells
  // joins, so 2 x 2 becomes 3 x 3.
  for (auto& Row : FCells)
    Row.push_back(nullptr);
  FCells.emplace_back(size_t(N + 1), nullptr);
  auto* E = new TXAnimationCycles(this);
  E->Column = N;
  // The cell is still empty at this point, so SetName sets just this entry's name and does not go
  // through RenameRow.
  E->SetName(Format("Name%d", N));
  Cell(N, N) = E;
  FNamesDirty = true;
  return E;
}

TXAnimationCycles* TXAnimationCyclesList::FindOrCreate(const String& AFrom, const String& AName)
{
  // Finds a row by name or adds one. An empty name is never found, so it adds a row each time.
  const auto Entry = [&](const String& N) {
    if (TXAnimationCycles* C = FindCycles(N))
      return C;
    TXAnimationCycles* C = AddCycles();
    C->SetName(N);
    return C;
  };
  if (AFrom.empty() || SameText(AFrom, AName))
    return Entry(AName);
  // Both rows have to exist before the cell reference below is taken, because AddCycles grows the
  // vectors and would leave the reference dangling. New rows go to the end, so Row stays right
  // when the second call adds one.
  const Integer Row = Entry(AFrom)->Column, Col = Entry(AName)->Column;
  TXAnimationCycles*& C = Cell(Row, Col);
  if (!C) {
    C = new TXAnimationCycles(this);
    C->Column = Col;
    C->From = GetCycles(Row)->Name();
    C->SetName(GetCycles(Col)->Name());
  }
  FNamesDirty = true;
  return C;
}

void TXAnimationCyclesList::DeleteRow(Integer AIndex)
{
  if (AIndex < 0 || AIndex >= GetCount())
    return;
  for (Integer I = 0; I < GetCount(); ++I) {
    delete Cell(AIndex, I);
    // The diagonal cell lies in both the row and the column; the test keeps it from being deleted
    // twice.
    if (I != AIndex)
      delete Cell(I, AIndex);
  }
  FCells.erase(FCells.begin() + AIndex);
  for (auto& Row : FCells)
    Row.erase(Row.begin() + AIndex);
  // Entries behind the deleted column have moved one to the left, and SetName finds its row
  // through Column.
  for (auto& Row : FCells)
    for (Integer C = 0; C < Integer(Row.size()); ++C)
      if (Row[size_t(C)])
        Row[size_t(C)]->Column = C;
  FNamesDirty = true;
}

void TXAnimationCyclesList::RemoveCycles(TXAnimationCycles* AEntry)
{
  for (Integer R = 0; R < GetCount(); ++R)
    for (Integer C = 0; C < GetCount(); ++C)
      if (Cell(R, C) == AEntry) {
        Cell(R, C) = nullptr;
        delete AEntry;
        // Without its diagonal entry a row has no name, so the row and column go with all their
        // transitions. Removing a transition only empties its cell. The return that follows is
        // needed because the matrix may have shrunk under the loops.
        if (!GetCycles(R))
          DeleteRow(R);
        FNamesDirty = true;
        return;
      }
}

void TXAnimationCyclesList::ExchangeRows(Integer A, Integer B)
{
  if (A < 0 || B < 0 || A >= GetCount() || B >= GetCount() || A == B)
    return;
  // Rows and columns are both swapped so that the diagonal stays the diagonal: the entry at (A, A)
  // moves to (B, A) and then to (B, B).
  std::swap(FCells[size_t(A)], FCells[size_t(B)]);
  for (auto& Row : FCells)
    std::swap(Row[size_t(A)], Row[size_t(B)]);
  for (auto& Row : FCells)
    for (Integer C = 0; C < Integer(Row.size()); ++C)
      if (Row[size_t(C)])
        Row[size_t(C)]->Column = C;
  FNamesDirty = true;
}

void TXAnimationCyclesList::RenameRow(Integer AIndex, const String& AName)
{
  if (AIndex < 0 || AIndex >= GetCount())
    return;
  // The row's cells start at this entry and the column's cells lead to it. FName is written
  // directly, since SetName on the diagonal entry would call back into this method.
  for (Integer I = 0; I < GetCount(); ++I) {
    if (TXAnimationCycles* C = Cell(AIndex, I))
      C->From = AName;
    if (TXAnimationCycles* C = Cell(I, AIndex))
      C->FName = AName;
  }
  FNamesDirty = true;
}

void TXAnimationCyclesList::Clear()
{
  // The cells are plain pointers that own their entries, so dropping the vectors alone would leak
  // them.
  for (auto& Row : FCells)
    for (TXAnimationCycles* C : Row)
      delete C;
  FCells.clear();
  FNamesDirty = true;
}

bool TXAnimationCyclesList::LoadFromFile(const String& AFileName)
{
  // The list is emptied and takes the file name before any check, so a failed load leaves it empty
  // with the new name.
  Clear();
  FFileName = AFileName;
  TQVRParserEx Document;
  if (!XInsideProgramFolder(AFileName) || !FileStreamExists(AFileName) || !Document.LoadFromFile(AFileName) ||
      Document.Count() < 1)
    return false;
  return LoadFromParser(Document.Section(0));
}

bool TXAnimationCyclesList::LoadFromParser(const TQVRParserStruct* ASection)
{
  Clear();
  if (!ASection)
    return false;
  for (int I = 0; I < ASection->Count(); ++I) {
    const TQVRParserStruct* Child = ASection->Items(I);
    // Rows are numbered by first mention: records A, A to C, then B give A row 0, C row 1 and B
    // row 2. A repeated From and Name pair loads into the same entry, where the later record
    // replaces the items.
    FindOrCreate(Child->GetValue("From"), Child->GetValue("Name"))->LoadFromParserStruct(Child);
  }
  return true;
}

void TXAnimationCyclesList::ReadFromFile(const String& AFileName)
{
  // The checks all throw before LoadFromParser clears the list, so a refused file leaves the
  // present entries and file name untouched.
  if (!FileStreamExists(AFileName))
    throw EAnimationCyclesData(AFileName + ": no such file");
  TQVRParserEx Document;
  if (!Document.LoadFromFile(AFileName))
    throw EAnimationCyclesData(AFileName + ": not an animation cycles list (the text does not parse" +
                               (Document.ErrorLine() > 0 ? Format(" at line %d)", Document.ErrorLine()) : String(")")));
  if (Document.Count() < 1)
    throw EAnimationCyclesData(AFileName + ": not an animation cycles list (no section)");
  // Why a limit: every entry adds a row and a column to the matrix.
  const TQVRParserStruct* Section = Document.Section(0);
  std::set<String> Names;
  // Counts From as well as Name, since either can add a row, in upper case because FindOrCreate
  // matches without regard to case. The loop ends once the limit is passed.
  for (int I = 0; I < Section->Count() && Integer(Names.size()) <= cMaxReadCycles; ++I) {
    const TQVRParserStruct* Child = Section->Items(I);
    if (const String From = Child->GetValue("From"); !From.empty())
      Names.insert(UpperCase(From));
    Names.insert(UpperCase(Child->GetValue("Name")));
  }
  if (Integer(Names.size()) > cMaxReadCycles)
    throw EAnimationCyclesData(AFileName + Format(": more than %d animation cycles", cMaxReadCycles));
  LoadFromParser(Section);
  FFileName = AFileName;
}

String TXAnimationCyclesList::SaveToText() const
{
  TQVRParserEx Document;
  TQVRParserStruct* Section = Document.AddSection();
  for (const auto& Row : FCells)
    for (const TXAnimationCycles* C : Row)
      if (C && C->Stored()) {
        TQVRParserStruct* Child = Section->ForceKey("*");
        Child->SetValue("Name", C->Name());
        Child->SetValue("From", C->From);
        C->SaveToParserStruct(Child);
      }
  return Document.SaveToText();
}

bool TXAnimationCyclesList::SaveToFile(const String& AFileName)
{
  // The relative name is kept even when the write fails, while the write itself uses the path as
  // given.
  FFileName = XProgramRelativeName(AFileName);
  const String Folder = ExtractFilePath(AFileName);
  return (Folder.empty() || CreateFolderPath(Folder)) && ReplaceFileContents(AFileName, SaveToText());
}

// ---- the library

TXAnimationsLibrary::TXAnimationsLibrary() : FOwn(std::make_unique<TXAnimationCyclesList>(this)) {}

TXAnimationsLibrary::~TXAnimationsLibrary() = default;

const TMetaClass& TXAnimationsLibrary::StaticClass()
{
  static const TMetaClass M("TXAnimationsLibrary", &TPersistent::StaticClass(), FactoryOf<TXAnimationsLibrary>());
  return M;
}

void TXAnimationsLibrary::Assign(const TPersistent* ASource)
{
  if (const auto* Source = dynamic_cast<const TXAnimationsLibrary*>(ASource))
    Assign(*Source);
  else
    TPersistent::Assign(ASource);
}

void TXAnimationsLibrary::Assign(const TXAnimationsLibrary& ASource)
{
  // Clear below would empty the source as well.
  if (&ASource == this)
    return;
  const auto Copy = [](const TXAnimationCyclesList& AFrom, TXAnimationCyclesList& ATo) {
    ATo.Name = AFrom.Name;
    ATo.SetFileName(AFrom.FileName());
    TQVRParserEx Document;
    // Entries are copied by writing them to text and reading that back, so the copy shares no
    // pointers with the source and entries that are not Stored are left out.
    if (Document.LoadFromText(AFrom.SaveToText()) && Document.Count() > 0)
      ATo.LoadFromParser(Document.Section(0));
    else
      ATo.Clear();
  };
  Clear();
  for (const auto& L : ASource.FLists)
    Copy(*L, *AddCyclesList(L->Name));
  Copy(*ASource.FOwn, *FOwn);
  FFileName = ASource.FFileName;
}

TXAnimationCyclesList* TXAnimationsLibrary::AddCyclesList(const String& AName)
{
  FLists.push_back(std::make_unique<TXAnimationCyclesList>(this));
  FLists.back()->Name = AName;
  return FLists.back().get();
}

void TXAnimationsLibrary::DeleteCyclesList(Integer AIndex)
{
  if (AIndex >= 0 && AIndex < GetCount())
    FLists.erase(FLists.begin() + AIndex);
}

void TXAnimationsLibrary::DeleteCyclesList(const TXAnimationCyclesList* AList)
{
  for (Integer I = 0; AList && I < GetCount(); ++I)
    if (FLists[size_t(I)].get() == AList) {
      DeleteCyclesList(I);
      return;
    }
}

TXAnimationCyclesList* TXAnimationsLibrary::GetCyclesList(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < GetCount() ? FLists[size_t(AIndex)].get() : nullptr;
}

TXAnimationCyclesList* TXAnimationsLibrary::FindCyclesList(const String& AName) const
{
  // Searched from the end, so the list added last wins among equal names.
  for (size_t I = FLists.size(); I-- > 0;)
    if (SameText(FLists[I]->Name, AName))
      return FLists[I].get();
  return nullptr;
}

void TXAnimationsLibrary::Clear()
{
  FLists.clear();
  // The library's own list is only emptied, not replaced, so pointers to it stay good.
  FOwn->Clear();
}

bool TXAnimationsLibrary::LoadFromFile(const String& AFileName)
{
  Clear();
  FFileName = XProgramRelativeName(AFileName);
  TQVRParserEx Document;
  if (!FileStreamExists(AFileName) || !Document.LoadFromFile(AFileName))
    return false;
  for (int I = 0; I < Document.Count(); ++I) {
    const TQVRParserStruct* S = Document.Section(I);
    // A list that fails to load does not fail the library: it stays in place, empty, with its name
    // and file name.
    AddCyclesList(S->GetValue("Name"))->LoadFromFile(S->GetValue("FileName"));
  }
  return true;
}

bool TXAnimationsLibrary::SaveToFile(const String& AFileName)
{
  TQVRParserEx Document;
  for (const auto& L : FLists) {
    TQVRParserStruct* S = Document.AddSection();
    S->SetValue("Name", L->Name);
    S->SetValue("FileName", XProgramRelativeName(L->FileName()));
  }
  FFileName = XProgramRelativeName(AFileName);
  bool Ok = Document.SaveToFile(AFileName);
  for (const auto& L : FLists)
    if (!L->FileName().empty() && XInsideProgramFolder(L->FileName()))
      Ok = L->SaveToFile(L->FileName()) && Ok;
  return Ok;
}
