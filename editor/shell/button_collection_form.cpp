/*
 * Edits a library of button templates through controls generated from two static tables. Each
 * table row pairs a control with getter and setter functions; BcControl builds the widget, BcShow
 * copies the object's value into it and BcWrite copies it back. Selecting a list row or a tab runs
 * ShowButton, which fills the controls from the current button, while an edit runs ValueChange,
 * which writes into every selected button and calls Changed. FShowing is raised while code fills
 * the controls, so that their signals are not taken for edits. List rows must match collection
 * indexes, and the control vectors must match the table rows.
 */
#include "editor/shell/button_collection_form.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabBar>
#include <QVBoxLayout>

#include "editor/shell/color_editor.h"
#include "editor/shell/frm_tools.h"
#include "editor/shell/material_library_forms.h"
#include "editor/shell/window_slot.h"
#include "editor/shell/window_values.h"
#include "forms/convert.h"
#include "qvrbase/core/enum_names.h"
#include "rtl/codepage.h"
#include "rtl/exceptions.h"
#include "rtl/format.h"
#include "rtl/strings.h"

namespace {

// The kind decides which widget BcControl makes and which accessor pair BcShow and BcWrite call.
// The pair is not tested for null, so a row must set the one that its kind uses.
enum TBcKind { bkInt, bkFloat, bkText, bkMemo, bkCombo, bkCheck, bkSpin };

// One value control and what it edits of a button (or of a look: T is TXButtonVisibleProperties).
template <class T>
struct TBcRow
{
  const char* Name;
  const char* Caption;
  TBcKind Kind;
  Integer (*GetInt)(T&) = nullptr;             // bkInt, bkCombo, bkCheck (0 or 1), bkSpin
  void (*SetInt)(T&, Integer) = nullptr;
  Single (*GetFloat)(T&) = nullptr;            // bkFloat
  void (*SetFloat)(T&, Single) = nullptr;
  String (*GetText)(T&) = nullptr;             // bkText, bkMemo
  void (*SetText)(T&, const String&) = nullptr;
  const char* const* Items = nullptr;          // bkCombo
  int Count = 0;
};

using TBcButtonRow = TBcRow<TXButton>;
using TBcLookRow = TBcRow<TXButtonVisibleProperties>;

// Callers that pass lambdas must name T: a lambda without captures converts to these function
// pointer types, but T cannot be deduced from it.
template <class T>
TBcRow<T> BcInt(const char* AName, const char* ACaption, Integer (*AGet)(T&), void (*ASet)(T&, Integer), TBcKind AKind = bkInt)
{
  TBcRow<T> R{AName, ACaption, AKind};
  R.GetInt = AGet;
  R.SetInt = ASet;
  return R;
}

// A combo row reads and writes its index as the value, so AItems must list the names in the order
// of the stored numbers, and ACount must not exceed its length.
TBcButtonRow BcCombo(const char* AName, const char* ACaption, const char* const* AItems, int ACount,
                     Integer (*AGet)(TXButton&), void (*ASet)(TXButton&, Integer))
{
  TBcButtonRow R = BcInt<TXButton>(AName, ACaption, AGet, ASet, bkCombo);
  R.Items = AItems;
  R.Count = ACount;
  return R;
}

TBcButtonRow BcFloat(const char* AName, const char* ACaption, Single (*AGet)(TXButton&), void (*ASet)(TXButton&, Single))
{
  TBcButtonRow R{AName, ACaption, bkFloat};
  R.GetFloat = AGet;
  R.SetFloat = ASet;
  return R;
}

template <class T>
TBcRow<T> BcText(const char* AName, const char* ACaption, String (*AGet)(T&), void (*ASet)(T&, const String&),
                 TBcKind AKind = bkText)
{
  TBcRow<T> R{AName, ACaption, AKind};
  R.GetText = AGet;
  R.SetText = ASet;
  return R;
}

TBcButtonRow BcEvent(const char* AName, const char* ACaption, TQVRGuiControlEvent AEvent)
{
  // One member of the event set per check box; the function pointers cannot capture, so each
  // event has its own pair.
  TBcButtonRow R{AName, ACaption, bkCheck};
  // Each setter reads the whole event set, changes one member and writes the set back, so the two
  // check boxes do not disturb each other. An event other than ceMouse gets the ceKeyPress pair.
  if (AEvent == ceMouse) {
    R.GetInt = [](TXButton& B) { return Integer(B.Events().Contains(ceMouse)); };
    R.SetInt = [](TXButton& B, Integer V) {
      TQVRGuiControlEvents E = B.Events();
      V ? E.Include(ceMouse) : E.Exclude(ceMouse);
      B.SetEvents(E);
    };
  } else {
    R.GetInt = [](TXButton& B) { return Integer(B.Events().Contains(ceKeyPress)); };
    R.SetInt = [](TXButton& B, Integer V) {
      TQVRGuiControlEvents E = B.Events();
      V ? E.Include(ceKeyPress) : E.Exclude(ceKeyPress);
      B.SetEvents(E);
    };
  }
  return R;
}

const std::vector<TBcButtonRow>& BcButtonRows()
{
  using B = TXButton;
  // Built once on first use and shared by later calls. The position of a row is its identity: the
  // constructor makes the controls in this order, and ValueChange gets the index back. The plain
  // Width and Height rows write through SetDrawnWidth and SetDrawnHeight; SetWidth and SetHeight
  // belong to the Logic rows.
  static const std::vector<TBcButtonRow> Rows = {
      BcInt<B>("EditButtonWidth", "Button Width", [](B& X) { return X.Width(); }, [](B& X, Integer V) { X.SetDrawnWidth(V); }),
      BcInt<B>("EditButtonHeight", "Button Height", [](B& X) { return X.Height(); }, [](B& X, Integer V) { X.SetDrawnHeight(V); }),
      BcInt<B>("EditButtonLogicWidth", "Button Logic Width", [](B& X) { return X.LogicWidth(); },
               [](B& X, Integer V) { X.SetWidth(V); }),
      BcInt<B>("EditButtonLogicHeight", "Button Logic Height", [](B& X) { return X.LogicHeight(); },
               [](B& X, Integer V) { X.SetHeight(V); }),
      BcInt<B>("EditButtonLeft", "Button Left", [](B& X) { return X.PositionX(); }, [](B& X, Integer V) { X.SetPositionX(V); }),
      BcInt<B>("EditButtonTop", "Button Top", [](B& X) { return X.PositionY(); }, [](B& X, Integer V) { X.SetPositionY(V); }),
      BcCombo("ComboBoxHAlign", "HAlign", HAlignNames, 8, [](B& X) { return Integer(X.HAlign()); },
              [](B& X, Integer V) { X.SetHAlign(Byte(V)); }),
      BcCombo("ComboBoxVAlign", "VAlign", VAlignNames, 8, [](B& X) { return Integer(X.VAlign()); },
              [](B& X, Integer V) { X.SetVAlign(Byte(V)); }),
      BcCombo("ComboBoxButtonStyle", "Style", ButtonStyleNames, 3, [](B& X) { return Integer(X.ButtonStyle()); },
              [](B& X, Integer V) { X.SetButtonStyle(Byte(V)); }),
      BcFloat("EditButtonTileScaleWidth", "Tile Scale Width", [](B& X) { return X.TileScaleX(); },
              [](B& X, Single V) { X.SetTileScaleX(V); }),
      BcFloat("EditButtonTileScaleHeight", "Tile Scale Height", [](B& X) { return X.TileScaleY(); },
              [](B& X, Single V) { X.SetTileScaleY(V); }),
      BcText<B>("EditHitMask", "HitMask", [](B& X) { return X.GetHitMaskName(); },
                [](B& X, const String& V) { X.SetHitMaskName(Trim(V)); }),
      BcText<B>("MemoButtonHint", "Hint message", [](B& X) { return X.Hint(); }, [](B& X, const String& V) { X.SetHint(V); },
                bkMemo),
      BcInt<B>("CheckBoxButtonEnable", "Button Enable", [](B& X) { return Integer(X.Enable()); },
               [](B& X, Integer V) { X.SetEnabled(V != 0); }, bkCheck),
      BcInt<B>("CheckBoxHoverEnabled", "Hover Enabled", [](B& X) { return Integer(X.HoverEnabled()); },
               [](B& X, Integer V) { X.SetHoverEnabled(V != 0); }, bkCheck),
      BcInt<B>("CheckBoxNoZWrite", "No ZWrite", [](B& X) { return Integer(X.NoZWrite()); },
               [](B& X, Integer V) { X.SetNoZWrite(V != 0); }, bkCheck),
      BcEvent("CheckBoxProcessMouseEvents", "Process Mouse Events", ceMouse),
      BcEvent("CheckBoxProcessKeyboradEvents", "Process Keyborad Events", ceKeyPress),
  };
  return Rows;
}

const std::vector<TBcLookRow>& BcLookRows()
{
  using L = TXButtonVisibleProperties;
  // Row 0 must stay the material name, since the constructor puts the material Edit button beside
  // the first look row.
  static const std::vector<TBcLookRow> Rows = {
      BcText<L>("EditPropertyMaterialName", "Material Name", [](L& X) { return X.TextureName(); },
                [](L& X, const String& V) { X.SetTextureName(V); }),
      BcInt<L>("EditPropertyXOffset", "X Offset", [](L& X) { return X.XOffset(); }, [](L& X, Integer V) { X.SetXOffset(V); }),
      BcInt<L>("EditPropertyYOffset", "Y Offset", [](L& X) { return X.YOffset(); }, [](L& X, Integer V) { X.SetYOffset(V); }),
      BcInt<L>("EditPropertyTextXOffset", "Text X Offset", [](L& X) { return X.TextXOffset(); },
               [](L& X, Integer V) { X.SetTextXOffset(V); }),
      BcInt<L>("EditPropertyTextYOffset", "Text Y Offset", [](L& X) { return X.TextYOffset(); },
               [](L& X, Integer V) { X.SetTextYOffset(V); }),
      BcInt<L>("SpinEPropertyCursorIndex", "Cursor Index", [](L& X) { return X.CursorIndex(); },
               [](L& X, Integer V) { X.SetCursorIndex(V); }, bkSpin),
  };
  return Rows;
}

// The order is tied to the switch in Look, which maps tab 0 to the down look and so on up to tab 4
// for hover.
const char* const BcTabNames[5] = {"Down", "CheckOn", "Up", "Disabled", "Hover"};

// The control of a row, made with its change handler.
template <class T>
QWidget* BcControl(QWidget* AParent, const TBcRow<T>& ARow, std::function<void()> AChanged)
{
  QWidget* Control = nullptr;
  // The handler is wrapped once here and connected with AParent as context, so the connection ends
  // when the form goes.
  const auto Guarded = TForm::Guarded(AChanged);
  switch (ARow.Kind) {
  case bkCheck: {
    auto* Box = new QCheckBox(ARow.Caption, AParent);
    QObject::connect(Box, &QCheckBox::toggled, AParent, Guarded);
    Control = Box;
    break;
  }
  case bkCombo: {
    auto* Combo = new QComboBox(AParent);
    // The items go in before the signal is connected, because adding the first one moves the index
    // from -1 to 0 and would already call the handler.
    for (int I = 0; I < ARow.Count; ++I)
      Combo->addItem(ARow.Items[I]);
    QObject::connect(Combo, &QComboBox::currentIndexChanged, AParent, Guarded);
    Control = Combo;
    break;
  }
  case bkMemo: {
    auto* Memo = new QPlainTextEdit(AParent);
    Memo->setMaximumHeight(56);
    QObject::connect(Memo, &QPlainTextEdit::textChanged, AParent, Guarded);
    Control = Memo;
    break;
  }
  case bkSpin: {
    auto* Spin = new QSpinBox(AParent);
    // A QSpinBox starts with the range 0 to 99 and would clamp a negative or larger value, so the
    // box would show a number the look does not have.
    Spin->setRange(-1000000, 1000000);
    QObject::connect(Spin, &QSpinBox::valueChanged, AParent, Guarded);
    Control = Spin;
    break;
  }
  default: {
    auto* Edit = new QLineEdit(AParent);
    QObject::connect(Edit, &QLineEdit::textChanged, AParent, Guarded);
    Control = Edit;
    break;
  }
  }
  Control->setObjectName(ARow.Name);
  return Control;
}

template <class T>
void BcShow(QWidget* AControl, const TBcRow<T>& ARow, T& AObject)
{
  switch (ARow.Kind) {
  case bkCheck: TXFrmTools::SetControlBool(AControl, ARow.GetInt(AObject) != 0); break;
  case bkCombo:
  case bkSpin:
  case bkInt:
    if (ARow.Kind == bkInt)
      TXFrmTools::SetControlText(AControl, IntToStr(ARow.GetInt(AObject)));
    else
      TXFrmTools::SetControlInt(AControl, ARow.GetInt(AObject));
    break;
  case bkFloat: TXFrmTools::SetControlText(AControl, SingleToStr(ARow.GetFloat(AObject))); break;
  default: TXFrmTools::SetControlText(AControl, ARow.GetText(AObject)); break;
  }
}

template <class T>
void BcWrite(QWidget* AControl, const TBcRow<T>& ARow, T& AObject)
{
  // The casts are unchecked and rely on AControl having been made by BcControl from this same row.
  switch (ARow.Kind) {
  case bkCheck: ARow.SetInt(AObject, static_cast<QCheckBox*>(AControl)->isChecked()); break;
  case bkCombo:
    // An index of -1 means nothing is chosen; the object then keeps its value instead of taking
    // -1, which a Byte cast would turn into 255.
    if (static_cast<QComboBox*>(AControl)->currentIndex() >= 0)
      ARow.SetInt(AObject, static_cast<QComboBox*>(AControl)->currentIndex());
    break;
  case bkSpin: ARow.SetInt(AObject, static_cast<QSpinBox*>(AControl)->value()); break;
  case bkInt: ARow.SetInt(AObject, TXFrmTools::GetEditInt(AControl, 0)); break;
  case bkFloat: ARow.SetFloat(AObject, TXFrmTools::GetEditFloat(AControl, 0)); break;
  default: ARow.SetText(AObject, TXFrmTools::GetControlText(AControl, String())); break;
  }
}

// The empty state of a control when no button is shown.
template <class T>
void BcReset(QWidget* AControl, const TBcRow<T>& ARow)
{
  switch (ARow.Kind) {
  case bkCheck: TXFrmTools::SetControlBool(AControl, false); break;
  case bkCombo: TXFrmTools::SetControlInt(AControl, 0); break;
  case bkSpin: TXFrmTools::SetControlInt(AControl, 0); break;
  case bkFloat: TXFrmTools::SetControlText(AControl, "1"); break;
  default: TXFrmTools::SetControlText(AControl, ""); break;
  }
}

QColor BcOpaque(const TVector4f& AColor)
{
  // Maps 0..1 to 0..255 with rounding and clamping: 0.5 gives 127.5 and so 128, and 1.2 gives 306
  // and so 255. The fourth component is left out, so the box shows the colour opaque.
  const auto C = [](Single AValue) { return std::clamp(int(std::lround(AValue * 255)), 0, 255); };
  return QColor(C(AColor.X), C(AColor.Y), C(AColor.Z));
}

}  // namespace

