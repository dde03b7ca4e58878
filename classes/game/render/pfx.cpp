// pfx.cpp - the particle-effect collection, its items and managers, the source library and their
// files; the lightning point callback that runs a game object's state.
#include "game/render/pfx.h"

#include <algorithm>

#include "game/materials/material_interface.h"
#include "game/objects/behaviours.h"
#include "game/objects/game_object.h"
#include "game/script_host/handles.h"
#include "game/script_host/registers.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/effects/fire_fx.h"
#include "qvrbase/effects/fountain_fx.h"
#include "qvrbase/effects/perlin_pfx.h"
#include "qvrbase/effects/thor_fx.h"
#include "qvrbase/scene/particle_source.h"
#include "rtl/exceptions.h"
#include "rtl/format.h"
#include "rtl/streams.h"
#include "rtl/strings.h"

// The script handle class for lightning effects, placed under the general behaviour class;
// PfxThorHandle passes its address when it asks for an effect's handle.
const TXHandleClass XHandleClassThorEffect{"TQVRBThorFX", &XHandleClassBehaviour};

namespace {

// The document of a stream; EReadError for one that does not parse.
std::unique_ptr<TQVRParserEx> PfxReadDocument(TStream* AStream, const String& AWhat)
{
  auto Document = std::make_unique<TQVRParserEx>();
  // A null stream fails in the same way as text that does not parse, so callers get either a
  // usable document or an exception.
  if (!AStream || !Document->LoadFromStream(AStream))
    throw EReadError(Format("%s: not a property-tree document (line %d)", AWhat, Document->ErrorLine() + 1));
  return Document;
}

// A missing file: false and nothing read.
template <class TTarget>
bool PfxLoadFile(TTarget& ATarget, const String& AFileName)
{
  // There are three outcomes to keep apart: false for a missing file, EReadError for one that
  // exists but cannot be opened or parsed, and true after a complete load.
  if (AFileName.empty() || !FileStreamExists(AFileName))
    return false;
  std::unique_ptr<TStream> Stream = CreateFileStream(AFileName, fmOpenRead | fmShareDenyWrite);
  if (!Stream)
    throw EReadError(Format("%s: cannot be read", AFileName));
  try {
    ATarget.LoadFromStream(Stream.get());
  } catch (const Exception& E) {
    // The stream loader does not know the file, so its message gets the file name in front here.
    // Other exception types derived from Exception also leave as EReadError.
    throw EReadError(AFileName + ": " + E.Message());
  }
  // Set only after a successful load, so a failed one keeps the target's previous file name.
  ATarget.SetFileName(AFileName);
  return true;
}

// TItem must be the real class of the collection's items, since the cast is unchecked. Sections
// are written in collection order, and loading adds items in section order, so indices survive a
// round trip.
template <class TItem, class TCollectionT>
void PfxFillDocument(const TCollectionT& ACollection, TQVRParserEx& ADocument)
{
  for (Integer I = 0; I < ACollection.Count(); ++I)
    static_cast<const TItem*>(ACollection.Items(I))->SaveToParserStruct(ADocument.AddSection());
}

template <class TItem, class TCollectionT>
bool PfxSaveFile(const TCollectionT& ACollection, const String& AFileName)
{
  // The document is built completely in memory and handed over as one text, so an error while
  // collecting the settings leaves the existing file untouched.
  if (!CanWriteFile(AFileName))
    return false;
  TQVRParserEx Document;
  PfxFillDocument<TItem>(ACollection, Document);
  return ReplaceFileContents(AFileName, Document.SaveToText());
}

template <class TItem, class TCollectionT>
bool PfxSaveStream(const TCollectionT& ACollection, TStream* AStream)
{
  TQVRParserEx Document;
  PfxFillDocument<TItem>(ACollection, Document);
  return AStream && Document.SaveToStream(AStream);
}

// AManager must be non-null and of the class that belongs to AType, because the casts are static.
// The callers keep to this by passing an item's own manager together with its own type.
void PfxSetManagerName(TQVRCadencedComponent* AManager, TXPFXType AType, const String& AName)
{
  switch (AType) {
  case pfxPerlin: static_cast<TQVRParticleFXManager*>(AManager)->SetManagerName(AName); break;
  case pfxTracer: static_cast<TXTracerFXManager*>(AManager)->ManagerName = AName; break;
  case pfxFire:
  case pfxThor:
  case pfxFountain: static_cast<TQVRPostFXManager*>(AManager)->SetManagerName(AName); break;
  default: break;
  }
}

// The object's effect of the item's kind under the key; nullptr without an item.
TQVRObjectPostEffect* PfxFindEffect(const TXPFXItem* AItem, TQVRBaseSceneObject* AObject, const String& AKey)
{
  if (!AItem)
    return nullptr;
  // The item decides only which kind of effect is looked for. After an item changes its type, an
  // effect made under the former type is no longer found through it.
  switch (AItem->PFXType()) {
  case pfxPerlin: return FindSourcePFXEffect(AObject, AKey);
  case pfxFire: return FindFireFX(AObject, AKey);
  case pfxTracer: return FindTracerFX(AObject, AKey);
  case pfxThor: return FindThorFX(AObject, AKey);
  case pfxFountain: return FindFountainFX(AObject, AKey);
  default: return nullptr;
  }
}

// The effect's script handle, made on first use and released with the effect.
Cardinal PfxThorHandle(TQVRBThorFX* AEffect)
{
  return Cardinal(XBehaviourHandle(AEffect, &XHandleClassThorEffect));
}

}  // namespace

