// The particle-effect windows in this process over a copy of the sample project: the PFX manager
// window on collections made here, the fire, Perlin, thor and tracer editors on their managers, the
// source editor on a library and the knights of the open map; the boxes answered by the scripted
// dialogs. Then the editor's --window run of them as a separate program.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <random>

#include "editor/environment/pfx_effect_forms.h"
#include "editor/environment/pfx_manager_form.h"
#include "editor/environment/pfx_source_form.h"
#include "editor/environment/pfx_tracer_form.h"
#include "editor/environment/pfx_windows.h"
#include "editor/shell/apply_fields.h"
#include "editor/shell/vector_editor.h"
#include "editor_program.h"
#include "editor_windows_fixture.h"
#include "forms/convert.h"
#include "game/objects/game_object.h"
#include "game/objects/races.h"
#include "game/players/player.h"
#include "game/players/players.h"
#include "game/project/resource.h"
#include "game/render/pfx.h"
#include "qvrbase/effects/fire_fx.h"
#include "qvrbase/effects/perlin_pfx.h"
#include "qvrbase/effects/thor_fx.h"
#include "qvrbase/scene/particle_source.h"
#include "rtl/random.h"
#include "rtl/streams.h"

namespace {

// Destroys the shared instances of all windows used here. The tests rely on it: asking for an
// already made editor, as with MadeFormPFXFire, must give null until the running test opens one. A
// window left over from an earlier test would make those checks fail.
void FreePFXWindows()
{
  FreeFormPFXTracer();
  FreeFormPFXEffects();
  FreeFormPFXSourceEditor();
  FreeFormPFXManager();
  FreeVectorEditorForm();
}

// Turns anything with SaveToStream into the text it would save, so two objects count as equal when
// they save the same. What the stream leaves out is not compared.
template <class TFile>
String PfxDump(const TFile& AFile)
{
  TStringStream S;
  AFile.SaveToStream(&S);
  return S.DataString();
}

// Copies the item into a collection of one and dumps that, because the collection has the writer.
// The item itself is only read, so dumps taken before and after a step can be compared.
String ManagerDump(TXPFXItem* AItem)
{
  TXPFXCollection One;
  One.AddItem()->Assign(AItem);
  return PfxDump(One);
}

// Runs the particle-effect windows on collections that most tests build as locals, so each test
// knows exactly what the window was given. The windows come from their getters, are bound with a
// setter, and are then worked through their public controls. A change made directly to a
// collection is followed by binding again, which is what refills the lists. The shared forms
// outlive a local collection, so loops that rebuild one unbind the window first.
class TPFXWindowsTest : public TEditorWindowsTest
{
protected:
  TPFXWindowsTest() : TEditorWindowsTest(RegisterPFXWindows, FreePFXWindows) {}

  // The kind decides the class of the item's manager. Tests cast Manager() with static_cast on the
  // strength of the kind passed here, so the two must agree.
  TXPFXItem* AddItem(TXPFXCollection& ACollection, const char* AName, TXPFXType AType) const
  {
    TXPFXItem* Item = ACollection.AddItem();
    Item->SetName(AName);
    Item->SetPFXType(AType);
    return Item;
  }
  // Sends itemClicked by hand, as setting the row does not. A row outside the list has no item,
  // and then no click is sent.
  static void Select(QListWidget* AList, int ARow)
  {
    AList->setCurrentRow(ARow);
    if (QListWidgetItem* Item = AList->item(ARow))
      emit AList->itemClicked(Item);
  }
  // Collects the visible lines from top to bottom, so a single comparison covers their number,
  // order and text.
  static QStringList Rows(const QListWidget* AList)
  {
    QStringList Lines;
    for (int I = 0; I < AList->count(); ++I)
      Lines << AList->item(I)->text();
    return Lines;
  }
  // The vector dialog answers AX, AY, AZ with OK once it is shown.
  static void AnswerVector(const char* AX, const char* AY, const char* AZ)
  {
    // Must be called before the button that opens the dialog: the zero timer waits until the
    // dialog's event loop runs, then fills the fields and presses OK. The lambda keeps only the
    // pointers, so the texts have to live until then, as string literals do.
    QTimer::singleShot(0, [AX, AY, AZ] {
      TVectorEditorForm* Form = GetVectorEditorForm();
      FindControl<QLineEdit>(Form, "EDx")->setText(AX);
      FindControl<QLineEdit>(Form, "EDy")->setText(AY);
      FindControl<QLineEdit>(Form, "EDz")->setText(AZ);
      FindControl<QPushButton>(Form, "BBok")->click();
    });
  }
  std::string Temp(const char* AName) const { return (Folder.Program() / AName).string(); }
};

}  // namespace

// ---- the PFX manager window

TEST_F(TPFXWindowsTest, ManagerAddsRetypesRenamesAndAssignsItems)
{
  // Starts empty, so the numbers and row indices below follow from the two items that the test
  // adds.
  TXPFXCollection C;
  TFormPFXManager& W = *GetFormPFXManager();
  W.SetPFXCollection(&C);
  Dialogs->QueueInput(true, u"Sparks");
  W.ButtonAddPFX->click();
  ASSERT_EQ(Dialogs->CallsOf(TScriptedDialogService::dckInput).back().Caption, u"Input Name");
  ASSERT_EQ(C.Count(), 1);
  TXPFXItem* Item = C.GetItem(0);
  EXPECT_EQ(Item->Name(), "Sparks");
  // A new item has no kind and so nothing to edit; the edit button must open no window for it.
  EXPECT_EQ(Item->PFXType(), pfxNone);
  EXPECT_EQ(W.SelectedPFXItem(), Item);
  EXPECT_EQ(W.ComboBoxPFXType->currentText(), "pfxNone");
  W.ButtonEditPFX->click();
  EXPECT_EQ(MadeFormPFXFire(), nullptr) << "pfxNone opens no editor";
  EXPECT_EQ(MadeFormPFXPerlin(), nullptr);

  // Perlin, then fire: a new fire manager with the defaults; fire again keeps it.
  W.ComboBoxPFXType->setCurrentIndex(pfxPerlin);
  ASSERT_EQ(Item->PFXType(), pfxPerlin);
  // Changing the kind replaces the manager, so the new one carries a fire manager's defaults and
  // nothing from Perlin.
  W.ComboBoxPFXType->setCurrentIndex(pfxFire);
  auto* Fire = dynamic_cast<TQVRFireFXManager*>(Item->Manager());
  ASSERT_NE(Fire, nullptr);
  EXPECT_EQ(Fire->MaxParticles(), 256);
  EXPECT_FLOAT_EQ(Fire->FireEvaporation, 0.86f);
  // A value away from the default, which would be lost if the manager were made anew.
  Fire->FireDensity = 3;
  // Sent by hand because Qt sends no signal when the index is set to the value it already has.
  emit W.ComboBoxPFXType->currentIndexChanged(pfxFire);
  EXPECT_EQ(Item->Manager(), Fire) << "the same kind again changes nothing";
  EXPECT_FLOAT_EQ(Fire->FireDensity, 3);

  // One edit has to reach three places: the item, its manager and the row in the list.
  W.EditPFXName->setText("Embers");
  EXPECT_EQ(Item->Name(), "Embers");
  EXPECT_EQ(Fire->ManagerName(), "Embers");
  EXPECT_EQ(W.ListBoxPFXManager->item(0)->text(), "Embers");

  Dialogs->QueueInput(true, u"Bolts");
  W.ButtonAddPFX->click();
  TXPFXItem* Bolts = C.GetItem(1);
  Bolts->SetPFXType(pfxThor);
  // Kind and points are set directly on the item, without the window knowing, so the collection is
  // bound again before the assign. The 77 is what the copy is recognised by.
  static_cast<TQVRThorFXManager*>(Bolts->Manager())->SetMaxPoints(77);
  // Assign the thor item into Embers: the name stays, kind and settings come over.
  W.SetPFXCollection(&C);
  Select(W.ListBoxPFXManager, 0);
  // The list of sources holds all items, the selected one included, so Bolts is at index 1.
  W.ComboBoxAssignFrom->setCurrentIndex(1);
  ASSERT_TRUE(W.ButtonAssignFrom->isEnabled());
  W.ButtonAssignFrom->click();
  EXPECT_EQ(Item->Name(), "Embers");
  ASSERT_EQ(Item->PFXType(), pfxThor);
  // The manager is fetched from the item again, since the assign changed its kind from fire to
  // thor and the earlier fire pointer is no longer valid.
  EXPECT_EQ(static_cast<TQVRThorFXManager*>(Item->Manager())->MaxPoints(), 77);
  EXPECT_EQ(static_cast<TQVRThorFXManager*>(Item->Manager())->ManagerName(), "Embers");
  EXPECT_EQ(W.SelectedPFXItem(), Item);
  EXPECT_EQ(W.ComboBoxPFXType->currentText(), "pfxThor");
}

