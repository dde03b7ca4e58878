/*
 * Checks the property sets of game objects and the property kinds they hold: which properties a
 * child set shares with its owner and which it copies, and how the kinds treat missing, unknown
 * and odd input. Text goes in through PropLoad, and PropDump turns a property back into text, so
 * that two properties can be compared whole. The binary tests write a property to a string stream,
 * in places alter or cut the bytes, and read them into another property. The state machine test
 * gives one library to two sets to show what is shared through it.
 */
#include <cstring>
#include "game/objects/properties.h"

#include "game/objects/actor_property.h"
#include "game/objects/cmds.h"
#include "game/objects/collision_property.h"
#include "game/objects/property.h"
#include "game/objects/state_machine.h"
#include "game/objects/state_machine_library.h"
#include "game/objects/state_machine_property.h"
#include "objects_fixture.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/scene/textures.h"
#include "rtl/streams.h"

namespace {

// A property's text form, for whole-property comparisons.
String PropDump(const TXBaseProperty& AProperty)
{
  TQVRParserEx Document;
  AProperty.SaveToParserStruct(Document.AddSection());
  return Document.SaveToText();
}

// A struct of "key = value" lines (one section).
void PropLoad(TXBaseProperty& AProperty, const String& ALines)
{
  // The given lines must each end in a line break, since the end of the section follows them
  // directly. A text that does not parse leaves this helper before the property is touched, and
  // the calling test goes on.
  TQVRParserEx Document;
  ASSERT_TRUE(Document.LoadFromText("section.begin\r\n" + ALines + "section.end\r\n"));
  AProperty.LoadFromParserStruct(Document.Section(0));
}

using TPropertiesTest = TObjectsFixture;

} // namespace

// A set without an owner has nothing to share, so each slot must hold its own object, of the class
// named for the slot, and no object may fill two slots.
TEST_F(TPropertiesTest, ASetWithoutOwnerHoldsTwentyTwoOwnDefaultProperties)
{
  TXProperties Set;
  std::vector<const TXBaseProperty*> Seen;
  for (Byte S = 0; S < psCount; ++S) {
    const TXBaseProperty* P = Set.Slot(TXPropertySlot(S));
    ASSERT_NE(P, nullptr);
    EXPECT_TRUE(Set.Owns(P));
    EXPECT_EQ(P->GetPropertyClassName(), TXProperties::SlotClassName(TXPropertySlot(S)));
    EXPECT_EQ(std::find(Seen.begin(), Seen.end(), P), Seen.end());
    Seen.push_back(P);
  }
  EXPECT_FALSE(TXProperties::IsPropertyEnabled(nullptr));
  EXPECT_TRUE(TXProperties::IsPropertyStatic(nullptr));
}

