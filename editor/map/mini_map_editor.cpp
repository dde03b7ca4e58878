/*
 * Two editor windows over a game mini-map: one edits its size, alignment, position and frustum
 * line, the other the symbol rectangles of its primitives collection on a shared picture. There is
 * no apply step: a change in a control goes straight into the object through that control's
 * handler, so filling the controls must not be taken for editing. The first window prevents this
 * by holding no mini-map while it fills, the second by raising FFilling. The first window opens
 * the second and hands it the collection. The second holds that collection by plain pointer and
 * watches the owning mini-map to learn when to let go of it.
 */
#include "editor/map/mini_map_editor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>

#include <algorithm>
#include <climits>
#include <cmath>

#include "editor/map/named_controls.h"
#include "editor/shell/color_editor.h"
#include "editor/shell/frm_tools.h"
#include "editor/shell/material_editor.h"
#include "editor/shell/vector_editor.h"
#include "editor/shell/window_slot.h"
#include "forms/convert.h"
#include "game/gui/mini_map.h"
#include "qvrbase/core/enum_names.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/game_utils.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/scene/graphic_formats.h"
#include "qvrbase/scene/graphics.h"
#include "qvrbase/scene/points_lines.h"
#include "qvrbase/scene/textures.h"
#include "rtl/format.h"
#include "rtl/streams.h"
#include "rtl/strings.h"

namespace {

String MiniMapPositionText(const TXMiniMap& AMap)
{
  return Format("(%g; %g; %g)", Double(AMap.Position()->X()), Double(AMap.Position()->Y()), Double(AMap.Position()->Z()));
}

// The picture of the file through the graphic formats; raises EInvalidGraphic naming the file.
QImage MiniMapLoadPicture(const String& AFileName)
{
  TPicture Picture;
  try {
    // A false result and an empty picture are thrown as the same exception the loader may raise,
    // so that the catch below adds the file name to both.
    if (!TQVRGraphicFormats::LoadPicture(AFileName, &Picture) || !Picture.Graphic())
      throw EInvalidGraphic("not a picture of a known format");
  } catch (const EInvalidGraphic& E) {
    throw EInvalidGraphic(Format("%s: %s", AFileName, E.Message()));
  }
  return GraphicToQImage(*Picture.Graphic());
}

}  // namespace

// ---- the mini-map editor ----

TMiniMapEditor* GetMiniMapEditor() { return GetSlotWindow<TMiniMapEditor>(); }
void FreeMiniMapEditor() { FreeSlotWindow<TMiniMapEditor>(); }

