/*
 * Builds and runs an editor window for one level-of-detail actor, mostly from static tables that
 * pair a control name with a getter and a setter. CreateControls turns each table row into a
 * control, a handler that writes through Edit, and a filler that shows the actor's value. Binding
 * an actor runs the fillers; Edit writes to the bound actor and raises the changed flag, which
 * decides whether closing asks to save. The current variant row picks the levels listed, and both
 * rows together pick the level that the level fields write to.
 */
#include "editor/objects/edit_actor_form.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "editor/objects/animations_forms.h"
#include "editor/objects/player_window_kit.h"
#include "editor/shell/frm_tools.h"
#include "editor/shell/window_slot.h"
#include "editor/shell/window_table.h"
#include "editor/shell/window_values.h"
#include "forms/convert.h"
#include "forms/dialogs.h"
#include "rtl/string_list.h"
#include "rtl/format.h"
#include "qvrbase/core/base_classes.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/mesh/lod_actor.h"
#include "qvrbase/mesh/skeleton.h"
#include "qvrbase/scene/render_context_info.h"

namespace {

const char* const ActorFileFilter = "Plain text files (*.actor)|*.actor";
const char* const ActorFrameListFilter = "Transformation list files (*.tlf)|*.tlf";
// The position in this list is cast straight to TActorFrameInterpolation for a level, so the order
// must follow the enum and the count must match the At < 4 test in the combo box handler.
const char* const ActorInterpolationNames[] = {"afpNone", "afpLinear", "afpSkin", "afpLSkin"};

// A combo box of fixed names: position I stands for Values[I].
struct TActorChoice
{
  // Becomes the control's object name, and its text after the first eight characters ("ComboBox")
  // becomes the row caption, so the prefix must stay.
  const char* Name;
  std::vector<const char*> Items;
  // Runs parallel to Items and needs the same length: the handler checks the position against this
  // list only.
  std::vector<Integer> Values;
  Integer (*Get)(const TXLODActor& A);
  void (*Set)(TXLODActor& A, Integer AValue);
};

// Position and enum value may differ. In ComboBoxReference an actor holding aarTransform is found
// at position 2, so the filler selects row 2; picking row 1 writes aarNone.
const TActorChoice ActorChoices[] = {
    {"ComboBoxFrameInterpolation", {"afpNone", "afpLinear", "afpSkin", "afpLSkin"}, {0, 1, 2, 3},
     [](const TXLODActor& A) { return Integer(A.FrameInterpolation()); },
     [](TXLODActor& A, Integer V) { A.SetFrameInterpolation(TActorFrameInterpolation(V)); }},
    // aarSkeleton is not offered: an actor with it leaves the box as it was.
    {"ComboBoxReference", {"aarMorph", "aarNone", "aarTransform"}, {aarMorph, aarNone, aarTransform},
     [](const TXLODActor& A) { return Integer(A.Reference()); },
     [](TXLODActor& A, Integer V) { A.SetReference(TActorAnimationReference(V)); }},
    {"ComboBoxVisibilityCulling", {"vcInherited", "vcNone", "vcObjectBased", "vcHierarchical"}, {0, 1, 2, 3},
     [](const TXLODActor& A) { return Integer(A.VisibilityCulling()); },
     [](TXLODActor& A, Integer V) { A.SetVisibilityCulling(TQVRVisibilityCulling(V)); }},
    {"ComboBoxNormalsOrientation", {"mnoDefault", "mnoInvert"}, {0, 1},
     [](const TXLODActor& A) { return Integer(A.NormalsOrientation()); },
     [](TXLODActor& A, Integer V) { A.SetNormalsOrientation(TMeshNormalsOrientation(V)); }},
    {"ComboBoxObjectsSorting",
     {"osInherited", "osNone", "osRenderFarthestFirst", "osRenderBlendedLast", "osRenderNearestFirst"},
     {0, 1, 2, 3, 4},
     [](const TXLODActor& A) { return Integer(A.ObjectsSorting()); },
     [](TXLODActor& A, Integer V) { A.SetObjectsSorting(TQVRObjectsSorting(V)); }},
    // aamExternal is not offered either.
    {"ComboBoxAnimationMode",
     {"aamLoop", "aamPlayOnce", "aamNone", "aamBounceForward", "aamBounceBackward", "aamLoopBackward"},
     {aamLoop, aamPlayOnce, aamNone, aamBounceForward, aamBounceBackward, aamLoopBackward},
     [](const TXLODActor& A) { return Integer(A.AnimationMode()); },
     [](TXLODActor& A, Integer V) { A.SetAnimationMode(TActorAnimationMode(V)); }},
};

// One check box, standing either for a plain Boolean property or for one flag out of a set. Get
// and Set are bare function pointers, so the lambdas stored here must not capture anything.
struct TActorCheck
{
  const char* Name;
  const char* Caption;
  bool (*Get)(const TXLODActor& A);
  void (*Set)(TXLODActor& A, bool AOn);
};

// The flag is a template argument and not a parameter, because a lambda that captured it could not
// convert to the function pointers in TActorCheck.
template <TMeshAutoCentering Bit>
constexpr TActorCheck CenteringCheck(const char* AName, const char* ACaption)
{
  return {AName, ACaption, [](const TXLODActor& A) { return A.AutoCentering().Contains(Bit); },
          [](TXLODActor& A, bool AOn) {
            // The setter takes the whole set, so a copy is changed in one flag and written back;
            // the other centering flags keep their state.
            TMeshAutoCenterings S = A.AutoCentering();
            AOn ? S.Include(Bit) : S.Exclude(Bit);
            A.SetAutoCentering(S);
          }};
}

template <TQVRObjectStyle Bit>
constexpr TActorCheck StyleCheck(const char* AName, const char* ACaption)
{
  // Needs no copy of the set as the other two helpers do, since the actor has its own calls to
  // include and exclude one style.
  return {AName, ACaption, [](const TXLODActor& A) { return A.ObjectStyle().Contains(Bit); },
          [](TXLODActor& A, bool AOn) { AOn ? A.IncludeObjectStyle(Bit) : A.ExcludeObjectStyle(Bit); }};
}

template <TXActorOption Bit>
constexpr TActorCheck OptionCheck(const char* AName, const char* ACaption)
{
  return {AName, ACaption, [](const TXLODActor& A) { return A.Options().Contains(Bit); },
          [](TXLODActor& A, bool AOn) {
            // Same copy, change and write back as for centering: a fresh set holding only Bit
            // would drop the other options.
            TXActorOptions S = A.Options();
            AOn ? S.Include(Bit) : S.Exclude(Bit);
            A.SetOptions(S);
          }};
}

// Table order is the order of the check boxes in the Options group. A new row is enough to add a
// switch; the handler and the filler come from the loop in CreateControls.
const TActorCheck ActorChecks[] = {
    CenteringCheck<macCenterX>("CheckBoxAutoCenteringMacCenterX", "macCenterX"),
    CenteringCheck<macCenterY>("CheckBoxAutoCenteringMacCenterY", "macCenterY"),
    CenteringCheck<macCenterZ>("CheckBoxAutoCenteringMacCenterZ", "macCenterZ"),
    CenteringCheck<macUseBarycenter>("CheckBoxAutoCenteringMacUseBarycenter", "macUseBarycenter"),
    {"CheckBoxShowAxes", "ShowAxes", [](const TXLODActor& A) { return A.ShowAxes(); },
     [](TXLODActor& A, bool AOn) { A.SetShowAxes(AOn); }},
    {"CheckBoxVisible", "Visible", [](const TXLODActor& A) { return A.Visible(); },
     [](TXLODActor& A, bool AOn) { A.SetVisible(AOn); }},
    OptionCheck<aoRenderOptimize>("CheckBoxOptionsAoRenderOptimize", "aoRenderOptimize"),
    OptionCheck<aoNone>("CheckBoxOptionsAoNone", "aoNone"),
    {"CheckBoxUseMeshMaterials", "UseMeshMaterials", [](const TXLODActor& A) { return A.UseMeshMaterials(); },
     [](TXLODActor& A, bool AOn) { A.SetUseMeshMaterials(AOn); }},
    {"CheckBoxIgnoreMissingTextures", "IgnoreMissingTextures",
     [](const TXLODActor& A) { return A.IgnoreMissingTextures(); },
     [](TXLODActor& A, bool AOn) { A.SetIgnoreMissingTextures(AOn); }},
    StyleCheck<osDirectDraw>("CheckBoxObjectStyleOsDirectDraw", "osDirectDraw"),
    StyleCheck<osDoesTemperWithColorsOrFaceWinding>("CheckBoxObjectStyleOsDoesTemperWithColorsOrFaceWinding",
                                                     "osDoesTemperWithColorsOrFaceWinding"),
    StyleCheck<osIgnoreDepthBuffer>("CheckBoxObjectStyleOsIgnoreDepthBuffer", "osIgnoreDepthBuffer"),
    StyleCheck<osNoVisibilityCulling>("CheckBoxObjectStyleOsNoVisibilityCulling", "osNoVisibilityCulling"),
    {"CheckBoxRenderOptimizeOptionsBaroCompileFrameOnRequest", "baroCompileFrameOnRequest",
     [](const TXLODActor& A) { return A.RenderOptimizeOptions().Contains(baroCompileFrameOnRequest); },
     [](TXLODActor& A, bool AOn) {
       TXBaseActorRenderOptimizeOptions S = A.RenderOptimizeOptions();
       AOn ? S.Include(baroCompileFrameOnRequest) : S.Exclude(baroCompileFrameOnRequest);
       A.SetRenderOptimizeOptions(S);
     }},
};

// An edit box of a number or a text: shown as Get gives it, written through Set with the text.
struct TActorEdit
{
  const char* Name;
  const char* Caption;
  String (*Get)(TXLODActor& A);
  // Gets the edit box and not a parsed value, so each row chooses how to read the text and which
  // default to pass.
  void (*Set)(TXLODActor& A, const QLineEdit* AEdit);
};

Single ActorFloat(const QLineEdit* AEdit, Single ADefault) { return TXFrmTools::GetEditFloat(AEdit, ADefault); }
Integer ActorInt(const QLineEdit* AEdit) { return TXFrmTools::GetEditInt(AEdit, 0); }

// Set runs on every text change, not when the box is left: typing 12 into EditTag writes 1 and
// then 12. Setters therefore have to cope with half-typed values.
const TActorEdit ActorEdits[] = {
    {"EditMaxDistance", "DistanceMax", [](TXLODActor& A) { return SingleToStr(A.DistanceMax()); },
     [](TXLODActor& A, const QLineEdit* E) { A.SetDistanceMax(ActorFloat(E, 50)); }},
    {"EditRollAngle", "RollAngle", [](TXLODActor& A) { return SingleToStr(A.RollAngle()); },
     [](TXLODActor& A, const QLineEdit* E) { A.SetRollAngle(ActorFloat(E, 0)); }},
    {"EditPitchAngle", "PitchAngle", [](TXLODActor& A) { return SingleToStr(A.PitchAngle()); },
     [](TXLODActor& A, const QLineEdit* E) { A.SetPitchAngle(ActorFloat(E, 0)); }},
    {"EditTurnAngle", "TurnAngle", [](TXLODActor& A) { return SingleToStr(A.TurnAngle()); },
     [](TXLODActor& A, const QLineEdit* E) { A.SetTurnAngle(ActorFloat(E, 0)); }},
    {"EditTag", "Tag", [](TXLODActor& A) { return IntToStr(A.TagValue()); },
     [](TXLODActor& A, const QLineEdit* E) { A.SetTagValue(ActorInt(E)); }},
    {"EditTagFloat", "TagFloat", [](TXLODActor& A) { return SingleToStr(A.TagFloat); },
     [](TXLODActor& A, const QLineEdit* E) { A.TagFloat = ActorFloat(E, 0); }},
    // The clamping setters; the edit keeps what was typed.
    {"EditCurrentFrame", "CurrentFrame", [](TXLODActor& A) { return IntToStr(A.CurrentFrame()); },
     [](TXLODActor& A, const QLineEdit* E) { A.SetCurrentFrame(ActorInt(E)); }},
    {"EditCurrentFrameDelta", "CurrentFrameDelta", [](TXLODActor& A) { return SingleToStr(A.CurrentFrameDelta()); },
     [](TXLODActor& A, const QLineEdit* E) { A.SetCurrentFrameDelta(ActorFloat(E, 0)); }},
    {"EditStartFrame", "StartFrame", [](TXLODActor& A) { return IntToStr(A.StartFrame()); },
     [](TXLODActor& A, const QLineEdit* E) { A.SetStartFrame(ActorInt(E)); }},
    {"EditEndFrame", "EndFrame", [](TXLODActor& A) { return IntToStr(A.EndFrame()); },
     [](TXLODActor& A, const QLineEdit* E) { A.SetEndFrame(ActorInt(E)); }},
    // The interval as loaded and saved: proxies scale the actor's own from it.
    {"EditInterval", "Interval", [](TXLODActor& A) { return IntToStr(A.OrignInterval()); },
     [](TXLODActor& A, const QLineEdit* E) {
       // Both values get the same number, because Get above shows OrignInterval and not the
       // interval in use.
       A.SetInterval(ActorInt(E));
       A.SetOrignInterval(ActorInt(E));
     }},
    {"EditMaterialName", "MaterialName", [](TXLODActor& A) { return A.GetMaterialName(); },
     [](TXLODActor& A, const QLineEdit* E) { A.SetMaterialName(QStringToAnsi(E->text())); }},
    {"EditMaterialIndex", "MaterialIndex", [](TXLODActor& A) { return IntToStr(A.MaterialIndex()); },
     [](TXLODActor& A, const QLineEdit* E) { A.SetMaterialIndex(ActorInt(E)); }},
    {"EditLODIndex", "LODIndex", [](TXLODActor& A) { return IntToStr(A.LODIndex()); },
     [](TXLODActor& A, const QLineEdit* E) { A.SetLODIndex(ActorInt(E)); }},
    {"EditActorIndex", "ActorIndex", [](TXLODActor& A) { return IntToStr(A.ActorIndex()); },
     [](TXLODActor& A, const QLineEdit* E) { A.SetActorIndex(ActorInt(E)); }},
    // Names the animation list; nothing is loaded.
    {"EditAnimationsLoadFromFile", "Animations", [](TXLODActor& A) { return A.Animations() ? A.Animations()->FileName() : String(); },
     [](TXLODActor& A, const QLineEdit* E) {
       // An actor may have no animation list; Get then shows an empty text and the typed name goes
       // nowhere.
       if (A.Animations())
         A.Animations()->SetFileName(QStringToAnsi(E->text()));
     }},
};

// Index order is shared with ActorVector, VectorEdits in CreateControls and Edits in FillVectors.
// Change all four together, or a button will edit a different vector from the one shown beside it.
const char* const ActorVectorNames[] = {"Direction", "Up", "Positoin", "Scale"};

// AIndex must be 0 to 3 and is not checked. The result points into the actor, so writing through
// it changes the actor directly.
TQVRCoordinates* ActorVector(TXLODActor& A, Integer AIndex)
{
  TQVRCoordinates* const Vectors[] = {A.Direction(), A.Up(), A.Position(), A.Scale()};
  return Vectors[AIndex];
}

// For display only: the boxes showing this text are read-only and nothing parses it back, so the
// spacing can change freely.
String ActorVectorText(const TQVRCoordinates& C)
{
  return SingleToStr(C.X()) + "    " + SingleToStr(C.Y()) + "    " + SingleToStr(C.Z());
}

// A description file read into a scratch actor first: one that does not read raises its
// reader's error before the bound actor is touched. A missing file is passed over: the actor's
// loader reads only existing files.
void ActorCheckDescription(const TXLODActor& AActor, const String& AFileName)
{
  if (!FileStreamExists(AFileName))
    return;
  // Lives on the stack, so it is destroyed on return and also when LoadFromFile raises.
  TXLODActor Scratch(nullptr);
  // Has to be set before loading, so that the trial read works from the same mesh library as the
  // bound actor.
  Scratch.MeshObjectsLibrary = AActor.MeshObjectsLibrary;
  Scratch.LoadFromFile(AFileName);
}

// The frame list's reader takes anything: a person's file is read strictly first (a missing one is
// passed over, as the actor's loader does).
void ActorCheckFrameList(const String& AFileName)
{
  // Stays null for a missing file, which the next test turns into a plain return without an error.
  const std::unique_ptr<TStream> Stream =
      FileStreamExists(AFileName) ? CreateFileStream(AFileName, fmOpenRead | fmShareDenyNone) : nullptr;
  if (!Stream)
    return;
  TStringList Lines;
  Lines.LoadFromStream(Stream.get());
  try {
    TSkeletonFrame::CheckPoseLines(Lines);
  } catch (const EConvertError& E) {
    // The conversion error is turned into a read error that starts with the file name, so the
    // message says which file was rejected as well as what was wrong in it.
    throw EReadError(AFileName + ": not a transformation frame list (" + E.Message() + ")");
  }
}

}  // namespace

