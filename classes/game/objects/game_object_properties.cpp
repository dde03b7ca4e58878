// game_object_properties.cpp - the game object's property kinds (merge and apply by kind; material and
// season, sound, particle effects, selection and decal), copying an object from another, and its
// relative geometry with the editor's small manipulations.
#include <algorithm>
#include <cmath>

#include "game/environment/sound_library.h"
#include "game/materials/material_interface.h"
#include "game/objects/actor_property.h"
#include "game/objects/behaviours.h"
#include "game/objects/collision.h"
#include "game/objects/collision_inertia.h"
#include "game/objects/collision_property.h"
#include "game/objects/game_object.h"
#include "game/objects/properties.h"
#include "game/objects/property.h"
#include "game/objects/space_partition.h"
#include "game/objects/state_machine.h"
#include "game/objects/state_machine_property.h"
#include "game/objects/track_point.h"
#include "game/players/player.h"
#include "game/render/pfx.h"
#include "game/terrain/decals.h"
#include "game/terrain/season_set.h"
#include "qvrbase/mesh/lod_proxy_actor.h"
#include "qvrbase/scene/material_library.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/sound/sound_manager.h"
#include "rtl/format.h"
#include "rtl/random.h"
#include "rtl/string_list.h"
#include "rtl/strings.h"

namespace {

// Merges a property into the object's own set and puts it into effect, copies one object onto
// another, and answers geometric questions about an object's heading. ApplyProperty finds the slot
// by class name, merges, then hands the incoming property to the method for that kind. Material
// and season code turns list positions into material names for the proxy. Heading vectors are
// cached, and code that changes the orientation or the virtual axes must set OrientationChanged or
// the getters return stale values. Position changes come in through HandleCoordinateChange, which
// runs the ground placement before the sectors are updated.
constexpr Single cGeomPi = 3.14159265358979f;

// The slot of the property's kind; psCount for a property of no slot's kind.
TXPropertySlot PropSlotOfKind(const TXBaseProperty* AProperty)
{
  // The match is by class name, and ApplyProperty relies on it for its static casts: a slot number
  // found here tells which class the property really is.
  const String Name = AProperty->GetPropertyClassName();
  for (Byte S = 0; S < psCount; ++S)
    if (TXProperties::SlotClassName(TXPropertySlot(S)) == Name)
      return TXPropertySlot(S);
  return psCount;
}

// Seasons run 0 summer, 1 autumn, 2 winter, 3 spring. Any other number, including the -1 that
// GetSeason gives for no season, yields null, so a caller must check the number or the result.
const TStringList* PropSeasonList(const TXMeshMaterialProperty& AEntry, Integer ASeason)
{
  switch (ASeason) {
  case 0: return &AEntry.UseableSummerMaterials();
  case 1: return &AEntry.UseableAutumnMaterials();
  case 2: return &AEntry.UseableWinterMaterials();
  case 3: return &AEntry.UseableSpringMaterials();
  default: return nullptr;
  }
}

// Exact (case-sensitive) position of the name in the list, -1 when absent.
Integer PropIndexOfExact(const TStringList& AList, const String& AName)
{
  // The first of two equal names wins. Material lists of different seasons are paired by this
  // position, so their order matters.
  for (Integer I = 0; I < AList.Count(); ++I)
    if (AList[I] == AName)
      return I;
  return -1;
}

// A zero vector comes back unchanged instead of being divided by zero, so a caller that needs a
// true unit vector must rule out zero length itself.
TVector3f GeoNormalised(const TVector3f& V)
{
  const Single L = std::sqrt(V.X * V.X + V.Y * V.Y + V.Z * V.Z);
  return L > 0 ? TVector3f{V.X / L, V.Y / L, V.Z / L} : V;
}

TVector3f GeoCross(const TVector3f& A, const TVector3f& B)
{
  return {A.Y * B.Z - A.Z * B.Y, A.Z * B.X - A.X * B.Z, A.X * B.Y - A.Y * B.X};
}

Single GeoDot(const TVector3f& A, const TVector3f& B) { return A.X * B.X + A.Y * B.Y + A.Z * B.Z; }

// The vector turned about the unit axis by the angle in radians (right-handed).
TVector3f GeoRotateAbout(const TVector3f& V, const TVector3f& AAxis, Single AAngle)
{
  // The rotation is built from the part along V, the part across it and the part along the axis.
  // For V = (1,0,0), axis (0,1,0) and a quarter turn, C is 0, S is 1 and K is (0,0,-1), which
  // gives (0,0,-1). An axis that is not of unit length would distort the result.
  const Single C = std::cos(AAngle), S = std::sin(AAngle);
  const TVector3f K = GeoCross(AAxis, V);
  const Single D = GeoDot(AAxis, V) * (1 - C);
  return {V.X * C + K.X * S + AAxis.X * D, V.Y * C + K.Y * S + AAxis.Y * D, V.Z * C + K.Z * S + AAxis.Z * D};
}

// v.x B0 + v.y B1 + v.z B2 with the basis B0 = up x direction, B1 = up, B2 = direction (all unit).
TVector3f GeoTurnByBasis(const TVector3f& V, const TVector3f& AUp, const TVector3f& ADirection)
{
  // Up and direction should be perpendicular for this to be a pure turn. With up (0,1,0) and
  // direction (0,0,1), L is (1,0,0) and V comes back unchanged. If the two are parallel, L is zero
  // and the X part of V is lost.
  const TVector3f U = GeoNormalised(AUp), D = GeoNormalised(ADirection), L = GeoNormalised(GeoCross(AUp, ADirection));
  return {V.X * L.X + V.Y * U.X + V.Z * D.X, V.X * L.Y + V.Y * U.Y + V.Z * D.Y, V.X * L.Z + V.Y * U.Z + V.Z * D.Z};
}

TVector3f GeoAffine(const TVector4f& V) { return {V.X, V.Y, V.Z}; }

} // namespace

