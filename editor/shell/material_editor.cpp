/*
 * Builds a dialog that edits a scene material and shows the result on a small preview scene. The
 * face and texture editors each keep a working copy: a control's handler writes its value into the
 * copy and then raises OnChange. The form answers by gathering the values of all its controls into
 * the material of the preview object now visible, and redraws. The caller's material receives the
 * edits only on OK or Apply, through the same gathering routine. While values are loaded into
 * controls, the FUpdating flags and signal blockers keep half-loaded controls from writing back,
 * so loading has to finish before the working copies follow the user again.
 */
#include "editor/shell/material_editor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QOpenGLWidget>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "editor/shell/color_editor.h"
#include "editor/shell/track_bar_edit.h"
#include "editor/shell/vector_editor.h"
#include "editor/shell/window_slot.h"
#include "editor/shell/window_values.h"
#include "forms/convert.h"
#include "platform/qt_gl/qt_view_window.h"
#include "qvrbase/scene/camera.h"
#include "qvrbase/scene/graphics.h"
#include "qvrbase/scene/light_source.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/memory_viewer.h"
#include "qvrbase/scene/plane_sprite.h"
#include "qvrbase/scene/scene.h"
#include "qvrbase/scene/scene_viewer.h"
#include "qvrbase/scene/solids.h"
#include "qvrbase/scene/texture_images.h"
#include "rtl/codepage.h"
#include "rtl/string_list.h"

namespace {

// Qt selects entry 0 when the first item enters an empty combo box. Callers connect their handlers
// after this returns, so that first selection does not reach them.
QComboBox* MeNamedCombo(QWidget* AParent, const char* AName, const char* const* AItems, int ACount)
{
  auto* Combo = new QComboBox(AParent);
  Combo->setObjectName(AName);
  for (int I = 0; I < ACount; ++I)
    Combo->addItem(AItems[I]);
  return Combo;
}

// An index into a list of ACount entries, or no selection.
void MeShowIndex(QComboBox* ACombo, int AIndex)
{
  // Blocks currentIndexChanged, so showing a value does not count as an edit by the user.
  const QSignalBlocker Quiet(ACombo);
  // A value past the end of the list shows as no selection: with 4 entries, 3 is selected but 4
  // gives -1. The handlers and ApplyTo skip a negative index, so such a value is not overwritten
  // by a wrong one.
  ACombo->setCurrentIndex(AIndex >= 0 && AIndex < ACombo->count() ? AIndex : -1);
}

// One combo box of the texture editor and the texture setting it edits.
struct TTextureComboRow
{
  const char* Name;
  const char* Label;
  // The position in this list is cast straight to the enumeration by Set, so the names must stand
  // in the order of the enumeration's values.
  const char* const* Items;
  int Count;                                   // the first Count values of the enumeration
  // Get and Set are plain function pointers; the lambdas in the table convert to them because they
  // capture nothing.
  int (*Get)(const TQVRTexture&);
  void (*Set)(TQVRTexture&, int);
};

using MeTTex = TQVRTexture;
// The row number ties everything together: FCombos is filled in this order, and ComboChange and
// ShowTexture use one index for both the combo box and its row. Inserting a row before the last
// one also means moving MappingPlanesBefore.
const TTextureComboRow TextureComboRows[] = {
    {"CBMagFilter", "MagFilter", MagFilterNames, 2, [](const MeTTex& X) { return int(X.MagFilter()); },
     [](MeTTex& X, int V) { X.SetMagFilter(TQVRMagFilter(V)); }},
    {"CBMinFilter", "MinFilter", MinFilterNames, 6, [](const MeTTex& X) { return int(X.MinFilter()); },
     [](MeTTex& X, int V) { X.SetMinFilter(TQVRMinFilter(V)); }},
    {"CBTextureMode", "Tex.Mode", TextureModeNames, 4, [](const MeTTex& X) { return int(X.TextureMode()); },
     [](MeTTex& X, int V) { X.SetTextureMode(TQVRTextureMode(V)); }},
    {"CBTextureWrap", "Tex.Wrap", TextureWrapNames, 4, [](const MeTTex& X) { return int(X.TextureWrap()); },
     [](MeTTex& X, int V) { X.SetTextureWrap(TQVRTextureWrap(V)); }},
    {"CBImageAlpha", "Img.Alpha", TextureImageAlphaNames, 4, [](const MeTTex& X) { return int(X.ImageAlpha()); },
     [](MeTTex& X, int V) { X.SetImageAlpha(TQVRTextureImageAlpha(V)); }},
    {"CBCompression", "Compression", TextureCompressionNames, 5, [](const MeTTex& X) { return int(X.Compression()); },
     [](MeTTex& X, int V) { X.SetCompression(TQVRTextureCompression(V)); }},
    {"CBFilteringQuality", "FilteringQuality", TextureFilteringQualityNames, 6,
     [](const MeTTex& X) { return int(X.FilteringQuality()); },
     [](MeTTex& X, int V) { X.SetFilteringQuality(TQVRTextureFilteringQuality(V)); }},
    {"CBMappingMode", "MappingMode", TextureMappingModeNames, 7, [](const MeTTex& X) { return int(X.MappingMode()); },
     [](MeTTex& X, int V) { X.SetMappingMode(TQVRTextureMappingMode(V)); }},
    {"CBTextureFormat", "TextureFormat", TextureFormatNames, 9, [](const MeTTex& X) { return int(X.TextureFormat()); },
     [](MeTTex& X, int V) { X.SetTextureFormat(TQVRTextureFormat(V)); }},
};
// The mapping planes' rows stand before this row of the table.
constexpr size_t MappingPlanesBefore = 8;

// Makes the tab icon for a colour. Alpha is dropped, so a transparent colour still gives a solid
// icon.
QPixmap MeFilledPixmap(const TVector4f& AColor)
{
  QPixmap Icon(16, 16);
  // Scales 0..1 to 0..255 and clamps, since QColor accepts no component outside that range. 0.5
  // gives 127.5, rounded to 128; 1.5 gives 383, cut to 255.
  const auto Byte255 = [](Single AValue) { return std::clamp(int(std::lround(AValue * 255)), 0, 255); };
  Icon.fill(QColor(Byte255(AColor.X), Byte255(AColor.Y), Byte255(AColor.Z)));
  return Icon;
}

}  // namespace