TFormEditActor* GetFormEditActor()
{
  return GetSlotWindow<TFormEditActor>();
}

void FreeFormEditActor()
{
  FreeSlotWindow<TFormEditActor>();
}

TFormEditActor::TFormEditActor(QWidget* AParent) : TForm(AParent)
{
  setObjectName("FormEditActor");
  setWindowTitle("FormEditActor");
  CreateControls();
}

TFormEditActor::~TFormEditActor() = default;

// Runs once, from the constructor, before any actor is bound. It lays out three columns
// (placement, options, variants), connects the handlers and collects the fillers that Fill runs
// later. The handlers and fillers keep pointers to table rows, which is sound because the tables
// are static and outlive the window.
void TFormEditActor::CreateControls()
{
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(2, 2, 2, 2);
  auto* Menu = new QMenuBar(this);
  Menu->setObjectName("MainMenuFrmEditActor");
  QMenu* File = Menu->addMenu("File");
  MainMenuFrmEditActorOpen =
      AddWindowCommand(File, "MainMenuFrmEditActorOpen", "Open", [this] { MainMenuFrmEditActorOpenClick(); });
  MainMenuFrmEditActorSaveAs =
      AddWindowCommand(File, "MainMenuFrmEditActorSaveAs", "Save as...", [this] { MainMenuFrmEditActorSaveAsClick(); });
  Layout->setMenuBar(Menu);
  auto* Columns = new QHBoxLayout;
  Layout->addLayout(Columns);

  // Placement, numbers and the animation files.
  auto* Placement = new QGroupBox("Placement", this);
  auto* Form = new QFormLayout(Placement);
  Columns->addWidget(Placement);
  // Addresses of the members, so that the loop can store each new box in its own member; the order
  // is that of ActorVectorNames.
  QLineEdit** const VectorEdits[] = {&EditDirection, &EditUp, &EditPosition, &EditScale};
  for (Integer V = 0; V < 4; ++V) {
    auto* Row = new QHBoxLayout;
    // Index 2 is named and captioned "Position" instead of the table text, so the four boxes are
    // called EditDirection, EditUp, EditPosition and EditScale.
    auto* Display = NamedControl(new QLineEdit(Placement), ("Edit" + String(V == 2 ? "Position" : ActorVectorNames[V])).c_str());
    Display->setReadOnly(true);
    Display->setMinimumWidth(150);
    *VectorEdits[V] = Display;
    // Uses the table text for every index, so the button for index 2 is called
    // SpeedButtonPositoinEdit. Code that finds it by name needs exactly that spelling.
    auto* Button = NamedControl(new QToolButton(Placement), ("SpeedButton" + String(ActorVectorNames[V]) + "Edit").c_str());
    Button->setText("...");
    // V is captured by value: the loop variable is gone by the time the button is clicked.
    connect(Button, &QToolButton::clicked, this, Guarded([this, V] { EditVector(V); }));
    Row->addWidget(Display);
    Row->addWidget(Button);
    Form->addRow(V == 2 ? "Position" : ActorVectorNames[V], Row);
  }
  for (const TActorEdit& F : ActorEdits) {
    auto* Box = NamedControl(new QLineEdit(Placement), F.Name);
    Form->addRow(F.Caption, Box);
    // Keeps the box for the actor's own DistanceMax in a member. EditDistanceMax, with the words
    // the other way round, belongs to the selected level.
    if (String(F.Name) == "EditMaxDistance")
      EditMaxDistance = Box;
    // The address of the table row itself, not of a loop copy, because F is a reference into
    // ActorEdits.
    const TActorEdit* Field = &F;
    connect(Box, &QLineEdit::textChanged, this, Guarded([this, Field, Box] {
              Edit([Field, Box](TXLODActor& A) { Field->Set(A, Box); });
            }));
    // Dereferences FActor without a test. That holds because Fill is the only caller and
    // SetClassLODActor runs it only after ruling out nullptr.
    FFillers.push_back([this, Field, Box] { TXFrmTools::SetControlText(Box, Field->Get(*FActor.Get())); });
  }
  // The material index shows the name it selected (which the name's own handler writes again).
  auto* MaterialIndex = findChild<QLineEdit*>("EditMaterialIndex");
  auto* MaterialName = findChild<QLineEdit*>("EditMaterialName");
  // Must be connected after the loop. Slots run in the order of connection, so the table's handler
  // has already written the new index when this one asks the actor for the material name; the
  // other way round it would show the previous name.
  connect(MaterialIndex, &QLineEdit::textChanged, this, [this, MaterialName] {
    if (FActor)
      MaterialName->setText(AnsiToQString(FActor->GetMaterialName()));
  });
  QPushButton* AnimationsEdit = AddWindowButton(Placement, "ButtonAnimationsLoadFromFileEdit", "Edit",
                                                [this] { ButtonAnimationsLoadFromFileEditClick(); });
  Form->addRow("Animations list", AnimationsEdit);
  auto* FramesRow = new QHBoxLayout;
  // Kept out of ActorEdits because the list is changed by loading a file through the button, not
  // by writing a text. Fill and the button's handler set what it shows.
  EditTransformationFrameList = NamedControl(new QLineEdit(Placement), "EditTransformationFrameList");
  FramesRow->addWidget(EditTransformationFrameList);
  FramesRow->addWidget(AddWindowButton(Placement, "ButtonTransformationFrameList", "Edit",
                                       [this] { ButtonTransformationFrameListClick(); }));
  Form->addRow("TransformationFrameList", FramesRow);

  // Choices and switches.
  auto* Options = new QGroupBox("Options", this);
  auto* OptionsLayout = new QFormLayout(Options);
  Columns->addWidget(Options);
  for (const TActorChoice& C : ActorChoices) {
    auto* Box = NamedControl(new QComboBox(Options), C.Name);
    // The items go in before the handler is connected: adding the first item to an empty combo box
    // selects it and emits currentIndexChanged.
    for (const char* Item : C.Items)
      Box->addItem(Item);
    // Drops the "ComboBox" prefix, so ComboBoxReference gets the caption "Reference".
    OptionsLayout->addRow(String(C.Name).substr(8).c_str(), Box);
    const TActorChoice* Choice = &C;
    connect(Box, &QComboBox::currentIndexChanged, this, Guarded([this, Choice, Box] {
              Edit([Choice, Box](TXLODActor& A) {
                const int At = Box->currentIndex();
                // The index is -1 when nothing is selected; such a position writes no value.
                if (At >= 0 && At < int(Choice->Values.size()))
                  Choice->Set(A, Choice->Values[size_t(At)]);
              });
            }));
    FFillers.push_back([this, Choice, Box] {
      const Integer Value = Choice->Get(*FActor.Get());
      // Searches by value because positions are not enum values in every table row. Without a
      // match the box is not touched and still shows its earlier choice.
      for (size_t I = 0; I < Choice->Values.size(); ++I)
        if (Choice->Values[I] == Value)
          TXFrmTools::SetControlInt(Box, Integer(I));
    });
  }
  for (const TActorCheck& C : ActorChecks) {
    auto* Box = NamedControl(new QCheckBox(C.Caption, Options), C.Name);
    OptionsLayout->addRow(Box);
    const TActorCheck* Check = &C;
    // Uses clicked because setting a check box from code does not emit it, so filling the box
    // cannot be taken for an edit.
    connect(Box, &QCheckBox::clicked, this, Guarded([this, Check, Box] {
              Edit([Check, Box](TXLODActor& A) { Check->Set(A, Box->isChecked()); });
            }));
    FFillers.push_back([this, Check, Box] { TXFrmTools::SetControlBool(Box, Check->Get(*FActor.Get())); });
  }

  // Variants and their levels.
  auto* Variants = new QGroupBox("ActorList", this);
  auto* VariantsLayout = new QGridLayout(Variants);
  Columns->addWidget(Variants);
  ListBoxActorList = NamedControl(new QListWidget(Variants), "ListBoxActorList");
  connect(ListBoxActorList, &QListWidget::itemClicked, this, Guarded([this] { ListBoxActorListClick(); }));
  VariantsLayout->addWidget(ListBoxActorList, 0, 0, 1, 3);
  ButtonActorListAdd = AddWindowButton(Variants, "ButtonActorListAdd", "Add", [this] { ButtonActorListAddClick(); });
  ButtonEditActorName = AddWindowButton(Variants, "ButtonEditActorName", "Edit", [this] { ButtonEditActorNameClick(); });
  ButtonActorListRemove =
      AddWindowButton(Variants, "ButtonActorListRemove", "Remove", [this] { ButtonActorListRemoveClick(); });
  VariantsLayout->addWidget(ButtonActorListAdd, 1, 0);
  VariantsLayout->addWidget(ButtonEditActorName, 1, 1);
  VariantsLayout->addWidget(ButtonActorListRemove, 1, 2);
  LabelLODList = NamedControl(new QLabel("LODList", Variants), "LabelLODList");
  VariantsLayout->addWidget(LabelLODList, 2, 0, 1, 3);
  ListBoxLODList = NamedControl(new QListWidget(Variants), "ListBoxLODList");
  connect(ListBoxLODList, &QListWidget::itemClicked, this, Guarded([this] { ListBoxLODListClick(); }));
  VariantsLayout->addWidget(ListBoxLODList, 3, 0, 1, 3);
  ButtonLODListAdd = AddWindowButton(Variants, "ButtonLODListAdd", "Add", [this] { ButtonLODListAddClick(); });
  ButtonLODListRemove = AddWindowButton(Variants, "ButtonLODListRemove", "Remove", [this] { ButtonLODListRemoveClick(); });
  VariantsLayout->addWidget(ButtonLODListAdd, 4, 0);
  VariantsLayout->addWidget(ButtonLODListRemove, 4, 2);
  LabelLODFrameInterpolation = NamedControl(new QLabel("FrameInterpolation", Variants), "LabelLODFrameInterpolation");
  ComboBoxLODFrameInterpolation = NamedControl(new QComboBox(Variants), "ComboBoxLODFrameInterpolation");
  for (const char* Name : ActorInterpolationNames)
    ComboBoxLODFrameInterpolation->addItem(Name);
  LabelDistanceMin = NamedControl(new QLabel("DistanceMin", Variants), "LabelDistanceMin");
  LabelDistanceMax = NamedControl(new QLabel("DistanceMax", Variants), "LabelDistanceMax");
  EditDistanceMin = NamedControl(new QLineEdit(Variants), "EditDistanceMin");
  EditDistanceMax = NamedControl(new QLineEdit(Variants), "EditDistanceMax");
  EditScaleFrames = NamedControl(new QLineEdit(Variants), "EditScaleFrames");
  VariantsLayout->addWidget(LabelLODFrameInterpolation, 5, 0);
  VariantsLayout->addWidget(ComboBoxLODFrameInterpolation, 5, 1, 1, 2);
  VariantsLayout->addWidget(LabelDistanceMin, 6, 0);
  VariantsLayout->addWidget(EditDistanceMin, 6, 1, 1, 2);
  VariantsLayout->addWidget(LabelDistanceMax, 7, 0);
  VariantsLayout->addWidget(EditDistanceMax, 7, 1, 1, 2);
  VariantsLayout->addWidget(new QLabel("ScaleFrames", Variants), 8, 0);
  VariantsLayout->addWidget(EditScaleFrames, 8, 1, 1, 2);
  // Row 9 holds no control and takes up spare height, which keeps the level fields together below
  // the lists.
  VariantsLayout->setRowStretch(9, 1);
  // The level fields write only into a valid variant and level.
  const auto LevelEdit = [this](QLineEdit* AEdit, std::function<void(TXLODActorItem&)> AWrite) {
    // The level is looked up at each change and never stored, as it may have been deleted or
    // another one selected since. Without a valid level Edit is not called, so the changed flag
    // stays as it was.
    connect(AEdit, &QLineEdit::textChanged, this, Guarded([this, AWrite] {
              if (TXLODActorItem* Level = SelectedLevel())
                Edit([&](TXLODActor&) { AWrite(*Level); });
            }));
  };
  // The three boxes pass different defaults: 0 for both distances, but 1 for ScaleFrames.
  LevelEdit(EditDistanceMin, [this](TXLODActorItem& L) { L.SetDistanceMin(TXFrmTools::GetEditFloat(EditDistanceMin, 0)); });
  LevelEdit(EditDistanceMax, [this](TXLODActorItem& L) { L.SetDistanceMax(TXFrmTools::GetEditFloat(EditDistanceMax, 0)); });
  LevelEdit(EditScaleFrames, [this](TXLODActorItem& L) { L.ScaleFrames = TXFrmTools::GetEditInt(EditScaleFrames, 1); });
  connect(ComboBoxLODFrameInterpolation, &QComboBox::currentIndexChanged, this, Guarded([this] {
            // Any other position writes nothing, but counts as an edit.
            Edit([this](TXLODActor&) {
              const int At = ComboBoxLODFrameInterpolation->currentIndex();
              if (TXLODActorItem* Level = SelectedLevel(); Level && At >= 0 && At < 4)
                Level->FrameInterpolation = TActorFrameInterpolation(At);
            });
          }));
  // Starting state with no variant selected: only the variant list and its Add button are usable.
  // A click on a variant enables the level list, and a click on a level enables the fields.
  ListBoxActorList->setEnabled(true);
  ButtonEditActorName->setEnabled(false);
  ButtonActorListRemove->setEnabled(false);
  LabelLODList->setEnabled(false);
  ListBoxLODList->setEnabled(false);
  ButtonLODListAdd->setEnabled(false);
  EnableLODFields(false);
}

