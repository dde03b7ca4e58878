// minimap_behaviours.cpp - the mini-map primitive and the object pool.
#include "game/objects/minimap_behaviours.h"

#include "game/objects/game_object.h"
#include "game/objects/mini_map_primitives.h"
#include "game/objects/races.h"
#include "game/players/players.h"
#include "qvrbase/core/enum_names.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/scene/base_scene_object.h"

// ---- TXMiniMapPrimitiveBehaviour ----

const TQVRCollectionItemClass& TXMiniMapPrimitiveBehaviour::StaticClass()
{
  static const TQVRCollectionItemClass M("TXMiniMapPrimitiveBehaviour", &TQVRBehaviour::StaticClass(),
                                         FactoryOf<TXMiniMapPrimitiveBehaviour>(),
                                         {.DisplayName = "TXMiniMapPrimitiveBehaviour",
                                          .DisplayDescription = "TXMiniMapPrimitiveBehaviour Description",
                                          .IsUniqueItem = true});
  return M;
}

TXMiniMapPrimitiveBehaviour::TXMiniMapPrimitiveBehaviour(TQVRCollection* ACollection) : TQVRBehaviour(ACollection) {}

TXMiniMapPrimitiveBehaviour::~TXMiniMapPrimitiveBehaviour()
{
  // Why the remembered map: the owner may be half torn down by now; only its address is compared.
  if (TXPrimitive* P = FindPrimitive(FLastMiniMap))
    FLastMiniMap->RemovePrimitive(P);
}

// Follows the owner, its player and that player's list afresh at each call, so the answer changes
// when the owner goes to a player of another list. A missing link gives nullptr.
TXMiniMapPrimitives* TXMiniMapPrimitiveBehaviour::MiniMap() const
{
  const TXGameObject* G = XBehaviourOwnerGameObject(this);
  const TXPlayers* Players = G && G->Player() ? G->Player()->Players() : nullptr;
  return Players ? Players->MiniMap : nullptr;
}

TXPrimitive* TXMiniMapPrimitiveBehaviour::GetPrimitive()
{
  return FindPrimitive(MiniMap());
}

// PrimitiveIndex is a hint, because removing an earlier primitive moves the later ones down. With
// ours at 5 and number 2 removed, index 5 holds another object's primitive or nothing; the scan
// then finds ours at 4 and stores that. Without a map the index is left as it was.
TXPrimitive* TXMiniMapPrimitiveBehaviour::FindPrimitive(TXMiniMapPrimitives* M)
{
  if (PrimitiveIndex == -1 || !M)
    return nullptr;
  TQVRBaseSceneObject* Owner = GetOwnerObject();
  if (TXPrimitive* P = M->GetPrimitive(PrimitiveIndex); P && P->Object == Owner)
    return P;
  for (Integer I = 0; I < M->GetPrimitiveCount(); ++I)
    if (M->GetPrimitive(I)->Object == Owner) {
      PrimitiveIndex = I;
      return M->GetPrimitive(I);
    }
  // From here on calls return at once, without a scan, until a primitive is attached or made.
  PrimitiveIndex = -1;
  return nullptr;
}

void TXMiniMapPrimitiveBehaviour::AttachPrimitive(Integer AIndex)
{
  ReleasePrimitive();
  TXMiniMapPrimitives* M = MiniMap();
  TXPrimitive* P = M ? M->GetPrimitive(AIndex) : nullptr;
  if (!P) {
    PrimitiveIndex = -1;
    return;
  }
  PrimitiveIndex = AIndex;
  // The destructor looks on this map, as the way through the owner's player may be gone by then.
  FLastMiniMap = M;
  // FindPrimitive knows the primitive by this pointer; without it the next call would not find it
  // and would drop the index.
  P->Object = GetOwnerObject();
  // A kind already chosen here wins over the primitive's own. With ItemIndex -1 or outside the
  // kinds, the primitive's kind is taken over instead.
  if (!M->PrimitiveItems().GetItem(ItemIndex))
    ItemIndex = P->ItemIndex;
  else
    P->ItemIndex = ItemIndex;
  Enabled = true;
}

