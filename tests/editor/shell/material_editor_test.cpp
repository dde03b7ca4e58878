// The material editor: its face and texture frames, "Apply", "OK" and "Cancel", a library texture,
// values the lists do not hold, and the preview drawn off screen with the edited material.
#include "editor/shell/material_editor.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <functional>

#include "editor/shell/color_editor.h"
#include "editor/shell/track_bar_edit.h"
#include "editor/shell/vector_editor.h"
#include "forms_test_support.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/solids.h"
#include "qvrbase/scene/textures.h"

namespace {

// A red, shiny, wire-frame material with a green back and an enabled texture.
void FillTestMaterial(TQVRMaterial& AMaterial)
{
  // The cancel test relies on these exact values: shininess 50, pmLines, maNearest, bmTransparency
  // and moIgnoreFog must show up in the controls or still be there after "Cancel". Changing one
  // here means changing that test too.
  AMaterial.FrontProperties()->Diffuse()->SetColor({1, 0, 0, 1});
  AMaterial.FrontProperties()->SetShininess(50);
  AMaterial.FrontProperties()->SetPolygonMode(pmLines);
  AMaterial.GetBackProperties()->Ambient()->SetColor({0, 1, 0, 1});
  AMaterial.GetTexture()->SetDisabled(false);
  AMaterial.GetTexture()->SetMagFilter(maNearest);
  AMaterial.SetBlendingMode(bmTransparency);
  AMaterial.SetMaterialOptions(MaterialOptionBit(moIgnoreFog));
}

QComboBox* MaterialCombo(QWidget* AForm, const char* AName)
{
  return FindControl<QComboBox>(AForm, AName);
}

// Execute on AMaterial; AWhile runs inside the dialog, then ACloseWith is clicked.
bool MaterialExecute(TMaterialEditorForm* AForm, TQVRMaterial& AMaterial, std::function<void()> AWhile, const char* ACloseWith)
{
  // Execute does not return until the dialog closes, so the work has to be queued before it is
  // called. A timer of 0 fires as soon as the dialog's event loop runs. AForm is the context
  // object, so the call is dropped if the form is destroyed first.
  QTimer::singleShot(0, AForm, [AForm, AWhile, ACloseWith] {
    AWhile();
    // The click must come last: it closes the dialog and lets Execute return, with true after
    // "BBOk" and false after "BBCancel".
    FindControl<QPushButton>(AForm, ACloseWith)->click();
  });
  return AForm->Execute(&AMaterial);
}

struct TMaterialEditorTest : ::testing::Test
{
  TMaterialEditorTest()
  {
    // The last argument 0 keeps a value already set in the environment, so a run can choose
    // another EGL platform. The member initialisers have run by now, so Form already exists at
    // this point.
    setenv("EGL_PLATFORM", "surfaceless", 0);
    FillTestMaterial(Material);
  }
  // The body of the destructor runs before the members are destroyed, so the form is gone before
  // the Material it was loaded from. Freeing it also keeps control values from leaking into the
  // next test.
  ~TMaterialEditorTest() override { FreeMaterialEditorForm(); }
  TQVRMaterial Material{nullptr};
  TMaterialEditorForm* Form = GetMaterialEditorForm();
};

}  // namespace

