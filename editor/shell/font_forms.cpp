/*
 * Builds three Qt tool windows of the editor: one draws a system font into a bitmap font's atlas,
 * and two edit a collection of fonts and a collection of cursors. The two collection windows share
 * a base that makes the list column and the File menu and calls back into the derived window for
 * the count, the line text, loading and saving. Control runs from binding a collection through
 * FillList and FillLines to ShowSelected, which copies the selected item into the fields; the
 * handlers write the fields back to the item. List rows double as collection indexes, so the list
 * must be refilled after items come or go. The generator needs Prepare before use and hands its
 * font over through TakeFont once Done was pressed.
 */
#include "editor/shell/font_forms.h"

#include <QAction>
#include <QCheckBox>
#include <QEvent>
#include <QFont>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "editor/shell/frm_tools.h"
#include "editor/shell/main_form.h"
#include "editor/shell/material_editor.h"
#include "editor/shell/program_names.h"
#include "editor/shell/window_slot.h"
#include "forms/convert.h"
#include "game/gui/bitmap_font.h"
#include "game/gui/cursors.h"
#include "qvrbase/scene/material_library.h"
#include "game/gui/font_collection.h"
#include "game/gui/windows_font.h"
#include "platform/system_fonts.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/scene/cursor_file.h"
#include "qvrbase/scene/graphic_formats.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/texture_images.h"
#include "qvrbase/scene/textures.h"
#include "rtl/codepage.h"
#include "rtl/format.h"
#include "rtl/strings.h"

// The starting text of the generator's character list. AppendRange adds to it just the bytes it
// does not hold yet.
const char* const cFontGeneratorChars =
  "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 _ .!+-<>:;,/?()[]{}'\"*&^%$#@";

namespace {

const char* const cFontCollectionFilter = "Font collection|*.collection";
const char* const cFontBitmapFilter = "Bitmaps (*.bmp)|*.bmp";
const char* const cCursorCollectionFilter = "Cursor collection|*.collection";
const char* const cCursorFileFilter = "Cursors |*.cur;*.ani|Bitmaps (32 bits)|*.bmp|All files|*.bmp;*.cur;*.ani";

// The parent owns the button and deletes it, as with the other helpers here, so callers keep plain
// pointers.
QPushButton* FontButton(QWidget* AParent, const char* AName, const char* ACaption)
{
  auto* Button = new QPushButton(ACaption, AParent);
  Button->setObjectName(AName);
  return Button;
}

QSpinBox* FontSpin(QWidget* AParent, const char* AName, int AMin, int AMax, int AValue)
{
  auto* Spin = new QSpinBox(AParent);
  Spin->setObjectName(AName);
  // The range goes first, because setValue clamps to the range in force: a new spin box ends at
  // 99, so a start value of 128 would be cut to 99.
  Spin->setRange(AMin, AMax);
  Spin->setValue(AValue);
  return Spin;
}

QLineEdit* FontEdit(QWidget* AParent, const char* AName)
{
  auto* Edit = new QLineEdit(AParent);
  Edit->setObjectName(AName);
  return Edit;
}

QAction* FontMenuItem(QMenu* AMenu, const char* AName, const char* ACaption)
{
  QAction* Item = AMenu->addAction(ACaption);
  Item->setObjectName(AName);
  return Item;
}

// The points of a font dialog as the em of a system font: at 96 pixels an inch.
Integer FontEmPixels(Integer APoints)
{
  // 12 points give 12 * 96 / 72 = 16 and so -16; 10 points give 13.33, rounded to -13. The minus
  // sign marks an em height rather than a cell height, as in Windows font calls. The lower bound
  // of 1 turns a size of 0 into -1, so the result is never 0.
  return -std::max(1, Integer(std::lround(APoints * 96.0 / 72.0)));
}

// A picture of the texture's pixels; null when it has none.
QImage FontTexturePicture(TQVRTexture* ATexture)
{
  // Each link of the chain may be missing, so a null texture, a texture without an image and an
  // image without pixels all end in the null picture.
  TQVRTextureImage* Image = ATexture ? ATexture->Image() : nullptr;
  TQVRBitmap32* Pixels = Image ? Image->GetPixels(Image->GetTextureTarget()) : nullptr;
  if (!Pixels || Pixels->IsEmpty())
    return QImage();
  // ToBitmap hands over a new bitmap; the unique_ptr frees it once the QImage has been made from
  // it.
  const std::unique_ptr<TBitmap> Bitmap(Pixels->ToBitmap());
  return BitmapToQImage(*Bitmap);
}

// A picture with alpha over a dark grey, on which white glyphs and black outlines both show.
void FontShowPicture(QLabel* ALabel, const QImage& AImage)
{
  // Without a picture the label is hidden and its old pixmap dropped, so nothing of the previously
  // selected item stays on view.
  ALabel->setVisible(!AImage.isNull());
  if (AImage.isNull()) {
    ALabel->setPixmap(QPixmap());
    return;
  }
  // The target has no alpha channel, so drawing the picture on it blends its transparent parts
  // with the grey fill.
  QImage Shown(AImage.size(), QImage::Format_RGB32);
  Shown.fill(QColor(64, 64, 64));
  QPainter Painter(&Shown);
  Painter.drawImage(0, 0, AImage);
  // The painter has to let go of the image before the image is turned into a pixmap.
  Painter.end();
  ALabel->setPixmap(QPixmap::fromImage(Shown));
}

// A file chosen in a dialog, made relative to the program folder; empty when cancelled.
String FontChooseFile(TFileDialogKind AKind, const char* ATitle, const String& AStart, const char* AFilter,
                      const char* AExt = "")
{
  // Name goes in as the path the dialog starts from and comes back as the chosen one.
  String Name = AStart;
  // Lives until the function returns, so both the dialog and the conversion to a relative name run
  // inside this scope.
  TPersonsFileScope Persons;
  return Dialogs().FileDialog(AKind, Utf8ToWide(ATitle), Name, AFilter, AExt) ? ProgramRelativeName(Name) : String();
}

}  // namespace

// ---- the generator ----

TFormFontGenerator* GetFormFontGenerator()
{
  // Slot is a reference to the shared slot, so the assignment below keeps the window for later
  // calls. Prepare runs just when the window is made; a later call returns it in whatever state it
  // was left.
  std::unique_ptr<TFormFontGenerator>& Slot = WindowSlot<TFormFontGenerator>();
  if (!Slot) {
    Slot = std::make_unique<TFormFontGenerator>();
    Slot->Prepare();
  }
  return Slot.get();
}