// ---- TXPFXItem ----

const TMetaClass& TXPFXItem::StaticClass()
{
  using T = TXPFXItem;
  static const TMetaClass M("TXPFXItem", &TCollectionItem::StaticClass(), FactoryOf<T>(),
                            {StringProperty<T>("Name", &T::Name, &T::SetName)});
  return M;
}

TXPFXItem::TXPFXItem(TCollection* ACollection) : TCollectionItem(ACollection)
{
  // With three items in the collection the name is PFXManager2, without a collection PFXManager0.
  // Uniqueness is not checked, and FindItemByName returns the first match.
  FName = Format("PFXManager%d", ACollection ? ACollection->Count() - 1 : 0);
}

TXPFXItem::~TXPFXItem() = default;

TXPFXCollection* TXPFXItem::PFXCollection() const { return static_cast<TXPFXCollection*>(Collection()); }

// The manager holds its own name, which is kept in step here. Library sources refer to items by
// name, so after a rename a source with the old LibManagerName no longer finds this item.
void TXPFXItem::SetName(const String& AValue)
{
  FName = AValue;
  if (FManager)
    PfxSetManagerName(FManager.get(), FType, FName);
}

void TXPFXItem::SetPFXType(TXPFXType AValue)
{
  // Setting the same type keeps the manager with its settings. A real change destroys it, so
  // pointers obtained earlier from Manager() must not be used afterwards.
  if (AValue == FType)
    return;
  FManager.reset();
  // The type and the manager change together: a type other than pfxNone means a manager of the
  // matching class exists. The setters below rely on this, testing only FType before they cast and
  // dereference FManager.
  FType = AValue;
  switch (AValue) {
  case pfxPerlin: {
    auto Perlin = std::make_unique<TQVRPerlinPFXManager>(nullptr);
    // The colour list starts empty, so it ends up with just the entries that are loaded or
    // assigned later.
    Perlin->LifeColors()->Clear();
    FManager = std::move(Perlin);
    break;
  }
  case pfxFire: FManager = std::make_unique<TQVRFireFXManager>(nullptr); break;
  case pfxTracer: FManager = std::make_unique<TXTracerFXManager>(nullptr); break;
  case pfxThor: FManager = std::make_unique<TQVRThorFXManager>(nullptr); break;
  case pfxFountain: FManager = std::make_unique<TQVRFountainFXManager>(nullptr); break;
  // An unknown value is reduced to pfxNone, which leaves the item without a manager and so with
  // nothing to wire or name.
  default: FType = pfxNone; return;
  }
  // Has to come after FType is set, because the setters that Wire calls choose by it.
  Wire();
  PfxSetManagerName(FManager.get(), FType, FName);
}

// Gives a new manager the links the collection holds at this time. Calling the whole row is
// harmless, as a setter meant for another kind does nothing. Without it, an item whose manager is
// created after the collection was set up would have no cadencer or renderer.
void TXPFXItem::Wire()
{
  const TXPFXCollection* C = PFXCollection();
  if (!FManager || !C)
    return;
  SetCadencer(C->Cadencer());
  SetPerlinFXRenderer(C->PerlinFXRenderer());
  SetFireFXRenderer(C->FireFXRenderer());
  SetTracerFXRenderer(C->TracerFXRenderer());
  SetThorFXRenderer(C->ThorFXRenderer());
  SetFountainFXRenderer(C->FountainFXRenderer());
  SetMaterialLibrary(C->MaterialLibrary());
  SetRayCastFunction(C->RayCastFunction());
}

void TXPFXItem::Assign(const TPersistent* ASource)
{
  const auto* S = dynamic_cast<const TXPFXItem*>(ASource);
  if (!S) {
    TCollectionItem::Assign(ASource);
    return;
  }
  if (S == this)
    return;
  SetName(S->FName);
  // Creates a manager of the source's kind when the types differ; with equal types the present
  // manager is reused and overwritten by the Assign below.
  SetPFXType(S->FType);
  if (FManager && S->FManager)
    FManager->Assign(S->FManager.get());
  // The name and the links are set again after the manager's Assign, so that whatever it copied
  // from the source's manager, this item keeps its own name and the links of its own collection.
  if (FManager)
    PfxSetManagerName(FManager.get(), FType, FName);
  Wire();
}

void TXPFXItem::ClearEffects()
{
  // Of the five kinds only tracers are cleared here; items of the other kinds are left as they
  // are.
  if (FType == pfxTracer)
    static_cast<TXTracerFXManager*>(FManager.get())->ClearParticles();
}

void TXPFXItem::SetCadencer(TQVRCadencer* AValue)
{
  // The cadencer belongs to the common base class of the managers, so this tests for a manager and
  // not for a type.
  if (FManager)
    FManager->SetCadencer(AValue);
}

void TXPFXItem::SetPerlinFXRenderer(TQVRParticleFXRenderer* AValue)
{
  if (FType == pfxPerlin)
    static_cast<TQVRPerlinPFXManager*>(FManager.get())->SetRenderer(AValue);
}