// The face frame is tested on its own, without the material form. The test follows one set of
// properties into the working copy, from there into the controls, and then edits back from the
// controls into the copy.
TEST(TRFaceEditor, LoadingFiresThreeChangesAndTheWorkingCopyEqualsTheProperties)
{
  TRFaceEditor Editor;
  TQVRFaceProperties Props(nullptr);
  Props.Ambient()->SetColor({0.2f, 0.4f, 0.6f, 1});
  Props.Specular()->SetColor({1, 1, 1, 0.5f});
  Props.SetShininess(77);
  Props.SetPolygonMode(pmPoints);
  int Changes = 0;
  Editor.OnChange = [&](TRFaceEditor*) { ++Changes; };
  Editor.SetFaceProperties(&Props);
  // The count is exact on purpose: a load that tells its owner more or less often than three times
  // fails here.
  EXPECT_EQ(Changes, 3);
  // Copy refers to the editor's own working copy, so the edits further down can be read through it
  // without fetching it again.
  const TQVRFaceProperties& Copy = *Editor.FaceProperties();
  EXPECT_EQ(Copy.Ambient()->Color().Y, 0.4f);
  // An alpha of 0.5 would be 127.5 on a scale of 0 to 255, which no whole step can hold. Exact
  // equality therefore shows that loading does not round the stored colour to bytes.
  EXPECT_EQ(Copy.Specular()->Color().W, 0.5f);
  EXPECT_EQ(Copy.Shininess(), 77);
  EXPECT_EQ(Copy.PolygonMode(), pmPoints);
  EXPECT_EQ(Editor.Shininess()->GetPosition(), 77);
  // The colour editor counts from 0 to 255: 0.6 * 255 = 153. The icon below follows the same rule,
  // with 0.2 giving 51 and 0.4 giving 102.
  EXPECT_EQ(Editor.ColorEditor(0)->Blue(), 153);
  // Each tab shows its colour.
  EXPECT_EQ(Editor.Pages()->tabIcon(0).pixmap(16, 16).toImage().pixel(8, 8), qRgb(51, 102, 153));
  // A change of one control writes its value and tells once.
  Changes = 0;
  // Page 1 is the diffuse colour. Several channels change here, yet it counts as one change;
  // together with the polygon mode below that makes the 2 expected at the end.
  Editor.ColorEditor(1)->SetColor({0, 0, 1, 1});
  EXPECT_EQ(Copy.Diffuse()->Color().Z, 1.0f);
  // The enumeration value is used as the row number, so the list must keep the order of the
  // enumeration.
  Editor.PolygonMode()->setCurrentIndex(pmFill);
  EXPECT_EQ(Copy.PolygonMode(), pmFill);
  EXPECT_EQ(Changes, 2);
}

// The same form is executed three times on one material: edits then "Cancel", "Apply" then
// "Cancel", and edits then "OK". The order matters, since the later expectations build on what the
// earlier runs left in Material.
TEST_F(TMaterialEditorTest, CancelLeavesTheMaterialAndApplyKeepsWhatItGave)
{
  EXPECT_EQ(Form->windowTitle(), "Material Editor");
  EXPECT_FALSE(MaterialExecute(Form, Material, [&] {
    EXPECT_EQ(MaterialCombo(Form, "CBBlending")->currentText(), "bmTransparency");
    EXPECT_TRUE(FindControl<QCheckBox>(Form, "ChBIgnoreFog")->isChecked());
    EXPECT_EQ(Form->FEFront()->PolygonMode()->currentText(), "pmLines");
    // The three edits touch three different places, the form's own list, the front face frame and
    // the texture frame, so "Cancel" has to hold back all of them.
    MaterialCombo(Form, "CBBlending")->setCurrentText("bmAdditive");
    Form->FEFront()->Shininess()->SetPosition(10);
    MaterialCombo(Form, "CBMagFilter")->setCurrentText("maLinear");
  }, "BBCancel"));
  EXPECT_EQ(Material.BlendingMode(), bmTransparency);
  EXPECT_EQ(Material.FrontProperties()->Shininess(), 50);
  EXPECT_EQ(Material.GetTexture()->MagFilter(), maNearest);

  EXPECT_FALSE(MaterialExecute(Form, Material, [&] {
    MaterialCombo(Form, "CBBlending")->setCurrentText("bmModulate");
    FindControl<QPushButton>(Form, "BBApply")->click();
    // This edit comes after "Apply", so it must be lost with the cancel. FillTestMaterial sets no
    // face culling, which is why fcBufferDefault is expected below.
    MaterialCombo(Form, "CBFaceCulling")->setCurrentText("fcNoCull");
  }, "BBCancel"));
  EXPECT_EQ(Material.BlendingMode(), bmModulate) << "applied before the cancel";
  EXPECT_EQ(Material.FaceCulling(), fcBufferDefault);

  EXPECT_TRUE(MaterialExecute(Form, Material, [&] {
    FindControl<QCheckBox>(Form, "ChBIgnoreFog")->setChecked(false);
    FindControl<QCheckBox>(Form, "ChBNoLighting")->setChecked(true);
    Form->FEBack()->ColorEditor(0)->SetColor({0, 0, 1, 1});
    MaterialCombo(Form, "CBMinFilter")->setCurrentText("miNearest");
  }, "BBOk"));
  // The options are compared as a whole set: moIgnoreFog, set by the fixture, must be gone and
  // moNoLighting must be the single bit left.
  EXPECT_EQ(Material.MaterialOptions(), MaterialOptionBit(moNoLighting));
  EXPECT_EQ(Material.GetBackProperties()->Ambient()->Color().Z, 1.0f);
  EXPECT_EQ(Material.GetTexture()->MinFilter(), miNearest);
  EXPECT_EQ(Material.FrontProperties()->Diffuse()->Color().X, 1.0f) << "untouched values come back as they were";
}