void FreeFormFontGenerator()
{
  FreeSlotWindow<TFormFontGenerator>();
}

// Sets up the controls and the starting font choice but makes no bitmap font: FFont stays null
// until Prepare, and the handlers that need it return at once while it is null.
TFormFontGenerator::TFormFontGenerator(QWidget* AParent) : TForm(AParent)
{
  setObjectName("FormFontGenerator");
  setWindowTitle("FormFontGenerator");
  setWindowFlags(Qt::Tool | Qt::WindowCloseButtonHint);
  setSizeGripEnabled(true);
  resize(560, 520);
  FDialogFont.Family = cDefaultFontFamily;
  FDialogFont.Size = 12;
  CreateControls();
}

TFormFontGenerator::~TFormFontGenerator() = default;

// Makes the controls with their starting values and connects the buttons. The locals are buttons
// and panels that no other method needs; the widgets kept in members are read or written again by
// the handlers.
void TFormFontGenerator::CreateControls()
{
  auto* Layout = new QVBoxLayout(this);
  auto* Grid = new QGridLayout;
  SpinEditMaxChar = FontSpin(this, "SpinEditMaxChar", 0, 256, 128);
  EditCharsList = FontEdit(this, "EditCharsList");
  EditCharsList->setText(AnsiToQString(cFontGeneratorChars));
  SpinEditFixWidth = FontSpin(this, "SpinEditFixWidth", 0, cMaxAtlasSide, 0);
  SpinEditFixHeight = FontSpin(this, "SpinEditFixHeight", 0, cMaxAtlasSide, 0);
  EditFromChar = FontEdit(this, "EditFromChar");
  EditFromChar->setText("A");
  EditToChar = FontEdit(this, "EditToChar");
  EditToChar->setText("Z");
  GenChars = FontButton(this, "GenChars", "Gen Chars");
  SpinEditFromChar = FontSpin(this, "SpinEditFromChar", 0, 65535, 32);
  SpinEditToChar = FontSpin(this, "SpinEditToChar", 0, 65535, 255);
  GenCodes = FontButton(this, "GenCodes", "Gen Chars");
  Grid->addWidget(new QLabel("MaxChar", this), 0, 0);
  Grid->addWidget(SpinEditMaxChar, 0, 1);
  Grid->addWidget(new QLabel("FixWidth", this), 0, 2);
  Grid->addWidget(SpinEditFixWidth, 0, 3);
  Grid->addWidget(new QLabel("FixHeight", this), 0, 4);
  Grid->addWidget(SpinEditFixHeight, 0, 5);
  Grid->addWidget(new QLabel("CharsList", this), 1, 0);
  Grid->addWidget(EditCharsList, 1, 1, 1, 5);
  Grid->addWidget(EditFromChar, 2, 1);
  Grid->addWidget(EditToChar, 2, 2);
  Grid->addWidget(GenChars, 2, 3);
  Grid->addWidget(SpinEditFromChar, 3, 1);
  Grid->addWidget(SpinEditToChar, 3, 2);
  Grid->addWidget(GenCodes, 3, 3);
  Layout->addLayout(Grid);
  auto* Buttons = new QHBoxLayout;
  auto* Font = FontButton(this, "ButtonFont", "Font");
  auto* Reset = FontButton(this, "ButtonReset", "Reset");
  GenFont = FontButton(this, "GenFont", "Add Generate");
  auto* Done = FontButton(this, "ButtonDone", "Done");
  auto* Cancel = FontButton(this, "ButtonCancel", "Cancel");
  for (QPushButton* B : {Font, Reset, GenFont, Done, Cancel})
    Buttons->addWidget(B);
  Layout->addLayout(Buttons);
  auto* Panel = new QScrollArea(this);
  Panel->setObjectName("PanelBitmapFont");
  Panel->setAlignment(Qt::AlignCenter);
  Panel->setStyleSheet("QLabel { background: black; }");
  // Made without a parent, since setWidget below gives the label to the scroll area, which then
  // deletes it.
  ImageBitmapFont = new QLabel;
  ImageBitmapFont->setObjectName("ImageBitmapFont");
  ImageBitmapFont->setAlignment(Qt::AlignCenter);
  Panel->setWidget(ImageBitmapFont);
  // Lets the label grow to the size of the panel, so that its centred alignment places a small
  // atlas in the middle.
  Panel->setWidgetResizable(true);
  Layout->addWidget(Panel, 1);

  connect(Font, &QPushButton::clicked, this, Guarded([this] { ButtonFontClick(); }));
  connect(Reset, &QPushButton::clicked, this, Guarded([this] { ButtonResetClick(); }));
  connect(GenChars, &QPushButton::clicked, this, Guarded([this] { GenCharsClick(); }));
  connect(GenCodes, &QPushButton::clicked, this, Guarded([this] { GenCodesClick(); }));
  connect(GenFont, &QPushButton::clicked, this, Guarded([this] { GenFontClick(); }));
  connect(Done, &QPushButton::clicked, this, Guarded([this] { ButtonDoneClick(); }));
  connect(Cancel, &QPushButton::clicked, this, Guarded([this] { ButtonCancelClick(); }));
}

// Runs a generator of its own on the stack, apart from the shared slot window, so neither disturbs
// the other's font. The modal result is not looked at: TakeFont decides by FDone, so closing the
// window by any way other than Done gives null. The caller owns the returned font.
std::unique_ptr<TQVRWindowsBitmapFont> TFormFontGenerator::Execute()
{
  TFormFontGenerator Form;
  Form.Prepare();
  Form.ShowModal();
  return Form.TakeFont();
}

// Starts a new session: a fresh font, no Done yet, an empty atlas and the edits in the current
// font. The font must exist before ButtonResetClick, which does nothing without one.
void TFormFontGenerator::Prepare()
{
  FFont = std::make_unique<TQVRWindowsBitmapFont>(nullptr);
  FDone = false;
  ButtonResetClick();
  SetDialogFont(FDialogFont);
}

// Gives the font away when Done was pressed and destroys it otherwise. Either way FFont is null
// afterwards, so a second call returns null and the buttons that build or finish a font do nothing
// until Prepare runs again.
std::unique_ptr<TQVRWindowsBitmapFont> TFormFontGenerator::TakeFont()
{
  if (!FDone) {
    FFont.reset();
    return nullptr;
  }
  FDone = false;
  return std::move(FFont);
}

