// debug_forms.cpp - the debug log window and the debug control window.
#include "editor/shell/debug_forms.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPalette>
#include <QSlider>
#include <QVBoxLayout>

#include "editor/shell/aix_editor.h"
#include "forms/convert.h"
#include "forms/dialogs.h"
#include "game/objects/state_machine.h"
#include "game/render/perf_view.h"
#include "platform/paths.h"
#include "rtl/codepage.h"
#include "rtl/exceptions.h"

// A plain colour holds red in its lowest byte, so 0x3C78C8 becomes 200, 120, 60. In a negative one
// the low byte selects the system colour, and numbers without a case fall back to the palette's
// base colour.
QColor DebugLogQColor(TColor AColor)
{
  if (AColor < 0) {
    const QPalette Palette = QApplication::palette();
    switch (AColor & 0xFF) {
    case 17: return Palette.color(QPalette::Disabled, QPalette::Text);    // grey text
    case 24: return Palette.color(QPalette::ToolTipBase);                 // tooltip background
    default: return Palette.color(QPalette::Base);                        // the window colour
    }
  }
  return QColor(AColor & 0xFF, (AColor >> 8) & 0xFF, (AColor >> 16) & 0xFF);
}

// ---------------------------------------------------------------------------------------------
// TfrmDebug

TfrmDebug::TfrmDebug(TComponent* AOwner) : TForm(nullptr), TDebugWindow(AOwner)
{
  setObjectName("frmDebug");
  setModal(false);
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  // The list sets no lower bound on the window: folded, it is 20 pixels high.
  Layout->setSizeConstraint(QLayout::SetNoConstraint);
  FLog = new QListWidget(this);
  FLog->setObjectName("log");
  FLog->setUniformItemSizes(true);
  FLog->setContextMenuPolicy(Qt::CustomContextMenu);
  Layout->addWidget(FLog);
  // Only a row the user picks goes to the model; while Refresh runs, the list's own row changes
  // are ignored.
  QObject::connect(FLog, &QListWidget::currentRowChanged, FLog, [this](int ARow) {
    if (!FRefreshing)
      SetItemIndex(ARow);
  });
  QObject::connect(FLog, &QWidget::customContextMenuRequested, FLog, [this](const QPoint& AAt) {
    QMenu* Menu = BuildPopupMenu();
    // Blocks until the menu closes, so the menu can be deleted right after it.
    Menu->exec(FLog->mapToGlobal(AAt));
    delete Menu;
  });
  // Size and title are read from the model here because calls made while the base classes were
  // being built could not reach the overrides of this class.
  resize(640, ClientHeight());
  setWindowTitle(AnsiToQString(Caption()));
}

void TfrmDebug::Refresh(bool AAll)
{
  // Clearing, filling and selecting below move the current row, and without this flag those moves
  // would overwrite the model's ItemIndex before it is read.
  FRefreshing = true;
  // Fewer lines than items means that the log was cleared or cut, so the list is rebuilt from the
  // start.
  if (AAll || FLog->count() > LineCount())
    FLog->clear();
  for (Integer I = AAll ? 0 : FLog->count(); I < LineCount(); ++I) {
    // Giving FLog to the constructor appends the item and makes the list its owner.
    auto* Item = new QListWidgetItem(AnsiToQString(Line(I).Text), FLog);
    Item->setForeground(DebugLogQColor(Line(I).Colors.Text));
    Item->setBackground(DebugLogQColor(Line(I).Colors.Background));
  }
  FLog->setCurrentRow(ItemIndex());
  if (ItemIndex() >= 0)
    FLog->scrollToItem(FLog->item(ItemIndex()));
  FRefreshing = false;
}

void TfrmDebug::Changed() { Refresh(false); }

void TfrmDebug::VisibleChanged() { setVisible(Visible()); }

void TfrmDebug::CaptionChanged() { setWindowTitle(AnsiToQString(Caption())); }

void TfrmDebug::ClientHeightChanged() { resize(width(), ClientHeight()); }

void TfrmDebug::closeEvent(QCloseEvent* AEvent)
{
  // Closing hides the window; the log keeps it.
  TDebugWindow::Close();
  AEvent->accept();
}

bool TfrmDebug::event(QEvent* AEvent)
{
  // Why: a Windows caption event; on X11 the window manager owns the title bar and seldom tells Qt of it.
  if (AEvent->type() == QEvent::NonClientAreaMouseButtonDblClick) {
    CaptionDoubleClick();
    return true;
  }
  return TForm::event(AEvent);
}