// Builds the controls, lays them out, connects them and ends with SetMiniMap(nullptr), so the
// window starts blank and disabled until a mini-map is given.
TMiniMapEditor::TMiniMapEditor(QWidget* AParent) : TForm(AParent)
{
  setObjectName("MiniMapEditor");
  setWindowTitle("MiniMapEditor");
  setWindowFlags(Qt::Tool | Qt::WindowCloseButtonHint);
  auto* Grid = new QGridLayout(this);
  EditImageWidth = NamedEdit(this, "EditImageWidth");
  EditImageHeight = NamedEdit(this, "EditImageHeight");
  EditWidth = NamedEdit(this, "EditWidth");
  EditHeight = NamedEdit(this, "EditHeight");
  ComboBoxVAlign = new QComboBox(this);
  ComboBoxVAlign->setObjectName("ComboBoxVAlign");
  ComboBoxHAlign = new QComboBox(this);
  ComboBoxHAlign->setObjectName("ComboBoxHAlign");
  EditPosition = NamedEdit(this, "EditPosition");
  EditPosition->setReadOnly(true);
  ButtonPosition = NamedPushButton(this, "ButtonPosition", "...");
  CheckBoxVisible = NamedCheckBox(this, "CheckBoxVisible", "Visible");
  CheckBoxFrustumVisible = NamedCheckBox(this, "CheckBoxFrustumVisible", "FrustumVisible");
  CheckBoxFrustumAntiAliased = NamedCheckBox(this, "CheckBoxFrustumAntiAliased", "AntiAliased");
  EditFrustumLineColor = NamedEdit(this, "EditFrustumLineColor");
  EditFrustumLineColor->setReadOnly(true);
  ButtonFrustumLineColor = NamedPushButton(this, "ButtonFrustumLineColor", "...");
  EditFrustumLinePattern = NamedEdit(this, "EditFrustumLinePattern");
  EditFrustumLineWidth = NamedEdit(this, "EditFrustumLineWidth");
  CheckBoxLineVisible = NamedCheckBox(this, "CheckBoxLineVisible", "Line Visible");
  ButtonOpen = NamedPushButton(this, "ButtonOpen", "Open ...");
  ButtonSave = NamedPushButton(this, "ButtonSave", "Save ...");
  ButtonEditPrimitives = NamedPushButton(this, "ButtonEditPrimitives", "Primitives Collection");

  Integer Row = 0;
  // Adds one labelled row and moves Row on. Without a button the control takes both columns to the
  // right of the label.
  const auto Line = [&](const char* ALabel, QWidget* AControl, QWidget* AButton = nullptr) {
    Grid->addWidget(new QLabel(ALabel, this), Row, 0);
    Grid->addWidget(AControl, Row, 1, 1, AButton ? 1 : 2);
    if (AButton)
      Grid->addWidget(AButton, Row, 2);
    ++Row;
  };
  Line("ImageWidth", EditImageWidth);
  Line("ImageHeight", EditImageHeight);
  Line("Width", EditWidth);
  Line("Height", EditHeight);
  Line("VAlign", ComboBoxVAlign);
  Line("HAlign", ComboBoxHAlign);
  Line("Position", EditPosition, ButtonPosition);
  Grid->addWidget(CheckBoxVisible, Row, 1);
  // Row moves on after the second box of a pair, which keeps the two boxes side by side.
  Grid->addWidget(CheckBoxFrustumVisible, Row++, 2);
  Grid->addWidget(CheckBoxFrustumAntiAliased, Row, 1);
  Grid->addWidget(CheckBoxLineVisible, Row++, 2);
  Line("LineColor", EditFrustumLineColor, ButtonFrustumLineColor);
  Line("LinePattern", EditFrustumLinePattern);
  Line("LineWidth", EditFrustumLineWidth);
  Grid->addWidget(ButtonOpen, Row, 0);
  Grid->addWidget(ButtonSave, Row, 1);
  Grid->addWidget(ButtonEditPrimitives, Row, 2);

  // currentIndexChanged and textChanged also fire when the program changes a control, not just the
  // person. The check boxes use clicked, which setChecked does not emit. The handlers therefore
  // test FMiniMap, which is empty during filling.
  connect(ComboBoxVAlign, &QComboBox::currentIndexChanged, this, Guarded([this] { ComboBoxVAlignChange(); }));
  connect(ComboBoxHAlign, &QComboBox::currentIndexChanged, this, Guarded([this] { ComboBoxHAlignChange(); }));
  connect(EditImageWidth, &QLineEdit::textChanged, this, Guarded([this] { EditImageWidthChange(); }));
  connect(EditImageHeight, &QLineEdit::textChanged, this, Guarded([this] { EditImageHeightChange(); }));
  connect(EditWidth, &QLineEdit::textChanged, this, Guarded([this] { EditWidthChange(); }));
  connect(EditHeight, &QLineEdit::textChanged, this, Guarded([this] { EditHeightChange(); }));
  connect(ButtonPosition, &QPushButton::clicked, this, Guarded([this] { ButtonPositionClick(); }));
  connect(CheckBoxVisible, &QCheckBox::clicked, this, Guarded([this] { CheckBoxVisibleClick(); }));
  connect(CheckBoxFrustumVisible, &QCheckBox::clicked, this, Guarded([this] { CheckBoxFrustumVisibleClick(); }));
  connect(CheckBoxFrustumAntiAliased, &QCheckBox::clicked, this, Guarded([this] { CheckBoxFrustumAntiAliasedClick(); }));
  connect(ButtonFrustumLineColor, &QPushButton::clicked, this, Guarded([this] { ButtonFrustumLineColorClick(); }));
  connect(EditFrustumLinePattern, &QLineEdit::textChanged, this, Guarded([this] { EditFrustumLinePatternChange(); }));
  connect(EditFrustumLineWidth, &QLineEdit::textChanged, this, Guarded([this] { EditFrustumLineWidthChange(); }));
  connect(CheckBoxLineVisible, &QCheckBox::clicked, this, Guarded([this] { CheckBoxLineVisibleClick(); }));
  connect(ButtonOpen, &QPushButton::clicked, this, Guarded([this] { ButtonOpenClick(); }));
  connect(ButtonSave, &QPushButton::clicked, this, Guarded([this] { ButtonSaveClick(); }));
  connect(ButtonEditPrimitives, &QPushButton::clicked, this, Guarded([this] { ButtonEditPrimitivesClick(); }));
  // When the holder reports that its mini-map is gone, the window goes back to blank and disabled
  // instead of showing values of an object that no longer exists.
  FMiniMap.OnEmptied = [this] { SetMiniMap(nullptr); };
  SetMiniMap(nullptr);
}