// A child copies a property only if it is enabled and not static. Here the actor property is
// copied, the move property is shared because it is static, and the main property because it is
// disabled. Type is declared first, so it is destroyed after the children that point to its
// properties.
TEST_F(TPropertiesTest, AChildSetSharesStaticAndDisabledPropertiesAndCopiesTheOthers)
{
  TXProperties Type;
  Type.ActorProperty()->Enabled = true;
  Type.ActorProperty()->LODActorName = "knight";
  Type.ActorProperty()->UseParentTLFToPosition = true;
  Type.MoveProperty()->Enabled = true;
  Type.MoveProperty()->Static = true;           // enabled and static: shared
  TXProperties Child(&Type);
  EXPECT_EQ(Child.Owner(), &Type);
  EXPECT_NE(Child.ActorProperty(), Type.ActorProperty());
  EXPECT_EQ(PropDump(*Child.ActorProperty()), PropDump(*Type.ActorProperty()));
  EXPECT_TRUE(Child.Owns(Child.ActorProperty()));
  EXPECT_EQ(Child.MoveProperty(), Type.MoveProperty());
  EXPECT_EQ(Child.MainProperty(), Type.MainProperty());   // disabled: shared

  // Copy on write: a shared slot gets an own copy of an enabled value, an owned one changes in place.
  TXMainProperty Given(nullptr);
  Given.Enabled = true;
  Given.BaseName = "Archer";
  // The slot is still shared here, so the assignment makes an own copy; writing through it would
  // change the type and every other child that shares it.
  Child.AssignSlot(psMain, &Given);
  TXMainProperty* Own = Child.MainProperty();
  EXPECT_NE(Own, Type.MainProperty());
  EXPECT_TRUE(Child.Owns(Own));
  EXPECT_EQ(Own->BaseName, "Archer");
  EXPECT_EQ(Type.MainProperty()->BaseName, "");
  Given.BaseName = "Pikeman";
  Child.SetMainProperty(&Given);
  EXPECT_EQ(Child.MainProperty(), Own);
  EXPECT_EQ(Own->BaseName, "Pikeman");
  Child.AssignSlot(psMain, Own);
  Child.AssignSlot(psMain, nullptr);
  Child.AssignSlot(psMain, Type.MoveProperty());   // another kind: refused
  EXPECT_EQ(Child.MainProperty(), Own);

  // Dropping the owner frees the own copies and leaves the shared ones with their owner.
  TXMoveProperty* Shared = Type.MoveProperty();
  // Without an owner the child needs a property of its own in place of the shared one, while
  // Shared must still belong to Type.
  Child.SetOwner(nullptr);
  EXPECT_NE(Child.MoveProperty(), Shared);
  EXPECT_TRUE(Child.Owns(Child.MoveProperty()));
  EXPECT_EQ(Shared->Properties(), &Type);

  // Written AssignFrom gives a fresh child of the given set's owner.
  TXProperties Other(&Type);
  // The new owner is Type, the owner of Other, and not Other itself, so the static move property
  // is shared with Type again.
  Child.AssignFrom(&Other);
  EXPECT_EQ(Child.Owner(), &Type);
  EXPECT_EQ(Child.MoveProperty(), Shared);
}

// The lookup goes up one level. Child finds the library set on Root, but its own setting was
// ignored, so Grand, which asks Child, gets null even though Root has one.
TEST_F(TPropertiesTest, TheStateMachineLibraryComesFromTheDirectOwnerOnly)
{
  TXStateMachineLibrary Library;
  TXProperties Root;
  Root.SetStateMachineLibrary(&Library);
  TXProperties Child(&Root), Grand(&Child);
  Child.SetStateMachineLibrary(&Library);       // ignored: it has an owner
  EXPECT_EQ(Child.GetStateMachineLibrary(), &Library);
  EXPECT_EQ(Grand.GetStateMachineLibrary(), nullptr);
}

// Two sections name the same class in different case and load one after the other: the second
// overwrites CustomName but has no Priority, so the 3 of the first stays. BaseName is in neither
// and keeps its value. The unknown class and the section without a class name are passed over.
TEST_F(TPropertiesTest, ThePropertyFileLoadsSectionsByClassNameInAnyCase)
{
  TXProperties Set;
  Set.MainProperty()->BaseName = "kept";
  TQVRParserEx Document;
  ASSERT_TRUE(Document.LoadFromText(
    "section.begin\r\n   ClassName = mainproperty\r\n   CustomName = First\r\n   Priority = 3\r\nsection.end\r\n"
    "section.begin\r\n   ClassName = MainProperty\r\n   CustomName = Second\r\nsection.end\r\n"
    "section.begin\r\n   ClassName = NoSuchProperty\r\n   Enabled = True\r\nsection.end\r\n"
    "section.begin\r\n   Enabled = True\r\nsection.end\r\n"));
  TStringStream Text(Document.SaveToText());
  Set.LoadFromStream(&Text);
  EXPECT_EQ(Set.MainProperty()->CustomName, "Second");
  EXPECT_EQ(Set.MainProperty()->Priority, 3);
  EXPECT_EQ(Set.MainProperty()->BaseName, "kept");
  // The struct is never closed. The text is refused as a whole, and neither it nor the missing
  // file after it may change the set.
  TStringStream Broken("section.begin\r\n   Priority : struct.begin\r\n");
  Set.LoadFromStream(&Broken);
  EXPECT_EQ(Set.MainProperty()->Priority, 3);
  Set.LoadFromFile(Name("missing.prop"));

  Set.SaveToFile(Name("types/unit.prop"));
  TXProperties Back;
  Back.LoadFromFile(Name("TYPES/Unit.PROP"));
  for (Byte S = 0; S < psCount; ++S)
    EXPECT_EQ(PropDump(*Back.Slot(TXPropertySlot(S))), PropDump(*Set.Slot(TXPropertySlot(S)))) << int(S);
}