// Stores the choice and shows its family in the three character edits. They use a fixed size of 8
// so that a large choice does not blow up the fields; the chosen size and style take effect in
// GenFontClick.
void TFormFontGenerator::SetDialogFont(const TDialogFont& AFont)
{
  FDialogFont = AFont;
  const QFont Shown(Utf8ToQString(FDialogFont.Family), 8);
  for (QLineEdit* Edit : {EditCharsList, EditFromChar, EditToChar})
    Edit->setFont(Shown);
}

void TFormFontGenerator::ButtonFontClick()
{
  // The dialog works on a copy, so cancelling leaves the stored choice as it was.
  TDialogFont Chosen = FDialogFont;
  if (Dialogs().FontDialog(u"Font", Chosen))
    SetDialogFont(Chosen);
}

// Empties the font and takes over a new character count. A changed SpinEditMaxChar has no effect
// until this runs.
void TFormFontGenerator::ButtonResetClick()
{
  if (!FFont)
    return;
  // The count goes through 0 first, so that no character of the earlier font is carried over into
  // the new count.
  FFont->SetCharCount(0);
  FFont->SetCharCount(TXFrmTools::GetEditInt(SpinEditMaxChar, 0));
  // The font is expected to have a material with a texture from the start; just the image may be
  // missing.
  if (TQVRTextureImage* Image = FFont->Material()->GetTexture()->Image())
    Image->ReleasePixels();
  FFont->Reset();
  ShowAtlas();
}

// Adds the codes from AFrom to ATo, both ends included, to the character list, skipping those it
// already has. With the starting list, 60 to 62 adds only '=', because '<' and '>' are there
// already.
void TFormFontGenerator::AppendRange(Integer AFrom, Integer ATo)
{
  String List = QStringToAnsi(EditCharsList->text());
  for (Integer Code = AFrom; Code <= ATo; ++Code) {
    // The list holds one byte for each character, so a code above 255 keeps its low byte: 321 is
    // 0x141 and becomes 0x41, 'A'.
    const char C = char(Byte(Code & 0xFF));
    if (List.find(C) == String::npos)
      List += C;
  }
  EditCharsList->setText(AnsiToQString(List));
}

// Takes the first byte of each edit and ignores the rest, so "AB" to "Z" means 'A' to 'Z'. An
// empty edit or a reversed range adds nothing.
void TFormFontGenerator::GenCharsClick()
{
  const String From = QStringToAnsi(EditFromChar->text()), To = QStringToAnsi(EditToChar->text());
  // The casts to Byte make the comparison unsigned. As a signed char, a letter at 0xE0 would be
  // -32 and would sort before 'A'.
  if (From.empty() || To.empty() || Byte(To[0]) < Byte(From[0]))
    return;
  AppendRange(Byte(From[0]), Byte(To[0]));
}

// The numeric counterpart of GenCharsClick. A start of 0 is refused although the box allows it,
// and so is a reversed range such as 40 to 32; equal ends stand for one code.
void TFormFontGenerator::GenCodesClick()
{
  const Integer From = TXFrmTools::GetEditInt(SpinEditFromChar, -1), To = TXFrmTools::GetEditInt(SpinEditToChar, -1);
  if (From > 0 && To >= From)
    AppendRange(From, To);
}

// Draws the listed characters with the chosen system font. Nothing is reset here: another click
// works on the same FFont again, and ButtonResetClick is the way to start over.
void TFormFontGenerator::GenFontClick()
{
  if (!FFont)
    return;
  // The family is kept as UTF-8 while Create is given the ANSI form, hence the two conversions.
  // The system font is freed when this handler returns, so it serves just this one build.
  const std::unique_ptr<TSystemFont> System =
    TSystemFont::Create(QStringToAnsi(Utf8ToQString(FDialogFont.Family)), FDialogFont.Style, FontEmPixels(FDialogFont.Size));
  // Mind the order of the last two arguments: the fixed height comes before the fixed width, the
  // reverse of the order on the form.
  FFont->BuildGlyphs(System.get(), QStringToAnsi(EditCharsList->text()), TXFrmTools::GetEditInt(SpinEditFixHeight, 0),
                     TXFrmTools::GetEditInt(SpinEditFixWidth, 0));
  ShowAtlas();
  ShowMessage(u"Done");
}

// Marks the font as ready for TakeFont and finishes it before the window goes away. In a modal run
// the result ends ShowModal; the slot window merely closes and keeps the font until someone takes
// it.
void TFormFontGenerator::ButtonDoneClick()
{
  if (!FFont)
    return;
  FDone = true;
  FFont->Finish();
  // Drawn again because Finish has worked on the font since the last picture.
  ShowAtlas();
  if (Modal())
    SetModalResult(mrOk);
  else
    Close();
}

// Leaves FDone and FFont alone. In Execute the flag is still false at this point, so TakeFont
// destroys the font and returns null.
void TFormFontGenerator::ButtonCancelClick()
{
  if (Modal())
    SetModalResult(mrCancel);
  else
    Close();
}

// Shows the atlas under construction while the font has one, and otherwise the pixels of its
// texture. With neither, or without a font, the picture stays null.
void TFormFontGenerator::ShowAtlas()
{
  QImage Picture;
  // The atlas being built has no alpha yet: it shows as drawn.
  if (FFont && FFont->Atlas())
    Picture = BitmapToQImage(*FFont->Atlas()).convertToFormat(QImage::Format_RGB32);
  else if (FFont)
    Picture = FontTexturePicture(FFont->Material()->GetTexture());
  // The 1 x 1 atlas of a reset font shows nothing.
  if (!Picture.isNull() && Picture.width() <= 1 && Picture.height() <= 1)
    Picture = QImage();
  // An empty pixmap is set on purpose when there is no picture; otherwise the label would keep the
  // previous atlas.
  ImageBitmapFont->setPixmap(Picture.isNull() ? QPixmap() : QPixmap::fromImage(Picture));
}

// ---- what the collection windows share ----

TFormCollectionWindow::TFormCollectionWindow(const char* AName, const char* ACaption, const char* AFilter,
                                             QWidget* AParent)
  : TForm(AParent), FFilter(AFilter)
{
  // Makes no controls: the list and its two buttons appear in CreateListColumn, which a derived
  // constructor has to call before anything that reaches FillLines or SelectedIndex.
  setObjectName(AName);
  setWindowTitle(ACaption);
  setWindowFlags(Qt::Tool | Qt::WindowCloseButtonHint);
}