// Shows a mini-map, or nothing for null. The order matters: let go of the old object, reset the
// controls, fill them from the new one, and take hold of it last. A handler set off in between
// finds FMiniMap empty and returns, so half-filled controls are never written back.
void TMiniMapEditor::SetMiniMap(TXMiniMap* AMiniMap)
{
  // The row number is the stored alignment value: it is read below to select the row and written
  // back by the change handlers, so the names must keep the order of the values. Signals are
  // blocked because adding the first item to an empty combo box selects it and reports a change.
  for (auto [List, Names] : {std::pair{ComboBoxVAlign, &VAlignNames}, std::pair{ComboBoxHAlign, &HAlignNames}}) {
    const QSignalBlocker Block(List);
    List->clear();
    for (const char* Name : *Names)
      List->addItem(Name);
  }
  FMiniMap.Set(nullptr);
  // Direct children are enough and safer to walk: a combo box has inner widgets of its own, which
  // a recursive search would also clear and disable.
  const QList<QWidget*> Controls = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  for (QWidget* C : Controls) {
    if (qobject_cast<QLabel*>(C))
      continue;
    // Blocks the control's own signals while it is reset; the blocker ends with this turn of the
    // loop.
    const QSignalBlocker Block(C);
    if (auto* Edit = qobject_cast<QLineEdit*>(C))
      Edit->clear();
    else if (auto* Box = qobject_cast<QCheckBox*>(C))
      Box->setChecked(false);
    else if (auto* List = qobject_cast<QComboBox*>(C))
      List->setCurrentIndex(0);
    C->setEnabled(AMiniMap != nullptr);
  }
  if (!AMiniMap)
    return;
  TQVRLineBase* Line = AMiniMap->FrustumLineStyle();
  TXFrmTools::SetControlInt(EditImageWidth, AMiniMap->TextureWidth());
  TXFrmTools::SetControlInt(EditImageHeight, AMiniMap->TextureHeight());
  TXFrmTools::SetControlBool(CheckBoxFrustumVisible, AMiniMap->FrustumVisible());
  TXFrmTools::SetControlText(EditWidth, FloatToTextDot(AMiniMap->Width()));
  TXFrmTools::SetControlText(EditHeight, FloatToTextDot(AMiniMap->Height()));
  TXFrmTools::SetControlInt(ComboBoxVAlign, AMiniMap->VAlign());
  TXFrmTools::SetControlInt(ComboBoxHAlign, AMiniMap->HAlign());
  TXFrmTools::SetControlText(EditPosition, MiniMapPositionText(*AMiniMap));
  TXFrmTools::SetControlBool(CheckBoxVisible, AMiniMap->Visible());
  TXFrmTools::SetControlBool(CheckBoxFrustumAntiAliased, Line->AntiAliased());
  TXFrmTools::SetControlText(EditFrustumLineColor, Line->LineColor()->AsString());
  TXFrmTools::SetControlInt(EditFrustumLinePattern, Line->LinePattern());
  TXFrmTools::SetControlText(EditFrustumLineWidth, FloatToTextDot(Line->LineWidth()));
  TXFrmTools::SetControlBool(CheckBoxLineVisible, Line->Visible());
  // Taken last, so that from here on a change in a control reaches the mini-map.
  FMiniMap.Set(AMiniMap);
}

// An index of -1 means no selection and must be kept out: the cast to Byte would turn it into 255.
void TMiniMapEditor::ComboBoxVAlignChange()
{
  if (FMiniMap && ComboBoxVAlign->currentIndex() >= 0)
    FMiniMap->SetVAlign(Byte(ComboBoxVAlign->currentIndex()));
}

void TMiniMapEditor::ComboBoxHAlignChange()
{
  if (FMiniMap && ComboBoxHAlign->currentIndex() >= 0)
    FMiniMap->SetHAlign(Byte(ComboBoxHAlign->currentIndex()));
}

// Shared by both texture side edits; AWidth chooses the side. It runs on each change of the text,
// so typing 512 into an empty edit passes 5, then 51, then 512.
void TMiniMapEditor::ApplyTextureSide(QLineEdit* AEdit, bool AWidth)
{
  if (!FMiniMap)
    return;
  // The mini-map keeps the side within 1..4096 and rebuilds its render target.
  const Integer Side = TXFrmTools::GetEditInt(AEdit, 256);
  if (AWidth)
    FMiniMap->SetTextureWidth(Side);
  else
    FMiniMap->SetTextureHeight(Side);
}

void TMiniMapEditor::EditImageWidthChange() { ApplyTextureSide(EditImageWidth, true); }
void TMiniMapEditor::EditImageHeightChange() { ApplyTextureSide(EditImageHeight, false); }

void TMiniMapEditor::EditWidthChange()
{
  if (FMiniMap)
    FMiniMap->SetWidth(TXFrmTools::GetEditFloat(EditWidth, 256));
}

void TMiniMapEditor::EditHeightChange()
{
  if (FMiniMap)
    FMiniMap->SetHeight(TXFrmTools::GetEditFloat(EditHeight, 256));
}

void TMiniMapEditor::ButtonPositionClick()
{
  if (!FMiniMap)
    return;
  // The dialog works on copies, so when Execute returns false the position stays untouched.
  Single Values[3] = {FMiniMap->Position()->X(), FMiniMap->Position()->Y(), FMiniMap->Position()->Z()};
  if (!GetVectorEditorForm()->Execute(Values[0], Values[1], Values[2]))
    return;
  for (Integer I = 0; I < 3; ++I)
    FMiniMap->Position()->SetCoordinate(I, Values[I]);
  // The read-only edit has no handler and does not follow the object, so its text is renewed by
  // hand.
  TXFrmTools::SetControlText(EditPosition, MiniMapPositionText(*FMiniMap.Get()));
}

void TMiniMapEditor::CheckBoxVisibleClick()
{
  if (FMiniMap)
    FMiniMap->SetVisible(CheckBoxVisible->isChecked());
}

void TMiniMapEditor::CheckBoxFrustumVisibleClick()
{
  if (FMiniMap)
    FMiniMap->SetFrustumVisible(CheckBoxFrustumVisible->isChecked());
}

void TMiniMapEditor::CheckBoxFrustumAntiAliasedClick()
{
  if (FMiniMap)
    FMiniMap->FrustumLineStyle()->SetAntiAliased(CheckBoxFrustumAntiAliased->isChecked());
}

void TMiniMapEditor::ButtonFrustumLineColorClick()
{
  if (!FMiniMap)
    return;
  TQVRColor* Color = FMiniMap->FrustumLineStyle()->LineColor();
  // A copy goes to the colour dialog; the line colour is set after it is accepted, and the text
  // beside the button is then renewed.
  TVector4f C = Color->Color();
  if (!GetColorEditorForm()->Execute(C))
    return;
  Color->SetColor(C);
  TXFrmTools::SetControlText(EditFrustumLineColor, Color->AsString());
}

