// The motion and placement tabs of the property editor: Move, Rotate, Scale, Direction Up,
// Dispersition, Offset, Selection and Decal. Vectors are edited one component per edit; a colour
// component goes through the colour object, which reports only a changed value.
#include "editor/objects/properties_form.h"

#include <array>

#include "editor/shell/frm_tools.h"
#include "game/objects/property.h"
#include "qvrbase/scene/textures.h"

namespace {

// The X, Y and Z rows of a vector field: the controls are AName + "X", "Y", "Z".
template <class R, class M, class Vec>
void AddMotionVectorRows(std::vector<TXFieldRow>& ARows, const String& AName,
                         const std::array<const char*, 3>& ACaptions, Vec M::*AField)
{
  // The position in this array is also the vector component and the caption index. With AName
  // "EditOffset", C = 2 gives the control EditOffsetZ, the third caption and component 2.
  // DesignTexts and any lookup by name rely on these suffixes.
  static const char* const Axes[] = {"X", "Y", "Z"};
  for (int C = 0; C < 3; ++C)
    ARows.push_back(XVectorRow<R>((AName + Axes[C]).c_str(), ACaptions[size_t(C)], AField, C));
}

// A component of the selection colour: 0 red, 1 green, 2 blue, 3 alpha.
TXFieldRow MotionColorRow(const char* AName, const char* ACaption, int AComponent)
{
  // Starts from a bare number row, because the colour sits in an object behind SelectionColor and
  // cannot be reached by a plain member pointer as the other number fields are.
  TXFieldRow Row = XRow(AName, ACaption, fkNumber);
  // The cast is unchecked, so such a row may stand only on the Selection tab, whose slot supplies
  // this record type. AComponent is captured by value because the callback outlives this function.
  Row.GetNumber = [AComponent](const TXBaseProperty& P) {
    return static_cast<const TXSelectionProperty&>(P).SelectionColor()->Color()[AComponent];
  };
  // Writing takes a different way from reading: it calls the setter of the one component and
  // leaves the other three alone.
  Row.SetNumber = [AComponent](TXBaseProperty& P, Single V) {
    TQVRColor& Color = *static_cast<TXSelectionProperty&>(P).SelectionColor();
    // The order must match the component numbers used for reading: component 3 reads alpha and has
    // to pick SetAlpha. The index is not checked, so only 0 to 3 may be passed.
    void (TQVRColor::*const Setters[])(Single) = {&TQVRColor::SetRed, &TQVRColor::SetGreen, &TQVRColor::SetBlue,
                                                  &TQVRColor::SetAlpha};
    (Color.*Setters[AComponent])(V);
  };
  return Row;
}

}  // namespace