// The text colour's box: double-click opens the colour dialog.
class TFormButtonCollection::TColorBox : public QLabel
{
public:
  explicit TColorBox(TFormButtonCollection* AForm) : QLabel("TextColor", AForm), FForm(AForm)
  {
    setObjectName("StaticTextPropertyTextColor");
    // Without this a child label leaves its background unpainted, and the palette colour set by
    // SetColor would not show.
    setAutoFillBackground(true);
    setFrameShape(QFrame::Panel);
    setMinimumWidth(64);
  }
  void SetColor(const QColor& AColor)
  {
    QPalette P = palette();
    P.setColor(QPalette::Window, AColor);
    setPalette(P);
  }
  QColor Color() const { return palette().color(QPalette::Window); }

protected:
  void mouseDoubleClickEvent(QMouseEvent*) override { TForm::Guarded([this] { FForm->TextColorDblClick(); })(); }

private:
  TFormButtonCollection* FForm;
};

TFormButtonCollection::TFormButtonCollection(QWidget* AParent) : TForm(AParent)
{
  setObjectName("FormButtonCollection");
  setWindowTitle("FormButtonCollection");
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  auto* Layout = new QVBoxLayout(this);
  auto* Menu = new QMenuBar(this);
  QMenu* File = Menu->addMenu("File");
  AddWindowCommand(File, "MenuOpen", "Open", [this] { OpenClick(); });
  FSave = AddWindowCommand(File, "MenuSave", "Save", [this] { SaveClick(); });
  FSaveAs = AddWindowCommand(File, "MenuSaveAs", "Save As", [this] { SaveAsClick(); });
  AddWindowCommand(File, "MenuSearchButton", "Search button", [this] { SearchButtonClick(); });
  Layout->setMenuBar(Menu);

  const auto Button = [this](const char* AName, const char* ACaption, std::function<void()> AHandler) {
    return AddWindowButton(this, AName, ACaption, std::move(AHandler));
  };
  auto* Body = new QHBoxLayout;
  auto* Left = new QVBoxLayout;
  FList = new QListWidget(this);
  FList->setObjectName("ListBoxButtonList");
  // Several rows can be selected while one is current. The fields show the current button, and
  // edits of the value controls go to all selected ones.
  FList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  connect(FList, &QListWidget::currentRowChanged, this, Guarded([this] { ShowButton(); }));
  // A click on the row that is already current emits no currentRowChanged, so the click itself
  // refreshes the fields too.
  connect(FList, &QListWidget::itemClicked, this, Guarded([this] { ShowButton(); }));
  Left->addWidget(FList, 1);
  auto* ListButtons = new QGridLayout;
  ListButtons->addWidget(Button("ButtonAdd", "Add", [this] { ButtonAddClick(); }), 0, 0);
  ListButtons->addWidget(Button("ButtonRemove", "Remove", [this] { ButtonRemoveClick(); }), 0, 1);
  ListButtons->addWidget(Button("ButtonUp", "Up", [this] { MoveClick(-1); }), 1, 0);
  ListButtons->addWidget(Button("ButtonDown", "Down", [this] { MoveClick(1); }), 1, 1);
  ListButtons->addWidget(Button("ButtonTestBtn", "TEST BTN", [this] { TestBtnClick(); }), 2, 0, 1, 2);
  Left->addLayout(ListButtons);
  Body->addLayout(Left, 1);

  auto* Fields = new QGridLayout;
  int Line = 0;
  auto* NameEdit = new QLineEdit(this);
  NameEdit->setObjectName("EditButtonName");
  connect(NameEdit, &QLineEdit::textChanged, this, Guarded([this] { ButtonNameChange(); }));
  FName = NameEdit;
  auto* NameLabel = new QLabel("Button Name", this);
  Fields->addWidget(NameLabel, Line, 0);
  Fields->addWidget(NameEdit, Line++, 1);
  // Everything in this vector is enabled by ShowButton and disabled by DisableControls, so a new
  // field that depends on a button must be added to it.
  FEnabledWithButton = {NameLabel, NameEdit};
  const std::vector<TBcButtonRow>& Rows = BcButtonRows();
  for (size_t I = 0; I < Rows.size(); ++I) {
    QWidget* Control = BcControl(this, Rows[I], [this, I] { ValueChange(I, false); });
    // A check box shows its own caption, so its line has no label in column 0.
    if (Rows[I].Kind != bkCheck) {
      auto* Label = new QLabel(Rows[I].Caption, this);
      Fields->addWidget(Label, Line, 0);
      FEnabledWithButton.push_back(Label);
    }
    Fields->addWidget(Control, Line++, 1);
    FButtonControls.push_back(Control);
    FEnabledWithButton.push_back(Control);
  }
  Body->addLayout(Fields, 1);

  auto* LookSide = new QVBoxLayout;
  FTabs = new QTabBar(this);
  FTabs->setObjectName("TabControlProperty");
  for (const char* Tab : BcTabNames)
    FTabs->addTab(Tab);
  FTabs->setUsesScrollButtons(false);
  FTabs->setExpanding(false);
  FTabs->setCurrentIndex(0);
  connect(FTabs, &QTabBar::currentChanged, this, Guarded([this] { ShowButton(); }));
  LookSide->addWidget(FTabs);
  auto* LookFields = new QGridLayout;
  const std::vector<TBcLookRow>& Looks = BcLookRows();
  for (size_t I = 0; I < Looks.size(); ++I) {
    QWidget* Control = BcControl(this, Looks[I], [this, I] { ValueChange(I, true); });
    auto* Label = new QLabel(Looks[I].Caption, this);
    LookFields->addWidget(Label, int(I), 0);
    LookFields->addWidget(Control, int(I), 1);
    FLookControls.push_back(Control);
    FEnabledWithButton.push_back(Label);
    FEnabledWithButton.push_back(Control);
    if (I == 0) {
      QPushButton* Edit = Button("ButtonPropertyMaterialEdit", "Edit", [this] { MaterialEditClick(); });
      LookFields->addWidget(Edit, 0, 2);
      FEnabledWithButton.push_back(Edit);
    }
  }
  FTextColor = new TColorBox(this);
  LookFields->addWidget(FTextColor, int(Looks.size()), 1);
  FEnabledWithButton.push_back(FTextColor);
  LookSide->addLayout(LookFields);
  LookSide->addStretch();
  Body->addLayout(LookSide, 1);
  Layout->addLayout(Body, 1);

  // Once the binding has emptied, the names left in the list would have no items behind them.
  // Signals are blocked because clearing the list would otherwise call ShowButton.
  FCollection.OnEmptied = [this] {
    const QSignalBlocker Quiet(FList);
    FList->clear();
    DisableControls();
    SetSaveEnabled(false);
    Modified = false;
  };
  DisableControls();
  SetSaveEnabled(false);
}