// The common way for the table and level controls to change the actor. It does nothing while no
// actor is bound, and raises the flag after the write, so a write that raises an error does not
// set it. The flag is set even if the new value equals the old one.
void TFormEditActor::Edit(const std::function<void(TXLODActor&)>& AWrite)
{
  if (!FActor)
    return;
  AWrite(*FActor.Get());
  FChanged = true;
}

// Also used to refresh the window after a file was opened, with the actor that is already bound.
// FileName is not touched, so a caller that sets it beforehand keeps it; with nullptr the changed
// flag stays as it is too.
void TFormEditActor::SetClassLODActor(TXLODActor* AActor)
{
  FActor.Set(AActor);
  if (!AActor)
    return;
  FChanged = false;
  Fill();
}

// Needs a bound actor. Variants are listed in index order, because the other methods use the list
// row directly as the variant index. Nothing is selected afterwards, so the level part goes back
// to its starting state.
void TFormEditActor::Fill()
{
  FillVectors();
  for (const std::function<void()>& Filler : FFillers)
    Filler();
  TXFrmTools::SetControlText(EditTransformationFrameList, FActor->FileNameTransformationFrameList());
  {
    const QSignalBlocker Blocker(ListBoxActorList);
    ListBoxActorList->clear();
    for (Integer I = 0; I < FActor->ActorCount(); ++I)
      ListBoxActorList->addItem(AnsiToQString(FActor->GetActor(I)->Name));
  }
  ButtonEditActorName->setEnabled(false);
  ButtonActorListRemove->setEnabled(false);
  LabelLODList->setEnabled(false);
  ListBoxLODList->setEnabled(false);
  ListBoxLODList->clear();
  ButtonLODListAdd->setEnabled(false);
  ClearLODFields();
}