TFormCollectionWindow::~TFormCollectionWindow() = default;

// Builds the column both collection windows have and connects what works the same in both; the
// derived window connects Add and Delete itself. The menu bar is returned so that the caller can
// append its own menu after File.
QMenuBar* TFormCollectionWindow::CreateListColumn(QHBoxLayout* ALayout, const char* AList, const char* AAdd,
                                                  const char* AAddCaption, const char* ADelete,
                                                  const char* ADeleteCaption)
{
  auto* Menu = new QMenuBar(this);
  // Keeps the bar inside this window on platforms that would move it to a shared bar of the
  // desktop.
  Menu->setNativeMenuBar(false);
  ALayout->setMenuBar(Menu);
  QMenu* File = Menu->addMenu("File");
  QAction* Open = FontMenuItem(File, "MenuOpen", "Open");
  QAction* SaveAs = FontMenuItem(File, "MenuSaveAs", "Save As");
  auto* Left = new QVBoxLayout;
  FList = new QListWidget(this);
  FList->setObjectName(AList);
  Left->addWidget(FList, 1);
  auto* Buttons = new QHBoxLayout;
  FAdd = FontButton(this, AAdd, AAddCaption);
  FDelete = FontButton(this, ADelete, ADeleteCaption);
  Buttons->addWidget(FAdd);
  Buttons->addWidget(FDelete);
  Left->addLayout(Buttons);
  ALayout->addLayout(Left, 1);
  connect(Open, &QAction::triggered, this, Guarded([this] { OpenClick(); }));
  connect(SaveAs, &QAction::triggered, this, Guarded([this] { SaveAsClick(); }));
  // Two signals lead to ShowSelected: the first follows the keyboard and row changes, the second
  // also covers a click on the row that is already current, which refreshes the fields.
  connect(FList, &QListWidget::currentRowChanged, this, Guarded([this] { ShowSelected(); }));
  connect(FList, &QListWidget::itemClicked, this, Guarded([this] { ShowSelected(); }));
  return Menu;
}

// The current row as an index into the collection, or -1. Bound() is asked first because ItemCount
// reads through the collection pointer. The upper bound matters while the list is older than the
// collection: with row 4 current and 4 items left, the answer is -1.
Integer TFormCollectionWindow::SelectedIndex() const
{
  const int Row = FList->currentRow();
  return Bound() && Row >= 0 && Row < ItemCount() ? Row : -1;
}

void TFormCollectionWindow::FillLines(Integer AWanted)
{
  const int Previous = FList->currentRow();
  // The line at the top edge of the view, or -1 when there is none; it is used below to restore
  // the scroll position.
  const int Top = FList->indexAt(QPoint(1, 1)).row();
  {
    // Clearing and refilling would fire currentRowChanged and run ShowSelected on a half-filled
    // list. The signals stay blocked to the end of this block, and ShowSelected is called once, by
    // hand, at the end.
    const QSignalBlocker Blocker(FList);
    FList->clear();
    for (Integer I = 0; Bound() && I < ItemCount(); ++I)
      FList->addItem(AnsiToQString(ItemLine(I)));
    // An empty list must skip the clamp, whose upper bound would be -1 and lie below its lower
    // bound.
    if (FList->count() > 0) {
      FList->setCurrentRow(std::clamp(AWanted >= 0 ? AWanted : Previous, 0, FList->count() - 1));
      if (Top >= 0 && Top < FList->count())
        FList->scrollToItem(FList->item(Top), QAbstractItemView::PositionAtTop);
    }
  }
  // Reaches the actions of the whole window, so the menu items added by a derived window are
  // switched along with Open and Save As.
  for (QAction* Item : findChildren<QAction*>())
    Item->setEnabled(Bound());
  // Adding needs just a collection. The delete button needs a selected item as well, so
  // ShowSelected takes care of it.
  FAdd->setEnabled(Bound());
  ShowSelected();
}

// Asks for a file, loads it into the bound collection and refills the list, keeping the row number
// where possible. The name is remembered and becomes the starting point of the next Open or Save
// As.
void TFormCollectionWindow::OpenClick()
{
  if (!Bound())
    return;
  const String Name = FontChooseFile(TPlatformUIHooks::fdkOpen, "Open", FFileName, FFilter);
  if (Name.empty())
    return;
  FFileName = Name;
  LoadCollection(Name);
  FillLines(-1);
}

void TFormCollectionWindow::SaveAsClick()
{
  if (!Bound())
    return;
  const String Name = FontChooseFile(TPlatformUIHooks::fdkSave, "Save As", FFileName, FFilter, "collection");
  if (Name.empty())
    return;
  FFileName = Name;
  // The scope inside FontChooseFile ended when that call returned, so the writing opens one of its
  // own.
  TPersonsFileScope Persons;
  SaveCollection(Name);
}

// ---- the font collection ----

TFormFontCollection* GetFormFontCollection()
{
  return GetSlotWindow<TFormFontCollection>();
}

void FreeFormFontCollection()
{
  FreeSlotWindow<TFormFontCollection>();
}

TFormFontCollection::TFormFontCollection(QWidget* AParent)
  : TFormCollectionWindow("FormFontCollection", "Font Collection", cFontCollectionFilter, AParent)
{
  resize(720, 640);
  // The controls must exist before FillList, which writes to them. The call belongs in this
  // constructor and not in the base's, where the overrides of ItemCount and ShowSelected would not
  // be reached yet.
  CreateControls();
  FillList();
}