// ---- merge and apply by kind

void TXGameObject::ApplyProperty(TXBaseProperty* AProperty)
{
  if (!AProperty || !FProperties)
    return;
  const TXPropertySlot Slot = PropSlotOfKind(AProperty);
  // The design property has no part in a running object.
  if (Slot == psCount || Slot == psDesign)
    return;
  // The main property is handled before the enabled test and the general merge, because it copies
  // chosen fields only and is governed by its own Static flag.
  if (Slot == psMain) {
    ApplyMainProperty(static_cast<TXMainProperty*>(AProperty));
    return;
  }
  TXBaseProperty* Own = FProperties->Slot(Slot);
  // The object's own property decides whether the kind is active. A property passed in cannot
  // switch on a kind that the object lacks or has disabled.
  if (!TXProperties::IsPropertyEnabled(Own))
    return;
  // When the object applies its own property there is nothing to merge. Otherwise the merge comes
  // first, so handlers that read the object's own set, as ApplySeasonMaterial does, already find
  // the new values.
  if (Own != AProperty)
    Own->MergeFrom(AProperty);
  switch (Slot) {
  case psDebug: SetShowAxes(static_cast<TXDebugProperty*>(AProperty)->DebugShowAxes); break;
  case psCollisionMask: ApplyCollisionMaskProperty(static_cast<TXCollisionMaskProperty*>(AProperty)); break;
  case psCollisionMesh: ApplyCollisionMeshProperty(static_cast<TXCollisionMeshProperty*>(AProperty)); break;
  case psActor: ApplyActorProperty(static_cast<TXActorProperty*>(AProperty)); break;
  case psMaterial: ApplyMaterialProperty(static_cast<TXMaterialProperty*>(AProperty)); break;
  case psStateMachine:
    // The machine is bound to this object before the refiling below, which matters only to a
    // top-level object with a player that is already filed in a progress section.
    if (TXStateMachine* M = GetStateMachine())
      M->SetOwner(this, &XHandleClassGameObject);
    // The interval may have changed: the object goes to the section of its new one.
    if (FTopLevel && FPlayer && ProgressSection)
      RefileAtPlayer();
    break;
  case psMove: ApplyMoveProperty(static_cast<TXMoveProperty*>(AProperty)); break;
  case psRotate: ApplyRotateProperty(static_cast<TXRotateProperty*>(AProperty)); break;
  case psSound: ApplySoundProperty(static_cast<TXSoundProperty*>(AProperty)); break;
  case psPFX: ApplyPFXProperty(static_cast<TXPFXProperty*>(AProperty)); break;
  case psFrameAnimation: ApplyFrameAnimationProperty(static_cast<TXFrameAnimationProperty*>(AProperty)); break;
  case psScale: ApplyScaleProperty(static_cast<TXScaleProperty*>(AProperty)); break;
  case psDirectionUp: ApplyDirectionUpProperty(static_cast<TXDirectionUpProperty*>(AProperty)); break;
  case psDispersition: ApplyDispersitionProperty(static_cast<TXDispersitionProperty*>(AProperty)); break;
  case psOffset: ApplyOffsetProperty(static_cast<TXOffsetProperty*>(AProperty)); break;
  case psAutoChildren: ApplyAutoChildren(static_cast<TXAutoChildrenProperty*>(AProperty)); break;
  case psSelection: ApplySelectionProperty(static_cast<TXSelectionProperty*>(AProperty)); break;
  case psDecal: ApplyDecalProperty(static_cast<TXDecalProperty*>(AProperty)); break;
  default: break;   // string and command properties only merge
  }
}