TEST_F(TPropertiesTest, FlatKindsFollowTheirTextRules)
{
  TXMoveProperty Move(nullptr);
  Move.Enabled = true;
  PropLoad(Move, "   MoveStep = 2.5\r\n   VirtualDirection : struct.begin\r\n      Y = 4\r\n   struct.end\r\n");
  EXPECT_TRUE(Move.Enabled);                    // no "Enabled" key: kept
  EXPECT_EQ(Move.MoveStep, 2.5f);
  EXPECT_EQ(Move.VirtualDirection.X, 1.0f);     // a missing component keeps its value
  EXPECT_EQ(Move.VirtualDirection.Y, 4.0f);

  TXStringProperty Str(nullptr);
  Str.CategorieName = "Units";
  Str.StringTag = 9;
  TStringList Old;
  Old.Add("old");
  Str.SetClassification(Old);
  // The absent CategorieName is kept, but the absent StringTag and classification list are reset,
  // to 0 and to empty.
  PropLoad(Str, "   Description : struct.begin\r\n      * = one\r\n      * = two\r\n   struct.end\r\n");
  EXPECT_EQ(Str.CategorieName, "Units");
  EXPECT_EQ(Str.StringTag, 0);
  EXPECT_EQ(Str.Classification().Count(), 0);
  EXPECT_EQ(Str.Description, "one\r\ntwo\r\n");

  TXOffsetProperty Off(nullptr);
  EXPECT_EQ(Off.OffsetCollideOption, ocoNone);
  // This one key sets both AutoExt and the collide option; when the explicit keys are present too,
  // as in the next load, they win.
  PropLoad(Off, "   AutoPlateauTerrain = True\r\n");
  EXPECT_TRUE(Off.AutoExt);
  EXPECT_EQ(Off.OffsetCollideOption, ocoTerrain);
  PropLoad(Off, "   AutoPlateauTerrain = True\r\n   AutoExt = False\r\n   OffsetCollideOption = ocoWater\r\n");
  EXPECT_FALSE(Off.AutoExt);
  EXPECT_EQ(Off.OffsetCollideOption, ocoWater);

  TXSelectionProperty Sel(nullptr);
  PropLoad(Sel, "   SelectionOption = stoRectangle\r\n");
  EXPECT_EQ(Sel.SelectionOption, stoTexture);
  PropLoad(Sel, "   SelectionOption = stoTexture\r\n");
  EXPECT_EQ(Sel.SelectionOption, stoTexture);   // an unknown file word keeps the value
  EXPECT_EQ(Sel.SelectionColor()->Color().W, 0.0f);   // a missing colour reads (0, 0, 0, 0)

  TXFrameAnimationProperty Anim(nullptr);
  Anim.RandomOffsetFrameAnimationCycles = acsaFirst;
  PropLoad(Anim, "   RandomOffsetFrameAnimation = ACSARANDOM\r\n   DefaultFrameAnimationMode = aamWrong\r\n");
  EXPECT_EQ(Anim.RandomOffsetFrameAnimation, acsaRandom);
  EXPECT_EQ(Anim.RandomOffsetFrameAnimationCycles, acsaDefault);
  EXPECT_EQ(Anim.DefaultFrameAnimationMode, aamNone);
}