void TFormFontCollection::CreateControls()
{
  auto* Layout = new QHBoxLayout(this);
  QMenu* FontMenu = CreateListColumn(Layout, "ListBoxFontList", "ButtonAddFont", "Add Font", "ButtonDeleteFont",
                                     "Delete Font")->addMenu("Font");
  // Second names for the widgets the base has just made, not widgets of their own.
  ListBoxFontList = FList;
  ButtonAddFont = FAdd;
  ButtonDeleteFont = FDelete;
  QAction* Gen = FontMenuItem(FontMenu, "MenuGenFontAndSave", "Gen Font and Save ...");
  QAction* Select = FontMenuItem(FontMenu, "MenuSelectFont", "Select Font ...");

  auto* Middle = new QVBoxLayout;
  auto* Fields = new QFormLayout;
  Fields->setRowWrapPolicy(QFormLayout::WrapAllRows);
  Fields->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  EditFontName = FontEdit(this, "EditFontName");
  TextFontBitmapFile = FontEdit(this, "TextFontBitmapFile");
  TextFontBitmapFile->setReadOnly(true);
  // A line edit has no double-click signal, so eventFilter watches for the event.
  TextFontBitmapFile->installEventFilter(this);
  SpinEditHSpace = FontSpin(this, "SpinEditHSpace", 0, 255, 0);
  SpinEditVSpace = FontSpin(this, "SpinEditVSpace", 0, 255, 0);
  Fields->addRow("Font Name", EditFontName);
  Fields->addRow("Font Bitmap File  (double click to select file)", TextFontBitmapFile);
  Fields->addRow("HSpace", SpinEditHSpace);
  Fields->addRow("VSpace", SpinEditVSpace);
  Middle->addLayout(Fields);
  ButtonMaterial = FontButton(this, "ButtonMaterial", "Material");
  Middle->addWidget(ButtonMaterial);
  auto* Panel = new QScrollArea(this);
  Panel->setStyleSheet("QLabel { background: black; }");
  ImageBitmapFont = new QLabel;
  ImageBitmapFont->setObjectName("ImageBitmapFont");
  ImageBitmapFont->setAlignment(Qt::AlignCenter);
  Panel->setWidget(ImageBitmapFont);
  Panel->setWidgetResizable(true);
  Middle->addWidget(Panel, 1);
  Layout->addLayout(Middle, 2);

  auto* Right = new QVBoxLayout;
  CheckListBoxChars = new QListWidget(this);
  CheckListBoxChars->setObjectName("CheckListBoxChars");
  Right->addWidget(CheckListBoxChars, 1);
  auto* Width = new QHBoxLayout;
  SpinEditCharsWidth = FontSpin(this, "SpinEditCharsWidth", 0, 255, 0);
  ButtonSetWidth = FontButton(this, "ButtonSetWidth", "Set width for selected");
  Width->addWidget(SpinEditCharsWidth);
  Width->addWidget(ButtonSetWidth);
  Right->addLayout(Width);
  Layout->addLayout(Right, 1);

  connect(Gen, &QAction::triggered, this, Guarded([this] { GenFontAndSaveClick(); }));
  connect(Select, &QAction::triggered, this, Guarded([this] { SelectFontClick(); }));
  // The name is applied on Enter alone. Text typed and then left is replaced the next time
  // ShowSelected fills the field.
  connect(EditFontName, &QLineEdit::returnPressed, this, Guarded([this] { EditFontNameReturn(); }));
  connect(ButtonAddFont, &QPushButton::clicked, this, Guarded([this] { ButtonAddFontClick(); }));
  // The item is looked up at the moment of the click, so the button follows the selection; without
  // a font or material it does nothing.
  connect(ButtonMaterial, &QPushButton::clicked, this, Guarded([this] {
            if (TXFontItem* Item = SelectedItem(); Item && Item->Font() && Item->Font()->Material())
              GetMaterialEditorForm()->Execute(Item->Font()->Material());
          }));
  connect(ButtonDeleteFont, &QPushButton::clicked, this, Guarded([this] { ButtonDeleteFontClick(); }));
  connect(SpinEditHSpace, &QSpinBox::valueChanged, this, Guarded([this] { SpinEditHSpaceChange(); }));
  connect(SpinEditVSpace, &QSpinBox::valueChanged, this, Guarded([this] { SpinEditVSpaceChange(); }));
  connect(ButtonSetWidth, &QPushButton::clicked, this, Guarded([this] { ButtonSetWidthClick(); }));
}

// Turns a double click on the bitmap file field into the file choice. Returning true stops the
// event there, so the edit does not also select a word.
bool TFormFontCollection::eventFilter(QObject* AWatched, QEvent* AEvent)
{
  if (AWatched == TextFontBitmapFile && AEvent->type() == QEvent::MouseButtonDblClick) {
    GuardedCall([this] { SelectFontClick(); });
    return true;
  }
  return TForm::eventFilter(AWatched, AEvent);
}

// Binds the window to a collection, or to none with null, which empties the list and disables the
// controls. The pointer is kept, so bind another collection or null before this one is destroyed.
void TFormFontCollection::SetFontCollection(TXFontCollection* AValue)
{
  FCollection = AValue;
  FillList();
}

TXFontItem* TFormFontCollection::SelectedItem() const
{
  const Integer Index = SelectedIndex();
  return Index >= 0 ? FCollection->GetItem(Index) : nullptr;
}

// Refills the list and selects AItem, found by its address because names may repeat. A null or
// unknown item leaves Wanted at -1, which makes FillLines keep the current row.
void TFormFontCollection::FillList(TXFontItem* AItem)
{
  Integer Wanted = -1;
  for (Integer I = 0; AItem && FCollection && I < FCollection->Count(); ++I)
    if (FCollection->GetItem(I) == AItem)
      Wanted = I;
  FillLines(Wanted);
}

// Reads the collection without a null test; the base asks Bound() before it calls this or
// ItemLine.
Integer TFormFontCollection::ItemCount() const
{
  return FCollection->Count();
}

String TFormFontCollection::ItemLine(Integer AIndex) const
{
  return FCollection->GetItem(AIndex)->Name();
}

void TFormFontCollection::LoadCollection(const String& AFileName)
{
  FCollection->LoadFromFile(AFileName);
}

void TFormFontCollection::SaveCollection(const String& AFileName)
{
  FCollection->SaveToFile(AFileName);
}