TFormButtonCollection::~TFormButtonCollection() = default;

void TFormButtonCollection::SetSaveEnabled(bool AEnabled)
{
  FSave->setEnabled(AEnabled);
  FSaveAs->setEnabled(AEnabled);
}

// Binding comes first because FillList reads through FCollection. Passing the library that is
// already bound refreshes the window, as OpenClick and SaveAsClick do; it drops the selection and
// blanks the fields. With null, this method itself changes only the binding and Modified.
void TFormButtonCollection::SetClassButtonCollection(TXButtonCollection* AValue)
{
  FCollection.Set(AValue);
  if (AValue) {
    Filename = AValue->FileName();
    SetSaveEnabled(false);
    FillList();
    DisableControls();
  }
  Modified = false;
}

void TFormButtonCollection::FillList()
{
  // Blocked signals keep ShowButton from running on a half-filled list. Afterwards no row is
  // current or selected, so callers select one or disable the controls.
  const QSignalBlocker Quiet(FList);
  FList->clear();
  if (TXButtonCollection* C = FCollection.Get())
    for (Integer I = 0; I < C->Count(); ++I)
      FList->addItem(AnsiToQString(C->GetItem(I)->Name()));
}

void TFormButtonCollection::DisableControls()
{
  // FShowing makes ValueChange and ButtonNameChange return at once; without it the blanks would be
  // written into the selected buttons.
  FShowing = true;
  for (QWidget* W : FEnabledWithButton)
    W->setEnabled(false);
  TXFrmTools::SetControlText(FName, "");
  const std::vector<TBcButtonRow>& Rows = BcButtonRows();
  for (size_t I = 0; I < Rows.size(); ++I)
    BcReset(FButtonControls[I], Rows[I]);
  const std::vector<TBcLookRow>& Looks = BcLookRows();
  for (size_t I = 0; I < Looks.size(); ++I)
    BcReset(FLookControls[I], Looks[I]);
  FTextColor->SetColor(palette().color(QPalette::Button));
  FShowing = false;
}

