// main_form.h - TMainForm: the updater's one window, 520 pixels wide and fixed: the banner, the log,
// the progress bar, Run and Cancel. It shows the update steps (update_steps.h), which it owns;
// closing it ends the program, after a transfer under way has been ended. Unattended (SetUnattended,
// or for program tests TERVANE_UPDATE_UNATTENDED=1), every question is answered with Cancel (its text
// on standard error), the log is copied to standard output and the window closes once the steps
// rest. Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "forms/form.h"
#include "update/update_steps.h"

class QFrame;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

class TMainForm : public TForm, public TUpdateView
{
public:
  // The start-up: banner, project, locale table, server and job (AArguments: the command line after
  // the program name), captions. AConfigure, when given, adjusts the steps before they read anything.
  explicit TMainForm(const std::vector<String>& AArguments,
                     const std::function<void(TUpdateSteps&)>& AConfigure = nullptr);
  ~TMainForm() override;

  // False when there is no job (no update server is configured).
  bool HasJob() const { return !FJob.empty(); }
  // No person answers (the program is drawn off screen): questions are answered Cancel, the log is
  // copied to standard output and the window closes once the steps rest. Before Start.
  void SetUnattended(bool AUnattended) { FUnattended = AUnattended; }
  // Runs the job from step 0; without one, says that there is no update server.
  void Start();
  TUpdateSteps& Steps() const { return *FSteps; }
  // Runs once the window has closed (the program ends its loop here).
  std::function<void()> OnClosed;

  QLabel* ImageBanner = nullptr;               // the controls, owned by the form
  QFrame* TopBevel = nullptr;
  QPlainTextEdit* MemoLog = nullptr;
  QProgressBar* ProgressBarUpdate = nullptr;
  QPushButton* ButtonRunGame = nullptr;
  QPushButton* ButtonCancel = nullptr;

  void ButtonCancelClick();
  void ButtonRunGameClick();

  void AddLog(const String& ALine) override;
  void SetProgress(Integer APosition, Integer AMaximum) override;
  bool Confirm(const String& AText) override;
  void SetCaptions(const String& ATitle, const String& ACancel, const String& ARunGame) override;
  void SetCancelCaption(const String& ACaption) override;
  void SetCancelEnabled(bool AEnabled) override;
  void ShowRunButton() override;

protected:
  // The window's own close button asks as Cancel does.
  void FormCloseQuery(bool& ACanClose) override;

private:
  void LoadBanner();

  std::unique_ptr<TUpdateSteps> FSteps;
  String FJob;
  bool FCloseAllowed = false;                  // Cancel or Run decided already
  bool FUnattended = false;
};
