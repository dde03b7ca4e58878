/*
 * Maintains the ownership tree of components and the links that tell others when one dies. Insert
 * and Remove keep FOwner and the owner's FComponents in step, while InsertComponent and
 * RemoveComponent add name checks and notifications around them. Notification travels from a
 * component down to the ones it owns, so components with the same owner hear of each other through
 * it; those with different owners need entries in both FFreeNotifies lists. Destruction marks the
 * tree, tells the watchers, frees the owned components and then leaves the owner.
 */
#include "rtl/component.h"

#include "rtl/strings.h"

#include <algorithm>

#include "rtl/filer.h"
#include "rtl/list.h"

namespace {

void ComponentErase(std::vector<TComponent*>& AList, TComponent* AItem)
{
  AList.erase(std::remove(AList.begin(), AList.end(), AItem), AList.end());
}

}  // namespace

bool IsValidIdent(const String& AIdent)
{
  if (AIdent.empty())
    return false;
  auto Alpha = [](char C) { return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || C == '_'; };
  if (!Alpha(AIdent[0]))
    return false;
  // Plain ASCII ranges keep the result independent of the locale: "Edit1" passes, "1Edit" and
  // "Main.Edit" don't.
  return std::all_of(AIdent.begin() + 1, AIdent.end(), [&](char C) { return Alpha(C) || (C >= '0' && C <= '9'); });
}

const TMetaClass& TComponent::StaticClass()
{
  static const TMetaClass M("TComponent", &TPersistent::StaticClass(), FactoryOf<TComponent>(), [] {
    std::vector<TPropInfo> P;
    P.push_back(StringProperty<TComponent>("Name", &TComponent::Name, &TComponent::SetName));
    P.back().Stored = [](const TPersistent&) { return false; };   // travels in the component header
    P.push_back(IntegerProperty<TComponent>("Tag", &TComponent::Tag, &TComponent::SetTag, 0));
    return P;
  }());
  return M;
}

TComponent::TComponent(TComponent* AOwner)
{
  if (AOwner != nullptr)
    AOwner->InsertComponent(this);
}

TComponent::~TComponent()
{
  Destroying();
  while (!FFreeNotifies.empty()) {
    TComponent* Watcher = FFreeNotifies.back();
    // Both list entries go before the call, as the watcher's handler may itself change these
    // lists; taking back() each time holds no iterator across it.
    FFreeNotifies.pop_back();
    ComponentErase(Watcher->FFreeNotifies, this);
    Watcher->Notification(this, opRemove);
  }
  DestroyComponents();
  if (FOwner != nullptr)
    FOwner->RemoveComponent(this);
}

void TComponent::SetName(const String& ANewName)
{
  if (FName == ANewName)
    return;
  if (!ANewName.empty() && !IsValidIdent(ANewName))
    throw EComponentError("'" + ANewName + "' is not a valid component name");
  // The check throws before FName is set, so a refused name leaves the old one in place.
  if (FOwner != nullptr)
    FOwner->ValidateRename(this, FName, ANewName);
  else
    ValidateRename(nullptr, FName, ANewName);
  FName = ANewName;
}

void TComponent::ValidateRename(TComponent* AComponent, const String& ACurName, const String& ANewName)
{
  // A change of case only, such as "edit1" to "Edit1", needs no search. Empty names never clash,
  // because FindComponent returns nullptr for them.
  if (AComponent != nullptr && !SameText(ACurName, ANewName)) {
    TComponent* Other = FindComponent(ANewName);
    if (Other != nullptr && Other != AComponent)
      throw EComponentError("A component named " + ANewName + " already exists");
  }
}

TComponent* TComponent::Components(Integer AIndex) const
{
  if (AIndex < 0 || AIndex >= ComponentCount())
    TList::Error("List index out of bounds (%d)", AIndex);
  return FComponents[size_t(AIndex)];
}

Integer TComponent::ComponentIndex() const
{
  if (FOwner == nullptr)
    return -1;
  const auto& L = FOwner->FComponents;
  return Integer(std::find(L.begin(), L.end(), this) - L.begin());
}

void TComponent::SetComponentIndex(Integer AIndex)
{
  if (FOwner == nullptr)
    return;
  auto& L = FOwner->FComponents;
  const Integer Cur = ComponentIndex();
  // Unlike a collection item's SetIndex, a bad index is pulled into range: with three components,
  // 7 becomes 2. The list holds at least this component, so the upper bound is never negative.
  AIndex = std::clamp<Integer>(AIndex, 0, Integer(L.size()) - 1);
  if (Cur == AIndex)
    return;
  L.erase(L.begin() + Cur);
  L.insert(L.begin() + AIndex, this);
}