TXButtonItem* TFormButtonCollection::CurrentItem() const
{
  // Gives null without a library. Callers test the result in either case, since GetItem receives
  // -1 when no row is current.
  TXButtonCollection* C = FCollection.Get();
  return C ? C->GetItem(FList->currentRow()) : nullptr;
}

std::vector<TXButtonItem*> TFormButtonCollection::SelectedItems() const
{
  std::vector<TXButtonItem*> Items;
  TXButtonCollection* C = FCollection.Get();
  for (int Row = 0; C && Row < FList->count() && Row < C->Count(); ++Row)
    if (FList->item(Row)->isSelected())
      Items.push_back(C->GetItem(Row));
  return Items;
}

TXButtonVisibleProperties* TFormButtonCollection::Look(TXButton& AButton) const
{
  switch (FTabs->currentIndex()) {
  case 0: return AButton.DownProperty();
  case 1: return AButton.CheckOnProperty();
  case 2: return AButton.UpProperty();
  case 3: return AButton.DisableProperty();
  default: return AButton.HoverProperty();
  }
}

void TFormButtonCollection::ShowButton()
{
  TXButtonItem* Item = CurrentItem();
  if (!Item)
    return;
  FShowing = true;
  for (QWidget* W : FEnabledWithButton)
    W->setEnabled(true);
  TXButton& B = *Item->Button();
  TXFrmTools::SetControlText(FName, Item->Name());
  const std::vector<TBcButtonRow>& Rows = BcButtonRows();
  for (size_t I = 0; I < Rows.size(); ++I)
    BcShow(FButtonControls[I], Rows[I], B);
  TXButtonVisibleProperties& L = *Look(B);
  const std::vector<TBcLookRow>& Looks = BcLookRows();
  for (size_t I = 0; I < Looks.size(); ++I)
    BcShow(FLookControls[I], Looks[I], L);
  FTextColor->SetColor(BcOpaque(L.TextColor()));
  FShowing = false;
}