void TXPFXItem::SetFireFXRenderer(TQVRFireFXRenderer* AValue)
{
  if (FType == pfxFire)
    static_cast<TQVRFireFXManager*>(FManager.get())->SetRenderer(AValue);
}

void TXPFXItem::SetTracerFXRenderer(TXTracerFXRenderer* AValue)
{
  if (FType == pfxTracer)
    static_cast<TXTracerFXManager*>(FManager.get())->SetRenderer(AValue);
}

void TXPFXItem::SetThorFXRenderer(TQVRThorFXRenderer* AValue)
{
  if (FType == pfxThor)
    static_cast<TQVRThorFXManager*>(FManager.get())->SetRenderer(AValue);
}

void TXPFXItem::SetFountainFXRenderer(TQVRFountainFXRenderer* AValue)
{
  if (FType == pfxFountain)
    static_cast<TQVRFountainFXManager*>(FManager.get())->SetRenderer(AValue);
}

void TXPFXItem::SetMaterialLibrary(TQVRMaterialLibrary* AValue)
{
  // Fountains look their sprites up in it too: their LibMaterialName names none elsewhere.
  if (FType == pfxPerlin)
    static_cast<TQVRPerlinPFXManager*>(FManager.get())->SetShareMaterialLibrary(AValue);
  else if (FType == pfxTracer)
    static_cast<TXTracerFXManager*>(FManager.get())->SetMaterialLibrary(AValue);
  else if (FType == pfxFountain)
    static_cast<TQVRFountainFXManager*>(FManager.get())->SetMaterialLibrary(AValue);
}

void TXPFXItem::SetRayCastFunction(const TXRayCastFunction& AValue)
{
  // The tracer manager keeps the function itself, so a new ray cast has to be passed on to reach
  // it; fountains instead ask the collection on each call of CalcFountainFloor.
  if (FType == pfxTracer)
    static_cast<TXTracerFXManager*>(FManager.get())->RayCastFunction = AValue;
}

void TXPFXItem::LoadFromParserStruct(const TQVRParserStruct* AStruct)
{
  if (!AStruct)
    return;
  const auto Type = TXPFXType(EnumIndexOfName(std::span<const char* const>(PFXTypeNames), AStruct->GetStringValue("PFXType"), pfxNone));
  // A missing or unknown type name leaves the item unchanged. In a collection load the item has
  // already been added by then, so it stays as an entry without settings and the later sections
  // keep their positions.
  if (Type == pfxNone)
    return;
  SetPFXType(Type);
  // The name is stored directly here and given to the manager by SetName at the end, after the
  // manager has read the same section, so the item's name wins over anything that reading set.
  FName = AStruct->GetStringValue("Name");
  auto* S = const_cast<TQVRParserStruct*>(AStruct);
  switch (FType) {
  case pfxPerlin: static_cast<TQVRPerlinPFXManager*>(FManager.get())->LoadFromParserStruct(S); break;
  case pfxFire: static_cast<TQVRFireFXManager*>(FManager.get())->LoadFromParserStruct(S); break;
  case pfxTracer: static_cast<TXTracerFXManager*>(FManager.get())->LoadFromParserStruct(S); break;
  case pfxThor: static_cast<TQVRThorFXManager*>(FManager.get())->LoadFromParserStruct(S); break;
  // A fountain item has just a name and a type in the file; the fountain settings are stored with
  // the library sources.
  default: break;
  }
  SetName(FName);
}

void TXPFXItem::SaveToParserStruct(TQVRParserStruct* AStruct) const
{
  AStruct->SetValue("Name", FName);
  // The type is written as text and read back by name, so PFXTypeNames must stay in the order of
  // the enumeration, and changing one of its names makes existing files lose that kind.
  AStruct->SetValue("PFXType", PFXTypeNames[FType]);
  switch (FType) {
  case pfxPerlin: static_cast<const TQVRPerlinPFXManager*>(FManager.get())->SaveToParserStruct(AStruct); break;
  case pfxFire: static_cast<const TQVRFireFXManager*>(FManager.get())->SaveToParserStruct(AStruct); break;
  case pfxTracer: static_cast<const TXTracerFXManager*>(FManager.get())->SaveToParserStruct(AStruct); break;
  case pfxThor: static_cast<const TQVRThorFXManager*>(FManager.get())->SaveToParserStruct(AStruct); break;
  default: break;
  }
}

// ---- TXPFXCollection ----

const TMetaClass& TXPFXCollection::StaticClass()
{
  static const TMetaClass M("TXPFXCollection", &TCollection::StaticClass(), FactoryOf<TXPFXCollection>());
  return M;
}

TXPFXCollection::TXPFXCollection() : TCollection(&TXPFXItem::StaticClass()) { RegisterEffectClasses(); }

// Clears while this object is still a complete TXPFXCollection. Left to the base destructor, the
// items would go after the links declared here had already been destroyed.
TXPFXCollection::~TXPFXCollection() { Clear(); }