TEST_F(TPFXWindowsTest, ManagerProposesPFXAndTheCountAndCancelAddsNothing)
{
  TXPFXCollection C;
  TFormPFXManager& W = *GetFormPFXManager();
  W.SetPFXCollection(&C);
  // Queues a refusal; the second click below has no answer at all, and both must count as a
  // cancel.
  Dialogs->QueueInput(false);
  W.ButtonAddPFX->click();
  EXPECT_EQ(C.Count(), 0);
  AddItem(C, "A", pfxFire);
  // Bound again so that the window knows of the item added directly to the collection.
  W.SetPFXCollection(&C);
  W.ButtonAddPFX->click();   // no answer queued: cancelled
  const auto Inputs = Dialogs->CallsOf(TScriptedDialogService::dckInput);
  // Both clicks must have reached the input box; without this the unchanged count could also mean
  // that the button did nothing.
  ASSERT_EQ(Inputs.size(), 2u);
  EXPECT_EQ(Inputs[0].Caption, u"Input Name");
  EXPECT_EQ(Inputs[0].Text, u"Prompt");
  EXPECT_EQ(C.Count(), 1);
}

TEST_F(TPFXWindowsTest, TheEnabledBoxShownIsWrittenIntoTheCollection)
{
  TXPFXCollection C;
  AddItem(C, "Flames", pfxFire);
  // Turned on in the collection first, so the box has to take its state from there when the item
  // is clicked.
  C.SetEnabled(true);
  TFormPFXManager& W = *GetFormPFXManager();
  W.SetPFXCollection(&C);
  Select(W.ListBoxPFXManager, 0);
  EXPECT_TRUE(W.CheckBoxEnabled->isChecked());
  EXPECT_TRUE(C.Enabled());
  // A click on the empty part of the list: no item, the box clears and the collection goes off.
  W.ListBoxPFXManager->setCurrentRow(-1);
  // Without an item there is nothing for itemClicked to carry, so the handler is called directly.
  W.ListBoxPFXManagerClick();
  EXPECT_FALSE(W.CheckBoxEnabled->isChecked());
  EXPECT_FALSE(C.Enabled());
  // Qt reports only real changes of a check box, so it is set on and off in turn. The collection
  // follows each change although no item is selected.
  W.CheckBoxEnabled->setChecked(true);
  W.CheckBoxEnabled->setChecked(false);
  EXPECT_FALSE(C.Enabled());
  W.CheckBoxEnabled->setChecked(true);
  EXPECT_TRUE(C.Enabled());
}

TEST_F(TPFXWindowsTest, ASavedCollectionReadsBackEqualAndAFileThatDoesNotReadChangesNothing)
{
  TXPFXCollection C;
  AddItem(C, "Smoke", pfxPerlin);
  // Settings away from the defaults, and a preset in the tracer below, put more into the file than
  // names and kinds. Without them the final comparison could pass on defaults alone.
  static_cast<TQVRPerlinPFXManager*>(C.GetItem(0)->Manager())->SetNoiseSeed(7);
  AddItem(C, "Flames", pfxFire);
  static_cast<TXTracerFXManager*>(AddItem(C, "Tracer", pfxTracer)->Manager())->AddPreset();
  AddItem(C, "Storms", pfxThor);
  AddItem(C, "Fountains", pfxFountain);
  TFormPFXManager& W = *GetFormPFXManager();
  W.SetPFXCollection(&C);
  // Kept as a native path for the file system check and converted to the engine's spelling for the
  // dialog.
  const String Saved = Folder.Program().string() + "/saved.pfx";
  Dialogs->QueueFileName(true, NativeToEngineName(Saved));
  W.ButtonSave->click();
  ASSERT_TRUE(std::filesystem::exists(Saved));
  const auto Files = Dialogs->CallsOf(TScriptedDialogService::dckFile);
  EXPECT_EQ(Files.back().Filter, "Particle FX (*.pfx)|*.pfx|All files (*.*)|*.*");
  EXPECT_EQ(Files.back().DefaultExt, "pfx");

  TXPFXCollection Other;
  // An item that must be gone after opening: the file replaces the contents and is not added to
  // them.
  AddItem(Other, "Left over", pfxFire);
  W.SetPFXCollection(&Other);
  Dialogs->QueueFileName(true, NativeToEngineName(Saved));
  W.ButtonOpen->click();
  // Compares everything both collections save, in order, and not just names and counts.
  EXPECT_EQ(PfxDump(Other), PfxDump(C));
  EXPECT_EQ(Rows(W.ListBoxPFXManager), QStringList({"Smoke", "Flames", "Tracer", "Storms", "Fountains"}));

  const std::string Noise = Temp("noise.pfx");
  WriteBytes(Noise, 4096, 5);
  // Taken just before the unreadable file is opened, so the later comparison shows that not even
  // part of it was taken over.
  const String Before = PfxDump(Other);
  Dialogs->QueueFileName(true, NativeToEngineName(Noise));
  W.ButtonOpen->click();
  EXPECT_TRUE(Dialogs->MessageTexts().empty()) << "the only message is the material library's";
  EXPECT_EQ(PfxDump(Other), Before);
  EXPECT_EQ(W.ListBoxPFXManager->count(), 5);
}

