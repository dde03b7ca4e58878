// groups.h - the groups of one player: a collection that owns them, runs their state machines once a
// frame in index order and frees groups deleted during a step at the step's end. Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "game/players/group.h"

class TStream;
class TXRecordReader;

class TXGroups : public TCollection
{
public:
  explicit TXGroups(TXPlayer* APlayer);
  ~TXGroups() override;                        // the groups, then those deleted during a step
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  void Assign(const TPersistent* ASource) override { TCollection::Assign(ASource); }

  TXPlayer* Player() const { return FPlayer; }
  TXStateMachine* StateMachine() const;        // the player's groups machine; nil without a player
  Integer Interval() const;                    // the player's groups interval; 100 without a player
  TXDateTimeManager* DateTimeManager() const;  // the player's clock; nil without a player

  // A new group at the end, nil (logged) once the index would not fit the packed handle's 15 bits.
  TXGroup* AddGroup();
  // Raises EListError outside the collection.
  TXGroup* GetGroup(Integer AIndex) const;
  Integer GetGroupCount() const { return Count(); }
  TXGroup* FindGroupByName(const String& AName) const;   // the first in any case; nil when none
  // Every group's Advance in index order, over the groups there at the start.
  void Advance(const TQVRProgressTimes& ATimes);
  // Deletes the group. While a players' step or a script runs it leaves the collection (and its
  // members) at once and is freed when the step ends, so that code running for it stays valid.
  void DeleteGroup(TXGroup* AGroup);
  // Frees the groups deleted during a step.
  void FreeDoomedGroups();

  // The groups record: the player's name, the count, the groups (group_record.cpp). Reading removes
  // every group first and raises EReadError with its offset on a damaged record.
  void WriteToStream(TStream* AStream) const;
  void ReadFromStream(TStream* AStream);
  void ReadRecord(TXRecordReader& AReader);

private:
  TXPlayer* FPlayer;                           // not owned
  std::vector<std::unique_ptr<TXGroup>> FDoomed;
};