// Fills the tabs one after another and sets the starting texts last, since those look up controls
// that exist only after SetTabRows.
void TFormProperties::CreateMotionTabs()
{
  using V = TXMoveProperty;
  // Held in a variable so that the vector rows can be appended to it. The order in the list is the
  // order on the page: two common boxes, these three rows, then X, Y and Z, eight rows in all.
  std::vector<TXFieldRow> Move = {
      XIntRow<V>("EditMoveStepInterval", "Move Step Interval", &V::MoveStepInterval, fkInteger),
      XNumberRow<V>("EditMoveStep", "Move Step", &V::MoveStep),
      XNumberRow<V>("EditEpsilonDistance", "Epsilon Distance", &V::EpsilonDistance)};
  // The record type is named explicitly, while the class of the member pointer is deduced, so a
  // field inherited from a base class would work as well.
  AddMotionVectorRows<V>(Move, "EditVirtualDirection",
                         {"Virtual Direction X", "Virtual Direction Y", "Virtual Direction Z"}, &V::VirtualDirection);
  SetTabRows("MoveProperty", std::move(Move));

  using T = TXRotateProperty;
  std::vector<TXFieldRow> Rotate = {
      XIntRow<T>("EditTurnStepInterval", "Turn Step Interval", &T::TurnStepInterval, fkInteger),
      XNumberRow<T>("EditTurnStep", "Turn Step", &T::TurnStep),
      XNumberRow<T>("EditEpsilonAngle", "Epsilon Angle", &T::EpsilonAngle)};
  // Same layout as the Move tab, with the three components of the vector behind the scalar rows.
  AddMotionVectorRows<T>(Rotate, "EditVirtualUp", {"VirtualUp.X", "VirtualUp.Y", "VirtualUp.Z"}, &T::VirtualUp);
  SetTabRows("RotateProperty", std::move(Rotate));

  using S = TXScaleProperty;
  // Starts empty because the vector comes first on this tab, ahead of the random and factor
  // fields.
  std::vector<TXFieldRow> Scale;
  AddMotionVectorRows<S>(Scale, "EditDefaultScale", {"Default Scale.X", "DefaultScale.Y", "DefaultScale.Z"},
                         &S::DefaultScale);
  // The elements of a braced list are const, so the loop takes each row by value; that copy can
  // then be moved into the vector. A non-const reference would not compile here.
  for (TXFieldRow Row : {XFlagRow<S>("CheckBoxRandomScale", "Random Scale", &S::RandomScale),
                         XNumberRow<S>("EditMinScaleFactor", "Min Scale Factor", &S::MinScaleFactor),
                         XNumberRow<S>("EditMaxScaleFactor", "Max Scale Factor", &S::MaxScaleFactor),
                         XNumberRow<S>("EditDefaultScaleFactor", "Default Scale Factor", &S::DefaultScaleFactor)})
    Scale.push_back(std::move(Row));
  SetTabRows("ScaleProperty", std::move(Scale));

  using D = TXDirectionUpProperty;
  // Two vectors make six rows, followed by nine for the pitch, roll and turn angles. With the
  // common boxes the tab holds 15.
  std::vector<TXFieldRow> Direction;
  AddMotionVectorRows<D>(Direction, "EditDefaultDirection",
                         {"Default Direction.X", "Default Direction.Y", "Default Direction.Z"}, &D::DefaultDirection);
  AddMotionVectorRows<D>(Direction, "EditDefaultUp", {"Default Up.X", "DefaultUp.Y", "Default Up.Z"}, &D::DefaultUp);
  // Each angle repeats one pattern of random flag, default and delta. The control names are not
  // uniform, so look them up here and do not derive one from another.
  for (TXFieldRow Row :
       {XFlagRow<D>("CheckBoxRandomPitchAngle", "Random Pitch Angle", &D::RandomPitchAngle),
        XNumberRow<D>("EditDirectionUpPropertyDefaultPitchAngle", "Default Pitch Angle", &D::DefaultPitchAngle),
        XNumberRow<D>("EditDefaultDirectionPropertyDeltaPitchAngle", "Delta Pitch Angle", &D::DeltaPitchAngle),
        XFlagRow<D>("CheckBoxDirectionUpPropertyRandomRollAngle", "Random Roll Angle", &D::RandomRollAngle),
        XNumberRow<D>("EditDirectionUpPropertyDefaultRollAngle", "Default Roll Angle", &D::DefaultRollAngle),
        XNumberRow<D>("EditDirectionUpPropertyDeltaRollAngle", "Delta Roll Angle", &D::DeltaRollAngle),
        XFlagRow<D>("CheckBoxDirectionUpPropertyRandomTurnAngle", "Random Turn Angle", &D::RandomTurnAngle),
        XNumberRow<D>("EditDirectionUpPropertyDefaultTurnAngle", "Default Turn Angle", &D::DefaultTurnAngle),
        XNumberRow<D>("EditDirectionUpPropertyDeltaTurnAngle", "Delta Turn Angle", &D::DeltaTurnAngle)})
    Direction.push_back(std::move(Row));
  SetTabRows("DirectionUpProperty", std::move(Direction));

  using P = TXDispersitionProperty;
  // No vector on this tab, so the rows can go straight into the call without a variable.
  SetTabRows("DispersitionProperty",
             {XFlagRow<P>("CheckBoxRandomDispersition", "Random Dispersition", &P::RandomDispersition),
              XNumberRow<P>("EditDefaultDispersition", "Default Dispersition", &P::DefaultDispersition),
              XNumberRow<P>("EditMaxDispersition", "Max Dispersition", &P::MaxDispersition)});

  using O = TXOffsetProperty;
  // The three offset components come first, then seven options, which makes 12 rows with the
  // common boxes.
  std::vector<TXFieldRow> Offset;
  AddMotionVectorRows<O>(Offset, "EditOffset", {"Offset.X", "Offset.Y", "Offset.Z"}, &O::Offset);
  for (TXFieldRow Row :
       {XFlagRow<O>("CheckBoxAutoOffset", "AutoOffset", &O::AutoOffset),
        XFlagRow<O>("CheckBoxAutoPlateauTerrain", "Auto Plateau Terrain", &O::AutoPlateauTerrain),
        XNumberRow<O>("EditAutoPlateauTerrainRadius", "Auto Plateau Terrain Radius", &O::AutoPlateauTerrainRadius),
        XChoiceRow<O>("ComboBoxOffsetCollideOption", "OffsetCollideOption", &O::OffsetCollideOption,
                      {"ocoTerrain", "ocoWater", "ocoTerrainWater", "ocoNone"}),
        XFlagRow<O>("CheckBoxAutoNormalizeTerrain", "AutoNormalizeTerrain", &O::AutoNormalizeTerrain),
        XFlagRow<O>("CheckBoxAutoDirectToCenter", "AutoDirectToCenter", &O::AutoDirectToCenter),
        XFlagRow<O>("CheckBoxAutoExt", "AutoExt", &O::AutoExt)})
    Offset.push_back(std::move(Row));
  SetTabRows("OffsetProperty", std::move(Offset));

  using L = TXSelectionProperty;
  // The last four rows pass the component number to MotionColorRow, so caption and number must
  // agree: Blue goes with 2. They change the record's colour object, unlike the rows above, which
  // name a field of the record.
  SetTabRows("SelectionProperty",
             {XChoiceRow<L>("ComboBoxSelectionOption", "Selection Option", &L::SelectionOption,
                            {"stoCircle", "stoTexture", "stoBox"}),
              XNumberRow<L>("EditSelectionSize", "Selection Size", &L::SelectionSize),
              XNumberRow<L>("EditSelectionOffsetY", "Selection OffsetY", &L::SelectionOffsetY),
              XFlagRow<L>("CheckBoxSelectionAutoScale", "Selection Auto Scale", &L::SelectionAutoScale),
              XFlagRow<L>("CheckBoxSelectionTerrainCollide", "Selection Terrain Collide", &L::SelectionTerrainCollide),
              XNumberRow<L>("EditSelectionWidth", "Selection Width", &L::SelectionWidth),
              MotionColorRow("EditSelectionColorRed", "Selection Color.Red", 0),
              MotionColorRow("EditSelectionColorGreen", "Selection Color.Green", 1),
              MotionColorRow("EditSelectionColorBlue", "Selection Color.Blue", 2),
              MotionColorRow("EditSelectionColorAlpha", "Selection Color.Alpha", 3)});

  using C = TXDecalProperty;
  // The library names get buttons for adding and removing but none for editing, unlike the
  // Classification list of the String tab. The row is given a setter along with the field.
  SetTabRows("DecalProperty",
             {XFlagRow<C>("CheckBoxRandomDecal", "Random Decal", &C::RandomDecal),
              XTextRow<C>("EditDefaultDecalName", "Default Decal Name", &C::DefaultDecalName),
              XListRow<C>("ListBoxDecalLibraryNames", "Decal Library Names", &C::DecalLibraryNames,
                          &C::SetDecalLibraryNames, {"ButtonDecalLibraryNamesAdd", "ButtonDecalLibraryNamesRemove"}),
              XFlagRow<C>("CheckBoxDecalPropertyAutoDestroyDecal", "Auto Destroy Decal", &C::AutoDestroyDecal)});

  // What the edits show before the first binding.
  const struct
  {
    const char* Tab;
    // Full control names, with the axis suffix where the control came from AddMotionVectorRows.
    // They must match the rows made above.
    std::vector<const char*> Edits;
    // One text serves all edits of an entry, which is why SelectionProperty appears twice: size
    // and offset start at 0, width and the colour components at 1.
    const char* Text;
  } DesignTexts[] = {
      {"DirectionUpProperty",
       {"EditDefaultDirectionX", "EditDefaultDirectionY", "EditDefaultDirectionZ", "EditDefaultUpX", "EditDefaultUpY",
        "EditDefaultUpZ"},
       "0"},
      {"DispersitionProperty", {"EditDefaultDispersition", "EditMaxDispersition"}, "0"},
      {"OffsetProperty", {"EditOffsetX", "EditOffsetY", "EditOffsetZ"}, "0"},
      {"SelectionProperty", {"EditSelectionSize", "EditSelectionOffsetY"}, "0"},
      {"ScaleProperty", {"EditMinScaleFactor", "EditMaxScaleFactor", "EditDefaultScaleFactor"}, "1"},
      {"SelectionProperty",
       {"EditSelectionWidth", "EditSelectionColorRed", "EditSelectionColorGreen", "EditSelectionColorBlue",
        "EditSelectionColorAlpha"},
       "1"},
  };
  // Each tab named in the table must already have its rows, because neither FindTab nor Rows is
  // tested. No set is bound during construction, so Target answers null and these texts reach no
  // record. The first binding replaces them wherever the slot holds one.
  for (const auto& D : DesignTexts)
    for (const char* Edit : D.Edits)
      TXFrmTools::SetControlText(FindTab(D.Tab)->Rows->Control(Edit), D.Text);
}
