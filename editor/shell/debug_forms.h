// debug_forms.h - the editor's two debug windows over the debug log's models: TfrmDebug, the log's
// lines in their colours with the pop-up menu of its commands, and TFormDbgCtrl, the eight debug
// floats with their track bars and the eight debug switches. InstallDebugForms makes the log's
// factories build them and binds assertions to a message box. Main thread only.
#pragma once

#include <functional>

#include <QColor>

#include "forms/form.h"
#include "qvrbase/core/debug_log.h"

class QCheckBox;
class QLineEdit;
class QListWidget;
class QMenu;
class QSlider;
class TXStateMachine;

// The colour of a class-library TColor: a system colour (negative) from the application's palette.
QColor DebugLogQColor(TColor AColor);

class TfrmDebug : public TForm, public TDebugWindow
{
public:
  explicit TfrmDebug(TComponent* AOwner);

  // The editor's own state machine ("scripts\editor.aix") of the "StateMachine" submenu and how one
  // of its states runs; unset until the main window has made them.
  std::function<TXStateMachine*()> MachineSource;
  std::function<void(const String& AState)> RunState;

  QListWidget* Log() const { return FLog; }
  // The pop-up menu as it is rebuilt at each pop-up (the caller owns it).
  QMenu* BuildPopupMenu();
  // One command of the menu, asking for its text where it needs one.
  void RunCommand(TDebugWindowCommand ACommand);

protected:
  void Changed() override;
  void VisibleChanged() override;
  void CaptionChanged() override;
  void ClientHeightChanged() override;
  void closeEvent(QCloseEvent* AEvent) override;
  // A double click on the caption bar (where the window system reports it) folds or unfolds.
  bool event(QEvent* AEvent) override;

private:
  // New lines are appended; with AAll every item takes its text and colours again.
  void Refresh(bool AAll);
  void AddStateItems(QMenu* AMenu);
  bool Ask(const char* ACaption, const char* APrompt, String& AText) const;

  QListWidget* FLog = nullptr;
  bool FRefreshing = false;
};

class TFormDbgCtrl : public TForm, public TDebugControlWindow
{
public:
  TFormDbgCtrl();
  void Show() override;
  // The controls of value N, by their names ("EditgDbgFloat3", "TrackBarDbgFloat3", ...).
  QLineEdit* ValueEdit(int AIndex) const { return FValue[size_t(AIndex)]; }
  QLineEdit* MinEdit(int AIndex) const { return FMin[size_t(AIndex)]; }
  QLineEdit* MaxEdit(int AIndex) const { return FMax[size_t(AIndex)]; }
  QSlider* TrackBar(int AIndex) const { return FTrack[size_t(AIndex)]; }
  QCheckBox* CheckBox(int AIndex) const { return FCheck[size_t(AIndex)]; }

protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
  // The controls of every value as the model holds them, without their change events.
  void ShowRows();

  std::vector<QLineEdit*> FValue, FMin, FMax;
  std::vector<QSlider*> FTrack;
  std::vector<QCheckBox*> FCheck;
  bool FShowing = false;
};

// The editor's windows for the debug log's factories, and the message box of failed assertions.
void InstallDebugForms();