void TMiniMapEditor::EditFrustumLinePatternChange()
{
  // The pattern is a 16-bit value: the cast keeps the low 16 bits of a larger number, so 65537
  // would be stored as 1.
  if (FMiniMap)
    FMiniMap->FrustumLineStyle()->SetLinePattern(Word(TXFrmTools::GetEditInt(EditFrustumLinePattern, 65535)));
}

void TMiniMapEditor::EditFrustumLineWidthChange()
{
  if (FMiniMap)
    FMiniMap->FrustumLineStyle()->SetLineWidth(TXFrmTools::GetEditFloat(EditFrustumLineWidth, 1.0f));
}

void TMiniMapEditor::CheckBoxLineVisibleClick()
{
  if (FMiniMap)
    FMiniMap->FrustumLineStyle()->SetVisible(CheckBoxLineVisible->isChecked());
}

void TMiniMapEditor::ButtonOpenClick()
{
  if (!FMiniMap)
    return;
  String Name;
  if (!Dialogs().FileDialog(TPlatformUIHooks::fdkOpen, u"Open", Name))
    return;
  // The file is read into the same mini-map object, so its holders stay valid and this window
  // needs no more than a refill. If the load raises, SetMiniMap is not reached and the controls
  // keep their earlier values.
  TXMiniMap* Map = FMiniMap.Get();
  {
    // The inner block ends this scope as soon as the file is read, before the window is refilled.
    TPersonsFileScope Persons;
    Map->LoadFromFile(Name);
  }
  SetMiniMap(Map);
}

void TMiniMapEditor::ButtonSaveClick()
{
  if (!FMiniMap)
    return;
  String Name;
  if (!Dialogs().FileDialog(TPlatformUIHooks::fdkSave, u"Save", Name))
    return;
  // The mini-map is written to memory first, so an error while saving it comes before the chosen
  // file is touched.
  TMemoryStream Bytes;
  FMiniMap->SaveToStream(&Bytes);
  TPersonsFileScope Persons;
  if (!ReplaceFileContents(Name, std::string_view(reinterpret_cast<const char*>(Bytes.Memory()), size_t(Bytes.Size()))))
    throw EFCreateError(Format("Cannot create file \"%s\"", Name));
}

void TMiniMapEditor::ButtonEditPrimitivesClick()
{
  if (!FMiniMap)
    return;
  TFrmMMPrimitivesCollection* Window = GetFrmMMPrimitivesCollection();
  // The collection is set before the window is shown, so it appears already filled. If it is open
  // from an earlier click, it changes to this collection and raise() brings it to the front.
  Window->SetCollection(FMiniMap->PrimitivesCollection());
  Window->show();
  Window->raise();
}

// ---- the symbol image ----

TPrimitivesImage::TPrimitivesImage(QWidget* AParent) : QLabel(AParent)
{
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setMinimumSize(128, 128);
  // Without tracking, move events arrive just while a button is held, which is what a drag needs.
  setMouseTracking(false);
}

// Replaces the picture and drops the rectangle, which was measured on the old one. The minimum
// size follows the picture so that it is shown whole at one widget unit per pixel; a null image
// leaves the size as it was.
void TPrimitivesImage::SetImage(const QImage& AImage)
{
  FImage = AImage;
  FRect = QRect();
  if (!FImage.isNull())
    setMinimumSize(FImage.size());
  update();
}

// An empty or default QRect is not valid and hides the frame.
void TPrimitivesImage::SetRectangle(const QRect& ARect)
{
  FRect = ARect;
  update();
}

void TPrimitivesImage::paintEvent(QPaintEvent* AEvent)
{
  QLabel::paintEvent(AEvent);
  if (FImage.isNull())
    return;
  QPainter Painter(this);
  // Drawn unscaled from the top left corner, so a mouse position in the widget is also a pixel
  // position in the picture. The mouse handlers of the primitives window depend on this.
  Painter.drawImage(0, 0, FImage);
  if (FRect.isValid()) {
    // Drawn twice, dark under light, so that it shows on any symbol.
    Painter.setPen(QPen(Qt::black, 1, Qt::SolidLine));
    // drawRect puts its right and bottom lines one past the rectangle, so moving the left and top
    // out by one places the frame just around the chosen pixels. For pixels 10 to 41 across, the
    // lines fall at 9 and 42.
    Painter.drawRect(FRect.adjusted(-1, -1, 0, 0));
    Painter.setPen(QPen(Qt::white, 1, Qt::DashLine));
    Painter.drawRect(FRect.adjusted(-1, -1, 0, 0));
  }
}

// Reports a press with Ctrl and the left button, if a callback is set. The event still goes on to
// QLabel.
void TPrimitivesImage::mousePressEvent(QMouseEvent* AEvent)
{
  if (AEvent->button() == Qt::LeftButton && (AEvent->modifiers() & Qt::ControlModifier) && OnPress)
    OnPress(AEvent->position().toPoint());
  QLabel::mousePressEvent(AEvent);
}

void TPrimitivesImage::mouseMoveEvent(QMouseEvent* AEvent)
{
  // A move event has no button of its own, so the held buttons are tested here, not button() as in
  // the press.
  if ((AEvent->buttons() & Qt::LeftButton) && (AEvent->modifiers() & Qt::ControlModifier) && OnDrag)
    OnDrag(AEvent->position().toPoint());
  QLabel::mouseMoveEvent(AEvent);
}