void TFormButtonCollection::Changed()
{
  Modified = true;
  SetSaveEnabled(true);
}

void TFormButtonCollection::ValueChange(size_t ARow, bool ALook)
{
  if (FShowing || !FCollection)
    return;
  // Text boxes report each keystroke, so typing 64 into an empty Button Width writes 6 and then 64
  // to all selected buttons. For a look row, Look(B) picks the look of the chosen tab in each
  // button, and the other states stay as they are.
  for (TXButtonItem* Item : SelectedItems()) {
    TXButton& B = *Item->Button();
    if (ALook)
      BcWrite(FLookControls[ARow], BcLookRows()[ARow], *Look(B));
    else
      BcWrite(FButtonControls[ARow], BcButtonRows()[ARow], B);
  }
  Changed();
}

void TFormButtonCollection::ButtonNameChange()
{
  TXButtonItem* Item = FShowing ? nullptr : CurrentItem();
  if (!Item)
    return;
  Item->SetName(TXFrmTools::GetControlText(FName, String()));
  // Only the one list line is updated, with the name read back from the item; a full FillList
  // would lose the selection while typing.
  FList->currentItem()->setText(AnsiToQString(Item->Name()));
  Changed();
}

void TFormButtonCollection::TextColorDblClick()
{
  TXButtonItem* Item = CurrentItem();
  if (!Item)
    return;
  // The dialog starts from the current button's colour and changes Color in place; a refusal
  // leaves every button alone. The accepted value goes to the selected buttons with all four
  // components, though the box shows only three.
  TVector4f Color = Look(*Item->Button())->TextColor();
  if (!GetColorEditorForm()->Execute(Color))
    return;
  for (TXButtonItem* Selected : SelectedItems())
    Look(*Selected->Button())->SetTextColor(Color);
  FTextColor->SetColor(BcOpaque(Color));
  Changed();
}