void TXPFXCollection::Assign(const TPersistent* ASource)
{
  const auto* S = dynamic_cast<const TXPFXCollection*>(ASource);
  if (!S) {
    TCollection::Assign(ASource);
    return;
  }
  if (S == this)
    return;
  BeginUpdate();
  Clear();
  // Each new item is wired to the links this collection has now. The setters below then replace
  // those that differ; a setter that returns early for an equal link is right to do so, because
  // the items already have it.
  for (Integer I = 0; I < S->Count(); ++I)
    AddItem()->Assign(S->GetItem(I));
  EndUpdate();
  // The copy starts disabled whatever the source was, so CreateEffect returns nullptr until the
  // collection is enabled again.
  FEnabled = false;
  SetCadencer(S->FCadencer);
  SetPerlinFXRenderer(S->FPerlinFXRenderer);
  SetFireFXRenderer(S->FFireFXRenderer);
  SetTracerFXRenderer(S->FTracerFXRenderer);
  SetThorFXRenderer(S->FThorFXRenderer);
  SetFountainFXRenderer(S->FFountainFXRenderer);
  SetMaterialInterface(S->FMaterials);
  SetRayCastFunction(S->FRayCast);
}

TXPFXItem* TXPFXCollection::GetItem(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < Count() ? static_cast<TXPFXItem*>(Items(AIndex)) : nullptr;
}

TXPFXItem* TXPFXCollection::FindItemByName(const String& AName) const
{
  // The search ignores case and takes the first match, so a later item with the same name cannot
  // be reached by name.
  for (Integer I = 0; I < Count(); ++I)
    if (SameText(GetItem(I)->Name(), AName))
      return GetItem(I);
  return nullptr;
}

TXPFXItem* TXPFXCollection::AddItem() { return static_cast<TXPFXItem*>(Add()); }

bool TXPFXCollection::HasManager(const String& AName, TXPFXType AType) const
{
  const TXPFXItem* Item = FindItemByName(AName);
  // Looks at the first item of that name only: a second one with the wanted type does not count.
  return Item && Item->PFXType() == AType;
}

TQVRObjectPostEffect* TXPFXCollection::CreateEffect(TQVRBaseSceneObject* AObject, const String& AManagerName, const String& AKey)
{
  // A disabled collection creates nothing, but FindEffect and DeleteEffect still work on the
  // effects that exist.
  TXPFXItem* Item = FEnabled && AObject ? FindItemByName(AManagerName) : nullptr;
  if (!Item)
    return nullptr;
  TQVRCadencedComponent* M = Item->Manager();
  switch (Item->PFXType()) {
  case pfxPerlin: {
    // Effects are identified by object and key, so a repeated call with the same key returns the
    // existing effect and points it to the named manager.
    TQVRSourcePFXEffect* E = FindOrCreateSourcePFXEffect(AObject, AKey);
    E->SetManager(static_cast<TQVRParticleFXManager*>(M));
    return E;
  }
  case pfxFire: {
    TQVRBFireFX* E = FindOrCreateFireFX(AObject, AKey);
    E->SetManager(static_cast<TQVRFireFXManager*>(M));
    return E;
  }
  case pfxTracer: {
    TXTracerFX* E = FindOrCreateTracerFX(AObject, AKey);
    // Attached only when it has no manager yet. A tracer that already has one keeps it, even if
    // this call names a different item; ApplyToEffect, in contrast, attaches without this test.
    if (!E->GetManager())
      static_cast<TXTracerFXManager*>(M)->AttachEffect(E);
    return E;
  }
  case pfxThor: {
    TQVRBThorFX* E = FindOrCreateThorFX(AObject, AKey);
    E->SetManager(static_cast<TQVRThorFXManager*>(M));
    // The callback holds a plain pointer to this collection, so the collection has to outlive the
    // effect or the callback has to be replaced first. The same goes for the fountain's callback
    // below.
    E->OnCalcPoint = [this](TQVRBThorFX* S, Integer P, Single& X, Single& Y, Single& Z) { CalcThorPoint(S, P, X, Y, Z); };
    return E;
  }
  case pfxFountain: {
    TQVRBFountainFX* E = FindOrCreateFountainFX(AObject, AKey);
    E->SetManager(static_cast<TQVRFountainFXManager*>(M));
    E->OnCalcFloor = [this](TQVRBFountainFX* S, const TFountainParticle& P, Single& H) { CalcFountainFloor(S, P, H); };
    return E;
  }
  default: return nullptr;
  }
}

TQVRObjectPostEffect* TXPFXCollection::FindEffect(TQVRBaseSceneObject* AObject, const String& AManagerName,
                                                 const String& AKey) const
{
  // The manager name serves only to find the kind. Whether the effect found is really driven by
  // that manager is not compared.
  return PfxFindEffect(AObject ? FindItemByName(AManagerName) : nullptr, AObject, AKey);
}

void TXPFXCollection::DeleteEffect(TQVRBaseSceneObject* AObject, const String& AManagerName, const String& AKey)
{
  // Without a match this deletes nullptr, which does nothing, so callers need not check first.
  delete FindEffect(AObject, AManagerName, AKey);
}

void TXPFXCollection::ClearEffects()
{
  for (Integer I = Count() - 1; I >= 0; --I)
    GetItem(I)->ClearEffects();
}