TEST_F(TPFXWindowsTest, AnEditorWhoseManagerIsFreedShowsItsUnboundState)
{
  struct TCase { const char* Action; };
  // Four ways to lose a manager: its item is removed, its kind changes, another item is assigned
  // into it, or a file replaces the collection. Each runs on a new collection.
  for (const TCase& Case : {TCase{"remove"}, TCase{"kind"}, TCase{"assign"}, TCase{"open"}}) {
    SCOPED_TRACE(Case.Action);
    TXPFXCollection C;
    TXPFXItem* Flames = AddItem(C, "Flames", pfxFire);
    AddItem(C, "Smoke", pfxPerlin);
    TFormPFXManager& W = *GetFormPFXManager();
    W.SetPFXCollection(&C);
    Select(W.ListBoxPFXManager, 0);
    // Opens the fire editor the way a user does, so it is bound to the manager that the action
    // below frees.
    W.ButtonEditPFX->click();
    TFormPFXFire& Fire = *GetFormPFXFire();
    ASSERT_EQ(Fire.FireFXManager(), Flames->Manager());
    EXPECT_EQ(Fire.windowTitle(), "PFXFire editor [Flames]");
    EXPECT_TRUE(Fire.EditFireDensity->isEnabled());
    const String Action = Case.Action;
    if (Action == "remove") {
      W.ButtonRemovePFX->click();
    } else if (Action == "kind") {
      // Going from fire to thor needs a manager of another class, so the fire manager cannot stay.
      W.ComboBoxPFXType->setCurrentIndex(pfxThor);
    } else if (Action == "assign") {
      // The source is the Perlin item at index 1, so the assign changes the kind as well.
      W.ComboBoxAssignFrom->setCurrentIndex(1);
      W.ButtonAssignFrom->click();
    } else {
      // Writes a collection with one item to a file and opens it in the window, which drops the
      // items the editor was showing.
      TXPFXCollection One;
      AddItem(One, "Other", pfxFire);
      ASSERT_TRUE(One.SaveToFile(NativeToEngineName(Temp("one.pfx"))));
      Dialogs->QueueFileName(true, NativeToEngineName(Temp("one.pfx")));
      W.ButtonOpen->click();
    }
    // The editor must hold null and not the old address. Typing into it below would otherwise
    // write into a freed manager.
    EXPECT_EQ(Fire.FireFXManager(), nullptr);
    EXPECT_FALSE(Fire.EditFireDensity->isEnabled());
    Fire.EditFireDensity->setText("2");   // writes nowhere
    // C ends with this round while the window lives on, so it is unbound first.
    W.SetPFXCollection(nullptr);
  }
}

TEST_F(TPFXWindowsTest, EditOpensTheWindowOfEachKindWithItsCaption)
{
  TXPFXCollection C;
  struct TCase { TXPFXType Type; const char* Caption; };
  const TCase Cases[] = {{pfxFire, "PFXFire editor [A]"}, {pfxPerlin, "PFXPerlin editor [A]"}, {pfxTracer, "PFXTracer editor [A]"},
                         {pfxThor, "PFXThor editor [A]"}, {pfxFountain, "PFXFountain editor [A]"}};
  TXPFXItem* Item = AddItem(C, "A", pfxNone);
  for (const TCase& Case : Cases) {
    // The same item changes its kind in each round, so each editor is opened on a manager that was
    // made just before.
    Item->SetPFXType(Case.Type);
    EditPFXItem(Item);
    // The Made functions return null for a window that does not exist yet and so prove that the
    // edit call created it. The casts give all branches the common type QWidget*; fountain is what
    // remains when no other kind matches.
    QWidget* Shown = Case.Type == pfxFire     ? static_cast<QWidget*>(MadeFormPFXFire())
                     : Case.Type == pfxPerlin ? static_cast<QWidget*>(MadeFormPFXPerlin())
                     : Case.Type == pfxTracer ? static_cast<QWidget*>(MadeFormPFXTracer())
                     : Case.Type == pfxThor   ? static_cast<QWidget*>(MadeFormPFXThor())
                                              : static_cast<QWidget*>(MadeFormPFXFountain());
    ASSERT_NE(Shown, nullptr) << PFXTypeNames[Case.Type];
    EXPECT_EQ(Shown->windowTitle(), Case.Caption);
    EXPECT_TRUE(Shown->isVisible());
  }
  // Fountain is the last case, so its window is still bound to the item's present manager.
  EXPECT_EQ(GetFormPFXFountain()->LabelManager->text(), "A: 0 fountains");
}

TEST_F(TPFXWindowsTest, TheMaterialLibraryButtonSaysWhatIsMissing)
{
  TXPFXCollection C;
  TFormPFXManager& W = *GetFormPFXManager();
  W.SetPFXCollection(&C);
  // A collection made here has no library, and the click must say so in one message.
  W.ButtonMaterialLibrary->click();
  EXPECT_EQ(Dialogs->MessageTexts(), std::vector<String>({"No material library assigned"}));
  // The project's collection has its material library; the library window is not in this table.
  W.SetPFXCollection(Form->Project()->Resource()->PFXCollection());
  // The count of messages stays at one: this time a library exists, and it is the status bar that
  // names the window that isn't available.
  W.ButtonMaterialLibrary->click();
  EXPECT_EQ(Dialogs->MessageTexts().size(), 1u);
  EXPECT_NE(Form->StatusBar->currentMessage().indexOf("Not available yet: TFormQVRMaterialLibrary"), -1);
}

// ---- the effect editors

TEST_F(TPFXWindowsTest, FireNumbersThatAreNoNumbersWriteTheirDefaults)
{
  TXPFXCollection C;
  auto& M = *static_cast<TQVRFireFXManager*>(AddItem(C, "Flames", pfxFire)->Manager());
  // All five values are set away from their defaults, so a default found later must have been
  // written by the edit.
  M.FireEvaporation = 0.5f;
  M.ParticleInterval = 0.5f;
  M.ParticleLife = 9;
  M.SetMaxParticles(12);
  M.FireRadius = 4;
  TFormPFXFire& W = *GetFormPFXFire();
  W.SetFireFXManager(&M);
  EXPECT_EQ(W.EditFireEvaporation->text(), "0.5");
  struct TCase { QLineEdit* Edit; const char* Text; std::function<double()> Stored; double Expected; };
  // The expected 0.86f and 0.1f are singles widened to double, just like the stored fields, so an
  // exact comparison works where 0.86 as a double would not match. The last row is a valid number
  // with a decimal comma.
  const TCase Cases[] = {
      {W.EditFireEvaporation, "", [&] { return M.FireEvaporation; }, 0.86f},
      {W.EditParticleInterval, "x", [&] { return M.ParticleInterval; }, 0.1f},
      {W.EditParticleLife, "", [&] { return M.ParticleLife; }, 3},
      {W.EditMaxParticles, "", [&] { return M.MaxParticles(); }, 256},
      {W.EditFireRadius, "2,5", [&] { return M.FireRadius; }, 2.5},
  };
  for (const TCase& Case : Cases) {
    Case.Edit->setText(Case.Text);
    // Setting the text sends no editingFinished, so it is sent by hand to stand for leaving the
    // field; the default must be stored by then.
    emit Case.Edit->editingFinished();
    EXPECT_DOUBLE_EQ(Case.Stored(), Case.Expected) << Case.Edit->objectName().toStdString();
  }
  W.CheckBoxPaused->setChecked(true);
  EXPECT_TRUE(M.Paused);
}