// ---- TRFaceEditor ----

TRFaceEditor::TRFaceEditor(QWidget* AParent) : QWidget(AParent), FFaceProperties(std::make_unique<TQVRFaceProperties>(nullptr))
{
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(2, 2, 2, 2);
  FPages = new QTabWidget(this);
  FPages->setObjectName("PageControl");
  const char* const Tabs[4] = {"Ambient", "Diffuse", "Emission", "Specular"};
  const char* const Names[4] = {"CEAmbiant", "CEDiffuse", "CEEmission", "CESpecular"};
  for (int I = 0; I < 4; ++I) {
    FColors[I] = new TRColorEditor(FPages);
    FColors[I]->setObjectName(Names[I]);
    // The four colour editors share one handler, which reads all of them again, so it need not
    // know which one changed.
    FColors[I]->OnChange = [this](TRColorEditor*) { ColorsChanged(); };
    FPages->addTab(FColors[I], Tabs[I]);
  }
  Layout->addWidget(FPages);
  auto* Row = new QGridLayout;
  Row->addWidget(new QLabel("Shininess", this), 0, 0);
  FShininess = new TRTrackBarEdit(this);
  FShininess->setObjectName("TBEShininess");
  FShininess->SetRange(0, 128, 16);
  FShininess->OnChange = [this](TRTrackBarEdit*) { ShininessChanged(); };
  Row->addWidget(FShininess, 0, 1);
  Row->addWidget(new QLabel("Polygon mode", this), 1, 0);
  FPolygonMode = MeNamedCombo(this, "CBPolygonMode", PolygonModeNames, 3);
  connect(FPolygonMode, &QComboBox::currentIndexChanged, this, TForm::Guarded([this] { PolygonModeChanged(); }));
  Row->addWidget(FPolygonMode, 1, 1);
  Layout->addLayout(Row);
  // Passes the working copy to its own setter, which brings the controls and tab icons in line
  // with the default values. This comes last because the setter touches every control made above.
  SetFaceProperties(FFaceProperties.get());
}

TRFaceEditor::~TRFaceEditor() = default;

// Loads the controls from AProps and then brings the working copy in line. Null changes nothing.
// OnChange runs three times per call, once from each of the handlers called below, so a listener
// must cope with repeated notifications.
void TRFaceEditor::SetFaceProperties(const TQVRFaceProperties* AProps)
{
  if (!AProps)
    return;
  // A copy first: AProps may be the working copy itself.
  TQVRFaceProperties Shown(nullptr);
  Shown.Assign(AProps);
  // Setting the first colour may call ColorsChanged while the other editors still hold old values.
  // The flag makes the handlers return until every control is filled.
  FUpdating = true;
  FColors[0]->SetColor(Shown.Ambient()->Color());
  FColors[1]->SetColor(Shown.Diffuse()->Color());
  FColors[2]->SetColor(Shown.Emission()->Color());
  FColors[3]->SetColor(Shown.Specular()->Color());
  FShininess->SetPosition(Shown.Shininess());
  MeShowIndex(FPolygonMode, Shown.PolygonMode());
  FUpdating = false;
  // Called by hand because the flag has held the handlers back. This call also repaints the tab
  // icons, which no other step does.
  ColorsChanged();
  ShininessChanged();
  PolygonModeChanged();
  // The controls hold every value now; what they cannot hold (a colour out of range) comes over as
  // it was given.
  FFaceProperties->Assign(&Shown);
}

void TRFaceEditor::Changed()
{
  if (OnChange)
    OnChange(this);
}