void TXPFXCollection::CalcThorPoint(TQVRBThorFX* ASender, Integer APoint, Single& AX, Single& AY, Single& AZ)
{
  // On each early return the coordinates keep the values the caller passed in, so a point without
  // a state, a game object or a running state machine stays where the effect put it.
  if (!ASender || ASender->OnCalcPointState.empty())
    return;
  auto* Object = dynamic_cast<TXGameObject*>(ASender->GetOwnerObject());
  if (!Object || !Object->GetStateMachineEnabled())
    return;
  const Integer MaxPoints = ASender->Manager() ? ASender->Manager()->MaxPoints() : 0;
  // The script state may delete the effect that is being calculated. A weak pointer notices this
  // without keeping the effect alive.
  const std::weak_ptr<const void> Alive = ASender->LifeToken();
  const String State = ASender->OnCalcPointState;   // the state may free the effect
  // Must be constructed before the state runs and live until the results are read: it offers the
  // effect's handle, the point index and the number of points to the script, and takes the
  // coordinates the script leaves.
  TXPointStateRegisters Registers(Integer(PfxThorHandle(ASender)), APoint, MaxPoints);
  Object->ExecuteStateDirect(State);
  // The output references may point into the effect's own memory, so nothing is written once the
  // effect is gone.
  if (Alive.expired())
    return;
  AX = Registers.X();
  AY = Registers.Y();
  AZ = Registers.Z();
}

void TXPFXCollection::CalcFountainFloor(TQVRBFountainFX* ASender, const TFountainParticle& AParticle, Single& AHeight)
{
  if (!FRayCast || !ASender)
    return;
  // The particle's position is relative to the effect's owner, while the ray cast expects world x
  // and z, hence the conversion. Without an owner it is used as it stands. Without a ray cast the
  // method returns earlier and AHeight keeps the caller's value.
  TVector3f P = AParticle.Position;
  if (TQVRBaseSceneObject* Owner = ASender->GetOwnerObject())
    P = Owner->LocalToWorldAffine(P);
  AHeight = FRayCast(P.X, P.Z);
}

template <class TPass>
void TXPFXCollection::PassToItems(TPass APass)
{
  // Goes to the whole list without looking at types, since an item ignores a setting that is not
  // meant for its kind.
  for (Integer I = 0; I < Count(); ++I)
    APass(*GetItem(I));
}

void TXPFXCollection::SetCadencer(TQVRCadencer* AValue)
{
  // This and the following setters store the link for items that get a manager later, through
  // Wire, and pass it to the present items. An unchanged value can return early because both are
  // already in step.
  if (AValue == FCadencer)
    return;
  FCadencer = AValue;
  PassToItems([&](TXPFXItem& A) { A.SetCadencer(AValue); });
}

void TXPFXCollection::SetPerlinFXRenderer(TQVRParticleFXRenderer* AValue)
{
  if (AValue == FPerlinFXRenderer)
    return;
  FPerlinFXRenderer = AValue;
  PassToItems([&](TXPFXItem& A) { A.SetPerlinFXRenderer(AValue); });
}

void TXPFXCollection::SetFireFXRenderer(TQVRFireFXRenderer* AValue)
{
  if (AValue == FFireFXRenderer)
    return;
  FFireFXRenderer = AValue;
  PassToItems([&](TXPFXItem& A) { A.SetFireFXRenderer(AValue); });
}

void TXPFXCollection::SetTracerFXRenderer(TXTracerFXRenderer* AValue)
{
  if (AValue == FTracerFXRenderer)
    return;
  FTracerFXRenderer = AValue;
  PassToItems([&](TXPFXItem& A) { A.SetTracerFXRenderer(AValue); });
}

void TXPFXCollection::SetThorFXRenderer(TQVRThorFXRenderer* AValue)
{
  if (AValue == FThorFXRenderer)
    return;
  FThorFXRenderer = AValue;
  PassToItems([&](TXPFXItem& A) { A.SetThorFXRenderer(AValue); });
}

void TXPFXCollection::SetFountainFXRenderer(TQVRFountainFXRenderer* AValue)
{
  if (AValue == FFountainFXRenderer)
    return;
  FFountainFXRenderer = AValue;
  PassToItems([&](TXPFXItem& A) { A.SetFountainFXRenderer(AValue); });
}

void TXPFXCollection::SetMaterialInterface(TXMaterialLibraryInterface* AValue)
{
  if (AValue == FMaterials)
    return;
  FMaterials = AValue;
  // The items receive the library the interface holds at this moment, not the interface itself.
  TQVRMaterialLibrary* Library = MaterialLibrary();
  PassToItems([&](TXPFXItem& A) { A.SetMaterialLibrary(Library); });
}

TQVRMaterialLibrary* TXPFXCollection::MaterialLibrary() const { return FMaterials ? FMaterials->MaterialLibrary() : nullptr; }

void TXPFXCollection::SetRayCastFunction(TXRayCastFunction AValue)
{
  // Function objects cannot be compared for equality, so there is no early return here. FRayCast
  // is passed on below because AValue has been moved from.
  FRayCast = std::move(AValue);
  PassToItems([&](TXPFXItem& A) { A.SetRayCastFunction(FRayCast); });
}

bool TXPFXCollection::LoadFromStream(TStream* AStream)
{
  // Why read before clearing: a file that does not parse must not empty the collection.
  std::unique_ptr<TQVRParserEx> Document = PfxReadDocument(AStream, "particle-effect collection");
  // The links of the collection survive the load: they are not in the file, and each new item
  // takes them through Wire when its type is set.
  BeginUpdate();
  Clear();
  for (int I = 0; I < Document->Count(); ++I)
    AddItem()->LoadFromParserStruct(Document->Section(I));
  EndUpdate();
  return true;
}