void TXGameObject::ApplyMainProperty(TXMainProperty* AProperty)
{
  TXMainProperty* OwnMain = FProperties->MainProperty();
  // A static main property is left untouched, both by another property and by its own
  // re-application.
  if (!OwnMain || OwnMain->Static)
    return;
  // Applying the object's own main property stamps its identity instead of copying. With base name
  // Tank, player index 1 and counter 12 the custom name becomes Tank1.12. Without a space
  // partition the number after the dot is 0, and without a player nothing changes.
  if (AProperty == OwnMain) {
    if (FPlayer) {
      const TXSpacePartition* Partition = GetSpacePartition();
      OwnMain->CustomName =
          OwnMain->BaseName + Format("%d.%d", FPlayer->GetPlayerIndex(), Partition ? Partition->UniqIdCounter : 0);
      OwnMain->PlayerID = FPlayer->GetPlayerIndex();
      OwnMain->PlayerName = FPlayer->Name;
    }
    return;
  }
  OwnMain->BaseName = AProperty->BaseName;
  OwnMain->Priority = AProperty->Priority;
  OwnMain->PlayableObject = AProperty->PlayableObject;
  OwnMain->TargetObject = AProperty->TargetObject;
  OwnMain->CustomName = AProperty->CustomName;
  // Race, player id and player name are taken over together, and only when the named player is
  // found. Otherwise the object keeps its present player and the three fields that go with it,
  // though the fields above have already been copied.
  if (TXPlayer* P = FPlayer ? FPlayer->FindPlayerByName(AProperty->PlayerName) : nullptr) {
    OwnMain->RaceName = AProperty->RaceName;
    OwnMain->PlayerID = AProperty->PlayerID;
    OwnMain->PlayerName = AProperty->PlayerName;
    SetPlayer(P);
  }
}

void TXGameObject::ApplyOffsetProperty(TXOffsetProperty* AProperty)
{
  // Only a child is shifted here. A top-level object gets the height part of its offset through
  // GetOffsetY each time it is placed on the ground.
  if (FTopLevel || !AProperty->AutoOffset)
    return;
  // The offset is added to the present position, so applying the same property twice moves the
  // child twice: an offset of 2 in Y ends up as 4.
  Position()->Translate(AProperty->Offset);
  if (AProperty->Offset.X != 0 || AProperty->Offset.Y != 0 || AProperty->Offset.Z != 0) {
    // The child no longer simply follows its parent's matrix.
    GetTopParent()->SetChildrenIgnoreTransform(false);
    SetShareParentMatrix(false);
  }
}

// ---- material and season

String TXGameObject::GetMaterialName() const { return FProxy->GetMaterialName(); }

// Gives null when the proxy has no library or its index lies outside it, so callers must be ready
// for an object without a material.
TQVRLibMaterial* TXGameObject::GetLibMaterial() const
{
  TQVRMaterialLibrary* Library = FProxy->GetMaterialLibrary();
  const Integer Index = FProxy->MaterialIndex();
  return Library && Index >= 0 && Index < Library->Materials()->Count() ? Library->Materials()->GetItem(Index) : nullptr;
}

void TXGameObject::SetMaterialName(const String& AName)
{
  FProxy->SetMaterialName(AName);
  RefreshRenderPools();
}

void TXGameObject::SetMaterialIndexDirect(Integer AIndex)
{
  FProxy->SetMaterialIndex(AIndex);
  RefreshRenderPools();
}

// The value -1 stands for no season, when the object has no player or the player has no season
// set. Callers then use the plain material list or leave the material alone.
Integer TXGameObject::GetSeason() const
{
  return FPlayer && FPlayer->SeasonSet ? Integer(FPlayer->SeasonSet->CurrentSeason()) : -1;
}

// The index counts within the usable materials of the actor now shown, not within the material
// library as in SetMaterialIndexDirect. With season materials on, index 2 in winter means the
// third winter name. A negative index or one past the end of the list changes nothing.
void TXGameObject::SetMaterialIndex(Integer AIndex)
{
  TXMaterialProperty* P = FProperties ? FProperties->MaterialProperty() : nullptr;
  const TXMeshMaterialProperty* Entry = TXProperties::IsPropertyEnabled(P) ? P->GetMesh(FProxy->ActorIndex()) : nullptr;
  if (!Entry || AIndex < 0)
    return;
  const TStringList* List = &Entry->GetUseableMaterials();
  if (Entry->UseSeasonMaterial && GetSeason() >= 0)
    List = PropSeasonList(*Entry, GetSeason());
  if (List && AIndex < List->Count())
    SetMaterialName((*List)[AIndex]);
}