// An unknown name, or no map to look it up on, leaves the kind unchanged. The index is stored even
// while no primitive is placed, so that GetOrCreateCurrentPrimitive can make one of this kind
// later.
void TXMiniMapPrimitiveBehaviour::SetItemName(const String& AName)
{
  TXMiniMapPrimitives* M = MiniMap();
  const TXMMPrimitiveItem* Item = M ? M->PrimitiveItems().FindByName(AName) : nullptr;
  if (!Item)
    return;
  ItemIndex = Item->Index;
  if (TXPrimitive* P = GetPrimitive())
    P->ItemIndex = ItemIndex;
}

String TXMiniMapPrimitiveBehaviour::GetItemName() const
{
  TXMiniMapPrimitives* M = MiniMap();
  const TXMMPrimitiveItem* Item = M ? M->PrimitiveItems().GetItem(ItemIndex) : nullptr;
  return Item ? Item->Name : String();
}

void TXMiniMapPrimitiveBehaviour::ReleasePrimitive()
{
  // A primitive found here proves that MiniMap() is not nullptr, so the call below needs no check.
  if (TXPrimitive* P = GetPrimitive())
    MiniMap()->RemovePrimitive(P);
  PrimitiveIndex = -1;
}

// An existing primitive is kept and given the named kind, so its position and direction survive;
// an unknown name then leaves its old kind. When one has to be made, an unknown name or a missing
// map gives nullptr and ItemIndex stays.
TXPrimitive* TXMiniMapPrimitiveBehaviour::GetOrCreatePrimitive(const String& AName)
{
  if (TXPrimitive* P = GetPrimitive()) {
    SetItemName(AName);
    return P;
  }
  TXMiniMapPrimitives* M = MiniMap();
  TXPrimitive* P = M ? M->AddPrimitive(AName) : nullptr;
  if (P) {
    ItemIndex = P->ItemIndex;
    // AddPrimitive appends, so the new one is last: with 4 placed before, the count is now 5 and
    // the index 4.
    PrimitiveIndex = M->GetPrimitiveCount() - 1;
    FLastMiniMap = M;
    P->Object = GetOwnerObject();
    Enabled = true;
  }
  return P;
}

void TXMiniMapPrimitiveBehaviour::Assign(const TPersistent* ASource)
{
  if (auto* S = dynamic_cast<const TXMiniMapPrimitiveBehaviour*>(ASource)) {
    // Comes before the fields because making a primitive sets Enabled, which the source's value
    // must then overwrite. The kind goes over by name, since its index may differ on this object's
    // map.
    GetOrCreatePrimitive(S->GetItemName());
    Interval = S->Interval;
    AutoDestroy = S->AutoDestroy;
    Enabled = S->Enabled;
    UpdateDirection = S->UpdateDirection;
    UseCustomDir = S->UseCustomDir;
    CustomDir = S->CustomDir;
  }
  TQVRBehaviour::Assign(ASource);
}

void TXMiniMapPrimitiveBehaviour::Advance(const TQVRProgressTimes& ATimes)
{
  TQVRBaseSceneObject* Owner = GetOwnerObject();
  // A second call for the same time does nothing. While disabled or without an interval, LastTime
  // stands still too.
  if (!Owner || !(ATimes.NewTime > Timer.LastTime) || Interval <= 0 || !Enabled)
    return;
  Single Fraction = 0;
  if (Timer.Add(XBehaviourIntervalFactor(this), ATimes.DeltaTime, Interval, Fraction)) {
    if (TXPrimitive* P = GetPrimitive()) {
      const TVector3f Pos = Owner->Position()->GetAsAffineVector();
      // The map lies in the XZ plane and the height is dropped: an object at (120, 15, 40) is
      // placed at (120, 40).
      P->SetPosition(Pos.X, Pos.Z);
      // UpdateDirection wins over UseCustomDir. With both off, the primitive keeps the direction
      // it was last given.
      if (UpdateDirection) {
        auto* G = XAsGameObject(Owner);
        const TVector3f D = G ? G->GetTransformedVirtualDirection() : Owner->Direction()->GetAsAffineVector();
        P->SetDirection(D.X, D.Z);
      } else if (UseCustomDir) {
        P->SetDirection(CustomDir.X, CustomDir.Z);
      }
    }
    // Done even when no primitive was found, so the timer goes on at the same pace without one.
    Timer.Accumulator = Fraction;
  }
  Timer.LastTime = ATimes.NewTime;
}