bool TXPFXCollection::LoadFromFile(const String& AFileName) { return PfxLoadFile(*this, AFileName); }
bool TXPFXCollection::SaveToFile(const String& AFileName) const { return PfxSaveFile<TXPFXItem>(*this, AFileName); }
bool TXPFXCollection::SaveToStream(TStream* AStream) const { return PfxSaveStream<TXPFXItem>(*this, AStream); }

// ---- TXPFXLibSource ----

const TMetaClass& TXPFXLibSource::StaticClass()
{
  static const TMetaClass M("TXPFXLibSource", &TCollectionItem::StaticClass(), FactoryOf<TXPFXLibSource>());
  return M;
}

// Holds one settings object for each kind of effect, created without an owner because they never
// run on a scene object. Which of them matters depends on the item LibManagerName finds at the
// time of use.
TXPFXLibSource::TXPFXLibSource(TCollection* ACollection)
  : TCollectionItem(ACollection), FSourceData(std::make_unique<TQVRSourcePFXEffect>(nullptr)),
    FFireData(std::make_unique<TQVRBFireFX>(nullptr)), FTracerData(std::make_unique<TXTracerFX>(nullptr)),
    FThorData(std::make_unique<TQVRBThorFX>(nullptr)), FFountainData(std::make_unique<TQVRBFountainFX>(nullptr))
{
  LibSourceID = ACollection ? ACollection->Count() - 1 : 0;
  LibSourceName = Format("LibSourceName%d", LibSourceID);
  BindCallbacks();
}

TXPFXLibSource::~TXPFXLibSource() = default;

// Points the lightning and fountain settings at the current collection. Since the callbacks
// capture a plain pointer, this has to run again whenever the collection changes or the settings
// are replaced.
void TXPFXLibSource::BindCallbacks()
{
  TXPFXCollection* C = PFXCollection();
  if (!C) {
    // With no collection the callbacks are emptied, so none is left holding a pointer to the
    // former one.
    FThorData->OnCalcPoint = nullptr;
    FFountainData->OnCalcFloor = nullptr;
    return;
  }
  FThorData->OnCalcPoint = [C](TQVRBThorFX* S, Integer P, Single& X, Single& Y, Single& Z) { C->CalcThorPoint(S, P, X, Y, Z); };
  FFountainData->OnCalcFloor = [C](TQVRBFountainFX* S, const TFountainParticle& P, Single& H) { C->CalcFountainFloor(S, P, H); };
}

TXPFXCollection* TXPFXLibSource::PFXCollection() const
{
  // The cast is unchecked: a source may only be put into a TXPFXSourceLibrary.
  const auto* Library = static_cast<const TXPFXSourceLibrary*>(Collection());
  return Library ? Library->PFXCollection() : nullptr;
}

void TXPFXLibSource::Assign(const TPersistent* ASource)
{
  const auto* S = dynamic_cast<const TXPFXLibSource*>(ASource);
  if (!S) {
    TCollectionItem::Assign(ASource);
    return;
  }
  if (S == this)
    return;
  LibSourceID = S->LibSourceID;
  LibSourceName = S->LibSourceName;
  LibManagerName = S->LibManagerName;
  FSourceData->Assign(S->FSourceData.get());
  FThorData->Assign(S->FThorData.get());
  FFountainData->Assign(S->FFountainData.get());
  // Needed after the copying, because the source may belong to a library with another collection
  // and its callbacks must not be taken over.
  BindCallbacks();
}

TXPFXItem* TXPFXLibSource::PFXItem() const
{
  const TXPFXCollection* C = PFXCollection();
  // Looked up by name on each call and not cached, so deleting or reloading items cannot leave a
  // stale pointer. The result is nullptr until an item of that name exists.
  return C ? C->FindItemByName(LibManagerName) : nullptr;
}

void TXPFXLibSource::SetPFXItem(TXPFXItem* AValue) { LibManagerName = AValue ? AValue->Name() : String(); }

Integer TXPFXLibSource::LibManagerIndex() const
{
  const TXPFXItem* Item = PFXItem();
  return Item ? Item->Index() : -1;
}

void TXPFXLibSource::SetLibManagerIndex(Integer AValue)
{
  const TXPFXCollection* C = PFXCollection();
  // An index outside the list gives nullptr, which clears the stored manager name; so does a
  // source without a collection.
  SetPFXItem(C ? C->GetItem(AValue) : nullptr);
}

// Only finds or makes the effect of the right kind. It has no manager or settings from this source
// until ApplyToEffect has run, which is why CreateSourceEffect calls the two in sequence.
TQVRObjectPostEffect* TXPFXLibSource::CreateEffect(TQVRBaseSceneObject* AObject, const String& AKey)
{
  const TXPFXItem* Item = AObject ? PFXItem() : nullptr;
  if (!Item)
    return nullptr;
  switch (Item->PFXType()) {
  case pfxPerlin: return FindOrCreateSourcePFXEffect(AObject, AKey);
  case pfxFire: return FindOrCreateFireFX(AObject, AKey);
  case pfxTracer: return FindOrCreateTracerFX(AObject, AKey);
  case pfxThor: return FindOrCreateThorFX(AObject, AKey);
  case pfxFountain: return FindOrCreateFountainFX(AObject, AKey);
  default: return nullptr;
  }
}