TEST_F(TPFXWindowsTest, BufferSizesFollowTheEditAsTypedAndStayWithinTheirRange)
{
  TXPFXCollection C;
  auto& Fire = *static_cast<TQVRFireFXManager*>(AddItem(C, "Flames", pfxFire)->Manager());
  auto& Thor = *static_cast<TQVRThorFXManager*>(AddItem(C, "Storms", pfxThor)->Manager());
  TFormPFXFire& F = *GetFormPFXFire();
  F.SetFireFXManager(&Fire);
  F.EditMaxParticles->setText("1000");
  EXPECT_EQ(Fire.MaxParticles(), 1000) << "the buffer follows the typed text";
  // A thousand million still fits an Integer but not the buffer limit. The stored size may be
  // anything above 1000 up to cPFXMaxBufferSize.
  F.EditMaxParticles->setText("1000000000");
  EXPECT_GT(Fire.MaxParticles(), 1000);
  EXPECT_LE(Fire.MaxParticles(), cPFXMaxBufferSize);
  // While typing, the text may differ from the stored size; leaving the field puts the stored
  // number into it.
  emit F.EditMaxParticles->editingFinished();
  EXPECT_EQ(F.EditMaxParticles->text(), QString::number(Fire.MaxParticles())) << "the stored size shown on leaving";

  TFormPFXThor& T = *GetFormPFXThor();
  T.SetThorFXManager(&Thor);
  Thor.SetMaxPoints(48);
  // Bound again because the 48 was set directly on the manager and the edit does not know of it.
  T.SetThorFXManager(&Thor);
  struct TCase { const char* Typed; Integer Stored; };
  // The order matters, since \"x\" must find the 48 still in place. After that 0 and -5 are raised
  // to 1 and the large number is cut to the limit. This edit shows the stored size at once and
  // does not wait to be left.
  for (const TCase& Case : {TCase{"x", 48}, TCase{"64", 64}, TCase{"0", 1}, TCase{"-5", 1}, TCase{"9999999", cPFXMaxBufferSize}}) {
    T.EditMaxPoints->setText(Case.Typed);
    EXPECT_EQ(Thor.MaxPoints(), Case.Stored) << Case.Typed;
    EXPECT_EQ(T.EditMaxPoints->text().toStdString(), std::to_string(Case.Stored)) << Case.Typed;
  }
  EXPECT_TRUE(ChangeMarked(T.EditMaxPoints)) << "a typed edit stays grey";
  EXPECT_NE(T.EditMaxPoints->styleSheet().indexOf(cChangeMarkMediumGrey), -1) << "in medium grey";
  // Without a manager this window empties the edit and disables it. The fire window keeps its text
  // instead, as the next test shows.
  T.SetThorFXManager(nullptr);
  EXPECT_EQ(T.EditMaxPoints->text(), "");
  EXPECT_FALSE(T.EditMaxPoints->isEnabled());
}

TEST_F(TPFXWindowsTest, BindingShowsWithoutWritingAndNilLeavesTheValuesDisabled)
{
  TXPFXCollection C;
  TXPFXItem* Smoke = AddItem(C, "Smoke", pfxPerlin);
  auto& P = *static_cast<TQVRPerlinPFXManager*>(Smoke->Manager());
  // Values such as this and 1/3 do not survive being shortened for display. If showing them wrote
  // the shown text back, the dump would change.
  P.SetSmoothness(0.123456789f);
  P.SetParticleSize(1.0f / 3);
  P.SetAspectRatio(1234.5f);   // kept at 1000
  P.SetMixLSDiff0Factor(0.3f);
  TXPFXItem* Flames = AddItem(C, "Flames", pfxFire);
  static_cast<TQVRFireFXManager*>(Flames->Manager())->ParticleInterval = 0.07f;
  // Taken after all settings are made and before the first window is bound.
  const String PerlinBefore = ManagerDump(Smoke), FireBefore = ManagerDump(Flames);
  TFormPFXPerlin& W = *GetFormPFXPerlin();
  TFormPFXFire& F = *GetFormPFXFire();
  // The second pass binds windows whose controls are already filled, where change signals behave
  // differently from the first fill. Neither pass may write.
  for (int Twice = 0; Twice < 2; ++Twice) {
    W.SetPerlinPFXManager(&P);
    F.SetFireFXManager(static_cast<TQVRFireFXManager*>(Flames->Manager()));
  }
  EXPECT_EQ(ManagerDump(Smoke), PerlinBefore);
  EXPECT_EQ(ManagerDump(Flames), FireBefore);
  EXPECT_EQ(W.EditAspectRatio->text(), "1000");
  EXPECT_EQ(F.EditParticleInterval->text(), "0.07");

  F.SetFireFXManager(nullptr);
  EXPECT_EQ(F.EditParticleInterval->text(), "0.07");
  EXPECT_FALSE(F.EditParticleInterval->isEnabled());
  // A disabled edit still takes a text from code and still sends its signal, so the handler itself
  // has to cope with having no manager.
  F.EditParticleInterval->setText("3");
  EXPECT_FLOAT_EQ(static_cast<TQVRFireFXManager*>(Flames->Manager())->ParticleInterval, 0.07f);
}

TEST_F(TPFXWindowsTest, PerlinWritesThroughTheSettersAndEditsLifeColourStages)
{
  TXPFXCollection C;
  auto& P = *static_cast<TQVRPerlinPFXManager*>(AddItem(C, "Smoke", pfxPerlin)->Manager());
  // Three stages with life times 1, 2 and 3, so that each can be told from its neighbours after a
  // removal.
  for (int I = 0; I < 3; ++I)
    P.LifeColors()->Add()->SetLifeTime(Single(I + 1));
  TFormPFXPerlin& W = *GetFormPFXPerlin();
  W.SetPerlinPFXManager(&P);
  // The setter raises 0 to the smallest ratio, 0.001, but the edit keeps what was typed.
  W.EditAspectRatio->setText("0");
  EXPECT_FLOAT_EQ(P.AspectRatio(), 0.001f);
  EXPECT_EQ(W.EditAspectRatio->text(), "0");
  // 12 lies above the range and is stored as 9.
  W.EditTexMapSize->setText("12");
  EXPECT_EQ(P.TexMapSize(), 9);
  // An empty text stores the default of 100.
  W.EditNoiseScale->setText("");
  EXPECT_EQ(P.NoiseScale(), 100);
  W.ComboBoxColorMode->setCurrentIndex(scmOuter);
  EXPECT_EQ(P.ColorMode(), scmOuter);

  // The rows show the positions of the stages. With none chosen there is nothing to remove or
  // edit, so those controls are off.
  EXPECT_EQ(Rows(W.ListBoxLifeColors), QStringList({"0", "1", "2"}));
  EXPECT_FALSE(W.ButtonLifeColorsRemove->isEnabled());
  EXPECT_FALSE(W.EditLifeColorsLifeTime->isEnabled());
  Select(W.ListBoxLifeColors, 1);
  ASSERT_EQ(W.SelectedLifeColor(), P.LifeColors()->GetItem(1));
  EXPECT_EQ(W.EditLifeColorsLifeTime->text(), "2");
  // A life time has to stay above zero, so -1 is stored as 0.000001.
  W.EditLifeColorsLifeTime->setText("-1");
  EXPECT_FLOAT_EQ(P.LifeColors()->GetItem(1)->LifeTime(), 1e-6f);
  // Removing stage 1 moves the third stage, with life time 3, into its place. The rows are
  // numbered anew and the selection is dropped, so the edit empties and cannot write to the wrong
  // stage.
  W.ButtonLifeColorsRemove->click();
  EXPECT_EQ(Rows(W.ListBoxLifeColors), QStringList({"0", "1"}));
  EXPECT_EQ(W.SelectedLifeColor(), nullptr);
  EXPECT_FLOAT_EQ(P.LifeColors()->GetItem(1)->LifeTime(), 3);
  EXPECT_FALSE(W.EditLifeColorsLifeTime->isEnabled());
  EXPECT_EQ(W.EditLifeColorsLifeTime->text(), "");
  // Adding a stage selects nothing, not even the new one.
  W.ButtonLifeColorsAdd->click();
  EXPECT_EQ(P.LifeColors()->Count(), 3);
  EXPECT_EQ(W.SelectedLifeColor(), nullptr);
}

