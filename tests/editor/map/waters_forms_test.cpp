// The waters and water fields windows in this process over a copy of the sample project (its water
// types Lake and Sea, Lake current) on a new map; the boxes and file dialogs answered by the scripted
// dialogs.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <cmath>
#include <fstream>
#include <random>

#include "editor/map/map_windows.h"
#include "editor/map/waters_forms.h"
#include "editor/shell/color_editor.h"
#include "editor/shell/vector_editor.h"
#include "editor_windows_fixture.h"
#include "game/project/edit_manager.h"
#include "game/project/map.h"
#include "game/project/project.h"
#include "qvrbase/scene/viewer.h"
#include "game/project/water_fields.h"
#include "game/render/water_shader.h"
#include "game/render/water_types.h"

namespace {

// Fixture whose tests open a window over the sample project, pick a row, type into named edits or
// click buttons, and then check the result in the window's lists, in the project's water data and
// in the shader. The function handed to the base frees the waters form and the two value editor
// forms. Scripted dialog answers must be queued before the click that asks for them, because the
// dialog is answered while the click is still running.
class TWatersFormsTest : public TEditorWindowsTest
{
protected:
  TWatersFormsTest() : TEditorWindowsTest(RegisterMapWindows, [] {
                         FreeWaterForms();
                         FreeColorEditorForm();
                         FreeVectorEditorForm();
                       })
  {
  }
  TXWaterManager& Waters() const { return *Form->Project()->Map()->WaterManager(); }
  TXWaterFields& Fields() const { return *Form->Project()->Map()->WaterFields(); }
  // Opens the window by its class name, as the shell does, and returns the one global form, which
  // therefore has to exist once the call returns.
  TFormWaters& WatersForm()
  {
    OpenToolWindow(*Form, "TFormWaters");
    return *GetFormWaters();
  }
  // Setting the current row from code does not make Qt emit itemClicked, so the click is emitted
  // by hand for a window that listens to it. ARow must be an existing row, since item() gives null
  // for others.
  static void Select(QListWidget* AList, int ARow)
  {
    AList->setCurrentRow(ARow, QItemSelectionModel::ClearAndSelect);
    emit AList->itemClicked(AList->item(ARow));
  }
  // setText emits textChanged but neither textEdited nor editingFinished, so the checks after a
  // call rely on the form storing each text change at once. The assertion for a missing edit
  // leaves only this helper; the calling test carries on.
  static void Type(QWidget* AForm, const char* AName, const char* AText)
  {
    auto* Edit = FindControl<QLineEdit>(AForm, AName);
    ASSERT_NE(Edit, nullptr) << AName;
    Edit->setText(QString::fromUtf8(AText));
  }
};

}  // namespace

TEST_F(TWatersFormsTest, TextsThatAreNotNumbersStoreTheFieldsDefaults)
{
  TFormWaters& W = WatersForm();
  ASSERT_EQ(Waters().Collection().GetCount(), 2);
  Select(W.ListBoxWaters, 1);
  ASSERT_TRUE(W.GroupBoxWater->isEnabled());
  TXWaterItem& Sea = *Waters().Collection().GetWater(1);
  // The cases run in order on the same water, each reading its field only after its edit. Text
  // that is no number stores the default: "abc" gives 4 and, for the whole-number layer count,
  // "2.5" gives 1 while "3" is taken. A comma works as the decimal sign, so "0,25" is 0.25.
  // Single(0.7) is needed because the float nearest to 0.7 differs from the double.
  const struct { const char* Edit; const char* Text; std::function<double()> Field; double Expected; } Cases[] = {
      {"EditFresnelPower", "abc", [&] { return Sea.FresnelPower; }, 4.0},
      {"EditWaveAmp", "0,25", [&] { return Sea.WaveAmp; }, Single(0.25)},
      {"EditLayerCount", "2.5", [&] { return Sea.LayerCount; }, 1},
      {"EditLayerCount", "3", [&] { return Sea.LayerCount; }, 3},
      {"EditWaveDir1_Y", "x", [&] { return Sea.WaveDir1.Y; }, Single(0.7)},
      {"EditWaveDir1_X", "0.5", [&] { return Sea.WaveDir1.X; }, 0.5},
  };
  for (const auto& C : Cases) {
    Type(&W, C.Edit, C.Text);
    EXPECT_EQ(C.Field(), C.Expected) << C.Edit << " " << C.Text;
  }
  // Y got 0.7 from the "x" case, and the edit of X to 0.5 came after it, so this would catch an
  // edit that writes the whole vector.
  EXPECT_EQ(Sea.WaveDir1.Y, Single(0.7)) << "a component edit leaves the other";
}

