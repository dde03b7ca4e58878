// The identity tabs of the property editor: Main, Debug, Design, String, and the Mini Map and
// Interface Icon tabs, which have no record (a change of their controls only sets Modified).
#include "editor/objects/properties_form.h"

#include "game/objects/property.h"

// Each call below hands over only the fields particular to one record; SetTabRows puts the two
// common boxes in front of them.
void TFormProperties::CreateIdentityTabs()
{
  using M = TXMainProperty;
  // The six text and number edits here are looked up by name in ApplyLock, which dereferences the
  // result, so renaming or dropping one means changing LockedMainEdits too.
  SetTabRows("MainProperty",
             {XTextRow<M>("EditMainPropertyCustomName", "Custom Name", &M::CustomName),
              XTextRow<M>("EditMainPropertyRaceName", "Race Name", &M::RaceName),
              XIntRow<M>("EditMainPropertyPlayerID", "Player ID", &M::PlayerID),
              XIntRow<M>("EditMainPropertyPriority", "Priority", &M::Priority),
              XTextRow<M>("EditMainPropertyBaseName", "Base Name", &M::BaseName),
              XTextRow<M>("EditMainPropertyPlayerName", "Player Name", &M::PlayerName),
              XFlagRow<M>("CheckBoxMainPropertyPlayableObject", "Playable Object", &M::PlayableObject),
              XFlagRow<M>("CheckBoxMainPropertyTargetObject", "Target Object", &M::TargetObject)});

  using D = TXDebugProperty;
  SetTabRows("DebugProperty",
             {XFlagRow<D>("CheckBoxDebugPropertyDebugShowAxes", "Debug Show Axes", &D::DebugShowAxes),
              XFlagRow<D>("CheckBoxDebugPropertyDebugShowBoundingBox", "Debug Show Bounding Box", &D::DebugShowBoundingBox)});

  using G = TXDesignProperty;
  SetTabRows("DesignProperty",
             {XFlagRow<G>("CheckBoxDesignPropertyVisibleAtDesignTime", "Visible At Design Time", &G::VisibleAtDesignTime),
              XIntRow<G>("EditDesignPropertyDesignPriority", "Design Priority", &G::DesignPriority)});

  using S = TXStringProperty;
  // Built as a variable because two more options have to be set on it before it joins the other
  // rows. The row is given both the field and SetClassification, the setter for changes.
  TXFieldRow Classification =
      XListRow<S>("ListBoxStringPropertyClassification", "Classification", &S::Classification, &S::SetClassification,
                  {"ButtonStringPropertyClassificationAdd", "ButtonStringPropertyClassificationRemove",
                   "ButtonStringPropertyClassificationEdit"});
  Classification.StartText = "Name=Value";
  Classification.RemoveAlwaysChanges = true;
  // Classification is moved from in this list, so its options must be complete by now.
  SetTabRows("StringProperty",
             {XTextRow<S>("EditStringPropertyCategorieName", "Categorie Name", &S::CategorieName),
              XIntRow<S>("EditStringPropertyStringTag", "String Tag", &S::StringTag, fkIntegerKept),
              XTextRow<S>("MemoStringPropertyDescription", "Description", &S::Description, fkMemo),
              std::move(Classification)});

  // These rows have no field behind them. FillTabs finds no record for the tab and skips its rows,
  // so the controls keep what they show when another set is bound. Target answers null, while
  // Active is still true for a bound set.
  SetTabRows("MiniMapProperty",
             {XInertRow("ComboBoxMiniMapOption", "Mini Map Option", fkChoice,
                        {"mmvoNone", "mmvoPoint", "mmvoBox", "mmvoCircle", "mmvoFillBox", "mmvoFillCircle",
                         "mmvoMiniMapIcon"}),
              XInertRow("EditMiniMapColorAlpha", "Mini Map Color.Alpha", fkText),
              XInertRow("EditMiniMapColorRed", "Mini Map Color.Red", fkText),
              XInertRow("EditMiniMapColorGreen", "Mini Map Color.Green", fkText),
              XInertRow("EditMiniMapColorBlue", "Mini Map Color.Blue", fkText),
              XInertRow("EditMiniMapSize", "Mini Map Size", fkText),
              XInertRow("EditMiniMapWidth", "Mini Map Width", fkText),
              XInertRow("EditMiniMapIconLibraryName", "Mini Map Icon Library Name", fkText)});
  // Works like the Mini Map tab: the texts belong to the form and not to the set, and nothing
  // entered here gets into a record.
  SetTabRows("InterfaceIconProperty",
             {XInertRow("EditInterfaceIconLibraryName", "Interface Icon Library Name", fkText),
              XInertRow("MemoInterfaceIconHint", "Interface Icon Hint", fkMemo)});
}
