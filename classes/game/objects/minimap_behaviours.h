// minimap_behaviours.h - TXMiniMapPrimitiveBehaviour shows its object on the in-game mini-map: it owns
// one primitive there (a symbol of a chosen item) and moves and turns it with the object on a timer of
// game time. TXPoolBehaviour waits out a time-out and then parks its game object in the object pool:
// the player "@pool", whose groups (one per object type) keep objects not in use for reuse.
// The mini-map is the owner's players' one; the primitive is removed when the behaviour is freed.
#pragma once

#include "game/objects/behaviours.h"

class TXMiniMapPrimitives;
class TXPlayer;
class TXPlayers;
class TXPrimitive;

class TXMiniMapPrimitiveBehaviour : public TQVRBehaviour
{
public:
  explicit TXMiniMapPrimitiveBehaviour(TQVRCollection* ACollection);
  ~TXMiniMapPrimitiveBehaviour() override;     // releases the primitive
  static const TQVRCollectionItemClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  void Assign(const TPersistent* ASource) override;
  void Advance(const TQVRProgressTimes& ATimes) override;

  // The primitive showing the owner: the one at PrimitiveIndex, else the first one showing it (which
  // becomes PrimitiveIndex); nullptr (and PrimitiveIndex -1) when there is none.
  TXPrimitive* GetPrimitive();
  // Releases the current primitive and takes the one at the index (none outside the list).
  void AttachPrimitive(Integer AIndex);
  void SetItemName(const String& AName);
  String GetItemName() const;
  void ReleasePrimitive();
  // The current primitive switched to the named item, or a new one of it; nullptr when none.
  TXPrimitive* GetOrCreatePrimitive(const String& AName);
  TXPrimitive* GetOrCreateCurrentPrimitive() { return GetOrCreatePrimitive(GetItemName()); }

  void AddParamInfos(TQVRParamList& AList) const override;
  void SetParamBool(const String& AName, bool AValue) override;
  void SetParamInt(const String& AName, Integer AValue) override;
  void SetParamString(const String& AName, const String& AValue) override;
  void SetParamVector3(const String& AName, Single AX, Single AY, Single AZ) override;
  bool GetParamBool(const String& AName) override;
  Integer GetParamInt(const String& AName) override;
  String GetParamString(const String& AName) override;
  void GetParamVector3(const String& AName, Single& AX, Single& AY, Single& AZ) override;
  bool LoadFromParser(TQVRParserStruct* AStruct) override;
  bool SaveToParser(TQVRParserStruct* AStruct) override;

  bool Enabled = false;
  bool AutoDestroy = true;
  Integer Interval = 250;
  Integer ItemIndex = -1;
  Integer PrimitiveIndex = -1;
  bool UpdateDirection = true;
  bool UseCustomDir = false;
  TVector3f CustomDir{1, 0, 0};
  TXGameTimeTimer Timer;

private:
  // GetPrimitive on the given mini-map (nothing without one).
  TXPrimitive* FindPrimitive(TXMiniMapPrimitives* AMiniMap);
  TXMiniMapPrimitives* MiniMap() const;
  TXMiniMapPrimitives* FLastMiniMap = nullptr; // where the primitive was made, for the release at the end
};

class TXPoolBehaviour : public TQVRBehaviour
{
public:
  explicit TXPoolBehaviour(TQVRCollection* ACollection);
  static const TQVRCollectionItemClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  void Advance(const TQVRProgressTimes& ATimes) override;

  Single Timeout = 0;                          // seconds
};

// The pool player of APlayers: found by name, else made (race "misc", control by player, enabled,
// kept out of the saved list). nullptr without a players list.
TXPlayer* XGetOrCreatePoolPlayer(TXPlayers* APlayers);
// Parks the object in the pool of APlayers: in the pool player's group named after its type (made,
// disabled, when missing). The object keeps its owner player (none for an object outside any).
void XParkInPool(TXGameObject* AObject, TXPlayers* APlayers);