void TXGameObject::ApplyMaterialProperty(TXMaterialProperty* AProperty)
{
  if (!AProperty || !FProperties || !TXProperties::IsPropertyEnabled(FProperties->MaterialProperty()))
    return;
  // The index goes back to 0 first, so an actor without an entry in the property does not keep the
  // material set before.
  FProxy->SetMaterialIndex(0);
  const TXMeshMaterialProperty* Entry = AProperty->GetMesh(FProxy->ActorIndex());
  if (!Entry) {
    RefreshRenderPools();
    return;
  }
  // The default name is set even when a random one may follow, because an empty or absent list
  // leaves the random step without effect. It is also the name that the season step below looks
  // up.
  SetMaterialName(Entry->DefaultMaterialName);
  const Integer Season = GetSeason();
  const TStringList* List = Entry->UseSeasonMaterial && Season >= 0 ? PropSeasonList(*Entry, Season) : &Entry->GetUseableMaterials();
  // The draw is already made from the current season's list, so the season step is not needed
  // afterwards. Returning here also means that the children are not visited.
  if (Entry->RandomMaterialName && List && List->Count() > 0) {
    SetMaterialName((*List)[Random(List->Count())]);
    return;
  }
  // This swaps the default material for its counterpart in the current season and goes on to the
  // children as well.
  if (Entry->UseSeasonMaterial)
    ApplySeasonMaterial();
}

void TXGameObject::ApplySeasonMaterial()
{
  // Without a season the whole call ends here, children included.
  const Integer Season = GetSeason();
  if (Season < 0)
    return;
  TXMaterialProperty* P = FProperties ? FProperties->MaterialProperty() : nullptr;
  const TXMeshMaterialProperty* Entry =
      TXProperties::IsPropertyEnabled(P) && FProxy->MaterialIndex() >= 0 ? P->GetMesh(FProxy->ActorIndex()) : nullptr;
  // An object without a season entry keeps its material, but its children are still visited below,
  // as each has its own property.
  if (Entry && Entry->UseSeasonMaterial) {
    // The material's place in the list of the season it belongs to names its counterpart now.
    const String Name = GetMaterialName();
    // The first season whose list holds the name decides the place. If the current name stands at
    // place 1 in summer and it is now winter, the winter name at place 1 is set. If the winter
    // list has just one name, the material stays. A name in no list also stays.
    for (Integer S = 0; S < 4; ++S)
      if (const Integer Place = PropIndexOfExact(*PropSeasonList(*Entry, S), Name); Place >= 0) {
        if (const TStringList* Now = PropSeasonList(*Entry, Season); Place < Now->Count())
          SetMaterialName((*Now)[Place]);
        break;
      }
  }
  for (Integer I = 0; I < GetChildCount(); ++I)
    if (TXGameObject* C = GetChild(I))
      C->ApplySeasonMaterial();
}

// ---- sound, particle effects, selection, decal

TXSoundLibraryCollection* TXGameObject::GetSoundLibraries() const { return FPlayer ? FPlayer->SoundLibraries : nullptr; }

// Looks the library up by the name in the object's own property, while ApplySoundProperty uses the
// name in the property it is given.
TXSoundLibrary* TXGameObject::GetSoundLibrary() const
{
  const TXSoundProperty* P = FProperties ? FProperties->SoundProperty() : nullptr;
  TXSoundLibraryCollection* Libraries = GetSoundLibraries();
  return Libraries && TXProperties::IsPropertyEnabled(P) ? Libraries->FindLibraryByName(P->SoundLibraryName) : nullptr;
}

void TXGameObject::ApplySoundProperty(TXSoundProperty* AProperty)
{
  // Both names are needed. With either one blank, or a library that is not found, no emitter is
  // asked for and a sound already playing goes on.
  if (!AProperty || AProperty->SoundLibraryName.empty() || AProperty->SoundSourceName.empty())
    return;
  TXSoundLibraryCollection* Libraries = GetSoundLibraries();
  TXSoundLibrary* Library = Libraries ? Libraries->FindLibraryByName(AProperty->SoundLibraryName) : nullptr;
  if (!Library)
    return;
  TQVRBSoundEmitter* Emitter = GetOrCreateSoundEmitter(-1, this);
  TQVRBaseSoundSource* Source = Emitter->Source();
  Source->SetSoundLibrary(Library);
  Source->SetSoundName(AProperty->SoundSourceName);
  if (TQVRSoundSample* Sample = Source->GetSample())
    Source->Assign(Sample);
  // Radius and volume are set after the sample has been assigned to the source, so that the
  // property's values have the last word over the sample's.
  Source->SetVolumeRadius(AProperty->SoundRadius);
  Source->SetVolume(AProperty->SoundVolume);
  // Playing starts last, once library, name, radius and volume are in place.
  Emitter->SetPlaying(true);
}