// Copies all four colours on any change. The index in FColors fixes the meaning: 0 ambient, 1
// diffuse, 2 emission, 3 specular, the same as the tab order.
void TRFaceEditor::ColorsChanged()
{
  if (FUpdating)
    return;
  for (int I = 0; I < 4; ++I)
    FPages->setTabIcon(I, QIcon(MeFilledPixmap(FColors[I]->GetColor())));
  FFaceProperties->Ambient()->SetColor(FColors[0]->GetColor());
  FFaceProperties->Diffuse()->SetColor(FColors[1]->GetColor());
  FFaceProperties->Emission()->SetColor(FColors[2]->GetColor());
  FFaceProperties->Specular()->SetColor(FColors[3]->GetColor());
  Changed();
}

void TRFaceEditor::ShininessChanged()
{
  if (FUpdating)
    return;
  // The clamp has to come before the narrowing to Byte: 300 becomes 128, whereas the bare cast
  // would wrap it to 44.
  FFaceProperties->SetShininess(Byte(std::clamp<Integer>(FShininess->GetPosition(), 0, 128)));
  Changed();
}

void TRFaceEditor::PolygonModeChanged()
{
  if (FUpdating)
    return;
  // With no selection the working copy keeps its mode, though listeners are still told.
  if (FPolygonMode->currentIndex() >= 0)
    FFaceProperties->SetPolygonMode(TPolygonMode(FPolygonMode->currentIndex()));
  Changed();
}

// ---- TRTextureEdit ----

namespace {

// The editors of the images that come from a file: the file is chosen in a dialog; a name kept in
// the image is stored relative to the program folder, and one outside it is refused.
class TFileImageEditor : public TQVRTextureImageEditor
{
public:
  // Tries the image classes in turn. True means the image was altered and the caller has to
  // announce it; a cancelled choice or an image of another class gives false and leaves the image
  // as it was.
  bool Edit(TQVRTextureImage* AImage) override
  {
    if (auto* Pic = dynamic_cast<TQVRPicFileImage*>(AImage)) {
      String Relative;
      if (!ChooseProgramFile(TPlatformUIHooks::fdkOpenPicture, "Open picture", Pic->PictureFileName(), String(), String(), Relative))
        return false;
      Pic->SetPictureFileName(Relative);
      return true;
    }
    if (auto* DDS = dynamic_cast<TQVRDDSImage*>(AImage)) {
      String Relative;
      if (!ChooseProgramFile(TPlatformUIHooks::fdkOpen, "Open DDS image", DDS->DDSFileName(), "DDS images (*.dds)|*.dds", "dds",
                             Relative))
        return false;
      DDS->SetDDSFileName(Relative);
      return true;
    }
    if (auto* Persistent = dynamic_cast<TQVRPersistentImage*>(AImage)) {
      // The picture itself is kept, not its name.
      String Name;
      const TPersonsFileScope Persons;
      if (!Dialogs().FileDialog(TPlatformUIHooks::fdkOpenPicture, u"Open picture", Name))
        return false;
      Persistent->LoadFromFile(Name);
      return true;
    }
    return false;
  }
};

void EnsureFileImageEditors()
{
  // The initialiser of a function-local static runs once, so the editor is registered on the first
  // call only. Editor is static too, because the registry is given its address and uses it after
  // this function has returned.
  static const bool Registered = [] {
    static TFileImageEditor Editor;
    for (TClass C : {&TQVRPicFileImage::StaticClass(), &TQVRDDSImage::StaticClass(), &TQVRPersistentImage::StaticClass()})
      RegisterTextureImageEditor(C, &Editor);
    return true;
  }();
  (void)Registered;
}

}  // namespace