// AText is written only when the dialog is confirmed, so callers must test the result before using
// it. The text is not checked here, not even for being empty.
bool TfrmDebug::Ask(const char* ACaption, const char* APrompt, String& AText) const
{
  WideString Value;
  if (!Dialogs().InputQuery(AnsiToWide(ACaption), AnsiToWide(APrompt), Value))
    return false;
  AText = QStringToAnsi(WideToQString(Value));
  return true;
}

void TfrmDebug::RunCommand(TDebugWindowCommand ACommand)
{
  const TDebugWindowCommandText& T = DebugWindowCommandTexts[ACommand];
  String Text;
  switch (ACommand) {
  case dwcClearLog:
    ClearLog();
    break;
  case dwcHighlight:
    ToggleHighlight();
    // Highlighting recolours lines that are already listed, which an appending refresh would skip.
    Refresh(true);
    break;
  case dwcHighlightContaining:
    if (Ask(T.PromptCaption, T.PromptLabel, Text)) {
      HighlightContaining(Text);
      Refresh(true);
    }
    break;
  // The braces keep Name and Scope local to this case; without them the later case labels would
  // jump over their initialisation, which C++ does not allow.
  case dwcSaveLog: {
    String Name;
    if (!Dialogs().FileDialog(TPlatformUIHooks::fdkSave, u"Save Log as ...", Name, "Log files (*.log)|*.log|All files|*",
                              "log"))
      break;
    // Stays alive to the end of the case, around both the save and its error message.
    TPersonsFileScope Scope;
    try {
      SaveLog(NativeFileName(Name));
    } catch (const Exception& E) {
      MessageDlg(AnsiToWide(E.Message()), mtError, TMsgDlgButtons({mbOK}));
    }
    break;
  }
  case dwcAddDelimiter:
    DebugLogSeparator();
    break;
  case dwcFindNext:
    // Refresh(false) is enough after a search, since no line changes and the refresh selects and
    // scrolls to ItemIndex anyway.
    if (Ask(T.PromptCaption, T.PromptLabel, Text) && FindNext(Text))
      Refresh(false);
    break;
  case dwcFindPrev:
    if (Ask(T.PromptCaption, T.PromptLabel, Text) && FindPrev(Text))
      Refresh(false);
    break;
  case dwcDebugTurnOn:
    if (Ask(T.PromptCaption, T.PromptLabel, Text))
      DebugTurnOn(Text);
    break;
  case dwcDebugTurnOff:
    if (Ask(T.PromptCaption, T.PromptLabel, Text))
      DebugTurnOff(Text);
    break;
  case dwcDebugCtrlWindow:
    ShowDebugControlWindow();
    break;
  case dwcShowProfiler:
    GetProfilerManager()->ShowForm();
    break;
  case dwcDebugKeys:
  case dwcStateMachine:
    break;                                       // submenus
  }
}

void TfrmDebug::AddStateItems(QMenu* AMenu)
{
  TXStateMachine* Machine = MachineSource ? MachineSource() : nullptr;
  QAction* Edit = AMenu->addAction("Edit");
  AMenu->setDefaultAction(Edit);
  // The machine is asked for again when the entry is clicked, not kept from the time the menu was
  // built; if there is none by then, nothing happens.
  QObject::connect(Edit, &QAction::triggered, FLog, [this] {
    if (TXStateMachine* M = MachineSource ? MachineSource() : nullptr) {
      TAIXEditor* Editor = GetAIXEditor();
      Editor->SetStateMachine(M);
      Editor->ShowModal();
    }
  });
  AMenu->addSeparator();
  std::vector<String> Names;
  // Without a machine the name list stays empty, and the model still builds its menu from that.
  for (Integer I = 0; Machine && I < Machine->GetStateCount(); ++I)
    Names.push_back(Machine->GetState(I)->Name());
  // The model's menu starts with "Edit" and "-", which are made above.
  const std::vector<TDebugMenuItem> Items = StateMachineMenu(Names);
  // A std::function, because the lambda must call itself for nested submenus. It captures by
  // reference, which holds only because it is not used after this method returns.
  const std::function<void(QMenu*, const std::vector<TDebugMenuItem>&, size_t)> Add =
      [&](QMenu* AParent, const std::vector<TDebugMenuItem>& AItems, size_t AFirst) {
        for (size_t I = AFirst; I < AItems.size(); ++I) {
          const TDebugMenuItem& Item = AItems[I];
          if (!Item.Items.empty()) {
            QMenu* Sub = AParent->addMenu(AnsiToQString(Item.Caption));
            Add(Sub, Item.Items, 0);
            continue;
          }
          QAction* Action = AParent->addAction(AnsiToQString(Item.Caption));
          Action->setEnabled(Item.Enabled);
          // Copied, since the action fires after the model's items are gone. The caption itself is
          // what RunState receives as the state's name.
          const String Name = Item.Caption;
          QObject::connect(Action, &QAction::triggered, FLog, [this, Name] {
            if (!RunState)
              return;
            try {
              RunState(Name);
            } catch (const Exception& E) {
              // A failing state ends up in the log; Qt does not support exceptions that leave a
              // slot.
              DebugErrorLog(E.Message());
            }
          });
        }
      };
  // Starts at the third item to skip the two made above; a list shorter than that adds nothing.
  Add(AMenu, Items, Items.size() >= 2 ? 2 : Items.size());
}