TEST_F(TWatersFormsTest, OnlyTheCurrentWaterReachesTheShaderAndMakingOneCurrentAppliesAll)
{
  TFormWaters& W = WatersForm();
  ASSERT_EQ(Waters().GetCurrentWaterIndex(), 0);
  TXWaterShader& Shader = *Waters().Shader();
  // Taken before the edit, so that the comparison does not depend on the number the sample project
  // holds.
  const Single Power = Shader.FresnelPower;
  Select(W.ListBoxWaters, 1);
  Type(&W, "EditFresnelPower", "9");
  EXPECT_EQ(Shader.FresnelPower, Power) << "Sea is not current";
  // setCurrentIndex emits its change signal also when called from code, so this acts as the user's
  // choice. The 9 typed earlier was kept in Sea alone and reaches the shader only now.
  W.ComboBoxCurrentWater->setCurrentIndex(1);
  EXPECT_EQ(Waters().GetCurrentWaterIndex(), 1);
  EXPECT_EQ(Shader.FresnelPower, 9.0f);
  // The wave amplitude was not typed in this test, so finding Sea's 0.15 here shows that the
  // switch copies more than the edited value.
  EXPECT_EQ(Shader.WaveAmp, 0.15f) << "every value of Sea";
  Type(&W, "EditBumpFactor", "0.5");
  EXPECT_EQ(Shader.BumpFactor, 0.5f) << "the current water's edit shows at once";
}

TEST_F(TWatersFormsTest, ARenamedWaterShowsItsNameInTheListAtOnceAndInTheComboAfterARefill)
{
  TFormWaters& W = WatersForm();
  Select(W.ListBoxWaters, 1);
  // Kept before the rename, because the combo is expected to go on showing this text until
  // something refills it.
  const QString Old = W.ComboBoxCurrentWater->itemText(1);
  Type(&W, "EditName", "Swamp");
  EXPECT_EQ(Waters().Collection().GetWater(1)->Name, "Swamp");
  EXPECT_EQ(W.ListBoxWaters->item(1)->text(), "Swamp");
  EXPECT_EQ(W.ComboBoxCurrentWater->itemText(1), Old);
  // Add proposes the next number and refills both lists; Remove of the current one leaves none current.
  Dialogs->QueueInput(true, u"Bog");
  FindControl<QPushButton>(&W, "ButtonAddWater")->click();
  // The recorded value is the text the input box was opened with, not the answer "Bog". With
  // waters 0 and 1 present the proposal is Water2.
  EXPECT_EQ(Dialogs->CallsOf(TScriptedDialogService::dckInput).back().Value, u"Water2");
  EXPECT_EQ(W.ComboBoxCurrentWater->count(), 3);
  EXPECT_EQ(W.ComboBoxCurrentWater->itemText(1), "Swamp");
  // Row 0 is Lake, still the current water, so removing it takes three waters down to two and also
  // clears the current one instead of passing it to a neighbour.
  Select(W.ListBoxWaters, 0);
  FindControl<QPushButton>(&W, "ButtonRemoveWater")->click();
  EXPECT_EQ(Waters().Collection().GetCount(), 2);
  EXPECT_EQ(Waters().GetCurrentWater(), nullptr);
  EXPECT_FALSE(W.GroupBoxWater->isEnabled());
}