TRTextureEdit::TRTextureEdit(QWidget* AParent) : QWidget(AParent), FTexture(std::make_unique<TQVRTexture>(nullptr))
{
  // Comes before any control exists, so the edit button finds the file editors registered however
  // early it is used.
  EnsureFileImageEditors();
  auto* Grid = new QGridLayout(this);
  Grid->setContentsMargins(2, 2, 2, 2);
  Grid->addWidget(new QLabel("Image", this), 0, 0);
  FImageClass = new QComboBox(this);
  FImageClass->setObjectName("CBImageClass");
  TStringList Classes;
  GetTextureImageClassNames(Classes);
  // Each entry carries its class pointer as item data, which ShowTexture compares with the class
  // of the current image and ImageClassChange uses to create a new one. The visible text plays no
  // part in either.
  for (Integer I = 0; I < Classes.Count(); ++I)
    FImageClass->addItem(AnsiToQString(Classes[I]), QVariant::fromValue(static_cast<const void*>(Classes.Objects(I))));
  connect(FImageClass, &QComboBox::currentIndexChanged, this, TForm::Guarded([this] { ImageClassChange(); }));
  Grid->addWidget(FImageClass, 0, 1);
  auto* EditImage = new QToolButton(this);
  EditImage->setObjectName("SBEditImage");
  EditImage->setText("...");
  EditImage->setToolTip("Edit image");
  connect(EditImage, &QToolButton::clicked, this, TForm::Guarded([this] { SBEditImageClick(); }));
  Grid->addWidget(EditImage, 0, 2);
  int Line = 1;
  for (size_t I = 0; I < std::size(TextureComboRows); ++I, ++Line) {
    if (I == MappingPlanesBefore)
      for (const bool T : {false, true}) {
        Grid->addWidget(new QLabel(T ? "MapTCoords" : "MapSCoords", this), Line, 0);
        auto* Edit = new QLineEdit(this);
        Edit->setObjectName(T ? "EDMapT" : "EDMapS");
        Edit->setReadOnly(true);
        Grid->addWidget(Edit, Line, 1);
        auto* Button = new QToolButton(this);
        Button->setObjectName(T ? "SBMapTEdit" : "SBMapSEdit");
        Button->setText("...");
        connect(Button, &QToolButton::clicked, this, TForm::Guarded([this, T] { SBMapEditClick(T); }));
        Grid->addWidget(Button, Line, 2);
        (T ? FMapT : FMapS) = Edit;
        ++Line;
      }
    const TTextureComboRow& Row = TextureComboRows[I];
    Grid->addWidget(new QLabel(Row.Label, this), Line, 0);
    QComboBox* Combo = MeNamedCombo(this, Row.Name, Row.Items, Row.Count);
    connect(Combo, &QComboBox::currentIndexChanged, this, TForm::Guarded([this, I] { ComboChange(I); }));
    Grid->addWidget(Combo, Line, 1, 1, 2);
    FCombos.push_back(Combo);
  }
  FDisabled = new QCheckBox("Disabled", this);
  FDisabled->setObjectName("CBDisabled");
  connect(FDisabled, &QCheckBox::toggled, this, TForm::Guarded([this] {
            if (FUpdating)
              return;
            FTexture->SetDisabled(FDisabled->isChecked());
            Changed();
          }));
  Grid->addWidget(FDisabled, Line, 1);
  // Starts from an empty texture, so the controls agree with the working copy before the first
  // real texture is given.
  SetTexture(nullptr);
}

TRTextureEdit::~TRTextureEdit() = default;

void TRTextureEdit::Changed()
{
  if (OnChange)
    OnChange(this);
}

// Takes the values of ATexture into the working copy, shows them and notifies once. Later edits go
// to the copy and not to ATexture.
void TRTextureEdit::SetTexture(const TQVRTexture* ATexture)
{
  // Assign(nil) disables the texture and drops its image.
  FTexture->Assign(ATexture);
  ShowTexture();
  Changed();
}

// Goes one way, from the working copy to the controls. It raises no OnChange; SetTexture does that
// afterwards.
void TRTextureEdit::ShowTexture()
{
  FUpdating = true;
  // Stays -1 when the image's class is not among the listed ones, and the combo box then shows no
  // selection.
  int ImageIndex = -1;
  for (int I = 0; I < FImageClass->count(); ++I)
    if (FImageClass->itemData(I).value<const void*>() == FTexture->Image()->ClassType())
      ImageIndex = I;
  MeShowIndex(FImageClass, ImageIndex);
  for (size_t I = 0; I < FCombos.size(); ++I)
    MeShowIndex(FCombos[I], TextureComboRows[I].Get(*FTexture));
  {
    const QSignalBlocker Quiet(FDisabled);
    FDisabled->setChecked(FTexture->Disabled());
  }
  FMapS->setText(AnsiToQString(FTexture->MappingSCoordinates()->GetAsString()));
  FMapT->setText(AnsiToQString(FTexture->MappingTCoordinates()->GetAsString()));
  FUpdating = false;
}

// Writes just the one setting that changed. The index check keeps -1 from being cast to an
// enumeration value.
void TRTextureEdit::ComboChange(size_t ARow)
{
  if (FUpdating || FCombos[ARow]->currentIndex() < 0)
    return;
  TextureComboRows[ARow].Set(*FTexture, FCombos[ARow]->currentIndex());
  Changed();
}

void TRTextureEdit::ImageClassChange()
{
  if (FUpdating || FImageClass->currentIndex() < 0)
    return;
  const auto* Class = static_cast<const TMetaClass*>(FImageClass->currentData().value<const void*>());
  // Choosing the class the image already has keeps that image and its content. Otherwise a fresh
  // image replaces it. The new object lives only until the end of the inner if, so this relies on
  // SetImage taking its content and not holding on to the pointer.
  if (Class != FTexture->Image()->ClassType())
    if (std::unique_ptr<TQVRTextureImage> Image = CreateTextureImage(Class, nullptr))
      FTexture->SetImage(Image.get());
  Changed();
}

void TRTextureEdit::SBEditImageClick()
{
  // The texture is told only if the editor reports an alteration, while OnChange is raised even
  // after a cancel, which costs no more than a redraw of the preview.
  if (FTexture->Image()->Edit())
    FTexture->NotifyImageChange();
  Changed();
}