// ---- the tracer editor

TEST_F(TPFXWindowsTest, TracerApplyWritesTheEditsAndClearsTheirMarks)
{
  TXPFXCollection C;
  auto& M = *static_cast<TXTracerFXManager*>(AddItem(C, "Tracer", pfxTracer)->Manager());
  // The window makes one frame for each preset, and PresetFrame(0) below needs this one.
  M.AddPreset();
  TFormPFXTracer& W = *GetFormPFXTracer();
  W.SetTracerFXManager(&M);
  // Lies above the factor's range on purpose: Apply stores 1, and the edit must then show the
  // stored 1.0000 and not the typed 2.
  W.EditUpVectorCameraFactor->setText("2");
  W.EditMinStep->setText("0,5");
  W.EditMaterialName->setText("  spark  ");
  W.PresetFrame(0)->EditTraceSize->setText("0.75");
  EXPECT_TRUE(ChangeMarked(W.EditUpVectorCameraFactor));
  EXPECT_TRUE(ChangeMarked(W.PresetFrame(0)->EditTraceSize));
  EXPECT_FLOAT_EQ(M.MinStep, 1) << "nothing is written before Apply";
  W.ButtonApply->click();
  EXPECT_FLOAT_EQ(M.UpVectorCameraFactor(), 1);
  EXPECT_EQ(W.EditUpVectorCameraFactor->text(), "1.0000");
  EXPECT_FLOAT_EQ(M.MinStep, 0.5f);
  EXPECT_FLOAT_EQ(M.GetPreset(0)->TraceSize, 0.75f);
  EXPECT_FALSE(ChangeMarked(W.EditUpVectorCameraFactor));
  EXPECT_FALSE(ChangeMarked(W.PresetFrame(0)->EditTraceSize));
  // Checks the visible colour as well as the mark's state: the edit has to go back to the
  // application's normal background.
  EXPECT_EQ(W.EditUpVectorCameraFactor->palette().color(QPalette::Base), QApplication::palette().color(QPalette::Base));
  // Follows a successful Apply of 0.5, so the check can tell keeping the old value from writing
  // zero.
  W.EditMinStep->setText("abc");
  W.ButtonApply->click();
  EXPECT_FLOAT_EQ(M.MinStep, 0.5f) << "a text that is no number keeps the value";
}

TEST_F(TPFXWindowsTest, TracerUpVectorsBecomeUnitVectors)
{
  TXPFXCollection C;
  auto& M = *static_cast<TXTracerFXManager*>(AddItem(C, "Tracer", pfxTracer)->Manager());
  TFormPFXTracer& W = *GetFormPFXTracer();
  W.SetTracerFXManager(&M);
  struct TCase { const char* X; const char* Y; const char* Z; TVector3f Stored; const char* Shown; };
  // Zero has no direction and becomes (0, 1, 0). The vector (0, 2, 0) is shortened to length 1,
  // and (3, 0, 4) with length 5 becomes (0.6, 0, 0.8).
  const TCase Cases[] = {{"0", "0", "0", {0, 1, 0}, "(0.000; 1.000; 0.000)"},
                         {"0", "2", "0", {0, 1, 0}, "(0.000; 1.000; 0.000)"},
                         {"3", "0", "4", {0.6f, 0, 0.8f}, "(0.600; 0.000; 0.800)"}};
  for (const TCase& Case : Cases) {
    // Arranged before the click, which returns only after the dialog has been answered.
    AnswerVector(Case.X, Case.Y, Case.Z);
    FindControl<QPushButton>(&W, "SpeedButtonUpVector")->click();
    // The dialog only fills and marks the edit; the manager gets the vector when Apply is clicked.
    EXPECT_TRUE(ChangeMarked(W.EditUpVector));
    W.ButtonApply->click();
    EXPECT_FLOAT_EQ(M.UpVector().X, Case.Stored.X);
    EXPECT_FLOAT_EQ(M.UpVector().Y, Case.Stored.Y);
    EXPECT_FLOAT_EQ(M.UpVector().Z, Case.Stored.Z);
    EXPECT_EQ(W.EditUpVector->text(), Case.Shown);
  }
}

TEST_F(TPFXWindowsTest, TracerPresetPagesFollowAddAndDelete)
{
  TXPFXCollection C;
  auto& M = *static_cast<TXTracerFXManager*>(AddItem(C, "Tracer", pfxTracer)->Manager());
  M.AddPreset();
  M.AddPreset();
  TFormPFXTracer& W = *GetFormPFXTracer();
  W.SetTracerFXManager(&M);
  // Left unapplied on purpose. Adding a preset refreshes the window, which would lose this text if
  // it were not written first.
  W.EditFrequency->setText("4");
  FindControl<QPushButton>(&W, "SpeedButtonAddPreset")->click();
  EXPECT_FLOAT_EQ(M.Frequency, 4) << "adding applies the pending edits first";
  ASSERT_EQ(M.PresetCount(), 3);
  EXPECT_EQ(W.PageControlPresets->count(), 3);
  // The new preset's page comes to the front. Tabs are numbered from zero, so the third one reads
  // \"Preset 2\".
  EXPECT_EQ(W.PageControlPresets->currentIndex(), 2);
  EXPECT_EQ(W.PageControlPresets->tabText(2), "Preset 2");
  EXPECT_EQ(W.PresetFrame(2)->EditTraceSize->text(), "0.5000");

  // Remembers the preset before the last, to show that the delete button removes the one whose
  // page is in front, here the third.
  TXTracerFXLifePreset* Second = M.GetPreset(1);
  FindControl<QPushButton>(&W, "SpeedButtonDeletePreset")->click();
  ASSERT_EQ(M.PresetCount(), 2);
  EXPECT_EQ(M.GetPreset(1), Second);
  EXPECT_EQ(W.PageControlPresets->currentIndex(), 1);
  EXPECT_EQ(W.PageControlPresets->tabText(1), "Preset 1");
  // Now the first page is in front, so presets go from the start of the list until no page is
  // left.
  W.PageControlPresets->setCurrentIndex(0);
  FindControl<QPushButton>(&W, "SpeedButtonDeletePreset")->click();
  FindControl<QPushButton>(&W, "SpeedButtonDeletePreset")->click();
  EXPECT_EQ(M.PresetCount(), 0);
  EXPECT_EQ(W.PageControlPresets->count(), 0);

  // A new preset and a typed number, so that unbinding has a page to remove and a text that it
  // must leave.
  M.AddPreset();
  W.SetTracerFXManager(&M);
  W.EditMaxPoints->setText("7");
  W.SetTracerFXManager(nullptr);
  EXPECT_EQ(W.PageControlPresets->count(), 0);
  EXPECT_EQ(W.EditMaxPoints->text(), "7") << "the other controls keep their contents";
}

