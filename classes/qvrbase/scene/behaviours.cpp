// behaviours.cpp - behaviour and effect items, their collections and the effect hooks.
#include "qvrbase/scene/behaviours.h"

#include <vector>

#include "qvrbase/scene/base_scene_object.h"
#include "qvrbase/scene/scene_buffer.h"
#include "rtl/filer.h"

namespace {

// Gives the plug-in items of a scene object their class descriptors, their neutral defaults and
// their two collections. Each frame a collection's Advance hands over to one shared helper, which
// steps the items from last to first and tolerates items being freed meanwhile. The effects
// collection also asks each effect, through its Has... flags, which drawing hooks to call before
// and after the owner is drawn. An effect that draws after the scene is passed to the scene buffer
// instead. The script handle release hook is one pointer shared by all items.
String BehavioursNamePath(const TQVRCollection& ACollection, const char* ASuffix)
{
  const TPersistent* Owner = ACollection.GetOwner();
  const String OwnerPath = Owner ? Owner->GetNamePath() : String();
  // An owner whose own path is empty is treated like no owner, so the result is never a bare
  // suffix such as ".Effects".
  return OwnerPath.empty() ? ACollection.ClassName() : OwnerPath + ASuffix;
}

// Advances each item, the last first, over a copy of the list: an item may free itself or any other
// item while it advances; a freed one is skipped and the others are stepped all the same.
void AdvanceItems(const TQVRCollection& AItems, const TQVRProgressTimes& ATimes)
{
  const Integer Count = AItems.Count();
  // A single item needs no snapshot: nothing is left to step after it, and AItems is not touched
  // again once it has advanced, even if it freed itself.
  if (Count == 1) {
    static_cast<TQVRBaseBehaviour*>(AItems.GetItem(0))->Advance(ATimes);
    return;
  }
  // Why a fixed buffer first: objects carry a few items, and this runs for every object each frame.
  constexpr Integer cInline = 16;
  TQVRCollectionItem* Inline[cInline];
  std::vector<TQVRCollectionItem*> Heap;
  TQVRCollectionItem** Snapshot = Inline;
  if (Count > cInline) {
    Heap.resize(size_t(Count));
    Snapshot = Heap.data();
  }
  // Items added while the pass runs are not in the snapshot, so this pass does not step them.
  for (Integer I = 0; I < Count; ++I)
    Snapshot[I] = AItems.GetItem(I);
  for (Integer I = Count - 1; I >= 0; --I) {
    // The snapshot pointer may be stale, so only its address is compared until the list confirms
    // it. The first test is the cheap case of an unchanged list. With A, B, C, if C frees A, the
    // count is 2 instead of 3: B is searched for and found at index 0, while A is not found and is
    // skipped.
    bool Present = AItems.Count() == Count && AItems.GetItem(I) == Snapshot[I];
    for (Integer J = 0; J < AItems.Count() && !Present; ++J)
      Present = AItems.GetItem(J) == Snapshot[I];
    if (Present)
      static_cast<TQVRBaseBehaviour*>(Snapshot[I])->Advance(ATimes);
  }
}

}  // namespace

// ---- items ----

namespace {

TQVRBaseBehaviour::TScriptHandleRelease BehaviourHandleRelease = nullptr;

}  // namespace

void TQVRBaseBehaviour::SetScriptHandleRelease(TScriptHandleRelease ARelease) { BehaviourHandleRelease = ARelease; }

TQVRBaseBehaviour::~TQVRBaseBehaviour()
{
  // Handle 0 means that scripts never received one, and without a hook there is nobody to tell.
  if (FScriptHandle && BehaviourHandleRelease)
    BehaviourHandleRelease(FScriptHandle);
}

const TQVRCollectionItemClass& TQVRBaseBehaviour::StaticClass()
{
  // The descriptor is built on the first call and lives until the program ends, so its address can
  // serve as the class identity. The empty third argument stands where the creatable classes below
  // pass a factory.
  static const TQVRCollectionItemClass M("TQVRBaseBehaviour", &TQVRCollectionItem::StaticClass(), {}, {});
  return M;
}

void TQVRBaseBehaviour::WriteToFiler(TWriter& AWriter) const
{
  // Descendants must write their own data after this integer and read it back in the same order,
  // or the stream goes out of step.
  AWriter.WriteInteger(Integer(0));
}

