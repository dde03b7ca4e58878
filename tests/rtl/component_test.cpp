/*
 * Checks ownership, naming and notification between components by means of TWatcher, which writes
 * what it hears and its own destruction to a log shared by the whole test. An owner frees what it
 * owns and hears of each insertion and removal; a component with another owner hears of a removal
 * only after FreeNotification has linked the two. The order of the log entries is part of what is
 * checked, so changing when a notification goes out breaks these tests.
 */
#include <gtest/gtest.h>

#include "rtl/component.h"

namespace {

// Records the notifications it receives and every destruction into a shared log.
class TWatcher : public TComponent
{
public:
  // The base constructor attaches the component to its owner before SetName runs, so an owner
  // hears of the insertion while the name is still empty.
  TWatcher(TComponent* AOwner, const String& AName, std::vector<String>* ALog) : TComponent(AOwner), FLog(ALog)
  {
    SetName(AName);
  }
  ~TWatcher() override { FLog->push_back("free " + Name()); }
  TComponent* Watched = nullptr;

protected:
  // The base goes first because it passes the news on to owned components; that is why "Sibling +"
  // stands before "Owner +" in the logs.
  void Notification(TComponent* AComponent, TOperation AOperation) override
  {
    TComponent::Notification(AComponent, AOperation);
    FLog->push_back(Name() + (AOperation == opInsert ? " +" : " -") + AComponent->Name());
    // Without this the pointer would outlive its target, since the component is about to be gone.
    if (AOperation == opRemove && AComponent == Watched)
      Watched = nullptr;
  }

private:
  std::vector<String>* FLog;
};

}  // namespace

TEST(TComponent, OwnerFreesItsComponentsNewestFirst)
{
  std::vector<String> Log;
  auto* Root = new TWatcher(nullptr, "Root", &Log);
  new TWatcher(Root, "A", &Log);
  auto* B = new TWatcher(Root, "B", &Log);
  // Owned by B, not by Root, so Root counts three components and B1 goes down together with B.
  new TWatcher(B, "B1", &Log);
  new TWatcher(Root, "C", &Log);
  EXPECT_EQ(Root->ComponentCount(), 3);
  // The lookup ignores case, and an empty name finds nothing even where unnamed components exist.
  EXPECT_EQ(Root->FindComponent("b"), B);
  EXPECT_EQ(B->ComponentIndex(), 1);
  EXPECT_EQ(Root->FindComponent(""), nullptr);
  EXPECT_THROW(Root->Components(3), EListError);
  Log.clear();
  delete Root;
  // Each destructor body logs before its base frees the owned components.
  EXPECT_EQ(Log, (std::vector<String>{"free Root", "free C", "free B", "free B1", "free A"}));
}

TEST(TComponent, FreeNotificationClearsReferencesAcrossOwners)
{
  // Declared before the watchers so that it is destroyed after them: their destructors still write
  // to it.
  std::vector<String> Log;
  TWatcher FormA(nullptr, "FormA", &Log);
  TWatcher FormB(nullptr, "FormB", &Log);
  auto* Target = new TWatcher(&FormB, "Target", &Log);
  auto* User = new TWatcher(&FormA, "User", &Log);
  User->Watched = Target;
  // User belongs to FormA and Target to FormB, so without this link User would hear nothing of
  // Target's end.
  Target->FreeNotification(User);
  EXPECT_TRUE(Target->ComponentState().Contains(csFreeNotification));
  Log.clear();
  delete Target;
  EXPECT_EQ(User->Watched, nullptr);
  EXPECT_EQ(Log, (std::vector<String>{"free Target", "User -Target", "FormB -Target"}));

  // Removed notifications are not sent; either side may die first.
  auto* Other = new TWatcher(nullptr, "Other", &Log);
  Other->FreeNotification(User);
  Other->RemoveFreeNotification(User);
  Log.clear();
  delete Other;
  EXPECT_EQ(Log, (std::vector<String>{"free Other"}));
  auto* Late = new TWatcher(nullptr, "Late", &Log);
  Late->FreeNotification(User);
  delete User;   // Late must not notify a dead watcher later
  Log.clear();
  delete Late;
  EXPECT_EQ(Log, (std::vector<String>{"free Late"}));
}

TEST(TComponent, OwnerHearsOfInsertedAndRemovedComponents)
{
  std::vector<String> Log;
  TWatcher Owner(nullptr, "Owner", &Log);
  TWatcher Sibling(&Owner, "Sibling", &Log);
  Log.clear();
  // A plain TComponent logs nothing itself. It is named only after the insertion, hence "+" with
  // no name and "-Plain" on removal.
  TComponent* Plain = new TComponent(&Owner);
  Plain->SetName("Plain");
  delete Plain;
  EXPECT_EQ(Log, (std::vector<String>{"Sibling +", "Owner +", "Sibling -Plain", "Owner -Plain"}));
  TComponent Moved(nullptr);
  Owner.InsertComponent(&Moved);
  EXPECT_EQ(Moved.Owner(), &Owner);
  // Moved lives on the stack, so removal must only detach it and not free it.
  Owner.RemoveComponent(&Moved);
  EXPECT_EQ(Moved.Owner(), nullptr);
  EXPECT_EQ(Owner.ComponentCount(), 1);
}

TEST(TComponent, ValidatesNamesAmongSiblings)
{
  TComponent Owner(nullptr);
  auto* A = new TComponent(&Owner);
  auto* B = new TComponent(&Owner);
  A->SetName("Button1");
  try {
    B->SetName("BUTTON1");
    FAIL();
  } catch (const EComponentError& E) {
    EXPECT_EQ(E.Message(), "A component named BUTTON1 already exists");
  }
  // The check for duplicates has to leave out the component being renamed, or this would clash
  // with its own old name.
  A->SetName("button1");   // renaming itself in other case is allowed
  EXPECT_EQ(A->Name(), "button1");
  // A digit in front, a space, a hyphen and a letter outside ASCII: each breaks the identifier
  // rule in its own way.
  for (const char* Bad : {"1abc", "a b", "a-b", "ä"}) {
    SCOPED_TRACE(Bad);
    try {
      B->SetName(Bad);
      FAIL();
    } catch (const EComponentError& E) {
      EXPECT_EQ(E.Message(), "'" + String(Bad) + "' is not a valid component name");
    }
  }
  B->SetName("_Ok9");
  B->SetTag(-7);
  EXPECT_EQ(B->Tag(), -7);
  EXPECT_EQ(B->GetNamePath(), "_Ok9");
  TComponent Stranger(nullptr);
  Stranger.SetName("button1");
  // The name is checked before ownership changes, so a refused component is left without an owner.
  EXPECT_THROW(Owner.InsertComponent(&Stranger), EComponentError);
  EXPECT_EQ(Stranger.Owner(), nullptr);
}

TEST(TComponent, DestroyingMarksOwnedComponentsAndLoadedLeavesTheLoadingState)
{
  TComponent Owner(nullptr);
  auto* Child = new TComponent(&Owner);
  Owner.SetLoadingState(true);
  EXPECT_TRUE(Owner.ComponentState().Contains(csLoading));
  Owner.Loaded();
  EXPECT_TRUE(Owner.ComponentState().Empty());
  // Only marks the component and its children as going away; nothing is freed until Owner leaves
  // the scope.
  Owner.Destroying();
  EXPECT_TRUE(Child->ComponentState().Contains(csDestroying));
}