TEST_F(TMaterialEditorTest, ALibraryTextureIsShownButNotWrittenBack)
{
  TQVRTextureLibrary Library;
  TQVRLibTexture* Stone = Library.Add();
  Stone->SetName("stone");
  Stone->Texture()->SetTextureWrap(twVertical);
  Material.SetTextureLibrary(&Library);
  Material.SetLibTextureName("stone");
  // Without this the test could pass on the material's own texture and say nothing about the
  // library's.
  ASSERT_EQ(Material.GetTexture(), Stone->Texture());
  EXPECT_TRUE(MaterialExecute(Form, Material, [&] {
    EXPECT_EQ(MaterialCombo(Form, "CBTextureWrap")->currentText(), "twVertical");
    MaterialCombo(Form, "CBTextureWrap")->setCurrentText("twNone");
  }, "BBOk"));
  EXPECT_EQ(Stone->Texture()->TextureWrap(), twVertical);
  // Material belongs to the fixture and outlives the local Library, so it lets go of the library's
  // texture by name before the library is destroyed.
  Material.SetLibTextureName("");
}

TEST_F(TMaterialEditorTest, AValueTheListsDoNotHoldShowsNoSelection)
{
  TRTextureEdit Frame;
  TQVRTexture Texture(nullptr);
  // The lists have no entry for tfNormalMap and tmmEyePlane, so those two boxes stand at index -1,
  // while tcHighSpeed is listed and gets selected.
  Texture.SetTextureFormat(tfNormalMap);
  Texture.SetMappingMode(tmmEyePlane);
  Texture.SetCompression(tcHighSpeed);
  Texture.MappingSCoordinates()->SetVector4(1, 2, 3, 4);
  int Changes = 0;
  Frame.OnChange = [&](TRTextureEdit*) { ++Changes; };
  Frame.SetTexture(&Texture);
  EXPECT_EQ(Changes, 1);
  EXPECT_EQ(MaterialCombo(&Frame, "CBTextureFormat")->currentIndex(), -1);
  EXPECT_EQ(MaterialCombo(&Frame, "CBMappingMode")->currentIndex(), -1);
  EXPECT_EQ(MaterialCombo(&Frame, "CBCompression")->currentText(), "tcHighSpeed");
  EXPECT_EQ(FindControl<QLineEdit>(&Frame, "EDMapS")->text(), "(1; 2; 3; 4)");
  // The class list shows friendly names, not class names: "PicFile Image" chosen below creates a
  // TQVRPicFileImage.
  EXPECT_EQ(MaterialCombo(&Frame, "CBImageClass")->currentText(), QString::fromUtf8(Texture.Image()->GetFriendlyName().c_str()));
  // Choosing an entry sets a listed value.
  MaterialCombo(&Frame, "CBTextureFormat")->setCurrentText("tfRGBA");
  EXPECT_EQ(Frame.Texture()->TextureFormat(), tfRGBA);
  EXPECT_EQ(Texture.TextureFormat(), tfNormalMap) << "the frame edits its own copy";
  // Another image class replaces the image.
  MaterialCombo(&Frame, "CBImageClass")->setCurrentText("PicFile Image");
  EXPECT_EQ(Frame.Texture()->Image()->ClassName(), "TQVRPicFileImage");
  // The mapping planes go through the vector dialog.
  QTimer::singleShot(0, [] {
    // Only Y is typed, so the other three numbers keep the 0 they had and the edit line shows (0;
    // 9; 0; 0).
    FindControl<QLineEdit>(GetVectorEditorForm(), "EDy")->setText("9");
    FindControl<QPushButton>(GetVectorEditorForm(), "BBok")->click();
  });
  // The argument true picks the T plane. The call blocks while the vector dialog is open, so the
  // timer above must already be set.
  Frame.SBMapEditClick(true);
  EXPECT_EQ(Frame.Texture()->MappingTCoordinates()->Y(), 9.0f);
  EXPECT_EQ(FindControl<QLineEdit>(&Frame, "EDMapT")->text(), "(0; 9; 0; 0)");
  // The fixture frees only the material editor's form, so the shared vector dialog is freed here.
  FreeVectorEditorForm();
}