TEST_F(TPropertiesTest, MergeCopiesOnlyIntoANonStaticPropertyOfTheSameKind)
{
  TXMoveProperty Move(nullptr);
  Move.MoveStep = 3;
  Move.Enabled = true;
  TXRotateProperty Rotate(nullptr);
  // Assign between different kinds still carries the common part, here Enabled, but nothing of the
  // move kind; MergeFrom refuses a different kind outright.
  Rotate.Assign(&Move);
  EXPECT_TRUE(Rotate.Enabled);
  EXPECT_EQ(Rotate.TurnStep, 0.0f);
  EXPECT_FALSE(Rotate.MergeFrom(&Move));
  TXMoveProperty Target(nullptr);
  Target.Static = true;
  EXPECT_FALSE(Target.MergeFrom(&Move));
  EXPECT_EQ(Target.MoveStep, 0.0f);
  Target.Static = false;
  EXPECT_TRUE(Target.MergeFrom(&Move));
  EXPECT_EQ(Target.MoveStep, 3.0f);
  EXPECT_FALSE(Target.Enabled);                 // merging never copies Enabled
  EXPECT_FALSE(Target.MergeFrom(&Target));

  TXMainProperty Main(nullptr), Given(nullptr);
  Main.RaceName = "Elves";
  Given.RaceName = "Orcs";
  Given.BaseName = "Grunt";
  // The race name already in place is not replaced by the merge, while the empty base name is
  // filled.
  Main.MergeFrom(&Given);
  EXPECT_EQ(Main.RaceName, "Elves");
  EXPECT_EQ(Main.BaseName, "Grunt");
}

TEST_F(TPropertiesTest, TheSelectionColourIsStoredAlphaFirst)
{
  TXSelectionProperty Sel(nullptr);
  Sel.SelectionColor()->SetColor({0.1f, 0.2f, 0.3f, 0.4f});
  TStringStream Out;
  Sel.WriteToStream(&Out);
  const String Bytes = Out.DataString();
  Single Colour[4];
  // The sum skips 17 bytes to reach the first colour component. Since 17 is no multiple of four,
  // the floats are copied out instead of read through a pointer. Alpha, 0.4, comes first and red,
  // 0.1, last.
  std::memcpy(Colour, Bytes.data() + 2 + 1 + 4 + 4 + 1 + 1 + 4, sizeof Colour);   // unaligned in the stream
  EXPECT_EQ(Colour[0], 0.4f);
  EXPECT_EQ(Colour[3], 0.1f);
  TXSelectionProperty Back(nullptr);
  TStringStream In(Bytes);
  Back.ReadFromStream(&In);
  EXPECT_EQ(PropDump(Back), PropDump(Sel));
}

