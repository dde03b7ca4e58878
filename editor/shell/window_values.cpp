#include "editor/shell/window_values.h"

#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include "forms/form.h"
#include "platform/paths.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/core/game_utils.h"
#include "rtl/codepage.h"
#include "rtl/format.h"

String SingleToStr(Single AValue)
{
  // A short precision writes an exponent for a whole number of more digits ("1.8E2" for 180): such a
  // text is taken only when the full text needs an exponent too.
  const bool Exponent = FloatToStr(AValue).find('E') != String::npos;
  for (Integer Precision = 1; Precision < 15; ++Precision) {
    const String Text = FloatToStrF(AValue, ffGeneral, Precision, 0);
    if (!Exponent && Text.find('E') != String::npos)
      continue;
    Single Back = 0;
    if (TryStrToFloat(Text, Back) && Back == AValue)
      return Text;
  }
  return FloatToStr(AValue);
}

bool ProgramRelativeFileName(const String& AChosen, String& ARelative, String& AError, TChosenReach AReach)
{
  const String Relative = MakePathRelativeTo(ProgramFolder(), AChosen);
  if (AReach == crConfined) {
    // Why: the name is stored in content that resolves confined, where a name outside the program,
    // per-user and temp folders would not load again; a name inside them is kept as chosen.
    String Native;
    if (!TryResolvePath(Relative, Native, paConfined)) {
      AError = AChosen + " lies outside the program, user and temp folders";
      return false;
    }
    ARelative = Relative;
    return true;
  }
  // Why: the name is stored in content whose readers take names of the program folder only (actor
  // descriptions, object collections, texture names), so a file outside it would not load again. What
  // stays absolute, or climbs out through "..", lies elsewhere.
  bool Climbs = IsAbsoluteName(Relative) || Relative.find(":\\") != String::npos;
  for (size_t At = 0; !Climbs && At < Relative.size();) {
    const size_t End = Relative.find_first_of("\\/", At);
    Climbs = Relative.compare(At, End == String::npos ? String::npos : End - At, "..") == 0;
    At = End == String::npos ? Relative.size() : End + 1;
  }
  if (Climbs) {
    AError = AChosen + " lies outside the program folder " + ProgramFolder();
    return false;
  }
  ARelative = Relative;
  return true;
}

bool ProgramRelativeFileNameOrSay(const String& AChosen, String& ARelative, TChosenReach AReach)
{
  String Error;
  if (ProgramRelativeFileName(AChosen, ARelative, Error, AReach))
    return true;
  MessageDlg(AnsiToWide(Error), mtError, {mbOK});
  return false;
}

bool ChooseProgramFile(TFileDialogKind AKind, const char* ATitle, const String& AStart, const String& AFilter,
                       const String& ADefaultExt, String& ARelative, TChosenReach AReach)
{
  String Name = AStart;
  const TPersonsFileScope Persons;
  return Dialogs().FileDialog(AKind, Utf8ToWide(ATitle), Name, AFilter, ADefaultExt) &&
         ProgramRelativeFileNameOrSay(Name, ARelative, AReach);
}

bool ChooseFileRelativeToProgram(TFileDialogKind AKind, const char* ATitle, const String& AStart, const String& AFilter,
                                 const String& ADefaultExt, String& AName)
{
  String Name = AStart;
  const TPersonsFileScope Persons;
  if (!Dialogs().FileDialog(AKind, Utf8ToWide(ATitle), Name, AFilter, ADefaultExt))
    return false;
  AName = MakePathRelativeTo(ProgramFolder(), Name);
  return true;
}

std::unique_ptr<TQVRParserEx> ReadPropertyTreeFile(const String& AFileName, const char* AWhat)
{
  if (!FileStreamExists(AFileName))
    throw EReadError(AFileName + ": no such file");
  auto Document = std::make_unique<TQVRParserEx>();
  if (!Document->LoadFromFile(AFileName))
    throw EReadError(Format("%s: not a %s (line %d)", AFileName, AWhat, Document->ErrorLine() + 1));
  return Document;
}

bool AskWindowText(const char* ACaption, const char* APrompt, const String& ADefault, String& AText)
{
  WideString Value = AnsiToWide(ADefault);
  if (!Dialogs().InputQuery(Utf8ToWide(ACaption), Utf8ToWide(APrompt), Value))
    return false;
  AText = WideToAnsi(Value);
  return true;
}

bool AskSaveChanges()
{
  return MessageDlg(u"Save changes ?", mtConfirmation, {mbYes, mbNo}, u"File changed") == mrYes;
}

QAction* AddWindowCommand(QMenu* AMenu, const char* AName, const char* ACaption, std::function<void()> AHandler)
{
  QAction* Action = AMenu->addAction(ACaption);
  Action->setObjectName(AName);
  QObject::connect(Action, &QAction::triggered, AMenu, TForm::Guarded(std::move(AHandler)));
  return Action;
}

QPushButton* AddWindowButton(QWidget* AParent, const char* AName, const char* ACaption, std::function<void()> AHandler)
{
  auto* Button = new QPushButton(ACaption, AParent);
  Button->setObjectName(AName);
  Button->setAutoDefault(false);
  QObject::connect(Button, &QPushButton::clicked, AParent, TForm::Guarded(std::move(AHandler)));
  return Button;
}

QToolButton* AddStayOnTopButton(QWidget* AWindow)
{
  auto* Button = new QToolButton(AWindow);
  Button->setObjectName("SpeedButtonStayOnTop");
  Button->setText("#");
  Button->setToolTip("Stay on top");
  Button->setCheckable(true);
  QObject::connect(Button, &QToolButton::toggled, AWindow, [AWindow](bool AOn) {
    const bool Shown = AWindow->isVisible();
    AWindow->setWindowFlag(Qt::WindowStaysOnTopHint, AOn);
    if (Shown)
      AWindow->show();
  });
  return Button;
}

std::vector<int> SelectedRowsLastFirst(const QListWidget* AList)
{
  std::vector<int> Rows;
  for (int Row = AList->count() - 1; Row >= 0; --Row)
    if (AList->item(Row)->isSelected())
      Rows.push_back(Row);
  return Rows;
}