void TXGameObject::ApplyPFXProperty(TXPFXProperty* AProperty)
{
  if (!AProperty)
    return;
  if (const String Sources = Trim(AProperty->LibSourceName); !Sources.empty())
    if (TXPFXSourceLibrary* Library = FPlayer ? FPlayer->PFXSourceLibrary : nullptr) {
      TStringList List;
      // The text is a comma list, so Smoke,Fire creates two effects on this object. Empty items
      // are skipped, and a text of blanks alone is dropped by the Trim above.
      List.SetCommaText(Sources);
      for (Integer I = 0; I < List.Count(); ++I)
        if (!List[I].empty())
          Library->CreateSourceEffect(this, List[I], List[I]);
    }
  // Behaviour and effect are independent of each other and of the sources above, so one property
  // may create all three. The flag passed as false here and true below tells a behaviour from an
  // effect.
  if (const String Class = Trim(AProperty->BehaviourClass); !Class.empty())
    XCreateBehaviourFromProperty(this, Class, false, AProperty->BehaviourStruct());
  if (const String Class = Trim(AProperty->EffectClass); !Class.empty())
    XCreateBehaviourFromProperty(this, Class, true, AProperty->EffectStruct());
}

void TXGameObject::ApplySelectionProperty(TXSelectionProperty* AProperty)
{
  // A selection material that already has a library is left as it is, so the lookup is done once
  // per property and applying it again costs nothing.
  if (!AProperty || AProperty->Material()->MaterialLibrary() || AProperty->MaterialLibraryName.empty() ||
      AProperty->MaterialName.empty())
    return;
  TXMaterialLibraryInterfaceCollection* Interfaces = FPlayer ? FPlayer->MaterialInterfaces : nullptr;
  TXMaterialLibraryInterfaceItem* Item = Interfaces ? Interfaces->FindItemByName(AProperty->MaterialLibraryName) : nullptr;
  if (!Item)
    return;
  // The library is loaded on first use. This has to come before the next step, which reads the
  // material library through the loaded interface.
  if (!Item->MaterialLibraryInterfaceLoaded())
    Item->SetMaterialLibraryInterfaceLoaded(true);
  AProperty->Material()->SetMaterialLibrary(Item->MaterialLibraryInterface()->MaterialLibrary());
  AProperty->Material()->SetLibMaterialName(AProperty->MaterialName);
}

TXDecalManager* TXGameObject::GetDecalManager() const { return FPlayer ? FPlayer->DecalManager : nullptr; }

void TXGameObject::FreeDecal()
{
  if (!FDecal)
    return;
  TXDecal* D = FDecal;
  // The field is cleared and the notification withdrawn before the delete, so nothing can reach a
  // half-destroyed decal through this object while it goes.
  FDecal = nullptr;
  D->RemoveFreeNotification(this);
  // The decal leaves its manager's list as it goes.
  delete D;
}

void TXGameObject::ApplyDecalProperty(TXDecalProperty* AProperty)
{
  if (!AProperty || !FTopLevel || !FProperties || !TXProperties::IsPropertyEnabled(FProperties->DecalProperty()))
    return;
  TXDecalManager* Manager = GetDecalManager();
  if (!Manager || !GetSpacePartition())
    return;
  // The old decal goes before the new one is made, so the object holds at most one. If the manager
  // gives none for the name, the object is left without a decal.
  FreeDecal();
  const TStringList& Names = AProperty->DecalLibraryNames();
  const String Name = AProperty->RandomDecal && Names.Count() > 0 ? Names[Random(Names.Count())] : AProperty->DefaultDecalName;
  FDecal = Manager->AddObjectDecal(Name);
  // The manager may delete the decal on its own. The notification lets Notification clear FDecal
  // then, so that no dangling pointer remains.
  if (FDecal)
    FDecal->FreeNotification(this);
  UpdateDecalPosition();
}

void TXGameObject::UpdateDecalPosition()
{
  if (!FDecal)
    return;
  const TVector4f& P = Position()->AsVector();
  const TVector4f& D = FDecal->Position()->AsVector();
  // The decal follows in X and Z but keeps its own height. It is written only when one of the two
  // differs, which spares a coordinate change on each call for an object that stands still.
  if (D.X != P.X || D.Z != P.Z)
    FDecal->Position()->SetAsAffineVector({P.X, D.Y, P.Z});
}

void TXGameObject::Notification(TComponent* AComponent, TOperation AOperation)
{
  if (AOperation == opRemove && AComponent == FDecal)
    FDecal = nullptr;
  TQVRBaseSceneObject::Notification(AComponent, AOperation);
}