TQVRObjectPostEffect* TXPFXLibSource::FindEffect(TQVRBaseSceneObject* AObject, const String& AKey)
{
  return PfxFindEffect(AObject ? PFXItem() : nullptr, AObject, AKey);
}

void TXPFXLibSource::ApplyToEffect(TQVRObjectPostEffect* AEffect)
{
  TXPFXItem* Item = PFXItem();
  if (!Item || !AEffect)
    return;
  TQVRCadencedComponent* M = Item->Manager();
  switch (Item->PFXType()) {
  case pfxPerlin:
    // The checked casts protect against an effect that was made for another kind, for example
    // before the item's type changed: it is left untouched.
    if (auto* E = dynamic_cast<TQVRSourcePFXEffect*>(AEffect)) {
      const TQVRSourcePFXEffect& S = *FSourceData;
      E->SetManager(static_cast<TQVRParticleFXManager*>(M));
      E->SetInitialVelocity(S.InitialVelocity());
      E->SetVelocityDispersion(S.VelocityDispersion());
      E->SetInitialPosition(S.InitialPosition());
      E->SetPositionDispersion(S.PositionDispersion());
      E->SetPositionDispersionRange(S.PositionDispersionRange());
      E->SetParticleInterval(S.ParticleInterval());
      E->SetVelocityMode(S.VelocityMode());
      E->SetDispersionMode(S.DispersionMode());
      E->SetRotationDispersion(S.RotationDispersion());
      E->SetEnabled(S.Enabled());
      E->SetDisabledIfOwnerInvisible(S.DisabledIfOwnerInvisible());
      E->SetEffectScale(S.EffectScale());
      E->SetLifeTime(S.LifeTime());
      E->SetProgressMode(S.ProgressMode());
      E->SetMinExpInitSpeed(S.MinExpInitSpeed());
      E->SetMaxExpInitSpeed(S.MaxExpInitSpeed());
      E->SetExpNumbParticles(S.ExpNumbParticles());
      E->SetSleepTime(S.SleepTime());
    }
    break;
  case pfxFire:
    if (auto* E = dynamic_cast<TQVRBFireFX*>(AEffect))
      E->SetManager(static_cast<TQVRFireFXManager*>(M));
    break;
  case pfxTracer:
    if (auto* E = dynamic_cast<TXTracerFX*>(AEffect))
      static_cast<TXTracerFXManager*>(M)->AttachEffect(E);
    break;
  case pfxThor:
    if (auto* E = dynamic_cast<TQVRBThorFX*>(AEffect)) {
      const TQVRBThorFX& S = *FThorData;
      E->SetManager(static_cast<TQVRThorFXManager*>(M));
      E->SetTarget(S.Target());
      E->GlowSize = S.GlowSize;
      E->Vibrate = S.Vibrate;
      E->SetInnerColor(S.InnerColor());
      E->SetOuterColor(S.OuterColor());
      E->SetCoreColor(S.CoreColor());
      E->Core = S.Core;
      E->Wildness = S.Wildness;
      E->ZWrite = S.ZWrite;
      E->ZTest = S.ZTest;
      // The callback is copied as it is now, so an effect goes on calling this collection even if
      // the library is later given another one.
      E->OnCalcPoint = S.OnCalcPoint;
      E->OnCalcPointState = S.OnCalcPointState;
      E->CoreBlendingMode = S.CoreBlendingMode;
      E->GlowBlendingMode = S.GlowBlendingMode;
    }
    break;
  case pfxFountain:
    if (auto* E = dynamic_cast<TQVRBFountainFX*>(AEffect)) {
      // Every setting the fountain's keys name, through its own reader: the angles are clamped there
      // and the material name goes through its setter.
      TQVRParserEx Document;
      TQVRParserStruct* S = Document.AddSection();
      FFountainData->SaveToParser(S);
      E->SetManager(static_cast<TQVRFountainFXManager*>(M));
      E->LoadFromParser(S);
      // A function cannot travel through the parser document, so the callback is copied
      // separately.
      E->OnCalcFloor = FFountainData->OnCalcFloor;
    }
    break;
  default: break;
  }
}

void TXPFXLibSource::LoadFromParserStruct(const TQVRParserStruct* AStruct)
{
  if (!AStruct)
    return;
  // A missing ID becomes 0, whereas missing names keep their present values.
  LibSourceID = AStruct->GetIntValue("LibSourceID", 0);
  LibSourceName = AStruct->GetStringValue("LibSourceName", LibSourceName);
  LibManagerName = AStruct->GetStringValue("LibManagerName", LibManagerName);
  auto* S = const_cast<TQVRParserStruct*>(AStruct);
  TQVRParserStruct* Source = S->FindKey("source");
  // If the section has no "source" key, the particle source's settings are read from the section
  // itself, next to the names. The other kinds have no such fallback and keep their present
  // settings when their key is missing.
  FSourceData->LoadFromParser(Source ? Source : S);
  if (TQVRParserStruct* N = S->FindKey("fire"))
    FFireData->LoadFromParser(N);
  if (TQVRParserStruct* N = S->FindKey("tracer"))
    FTracerData->LoadFromParser(N);
  if (TQVRParserStruct* N = S->FindKey("thor"))
    FThorData->LoadFromParser(N);
  if (TQVRParserStruct* N = S->FindKey("fountain"))
    FFountainData->LoadFromParser(N);
  BindCallbacks();
}