void TXMiniMapPrimitiveBehaviour::SetParamBool(const String& AName, bool AValue)
{
  if (XParamIs(AName, "Enabled")) Enabled = AValue;
  else if (XParamIs(AName, "AutoDestroy")) AutoDestroy = AValue;
  else if (XParamIs(AName, "UpdateDirection")) UpdateDirection = AValue;
  else if (XParamIs(AName, "UseCustomDir")) UseCustomDir = AValue;
}

// Setting PrimitiveIndex is an action, not a plain store: it frees the current primitive and takes
// over another.
void TXMiniMapPrimitiveBehaviour::SetParamInt(const String& AName, Integer AValue)
{
  if (XParamIs(AName, "Interval"))
    Interval = AValue;
  else if (XParamIs(AName, "PrimitiveIndex"))
    AttachPrimitive(AValue);
}

// Some names here are commands. The release ones ignore the value, and the create ones take it as
// the kind's name, with an empty value standing for the current kind.
void TXMiniMapPrimitiveBehaviour::SetParamString(const String& AName, const String& AValue)
{
  if (XParamIsOneOf(AName, {"MMPrimitiveItemName", "Name"}))
    SetItemName(AValue);
  else if (XParamIsOneOf(AName, {"ReleasePrimitive", "Release"}))
    ReleasePrimitive();
  else if (XParamIsOneOf(AName, {"GetOrCreatePrimitive", "GetOrCreate"}))
    GetOrCreatePrimitive(AValue.empty() ? GetItemName() : AValue);
}

void TXMiniMapPrimitiveBehaviour::SetParamVector3(const String& AName, Single AX, Single AY, Single AZ)
{
  if (XParamIs(AName, "CustomDir"))
    CustomDir = {AX, AY, AZ};
}

bool TXMiniMapPrimitiveBehaviour::GetParamBool(const String& AName)
{
  if (XParamIs(AName, "Enabled")) return Enabled;
  if (XParamIs(AName, "AutoDestroy")) return AutoDestroy;
  if (XParamIs(AName, "UpdateDirection")) return UpdateDirection;
  if (XParamIs(AName, "UseCustomDir")) return UseCustomDir;
  return false;
}

Integer TXMiniMapPrimitiveBehaviour::GetParamInt(const String& AName)
{
  if (XParamIs(AName, "Interval"))
    return Interval;
  if (XParamIs(AName, "PrimitiveIndex"))
    return PrimitiveIndex;
  return 0;
}

String TXMiniMapPrimitiveBehaviour::GetParamString(const String& AName)
{
  return XParamIsOneOf(AName, {"MMPrimitiveItemName", "Name"}) ? GetItemName() : String();
}

// For another name the three outputs are left untouched, so the caller should set them beforehand.
void TXMiniMapPrimitiveBehaviour::GetParamVector3(const String& AName, Single& AX, Single& AY, Single& AZ)
{
  if (XParamIs(AName, "CustomDir")) {
    AX = CustomDir.X;
    AY = CustomDir.Y;
    AZ = CustomDir.Z;
  }
}

bool TXMiniMapPrimitiveBehaviour::LoadFromParser(TQVRParserStruct* AStruct)
{
  if (!AStruct)
    return false;
  // Each read falls back on the current value, so a missing key changes nothing. The name must be
  // read before the last call, which makes the primitive from ItemIndex.
  SetItemName(AStruct->GetValue("MMPrimitiveItemName", GetItemName()));
  Interval = AStruct->GetIntValue("Interval", Interval);
  Enabled = AStruct->GetBoolValue("Enabled", Enabled);
  AutoDestroy = AStruct->GetBoolValue("AutoDestroy", AutoDestroy);
  UpdateDirection = AStruct->GetBoolValue("UpdateDirection", UpdateDirection);
  UseCustomDir = AStruct->GetBoolValue("UseCustomDir", UseCustomDir);
  CustomDir = AStruct->GetAffineVectorValue("CustomDir", CustomDir);
  GetOrCreateCurrentPrimitive();
  return true;
}