TEST_F(TPropertiesTest, ActorMaterialAndChildrenListsFollowTheirRules)
{
  TXActorProperty Actor(nullptr);
  PropLoad(Actor, "   UseableMeshes : struct.begin\r\n      0 = True\r\n      1 = 0\r\n      2 = TRUE\r\n   struct.end\r\n");
  ASSERT_EQ(Actor.GetUseableCount(), 3);
  EXPECT_TRUE(Actor.GetUseable(0));
  EXPECT_FALSE(Actor.GetUseable(1));
  EXPECT_TRUE(Actor.GetUseable(2));
  EXPECT_NE(PropDump(Actor).find("      [2] = True"), String::npos) << PropDump(Actor);
  // Deleting shifts the later entries down by one: true, false, true becomes false, true.
  Actor.DeleteUseable(0);
  EXPECT_FALSE(Actor.GetUseable(0));
  EXPECT_TRUE(Actor.GetUseable(1));
  PropLoad(Actor, "");
  EXPECT_EQ(Actor.GetUseableCount(), 0);
  EXPECT_FALSE(Actor.GetUseable(5));
  // Writing past the end grows the list to 5 + 1 = 6 entries, with the gap false; a negative index
  // is ignored.
  Actor.SetUseable(5, true);
  Actor.SetUseable(-1, true);
  EXPECT_EQ(Actor.GetUseableCount(), 6);
  EXPECT_FALSE(Actor.GetUseable(4));
  // Byte 6 of the binary form holds two flags in one number: 3 gives RandomMeshName and
  // UseParentTLFToPosition, 2 the latter only.
  for (Byte Flags : {Byte(3), Byte(2)}) {
    TStringStream Out;
    Actor.WriteToStream(&Out);
    String Bytes = Out.DataString();
    Bytes[2 + 4] = char(Flags);
    TStringStream In(Bytes);
    TXActorProperty Back(nullptr);
    Back.ReadFromStream(&In);
    EXPECT_EQ(Back.RandomMeshName, Flags == 3);
    EXPECT_TRUE(Back.UseParentTLFToPosition);
  }

  TXMaterialProperty Material(nullptr);
  PropLoad(Material, "   Mesh : struct.begin\r\n      0 : struct.begin\r\n         Enabled = True\r\n"
                     "         DefaultMaterialName = a\r\n      struct.end\r\n      1 : struct.begin\r\n"
                     "         Static = True\r\n      struct.end\r\n      2 : struct.begin\r\n         Enabled = False\r\n"
                     "      struct.end\r\n   struct.end\r\n");
  ASSERT_EQ(Material.GetMeshCount(), 3);
  EXPECT_TRUE(Material.GetMesh(0)->Enabled);
  EXPECT_TRUE(Material.GetMesh(1)->Static);
  Material.SetMeshMaterialsCount(2);
  EXPECT_EQ(Material.GetMeshCount(), 3);
  TXMaterialProperty Merged(nullptr);
  Merged.MergeFrom(&Material);
  EXPECT_FALSE(Merged.GetMesh(0)->Enabled);
  EXPECT_EQ(Merged.GetMesh(0)->DefaultMaterialName, "a");

  TXChildProperty Child(nullptr);
  Child.DefaultMeshName = "set before";
  Child.StartStateName = "Start";
  PropLoad(Child, "   BaseName = Wheel\r\n");
  EXPECT_EQ(Child.DefaultMeshName, "");
  EXPECT_EQ(Child.StartStateName, "Start");

  TXProperties Set;
  TXAutoChildrenProperty Source(nullptr);
  Source.AddMesh()->AddChild()->BaseName = "Rider";
  TXAutoChildrenProperty Copy(&Set);
  // Assign copies the whole tree: meshes and their children are new objects, and both levels must
  // point to the set of the copy, not to that of the source.
  Copy.Assign(&Source);
  ASSERT_EQ(Copy.GetMeshCount(), 1);
  EXPECT_NE(Copy.MeshList()[0].get(), Source.GetMesh(0));
  EXPECT_EQ(Copy.GetMesh(0)->Properties(), &Set);
  EXPECT_EQ(Copy.GetMesh(0)->GetChild(0)->Properties(), &Set);
  EXPECT_EQ(Copy.GetMesh(0)->GetChild(0)->BaseName, "Rider");
}

