// cmds.h - commands the player gives to selected objects: the command record (button, hot key, the
// target it needs, the state that carries it out) and the command set of an object type with its
// binary form. Sets merge by name. A set owns its commands, a command its three lists.
// Main thread only.
#pragma once

#include "rtl/collection.h"
#include "rtl/string_list.h"

class TStream;
class TXProperties;

class TXCmd : public TCollectionItem
{
public:
  using TOwnerArg = TCollection*;
  explicit TXCmd(TCollection* ACollection);
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // Every property of another command (lists line by line); other sources are ignored.
  void Assign(const TPersistent* ASource) override;
  // Every string empty, every number 0, every flag False, the lists empty.
  void Reset();
  // False only for a target whose set is given, when the command needs a playable unit and the
  // target's MainProperty is not playable.
  bool AcceptsTarget(const TXProperties* ATarget) const;

  String Name;
  Integer ID = 0;
  String ButtonName;
  bool Enable = false;
  bool Visible = false;
  bool NeedTargetArrowLine = false;
  bool NeedTargetStretchLine = false;
  bool NeedTargetUnit = false;
  bool NeedTargetPlayableUnit = false;
  bool NeedTargetFriendUnit = false;
  bool NeedTargetEnemyUnit = false;
  bool NeedTargetTerrain = false;
  bool NeedTargetWater = false;
  bool NeedTargetSky = false;
  TStringList NeedTargetClassificationUnits;
  TStringList NeedTargetBaseNameUnits;
  TStringList NeedChildrenBaseNameUnits;
  Integer ParentIndex = 0;
  Integer Priority = 0;
  bool HasChildren = false;
  String Hint;
  String Description;
  String HotKey;
  String StateName;
  bool StateRun = false;

  // The eleven flags of the binary form, in its order.
  static constexpr bool TXCmd::*BinaryFlags[11] = {
    &TXCmd::Enable, &TXCmd::Visible, &TXCmd::NeedTargetArrowLine, &TXCmd::NeedTargetStretchLine,
    &TXCmd::NeedTargetUnit, &TXCmd::NeedTargetPlayableUnit, &TXCmd::NeedTargetFriendUnit,
    &TXCmd::NeedTargetEnemyUnit, &TXCmd::NeedTargetTerrain, &TXCmd::NeedTargetWater, &TXCmd::NeedTargetSky,
  };
};

class TXCmds : public TCollection
{
public:
  TXCmds();
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // All commands replaced, then the default index of another set.
  void Assign(const TPersistent* ASource) override;

  Integer DefaultCmdIndex() const { return FDefaultCmdIndex; }
  // Values outside 0..count-1 are ignored.
  void SetDefaultCmdIndex(Integer AValue);
  TXCmd* DefaultCmd() const { return GetCmd(FDefaultCmdIndex); }   // nil outside the set
  TXCmd* GetCmd(Integer AIndex) const;                             // nil outside the set
  TXCmd* AddCmd();
  TXCmd* FindCmd(const String& AName) const;                       // first of that name in any case
  Integer IndexOfName(const String& AName) const;                  // -1 when none
  bool HasCmdNamed(const TXCmd* ACmd) const;
  // Appends a copy of every command of the other set whose name this set lacks; a copy of the other
  // set's default command becomes this set's default. Nil does nothing.
  void MergeFrom(const TXCmds* AOther);

  // The default index, the count, then each command field by field.
  virtual void WriteToStream(TStream* AStream) const;
  // Reads the default index as stored (no range check) and the commands. Throws EReadError on a
  // count or length the bytes left cannot hold or a short stream; the set is then left as it was.
  virtual void ReadFromStream(TStream* AStream);

private:
  Integer FDefaultCmdIndex = 0;
};