TEST_F(TWatersFormsTest, AWaterTypesFileThatDoesNotReadChangesNothing)
{
  TFormWaters& W = WatersForm();
  // The fixed seed makes the same 3000 bytes on each run, so a failure can be repeated.
  std::mt19937 Random(3);
  std::string Bytes(3000, '\0');
  for (char& C : Bytes)
    C = char(Random());
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the window opens it.
  std::ofstream(Folder.Program() / "noise.cfg", std::ios::binary) << Bytes;
  Dialogs->QueueFileName(true, NativeToEngineName((Folder.Program() / "noise.cfg").string()));
  FindControl<QPushButton>(&W, "ButtonOpen")->click();
  // Exactly one message is required first, because the next line reads element 0.
  ASSERT_EQ(Dialogs->MessageTexts().size(), 1u);
  EXPECT_NE(Dialogs->MessageTexts()[0].find("not a water types file"), String::npos) << Dialogs->MessageTexts()[0];
  // The count, the current index and the list are checked together: a load that cleared the
  // collection before finding the file unreadable would fail here.
  EXPECT_EQ(Waters().Collection().GetCount(), 2);
  EXPECT_EQ(Waters().GetCurrentWaterIndex(), 0);
  EXPECT_EQ(W.ListBoxWaters->count(), 2);
}

TEST_F(TWatersFormsTest, AFieldIsProposedByNumberAndTakesTheDraggedRectangle)
{
  OpenToolWindow(*Form, "TWaterFieldsForm");
  TWaterFieldsForm& W = *GetWaterFieldsForm();
  ASSERT_EQ(Fields().GetCount(), 0);
  Dialogs->QueueInput(true, u"Moat");
  FindControl<QPushButton>(&W, "ButtonWaterFieldAdd")->click();
  // Numbering starts from zero here: with no fields yet the proposed name ends in 0.
  EXPECT_EQ(Dialogs->CallsOf(TScriptedDialogService::dckInput).back().Value, u"WaterFieldDef0");
  ASSERT_EQ(Fields().GetCount(), 1);
  EXPECT_FALSE(W.SpeedButtonGetAreaFromTerrain->isEnabled()) << "no field selected";
  Select(W.ListBoxWaterFieldList, 0);
  EXPECT_TRUE(W.SpeedButtonGetAreaFromTerrain->isEnabled());
  // The corners as the terrain gives them: the map's y, world Z = -y.
  W.ApplyArea({10, 0, 20}, {30, 0, 5});
  const TXWaterField& F = *Fields().GetItem(0);
  EXPECT_EQ(F.Width, 20.0f);
  EXPECT_EQ(F.Height, 15.0f);
  EXPECT_EQ(F.X(), 20.0f);
  EXPECT_EQ(F.Z(), -12.5f);
  EXPECT_EQ(W.EditWaterFieldPosition->text(), "(20.000; 0.000; -12.500)");
  // A width that is not a number is stored as -1, not left at the 20 from the rectangle.
  Type(&W, "EditWaterFieldWidth", "abc");
  Type(&W, "EditOffsetY", "0,5");
  Type(&W, "EditWaterFieldName", "Pond");
  EXPECT_EQ(F.Width, -1.0f);
  EXPECT_EQ(F.OffsetY, 0.5f);
  EXPECT_EQ(W.ListBoxWaterFieldList->item(0)->text(), "Pond");
}

TEST_F(TWatersFormsTest, OpeningTheLakeAndSwampSampleRefillsTheWindowAndMakesItsDefaultCurrent)
{
  TFormWaters& W = WatersForm();
  // Sea is selected first so that the disabled group box at the end shows the refill dropping a
  // selection.
  Select(W.ListBoxWaters, 1);
  Dialogs->QueueFileName(true, ".\\data\\shaders\\water\\waters.cfg");
  FindControl<QPushButton>(&W, "ButtonOpen")->click();
  // The streamed text is evaluated only when the assertion fails, which is when there is a message
  // to index.
  ASSERT_TRUE(Dialogs->MessageTexts().empty()) << Dialogs->MessageTexts()[0];
  ASSERT_EQ(W.ListBoxWaters->count(), 2);
  // There were two waters before the load as well, so it is this name, not the count, that shows
  // the list was refilled.
  EXPECT_EQ(W.ListBoxWaters->item(1)->text(), "Swamp");
  EXPECT_EQ(W.ComboBoxCurrentWater->currentText(), "Lake");
  EXPECT_FALSE(W.GroupBoxWater->isEnabled()) << "no water selected after the refill";
  EXPECT_EQ(Waters().Shader()->MaxDepth, 1.5f) << "Lake's settings in the shader";
}