// ---- the primitives window ----

TFrmMMPrimitivesCollection* GetFrmMMPrimitivesCollection() { return GetSlotWindow<TFrmMMPrimitivesCollection>(); }
void FreeFrmMMPrimitivesCollection() { FreeSlotWindow<TFrmMMPrimitivesCollection>(); }

// Builds the window with no collection. The two fill calls at the end need the controls to exist
// and put the window in its empty, disabled state.
TFrmMMPrimitivesCollection::TFrmMMPrimitivesCollection(QWidget* AParent) : TForm(AParent)
{
  setObjectName("FrmMMPrimitivesCollection");
  setWindowTitle("FrmMMPrimitivesCollection");
  setWindowFlags(Qt::Window);
  auto* Grid = new QGridLayout(this);
  ListBoxPrimitives = new QListWidget(this);
  ListBoxPrimitives->setObjectName("ListBoxPrimitives");
  ListBoxPrimitives->setMaximumWidth(160);
  ImageMaterial = new TPrimitivesImage(this);
  ImageMaterial->setObjectName("ImageMaterial");
  EditPrimitiveName = NamedEdit(this, "EditPrimitiveName");
  const auto Spin = [this](const char* AName) {
    auto* S = new QSpinBox(this);
    S->setObjectName(AName);
    // A spin box starts with the range 0 to 99 and silently cuts values to it, which would spoil
    // pixel corners on a larger picture.
    S->setRange(INT_MIN, INT_MAX);
    return S;
  };
  EditPrimitiveUV_LTX = Spin("EditPrimitiveUV_LTX");
  EditPrimitiveUV_LTY = Spin("EditPrimitiveUV_LTY");
  EditPrimitiveUV_RBX = Spin("EditPrimitiveUV_RBX");
  EditPrimitiveUV_RBY = Spin("EditPrimitiveUV_RBY");
  StaticTextSize = new QLabel("-", this);
  StaticTextSize->setObjectName("StaticTextSize");
  EditCriticalScale = NamedEdit(this, "EditCriticalScale");
  StaticTextCriticalColor = new QLabel("-", this);
  StaticTextCriticalColor->setObjectName("StaticTextCriticalColor");
  StaticTextCriticalColorInd = new QLabel(this);
  StaticTextCriticalColorInd->setObjectName("StaticTextCriticalColorInd");
  StaticTextCriticalColorInd->setFixedSize(24, 16);
  StaticTextCriticalColorInd->setAutoFillBackground(true);
  ButtonAddPrimitive = NamedPushButton(this, "ButtonAddPrimitive", "Add");
  ButtonRemovePrimitive = NamedPushButton(this, "ButtonRemovePrimitive", "Remove");
  ButtonEditMaterial = NamedPushButton(this, "ButtonEditMaterial", "Edit Material");
  ButtonLoadImage = NamedPushButton(this, "ButtonLoadImage", ">>");

  auto* Left = new QVBoxLayout;
  Left->addWidget(new QLabel("Primitives List :", this));
  Left->addWidget(ListBoxPrimitives, 1);
  auto* Buttons = new QHBoxLayout;
  Buttons->addWidget(ButtonAddPrimitive);
  Buttons->addWidget(ButtonRemovePrimitive);
  Left->addLayout(Buttons);
  Grid->addLayout(Left, 0, 0, 8, 1);
  Integer Row = 0;
  Grid->addWidget(new QLabel("Name :", this), Row, 1);
  Grid->addWidget(EditPrimitiveName, Row++, 2, 1, 2);
  Grid->addWidget(new QLabel("UV Left-Top :", this), Row, 1);
  Grid->addWidget(EditPrimitiveUV_LTX, Row, 2);
  Grid->addWidget(EditPrimitiveUV_LTY, Row++, 3);
  Grid->addWidget(new QLabel("UV Right-Bottom :", this), Row, 1);
  Grid->addWidget(EditPrimitiveUV_RBX, Row, 2);
  Grid->addWidget(EditPrimitiveUV_RBY, Row++, 3);
  Grid->addWidget(new QLabel("(CTRL+LMB)", this), Row++, 2);
  Grid->addWidget(new QLabel("Size :", this), Row, 1);
  Grid->addWidget(StaticTextSize, Row++, 2, 1, 2);
  Grid->addWidget(new QLabel("Critical Scale :", this), Row, 1);
  Grid->addWidget(EditCriticalScale, Row++, 2, 1, 2);
  Grid->addWidget(new QLabel("Critical Color (RGBA) :", this), Row, 1);
  Grid->addWidget(StaticTextCriticalColor, Row, 2);
  Grid->addWidget(StaticTextCriticalColorInd, Row++, 3);
  Grid->addWidget(ButtonEditMaterial, Row, 2);
  Grid->addWidget(ButtonLoadImage, Row++, 3);
  Grid->addWidget(ImageMaterial, 0, 4, Row, 1);

  // Both signals are needed: currentRowChanged follows the keyboard, and itemClicked also comes
  // when the current row is clicked again.
  connect(ListBoxPrimitives, &QListWidget::itemClicked, this, Guarded([this] { ListBoxPrimitivesClick(); }));
  connect(ListBoxPrimitives, &QListWidget::currentRowChanged, this, Guarded([this] { ListBoxPrimitivesClick(); }));
  connect(EditPrimitiveName, &QLineEdit::textChanged, this, Guarded([this] { EditPrimitiveNameChange(); }));
  for (QSpinBox* S : {EditPrimitiveUV_LTX, EditPrimitiveUV_LTY, EditPrimitiveUV_RBX, EditPrimitiveUV_RBY})
    connect(S, &QSpinBox::valueChanged, this, Guarded([this] { EditPrimitiveUVChange(); }));
  connect(EditCriticalScale, &QLineEdit::textChanged, this, Guarded([this] { EditCriticalScaleChange(); }));
  connect(ButtonAddPrimitive, &QPushButton::clicked, this, Guarded([this] { ButtonAddPrimitiveClick(); }));
  connect(ButtonRemovePrimitive, &QPushButton::clicked, this, Guarded([this] { ButtonRemovePrimitiveClick(); }));
  connect(ButtonLoadImage, &QPushButton::clicked, this, Guarded([this] { ButtonLoadImageClick(); }));
  connect(ButtonEditMaterial, &QPushButton::clicked, this, Guarded([this] { ButtonEditMaterialClick(); }));
  // QLabel has no double-click signal, so eventFilter watches both colour labels.
  StaticTextCriticalColor->installEventFilter(this);
  StaticTextCriticalColorInd->installEventFilter(this);
  ImageMaterial->OnPress = [this](QPoint P) { GuardedCall([&] { ImageMaterialMouseDown(P); }); };
  ImageMaterial->OnDrag = [this](QPoint P) { GuardedCall([&] { ImageMaterialMouseMove(P); }); };
  // FCollection belongs to the mini-map and must be cleared first, since the two fill calls read
  // through it.
  FOwnerMap.OnEmptied = [this] {
    FCollection = nullptr;
    FillList();
    FillDetails();
  };
  FillList();
  FillDetails();
}