TEST_F(TPFXWindowsTest, ApplyStartsRunningTrailsAgainBeforeTheDispersionIsWritten)
{
  TXPFXCollection C;
  auto& M = *static_cast<TXTracerFXManager*>(AddItem(C, "Tracer", pfxTracer)->Manager());
  M.AddPreset();
  M.Frequency = 1;
  // With frequency and phase dispersion at zero, a new trail takes the manager's frequency
  // exactly, as the 1 below confirms.
  M.DispersionFrequency = 0;
  M.DispersionPhaseOffset = 0;
  TXTracerParticle* Trail = M.CreateParticle(nullptr);
  ASSERT_FLOAT_EQ(Trail->WaveFrequency, 1);
  TFormPFXTracer& W = *GetFormPFXTracer();
  W.SetTracerFXManager(&M);
  W.EditFrequency->setText("2");
  // So wide that a trail started with it would hardly have a frequency of exactly 2. That makes
  // the order of the writes visible.
  W.EditDispersionFrequency->setText("1000");
  W.EditDispersionPhaseOffset->setText("1");
  W.ButtonApply->click();
  ASSERT_EQ(M.ParticleCount(), 1);
  // Apply writes the frequency, starts the trails again while the dispersion is still 0, and only
  // then stores 1000 and 1. The particle is asked for again because the restart may have replaced
  // the one Trail points to.
  EXPECT_FLOAT_EQ(M.GetParticle(0)->WaveFrequency, 2) << "the new frequency, the dispersion in force before";
  EXPECT_FLOAT_EQ(M.GetParticle(0)->WavePhase, 0);
  EXPECT_FLOAT_EQ(M.DispersionFrequency, 1000);
  EXPECT_FLOAT_EQ(M.DispersionPhaseOffset, 1);
}

TEST_F(TPFXWindowsTest, TracerFramesLetGoOfPresetsReplacedInPlace)
{
  TXPFXCollection C;
  TXPFXItem* Tracer = AddItem(C, "Tracer", pfxTracer);
  TXPFXItem* Other = AddItem(C, "Other", pfxTracer);
  static_cast<TXTracerFXManager*>(Tracer->Manager())->AddPreset();
  auto& Source = *static_cast<TXTracerFXManager*>(Other->Manager());
  // The source has two presets and the target one, with different sizes, so both the number of
  // pages and their contents must change.
  Source.AddPreset()->TraceSize = 2;
  Source.AddPreset()->TraceSize = 3;
  // The tracer window is open on the target before the assign, so its frame holds the preset that
  // is about to be replaced.
  EditPFXItem(Tracer);
  TFormPFXManager& W = *GetFormPFXManager();
  W.SetPFXCollection(&C);
  Select(W.ListBoxPFXManager, 0);
  W.ComboBoxAssignFrom->setCurrentIndex(1);
  W.ButtonAssignFrom->click();
  TFormPFXTracer& T = *GetFormPFXTracer();
  // Read after the assign, so it is the item's present manager and not one from before.
  auto* M = static_cast<TXTracerFXManager*>(Tracer->Manager());
  ASSERT_EQ(T.TracerFXManager(), M);
  ASSERT_EQ(T.PresetPageCount(), 2);
  // The frame must point to the new preset object, not just show its numbers.
  EXPECT_EQ(T.PresetFrame(1)->Preset(), M->GetPreset(1));
  EXPECT_EQ(T.PresetFrame(1)->EditTraceSize->text(), "3.0000");
  // Apply writes through the frames' pointers. A frame still holding an old preset would write
  // into freed memory, and the new one would not get its value.
  T.ButtonApply->click();
  EXPECT_FLOAT_EQ(M->GetPreset(0)->TraceSize, 2);
}

// ---- the source editor

TEST_F(TPFXWindowsTest, SourceNumbersThatAreNoNumbersWriteTheirDefaults)
{
  TXPFXCollection C;
  AddItem(C, "Smoke", pfxPerlin);
  TXPFXSourceLibrary L;
  // The source library finds its managers in this collection, which also fills the manager list
  // checked below.
  L.SetPFXCollection(&C);
  TXPFXLibSource* S = L.AddLibSource();
  // These three start away from the defaults, so a default found later was written by the edit.
  S->SourceData()->SetEffectScale(3);
  S->SourceData()->SetLifeTime(5);
  S->SourceData()->SetExpNumbParticles(9);
  TFormPFXSourceEditor& W = *GetFormPFXSourceEditor();
  W.SetPFXSourceLibrary(&L);
  EXPECT_FALSE(W.PanelTop->isEnabled());
  Select(W.ListBoxPFXSourceLibrary, 0);
  ASSERT_EQ(W.SelectedPFXLibSource(), S);
  EXPECT_TRUE(W.GroupBoxParticleFXEffect->isEnabled());
  EXPECT_EQ(W.EditSrcEffectScale->text(), "3.0000");
  struct TCase { QLineEdit* Edit; std::function<double()> Stored; double Expected; };
  const TCase Cases[] = {{W.EditSrcEffectScale, [&] { return S->SourceData()->EffectScale(); }, 1.0},
                         {W.EditSrcLifeTime, [&] { return S->SourceData()->LifeTime(); }, -1.0},
                         {W.EditSrcExpNumbParticles, [&] { return S->SourceData()->ExpNumbParticles(); }, 1}};
  // Here the text change alone stores the default, with no need to leave the field: 3 becomes 1, 5
  // becomes -1 and 9 becomes 1.
  for (const TCase& Case : Cases) {
    Case.Edit->setText("");
    EXPECT_DOUBLE_EQ(Case.Stored(), Case.Expected) << Case.Edit->objectName().toStdString();
  }
  W.EditLibSourceName->setText("embers");
  EXPECT_EQ(S->LibSourceName, "embers");
  EXPECT_EQ(W.ListBoxPFXSourceLibrary->item(0)->text(), "embers");
  EXPECT_EQ(W.ComboBoxLibManager->count(), 1);
  // The one manager is offered but not chosen, since the source has not been given a manager yet.
  EXPECT_EQ(W.ComboBoxLibManager->currentIndex(), -1);
  W.ComboBoxLibManager->setCurrentIndex(0);
  EXPECT_EQ(S->LibManagerName, "Smoke");
  W.EditBThorFXWildness->setText("");
  EXPECT_FLOAT_EQ(S->ThorData()->Wildness, 0);

  // Without a library the list is off, but the effect groups and the named buttons stay on, and
  // the source fields go back to their defaults. The defaults appear here as \"1\" and \"-1\",
  // without the four decimals of a bound value.
  W.SetPFXSourceLibrary(nullptr);
  EXPECT_FALSE(W.ListBoxPFXSourceLibrary->isEnabled());
  EXPECT_TRUE(W.GroupBoxBThorFX->isEnabled());
  for (const char* Never : {"ButtonCreateEffect", "ListBoxEffects", "ButtonDeleteEffect", "ButtonParserSave"})
    EXPECT_TRUE(W.findChild<QWidget*>(Never)->isEnabled()) << Never;
  EXPECT_EQ(W.EditSrcEffectScale->text(), "1");
  EXPECT_EQ(W.EditSrcLifeTime->text(), "-1");
}