// Needs a bound actor. Edits follows the index order of ActorVector.
void TFormEditActor::FillVectors()
{
  QLineEdit* const Edits[] = {EditDirection, EditUp, EditPosition, EditScale};
  for (Integer V = 0; V < 4; ++V)
    TXFrmTools::SetControlText(Edits[V], ActorVectorText(*ActorVector(*FActor.Get(), V)));
}

// Edits a copy of the vector in a dialog and writes the three coordinates back only when it is
// accepted, so cancelling leaves both the actor and the changed flag alone.
void TFormEditActor::EditVector(Integer AIndex)
{
  if (!FActor)
    return;
  TQVRCoordinates* C = ActorVector(*FActor.Get(), AIndex);
  TVector3f Value{C->X(), C->Y(), C->Z()};
  // FActor is tested again because the binding may have been dropped while the dialog was open; C
  // points into that actor and must not be used then.
  if (!EditVectorValue(Value) || !FActor)
    return;
  C->SetCoordinate(0, Value.X);
  C->SetCoordinate(1, Value.Y);
  C->SetCoordinate(2, Value.Z);
  // Reads all four vectors again, so the boxes show what the actor holds now and not just the
  // values that were entered.
  FillVectors();
  FChanged = true;
}

// Takes the list rows as indexes, and is asked anew for each use. A row of -1, meaning no
// selection, has to fail the validity test for the result to be nullptr.
TXLODActorItem* TFormEditActor::SelectedLevel() const
{
  const Integer Variant = ListBoxActorList->currentRow(), Level = ListBoxLODList->currentRow();
  return FActor && FActor->IsValidActorLOD(Variant, Level) ? FActor->GetLODActorItem(Variant, Level) : nullptr;
}

