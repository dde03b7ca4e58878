// font_forms.h - the GUI's fonts and cursors. TFormFontGenerator renders chosen characters of a
// system font into a new bitmap font (an atlas with one cell per character, through the font's own
// generator, so the atlas is the game's); TFormFontCollection edits the named fonts of the GUI and
// saves a generated atlas as their bitmap; TFormCursorCollection edits the cursors (number, icon
// file, texture file, size, hot spot).
// The collection windows edit the live libraries of the resource (not owned) and keep a modified
// flag: closing them, or the program, with unsaved edits asks "Save changes ?". Main thread only.
#pragma once

#include <memory>

#include "forms/dialogs.h"
#include "forms/form.h"

class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QCheckBox;
class TQVRWindowsBitmapFont;
class TXCursorItem;
class TXCursorsCollection;
class TXFontCollection;
class TXFontItem;

// The characters the generator starts with (91 of them).
extern const char* const cFontGeneratorChars;

class TFormFontGenerator : public TForm
{
public:
  explicit TFormFontGenerator(QWidget* AParent = nullptr);
  ~TFormFontGenerator() override;

  // A generator window run modally: the font made when "Done" was pressed, else nullptr.
  static std::unique_ptr<TQVRWindowsBitmapFont> Execute();
  // A new working font, reset, the Done flag cleared, the edits in the dialog's font.
  void Prepare();
  bool Done() const { return FDone; }
  // The working font (nullptr before Prepare and after TakeFont).
  TQVRWindowsBitmapFont* Font() const { return FFont.get(); }
  // The working font when Done was pressed; nullptr otherwise.
  std::unique_ptr<TQVRWindowsBitmapFont> TakeFont();
  const TDialogFont& DialogFont() const { return FDialogFont; }
  void SetDialogFont(const TDialogFont& AFont);

  void ButtonFontClick();
  void ButtonResetClick();
  void GenCharsClick();                        // by characters
  void GenCodesClick();                        // by codes
  void GenFontClick();                         // "Add Generate"
  void ButtonDoneClick();
  void ButtonCancelClick();

  QSpinBox* SpinEditMaxChar = nullptr;
  QLineEdit* EditCharsList = nullptr;
  QSpinBox* SpinEditFixWidth = nullptr;
  QSpinBox* SpinEditFixHeight = nullptr;
  QLineEdit* EditFromChar = nullptr;
  QLineEdit* EditToChar = nullptr;
  QPushButton* GenChars = nullptr;
  QSpinBox* SpinEditFromChar = nullptr;
  QSpinBox* SpinEditToChar = nullptr;
  QPushButton* GenCodes = nullptr;
  QPushButton* GenFont = nullptr;
  QLabel* ImageBitmapFont = nullptr;

private:
  void CreateControls();
  void ShowAtlas();
  // Adds the codes AFrom..ATo (each taken as a byte) the list does not hold yet, in code order.
  void AppendRange(Integer AFrom, Integer ATo);

  std::unique_ptr<TQVRWindowsBitmapFont> FFont;
  TDialogFont FDialogFont;
  bool FDone = false;
};

class TFormFontCollection : public TForm
{
public:
  explicit TFormFontCollection(QWidget* AParent = nullptr);
  ~TFormFontCollection() override;

  TXFontCollection* FontCollection() const { return FCollection; }
  // Binds and refills (nullptr empties); the modified flag is cleared.
  void SetFontCollection(TXFontCollection* AValue);
  const String& FileName() const { return FFileName; }
  void SetFileName(const String& AValue) { FFileName = AValue; }
  bool Modified() const { return FModified; }
  TXFontItem* SelectedItem() const;
  // Refills, selecting AItem (nullptr: the previous index, cut into the list).
  void FillList(TXFontItem* AItem = nullptr);