// Opens the colour choice on a double click on either label, then lets the base class decide about
// the event.
bool TFrmMMPrimitivesCollection::eventFilter(QObject* AWatched, QEvent* AEvent)
{
  if (AEvent->type() == QEvent::MouseButtonDblClick && (AWatched == StaticTextCriticalColor || AWatched == StaticTextCriticalColorInd))
    GuardedCall([this] { StaticTextCriticalColorDblClick(); });
  return TForm::eventFilter(AWatched, AEvent);
}

void TFrmMMPrimitivesCollection::SetCollection(TXMMPrimitiveCollection* ACollection)
{
  FCollection = ACollection;
  // The holder watches the owner, not the collection, because the collection is a plain pointer.
  // With an owner that is not a TXMiniMap nothing is watched, so the caller must then keep the
  // collection alive.
  FOwnerMap.Set(ACollection ? dynamic_cast<TXMiniMap*>(ACollection->Owner()) : nullptr);
  FillList();
  FillDetails();
}

// Shows the collection's texture. The old picture is dropped first, so an empty name, a missing
// file or a broken one leaves no picture, not the previous one. Errors other than EInvalidGraphic
// pass on to the caller.
void TFrmMMPrimitivesCollection::LoadImage()
{
  ImageMaterial->SetImage(QImage());
  const String Name = FCollection ? FCollection->TextureName() : String();
  if (Name.empty() || !FileStreamExists(Name))
    return;
  try {
    ImageMaterial->SetImage(MiniMapLoadPicture(Name));
  } catch (const EInvalidGraphic&) {
    // A broken image stays hidden, as a missing one does.
  }
}

// Rebuilds the list from the collection, keeping the selected row and the scroll position, and
// reads the picture again from its file. It also takes the frame off the picture, so callers
// follow it with FillDetails or SelectItem.
void TFrmMMPrimitivesCollection::FillList()
{
  const Integer Selected = ListBoxPrimitives->currentRow();
  // The row at the top edge of the view, taken before clear() loses it; an empty list gives row 0.
  const QModelIndex TopIndex = ListBoxPrimitives->indexAt(QPoint(0, 0));
  const Integer Top = TopIndex.isValid() ? TopIndex.row() : 0;
  {
    // Clearing and selecting would otherwise call FillDetails in the middle of the rebuild.
    const QSignalBlocker Block(ListBoxPrimitives);
    ListBoxPrimitives->clear();
    ImageMaterial->SetRectangle(QRect());
    if (FCollection)
      for (Integer I = 0; I < FCollection->Count(); ++I)
        ListBoxPrimitives->addItem(AnsiToQString(FCollection->GetItem(I)->Name));
    // Keeps the row number within the new list: if row 4 of five was removed, row 3 is selected.
    // An empty list gives -1, no selection.
    ListBoxPrimitives->setCurrentRow(std::min(Selected, ListBoxPrimitives->count() - 1));
    if (QListWidgetItem* TopLine = ListBoxPrimitives->item(std::min(Top, ListBoxPrimitives->count() - 1)))
      ListBoxPrimitives->scrollToItem(TopLine, QAbstractItemView::PositionAtTop);
  }
  LoadImage();
}

// The list row serves as the index in the collection, so both must keep the same order. With
// nothing selected, -1 goes to GetItem as it is; callers take null as no selection.
TXMMPrimitiveItem* TFrmMMPrimitivesCollection::GetSelectedItem() const
{
  return FCollection ? FCollection->GetItem(ListBoxPrimitives->currentRow()) : nullptr;
}