void TFormButtonCollection::MaterialEditClick()
{
  TXButtonItem* Item = CurrentItem();
  if (!Item)
    return;
  TFormMaterialLibrary* Library = GetFormMaterialLibrary();
  // FCollection can be used without a test here, since CurrentItem gives null when no library is
  // bound.
  Library->SetClassMaterialLibrary(FCollection->MaterialLibraryInterface());
  Library->SelectMaterial(Look(*Item->Button())->TextureName());
  Library->ShowModal();
}

void TFormButtonCollection::ButtonAddClick()
{
  TXButtonCollection* C = FCollection.Get();
  String Name;
  if (!C || !AskWindowText("Input Box", "Prompt", "Default String", Name))
    return;
  C->AddButton()->SetName(Name);
  FillList();
  // FillList dropped the selection. The last row is taken to be the new button, and ClearAndSelect
  // makes it the only one that later edits reach.
  FList->setCurrentRow(FList->count() - 1, QItemSelectionModel::ClearAndSelect);
  ShowButton();
  Changed();
}

void TFormButtonCollection::ButtonRemoveClick()
{
  TXButtonCollection* C = FCollection.Get();
  if (!C)
    return;
  // Deleting from the highest row down keeps the remaining indexes valid: for rows 1 and 3,
  // deleting 1 first would move the other to 2.
  for (int Row : SelectedRowsLastFirst(FList))
    C->Delete(Row);
  FillList();
  DisableControls();
  Changed();
}