TEST_F(TWatersFormsTest, ARectangleDraggedOnTheTerrainSizesAndPlacesTheSelectedField)
{
  OpenToolWindow(*Form, "TWaterFieldsForm");
  TWaterFieldsForm& W = *GetWaterFieldsForm();
  Dialogs->QueueInput(true, u"Lake");
  FindControl<QPushButton>(&W, "ButtonWaterFieldAdd")->click();
  Select(W.ListBoxWaterFieldList, 0);
  W.SpeedButtonGetAreaFromTerrain->click();
  TXProject& P = *Form->Project();
  TXEditManager* Edit = P.EditManager();
  ASSERT_TRUE(Edit->AreaPickRunning());
  P.Viewer()->Render(nullptr);
  // The drag goes from the upper right to the lower left, so the first corner is not the smaller
  // one in both directions and the size has to be taken without its sign.
  const Integer X1 = P.Viewer()->Width() * 3 / 4, Y1 = P.Viewer()->Height() / 4;
  const Integer X2 = P.Viewer()->Width() / 3, Y2 = P.Viewer()->Height() * 2 / 3;
  // The expected corners are worked out before the drag, from the same screen points the mouse
  // will use.
  const TVector3f A = P.ScreenToTerrainPoint(X1, Y1), B = P.ScreenToTerrainPoint(X2, Y2);
  DragOverTheView(P, X1, Y1, X2, Y2);
  // One drag ends the pick; the button has to be pressed again for another rectangle.
  EXPECT_FALSE(Edit->AreaPickRunning());
  const TXWaterField& F = *Fields().GetItem(0);
  EXPECT_FLOAT_EQ(F.Width, std::fabs(A.X - B.X));
  EXPECT_FLOAT_EQ(F.Height, std::fabs(A.Z - B.Z));
  // If both screen points fell on one terrain point, the comparisons above would hold with zeros,
  // so a real extent is asked for.
  EXPECT_GT(F.Width, 0.5f) << "a rectangle, not a point";
  EXPECT_FLOAT_EQ(F.X(), (A.X + B.X) / 2);
  EXPECT_FLOAT_EQ(F.Z(), -(A.Z + B.Z) / 2) << "world Z is the map's -y";
  Single Level = 0;
  EXPECT_TRUE(F.WaterLevelAt(F.X(), F.Z(), Level)) << "the rectangle's middle is water";
}

TEST_F(TWatersFormsTest, AColourFromTheColourDialogIsStoredShownAndAppliedToTheCurrentWater)
{
  TFormWaters& W = WatersForm();
  Select(W.ListBoxWaters, 0);
  // The timer is set before the click because the click waits in the colour dialog. The dialog's
  // own event loop runs this function, which sets the colour and presses Apply so that the click
  // can return.
  QTimer::singleShot(0, [] {
    GetColorEditorForm()->ColorEditor()->SetColor({0, 1, 0.2f, 1});
    FindControl<QPushButton>(GetColorEditorForm(), "ButtonApply")->click();
  });
  FindControl<QPushButton>(&W, "ButtonDeepColor")->click();
  // Stored value, shown text and shader are checked on their own, as each could be missed
  // separately.
  EXPECT_EQ(Waters().Collection().GetWater(0)->DeepColor.Y, 1.0f);
  EXPECT_EQ(FindControl<QLineEdit>(&W, "EditDeepColor")->text(), "(0; 1; 0.2; 1)");
  EXPECT_EQ(Waters().Shader()->DeepColor.Z, 0.2f) << "Lake is current";
}

TEST_F(TWatersFormsTest, AnEditedWaterIsSavedAndReadBack)
{
  TFormWaters& W = WatersForm();
  Select(W.ListBoxWaters, 1);
  Type(&W, "EditFresnelPower", "7");
  Type(&W, "EditName", "Swamp");
  const String Name = NativeToEngineName((Folder.Program() / "saved.cfg").string());
  Dialogs->QueueFileName(true, Name);
  FindControl<QPushButton>(&W, "ButtonSave")->click();
  ASSERT_TRUE(Dialogs->MessageTexts().empty()) << Dialogs->MessageTexts()[0];
  // A fresh collection reads the file, so the values can come only from what was saved and not
  // from the window's data.
  TXWaterCollection Read;
  ASSERT_TRUE(Read.LoadFromFile(Name));
  ASSERT_EQ(Read.GetCount(), 2);
  EXPECT_EQ(Read.GetWater(1)->Name, "Swamp");
  EXPECT_EQ(Read.GetWater(1)->FresnelPower, 7.0f);
}