// Copies the selected font into the fields, the atlas picture and the character list. Without a
// selection the fields are emptied and disabled; an item that has no font yet shows its name and
// file with zero spacing and no characters.
void TFormFontCollection::ShowSelected()
{
  TXFontItem* Item = SelectedItem();
  TQVRBitmapFont* Font = Item ? Item->Font() : nullptr;
  for (QWidget* W : std::initializer_list<QWidget*>{EditFontName, TextFontBitmapFile, SpinEditHSpace, SpinEditVSpace,
                                                    CheckListBoxChars, SpinEditCharsWidth, ButtonSetWidth, ButtonDeleteFont})
    W->setEnabled(Item != nullptr);
  EditFontName->setText(Item ? AnsiToQString(Item->Name()) : QString());
  TextFontBitmapFile->setText(Item ? AnsiToQString(Item->FontFile()) : QString());
  FontShowPicture(ImageBitmapFont, Font ? FontTexturePicture(Font->Material()->GetTexture()) : QImage());
  TXFrmTools::SetControlInt(SpinEditHSpace, Font ? Font->HSpace() : 0);
  TXFrmTools::SetControlInt(SpinEditVSpace, Font ? Font->VSpace() : 0);
  // The lines are made anew, so ticks set by the user are lost with each call.
  CheckListBoxChars->clear();
  for (Integer Code = 0; Font && Code < Font->CharCount(); ++Code) {
    // Characters without a width are left out, so a row number is not a character code. If 32 is
    // the first code with a width, row 0 stands for 32.
    if (Font->GetCharWidth(Code) <= 0)
      continue;
    const char Ch = char(Byte(Code));
    auto* Line = new QListWidgetItem(QString::number(Code) + " - " + AnsiToQString(std::string_view(&Ch, 1)),
                                     CheckListBoxChars);
    // Keeps the code with its line, for ButtonSetWidthClick to read back.
    Line->setData(Qt::UserRole, Code);
    Line->setFlags(Line->flags() | Qt::ItemIsUserCheckable);
    Line->setCheckState(Qt::Unchecked);
  }
}

void TFormFontCollection::EditFontNameReturn()
{
  TXFontItem* Item = SelectedItem();
  if (!Item)
    return;
  Item->SetName(Trim(QStringToAnsi(EditFontName->text())));
  // Passing the item keeps it selected, and the refill puts the trimmed name into both the list
  // and the field.
  FillList(Item);
}

void TFormFontCollection::ButtonAddFontClick()
{
  if (!FCollection)
    return;
  TXFontItem* Item = FCollection->AddFont();
  FillList(Item);
}

void TFormFontCollection::ButtonDeleteFontClick()
{
  TXFontItem* Item = SelectedItem();
  if (!Item)
    return;
  delete Item;
  // Called without an item, since the pointer is dead by now; the selection goes by row number
  // instead.
  FillList();
}

void TFormFontCollection::SelectFontClick()
{
  TXFontItem* Item = SelectedItem();
  if (!Item)
    return;
  const String Name = FontChooseFile(TPlatformUIHooks::fdkOpenPicture, "Select Font", Item->FontFile(), cFontBitmapFilter);
  if (Name.empty())
    return;
  // The name must be stored before LoadFont, which is given no file of its own.
  Item->SetFontFile(Name);
  Item->LoadFont();
  ShowSelected();
}

// Generates a font in a modal window, saves its atlas as a bitmap and gives both to the selected
// item. With no item selected the bitmap is still saved. Cancelling either the generator or the
// file dialog drops the generated font.
void TFormFontCollection::GenFontAndSaveClick()
{
  if (!FCollection)
    return;
  const std::unique_ptr<TQVRWindowsBitmapFont> Generated = TFormFontGenerator::Execute();
  if (!Generated)
    return;
  TXFontItem* Item = SelectedItem();
  const String Name = FontChooseFile(TPlatformUIHooks::fdkSavePicture, "Save font bitmap",
                                     Item ? Item->FontFile() : String(), cFontBitmapFilter, "bmp");
  if (Name.empty())
    return;
  const QImage Atlas = FontTexturePicture(Generated->Material()->GetTexture());
  if (!Atlas.isNull()) {
    // The bitmap starts empty; QImageToBitmap fills it from the atlas.
    TBitmap Bitmap(0, 0, pf32bit);
    QImageToBitmap(Atlas, Bitmap);
    TPersonsFileScope Persons;
    Bitmap.SaveToFile(ResolvePath(Name, paAny));
    // Runs right after the write and before LoadFont below, so that a folder index built before
    // this file existed is not relied on.
    InvalidateFolderIndexOf(ResolvePath(Name, paAny));
  }
  if (Item) {
    Item->SetFontFile(Name);
    // A bitmap file holds just the picture, so what else the generated font knows reaches the
    // item's font through Assign. Generated keeps ownership of its font and frees it on return.
    if (Item->Font())
      Item->Font()->Assign(Generated.get());
    Item->LoadFont();
  }
  ShowSelected();
}

void TFormFontCollection::SpinEditHSpaceChange()
{
  if (TXFontItem* Item = SelectedItem(); Item && Item->Font()) {
    Item->Font()->SetHSpace(TXFrmTools::GetEditInt(SpinEditHSpace, 1));
  }
}

void TFormFontCollection::SpinEditVSpaceChange()
{
  if (TXFontItem* Item = SelectedItem(); Item && Item->Font()) {
    Item->Font()->SetVSpace(TXFrmTools::GetEditInt(SpinEditVSpace, 1));
  }
}

// Gives the entered width to the ticked characters. A width of 0 is refused; ShowSelected leaves
// characters of that width out, so they could no longer be ticked here. The list is not rebuilt,
// so the ticks stay for another try.
void TFormFontCollection::ButtonSetWidthClick()
{
  TXFontItem* Item = SelectedItem();
  const Integer Width = TXFrmTools::GetEditInt(SpinEditCharsWidth, 0);
  if (!Item || !Item->Font() || Width <= 0)
    return;
  for (int I = 0; I < CheckListBoxChars->count(); ++I)
    if (QListWidgetItem* Line = CheckListBoxChars->item(I); Line->checkState() == Qt::Checked) {
      // The code comes from the data stored with the line, because the row number differs from it
      // once characters are left out.
      Item->Font()->SetCharWidth(Line->data(Qt::UserRole).toInt(), Width);
    }
}


// ---- the cursor collection ----

TFormCursorCollection* GetFormCursorCollection()
{
  return GetSlotWindow<TFormCursorCollection>();
}

void FreeFormCursorCollection()
{
  FreeSlotWindow<TFormCursorCollection>();
}

TFormCursorCollection::TFormCursorCollection(QWidget* AParent)
  : TFormCollectionWindow("FormCursorCollection", "Cursor Collection", cCursorCollectionFilter, AParent)
{
  resize(640, 560);
  CreateControls();
  FillList();
}