QMenu* TfrmDebug::BuildPopupMenu()
{
  auto* Menu = new QMenu(FLog);
  Menu->setObjectName("PopupMenu");
  // Relies on the commands being consecutive numbers from dwcClearLog to dwcStateMachine that also
  // index DebugWindowCommandTexts.
  for (Integer C = dwcClearLog; C <= dwcStateMachine; ++C) {
    const auto Command = TDebugWindowCommand(C);
    const QString Caption = DebugWindowCommandTexts[C].Caption;
    if (Command == dwcDebugKeys) {
      QMenu* Keys = Menu->addMenu(Caption);
      for (const TDebugMenuItem& Item : DebugKeysMenu()) {
        QAction* Action = Keys->addAction(AnsiToQString(Item.Caption));
        Action->setCheckable(true);
        // The tick comes from the model at each build. A click toggles the key there by name, and
        // the action's own state goes away with the menu.
        Action->setChecked(Item.Checked);
        const String Name = Item.Caption;
        QObject::connect(Action, &QAction::triggered, FLog, [this, Name] { ToggleDebugKey(Name); });
      }
    } else if (Command == dwcStateMachine) {
      AddStateItems(Menu->addMenu(Caption));
    } else {
      QAction* Action = Menu->addAction(Caption);
      QObject::connect(Action, &QAction::triggered, FLog, [this, Command] { RunCommand(Command); });
    }
  }
  return Menu;
}

// ---------------------------------------------------------------------------------------------
// TFormDbgCtrl

TFormDbgCtrl::TFormDbgCtrl() : TForm(nullptr)
{
  setObjectName("FormDbgCtrl");
  setWindowTitle("FormDbgCtrl");
  setModal(false);
  auto* Layout = new QGridLayout(this);
  for (int N = 0; N < DebugValueCount; ++N) {
    const QString Index = QString::number(N);
    auto* Group = new QGroupBox(AnsiToQString(FloatCaption(N)), this);
    auto* Grid = new QGridLayout(Group);
    // Makes one edit of row N and puts its key presses through this form's eventFilter.
    const auto MakeEdit = [&](const QString& AName, const String& AText) {
      auto* Edit = new QLineEdit(AnsiToQString(AText), Group);
      Edit->setObjectName(AName);
      Edit->setProperty("tag", N);
      Edit->installEventFilter(this);
      return Edit;
    };
    FValue.push_back(MakeEdit("EditgDbgFloat" + Index, Row(N).ValueText));
    FMin.push_back(MakeEdit("EditgDbgFloat" + Index + "Min", Row(N).MinText));
    FMax.push_back(MakeEdit("EditgDbgFloat" + Index + "Max", Row(N).MaxText));
    auto* Track = new QSlider(Qt::Horizontal, Group);
    Track->setObjectName("TrackBarDbgFloat" + Index);
    Track->setProperty("tag", N);
    // Set before valueChanged is connected: a range that excludes 0 moves the slider at once, and
    // that must not count as a user's change.
    Track->setRange(Row(N).TrackMin, Row(N).TrackMax);
    FTrack.push_back(Track);
    auto* Check = new QCheckBox(AnsiToQString(BoolCaption(N)), this);
    Check->setObjectName("CheckBoxgDbgBool" + Index);
    Check->setProperty("tag", N);
    FCheck.push_back(Check);
    Grid->addWidget(FValue.back(), 0, 0);
    Grid->addWidget(Track, 0, 1, 1, 2);
    Grid->addWidget(FMin.back(), 1, 1);
    Grid->addWidget(FMax.back(), 1, 2);
    Layout->addWidget(Group, N, 0);
    Layout->addWidget(Check, N, 1);

    // valueChanged also fires when ShowRows moves the slider, hence the test of FShowing. The
    // edits and the check box need none, as textEdited and clicked stay silent when setText and
    // setChecked are called.
    QObject::connect(Track, &QSlider::valueChanged, Track, [this, N](int APosition) {
      if (FShowing)
        return;
      TrackChanged(N, APosition);
      // One change can alter other texts of the row, so everything is shown again from the model.
      ShowRows();
    });
    QObject::connect(FMin.back(), &QLineEdit::textEdited, Group, [this, N](const QString& AText) {
      SetMinText(N, QStringToAnsi(AText));
      ShowRows();
    });
    QObject::connect(FMax.back(), &QLineEdit::textEdited, Group, [this, N](const QString& AText) {
      SetMaxText(N, QStringToAnsi(AText));
      ShowRows();
    });
    QObject::connect(FValue.back(), &QLineEdit::textEdited, Group, [this, N](const QString& AText) {
      ValueTextChanged(N, QStringToAnsi(AText));
      ShowRows();
    });
    QObject::connect(Check, &QCheckBox::clicked, Check, [this, N](bool AChecked) { CheckClicked(N, AChecked); });
  }
  ShowRows();
}