bool TXGameObject::HandleCoordinateChange(TQVRCoordinates* ACoordinates)
{
  if (ACoordinates == Position()) {
    // The inertia takes its direction from the position as it was set, before the follow-ups below
    // may change the height to that of the ground.
    if (CollisionInertiaEnabled && FCollisionInertia)
      FCollisionInertia->UpdateMoveDirection();
    ApplyPositionFollowUps();
  } else if (ACoordinates == Direction() || ACoordinates == Up())
    OrientationChanged = true;
  const bool Result = TQVRBaseSceneObject::HandleCoordinateChange(ACoordinates);
  // A move, a turn or a new size by the setters (a script's, the editor's) files the object in the
  // sectors it now covers and tests its contacts there, as a track point's move does. Why not a size
  // or a tilt its setup gives: a contact found then would run a state before the object's init state.
  const bool Reshaped = ACoordinates == Scale() || ACoordinates == Direction() || ACoordinates == Up();
  // The sectors are updated after the follow-ups and the base class, so they are found from the
  // final position. A move counts even during setup, while a turn or a new size waits until setup
  // is over. Children and objects being destroyed are left out.
  if (ACoordinates == Position() || (Reshaped && !FSettingUp)) {
    if (FSpaceChild && FTopLevel && !FDestroying)
      FSpaceChild->UpdateSectors();
  }
  return Result;
}

// ---- copying

void TXGameObject::AdoptPropertiesOf(const TXProperties& ASource)
{
  // The type's set is the owner; the source's own values are copied, never shared, so that the copy
  // outlives the source.
  TXProperties* Type = ASource.Owner() ? ASource.Owner() : const_cast<TXProperties*>(&ASource);
  if (FProperties)
    FProperties->SetOwner(Type);
  else
    FProperties = std::make_unique<TXProperties>(Type);
  // Just the slots that the source owns are copied. The others keep coming from the type, so a
  // later change to the type still shows in them.
  for (Byte S = 0; S < psCount; ++S)
    if (TXBaseProperty* P = ASource.Slot(TXPropertySlot(S)); ASource.Owns(P))
      FProperties->AssignSlot(TXPropertySlot(S), P);
  ApplyFlatProperties();
}

void TXGameObject::Assign(const TPersistent* ASource)
{
  const auto* S = dynamic_cast<const TXGameObject*>(ASource);
  if (!S || S == this)
    return;
  FTopLevel = S->FTopLevel;
  // The player comes before the properties, because the block below needs one: without a player
  // the properties are not copied and no setup is run.
  SetPlayer(S->FPlayer);
  if (S->FProperties && FPlayer) {
    AdoptPropertiesOf(*S->FProperties);
    // The own set just adopted is the set given, so the setup keeps its copies.
    SetupFromProperties(FProperties.get(), GeoAffine(S->Position()->AsVector()));
  }
  // The proxy shows what the source's does; its events stay this object's.
  auto MasterChanged = FProxy->OnMasterChanged;
  // The handler is kept aside because the proxy's Assign could replace it with the source's, which
  // would then report this proxy's changes to another object.
  FProxy->Assign(S->FProxy);
  FProxy->OnMasterChanged = std::move(MasterChanged);
  BindProxyEvents();
  FSTOHandle = S->FSTOHandle;
  FCollidedObject = S->FCollidedObject;
  StateTargetPosition = S->StateTargetPosition;
  StateTargetArrowAngle = S->StateTargetArrowAngle;
  // The copy mirrors the source: it gets its own track point when the source has one, and
  // otherwise gives up any it had. The collision interface below follows the same rule.
  if (S->HasOwnTrackPoint())
    GetOwnTrackPoint()->Assign(*S->FTrackPoint);
  else
    FreeOwnTrackPoint();
  if (S->HasOwnCollisionInterface()) {
    TXCollisionInterface* I = GetOwnCollisionInterface();
    I->Assign(S->FCollisionInterface);
    // The owner is set again after the Assign, so that the interface speaks for this object
    // whatever it took over from the source.
    I->SetGameObject(this);
  } else
    FreeOwnCollisionInterface();
  VirtualUp = S->VirtualUp;
  VirtualDirection = S->VirtualDirection;
  FTransformedVirtualDirection = S->FTransformedVirtualDirection;
  OrientationChanged = S->OrientationChanged;
  // These three handlers are dropped rather than copied, unlike the three for state frames that
  // follow, so code that needs them must set them again on the copy.
  OnFrameChanged = nullptr;
  OnEndFrameReached = nullptr;
  OnStartFrameReached = nullptr;
  OnStateFrameChanged = S->OnStateFrameChanged;
  OnStateEndFrameReached = S->OnStateEndFrameReached;
  OnStateStartFrameReached = S->OnStateStartFrameReached;
  IntervalAccumulator = S->IntervalAccumulator;
  LastProgressTime = S->LastProgressTime;
  Picked = S->Picked;
  // The two counts choose how DoRayCastTerrain places the object: by sweep, by rays onto contacts,
  // or on the terrain alone.
  RayCastIntersectCount = S->RayCastIntersectCount;
  BVRayCastIntersectCount = S->BVRayCastIntersectCount;
  // The axes and the scale are written without notification, so no sector update or contact test
  // runs on a half-copied object. The single mark after them covers all three.
  Up()->SetVector4NoNotify(S->Up()->AsVector());
  Direction()->SetVector4NoNotify(S->Direction()->AsVector());
  Scale()->SetVector4NoNotify(S->Scale()->AsVector());
  MarkTransformationChanged();
  CollidedStateIndex = S->CollidedStateIndex;
  UncollidedStateIndex = S->UncollidedStateIndex;
  CollidedExecFr = S->CollidedExecFr;
  CollidedExecEn = S->CollidedExecEn;
  CollidedExecNl = S->CollidedExecNl;
  UncollidedExecFr = S->UncollidedExecFr;
  UncollidedExecEn = S->UncollidedExecEn;
  UncollidedExecNl = S->UncollidedExecNl;
  UncollidedFrAlways = S->UncollidedFrAlways;
  CollidedTag = S->CollidedTag;
  RenderPoolItem = S->RenderPoolItem;
  RenderShaderLODList = S->RenderShaderLODList;
  // The controller's cycles list is this object's, none without the frame animation property.
  FAnimationController->Assign(*S->FAnimationController);
  FAnimationController->SetGameObject(this);
  FAnimationController->SetCyclesList(EnabledFrameAnimationProperty() ? FAnimationController->CyclesList() : nullptr);
  if (FDynamicUniforms && S->FDynamicUniforms)
    FDynamicUniforms->Assign(S->FDynamicUniforms.get());
  // The inertia is switched to match the source first, since only then can there be an object here
  // to receive the source's values.
  SetCollisionInertia(S->CollisionInertiaEnabled);
  if (FCollisionInertia && S->FCollisionInertia)
    FCollisionInertia->Assign(S->FCollisionInertia.get());
}