// Selects the item's row, or none for null. The signal is blocked and FillDetails called directly,
// so the details are filled once, even when the row was already current.
void TFrmMMPrimitivesCollection::SelectItem(const TXMMPrimitiveItem* AItem)
{
  {
    const QSignalBlocker Block(ListBoxPrimitives);
    ListBoxPrimitives->setCurrentRow(AItem ? AItem->Index : -1);
  }
  FillDetails();
}

void TFrmMMPrimitivesCollection::ShowCriticalColor(const TXMMPrimitiveItem* AItem)
{
  QPalette Swatch = StaticTextCriticalColorInd->palette();
  if (!AItem) {
    StaticTextCriticalColor->setText("-");
    // With no item the swatch takes the window's own background and so disappears.
    Swatch.setColor(QPalette::Window, palette().color(QPalette::Window));
  } else {
    const TVector4f& C = AItem->CriticalColor;
    StaticTextCriticalColor->setText(AnsiToQString(Format("(%.3f; %.3f; %.3f; %.3f)", Double(C.X), Double(C.Y), Double(C.Z), Double(C.W))));
    // Turns a 0 to 1 channel into 0 to 255: 0.5 gives 127.5, rounded to 128, and 1.2 gives 306,
    // held at 255. The swatch leaves out alpha, which shows in the text alone.
    const auto Byte255 = [](Single V) { return int(std::clamp(std::lround(V * 255), 0L, 255L)); };
    Swatch.setColor(QPalette::Window, QColor(Byte255(C.X), Byte255(C.Y), Byte255(C.Z)));
  }
  StaticTextCriticalColorInd->setPalette(Swatch);
}

void TFrmMMPrimitivesCollection::FillDetails()
{
  // setText and setValue below set off the change handlers; the flag makes them return, so rounded
  // display values do not overwrite the item. It must be lowered on both ways out, or editing
  // would stay dead.
  FFilling = true;
  TXMMPrimitiveItem* Item = GetSelectedItem();
  QSpinBox* Corners[4] = {EditPrimitiveUV_LTX, EditPrimitiveUV_LTY, EditPrimitiveUV_RBX, EditPrimitiveUV_RBY};
  if (!Item) {
    for (QWidget* C : {static_cast<QWidget*>(EditPrimitiveName), static_cast<QWidget*>(EditCriticalScale)}) {
      static_cast<QLineEdit*>(C)->clear();
      C->setEnabled(false);
    }
    for (QSpinBox* S : Corners) {
      S->setValue(0);
      S->setEnabled(false);
    }
    StaticTextSize->setText("-");
    ShowCriticalColor(nullptr);
    ImageMaterial->SetRectangle(QRect());
    FFilling = false;
    return;
  }
  EditPrimitiveName->setEnabled(true);
  EditPrimitiveName->setText(AnsiToQString(Item->Name));
  EditCriticalScale->setEnabled(true);
  EditCriticalScale->setText(AnsiToQString(Format("%.3f", Double(Item->CriticalScale))));
  // Corners are stored as fractions of the picture and shown in pixels: 0.25 on a picture 256 wide
  // shows as 64. Without a picture there is no size to multiply by.
  if (HasImage()) {
    const Single W = Single(ImageMaterial->Image().width()), H = Single(ImageMaterial->Image().height());
    const Single Values[4] = {Item->LeftTop.X * W, Item->LeftTop.Y * H, Item->RightBottom.X * W, Item->RightBottom.Y * H};
    for (Integer I = 0; I < 4; ++I) {
      Corners[I]->setEnabled(true);
      Corners[I]->setValue(Integer(std::lround(Values[I])));
    }
    StaticTextSize->setText(AnsiToQString(Format("(%.3f  x  %.3f)", Double(Item->Width), Double(Item->Height))));
  }
  ShowCriticalColor(Item);
  FFilling = false;
  DrawSelection();
}

// Frames the selected item on the picture, or removes the frame when nothing is selected.
void TFrmMMPrimitivesCollection::DrawSelection()
{
  if (!HasImage())
    return;
  const TXMMPrimitiveItem* Item = GetSelectedItem();
  if (!Item) {
    ImageMaterial->SetRectangle(QRect());
    return;
  }
  const Single W = Single(ImageMaterial->Image().width()), H = Single(ImageMaterial->Image().height());
  const QPoint LeftTop(int(std::lround(Item->LeftTop.X * W)), int(std::lround(Item->LeftTop.Y * H)));
  const QPoint RightBottom(int(std::lround(Item->RightBottom.X * W)), int(std::lround(Item->RightBottom.Y * H)));
  // The right-bottom corner lies just past the symbol, while QRect includes its last pixel, hence
  // the minus one. Corners 16 and 32 cover pixels 16 to 31; equal corners give an invalid
  // rectangle and no frame.
  ImageMaterial->SetRectangle(QRect(LeftTop, RightBottom - QPoint(1, 1)));
}

void TFrmMMPrimitivesCollection::ListBoxPrimitivesClick() { FillDetails(); }