TEST_F(TPropertiesTest, StateMachinePropertiesShareTheLibrarysStatesAndCacheStateIndices)
{
  TXStateMachine File;
  for (const char* N : {"Init", "Run", "Tagged"}) {
    auto* S = new TXScriptState;
    S->SetName(N);
    File.AddState(S);
  }
  File.SaveToFile(Name("unit.aix"));
  TXStateMachineLibrary Library;
  TXProperties A, B;
  A.SetStateMachineLibrary(&Library);
  B.SetStateMachineLibrary(&Library);
  const String Lines = "   StateMachine.LoadFromFile = .\\unit.aix\r\n   AfterLoadStateName = Run\r\n";
  // Both sets load the same file through one library, so it is held once and the two machines
  // point to the same state objects. The machines themselves are separate, so a value set in one
  // is not seen in the other.
  PropLoad(*A.StateMachineProperty(), Lines);
  PropLoad(*B.StateMachineProperty(), Lines);
  TXStateMachine* MA = A.StateMachineProperty()->StateMachine();
  TXStateMachine* MB = B.StateMachineProperty()->StateMachine();
  EXPECT_NE(MA, MB);
  EXPECT_EQ(MA->GetState(0), MB->GetState(0));
  EXPECT_EQ(Library.GetCount(), 1);
  MA->SetValue("own", "1");
  EXPECT_EQ(MB->GetValue("own"), "");

  TXStateMachineProperty& P = *A.StateMachineProperty();
  P.SetTagStatesChangedStateName("TAGGED");
  EXPECT_EQ(P.TagStatesChangedStateIndex(), 2);
  EXPECT_EQ(P.AfterLoadStateIndex(), 1);
  // After the exchange Run is at 2 and Tagged at 1. The tag index stays at the 2 found earlier,
  // now the place of Run, while the after-load index is checked against its name and moves from 1
  // to 2.
  MA->ExchangeStates(1, 2);
  EXPECT_EQ(P.TagStatesChangedStateIndex(), 2);  // not looked up again
  EXPECT_EQ(P.AfterLoadStateIndex(), 2);         // checked by name

  P.StateMachineProgressOption = smpoAlways;
  P.StateMachineProgressChildrenOption = smpcoAnyPriority;
  PropLoad(P, "   StateMachineProgressChildrenOption = smpcoNothing\r\n   StateMachineProgressOption = smpoActive\r\n");
  EXPECT_EQ(P.StateMachineProgressChildrenOption, smpcoAnyPriority);
  EXPECT_EQ(P.StateMachineProgressOption, smpoActive);
  EXPECT_NE(PropDump(P).find("StateMachine.LoadFromFile = .\\unit.aix"), String::npos);
}

TEST_F(TPropertiesTest, CommandSetsKeepEveryCommandThroughTheirStruct)
{
  TXCmdsProperty P(nullptr);
  P.Cmds()->SetDefaultCmdIndex(0);
  String Lines = "   DefaultCmd = 2\r\n   Cmd : struct.begin\r\n";
  for (const char* Name : {"Move", "Attack", "Stop"})
    Lines += String("      * : struct.begin\r\n         Name = ") + Name + "\r\n         NeedTargetClassificationUnits : struct.begin\r\n"
             "            * = " + Name + "Target\r\n         struct.end\r\n      struct.end\r\n";
  Lines += "   struct.end\r\n";
  PropLoad(P, Lines);
  ASSERT_EQ(P.Cmds()->Count(), 3);
  EXPECT_EQ(P.Cmds()->DefaultCmdIndex(), 2);
  EXPECT_FALSE(P.Cmds()->GetCmd(0)->Visible);   // what a new command has
  EXPECT_EQ(P.Cmds()->GetCmd(1)->NeedTargetClassificationUnits.Text(), "AttackTarget\r\n");
  // The same commands with only the default changed. Three commands allow indices 0 to 2, so 3 is
  // refused and the index stays 2.
  PropLoad(P, Lines.substr(0, 0) + "   DefaultCmd = 3\r\n" + Lines.substr(Lines.find("   Cmd")));
  EXPECT_EQ(P.Cmds()->DefaultCmdIndex(), 2);

  // Each hint line after the first line break also gets its own entry, stored behind a semicolon
  // that loading takes off again. A line without the semicolon is taken as it stands, as the last
  // load shows.
  P.Cmds()->GetCmd(0)->Hint = "first line\r\nsecond line\r\n";
  TQVRParserStruct Saved;
  P.SaveToParserStruct(&Saved);
  const TQVRParserStruct* Hint = Saved.FindKey("Cmd")->Items(0)->FindKey("Hint");
  ASSERT_EQ(Hint->Count(), 2);
  EXPECT_EQ(Hint->Items(1)->Value(), ";second line");
  TXCmdsProperty Back(nullptr);
  Back.LoadFromParserStruct(&Saved);
  EXPECT_EQ(PropDump(Back), PropDump(P));
  PropLoad(Back, "   Cmd : struct.begin\r\n      * : struct.begin\r\n         Hint : struct.begin\r\n"
                 "            * = no prefix\r\n         struct.end\r\n      struct.end\r\n   struct.end\r\n");
  EXPECT_EQ(Back.Cmds()->GetCmd(0)->Hint, "no prefix\r\n");
}