void TRTextureEdit::SBMapEditClick(bool AT)
{
  TQVRCoordinates4* Plane = AT ? FTexture->MappingTCoordinates() : FTexture->MappingSCoordinates();
  // Works on local values, so cancelling the vector dialog leaves the plane untouched. W is not
  // offered there and is written back unchanged.
  Single X = Plane->X(), Y = Plane->Y(), Z = Plane->Z();
  if (GetVectorEditorForm()->Execute(X, Y, Z)) {
    Plane->SetVector4(X, Y, Z, Plane->W());
    (AT ? FMapT : FMapS)->setText(AnsiToQString(Plane->GetAsString()));
  }
  Changed();
}

// ---- TRMaterialPreview ----

// The off-screen view: the preview's frame rendered at every paint.
class TRMaterialPreview::TPictureView : public QWidget
{
public:
  explicit TPictureView(TRMaterialPreview* APreview, QWidget* AParent) : QWidget(AParent), FPreview(APreview)
  {
    setObjectName("PreviewView");
    // Tells Qt not to clear the widget first, so paintEvent must cover the whole area itself:
    // either with the picture, rendered at the size of this widget, or with the grey fill.
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

protected:
  void paintEvent(QPaintEvent*) override
  {
    QPainter Painter(this);
    QImage Picture;
    // Picture stays null if no image could be captured, and the grey fill then stands in for it.
    TForm::Guarded([&] { Picture = FPreview->RenderPicture(); })();
    if (Picture.isNull())
      Painter.fillRect(rect(), Qt::darkGray);
    else
      Painter.drawImage(0, 0, Picture);
  }

private:
  TRMaterialPreview* FPreview;
};

namespace {

const char* const MePreviewObjects[2] = {"Cube", "Sphere"};
const char* const MePreviewBackgrounds[6] = {"on a pattern background", "on a white background", "on a black background",
                                           "on a blue background",    "on a red background",   "on a green background"};
// The background colours as TColor, the pattern's being none.
const TColor MePreviewBackgroundColors[6] = {-1, 0xFFFFFF, 0x000000, 0xFF0000, 0x0000FF, 0x00FF00};
constexpr TColor MePreviewFaceColor = 0xC0C0C0;

// The checks of the pattern background.
void MeFillPattern(TQVRTexture& ATexture)
{
  // Lives on the stack and is gone when this function returns, so the texture must not keep its
  // address.
  TQVRPersistentImage Image(nullptr);
  TBitmap* Bitmap = Image.Picture()->Bitmap();
  Bitmap->SetSize(64, 64);
  // Integer division makes squares of 8 pixels. Pixel (0,0) sums to 0 and is grey, (8,0) sums to 1
  // and is white, (9,9) sums to 2 and is grey again.
  for (Integer Y = 0; Y < 64; ++Y)
    for (Integer X = 0; X < 64; ++X)
      Bitmap->SetPixel(X, Y, ((X / 8 + Y / 8) % 2) ? 0xFFFFFF : 0x808080);
  ATexture.SetImage(&Image);
}

}  // namespace

// Builds the preview scene first and the controls after it. The view itself is made later by
// AttachViewer. FBackgroundColor starts as light grey and stays so until a plain background is
// chosen.
TRMaterialPreview::TRMaterialPreview(QWidget* AParent)
    : QWidget(AParent), FScene(std::make_unique<TQVRScene>(nullptr)), FBackgroundColor(MePreviewFaceColor)
{
  setObjectName("MPPreview");
  FScene->SetObjectsSorting(osNone);
  TQVRSceneRootObject* Root = FScene->ObjectRoot();
  FLight = Root->AddNewChild<TQVRLightSource>();
  // On the camera's side of the scene, at negative Z, so the light falls on the faces the camera
  // sees.
  FLight->Position()->SetPoint(10, 10, -10);
  FLight->SetConstAttenuation(1);
  FLight->Specular()->SetColor({1, 1, 1, 1});
  FLight->SetSpotCutOff(180);
  FCube = Root->AddNewChild<TQVRCube>();
  FCube->SetTurnAngle(45);
  FCube->SetPitchAngle(45);
  FSphere = Root->AddNewChild<TQVRSphere>();
  FSphere->SetRadius(0.8f);
  FSphere->SetVisible(false);
  for (TQVRCustomSceneObject* Object : {static_cast<TQVRCustomSceneObject*>(FCube), static_cast<TQVRCustomSceneObject*>(FSphere)})
    Object->Material()->GetTexture()->MappingTCoordinates()->SetVector4(0, 1, 0, 0);
  FPlane = Root->AddNewChild<TQVRPlane>();
  FPlane->Position()->SetPoint(0, 0, 0);
  FPlane->SetWidth(3);
  FPlane->SetHeight(3);
  // The camera looks along +Z: the plane turns its face (+Z) towards it.
  FPlane->SetTurnAngle(180);
  TQVRTexture* Pattern = FPlane->Material()->GetTexture();
  MeFillPattern(*Pattern);
  Pattern->SetDisabled(false);
  Pattern->MappingTCoordinates()->SetVector4(0, 1, 0, 0);
  FCamera = FScene->CameraRoot()->AddNewChild<TQVRCamera>();
  FCamera->Position()->SetPoint(0, 0, -10);
  FCamera->SetDepthOfView(100);
  FCamera->SetFocalLength(140);
  // The sphere stays the target even while it is hidden. Hiding changes only its visibility, so
  // the view is the same for both objects.
  FCamera->SetTargetObject(FSphere);

  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  auto* Choices = new QHBoxLayout;
  FObject = MeNamedCombo(this, "CBObject", MePreviewObjects, 2);
  FBackground = MeNamedCombo(this, "CBBackground", MePreviewBackgrounds, 6);
  connect(FObject, &QComboBox::currentIndexChanged, this, TForm::Guarded([this] { ObjectChange(); }));
  connect(FBackground, &QComboBox::currentIndexChanged, this, TForm::Guarded([this] { BackgroundChange(); }));
  Choices->addWidget(FObject);
  Choices->addWidget(FBackground, 1);
  Layout->addLayout(Choices);
  FViewHost = new QWidget(this);
  FViewHost->setObjectName("PreviewHost");
  FViewHost->setFixedSize(ViewWidth, ViewHeight);
  Layout->addWidget(FViewHost, 0, Qt::AlignHCenter);
  // Has to follow the creation of FViewHost and both combo boxes: it reads the chosen background
  // and then calls Invalidate, which searches FViewHost while there is no scene viewer.
  BackgroundChange();
}

TRMaterialPreview::~TRMaterialPreview()
{
  // The viewers let go of the camera before the scene goes.
  FSceneViewer.reset();
  FMemoryViewer.reset();
}

// Picks one of two ways to show the scene: a live view window, or, on Qt platforms without a real
// display, a widget that paints a picture rendered in memory. Further calls do nothing once a view
// exists.
void TRMaterialPreview::AttachViewer()
{
  if (FSceneViewer || FViewHost->findChild<TPictureView*>())
    return;
  const QString Platform = QGuiApplication::platformName();
  if (Platform != "offscreen" && Platform != "minimal") {
    UseQtViewWindows();
    FSceneViewer = std::make_unique<TQVRSceneViewer>(nullptr);
    FSceneViewer->SetParentWindow(FViewHost);
    FSceneViewer->SetBounds(0, 0, ViewWidth, ViewHeight);
    // BackgroundChange passes the colour only to a viewer that already exists, and it ran in the
    // constructor before this one was made.
    FSceneViewer->Buffer()->SetBackgroundColor(FBackgroundColor);
    FSceneViewer->RecreateWindow();
    FSceneViewer->SetCamera(FCamera);
    if (auto* View = static_cast<QWidget*>(FSceneViewer->Window()->Handle()))
      View->setObjectName("PreviewView");
    return;
  }
  auto* View = new TPictureView(this, FViewHost);
  View->setGeometry(0, 0, ViewWidth, ViewHeight);
  View->show();
}

// Creates the memory viewer on first use and keeps it for later calls. Returns a null image when
// nothing could be captured.
QImage TRMaterialPreview::RenderPicture()
{
  if (!FMemoryViewer) {
    FMemoryViewer = std::make_unique<TQVRMemoryViewer>(nullptr);
    FMemoryViewer->SetWidth(ViewWidth);
    FMemoryViewer->SetHeight(ViewHeight);
    FMemoryViewer->SetCamera(FCamera);
  }
  // Set before every render, because BackgroundChange does not inform the memory viewer.
  FMemoryViewer->Buffer()->SetBackgroundColor(FBackgroundColor);
  FMemoryViewer->Render(nullptr);
  const std::unique_ptr<TBitmap> Bitmap = FMemoryViewer->Buffer()->CaptureBitmap();
  return Bitmap ? BitmapToQImage(*Bitmap) : QImage();
}

// Grabs the live view if its window is a QOpenGLWidget; in all other cases the scene is rendered
// off-screen.
QImage TRMaterialPreview::ViewPicture()
{
  if (FSceneViewer && FSceneViewer->Window())
    if (auto* View = qobject_cast<QOpenGLWidget*>(static_cast<QWidget*>(FSceneViewer->Window()->Handle())))
      return View->grabFramebuffer();
  return RenderPicture();
}

// Asks whichever view exists to redraw. Before AttachViewer there is none, and the call has no
// effect.
void TRMaterialPreview::Invalidate()
{
  if (FSceneViewer)
    FSceneViewer->Invalidate();
  else if (auto* View = FViewHost->findChild<TPictureView*>())
    View->update();
}

// Gives both objects their own copy of the material, so switching objects shows the same one. Null
// leaves the preview as it is.
void TRMaterialPreview::SetMaterial(TQVRMaterial* AMaterial)
{
  if (!AMaterial)
    return;
  // Looked up before the copies lose their library links. A texture that comes from a library
  // could not be reached through them afterwards, so it is put back explicitly by SetTexture at
  // the end of the loop.
  const TQVRTexture* Shown = AMaterial->HasOwnTexture() || AMaterial->LibTexture() ? AMaterial->GetTexture() : nullptr;
  for (TQVRCustomSceneObject* Object : {static_cast<TQVRCustomSceneObject*>(FCube), static_cast<TQVRCustomSceneObject*>(FSphere)}) {
    TQVRMaterial* Copy = Object->Material();
    Copy->Assign(AMaterial);
    Copy->SetLibMaterialName("");              // leaves the library material's users
    Copy->SetRegUserEnabled(false);
    Copy->ClearLibraryLinks();
    Copy->SetTextureLibrary(nullptr);
    Copy->SetTexture(Shown);
  }
  Invalidate();
}

// Any index other than 1, including no selection, means the cube, which matches the choice
// ObjectChange makes.
TQVRMaterial* TRMaterialPreview::GetVisibleMaterial() const
{
  return FObject->currentIndex() == 1 ? FSphere->Material() : FCube->Material();
}

void TRMaterialPreview::ObjectChange()
{
  // The object shown so far hands its material on, so the two stay alike.
  const TQVRMaterial* Shown = FShownObject == 1 ? FSphere->Material() : FCube->Material();   // no library links
  (FShownObject == 1 ? FCube : static_cast<TQVRCustomSceneObject*>(FSphere))->Material()->Assign(Shown);
  // Updated only after the hand-over, because the combo box already holds the new choice and only
  // this field still knows the old one. Going from cube to sphere, it is 0 during the copy, so the
  // cube's edited material reaches the sphere, and then becomes 1.
  FShownObject = FObject->currentIndex() == 1 ? 1 : 0;
  FSphere->SetVisible(FShownObject == 1);
  FCube->SetVisible(FShownObject != 1);
  Invalidate();
}

void TRMaterialPreview::BackgroundChange()
{
  // No selection counts as entry 0, the pattern, and keeps the table index from being negative.
  const int Choice = std::max(0, FBackground->currentIndex());
  const TColor Color = MePreviewBackgroundColors[Choice];
  TQVRMaterial* Material = FPlane->Material();
  // The pattern needs the plane's texture and a white diffuse colour; a plain background switches
  // the texture off and lets the diffuse colour do the work.
  Material->GetTexture()->SetDisabled(Choice != 0);
  Material->FrontProperties()->Diffuse()->SetColor(Choice == 0 ? TVector4f{1, 1, 1, 1} : ConvertWinColor(Color, 1));
  // The plain colour also goes to the buffer, so the area beyond the plane's edges matches it.
  // With the pattern the buffer keeps the last plain colour.
  if (Choice != 0) {
    FBackgroundColor = Color;
    if (FSceneViewer)
      FSceneViewer->Buffer()->SetBackgroundColor(Color);
  }
  Invalidate();
}

// ---- TMaterialEditorForm ----

TMaterialEditorForm::TMaterialEditorForm(QWidget* AParent) : TForm(AParent)
{
  setObjectName("MaterialEditorForm");
  setWindowTitle("Material Editor");
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  auto* Layout = new QHBoxLayout(this);
  auto* Pages = new QTabWidget(this);
  Pages->setObjectName("PageControl");
  FFront = new TRFaceEditor(Pages);
  FFront->setObjectName("FEFront");
  FBack = new TRFaceEditor(Pages);
  FBack->setObjectName("FEBack");
  FTextureEdit = new TRTextureEdit(Pages);
  FTextureEdit->setObjectName("RTextureEdit");
  Pages->addTab(FFront, "Front");
  Pages->addTab(FBack, "Back");
  Pages->addTab(FTextureEdit, "Texture");
  Pages->setCurrentIndex(2);
  Layout->addWidget(Pages);
  auto* Side = new QVBoxLayout;
  auto* Group = new QGroupBox("Material Preview", this);
  Group->setObjectName("GroupBoxPreview");
  auto* GroupLayout = new QVBoxLayout(Group);
  FPreview = new TRMaterialPreview(Group);
  GroupLayout->addWidget(FPreview);
  Side->addWidget(Group);
  auto* Settings = new QGridLayout;
  Settings->addWidget(new QLabel("Blending Mode", this), 0, 0);
  FBlending = MeNamedCombo(this, "CBBlending", BlendingModeNames, 6);
  Settings->addWidget(FBlending, 0, 1);
  Settings->addWidget(new QLabel("Face Culling", this), 1, 0);
  FFaceCulling = MeNamedCombo(this, "CBFaceCulling", FaceCullingNames, 3);
  Settings->addWidget(FFaceCulling, 1, 1);
  Settings->addWidget(new QLabel("Material Options", this), 2, 0);
  FIgnoreFog = new QCheckBox("Ignore Fog", this);
  FIgnoreFog->setObjectName("ChBIgnoreFog");
  FNoLighting = new QCheckBox("No Lighting", this);
  FNoLighting->setObjectName("ChBNoLighting");
  Settings->addWidget(FIgnoreFog, 2, 1);
  Settings->addWidget(FNoLighting, 3, 1);
  Side->addLayout(Settings);
  Side->addStretch();
  auto* Buttons = new QHBoxLayout;
  auto* Ok = new QPushButton("OK", this);
  Ok->setObjectName("BBOk");
  Ok->setDefault(true);
  auto* Cancel = new QPushButton("Cancel", this);
  Cancel->setObjectName("BBCancel");
  auto* Apply = new QPushButton("Apply", this);
  Apply->setObjectName("BBApply");
  // Keeps Apply from becoming the default button when it gets the focus, so Enter stays with OK.
  Apply->setAutoDefault(false);
  // Only ends the modal loop; Execute writes the values after ShowModal has returned.
  connect(Ok, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
  connect(Cancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
  connect(Apply, &QPushButton::clicked, this, Guarded([this] { ApplyClick(); }));
  Buttons->addWidget(Ok);
  Buttons->addWidget(Cancel);
  Buttons->addWidget(Apply);
  Side->addLayout(Buttons);
  Layout->addLayout(Side);

  FPreview->AttachViewer();
  // Connected last, because OnMaterialChanged reads every control and the preview. The
  // notifications the editors raise while being built therefore go nowhere.
  const auto Changed = [this](auto*) { OnMaterialChanged(); };
  FFront->OnChange = Changed;
  FBack->OnChange = Changed;
  FTextureEdit->OnChange = Changed;
  connect(FBlending, &QComboBox::currentIndexChanged, this, Guarded([this] { OnMaterialChanged(); }));
  connect(FFaceCulling, &QComboBox::currentIndexChanged, this, Guarded([this] { OnMaterialChanged(); }));
  connect(FIgnoreFog, &QCheckBox::toggled, this, Guarded([this] { OnMaterialChanged(); }));
  connect(FNoLighting, &QCheckBox::toggled, this, Guarded([this] { OnMaterialChanged(); }));
}

TMaterialEditorForm::~TMaterialEditorForm() = default;

// AMaterial is remembered but not owned, so it has to outlive any use of Apply. Null is remembered
// as well, which turns Apply into a no-op, while the controls keep their old values.
void TMaterialEditorForm::LoadMaterial(TQVRMaterial* AMaterial)
{
  FMaterial = AMaterial;
  if (!AMaterial)
    return;
  FFront->SetFaceProperties(AMaterial->FrontProperties());
  FBack->SetFaceProperties(AMaterial->GetBackProperties());
  FTextureEdit->SetTexture(AMaterial->GetTexture());
  MeShowIndex(FBlending, AMaterial->BlendingMode());
  MeShowIndex(FFaceCulling, AMaterial->FaceCulling());
  {
    const QSignalBlocker QuietFog(FIgnoreFog), QuietLighting(FNoLighting);
    FIgnoreFog->setChecked(AMaterial->HasOption(moIgnoreFog));
    FNoLighting->setChecked(AMaterial->HasOption(moNoLighting));
  }
  // Must come last. The editors above raise OnChange as they load, which writes a mix of new and
  // old control values into the visible preview material; this replaces it with the real one.
  FPreview->SetMaterial(AMaterial);
}

// Returns true only when OK was chosen. Cancel discards edits made since the last Apply, but what
// Apply has already written stays. A null material gives false without showing the dialog.
bool TMaterialEditorForm::Execute(TQVRMaterial* AMaterial)
{
  LoadMaterial(AMaterial);
  if (!AMaterial || ShowModal() != mrOk)
    return false;
  ApplyClick();
  return true;
}

// Serves both the caller's material and the preview's, so the two get the same values. A combo box
// without a selection leaves its setting alone.
void TMaterialEditorForm::ApplyTo(TQVRMaterial& AMaterial)
{
  AMaterial.SetFrontProperties(FFront->FaceProperties());
  AMaterial.SetBackProperties(FBack->FaceProperties());
  // A material that uses a library texture keeps it.
  AMaterial.SetTexture(FTextureEdit->Texture());
  if (FBlending->currentIndex() >= 0)
    AMaterial.SetBlendingMode(TBlendingMode(FBlending->currentIndex()));
  if (FFaceCulling->currentIndex() >= 0)
    AMaterial.SetFaceCulling(TFaceCulling(FFaceCulling->currentIndex()));
  // Built up from zero and stored as a whole, so clearing a check box removes its option.
  TMaterialOptions Options = 0;
  if (FIgnoreFog->isChecked())
    Options |= MaterialOptionBit(moIgnoreFog);
  if (FNoLighting->isChecked())
    Options |= MaterialOptionBit(moNoLighting);
  AMaterial.SetMaterialOptions(Options);
}

void TMaterialEditorForm::ApplyClick()
{
  if (FMaterial)
    ApplyTo(*FMaterial);
}

// Writes to the visible object only; the hidden one catches up in ObjectChange. The caller's
// material is not touched here.
void TMaterialEditorForm::OnMaterialChanged()
{
  ApplyTo(*FPreview->GetVisibleMaterial());
  FPreview->Invalidate();
}

TMaterialEditorForm* GetMaterialEditorForm()
{
  return GetSlotWindow<TMaterialEditorForm>();
}

void FreeMaterialEditorForm()
{
  FreeSlotWindow<TMaterialEditorForm>();
}