// Covers the level's Remove button as well, since it needs a selected level just as the fields do.
// Add is left out: it needs only a variant.
void TFormEditActor::EnableLODFields(bool AOn)
{
  for (QWidget* W : std::initializer_list<QWidget*>{LabelLODFrameInterpolation, ComboBoxLODFrameInterpolation,
                                                    LabelDistanceMin, LabelDistanceMax, EditDistanceMin,
                                                    EditDistanceMax, EditScaleFrames, ButtonLODListRemove})
    W->setEnabled(AOn);
}

void TFormEditActor::ClearLODFields()
{
  // Index -1 leaves the combo box without a selection, so no interpolation is shown while there is
  // no level.
  TXFrmTools::SetControlInt(ComboBoxLODFrameInterpolation, -1);
  for (QLineEdit* E : {EditDistanceMin, EditDistanceMax, EditScaleFrames})
    TXFrmTools::SetControlText(E, String());
  EnableLODFields(false);
}

// Rebuilds the list for the current variant and leaves no level selected. Callers run it before
// ClearLODFields, so SelectedLevel finds nothing to write to while the fields are emptied.
void TFormEditActor::FillLODList()
{
  ListBoxLODList->clear();
  const Integer Variant = ListBoxActorList->currentRow();
  if (FActor && FActor->IsValidActor(Variant))
    for (Integer L = 0; L < FActor->GetActor(Variant)->Count(); ++L)
      ListBoxLODList->addItem(QString::number(L));
  ListBoxLODList->setCurrentRow(-1);
  ButtonLODListAdd->setEnabled(true);
}