void TFormCursorCollection::CreateControls()
{
  auto* Layout = new QHBoxLayout(this);
  QMenu* CursorMenu = CreateListColumn(Layout, "ListBoxCursorList", "ButtonAddCursor", "Add Cursor", "ButtonDeleteCursor",
                                       "Delete Cursor")->addMenu("Cursor");
  ListBoxCursorList = FList;
  ButtonAddCursor = FAdd;
  ButtonDeleteCursor = FDelete;
  QAction* Select = FontMenuItem(CursorMenu, "MenuSelectCursor", "Select Cursor ...");

  auto* Right = new QVBoxLayout;
  auto* Fields = new QFormLayout;
  Fields->setRowWrapPolicy(QFormLayout::WrapAllRows);
  Fields->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  EditCursorName = FontEdit(this, "EditCursorName");
  // Despite the names, this and the size and spot fields are plain line edits: they set no range,
  // and ApplyFields turns their text into numbers.
  SpinEditCursorId = FontEdit(this, "SpinEditCursorId");
  TextCursorIconFile = FontEdit(this, "TextCursorIconFile");
  TextCursorTextureFile = FontEdit(this, "TextCursorTextureFile");
  SpinEditTextureCurWidth = FontEdit(this, "SpinEditTextureCurWidth");
  SpinEditTextureCurHeight = FontEdit(this, "SpinEditTextureCurHeight");
  SpinEditSpotX = FontEdit(this, "SpinEditSpotX");
  SpinEditSpotY = FontEdit(this, "SpinEditSpotY");
  for (QLineEdit* File : {TextCursorIconFile, TextCursorTextureFile}) {
    File->setReadOnly(true);
    File->installEventFilter(this);
  }
  ImageCursorIcon = new QLabel(this);
  ImageCursorIcon->setObjectName("ImageCursorIcon");
  ImageCursorTexture = new QLabel(this);
  ImageCursorTexture->setObjectName("ImageCursorTexture");
  Fields->addRow("Cursor Name", EditCursorName);
  Fields->addRow("Cursor ID", SpinEditCursorId);
  Fields->addRow("Cursor Icon File  (double click to select file)", TextCursorIconFile);
  Fields->addRow(QString(), ImageCursorIcon);
  Fields->addRow("Cursor Texture File  (double click to select file)", TextCursorTextureFile);
  Fields->addRow(QString(), ImageCursorTexture);
  Fields->addRow("Width", SpinEditTextureCurWidth);
  Fields->addRow("Height", SpinEditTextureCurHeight);
  Fields->addRow("Spot X", SpinEditSpotX);
  Fields->addRow("Spot Y", SpinEditSpotY);
  Right->addLayout(Fields);
  CheckBoxUseIconCursors = new QCheckBox("Use Icon Cursors", this);
  CheckBoxUseIconCursors->setObjectName("CheckBoxUseIconCursors");
  Right->addWidget(CheckBoxUseIconCursors);
  ButtonMatSetup = FontButton(this, "ButtonMatSetup", "Mat. Setup");
  Right->addWidget(ButtonMatSetup);
  Right->addStretch(1);
  Layout->addLayout(Right, 2);

  connect(Select, &QAction::triggered, this, Guarded([this] { SelectCursorClick(); }));
  // editingFinished comes on Enter and when the focus leaves a field. ApplyFields then stores the
  // whole set of fields, whichever one was edited.
  for (QLineEdit* Field : {EditCursorName, SpinEditCursorId, SpinEditTextureCurWidth, SpinEditTextureCurHeight, SpinEditSpotX,
                           SpinEditSpotY})
    connect(Field, &QLineEdit::editingFinished, this, Guarded([this] { ApplyFields(); }));
  connect(ButtonAddCursor, &QPushButton::clicked, this, Guarded([this] { ButtonAddCursorClick(); }));
  connect(ButtonMatSetup, &QPushButton::clicked, this, Guarded([this] {
            if (TXCursorItem* Item = SelectedItem(); Item && Item->Material())
              GetMaterialEditorForm()->Execute(Item->Material()->Material());
          }));
  connect(ButtonDeleteCursor, &QPushButton::clicked, this, Guarded([this] { ButtonDeleteCursorClick(); }));
  // Uses clicked, which fires for the user's action but not for a change made by code, so FillList
  // can set the box without writing back to the collection.
  connect(CheckBoxUseIconCursors, &QCheckBox::clicked, this, Guarded([this] { CheckBoxUseIconCursorsClick(); }));
}

// Sends a double click to the file choice that belongs to the field: the icon or the texture.
// Other events, and double clicks elsewhere, go on to the base.
bool TFormCursorCollection::eventFilter(QObject* AWatched, QEvent* AEvent)
{
  if (AEvent->type() == QEvent::MouseButtonDblClick) {
    if (AWatched == TextCursorIconFile) {
      GuardedCall([this] { SelectCursorClick(); });
      return true;
    }
    if (AWatched == TextCursorTextureFile) {
      GuardedCall([this] { SelectTextureClick(); });
      return true;
    }
  }
  return TForm::eventFilter(AWatched, AEvent);
}

// As for fonts, the pointer is kept and null unbinds. FillList also brings the check box in line
// with the new collection.
void TFormCursorCollection::SetCursorCollection(TXCursorsCollection* AValue)
{
  FCollection = AValue;
  FillList();
}

TXCursorItem* TFormCursorCollection::SelectedItem() const
{
  const Integer Index = SelectedIndex();
  return Index >= 0 ? FCollection->GetItem(Index) : nullptr;
}

void TFormCursorCollection::FillList(TXCursorItem* AItem)
{
  Integer Wanted = -1;
  for (Integer I = 0; AItem && FCollection && I < FCollection->Count(); ++I)
    if (FCollection->GetItem(I) == AItem)
      Wanted = I;
  // The setting belongs to the collection and not to one cursor, so it is handled here instead of
  // in ShowSelected. With no collection the box is cleared and disabled.
  CheckBoxUseIconCursors->setEnabled(FCollection != nullptr);
  TXFrmTools::SetControlBool(CheckBoxUseIconCursors, FCollection && FCollection->UseIconCursors());
  FillLines(Wanted);
}

Integer TFormCursorCollection::ItemCount() const
{
  return FCollection->Count();
}

// A cursor named Hand with the number 5 reads "Hand : 5". ApplyFields builds the same text itself,
// so a change of the format has to be made in both places.
String TFormCursorCollection::ItemLine(Integer AIndex) const
{
  const TXCursorItem* Item = FCollection->GetItem(AIndex);
  return Item->Name + " : " + IntToStr(Item->Cursor);
}