TEST_F(TPFXWindowsTest, SourceAddProposesPFXSourceAndTheCount)
{
  TXPFXSourceLibrary L;
  TFormPFXSourceEditor& W = *GetFormPFXSourceEditor();
  W.SetPFXSourceLibrary(&L);
  // No answer is queued, so the input counts as cancelled, although the box was still asked for.
  W.ButtonAddPFXLibSource->click();   // cancelled
  EXPECT_EQ(L.Count(), 0);
  Dialogs->QueueInput(true, u"sparks");
  W.ButtonAddPFXLibSource->click();
  const auto Inputs = Dialogs->CallsOf(TScriptedDialogService::dckInput);
  ASSERT_EQ(Inputs.size(), 2u);
  EXPECT_EQ(Inputs[0].Caption, u"Input Box");
  ASSERT_EQ(L.Count(), 1);
  EXPECT_EQ(L.GetItem(0)->LibSourceName, "sparks");
  EXPECT_EQ(Rows(W.ListBoxPFXSourceLibrary), QStringList({"sparks"}));
  // Adding a source does not choose it; a row has to be clicked before the panels belong to a
  // source.
  EXPECT_EQ(W.SelectedPFXLibSource(), nullptr);
  // Added with a source shown: no line chosen, the panels keep what they showed.
  Select(W.ListBoxPFXSourceLibrary, 0);
  Dialogs->QueueInput(true, u"embers");
  W.ButtonAddPFXLibSource->click();
  EXPECT_EQ(W.SelectedPFXLibSource(), nullptr);
  EXPECT_EQ(W.EditLibSourceName->text(), "sparks");
  // Remove acts on the chosen source, and the add above left none chosen.
  Select(W.ListBoxPFXSourceLibrary, 0);
  W.ButtonRemovePFXLibSource->click();
  EXPECT_EQ(L.Count(), 1);
  EXPECT_FALSE(W.PanelTop->isEnabled());
}

TEST_F(TPFXWindowsTest, AStampPutsOneEffectOnEachPickedObjectOnce)
{
  TXPFXCollection& C = *Form->Project()->Resource()->PFXCollection();
  TXPFXSourceLibrary& L = *Form->Project()->Resource()->PFXSourceLibrary();
  TXPlayers& Players = *Form->Project()->Players();
  // Clears the sample's players and their objects, so the objects counted below are the ones made
  // here.
  Players.ClearPlayers();
  TXPlayer* Red = Players.AddPlayer();
  Red->SetPlayerRace(Form->Project()->Races()->RaceByName("Kingdom"));
  std::vector<TXGameObject*> Knights;
  for (int I = 0; I < 4; ++I)
    Knights.push_back(Red->CreateGameObject("Kingdom", "Knight", {Single(I), 0, 2}));
  // The fourth knight stays unpicked and shows that the stamp leaves other objects alone.
  for (int I = 0; I < 3; ++I)
    Knights[size_t(I)]->Picked = true;
  // Counts the fire effects on one object. HasEffects is asked in the loop condition before
  // Effects(), so an object without effects is left as it is.
  const auto FireCount = [](TXGameObject* AObject) {
    Integer N = 0;
    for (Integer I = 0; AObject->HasEffects() && I < AObject->Effects()->Count(); ++I)
      N += dynamic_cast<TQVRBFireFX*>(AObject->Effects()->GetItem(I)) != nullptr;
    return N;
  };
  TFormPFXSourceEditor& W = *GetFormPFXSourceEditor();
  W.SetPFXSourceLibrary(&L);
  W.SetSelectedPFXLibSource(L.FindByName("torch"));
  ASSERT_NE(W.SelectedPFXLibSource(), nullptr);
  // The handler returns how many effects it made: three on the first stamp and none on the second,
  // which finds an effect on each object already.
  EXPECT_EQ(W.ButtonCreateEffectClick(), 3);
  EXPECT_EQ(W.ButtonCreateEffectClick(), 0) << "a second stamp updates";
  for (int I = 0; I < 4; ++I)
    EXPECT_EQ(FireCount(Knights[size_t(I)]), I < 3 ? 1 : 0) << I;
  // The effect is found by the name of its source. It must use the manager in the project's own
  // collection, so a later change to Flames reaches it.
  auto* Effect = FindFireFX(Knights[0], "torch");
  ASSERT_NE(Effect, nullptr);
  EXPECT_EQ(Effect->Manager(), C.FindItemByName("Flames")->Manager());
}

TEST_F(TPFXWindowsTest, TheLibManagerButtonOpensTheEditorOfTheManagersKind)
{
  TXPFXCollection C;
  AddItem(C, "Flames", pfxFire);
  AddItem(C, "Nothing", pfxNone);
  TXPFXSourceLibrary L;
  L.SetPFXCollection(&C);
  // Both names are in lower case while the items begin with a capital, so either source finds its
  // manager only if case is ignored. This one leads to an item of kind pfxNone, which has no
  // editor.
  L.AddLibSource()->LibManagerName = "nothing";
  L.AddLibSource()->LibManagerName = "flames";
  TFormPFXSourceEditor& W = *GetFormPFXSourceEditor();
  W.SetPFXSourceLibrary(&L);
  Select(W.ListBoxPFXSourceLibrary, 0);
  FindControl<QPushButton>(&W, "ButtonLibManager")->click();
  EXPECT_EQ(MadeFormPFXPerlin(), nullptr);
  EXPECT_EQ(MadeFormPFXFire(), nullptr);
  Select(W.ListBoxPFXSourceLibrary, 1);
  EXPECT_EQ(W.ComboBoxLibManager->currentIndex(), 0) << "the name matches without regard to case";
  FindControl<QPushButton>(&W, "ButtonLibManager")->click();
  EXPECT_EQ(MadeFormPFXPerlin(), nullptr) << "a fire manager is not shown as a Perlin one";
  ASSERT_NE(MadeFormPFXFire(), nullptr);
  // The editor is bound to the collection's own manager and not to a copy.
  EXPECT_EQ(MadeFormPFXFire()->FireFXManager(), C.GetItem(0)->Manager());
  EXPECT_EQ(MadeFormPFXFire()->windowTitle(), "PFXFire editor [Flames]");
}