void TFormEditActor::ButtonActorListAddClick()
{
  if (!FActor)
    return;
  String Name;
  // FActor is tested again after the prompt, because the actor may have been unbound while it was
  // open.
  if (AskWindowText("Input Box", "Prompt", "Default String", Name) && FActor) {
    // The variant and its row are added together, which keeps row numbers and variant indexes in
    // step. The new row is not selected.
    FActor->AddActor()->Name = Name;
    ListBoxActorList->addItem(AnsiToQString(Name));
  }
  // A cancelled box counts as an edit too.
  FChanged = FActor ? true : FChanged;
}

void TFormEditActor::ButtonEditActorNameClick()
{
  const Integer Variant = ListBoxActorList->currentRow();
  if (!FActor || !FActor->IsValidActor(Variant))
    return;
  String Name;
  // Offers the present row text as the default. The same tests as above are repeated after the
  // prompt, since the actor or the variant may be gone by then.
  if (!AskWindowText("Input Box", "Prompt", QStringToAnsi(ListBoxActorList->item(Variant)->text()), Name) ||
      !FActor || !FActor->IsValidActor(Variant))
    return;
  FActor->GetActor(Variant)->Name = Name;
  ListBoxActorList->item(Variant)->setText(AnsiToQString(Name));
  FChanged = true;
}