void TFormDbgCtrl::ShowRows()
{
  FShowing = true;
  for (int N = 0; N < DebugValueCount; ++N) {
    const TFloatRow& R = Row(N);
    // An edit being typed in keeps its text (and its cursor).
    const auto SetText = [](QLineEdit* AEdit, const String& AText) {
      // The focus test matters because this runs after each typed character: rewriting the edit
      // would replace a half-typed number.
      if (!AEdit->hasFocus() && AEdit->text() != AnsiToQString(AText))
        AEdit->setText(AnsiToQString(AText));
    };
    SetText(FValue[size_t(N)], R.ValueText);
    SetText(FMin[size_t(N)], R.MinText);
    SetText(FMax[size_t(N)], R.MaxText);
    FTrack[size_t(N)]->setValue(R.TrackPosition);
    FCheck[size_t(N)]->setChecked(Checked(N));
  }
  FShowing = false;
}

void TFormDbgCtrl::Show()
{
  // The values are read again before the window appears, since they may have changed while it was
  // hidden.
  ShowRows();
  show();
  raise();
}

bool TFormDbgCtrl::eventFilter(QObject* AWatched, QEvent* AEvent)
{
  if (AEvent->type() != QEvent::KeyPress || !qobject_cast<QLineEdit*>(AWatched))
    return TForm::eventFilter(AWatched, AEvent);
  auto* Key = static_cast<QKeyEvent*>(AEvent);
  // Editing keys pass; typed characters go through the filter.
  if (Key->text().isEmpty() || Key->key() == Qt::Key_Backspace)
    return false;
  const AnsiChar Typed = AnsiChar(Key->text().at(0).toLatin1());
  const AnsiChar Kept = FilterKey(Typed);
  // FilterKey answers 0 for a character to be dropped; returning true keeps the key from the edit.
  if (Kept == 0)
    return true;
  // The filter chose another character, so that one is inserted and the typed key is swallowed, or
  // both would appear. The emit runs the row's textEdited handler with the new text.
  if (Kept != Typed) {
    static_cast<QLineEdit*>(AWatched)->insert(QString(QChar(Kept)));
    static_cast<QLineEdit*>(AWatched)->textEdited(static_cast<QLineEdit*>(AWatched)->text());
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------

void InstallDebugForms()
{
  // Only the factories are set here; each window is built when its factory is called and belongs
  // to the caller through the unique_ptr. MachineSource and RunState are still unset in a new log
  // window.
  SetDebugWindowFactory([](TComponent* AOwner) { return std::make_unique<TfrmDebug>(AOwner); });
  SetDebugControlWindowFactory([] { return std::make_unique<TFormDbgCtrl>(); });
  InstallDebugAssertPrompt();
}