TEST_F(TPFXWindowsTest, ALibraryFileThatDoesNotReadChangesNothing)
{
  TXPFXSourceLibrary L;
  // One known source, so any effect of the unreadable file on the library or the list would show.
  L.AddLibSource()->LibSourceName = "kept";
  TFormPFXSourceEditor& W = *GetFormPFXSourceEditor();
  W.SetPFXSourceLibrary(&L);
  const std::string Noise = Temp("noise.sources");
  WriteBytes(Noise, 2048, 9);
  Dialogs->QueueFileName(true, NativeToEngineName(Noise));
  W.ButtonOpen->click();
  EXPECT_TRUE(Dialogs->MessageTexts().empty()) << "the window shows no messages";
  ASSERT_EQ(L.Count(), 1);
  EXPECT_EQ(Rows(W.ListBoxPFXSourceLibrary), QStringList({"kept"}));
}

// ---- the editor's --window runs

namespace {

// Pixels of fire: bright, red well above blue.
size_t FirePixels(const QImage& APicture)
{
  // For example (255, 160, 40) counts, as 40 lies below 255 - 80, while white does not, as its
  // blue equals its red. A picture that could not be loaded has no rows and gives 0.
  size_t N = 0;
  for (int Y = 0; Y < APicture.height(); ++Y)
    for (int X = 0; X < APicture.width(); ++X) {
      const QColor C = APicture.pixelColor(X, Y);
      N += C.red() > 200 && C.green() > 120 && C.blue() < C.red() - 80;
    }
  return N;
}

}  // namespace

TEST(TPFXWindowsProgram, TheWindowsRunAsTheToolAsks)
{
  TEditorProgram Editor;
  // Lets the editor run and draw without a display: Qt uses its offscreen platform and EGL works
  // without a window surface.
  const std::vector<std::string> Offscreen = {"QT_QPA_PLATFORM=offscreen", "EGL_PLATFORM=surfaceless"};
  const TEditorRun List = Editor.Run({"--window-list"}, Offscreen);
  // The line end belongs to each text, so a longer name that only starts the same way does not
  // match.
  for (const char* Name : {"TFormPFXManager\n", "TFormPFXSourceEditor\n", "TFormPFXFire\n", "TFormPFXPerlin\n",
                           "TFormPFXThor\n", "TFormPFXFountain\n", "TFormPFXTracer\n"})
    EXPECT_NE(List.Out.find(Name), std::string::npos) << Name;

  const std::string Scene = (Editor.Temp() / "scene.png").string(), Shot = (Editor.Temp() / "pfx.png").string();
  // The arguments act in the order given, so the list is printed before the item is added and
  // again after it. The answer is named before the click that opens the input box.
  const TEditorRun Manager = Editor.Run({"--window", "TFormPFXManager", "--print", "ListBoxPFXManager", "--answer", "Fire1",
                                         "--click", "ButtonAddPFX", "--set", "ComboBoxPFXType=pfxFire", "--print",
                                         "ListBoxPFXManager", "--scene", Scene, "--shot", Shot},
                                        Offscreen);
  ASSERT_EQ(Manager.Status, 0) << Manager.Err;
  EXPECT_NE(Manager.Out.find("ListBoxPFXManager=Smoke|Flames|Tracer|Storms|Fountains\n"), std::string::npos) << Manager.Out;
  // The box proposes PFX and the number of items, which is five for the sample.
  EXPECT_NE(Manager.Out.find("input: Input Name|Prompt|PFX5\n"), std::string::npos) << Manager.Out;
  EXPECT_NE(Manager.Out.find("ListBoxPFXManager=Smoke|Flames|Tracer|Storms|Fountains|Fire1\n"), std::string::npos);
  EXPECT_GT(PictureColours(Shot), 8u) << "a window with its controls";
  EXPECT_GT(FirePixels(QImage(QString::fromStdString(Scene))), 200u) << "the new fire burns in the view";

  const std::string Tracer = (Editor.Temp() / "tracer.png").string();
  // The part after \"pfx:\" names the manager to bind; the printed values come from the sample's
  // tracer.
  const TEditorRun Bound = Editor.Run({"--window", "TFormPFXTracer", "--bind", "pfx:Tracer", "--print", "EditMinStep",
                                       "--print", "ComboBoxFXMode", "--shot", Tracer},
                                      Offscreen);
  ASSERT_EQ(Bound.Status, 0) << Bound.Err;
  EXPECT_NE(Bound.Out.find("EditMinStep=0.3000\nComboBoxFXMode=tfxBillboardMode\n"), std::string::npos) << Bound.Out;
  EXPECT_GT(PictureColours(Tracer), 8u);

  // An empty library proposes the first source name.
  const std::string Empty = (Editor.Temp() / "empty.sources").string();
  // An empty file opens as a library without sources, so the proposed name ends in 0.
  WriteTestFile(Empty, "");
  const TEditorRun Sources = Editor.Run({"--window", "TFormPFXSourceEditor", "--open", Empty, "--answer", "sparks", "--click",
                                         "ButtonAddPFXLibSource", "--print", "ListBoxPFXSourceLibrary"},
                                        Offscreen);
  ASSERT_EQ(Sources.Status, 0) << Sources.Err;
  EXPECT_NE(Sources.Out.find("input: Input Box|Prompt|PFXSource0\nListBoxPFXSourceLibrary=sparks\n"), std::string::npos)
      << Sources.Out;

  struct TCase { std::vector<std::string> Args; const char* Error; };
  // A manager of the wrong kind, a name that does not exist, and a name without \"pfx:\" in front.
  // Storms itself is a thor manager, so in the last case only the missing prefix is refused.
  const TCase Refused[] = {
      {{"--window", "TFormPFXTracer", "--bind", "pfx:Smoke"}, "Smoke is a pfxPerlin manager, not pfxTracer"},
      {{"--window", "TFormPFXFire", "--bind", "pfx:Nothing"}, "no particle-effect manager Nothing"},
      {{"--window", "TFormPFXThor", "--bind", "Storms"}, "pfx:NAME binds the manager of that name"},
  };
  for (const TCase& Case : Refused) {
    const TEditorRun Run = Editor.Run(Case.Args, Offscreen);
    // Each refusal must end the program with status 1 and give its reason on the error output, so
    // a script can notice it.
    EXPECT_EQ(Run.Status, 1) << Case.Error;
    EXPECT_NE(Run.Err.find(Case.Error), std::string::npos) << Run.Err;
  }
}

TEST(TPFXWindowsProgram, FilesOfRandomBytesChangeNothingAndSayNothing)
{
  TEditorProgram Editor;
  const std::vector<std::string> Offscreen = {"QT_QPA_PLATFORM=offscreen", "EGL_PLATFORM=surfaceless"};
  const std::string Noise = (Editor.Temp() / "noise.pfx").string(), Shot = (Editor.Temp() / "quiet.png").string();
  WriteBytes(Noise, 4096, 11);
  // Both windows say nothing of such a file and keep what they showed.
  for (const char* Window : {"TFormPFXManager", "TFormPFXSourceEditor"}) {
    // Taking a picture makes the run show the window after the file was tried. The run must still
    // end normally, with no message box recorded in its output.
    const TEditorRun Quiet = Editor.Run({"--window", Window, "--open", Noise, "--shot", Shot}, Offscreen);
    EXPECT_EQ(Quiet.Status, 0) << Window << ": " << Quiet.Err;
    EXPECT_EQ(Quiet.Out.find("message:"), std::string::npos) << Window << ": " << Quiet.Out;
  }
}