TEST_F(TMaterialEditorTest, ThePicturesFileIsChosenInsideTheProgramFolder)
{
  TScriptedDialogs Dialogs;
  TRTextureEdit Frame;
  MaterialCombo(&Frame, "CBImageClass")->setCurrentText("PicFile Image");
  // The answer is queued before the click, because the file dialog takes it while SBEditImageClick
  // runs.
  Dialogs->QueueFileName(true, "\\nowhere\\stone.bmp");
  Frame.SBEditImageClick();
  ASSERT_EQ(Dialogs->MessageTexts().size(), 1u);
  EXPECT_NE(Dialogs->MessageTexts()[0].find("\\nowhere\\stone.bmp lies outside the program folder"), std::string::npos);
  // The cast holds because "PicFile Image" was chosen above. The pointer is used again after the
  // second click, so picking a file must change this image and not replace it.
  auto* Image = static_cast<TQVRPicFileImage*>(Frame.Texture()->Image());
  EXPECT_EQ(Image->PictureFileName(), "");
  Dialogs->QueueFileName(true, ProgramFolder() + "textures\\stone.bmp");
  Frame.SBEditImageClick();
  // The program folder at the front is replaced by ".\", so the stored name does not depend on
  // where the program lies.
  EXPECT_EQ(Image->PictureFileName(), ".\\textures\\stone.bmp");
}

TEST_F(TMaterialEditorTest, ThePreviewKeepsTheMaterialAcrossObjectsAndShowsTheBlending)
{
  // These settings take away what would tint the cube: with no texture, no lighting and filled
  // faces, its pixels should come close to the diffuse colour itself.
  Material.GetTexture()->SetDisabled(true);
  Material.SetBlendingMode(bmOpaque);
  Material.SetMaterialOptions(MaterialOptionBit(moNoLighting));
  Material.FrontProperties()->SetPolygonMode(pmFill);
  Material.FrontProperties()->Diffuse()->SetColor({0.2f, 0.2f, 0.8f, 1});
  // Loading without Execute opens no modal loop, so the controls can be worked directly from here
  // on.
  Form->LoadMaterial(&Material);
  TRMaterialPreview* Preview = Form->MPPreview();
  MaterialCombo(Form, "CBBackground")->setCurrentText("on a red background");
  const QImage Opaque = Preview->RenderPicture();
  ASSERT_FALSE(Opaque.isNull());
  ASSERT_EQ(Opaque.size(), QSize(TRMaterialPreview::ViewWidth, TRMaterialPreview::ViewHeight));
  const QPoint Centre(Opaque.width() / 2, Opaque.height() / 2);
  const QColor Cube = Opaque.pixelColor(Centre);
  // The diffuse colour gives 0.8 * 255 = 204 for blue and 0.2 * 255 = 51 for red; the limits of
  // 150 and 100 leave room for differences between renderers.
  EXPECT_GT(Cube.blue(), 150) << "the cube in the edited colour";
  EXPECT_LT(Cube.red(), 100);
  // The background plane fills the view, lit in the chosen colour.
  const QColor Corner = Opaque.pixelColor(3, 3);
  EXPECT_GT(Corner.red(), 100);
  EXPECT_LT(Corner.green() + Corner.blue(), 60);

  MaterialCombo(Form, "CBBlending")->setCurrentText("bmAdditive");
  EXPECT_EQ(Preview->GetVisibleMaterial()->BlendingMode(), bmAdditive);
  EXPECT_EQ(Material.BlendingMode(), bmOpaque) << "only the preview changes before Apply";
  const QColor Added = Preview->RenderPicture().pixelColor(Centre);
  // The opaque cube had less than 100 of red at this same point, so a value above 150 shows that
  // the background comes through.
  EXPECT_GT(Added.red(), 150) << "the cube adds to the red behind it";
  EXPECT_GT(Added.blue(), 150);

  MaterialCombo(Form, "CBObject")->setCurrentText("Sphere");
  // The sphere has a material of its own, so the edited values must be carried over to it when the
  // object changes, and must still hold on the way back to the cube.
  EXPECT_EQ(Preview->GetVisibleMaterial(), Preview->Sphere()->Material());
  EXPECT_EQ(Preview->GetVisibleMaterial()->BlendingMode(), bmAdditive);
  EXPECT_FALSE(Preview->Cube()->Visible());
  MaterialCombo(Form, "CBObject")->setCurrentText("Cube");
  EXPECT_EQ(Preview->GetVisibleMaterial()->BlendingMode(), bmAdditive);
  EXPECT_TRUE(SaveShot(Form, "material_editor"));
}