void TFormCursorCollection::LoadCollection(const String& AFileName)
{
  FCollection->LoadFromFile(AFileName);
}

void TFormCursorCollection::SaveCollection(const String& AFileName)
{
  FCollection->SaveToFile(AFileName);
}

// Copies the selected cursor into the fields and loads both previews from their files on each
// call, so changes on disk show up too. With no selection the fields are cleared, the numbers read
// 0 and both pictures are hidden.
void TFormCursorCollection::ShowSelected()
{
  TXCursorItem* Item = SelectedItem();
  for (QWidget* W : std::initializer_list<QWidget*>{EditCursorName, SpinEditCursorId, TextCursorIconFile, TextCursorTextureFile,
                                                    SpinEditTextureCurWidth, SpinEditTextureCurHeight, SpinEditSpotX,
                                                    SpinEditSpotY, ButtonDeleteCursor})
    W->setEnabled(Item != nullptr);
  // Fills a field with its signals blocked, so that setting the text does not look like an edit.
  const auto Show = [](QLineEdit* AEdit, const QString& AText) {
    const QSignalBlocker Blocker(AEdit);
    AEdit->setText(AText);
  };
  Show(EditCursorName, Item ? AnsiToQString(Item->Name) : QString());
  Show(SpinEditCursorId, QString::number(Item ? Item->Cursor : 0));
  Show(TextCursorIconFile, Item ? AnsiToQString(Item->FileIcon) : QString());
  Show(TextCursorTextureFile, Item ? AnsiToQString(Item->FileTexture) : QString());
  Show(SpinEditTextureCurWidth, QString::number(Item ? Item->CursorWidth : 0));
  Show(SpinEditTextureCurHeight, QString::number(Item ? Item->CursorHeight : 0));
  Show(SpinEditSpotX, QString::number(Item ? Item->SpotX : 0));
  Show(SpinEditSpotY, QString::number(Item ? Item->SpotY : 0));
  // Why: there are no cursors registered in the program to copy by Index; the icon shows as the
  // image loader reads the item's icon file, and a file it cannot read shows no preview.
  ImageCursorIcon->setVisible(Item != nullptr);
  // A label shows either a pixmap or a text. The old icon is removed and the notice set first; a
  // pixmap loaded below then replaces the notice, and a failed load leaves it standing.
  ImageCursorIcon->setPixmap(QPixmap());
  ImageCursorIcon->setText("(no preview)");
  if (Item && !Item->FileIcon.empty() && FileStreamExists(Item->FileIcon)) {
    try {
      TCursorImage Icon;
      ReadCursorIcon(Item->FileIcon, Item->SpotX, Item->SpotY, Icon);
      ImageCursorIcon->setPixmap(QPixmap::fromImage(BitmapToQImage(Icon.Picture)));
    } catch (const Exception&) {
    }
  }
  // Stays null when there is no file, when loading fails or when the picture has no graphic, and
  // FontShowPicture then hides the label.
  QImage Texture;
  if (Item && !Item->FileTexture.empty() && FileStreamExists(Item->FileTexture)) {
    try {
      TPicture Picture;
      if (TQVRGraphicFormats::LoadPicture(Item->FileTexture, &Picture) && Picture.Graphic())
        Texture = GraphicToQImage(*Picture.Graphic());
    } catch (const Exception&) {
    }
  }
  FontShowPicture(ImageCursorTexture, Texture);
}

// Writes the fields to the selected cursor. A click on another row takes the focus from the edit
// before the row changes, so the values still go to the cursor they were typed for.
void TFormCursorCollection::ApplyFields()
{
  TXCursorItem* Item = SelectedItem();
  if (!Item)
    return;
  Item->Cursor = TXFrmTools::GetEditInt(SpinEditCursorId, 0);
  Item->Name = QStringToAnsi(EditCursorName->text());
  Item->CursorWidth = TXFrmTools::GetEditInt(SpinEditTextureCurWidth, 16);
  Item->CursorHeight = TXFrmTools::GetEditInt(SpinEditTextureCurHeight, 16);
  Item->SpotX = TXFrmTools::GetEditInt(SpinEditSpotX, 0);
  Item->SpotY = TXFrmTools::GetEditInt(SpinEditSpotY, 0);
  // Rewrites just the current line; a full refill is not needed, since no item was added or
  // removed.
  if (QListWidgetItem* Line = ListBoxCursorList->currentItem())
    Line->setText(AnsiToQString(Item->Name + " : " + IntToStr(Item->Cursor)));
  // Shows the stored values again, so a number field whose text was not a number ends up with what
  // was really stored.
  ShowSelected();
}

void TFormCursorCollection::ButtonAddCursorClick()
{
  if (!FCollection)
    return;
  TXCursorItem* Item = FCollection->AddCursor();
  FillList(Item);
}

void TFormCursorCollection::ButtonDeleteCursorClick()
{
  if (!SelectedItem())
    return;
  // The row can serve as the index because FillLines adds one line for each item in order, and the
  // test above has shown that it lies within the collection.
  FCollection->Delete(ListBoxCursorList->currentRow());
  FillList();
}

void TFormCursorCollection::SelectCursorClick()
{
  TXCursorItem* Item = SelectedItem();
  if (!Item)
    return;
  const String Name = FontChooseFile(TPlatformUIHooks::fdkOpen, "Select Cursor", Item->FileIcon, cCursorFileFilter);
  if (Name.empty())
    return;
  Item->FileIcon = Name;
  // The item reads its files by the names it holds, so the new name has to be in place before this
  // call.
  Item->LoadCursorFile();
  ShowSelected();
}

// The counterpart of SelectCursorClick for the texture: it stores the other file name and then
// reloads through the same LoadCursorFile.
void TFormCursorCollection::SelectTextureClick()
{
  TXCursorItem* Item = SelectedItem();
  if (!Item)
    return;
  const String Name = FontChooseFile(TPlatformUIHooks::fdkOpenPicture, "Select Texture", Item->FileTexture, "");
  if (Name.empty())
    return;
  Item->FileTexture = Name;
  Item->LoadCursorFile();
  ShowSelected();
}

void TFormCursorCollection::CheckBoxUseIconCursorsClick()
{
  if (!FCollection)
    return;
  FCollection->SetUseIconCursors(CheckBoxUseIconCursors->isChecked());
}