void TQVRBaseBehaviour::ReadFromFiler(TReader& AReader)
{
  // Read only to move past the version; the value is not used.
  AReader.ReadInteger();
}

TQVRBaseSceneObject* TQVRBaseBehaviour::GetOwnerObject() const
{
  const TQVRCollection* C = Collection();
  if (!C)
    return nullptr;
  // Why the class test first: this runs for every behaviour each frame, and the two collections of a
  // scene object are only ever made with the object as owner.
  if (C->ClassType() == &TQVRBehaviours::StaticClass() || C->ClassType() == &TQVRObjectEffects::StaticClass())
    return static_cast<TQVRBaseSceneObject*>(C->GetOwner());
  // Another kind of collection may have an owner that is no scene object; the checked cast then
  // gives nullptr.
  return dynamic_cast<TQVRBaseSceneObject*>(C->GetOwner());
}

void TQVRBaseBehaviour::SetParamBool(const String&, bool) {}
void TQVRBaseBehaviour::SetParamInt(const String&, Integer) {}
const TQVRParamInfo* FindParamInfo(const TQVRParamList& AList, const String& AName)
{
  // Without a bracket, find gives npos and substr keeps the whole name. "ValInt[2,0]" has its
  // bracket at 6, so "ValInt" is looked up.
  const String Name = AName.substr(0, AName.find('['));
  for (const TQVRParamInfo& P : AList)
    if (SameText(Name, P.Name))
      return &P;
  return nullptr;
}

void TQVRBaseBehaviour::SetParamFloat(const String&, Single) {}
void TQVRBaseBehaviour::SetParamString(const String&, const String&) {}
void TQVRBaseBehaviour::SetParamVector4(const String&, Single, Single, Single, Single) {}
void TQVRBaseBehaviour::SetParamVector3(const String&, Single, Single, Single) {}
bool TQVRBaseBehaviour::GetParamBool(const String&) { return false; }
Integer TQVRBaseBehaviour::GetParamInt(const String&) { return 0; }
Single TQVRBaseBehaviour::GetParamFloat(const String&) { return 0; }
String TQVRBaseBehaviour::GetParamString(const String&) { return String(); }

void TQVRBaseBehaviour::GetParamVector4(const String&, Single& AX, Single& AY, Single& AZ, Single& AW)
{
  // The outputs are cleared so that a caller asking for an unknown name does not read
  // uninitialised values.
  AX = AY = AZ = AW = 0;
}

void TQVRBaseBehaviour::GetParamVector3(const String&, Single& AX, Single& AY, Single& AZ)
{
  AX = AY = AZ = 0;
}

const TQVRCollectionItemClass& TQVRBehaviour::StaticClass()
{
  static const TQVRCollectionItemClass M("TQVRBehaviour", &TQVRBaseBehaviour::StaticClass(), FactoryOf<TQVRBehaviour>(), {});
  return M;
}

const TQVRCollectionItemClass& TQVRObjectEffect::StaticClass()
{
  static const TQVRCollectionItemClass M("TQVRObjectEffect", &TQVRBaseBehaviour::StaticClass(),
                                         FactoryOf<TQVRObjectEffect>(), {});
  return M;
}

const TQVRCollectionItemClass& TQVRObjectPostEffect::StaticClass()
{
  static const TQVRCollectionItemClass M("TQVRObjectPostEffect", &TQVRObjectEffect::StaticClass(),
                                         FactoryOf<TQVRObjectPostEffect>(), {});
  return M;
}

const TQVRCollectionItemClass& TQVRObjectPrePostEffect::StaticClass()
{
  static const TQVRCollectionItemClass M("TQVRObjectPrePostEffect", &TQVRObjectEffect::StaticClass(),
                                         FactoryOf<TQVRObjectPrePostEffect>(), {});
  return M;
}

// ---- TQVRBehaviours ----

const TMetaClass& TQVRBehaviours::StaticClass()
{
  static const TMetaClass M("TQVRBehaviours", &TQVRCollection::StaticClass(), FactoryOf<TQVRBehaviours>());
  return M;
}

TQVRBehaviours::TQVRBehaviours(TQVRBaseSceneObject* AOwner) : TQVRCollection(AOwner) {}