void TFormEditActor::ButtonActorListRemoveClick()
{
  const Integer Variant = ListBoxActorList->currentRow();
  if (!FActor || !FActor->IsValidActor(Variant))
    return;
  FActor->DeleteActor(Variant);
  {
    const QSignalBlocker Blocker(ListBoxActorList);
    // takeItem hands the row over to the caller, so it has to be deleted here.
    delete ListBoxActorList->takeItem(Variant);
    // Qt may move the current row to a neighbour after a removal. Clearing it makes the next
    // action start from a click, so a second Remove cannot hit a variant nobody chose.
    ListBoxActorList->setCurrentRow(-1);
  }
  ButtonEditActorName->setEnabled(false);
  ButtonActorListRemove->setEnabled(false);
  ClearLODFields();
  LabelLODList->setEnabled(false);
  ListBoxLODList->setEnabled(false);
  ListBoxLODList->clear();
  ButtonLODListAdd->setEnabled(false);
  FChanged = true;
}

// Opens the level part for the clicked variant. No level is chosen yet, so the level fields end up
// empty and disabled, even if a level of another variant was being edited.
void TFormEditActor::ListBoxActorListClick()
{
  if (!FActor || !FActor->IsValidActor(ListBoxActorList->currentRow()))
    return;
  ButtonEditActorName->setEnabled(true);
  ButtonActorListRemove->setEnabled(true);
  LabelLODList->setEnabled(true);
  ListBoxLODList->setEnabled(true);
  FillLODList();
  ClearLODFields();
}

