// Material library interfaces: linking and its freeing in every order, the interface and list files,
// and the content folders they may name.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "game/materials/material_interface.h"
#include "platform/paths.h"
#include "qvrbase/scene/material_library.h"
#include "rtl/streams.h"
#include "test_support.h"

namespace {

// Checks how material library interfaces share materials by linking, and how they and their list
// are read and saved. A link makes an interface use its target's material library itself, so a
// material added to the target shows up in its dependents. When the target is freed or the link is
// taken away, a dependent becomes an owner again with an empty set. The list test switches the
// process-wide program folder and path access, since these decide which files may be read, and
// restores both at the end.
TXMaterialLibraryInterface* MaterialsOf(std::unique_ptr<TXMaterialLibraryInterface>& A, const char* AName)
{
  A = std::make_unique<TXMaterialLibraryInterface>();
  A->AddMaterial(AName);
  return A.get();
}

void LoadInterfaceText(TXMaterialLibraryInterface& AInterface, const String& AText)
{
  TStringStream Stream(AText);
  AInterface.LoadFromStream(&Stream);
}

}  // namespace

TEST(TXMaterialLibraryInterface, LinksShareTheTargetsMaterialsAndSurviveEveryOrderOfFreeing)
{
  struct TCase { const char* Name; int FreeFirst; };   // 0: the target B, 1: the dependent A, 2: C
  const TCase Cases[] = {{"target first", 0}, {"dependent first", 1}, {"second dependent first", 2}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::unique_ptr<TXMaterialLibraryInterface> A, B, D;
    MaterialsOf(A, "Own");
    MaterialsOf(B, "Shared")->AddMaterial("Second");
    MaterialsOf(D, "Other");
    // The material "Own" drops out of sight here: A now counts B's two materials, not three.
    A->SetLinkToMaterialLibraryInterface(B.get());
    D->AssignLink(A.get());                    // links to A's target, not to A
    EXPECT_TRUE(A->Linked());
    EXPECT_EQ(A->MaterialLibrary(), B->MaterialLibrary());
    EXPECT_EQ(D->LinkToMaterialLibraryInterface(), B.get());
    EXPECT_EQ(A->GetCountMaterials(), 2);
    // Both A and D are registered with B directly, so B can reset them when it is freed.
    EXPECT_EQ(B->DependentCount(), 2);
    B->AddMaterial("Third");
    EXPECT_EQ(D->GetMaterialName(2), "Third");
    if (C.FreeFirst == 0) {
      B.reset();
      // Freeing the target must clear the links in both dependents, or they would go on using a
      // library that no longer exists.
      for (auto* I : {A.get(), D.get()}) {
        EXPECT_FALSE(I->Linked());
        EXPECT_EQ(I->GetCountMaterials(), 0);
        I->AddMaterial("Fresh");               // its own new set works
        EXPECT_EQ(I->GetCountMaterials(), 1);
      }
    } else if (C.FreeFirst == 1) {
      A.reset();
      EXPECT_EQ(B->DependentCount(), 1);
      B.reset();
      EXPECT_FALSE(D->Linked());
    } else {
      D.reset();
      EXPECT_EQ(B->DependentCount(), 1);
      A->SetLinkToMaterialLibraryInterface(nullptr);
      EXPECT_EQ(B->DependentCount(), 0);
      EXPECT_EQ(A->GetCountMaterials(), 0);    // unlinking gives new empty materials, not a copy
      EXPECT_EQ(B->GetCountMaterials(), 3);
    }
  }
}

TEST(TXMaterialLibraryInterface, LinkingToItselfOrAChainEndsAtAnOwner)
{
  std::unique_ptr<TXMaterialLibraryInterface> A, B, C;
  MaterialsOf(A, "A");
  MaterialsOf(B, "B");
  MaterialsOf(C, "C");
  // A link to itself is ignored, and the interface keeps its own material.
  A->SetLinkToMaterialLibraryInterface(A.get());
  EXPECT_FALSE(A->Linked());
  EXPECT_EQ(A->GetCountMaterials(), 1);
  B->SetLinkToMaterialLibraryInterface(C.get());
  // B already links to C, so A is linked to C directly. Links therefore stay one step deep, and
  // freeing C releases both A and B.
  A->SetLinkToMaterialLibraryInterface(B.get());
  EXPECT_EQ(A->LinkToMaterialLibraryInterface(), C.get());
  C.reset();
  EXPECT_FALSE(A->Linked());
  EXPECT_FALSE(B->Linked());
}