void TXPFXLibSource::SaveToParserStruct(TQVRParserStruct* AStruct) const
{
  AStruct->SetIntValue("LibSourceID", LibSourceID);
  AStruct->SetValue("LibSourceName", LibSourceName);
  AStruct->SetValue("LibManagerName", LibManagerName);
  // The settings of the five kinds are written whatever the manager's type is, so pointing the
  // source at an item of another kind does not lose them in the file.
  FSourceData->SaveToParser(AStruct->ForceKey("source"));
  FFireData->SaveToParser(AStruct->ForceKey("fire"));
  FTracerData->SaveToParser(AStruct->ForceKey("tracer"));
  FThorData->SaveToParser(AStruct->ForceKey("thor"));
  FFountainData->SaveToParser(AStruct->ForceKey("fountain"));
}

// ---- TXPFXSourceLibrary ----

const TMetaClass& TXPFXSourceLibrary::StaticClass()
{
  static const TMetaClass M("TXPFXSourceLibrary", &TCollection::StaticClass(), FactoryOf<TXPFXSourceLibrary>());
  return M;
}

TXPFXSourceLibrary::TXPFXSourceLibrary() : TCollection(&TXPFXLibSource::StaticClass()) {}

void TXPFXSourceLibrary::Assign(const TPersistent* ASource)
{
  const auto* S = dynamic_cast<const TXPFXSourceLibrary*>(ASource);
  if (!S) {
    TCollection::Assign(ASource);
    return;
  }
  if (S == this)
    return;
  // Set before the sources are added, so that they bind their callbacks to the right collection
  // from the start. The collection is shared with the source library, not copied.
  SetPFXCollection(S->FCollection);
  BeginUpdate();
  Clear();
  for (Integer I = 0; I < S->Count(); ++I)
    AddLibSource()->Assign(S->GetItem(I));
  EndUpdate();
}

TXPFXLibSource* TXPFXSourceLibrary::GetItem(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < Count() ? static_cast<TXPFXLibSource*>(Items(AIndex)) : nullptr;
}

TXPFXLibSource* TXPFXSourceLibrary::FindByName(const String& AName) const
{
  for (Integer I = 0; I < Count(); ++I)
    if (SameText(GetItem(I)->LibSourceName, AName))
      return GetItem(I);
  return nullptr;
}

TXPFXLibSource* TXPFXSourceLibrary::AddLibSource() { return static_cast<TXPFXLibSource*>(Add()); }

void TXPFXSourceLibrary::SetPFXCollection(TXPFXCollection* AValue)
{
  if (AValue == FCollection)
    return;
  FCollection = AValue;
  // The callbacks in the sources still hold the old pointer, so they are bound again. Before a
  // collection is destroyed, this has to be called with nullptr or another collection. Effects
  // already created keep the callback they were given.
  for (Integer I = 0; I < Count(); ++I)
    GetItem(I)->BindCallbacks();
}

TQVRObjectPostEffect* TXPFXSourceLibrary::CreateSourceEffect(TQVRBaseSceneObject* AObject, const String& ALibSourceName,
                                                             const String& AKey)
{
  if (!AObject || !FCollection || !FCollection->Enabled())
    return nullptr;
  TXPFXLibSource* Source = FindByName(ALibSourceName);
  if (!Source)
    return nullptr;
  TQVRObjectPostEffect* Effect = Source->CreateEffect(AObject, AKey);
  // Accepts the nullptr that CreateEffect returns when the source's manager is not found. For an
  // effect that already existed under the key, the settings are applied afresh.
  Source->ApplyToEffect(Effect);
  return Effect;
}

void TXPFXSourceLibrary::RemoveSourceEffects(TQVRBaseSceneObject* AObject)
{
  if (!AObject || !AObject->HasEffects())
    return;
  TQVRObjectEffects* Effects = AObject->Effects();
  // Runs backwards because deleting an effect moves the later ones down: going forwards, removing
  // index 1 of 3 would skip the old index 2.
  for (Integer I = Effects->Count() - 1; I >= 0; --I) {
    TQVRCollectionItem* E = Effects->GetItem(I);
    // Chosen by class alone, so effects of these classes go even if they were not made through
    // this library, while other effects on the object stay.
    if (dynamic_cast<TQVRPostFXEffect*>(E) || dynamic_cast<TXTracerFX*>(E) || dynamic_cast<TQVRSourcePFXEffect*>(E))
      delete E;
  }
}

bool TXPFXSourceLibrary::LoadFromStream(TStream* AStream)
{
  // Parsed before the clearing, so a document with errors leaves the present sources in place.
  std::unique_ptr<TQVRParserEx> Document = PfxReadDocument(AStream, "particle-effect source library");
  BeginUpdate();
  Clear();
  for (int I = 0; I < Document->Count(); ++I)
    AddLibSource()->LoadFromParserStruct(Document->Section(I));
  EndUpdate();
  return true;
}

bool TXPFXSourceLibrary::LoadFromFile(const String& AFileName) { return PfxLoadFile(*this, AFileName); }
bool TXPFXSourceLibrary::SaveToFile(const String& AFileName) const { return PfxSaveFile<TXPFXLibSource>(*this, AFileName); }
bool TXPFXSourceLibrary::SaveToStream(TStream* AStream) const { return PfxSaveStream<TXPFXLibSource>(*this, AStream); }