void TFormEditActor::ButtonLODListAddClick()
{
  const Integer Variant = ListBoxActorList->currentRow();
  if (!FActor || !FActor->IsValidActor(Variant))
    return;
  TXLODActorItem* Level = FActor->GetActor(Variant)->AddLODItem();
  // The label comes from the new level itself, in the same plain index form that FillLODList uses.
  ListBoxLODList->addItem(QString::number(Level->Index()));
  FChanged = true;
}

// Shows the values of the clicked level. The fields are enabled here and stay so until the
// selection is dropped by ClearLODFields.
void TFormEditActor::ListBoxLODListClick()
{
  TXLODActorItem* Level = SelectedLevel();
  if (!Level)
    return;
  EnableLODFields(true);
  TXFrmTools::SetControlText(EditDistanceMin, SingleToStr(Level->DistanceMin()));
  TXFrmTools::SetControlText(EditDistanceMax, SingleToStr(Level->DistanceMax()));
  TXFrmTools::SetControlInt(EditScaleFrames, Level->ScaleFrames);
  // The enum value serves as the combo box position, the reverse of the cast in the combo box
  // handler.
  TXFrmTools::SetControlInt(ComboBoxLODFrameInterpolation, Level->FrameInterpolation);
}

void TFormEditActor::ButtonLODListRemoveClick()
{
  const Integer Variant = ListBoxActorList->currentRow(), Level = ListBoxLODList->currentRow();
  if (!FActor || !FActor->IsValidActorLOD(Variant, Level))
    return;
  FActor->DeleteLODItem(Variant, Level);
  // Refills instead of taking out one row, because the labels are indexes: removing row 1 from 0,
  // 1, 2 would leave 0, 2, while refilling gives 0, 1.
  FillLODList();
  ClearLODFields();
  FChanged = true;
}

void TFormEditActor::ButtonAnimationsLoadFromFileEditClick()
{
  if (!FActor || !FActor->Animations())
    return;
  TFrmAnimations* Animations = GetFrmAnimations();
  // The list is handed over before the window is shown, so it opens on this actor's animations.
  Animations->SetAnimations(FActor->Animations());
  ShowToolWindow(*Animations);
}

void TFormEditActor::ButtonTransformationFrameListClick()
{
  String Name;
  // Why: the name goes into the actor's description, where a name outside the program folder would
  // be refused when the description is read again.
  if (!FActor || !ChooseProgramFile(TPlatformUIHooks::fdkOpen, "Transformation frame list",
                                    FActor->FileNameTransformationFrameList(), ActorFrameListFilter, "tlf", Name))
    return;
  // Comes before the load: if the file does not pass, the error leaves this method with the actor,
  // the box and the changed flag as they were.
  ActorCheckFrameList(Name);
  FActor->LoadTransformationFramesFile(Name);
  // Shows the name as the actor reports it after loading, not the one returned by the dialog.
  TXFrmTools::SetControlText(EditTransformationFrameList, FActor->FileNameTransformationFrameList());
  FChanged = true;
}

void TFormEditActor::MainMenuFrmEditActorOpenClick()
{
  String Name;
  if (!FActor || !ChooseFileRelativeToProgram(TPlatformUIHooks::fdkOpen, "Open", FileName, ActorFileFilter, "actor", Name))
    return;
  {
    const TPersonsFileScope Persons;
    ActorCheckDescription(*FActor.Get(), Name);
    // Set only after the trial read, so a description that does not read leaves the earlier file
    // as the target of the next save.
    FileName = Name;
    FActor->LoadFromFile(Name);
  }
  // Binds the same actor again to refill the controls and clear the changed flag, since the actor
  // has just been loaded from its file.
  SetClassLODActor(FActor.Get());
}

// Returns false without an actor or when the dialog is cancelled, and FileName then keeps its
// value. After a choice, the new name is also the one the close-time save uses.
bool TFormEditActor::MainMenuFrmEditActorSaveAsClick()
{
  String Name;
  if (!FActor || !ChooseFileRelativeToProgram(TPlatformUIHooks::fdkSave, "Save as", FileName, ActorFileFilter, "actor", Name))
    return false;
  FileName = Name;
  // Saving leaves Changed as it is: the close still asks.
  const TPersonsFileScope Persons;
  FActor->SaveToFile(Name);
  return true;
}

// Asks only when an actor is bound and the changed flag is set. ACanClose is left as it came, so
// neither answering no nor cancelling the file dialog stops the window from closing here.
void TFormEditActor::FormCloseQuery(bool& ACanClose)
{
  (void)ACanClose;
  if (FActor && FChanged && AskSaveChanges()) {
    // Without a known file the save goes through the Save as dialog, and its result is not used;
    // otherwise the file is written without asking for a name.
    if (FileName.empty()) {
      MainMenuFrmEditActorSaveAsClick();
    } else {
      const TPersonsFileScope Persons;
      FActor->SaveToFile(FileName);
    }
  }
  // A later binding saves into its own file only.
  FileName.clear();
}