// An item given an interface links its own to what that one links to.
TEST(TXMaterialLibraryInterfaceItem, TakesTheLinkOfTheInterfaceItIsGiven)
{
  std::unique_ptr<TXMaterialLibraryInterface> A, B;
  MaterialsOf(B, "Shared");
  MaterialsOf(A, "Own")->SetLinkToMaterialLibraryInterface(B.get());
  TXMaterialLibraryInterfaceItem Item("Item");
  // Shows that taking a link hides the item's own materials, and that this one does not return
  // once the link is gone.
  Item.MaterialLibraryInterface()->AddMaterial("Before");
  Item.SetMaterialLibraryInterface(A.get());
  EXPECT_EQ(Item.MaterialLibraryInterface()->LinkToMaterialLibraryInterface(), B.get());
  EXPECT_EQ(Item.MaterialLibraryInterface()->GetMaterialName(0), "Shared");
  Item.SetMaterialLibraryInterface(B.get());   // B links to nothing: the item's has its own again
  EXPECT_FALSE(Item.MaterialLibraryInterface()->Linked());
  EXPECT_EQ(Item.MaterialLibraryInterface()->GetCountMaterials(), 0);
}

TEST(TXMaterialLibraryInterface, ReadsNamedSectionsAndSecondTexturesOnly)
{
  TXMaterialLibraryInterface I;
  // The section without a name adds nothing, and both null and [nil] mean that there is no second
  // texture. Moss gets an entry of its own right after Rock.
  LoadInterfaceText(I, "section.begin\r\n   Material.Name = Rock\r\n   Material.Tag = 5\r\n"
                       "   Material.Texture2Name = Moss\r\nsection.end\r\n"
                       "section.begin\r\n   Material.Tag = 9\r\nsection.end\r\n"
                       "section.begin\r\n   Material.Name = Sand\r\n   Material.Texture2Name = null\r\nsection.end\r\n"
                       "section.begin\r\n   Material.Name = Mud\r\n   Material.Texture2Name = [nil]\r\nsection.end\r\n");
  ASSERT_EQ(I.GetCountMaterials(), 4);         // Rock, its second texture Moss, Sand, Mud
  EXPECT_EQ(I.GetMaterialName(0), "Rock");
  EXPECT_EQ(I.GetMaterial(0)->Tag(), 5);
  EXPECT_EQ(I.GetMaterialName(1), "Moss");
  EXPECT_TRUE(I.GetMaterial(1)->Material()->GetTexture()->Disabled()) << "a second texture only: no image";
  EXPECT_EQ(I.IndexOfMaterial("Sand"), 2);
  EXPECT_EQ(I.IndexOfMaterial("null"), -1);
  EXPECT_FALSE(I.HasOwnImage(0));              // no image file on disk
  // An index outside the list is ignored, above the end as well as below zero.
  I.DeleteMaterial(7);
  I.DeleteMaterial(-1);
  EXPECT_EQ(I.GetCountMaterials(), 4);
  // Removes the entry for Moss, so Sand moves from 2 to 1. Rock still names Moss as its second
  // texture.
  I.DeleteMaterial(1);
  EXPECT_EQ(I.GetMaterialName(1), "Sand");
  // Saved, it reads back the same.
  TStringStream Saved;
  I.SaveToStream(&Saved);
  TXMaterialLibraryInterface Again;
  // Three materials were saved, Rock, Sand and Mud, but reading Rock creates Moss again, which
  // makes four.
  LoadInterfaceText(Again, Saved.DataString());
  ASSERT_EQ(Again.GetCountMaterials(), 4);    // Rock's second texture comes back
  EXPECT_EQ(Again.GetMaterialName(1), "Moss");
  EXPECT_EQ(Again.GetMaterialName(3), "Mud");
  EXPECT_EQ(Again.GetMaterial(0)->Texture2Name(), "Moss");
}