  void ListBoxFontListClick();
  void EditFontNameReturn();
  void ButtonAddFontClick();
  void ButtonDeleteFontClick();
  void SelectFontClick();                      // also a double click on the file field
  void GenFontAndSaveClick();
  void SpinEditHSpaceChange();
  void SpinEditVSpaceChange();
  void ButtonSetWidthClick();
  void OpenClick();
  void SaveAsClick();

  QListWidget* ListBoxFontList = nullptr;
  QLineEdit* EditFontName = nullptr;
  QLineEdit* TextFontBitmapFile = nullptr;
  QLabel* ImageBitmapFont = nullptr;
  QSpinBox* SpinEditHSpace = nullptr;
  QSpinBox* SpinEditVSpace = nullptr;
  QPushButton* ButtonMaterial = nullptr;
  QListWidget* CheckListBoxChars = nullptr;
  QSpinBox* SpinEditCharsWidth = nullptr;
  QPushButton* ButtonSetWidth = nullptr;
  QPushButton* ButtonAddFont = nullptr;
  QPushButton* ButtonDeleteFont = nullptr;

protected:
  void FormCloseQuery(bool& ACanClose) override;
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
  void CreateControls();
  void ShowSelected();
  // Yes of "Save changes ?": the known file, else Save As; true when written.
  bool SaveChanges();

  TXFontCollection* FCollection = nullptr;     // not owned: the resource's
  String FFileName;
  bool FModified = false;
  Cardinal FExitQueryId = 0;
};

class TFormCursorCollection : public TForm
{
public:
  explicit TFormCursorCollection(QWidget* AParent = nullptr);
  ~TFormCursorCollection() override;

  TXCursorsCollection* CursorCollection() const { return FCollection; }
  void SetCursorCollection(TXCursorsCollection* AValue);
  const String& FileName() const { return FFileName; }
  void SetFileName(const String& AValue) { FFileName = AValue; }
  bool Modified() const { return FModified; }
  TXCursorItem* SelectedItem() const;
  void FillList(TXCursorItem* AItem = nullptr);

  void ListBoxCursorListClick();
  // Enter in, or leaving, any of the six fields: the selected item takes them all.
  void ApplyFields();
  void ButtonAddCursorClick();
  void ButtonDeleteCursorClick();
  void SelectCursorClick();                    // also a double click on the icon file field
  void SelectTextureClick();                   // a double click on the texture file field
  void CheckBoxUseIconCursorsClick();
  void OpenClick();
  void SaveAsClick();

  QListWidget* ListBoxCursorList = nullptr;
  QLineEdit* EditCursorName = nullptr;
  QLineEdit* SpinEditCursorId = nullptr;
  QLineEdit* TextCursorIconFile = nullptr;
  QLabel* ImageCursorIcon = nullptr;
  QLineEdit* TextCursorTextureFile = nullptr;
  QLabel* ImageCursorTexture = nullptr;
  QLineEdit* SpinEditTextureCurWidth = nullptr;
  QLineEdit* SpinEditTextureCurHeight = nullptr;
  QLineEdit* SpinEditSpotX = nullptr;
  QLineEdit* SpinEditSpotY = nullptr;
  QCheckBox* CheckBoxUseIconCursors = nullptr;
  QPushButton* ButtonMatSetup = nullptr;
  QPushButton* ButtonAddCursor = nullptr;
  QPushButton* ButtonDeleteCursor = nullptr;

protected:
  void FormCloseQuery(bool& ACanClose) override;
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
  void CreateControls();
  void ShowSelected();
  bool SaveChanges();

  TXCursorsCollection* FCollection = nullptr;  // not owned: the resource's
  String FFileName;
  bool FModified = false;
  Cardinal FExitQueryId = 0;
};

TFormFontCollection* GetFormFontCollection();
void FreeFormFontCollection();
TFormCursorCollection* GetFormCursorCollection();
void FreeFormCursorCollection();
// The generator of the window table (a tool run drives it without a modal loop).
TFormFontGenerator* GetFormFontGenerator();
void FreeFormFontGenerator();