// ---- relative geometry

void TXGameObject::SetVirtualDirection(const TVector3f& AValue)
{
  VirtualDirection = AValue;
  OrientationChanged = true;
}

void TXGameObject::SetVirtualUp(const TVector3f& AValue)
{
  VirtualUp = AValue;
  OrientationChanged = true;
}

// Recomputes both turned vectors from the object's own up and direction, and only when the flag is
// set. The results are in the parent's space, not the world's.
void TXGameObject::UpdateOrientationCaches()
{
  if (!OrientationChanged)
    return;
  const TVector3f U = GeoAffine(Up()->AsVector()), D = GeoAffine(Direction()->AsVector());
  FTransformedVirtualDirection = GeoTurnByBasis(VirtualDirection, U, D);
  FTransformedVirtualUp = GeoTurnByBasis(VirtualUp, U, D);
  OrientationChanged = false;
}

TVector3f TXGameObject::GetTransformedVirtualDirection()
{
  UpdateOrientationCaches();
  return FTransformedVirtualDirection;
}

TVector3f TXGameObject::GetTransformedVirtualUp()
{
  UpdateOrientationCaches();
  return FTransformedVirtualUp;
}

TVector3f TXGameObject::GetVirtualDirectionWorld()
{
  // Worked out afresh on each call, because the world axes also turn with the parent, and a
  // parent's turn does not set this object's flag here.
  return GeoTurnByBasis(VirtualDirection, GeoAffine(GetWorldUp()), GeoAffine(GetWorldDirection()));
}

TVector3f TXGameObject::GetWorldSideAxis()
{
  return GeoTurnByBasis({1, 0, 0}, GeoAffine(GetWorldUp()), GeoAffine(GetWorldDirection()));
}

TVector3f TXGameObject::GetFromGroupDirection()
{
  if (FGroup) {
    const TVector4f& P = Position()->AsVector();
    const TVector3f& C = FGroup->CentralPosition;
    const TVector3f V{P.X - C.X, P.Y - C.Y, P.Z - C.Z};
    // An object closer than 0.0001 to the group's centre has no usable direction away from it, so
    // it falls back on its own heading, as does an object without a group.
    if (std::sqrt(GeoDot(V, V)) > 1e-4f)
      return GeoNormalised(V);
  }
  return GetTransformedVirtualDirection();
}