TEST_F(TPropertiesTest, CollisionMeshKeysReadWithTheirDefaults)
{
  TXCollisionMeshProperty Mesh(nullptr);
  Mesh.CIMovable = false;
  Mesh.CIMaxCollideCounter = 9;
  // The keys left out go back to their defaults: true, 4, and -0.5 for the minimum vector, which
  // is absent altogether.
  PropLoad(Mesh, "   BoundingMode = cbmSphere\r\n   CustomBoundingAABBMax : struct.begin\r\n      X = 2\r\n   struct.end\r\n");
  EXPECT_TRUE(Mesh.CIMovable);
  EXPECT_EQ(Mesh.CIMaxCollideCounter, 4);
  EXPECT_EQ(Mesh.BoundingMode, cbmSphere);
  EXPECT_EQ(Mesh.CustomBoundingAABBMinX, -0.5f);
  EXPECT_EQ(Mesh.CustomBoundingAABBMaxX, 2.0f);
  EXPECT_EQ(Mesh.CustomBoundingAABBMaxY, 0.0f); // absent from a present vector: 0
  // Here an unknown word resets the mode to cbmAABB instead of keeping cbmSphere; the word needs
  // its prefix.
  PropLoad(Mesh, "   BoundingMode = sphere\r\n");
  EXPECT_EQ(Mesh.BoundingMode, cbmAABB);
}

TEST_F(TPropertiesTest, CollisionMasksReadTheirRowsSetsAndNamesAndLoseIntervalRotateInBinary)
{
  TXCollisionMaskProperty P(nullptr);
  P.TestPriorityOption = ctpoLess;
  P.TransformMaskOptions.Include(tmoScale);
  // The layer set takes only names that are known and True: cloSky is False and cloMud unknown, so
  // cloWater alone is left. The transform set is replaced, not added to, so the tmoScale included
  // before is gone.
  PropLoad(P, "   Mask : struct.begin\r\n      [0] = 110\r\n      [1] = 011\r\n   struct.end\r\n"
              "   LayerOptions : struct.begin\r\n      cloWater = True\r\n      cloSky = False\r\n      cloMud = True\r\n"
              "   struct.end\r\n   TransformMaskOptions : struct.begin\r\n      TMOINTERVALROTATE = true\r\n   struct.end\r\n"
              "   TestPriorityOption = ctpoSometimes\r\n");
  ASSERT_EQ(P.Mask()->Width(), 3);
  ASSERT_EQ(P.Mask()->Height(), 2);
  EXPECT_EQ(P.Mask()->GetValue(0, 0), 1);
  EXPECT_EQ(P.Mask()->GetValue(0, 2), 0);
  EXPECT_EQ(P.Mask()->GetValue(1, 2), 1);
  EXPECT_TRUE(P.LayerOptions == TXCollisionLayerOptions{cloWater});
  EXPECT_TRUE(P.TransformMaskOptions == TXCollisionTransformMaskOptions{tmoIntervalRotate});
  EXPECT_EQ(P.TestPriorityOption, ctpoLess);    // an unknown name keeps the value
  P.Mask()->SetValue(1, 0, 2);                   // any value but 0 is written as "1"
  const String Text = PropDump(P);
  EXPECT_NE(Text.find("      [0] = 110\r\n      [1] = 111\r\n"), String::npos) << Text;
  EXPECT_NE(Text.find("   TransformMaskOptions : struct.begin\r\n      tmoScale = False\r\n"), String::npos) << Text;

  TXCollisionMaskProperty Back(nullptr);
  TStringStream Out;
  P.WriteToStream(&Out);
  TStringStream In(Out.DataString());
  Back.ReadFromStream(&In);
  EXPECT_EQ(Back.Mask()->GetValue(1, 0), 2);
  EXPECT_TRUE(Back.TransformMaskOptions.Empty());  // the binary form has no tmoIntervalRotate
  EXPECT_TRUE(Back.LayerOptions == P.LayerOptions);

  // An empty mask struct gives a mask of width 0, and the layer struct, missing this time, empties
  // the layer set.
  PropLoad(P, "   Mask : struct.begin\r\n   struct.end\r\n");
  EXPECT_EQ(P.Mask()->Width(), 0);
  EXPECT_TRUE(P.LayerOptions.Empty());
  // A row of 5000 cells is above the limit of 4096: the mask stays empty and one log entry is
  // written.
  PropLoad(P, "   Mask : struct.begin\r\n      [0] = " + String(5000, '1') + "\r\n   struct.end\r\n");
  EXPECT_EQ(P.Mask()->Width(), 0);
  EXPECT_EQ(LogCount("larger than 4096"), 1);
}