void TFormButtonCollection::MoveClick(Integer ADirection)
{
  TXButtonCollection* C = FCollection.Get();
  const int Row = FList->currentRow();
  const int To = Row + ADirection;
  // Both ends are checked, so moving row 0 up (To is -1) or the last row down does nothing.
  if (!C || Row < 0 || Row >= C->Count() || To < 0 || To >= C->Count())
    return;
  C->Move(Row, To);
  FillList();
  FList->setCurrentRow(To, QItemSelectionModel::ClearAndSelect);
  ShowButton();
  Changed();
}

void TFormButtonCollection::SearchButtonClick()
{
  TXButtonCollection* C = FCollection.Get();
  String Text;
  if (!C || !AskWindowText("Search button", "Button name", String(), Text))
    return;
  const String Part = AnsiLowerCase(Text);
  // The scan runs from the end and stops at the first hit, so among several matches the last in
  // the list wins. The match ignores case and accepts any part of the name; empty text fits every
  // name and picks the last button. Without a match the selection stays.
  for (Integer I = C->Count() - 1; I >= 0; --I)
    if (AnsiLowerCase(C->GetItem(I)->Name()).find(Part) != String::npos) {
      FList->setCurrentRow(I, QItemSelectionModel::ClearAndSelect);
      // Called directly because setCurrentRow emits no currentRowChanged when the row is already
      // current.
      ShowButton();
      return;
    }
}