// Tells on which side of the heading the target lies, with heights ignored: 0 without a target,
// otherwise 2 or 1. For heading (0,0,1) and a target at +X the cross product's Y is positive,
// giving 2. A target straight ahead or behind gives zero there and so counts as 1.
Byte TXGameObject::GetRelativePosition(TXGameObject* ATarget)
{
  if (!ATarget)
    return 0;
  TVector3f D = GetTransformedVirtualDirection();
  const TVector4f &P = Position()->AsVector(), &Q = ATarget->Position()->AsVector();
  const TVector3f V{Q.X - P.X, 0, Q.Z - P.Z};
  D.Y = 0;
  return GeoCross(D, V).Y > 0 ? 2 : 1;
}

Single TXGameObject::GetRelativeAngle(TXGameObject* AOther)
{
  if (!AOther)
    return 0;
  const TVector3f A = GeoNormalised(GetTransformedVirtualDirection()), B = GeoNormalised(AOther->GetTransformedVirtualDirection());
  // The angle is unsigned, from 0 to 180 degrees, and includes any difference in slope. The clamp
  // is needed because rounding can push the product of two unit vectors just past 1, where acos
  // gives NaN.
  return std::acos(std::clamp(GeoDot(A, B), -1.0f, 1.0f)) * 180.0f / cGeomPi;
}

void TXGameObject::VirtualMove(Single ADistance)
{
  // The whole heading is used, slope included, so the move may also change the height. A negative
  // distance moves backwards.
  const TVector3f D = GetTransformedVirtualDirection();
  Position()->AddScaledAffineVector(ADistance, D);
}

void TXGameObject::VirtualTurn(Single AAngle)
{
  Roll(AAngle);
  OrientationChanged = true;
}

void TXGameObject::MoveAround(const TVector3f& ACentre, Single APitchDelta, Single ATurnDelta)
{
  TVector3f R = GeoAffine(GetWorldPosition());
  R = {R.X - ACentre.X, R.Y - ACentre.Y, R.Z - ACentre.Z};
  const Single Distance = std::sqrt(GeoDot(R, R));
  // Why: on the centre (or at a distance that is not finite) r has no direction and would give NaN positions.
  if (!(Distance > 0) || !std::isfinite(Distance))
    return;
  R = GeoNormalised(R);
  const TVector3f U = GeoNormalised(GeoAffine(GetWorldUp()));
  TVector3f Axis = GeoCross(U, R);
  // With the object straight above or below the centre, up and radius are parallel and span no
  // axis, so the X axis stands in.
  Axis = std::sqrt(GeoDot(Axis, Axis)) < 0.001f ? TVector3f{1, 0, 0} : GeoNormalised(Axis);
  // The pitch stays off the two poles of the up axis.
  const Single Pitch = std::clamp(std::acos(std::clamp(GeoDot(U, R), -1.0f, 1.0f)) + APitchDelta * cGeomPi / 180.0f, 0.025f,
                                  3.1165926f);
  // U turned clockwise about the axis by -pitch (onto r at the old pitch), then clockwise about U by
  // -turnDelta; GeoRotateAbout turns counter-clockwise.
  TVector3f W = GeoRotateAbout(GeoRotateAbout(U, Axis, Pitch), U, ATurnDelta * cGeomPi / 180.0f);
  // The distance to the centre is kept and only the direction changes. With the centre at the
  // origin, the object at (0,0,10), up along Y and a pitch change of -30, the angle from up falls
  // from 90 to 60 degrees and the object goes to (0, 5, 8.66). A negative pitch change therefore
  // raises it.
  W = {ACentre.X + W.X * Distance, ACentre.Y + W.Y * Distance, ACentre.Z + W.Z * Distance};
  if (Parent()) {
    // All the work above is in world space, while Position is relative to the parent, so the
    // result is converted before it is stored.
    const TVector3f L = Parent()->WorldToLocalAffine(W);
    Position()->SetAsAffineVector(L);
  } else
    Position()->SetAsAffineVector(W);
}

// ---- the editor's small manipulations

void TXGameObject::Nudge(Single ADX, Single ADZ)
{
  const TVector4f& P = Position()->AsVector();
  Position()->SetAsAffineVector({P.X + ADX, P.Y, P.Z + ADZ});
}

void TXGameObject::RotateBy(Single AAngle)
{
  SetRollAngle(RollAngle() + AAngle);
  OrientationChanged = true;
}

void TXGameObject::ScaleBy(Single ADX, Single ADY, Single ADZ)
{
  const TVector4f& S = Scale()->AsVector();
  // The amounts are added, not multiplied: 0.5 takes a scale of 1 to 1.5 and then to 2. A large
  // enough negative amount brings the scale to zero or below, as no limit is applied here.
  Scale()->SetAsAffineVector({S.X + ADX, S.Y + ADY, S.Z + ADZ});
}