TEST_F(TPropertiesTest, EveryKindReadsBackItsBinaryFormAndRefusesItCutShort)
{
  // The sample's knight and watchtower give most kinds values other than their defaults.
  SetNativeProgramFolder(TERVANE_SOURCE_DIR);
  TXStateMachineLibrary Library;
  for (const char* File : {".\\data\\races\\kingdom\\knight.prop", ".\\data\\races\\wilds\\oak.prop"}) {
    TXProperties Set;
    Set.SetStateMachineLibrary(&Library);
    Set.LoadFromFile(File);
    Set.CollisionMaskProperty()->Mask()->SetSize(2, 3);
    Set.CollisionMaskProperty()->Mask()->SetValue(1, 2, 5);
    Set.PFXProperty()->BehaviourStruct()->SetValue("Rate.Max", "3");
    for (Byte S = 0; S < psCount; ++S) {
      SCOPED_TRACE(TXProperties::SlotClassName(TXPropertySlot(S)));
      const TXBaseProperty* P = Set.Slot(TXPropertySlot(S));
      TStringStream Out;
      P->WriteToStream(&Out);
      const String Bytes = Out.DataString();
      TXProperties Fresh;
      TStringStream In(Bytes);
      Fresh.Slot(TXPropertySlot(S))->ReadFromStream(&In);
      // The reader must stop exactly at the end; bytes left over would shift whatever follows the
      // property in a longer stream.
      EXPECT_EQ(In.Position(), In.Size());
      String Expected = PropDump(*P), Got = PropDump(*Fresh.Slot(TXPropertySlot(S)));
      if (S == psStateMachine) {                 // the machine's shared states are not in the binary form
        EXPECT_EQ(Fresh.StateMachineProperty()->StateMachine()->GetStateCount(), 0);
        // The texts are compared from DefaultInitStateName on, since the part before it can differ
        // when the states are absent.
        Expected = Expected.substr(Expected.find("DefaultInitStateName"));
        Got = Got.substr(Got.find("DefaultInitStateName"));
      }
      EXPECT_EQ(Got, Expected);
      // Each shorter length, from 0 to one byte less than the whole, must throw, so no field at
      // the end may be treated as optional. The same property takes the broken reads one after
      // another.
      for (size_t Cut = 0; Cut < Bytes.size(); ++Cut) {
        TStringStream Short(Bytes.substr(0, Cut));
        EXPECT_THROW(Fresh.Slot(TXPropertySlot(S))->ReadFromStream(&Short), EReadError) << Cut;
      }
    }
  }
}
