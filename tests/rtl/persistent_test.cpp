/*
 * Checks the runtime class information behind TPersistent: assignment, name paths, metaclasses and
 * the registry that finds them by name. A class describes itself through one static TMetaClass,
 * linked to its parent's, and the address of that object serves as the class's identity. The
 * registry is shared by the whole program, so what a test registers stays until it is removed.
 */
#include <gtest/gtest.h>

#include "rtl/class_registry.h"
#include "rtl/component.h"

namespace {

class TPoint3 : public TPersistent
{
public:
  static const TMetaClass& StaticClass()
  {
    // Built on the first call and kept from then on, so comparing addresses is enough to compare
    // classes.
    static const TMetaClass M("TPoint3", &TPersistent::StaticClass(), FactoryOf<TPoint3>());
    return M;
  }
  TClass ClassType() const override { return &StaticClass(); }
  void Assign(const TPersistent* ASource) override
  {
    // A null or unrelated source fails the cast and goes on to the inherited Assign, which raises
    // the error.
    if (const TPoint3* P = dynamic_cast<const TPoint3*>(ASource)) {
      X = P->X;
      return;
    }
    TPersistent::Assign(ASource);
  }
  int X = 0;
};

// The pure virtual method makes this class impossible to create, yet it still has a metaclass;
// FactoryOf must therefore compile for it, and Create must raise.
class TAbstractShape : public TPersistent
{
public:
  static const TMetaClass& StaticClass()
  {
    static const TMetaClass M("TAbstractShape", &TPersistent::StaticClass(), FactoryOf<TAbstractShape>());
    return M;
  }
  TClass ClassType() const override { return &StaticClass(); }
  virtual int Corners() const = 0;
};

}  // namespace

TEST(TPersistent, AssignsItsOwnClassAndRefusesOthersWithTheClassLibraryMessage)
{
  TPoint3 A, B;
  B.X = 5;
  A.Assign(&B);
  EXPECT_EQ(A.X, 5);
  TPersistent Plain;
  try {
    A.Assign(&Plain);
    FAIL();
  } catch (const EConvertError& E) {
    EXPECT_EQ(E.Message(), "Cannot assign a TPersistent to a TPoint3");
  }
  try {
    Plain.Assign(nullptr);
    FAIL();
  } catch (const EConvertError& E) {
    EXPECT_EQ(E.Message(), "Cannot assign a nil to a TPersistent");
  }
}

TEST(TPersistent, NamesItsPathAfterItsOwner)
{
  // ClassType is not overridden, so the path ends in the inherited name TPersistent rather than
  // TOwned.
  struct TOwned : TPersistent
  {
    TPersistent* Owner = nullptr;
    TPersistent* GetOwner() const override { return Owner; }
  };
  TComponent Form(nullptr);
  TOwned Part;
  EXPECT_EQ(Part.GetNamePath(), "TPersistent");
  Part.Owner = &Form;   // an owner without a name adds nothing
  EXPECT_EQ(Part.GetNamePath(), "TPersistent");
  Form.SetName("Form1");
  EXPECT_EQ(Part.GetNamePath(), "Form1.TPersistent");
}

TEST(TMetaClass, KnowsItsNameParentsAndFactory)
{
  const TPoint3 P;
  EXPECT_EQ(P.ClassName(), "TPoint3");
  EXPECT_TRUE(P.InheritsFrom(&TPersistent::StaticClass()));
  EXPECT_TRUE(P.InheritsFrom(&TPoint3::StaticClass()));
  EXPECT_FALSE(P.InheritsFrom(&TComponent::StaticClass()));
  EXPECT_EQ(TPoint3::StaticClass().ClassParent(), &TPersistent::StaticClass());

  // Created without an owner, so the test has to free the object itself.
  std::unique_ptr<TPersistent> Made(TPoint3::StaticClass().Create());
  EXPECT_EQ(Made->ClassType(), &TPoint3::StaticClass());

  TComponent Owner(nullptr);
  TPersistent* Child = TComponent::StaticClass().Create(&Owner);   // the owner frees it
  EXPECT_EQ(Owner.ComponentCount(), 1);
  EXPECT_EQ(Owner.Components(0), Child);

  EXPECT_TRUE(TAbstractShape::StaticClass().IsAbstract());
  try {
    TAbstractShape::StaticClass().Create();
    FAIL();
  } catch (const EInvalidOperation& E) {
    EXPECT_EQ(E.Message(), "Cannot create an instance of abstract class TAbstractShape");
  }
}

TEST(ClassRegistry, FindsRegisteredClassesByNameWithoutRegardToCase)
{
  RegisterClasses({&TPoint3::StaticClass(), &TComponent::StaticClass()});
  RegisterClass(&TPoint3::StaticClass());   // twice is harmless
  EXPECT_EQ(FindClass("tpoint3"), &TPoint3::StaticClass());
  EXPECT_EQ(GetClass("TComponent"), &TComponent::StaticClass());
  EXPECT_EQ(GetClass("TNoSuchThing"), nullptr);
  try {
    // FindClass raises for an unknown name where GetClass returns null.
    FindClass("TNoSuchThing");
    FAIL();
  } catch (const EClassNotFound& E) {
    EXPECT_EQ(E.Message(), "Class TNoSuchThing not found");
  }
  // Same name apart from case but a different metaclass, which is a conflict, whereas registering
  // the same metaclass again is not.
  static const TMetaClass Impostor("TPOINT3", &TPersistent::StaticClass(), {});
  EXPECT_THROW(RegisterClass(&Impostor), EFilerError);
  UnRegisterClass(&TPoint3::StaticClass());
  EXPECT_EQ(GetClass("TPoint3"), nullptr);
}