TComponent* TComponent::FindComponent(const String& AName) const
{
  if (AName.empty())
    return nullptr;
  for (TComponent* C : FComponents)
    if (SameText(C->FName, AName))
      return C;
  return nullptr;
}

void TComponent::Insert(TComponent* AComponent)
{
  FComponents.push_back(AComponent);
  AComponent->FOwner = this;
}

void TComponent::Remove(TComponent* AComponent)
{
  AComponent->FOwner = nullptr;
  ComponentErase(FComponents, AComponent);
}

void TComponent::InsertComponent(TComponent* AComponent)
{
  if (AComponent->FOwner == this)
    return;
  // Checked before the old owner is left, so a name clash changes nothing. The empty current name
  // makes any non-empty name count as new.
  ValidateRename(AComponent, String(), AComponent->FName);
  if (AComponent->FOwner != nullptr)
    AComponent->FOwner->RemoveComponent(AComponent);
  Insert(AComponent);
  if (FComponentState.Contains(csDesigning))
    AComponent->FComponentState.Include(csDesigning);
  Notification(AComponent, opInsert);
}

void TComponent::RemoveComponent(TComponent* AComponent)
{
  if (AComponent->FOwner != this)
    return;
  // Sent while the component is still in the list, so it receives the notification along with its
  // siblings.
  Notification(AComponent, opRemove);
  Remove(AComponent);
}

void TComponent::DestroyComponents()
{
  while (!FComponents.empty()) {
    TComponent* Instance = FComponents.back();
    // The flag means someone asked to be told, so the siblings get opRemove; otherwise the
    // component is dropped quietly. Either way FOwner is null before the delete, so the destructor
    // doesn't call back into this owner.
    if (Instance->FComponentState.Contains(csFreeNotification))
      RemoveComponent(Instance);
    else
      Remove(Instance);
    delete Instance;
  }
}

void TComponent::Destroying()
{
  if (FComponentState.Contains(csDestroying))
    return;
  FComponentState.Include(csDestroying);
  for (TComponent* C : FComponents)
    C->Destroying();
}

void TComponent::FreeNotification(TComponent* AWatcher)
{
  if (AWatcher == nullptr || AWatcher == this)
    return;
  // With a shared owner no list entry is needed: the flag set below makes DestroyComponents send
  // opRemove through the owner.
  if (FOwner == nullptr || AWatcher->FOwner != FOwner) {
    if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AWatcher) == FFreeNotifies.end())
      FFreeNotifies.push_back(AWatcher);
    if (std::find(AWatcher->FFreeNotifies.begin(), AWatcher->FFreeNotifies.end(), this) == AWatcher->FFreeNotifies.end())
      AWatcher->FFreeNotifies.push_back(this);
  }
  FComponentState.Include(csFreeNotification);
}

void TComponent::RemoveFreeNotification(TComponent* AWatcher)
{
  if (AWatcher == nullptr)
    return;
  ComponentErase(FFreeNotifies, AWatcher);
  ComponentErase(AWatcher->FFreeNotifies, this);
}

void TComponent::Notification(TComponent* AComponent, TOperation AOperation)
{
  if (AOperation == opRemove && AComponent != nullptr)
    RemoveFreeNotification(AComponent);
  for (Integer I = ComponentCount() - 1; I >= 0; --I)
    if (I < ComponentCount())
      FComponents[size_t(I)]->Notification(AComponent, AOperation);
}

void TComponent::GetChildren(const std::function<void(TComponent*)>& AProc, TComponent* ARoot)
{
  if (ARoot != this)
    return;
  for (TComponent* C : FComponents)
    if (!C->HasParent())
      AProc(C);
}

void TComponent::ReadState(TReader& AReader)
{
  AReader.ReadData(this);
}

void TComponent::Loaded()
{
  FComponentState.Exclude(csLoading);
}

void TComponent::SetLoadingState(bool ALoading)
{
  if (ALoading)
    FComponentState.Include(csLoading);
  else
    FComponentState.Exclude(csLoading);
}

void TComponent::SetReadingState(bool AReading)
{
  if (AReading)
    FComponentState.Include(csReading);
  else
    FComponentState.Exclude(csReading);
}

void TComponent::SetWritingState(bool AWriting)
{
  if (AWriting)
    FComponentState.Include(csWriting);
  else
    FComponentState.Exclude(csWriting);
}