String TQVRBehaviours::GetNamePath() const
{
  return BehavioursNamePath(*this, ".Behaviours");
}

TClass TQVRBehaviours::ItemsClass() const
{
  return &TQVRBehaviour::StaticClass();
}

bool TQVRBehaviours::CanAdd(TClass AItemClass) const
{
  // The null test must come first, since the class is dereferenced next. Effects share the base
  // TQVRBaseBehaviour, so they are turned away here by name, and the inherited rules apply to the
  // rest.
  return AItemClass && !AItemClass->InheritsFrom(&TQVRObjectEffect::StaticClass()) && TQVRCollection::CanAdd(AItemClass);
}

TQVRBehaviour* TQVRBehaviours::GetBehaviour(Integer AIndex) const
{
  return static_cast<TQVRBehaviour*>(GetItem(AIndex));
}

void TQVRBehaviours::Advance(const TQVRProgressTimes& ATimes)
{
  AdvanceItems(*this, ATimes);
}

// ---- TQVRObjectEffects ----

const TMetaClass& TQVRObjectEffects::StaticClass()
{
  static const TMetaClass M("TQVRObjectEffects", &TQVRCollection::StaticClass(), FactoryOf<TQVRObjectEffects>());
  return M;
}

TQVRObjectEffects::TQVRObjectEffects(TQVRBaseSceneObject* AOwner) : TQVRCollection(AOwner) {}

String TQVRObjectEffects::GetNamePath() const
{
  return BehavioursNamePath(*this, ".Effects");
}

TClass TQVRObjectEffects::ItemsClass() const
{
  return &TQVRObjectEffect::StaticClass();
}

bool TQVRObjectEffects::CanAdd(TClass AItemClass) const
{
  return AItemClass && AItemClass->InheritsFrom(&TQVRObjectEffect::StaticClass()) && TQVRCollection::CanAdd(AItemClass);
}

TQVRObjectEffect* TQVRObjectEffects::GetObjectEffect(Integer AIndex) const
{
  // The unchecked cast relies on CanAdd letting in only descendants of TQVRObjectEffect.
  return static_cast<TQVRObjectEffect*>(GetItem(AIndex));
}

void TQVRObjectEffects::Advance(const TQVRProgressTimes& ATimes)
{
  AdvanceItems(*this, ATimes);
}

void TQVRObjectEffects::RenderPreEffects(TQVRSceneBuffer* ABuffer, TQVRRenderContextInfo& ARci)
{
  // Drawing hooks run from first to last, the opposite of Advance. Count is read again on each
  // turn and there is no snapshot, so a hook must not remove items.
  for (Integer I = 0; I < Count(); ++I) {
    TQVRObjectEffect* Effect = GetObjectEffect(I);
    if (Effect->HasPreRender())
      Effect->PreRender(ABuffer, ARci);
  }
}

void TQVRObjectEffects::RenderPostEffects(TQVRSceneBuffer* ABuffer, TQVRRenderContextInfo& ARci)
{
  for (Integer I = 0; I < Count(); ++I) {
    TQVRObjectEffect* Effect = GetObjectEffect(I);
    if (Effect->HasPostRender())
      Effect->PostRender(ABuffer, ARci);
    else if (ABuffer && Effect->RendersAfterScene())
      ABuffer->QueuePostEffect(Effect);
  }
}

void TQVRObjectEffects::BatchPreRender(TQVRRenderContextInfo& ARci)
{
  for (Integer I = 0; I < Count(); ++I) {
    TQVRObjectEffect* Effect = GetObjectEffect(I);
    // Both flags are needed. TQVRObjectPrePostEffect, for instance, has a pre-render but inherits
    // HasBatchRender as false, so it is passed over until a descendant overrides that.
    if (Effect->HasBatchRender() && Effect->HasPreRender())
      Effect->BatchPreRender(ARci);
  }
}

void TQVRObjectEffects::BatchPostRender(TQVRRenderContextInfo& ARci)
{
  for (Integer I = 0; I < Count(); ++I) {
    TQVRObjectEffect* Effect = GetObjectEffect(I);
    if (Effect->HasBatchRender() && Effect->HasPostRender())
      Effect->BatchPostRender(ARci);
  }
}
