// font_forms.h - the GUI's fonts and cursors. TFormFontGenerator renders chosen characters of a
// system font into a new bitmap font (an atlas with one cell per character, through the font's own
// generator, so the atlas is the game's); TFormFontCollection edits the named fonts of the GUI and
// saves a generated atlas as their bitmap; TFormCursorCollection edits the cursors (number, icon
// file, texture file, size, hot spot).
// The collection windows edit the live libraries of the resource (not owned) in place and ask
// nothing before they close: only "Save As" writes a file. Main thread only.
#pragma once

#include <memory>

#include "forms/dialogs.h"
#include "forms/form.h"

class QAction;
class QHBoxLayout;
class QMenuBar;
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

// What the two collection windows share: the list of items with its Add and Delete buttons, the
// File menu's Open and Save As and the file name.
class TFormCollectionWindow : public TForm
{
public:
  const String& FileName() const { return FFileName; }
  void SetFileName(const String& AValue) { FFileName = AValue; }
  // The position of the selected line; -1 when none (or nothing is bound).
  Integer SelectedIndex() const;
  // Both keep the chosen name relative to the program folder.
  void OpenClick();
  void SaveAsClick();

protected:
  TFormCollectionWindow(const char* AName, const char* ACaption, const char* AFilter, QWidget* AParent);
  ~TFormCollectionWindow() override;

  // The list column (list, Add, Delete) and the File menu into ALayout; the menu bar, for more.
  QMenuBar* CreateListColumn(QHBoxLayout* ALayout, const char* AList, const char* AAdd, const char* AAddCaption,
                             const char* ADelete, const char* ADeleteCaption);
  // Refills the lines, the scroll position kept, AWanted selected (-1: the previous index), cut
  // into the list; then shows the selection.
  void FillLines(Integer AWanted);
  virtual bool Bound() const = 0;
  virtual Integer ItemCount() const = 0;
  virtual String ItemLine(Integer AIndex) const = 0;
  virtual void LoadCollection(const String& AFileName) = 0;
  virtual void SaveCollection(const String& AFileName) = 0;
  virtual void ShowSelected() = 0;

  QListWidget* FList = nullptr;
  QPushButton* FAdd = nullptr;
  QPushButton* FDelete = nullptr;

private:
  const char* FFilter;
  String FFileName;
};

class TFormFontCollection : public TFormCollectionWindow
{
public:
  explicit TFormFontCollection(QWidget* AParent = nullptr);

  TXFontCollection* FontCollection() const { return FCollection; }
  // Binds and refills (nullptr empties); the modified flag is cleared.
  void SetFontCollection(TXFontCollection* AValue);
  TXFontItem* SelectedItem() const;
  // Refills, selecting AItem (nullptr: the previous index, cut into the list).
  void FillList(TXFontItem* AItem = nullptr);

  void EditFontNameReturn();
  void ButtonAddFontClick();
  void ButtonDeleteFontClick();
  void SelectFontClick();                      // also a double click on the file field
  void GenFontAndSaveClick();
  void SpinEditHSpaceChange();
  void SpinEditVSpaceChange();
  void ButtonSetWidthClick();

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
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
  bool Bound() const override { return FCollection != nullptr; }
  Integer ItemCount() const override;
  String ItemLine(Integer AIndex) const override;
  void LoadCollection(const String& AFileName) override;
  void SaveCollection(const String& AFileName) override;
  void ShowSelected() override;

private:
  void CreateControls();

  TXFontCollection* FCollection = nullptr;     // not owned: the resource's
};

class TFormCursorCollection : public TFormCollectionWindow
{
public:
  explicit TFormCursorCollection(QWidget* AParent = nullptr);

  TXCursorsCollection* CursorCollection() const { return FCollection; }
  void SetCursorCollection(TXCursorsCollection* AValue);
  TXCursorItem* SelectedItem() const;
  void FillList(TXCursorItem* AItem = nullptr);

  // Enter in, or leaving, any of the six fields: the selected item takes them all.
  void ApplyFields();
  void ButtonAddCursorClick();
  void ButtonDeleteCursorClick();
  void SelectCursorClick();                    // also a double click on the icon file field
  void SelectTextureClick();                   // a double click on the texture file field
  void CheckBoxUseIconCursorsClick();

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
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
  bool Bound() const override { return FCollection != nullptr; }
  Integer ItemCount() const override;
  String ItemLine(Integer AIndex) const override;
  void LoadCollection(const String& AFileName) override;
  void SaveCollection(const String& AFileName) override;
  void ShowSelected() override;

private:
  void CreateControls();

  TXCursorsCollection* FCollection = nullptr;  // not owned: the resource's
};

TFormFontCollection* GetFormFontCollection();
void FreeFormFontCollection();
TFormCursorCollection* GetFormCursorCollection();
void FreeFormCursorCollection();
// The generator of the window table (a tool run drives it without a modal loop).
TFormFontGenerator* GetFormFontGenerator();
void FreeFormFontGenerator();