void TFormButtonCollection::TestBtnClick()
{
  if (!FCollection)
    return;
  for (TXButtonItem* Item : SelectedItems())
    Item->Button()->DisableProperty()->SetTextureName(Item->Button()->UpProperty()->TextureName());
  ShowButton();
  Changed();
}

void TFormButtonCollection::OpenClick()
{
  TXButtonCollection* C = FCollection.Get();
  if (!C)
    return;
  String Relative;
  if (!ChooseProgramFile(TPlatformUIHooks::fdkOpen, "Open", Filename, "Plain text files (*.cfg)|*.cfg", "cfg", Relative, crConfined))
    return;
  Filename = Relative;
  // Why: the collection passes over a file it cannot read; the person is told, not shown a success.
  if (!C->LoadFromFile(Relative))
    throw EFOpenError(Relative + ": no such button library");
  // The same library object now holds other buttons, so it is bound again to refill the list. That
  // call takes Filename from the library and disables saving, which is why both are set after it.
  SetClassButtonCollection(C);
  Filename = Relative;
  SetSaveEnabled(true);
}

bool TFormButtonCollection::SaveClick()
{
  TXButtonCollection* C = FCollection.Get();
  if (!C)
    return false;
  if (C->FileName().empty())
    return SaveAsClick();
  SaveTo(C->FileName());
  // Reached only if SaveTo did not raise, so a failed write leaves Modified and the menu as they
  // were.
  Modified = false;
  SetSaveEnabled(false);
  return true;
}

// The name is set after writing, so a raise from SaveToFile leaves the library with its old one.
void TFormButtonCollection::SaveTo(const String& AFileName)
{
  const TPersonsFileScope Persons;
  FCollection->SaveToFile(AFileName);
  // Why: the library keeps the name it was written to, so the window bound again and the next
  // "Save" write there, not over the file the person saved away from.
  FCollection->SetFileName(AFileName);
}

bool TFormButtonCollection::SaveAsClick()
{
  TXButtonCollection* C = FCollection.Get();
  if (!C)
    return false;
  String Relative;
  if (!ChooseProgramFile(TPlatformUIHooks::fdkSave, "Save As", Filename, "Plain text files (*.cfg)|*.cfg", "cfg", Relative, crConfined))
    return false;
  Filename = Relative;
  SaveTo(Relative);
  // Runs after SaveTo so that it reads the new file name from the library; it also clears Modified
  // and disables saving.
  SetClassButtonCollection(C);
  return true;
}

void TFormButtonCollection::FormCloseQuery(bool& ACanClose)
{
  (void)ACanClose;
  // ACanClose is left as it came, so neither declining nor cancelling Save As stops the close
  // here. Edits already live in the library object, as the controls write straight into it; what
  // is asked is whether they go to the file.
  if (!FCollection || !Modified)
    return;
  if (!AskSaveChanges())
    return;
  if (Filename.empty()) {
    SaveAsClick();
    return;
  }
  SaveTo(Filename);
  Modified = false;
}

TFormButtonCollection* GetFormButtonCollection()
{
  return GetSlotWindow<TFormButtonCollection>();
}

void FreeFormButtonCollection()
{
  FreeSlotWindow<TFormButtonCollection>();
}
