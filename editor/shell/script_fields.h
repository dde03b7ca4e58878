// script_fields.h - TFrmScriptFields, the pop-up of the script host's symbols that the code editors
// open on Ctrl+Space: its functions, constants and variables under headings, filtered by the text of
// its edit line; choosing one hands its name and declaration to the code editor that opened it. It
// also finds a host function's declaration for the editors' hint lines. One pop-up for the program,
// hidden when closed, never destroyed before the program ends. Main thread only.
#pragma once

#include <functional>
#include <vector>

#include "forms/form.h"
#include "rtl/types.h"

class QLineEdit;
class QListWidget;
class TDSBaseObject;
class TDSUnit;

class TFrmScriptFields : public TForm
{
public:
  // Receives the chosen symbol: its name and its declaration text.
  using TSetText = std::function<void(const String& AName, const String& ADeclaration)>;

  explicit TFrmScriptFields(QWidget* AParent = nullptr);
  ~TFrmScriptFields() override;

  // Shows the pop-up with AText as its filter (the edit's handler does not run), the edit focused
  // and selected, and the list filled.
  void ShowFor(const String& AText);
  void HidePopup();
  // The declaration of the first host function named AWord (trimmed, case ignored); empty when none.
  String FindFunctionDeclaration(const String& AWord) const;
  // Refills the list from the units by the edit's filter.
  void FillList();

  TSetText OnSetText;                        // set by the code editor that opens the pop-up
  QLineEdit* Edit() const { return FEdit; }
  QListWidget* List() const { return FList; }
  // The symbol the list item carries, nil for a heading.
  TDSBaseObject* ItemSymbol(int ARow) const;

protected:
  bool eventFilter(QObject* AObject, QEvent* AEvent) override;
  void changeEvent(QEvent* AEvent) override;

private:
  void DoSetText(const TDSBaseObject* ASymbol);
  void ChooseCurrent();                      // Enter: the current item's symbol, then hide
  void MoveCurrent(int AStep);               // Up and Down, wrapping

  QLineEdit* FEdit = nullptr;
  QListWidget* FList = nullptr;
  std::vector<TDSUnit*> FUnits;              // the host unit; not owned
  std::vector<TDSBaseObject*> FItemSymbols;  // per list row; not owned
  bool FFilling = false;
};

TFrmScriptFields* GetFrmScriptFields();
void FreeFrmScriptFields();
