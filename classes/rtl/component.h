// component.h - TComponent: owner and owned components, names, free notification and the loading state.
// Main thread only. An owner frees its components; every other reference is a plain pointer that free
// notification keeps valid.
#pragma once

#include <functional>
#include <vector>

#include "rtl/persistent.h"
#include "rtl/sets.h"

enum TOperation { opInsert, opRemove };

enum TComponentStateItem {
  csLoading, csReading, csWriting, csDestroying, csDesigning, csAncestor, csUpdating, csFixups,
  csFreeNotification, csInline, csDesignInstance
};

using TComponentState = TSet<TComponentStateItem, csDesignInstance>;

class TReader;

class TComponent : public TPersistent
{
public:
  using TOwnerArg = TComponent*;

  // AOwner frees us; nullptr: the caller frees. Joining AOwner sends it opInsert while only the
  // TComponent part of this object is built.
  explicit TComponent(TComponent* AOwner);
  // Tells the watchers (opRemove), frees owned components newest first, then leaves the owner.
  // Why: a descendant that must see its owned components go calls DestroyComponents() in its own destructor.
  ~TComponent() override;

  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  TComponent* Owner() const { return FOwner; }
  TPersistent* GetOwner() const override { return FOwner; }
  const String& Name() const { return FName; }
  // An identifier or empty; raises EComponentError "'%s' is not a valid component name" or
  // "A component named %s already exists" (names are compared without regard to ASCII case).
  virtual void SetName(const String& ANewName);
  Integer Tag() const { return FTag; }
  void SetTag(Integer ATag) { FTag = ATag; }
  String GetNamePath() const override { return FName; }

  Integer ComponentCount() const { return Integer(FComponents.size()); }
  TComponent* Components(Integer AIndex) const;      // raises EListError outside 0..ComponentCount-1
  Integer ComponentIndex() const;                     // in the owner, -1 without one
  void SetComponentIndex(Integer AIndex);
  TComponent* FindComponent(const String& AName) const;   // nullptr for an empty or unknown name
  void InsertComponent(TComponent* AComponent);       // leaves its previous owner first
  void RemoveComponent(TComponent* AComponent);
  void DestroyComponents();
  void Destroying();                                  // marks this and the owned components csDestroying

  // AWatcher->Notification(this, opRemove) runs before this component dies, and the other way round.
  void FreeNotification(TComponent* AWatcher);
  void RemoveFreeNotification(TComponent* AWatcher);

  TComponentState ComponentState() const { return FComponentState; }

  // Streaming hooks: the components streamed as this one's children (by default, when this is the root,
  // the owned components without a parent) and the parent of a streamed component.
  virtual void GetChildren(const std::function<void(TComponent*)>& AProc, TComponent* ARoot);
  virtual bool HasParent() const { return false; }
  virtual TComponent* GetParentComponent() const { return nullptr; }
  virtual void SetParentComponent(TComponent* AParent) { (void)AParent; }
  // Reads this component's properties and children from AReader (TReader::ReadData); descendants
  // may change the reader around it.
  virtual void ReadState(TReader& AReader);
  // Called once after the whole stream was read; the base leaves the loading state.
  virtual void Loaded();
  // csLoading, csReading and csWriting for the filer.
  void SetLoadingState(bool ALoading);
  void SetReadingState(bool AReading);
  void SetWritingState(bool AWriting);

protected:
  // Free notifications and owned-component changes. The base forgets a removed component and passes
  // the notification on to the owned components.
  virtual void Notification(TComponent* AComponent, TOperation AOperation);
  virtual void ValidateRename(TComponent* AComponent, const String& ACurName, const String& ANewName);

private:
  void Remove(TComponent* AComponent);
  void Insert(TComponent* AComponent);

  TComponent* FOwner = nullptr;                   // not owned
  String FName;
  Integer FTag = 0;
  std::vector<TComponent*> FComponents;           // owned
  std::vector<TComponent*> FFreeNotifies;         // not owned
  TComponentState FComponentState;
};

// True for a letter or '_' followed by letters, digits and '_' (ASCII).
bool IsValidIdent(const String& AIdent);

// Points AField at AValue and moves AWatcher's free notification from the old component to the new
// one; false, with nothing done, when they are the same.
template <class T> bool ReplaceWatchedComponent(TComponent* AWatcher, T*& AField, T* AValue)
{
  if (AField == AValue)
    return false;
  if (AField)
    AField->RemoveFreeNotification(AWatcher);
  AField = AValue;
  if (AField)
    AField->FreeNotification(AWatcher);
  return true;
}