TEST(TXMaterialLibraryInterfaceCollection, ListsItemsLoadsThemInsideTheContentFoldersAndIgnoresCaseOnlyRenames)
{
  TTempFolder T;
  const TPathAccess Before = DefaultPathAccess();
  const String Program = NativeProgramFolder();
  SetNativeProgramFolder(T.Path().string());
  std::ofstream(T.Path() / "brushes.mli") << "section.begin\r\n   Material.Name = Arrow\r\nsection.end\r\n";
  std::ofstream(T.Path().parent_path() / "outside.mli") << "section.begin\r\n   Material.Name = Stolen\r\nsection.end\r\n";
  TXMaterialLibraryInterfaceCollection List;
  TStringStream Text("section.begin\r\n   MaterialLibraryInterfaceName = Brushes\r\n"
                     "   MaterialLibraryInterfaceFileName = .\\brushes.mli\r\nsection.end\r\n"
                     "section.begin\r\n   MaterialLibraryInterfaceFileName = ..\\outside.mli\r\nsection.end\r\n");
  ASSERT_TRUE(List.LoadFromStream(&Text));
  ASSERT_EQ(List.GetCount(), 2);
  // An entry without a name gets one made from its position in the list, here 1.
  EXPECT_EQ(List.GetItem(1)->Name, "MaterialLibraryInterface1");
  TXMaterialLibraryInterfaceItem* Brushes = List.FindItemByName("BRUSHES");
  ASSERT_NE(Brushes, nullptr);
  EXPECT_FALSE(Brushes->MaterialLibraryInterfaceLoaded());    // nothing loads with the list
  // Setting the flag is what reads the file; it stays false if the file cannot be taken.
  Brushes->SetMaterialLibraryInterfaceLoaded(true);
  EXPECT_TRUE(Brushes->MaterialLibraryInterfaceLoaded());
  EXPECT_EQ(Brushes->MaterialLibraryInterface()->GetMaterialName(0), "Arrow");
  // The lookup the actors use.
  TXMaterialInterfaceLookup& Lookup = List;
  EXPECT_EQ(Lookup.FindItemByName("brushes")->MaterialLibrary(), Brushes->MaterialLibraryInterface()->MaterialLibrary());
  // A rename in letter case alone keeps the loaded materials.
  Brushes->MaterialLibraryInterface()->AddMaterial("Added");
  // "Added" is not in the file, so a count of 2 proves that nothing was read again. The old
  // spelling of the name is kept too.
  Brushes->SetMaterialLibraryInterfaceFileName(".\\BRUSHES.MLI");
  EXPECT_EQ(Brushes->MaterialLibraryInterfaceFileName(), ".\\brushes.mli");
  EXPECT_EQ(Brushes->MaterialLibraryInterface()->GetCountMaterials(), 2);
  // A file outside the content folders is not read.
  SetDefaultPathAccess(paAny);
  List.GetItem(1)->SetMaterialLibraryInterfaceLoaded(true);
  EXPECT_FALSE(List.GetItem(1)->MaterialLibraryInterfaceLoaded());
  EXPECT_EQ(List.GetItem(1)->MaterialLibraryInterface()->GetCountMaterials(), 0);
  // Unloading drops the materials but keeps the entries and their file names, so the list can
  // still be saved in full.
  List.UnloadAll();
  EXPECT_FALSE(Brushes->MaterialLibraryInterfaceLoaded());
  EXPECT_EQ(Brushes->MaterialLibraryInterface()->GetCountMaterials(), 0);
  // The list saves what it read.
  TStringStream Saved;
  List.SaveToStream(&Saved);
  TXMaterialLibraryInterfaceCollection Again;
  TStringStream In(Saved.DataString());
  Again.LoadFromStream(&In);
  ASSERT_EQ(Again.GetCount(), 2);
  EXPECT_EQ(Again.GetItem(0)->MaterialLibraryInterfaceFileName(), ".\\brushes.mli");
  SetDefaultPathAccess(Before);
  SetNativeProgramFolder(Program);
}
