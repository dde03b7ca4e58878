// The collision tabs of the property editor: the collision mask (footprint, layers, tests, the mask
// grid through the collision mask window) and the collision mesh (bounding volume, states, inertia).
#include "editor/objects/properties_form.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "editor/objects/collision_mask_form.h"
#include "game/objects/collision_property.h"
#include "game/objects/properties.h"

namespace {

// Lays out the collision mask and collision mesh tabs as tables of rows bound to members of two
// property classes, and opens the window that edits the mask grid. The grid is not a row of the
// table: its button lends the mask to a modal window, which then tells whether anything was
// changed. Handing over, showing, asking for changes and taking back must happen in that order.
// The items here are shared by the two unit test options, the one for classification and the one
// for base name.
const std::vector<String> TestUnitItems = {"ctuoAlways", "ctuoNever", "ctuoAlwaysWithList", "ctuoNeverWithList"};

}  // namespace

void TFormProperties::CreateCollisionTabs()
{
  using K = TXCollisionMaskProperty;
  // Option sets are split into one check box per element: LayerOptions has three rows, for
  // cloTerrain, cloWater and cloSky, and Options has two, for coTest and coWrite. Rows of one set
  // name the same member and differ in the element, so a further element needs a row of its own to
  // be editable on this tab. The two unit lists work through a getter and a setter, and name the
  // buttons that add and remove their entries.
  SetTabRows(
      "CollisionMaskProperty",
      {XIntRow<K>("EditCollisionMaskPriority", "Priority", &K::Priority),
       XNumberRow<K>("EditCollisionMaskScaleFactor", "Scale Factor", &K::ScaleFactor),
       XIntRow<K>("EditCollisionMaskRotate", "Rotate", &K::Rotate),
       XMemberRow<K>("CheckBoxCollisionMaskTransformMaskOptionsTmoScale", "Transform Mask Options tmoScale",
                     &K::TransformMaskOptions, tmoScale),
       XMemberRow<K>("CheckBoxCollisionMaskTransformMaskOptionstmoRotate", "Transform Mask Options tmoRotate",
                     &K::TransformMaskOptions, tmoRotate),
       XMemberRow<K>("CheckBoxCollisionMaskTransformChildrenMaskOptionsTmoScale", "Transform ChildrenMaskOptions tmoScale",
                     &K::TransformChildrenMaskOptions, tmoScale),
       XMemberRow<K>("CheckBoxCollisionMaskTransformChildrenMaskOptionstmoRotate",
                     "Transform Children Mask Options tmoRotate", &K::TransformChildrenMaskOptions, tmoRotate),
       XMemberRow<K>("CheckBoxCollisionMaskLayerOptionsCloTerrain", "Layer Options cloTerrain", &K::LayerOptions, cloTerrain),
       XMemberRow<K>("CheckBoxCollisionMaskLayerOptionsCloWater", "Layer Options cloWater", &K::LayerOptions, cloWater),
       XMemberRow<K>("CheckBoxCollisionMaskLayerOptionsCloSky", "Layer Options cloSky", &K::LayerOptions, cloSky),
       XMemberRow<K>("CheckBoxCollisionMaskOptionsCoTest", "Options coTest", &K::Options, coTest),
       XMemberRow<K>("CheckBoxCollisionMaskOptionsCoWrite", "Options coWrite", &K::Options, coWrite),
       XMemberRow<K>("CheckBoxCollisionMaskChildrenOptionsCoTest", "Children Options coTest", &K::ChildrenOptions, coTest),
       XMemberRow<K>("CheckBoxCollisionMaskChildrenOptionsCoWrite", "Children Options coWrite", &K::ChildrenOptions, coWrite),
       XChoiceRow<K>("ComboBoxCollisionMaskTestTypeOption", "Test Type Option", &K::TestTypeOption,
                     {"cttoNone", "cttoPriority", "cttoClassificationUnit", "cttoBaseNameUnit"}),
       XChoiceRow<K>("ComboBoxCollisionMaskTestPriorityOption", "Test Priority Option", &K::TestPriorityOption,
                     {"ctpoNever", "ctpoAlways", "ctpoLess", "ctpoLequal", "ctpoEqual", "ctpoGequal", "ctpoGreater",
                      "ctpoNotEqual"}),
       XChoiceRow<K>("ComboBoxCollisionMaskTestClassificationUnitOption", "Test Classification Unit Option",
                     &K::TestClassificationUnitOption, TestUnitItems),
       XChoiceRow<K>("ComboBoxCollisionMaskTestBaseNameUnitOption", "Test Base Name Unit Option",
                     &K::TestBaseNameUnitOption, TestUnitItems),
       XListRow<K>("ListBoxCollisionMaskTestClassificationUnitList", "Test Classification Unit List",
                   &K::TestClassificationUnitList, &K::SetTestClassificationUnitList,
                   {"ButtonCollisionMaskTestClassificationUnitListAdd", "ButtonCollisionMaskTestClassificationUnitListRemove"}),
       XListRow<K>("ListBoxCollisionMaskTestBaseNameUnitList", "Test Base Name Unit List", &K::TestBaseNameUnitList,
                   &K::SetTestBaseNameUnitList,
                   {"ButtonCollisionMaskTestBaseNameUnitListAdd", "ButtonCollisionMaskTestBaseNameUnitListRemove"})});
  // The result is dereferenced without a test, so the tab has to be known by this name already;
  // the call above comes first for that reason.
  TXPropertyTab& Mask = *FindTab("CollisionMaskProperty");
  // The line number is taken once, after the rows are in place, and used for both the label and
  // the button. Reading rowCount again after adding the label would give the next line and put the
  // two on different lines.
  const int Line = Mask.Grid->rowCount();
  Mask.Grid->addWidget(new QLabel("Mask", Mask.Page), Line, 0);
  // The page is given as parent, so it owns the button, and the pointer kept in the form is for
  // access and not for deletion.
  ButtonCollisionMaskMask = new QPushButton("Edit Mask", Mask.Page);
  // The rows get their object names through the table; this button is made by hand, so its name is
  // set here. Qt can then find it by that name, as with findChild.
  ButtonCollisionMaskMask->setObjectName("ButtonCollisionMaskMask");
  Mask.Grid->addWidget(ButtonCollisionMaskMask, Line, 1);
  // The handler goes through Guarded like the other buttons of the property window, so a click
  // takes the same path whichever tab it comes from.
  connect(ButtonCollisionMaskMask, &QPushButton::clicked, this, Guarded([this] { ButtonCollisionMaskMaskClick(); }));

  using H = TXCollisionMeshProperty;
  // The custom box is spread over six number rows, minimum and maximum for X, Y and Z, while the
  // custom sphere takes one. This table does not tie them to the choices above: picking cbmSphere
  // or cbdGeometry here neither hides nor disables the box rows. Priority names the kind fkInteger
  // explicitly, unlike the Priority row of the mask tab, which leaves it to XIntRow. The collided
  // and uncollided state names are plain text rows, so a name is not compared here with the states
  // of the machine.
  SetTabRows(
      "CollisionMeshProperty",
      {XFlagRow<H>("CheckBoxDetection", "Detection", &H::Detection),
       XFlagRow<H>("CheckBoxRayCastIntersect", "RayCastIntersect", &H::RayCastIntersect),
       XIntRow<H>("EditPriority", "Priority", &H::Priority, fkInteger),
       XChoiceRow<H>("ComboBoxBoundingMode", "BoundingMode", &H::BoundingMode, {"cbmAABB", "cbmSphere"}),
       XChoiceRow<H>("ComboBoxBoundingData", "BoundingData", &H::BoundingData, {"cbdGeometry", "cbdCustom"}),
       XChoiceRow<H>("ComboBoxBoundingSpace", "BoundingSpace", &H::BoundingSpace, {"cbsProj", "cbsAbs"}),
       XNumberRow<H>("EditCustomBoundingAABBMinX", "CustomBoundingAABBMinX", &H::CustomBoundingAABBMinX),
       XNumberRow<H>("EditCustomBoundingAABBMinY", "CustomBoundingAABBMinY", &H::CustomBoundingAABBMinY),
       XNumberRow<H>("EditCustomBoundingAABBMinZ", "CustomBoundingAABBMinZ", &H::CustomBoundingAABBMinZ),
       XNumberRow<H>("EditCustomBoundingAABBMaxX", "CustomBoundingAABBMaxX", &H::CustomBoundingAABBMaxX),
       XNumberRow<H>("EditCustomBoundingAABBMaxY", "CustomBoundingAABBMaxY", &H::CustomBoundingAABBMaxY),
       XNumberRow<H>("EditCustomBoundingAABBMaxZ", "CustomBoundingAABBMaxZ", &H::CustomBoundingAABBMaxZ),
       XNumberRow<H>("EditCustomBoundingSphere", "CustomBoundingSphere", &H::CustomBoundingSphere),
       XTextRow<H>("EditCollidedStateName", "CollidedStateName", &H::CollidedStateName),
       XTextRow<H>("EditUncollidedStateName", "UncollidedStateName", &H::UncollidedStateName),
       XFlagRow<H>("CheckBoxUseCustAABBinSP", "UseCustAABBinSP", &H::UseCustAABBinSP),
       XFlagRow<H>("CheckBoxCollisionMeshUseCameraColl", "Use Camera Collision", &H::UseCameraCollision),
       XNumberRow<H>("EditUncollideDeltaRadius", "Uncollide Delta radius", &H::UncollideDelta, 0.05),
       XFlagRow<H>("CheckBoxCIEnabled", "CIEnabled", &H::CIEnabled),
       XFlagRow<H>("CheckBoxCIMovable", "CIMovable", &H::CIMovable),
       XNumberRow<H>("EditCIMass", "CIMass", &H::CIMass, 1.0),
       XNumberRow<H>("EditCIIntersectRadius", "CIIntersectRadius", &H::CIIntersectRadius, 0.08),
       XNumberRow<H>("EditCIMaxDistKoef", "CIMaxDistKoef", &H::CIMaxDistKoef, 1.5),
       XNumberRow<H>("EditCIDeltaStep", "CIDeltaStep", &H::CIDeltaStep, 0.01),
       XNumberRow<H>("EditCIRotationSpeed", "CIRotationSpeed", &H::CIRotationSpeed, 5.0),
       XNumberRow<H>("EditCIStuckAngle", "CIStuckAngle", &H::CIStuckAngle, 0.5),
       XNumberRow<H>("EditCIEpsilonAngle", "CIEpsilonAngle", &H::CIEpsilonAngle, 4.0),
       XNumberRow<H>("EditCIEpsilonShift", "CIEpsilonShift", &H::CIEpsilonShift, 0.01),
       XNumberRow<H>("EditCIEpsilonMove", "CIEpsilonMove", &H::CIEpsilonMove, 0.02),
       XNumberRow<H>("EditCIDistExtPointEpsilon", "CIDistExtPointEpsilon", &H::CIDistExtPointEpsilon, 0.003),
       XIntRow<H>("EditCIMaxCollideCounter", "CIMaxCollideCounter", &H::CIMaxCollideCounter, fkInteger, 4),
       XNumberRow<H>("EditCIAvoidPointMaxAngle", "CIAvoidPointMaxAngle", &H::CIAvoidPointMaxAngle, 45.0)});
}

void TFormProperties::ButtonCollisionMaskMaskClick()
{
  // The button can be clicked while no set is bound, and there is no mask to lend then.
  if (!FClassProperties)
    return;
  TFormCollisionMask* Window = GetFormCollisionMask();
  // The mask is handed over before the window is shown, because the later answer about changes
  // depends on the state the window received.
  Window->SetCollisionMask(FClassProperties->CollisionMaskProperty()->Mask());
  // The call returns once the window is closed, so the question about changes below sees the
  // finished edit.
  Window->ShowModal();
  // The window compares the mask before and after: a person who changed nothing leaves Modified.
  if (Window->Changed())
    SetModified();
  // Taken back last, after the window has been asked about changes. Left in place, the pointer
  // could outlive the set that the mask belongs to.
  Window->SetCollisionMask(nullptr);
}