// The kind is written by name and PrimitiveIndex is left out, as places in the map's list do not
// outlast it; loading gets or makes the primitive again.
bool TXMiniMapPrimitiveBehaviour::SaveToParser(TQVRParserStruct* AStruct)
{
  if (!AStruct)
    return false;
  AStruct->SetValue("MMPrimitiveItemName", GetItemName());
  AStruct->SetIntValue("Interval", Interval);
  AStruct->SetBoolValue("Enabled", Enabled);
  AStruct->SetBoolValue("AutoDestroy", AutoDestroy);
  AStruct->SetBoolValue("UpdateDirection", UpdateDirection);
  AStruct->SetBoolValue("UseCustomDir", UseCustomDir);
  AStruct->SetAffineVectorValue("CustomDir", CustomDir);
  return true;
}

// ---- TXPoolBehaviour ----

const TQVRCollectionItemClass& TXPoolBehaviour::StaticClass()
{
  static const TQVRCollectionItemClass M("TXPoolBehaviour", &TQVRBehaviour::StaticClass(), FactoryOf<TXPoolBehaviour>(),
                                         {.DisplayName = "TXPoolBehaviour", .DisplayDescription = "TXPoolBehaviour",
                                          .IsUniqueItem = true});
  return M;
}

TXPoolBehaviour::TXPoolBehaviour(TQVRCollection* ACollection) : TQVRBehaviour(ACollection) {}

TXPlayer* XGetOrCreatePoolPlayer(TXPlayers* Players)
{
  if (!Players)
    return nullptr;
  if (TXPlayer* P = Players->FindPlayerByName("@pool"))
    return P;
  TXPlayer* P = Players->AddPlayer();
  if (!P)
    return nullptr;
  if (TXRaces* Races = Players->GetRaces())
    P->SetPlayerRace(Races->RaceByName("misc"));
  // Must be the name searched for above, or the next call would not find this player and would add
  // another.
  P->Name = "@pool";
  P->SetControlMode(cmPlayer);
  P->SetEnabled(true);
  P->StaticPlayer = true;
  return P;
}

void TXPoolBehaviour::Advance(const TQVRProgressTimes& ATimes)
{
  // With Timeout 1 and steps of 0.4 it goes 0.6, 0.2, -0.2 and ends on the third step; exactly 0
  // still waits.
  Timeout -= Single(ATimes.DeltaTime);
  if (Timeout >= 0)
    return;
  // The owner's players: a behaviour knows no project.
  if (TXGameObject* G = XBehaviourOwnerGameObject(this))
    XParkInPool(G, G->Player() ? G->Player()->Players() : nullptr);
  // Runs even when there was no game object to park. No member may be touched after this, and the
  // caller must not use the behaviour again.
  delete this;
}

// AObject must not be nullptr. Without a pool player, or when no group can be made, the object
// stays where it is.
void XParkInPool(TXGameObject* AObject, TXPlayers* APlayers)
{
  TXPlayer* Pool = XGetOrCreatePoolPlayer(APlayers);
  if (!Pool)
    return;
  const String Type = AObject->GetBaseName();
  TXGroup* Group = Pool->FindGroupByName(Type);
  if (!Group && (Group = Pool->AddGroup())) {
    Group->Name = Type;
    Group->Enabled = false;
  }
  if (Group)
    Group->AddGameObject(AObject);
}

void TXMiniMapPrimitiveBehaviour::AddParamInfos(TQVRParamList& AList) const
{
  // Names and kinds must match what the SetParam and GetParam methods test for. The commands are
  // listed as strings because SetParamString carries them out.
  AList.insert(AList.end(), {{"Enabled", pkBool}, {"AutoDestroy", pkBool}, {"UpdateDirection", pkBool},
                             {"UseCustomDir", pkBool}, {"Interval", pkInt}, {"PrimitiveIndex", pkInt},
                             {"MMPrimitiveItemName", pkString}, {"Name", pkString}, {"ReleasePrimitive", pkString},
                             {"Release", pkString}, {"GetOrCreatePrimitive", pkString}, {"GetOrCreate", pkString},
                             {"CustomDir", pkVector3}});
}