void TFrmMMPrimitivesCollection::EditPrimitiveNameChange()
{
  TXMMPrimitiveItem* Item = FFilling ? nullptr : GetSelectedItem();
  if (!Item)
    return;
  // The stored name is trimmed but the edit is left alone, so a space can be typed between two
  // words. The list line is changed directly, as FillList would read the picture again at each
  // keystroke.
  Item->Name = Trim(QStringToAnsi(EditPrimitiveName->text()));
  if (QListWidgetItem* Line = ListBoxPrimitives->item(Item->Index))
    Line->setText(AnsiToQString(Item->Name));
}

// Stores the four pixel fields as fractions, with the sizes in pixels, then refills the details to
// show what was kept. FFilling stops that refill from calling this again.
void TFrmMMPrimitivesCollection::EditPrimitiveUVChange()
{
  TXMMPrimitiveItem* Item = FFilling ? nullptr : GetSelectedItem();
  if (!Item || !HasImage())
    return;
  const Single W = Single(ImageMaterial->Image().width()), H = Single(ImageMaterial->Image().height());
  Item->LeftTop = {Single(EditPrimitiveUV_LTX->value()) / W, Single(EditPrimitiveUV_LTY->value()) / H};
  // The right-bottom corner never falls before the left-top one. On a picture 128 wide, left 64 is
  // 0.5 and right 32 is 0.25, which is raised to 0.5: the width becomes 0 and the right field then
  // shows 64.
  Item->RightBottom = {std::max(Single(EditPrimitiveUV_RBX->value()) / W, Item->LeftTop.X),
                       std::max(Single(EditPrimitiveUV_RBY->value()) / H, Item->LeftTop.Y)};
  Item->Width = W * (Item->RightBottom.X - Item->LeftTop.X);
  Item->Height = H * (Item->RightBottom.Y - Item->LeftTop.Y);
  FillDetails();
}

void TFrmMMPrimitivesCollection::EditCriticalScaleChange()
{
  // The details are not refilled here, since that would rewrite the text to three decimals while
  // it is being typed.
  if (TXMMPrimitiveItem* Item = FFilling ? nullptr : GetSelectedItem())
    Item->CriticalScale = TXFrmTools::GetEditFloat(EditCriticalScale, 0.0f);
}

void TFrmMMPrimitivesCollection::ButtonAddPrimitiveClick()
{
  if (!FCollection)
    return;
  TXMMPrimitiveItem* Item = FCollection->AddItem();
  // The list is rebuilt first, because SelectItem needs the new item's row to exist.
  FillList();
  SelectItem(Item);
}

void TFrmMMPrimitivesCollection::ButtonRemovePrimitiveClick()
{
  TXMMPrimitiveItem* Item = GetSelectedItem();
  if (!Item)
    return;
  // A selected item implies a collection, so FCollection needs no test. Item must not be used
  // after this call; FillList then keeps the row number, which selects the item now in that place.
  FCollection->FreeItem(Item->Index);
  FillList();
  FillDetails();
}

void TFrmMMPrimitivesCollection::ButtonLoadImageClick()
{
  if (!FCollection)
    return;
  String Name;
  if (!Dialogs().FileDialog(TPlatformUIHooks::fdkOpenPicture, u"Select primitives image", Name))
    return;
  QImage Picture;
  {
    // The person's choice may lie outside the program's folders: the texture and the window take it.
    TPersonsFileScope Persons;
    // Decoded before the texture name is set, so a file that is no picture raises here and the
    // collection keeps its old texture.
    Picture = MiniMapLoadPicture(Name);
    FCollection->SetTextureName(MakePathRelativeToExe(Name));
  }
  FillList();
  // FillList has tried to load the texture by its new name, now outside the file scope. If that
  // gave no picture, the one decoded above is shown.
  if (!HasImage())
    ImageMaterial->SetImage(Picture);
  // Comes after the picture is in place, as the pixel corners and the frame are worked out from
  // its size.
  FillDetails();
}

void TFrmMMPrimitivesCollection::StaticTextCriticalColorDblClick()
{
  TXMMPrimitiveItem* Item = GetSelectedItem();
  if (!Item)
    return;
  // A copy is edited, so the item keeps its colour unless the dialog is accepted.
  TVector4f C = Item->CriticalColor;
  if (!GetColorEditorForm()->Execute(C))
    return;
  Item->CriticalColor = C;
  ShowCriticalColor(Item);
}

void TFrmMMPrimitivesCollection::ButtonEditMaterialClick()
{
  if (FCollection && FCollection->Material())
    GetMaterialEditorForm()->Execute(FCollection->Material());
}

// Puts the left-top corner at the pressed pixel. Setting the fields is enough: each changed value
// runs EditPrimitiveUVChange, which stores it and moves the frame. A press beyond the old
// right-bottom corner pushes that corner along.
void TFrmMMPrimitivesCollection::ImageMaterialMouseDown(QPoint APoint)
{
  if (!GetSelectedItem() || !HasImage())
    return;
  EditPrimitiveUV_LTX->setValue(APoint.x());
  EditPrimitiveUV_LTY->setValue(APoint.y());
}

// Puts the right-bottom corner at the pointer, so a rectangle is drawn down and to the right. From
// a press at 40, 40, a drag to 30, 60 gives the corner 40, 60, as the horizontal value is held at
// the left edge.
void TFrmMMPrimitivesCollection::ImageMaterialMouseMove(QPoint APoint)
{
  if (!GetSelectedItem() || !HasImage())
    return;
  EditPrimitiveUV_RBX->setValue(APoint.x());
  EditPrimitiveUV_RBY->setValue(APoint.y());
}
