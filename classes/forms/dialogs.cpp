#include "forms/dialogs.h"

#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QFontDialog>
#include <QImageReader>
#include <QImageWriter>
#include <QInputDialog>
#include <QMessageBox>

#include <algorithm>
#include <cstdio>

#include "forms/application.h"
#include "forms/convert.h"
#include "platform/paths.h"
#include "platform/program.h"
#include "qvrbase/core/debug_log.h"
#include "rtl/codepage.h"

namespace {

bool Saving(TFileDialogKind AKind)
{
  return AKind == TPlatformUIHooks::fdkSave || AKind == TPlatformUIHooks::fdkSavePicture;
}

std::unique_ptr<TDialogService>& InstalledDialogService()
{
  static std::unique_ptr<TDialogService> Service;
  return Service;
}

struct TDialogButtonRow
{
  TMsgDlgBtn Button;
  QMessageBox::StandardButton Standard;
};

const TDialogButtonRow DialogButtonRows[] = {
  {mbYes, QMessageBox::Yes},           {mbNo, QMessageBox::No},         {mbOK, QMessageBox::Ok},
  {mbCancel, QMessageBox::Cancel},     {mbAbort, QMessageBox::Abort},   {mbRetry, QMessageBox::Retry},
  {mbIgnore, QMessageBox::Ignore},     {mbNoToAll, QMessageBox::NoToAll},
  {mbYesToAll, QMessageBox::YesToAll}, {mbHelp, QMessageBox::Help},
};

WideString DialogCaptionOf(TMsgDlgType AType, const WideString& ACaption)
{
  if (!ACaption.empty())
    return ACaption;
  switch (AType) {
  case mtWarning: return u"Warning";
  case mtError: return u"Error";
  case mtInformation: return u"Information";
  case mtConfirmation: return u"Confirm";
  default: return TApplication::Instance().Title();
  }
}

// What a box answers when it is closed without a button: Cancel when offered, else No, else OK.
TModalResult DialogDismissResult(TMsgDlgButtons AButtons)
{
  if (AButtons.Contains(mbCancel))
    return mrCancel;
  if (AButtons.Contains(mbNo))
    return mrNo;
  return AButtons.Contains(mbOK) || AButtons.Empty() ? mrOk : mrCancel;
}

} // namespace

TModalResult ModalResultOfButton(TMsgDlgBtn AButton)
{
  switch (AButton) {
  case mbYes: return mrYes;
  case mbNo: return mrNo;
  case mbOK: return mrOk;
  case mbCancel: return mrCancel;
  case mbAbort: return mrAbort;
  case mbRetry: return mrRetry;
  case mbIgnore: return mrIgnore;
  case mbAll: return mrAll;
  case mbNoToAll: return mrNoToAll;
  case mbYesToAll: return mrYesToAll;
  default: return mrNone;
  }
}

TDialogService::~TDialogService() = default;

TDialogService& Dialogs()
{
  std::unique_ptr<TDialogService>& Service = InstalledDialogService();
  if (!Service)
    Service = std::make_unique<TQtDialogService>();
  return *Service;
}

std::unique_ptr<TDialogService> SetDialogService(std::unique_ptr<TDialogService> AService)
{
  std::unique_ptr<TDialogService> Previous = std::move(InstalledDialogService());
  InstalledDialogService() = std::move(AService);
  return Previous;
}

TModalResult MessageDlg(const WideString& AText, TMsgDlgType AType, TMsgDlgButtons AButtons, const WideString& ACaption)
{
  return Dialogs().MessageBox(AText, ACaption, AType, AButtons);
}

void ShowMessage(const WideString& AText)
{
  Dialogs().MessageBox(AText, WideString(), mtCustom, {mbOK});
}

void InstallDebugAssertPrompt()
{
  SetDebugAssertPrompt([](const String& AText) {
    const TModalResult R = MessageDlg(AnsiToWide(AText), mtError, TMsgDlgButtons({mbYes, mbCancel, mbIgnore}));
    return R == mrYes ? daYes : R == mrIgnore ? daIgnore : daCancel;
  });
}

// TQtDialogService

TModalResult TQtDialogService::MessageBox(const WideString& AText, const WideString& ACaption, TMsgDlgType AType,
                                          TMsgDlgButtons AButtons)
{
  Application();
  QMessageBox Box;
  Box.setWindowTitle(WideToQString(DialogCaptionOf(AType, ACaption)));
  Box.setText(WideToQString(AText));
  switch (AType) {
  case mtWarning: Box.setIcon(QMessageBox::Warning); break;
  case mtError: Box.setIcon(QMessageBox::Critical); break;
  case mtInformation: Box.setIcon(QMessageBox::Information); break;
  case mtConfirmation: Box.setIcon(QMessageBox::Question); break;
  default: break;
  }
  QMessageBox::StandardButtons Standard;
  for (const TDialogButtonRow& Row : DialogButtonRows)
    if (AButtons.Contains(Row.Button))
      Standard |= Row.Standard;
  if (Standard == QMessageBox::NoButton)
    Standard = QMessageBox::Ok;
  Box.setStandardButtons(Standard);
  const int Pressed = Box.exec();
  for (const TDialogButtonRow& Row : DialogButtonRows)
    if (Pressed == Row.Standard && AButtons.Contains(Row.Button))
      return ModalResultOfButton(Row.Button);
  return DialogDismissResult(AButtons);
}

bool TQtDialogService::InputQuery(const WideString& ACaption, const WideString& APrompt, WideString& AValue)
{
  Application();
  bool Accepted = false;
  const QString Text = QInputDialog::getText(nullptr, WideToQString(ACaption), WideToQString(APrompt),
                                             QLineEdit::Normal, WideToQString(AValue), &Accepted);
  if (Accepted)
    AValue = QStringToWide(Text);
  return Accepted;
}

bool TQtDialogService::FileDialog(TFileDialogKind AKind, const WideString& ATitle, String& AFileName,
                                  const String& AFilter, const String& ADefaultExt)
{
  Application();
  String Start;
  if (!AFileName.empty() && !TryResolvePath(AFileName, Start, paAny))
    Start.clear();
  const bool Pictures = AKind == TPlatformUIHooks::fdkSavePicture || AKind == TPlatformUIHooks::fdkOpenPicture;
  QString Filter = Utf8ToQString(QtFileFilter(AFilter));
  if (Filter.isEmpty()) {
    QStringList Patterns;
    for (const QByteArray& Format : Saving(AKind) ? QImageWriter::supportedImageFormats() : QImageReader::supportedImageFormats())
      Patterns << "*." + QString::fromLatin1(Format);
    Filter = Pictures ? "Pictures (" + Patterns.join(' ') + ");;All files (*)" : QStringLiteral("All files (*)");
  }
  // Qt's own dialog: the same on every desktop, and it leaves the current folder alone; the folder
  // is put back in any case.
  const QString Current = QDir::currentPath();
  QFileDialog Dialog(nullptr, WideToQString(ATitle), Utf8ToQString(Start), Filter);
  Dialog.setOption(QFileDialog::DontUseNativeDialog);
  Dialog.setAcceptMode(Saving(AKind) ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  Dialog.setFileMode(Saving(AKind) ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  if (!ADefaultExt.empty())
    Dialog.setDefaultSuffix(Utf8ToQString(ADefaultExt));
  const bool Accepted = Dialog.exec() == QDialog::Accepted && !Dialog.selectedFiles().isEmpty();
  QDir::setCurrent(Current);
  if (!Accepted)
    return false;
  AFileName = NativeToEngineName(QStringToUtf8(Dialog.selectedFiles().front()));
  return true;
}

bool TQtDialogService::ColorDialog(const WideString& ATitle, TDialogColor& AColor)
{
  Application();
  const QColor Chosen = QColorDialog::getColor(QColor(AColor.R, AColor.G, AColor.B), nullptr, WideToQString(ATitle),
                                               QColorDialog::DontUseNativeDialog);
  if (!Chosen.isValid())
    return false;
  AColor = {Byte(Chosen.red()), Byte(Chosen.green()), Byte(Chosen.blue())};
  return true;
}

bool TQtDialogService::FolderDialog(const WideString& ATitle, String& AFolder)
{
  Application();
  String Start;
  if (AFolder.empty() || !TryResolvePath(AFolder, Start, paAny))
    Start = NativeProgramFolder();
  const QString Current = QDir::currentPath();
  const QString Chosen = QFileDialog::getExistingDirectory(nullptr, WideToQString(ATitle), Utf8ToQString(Start),
                                                           QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
  QDir::setCurrent(Current);
  if (Chosen.isEmpty())
    return false;
  AFolder = NativeToEngineName(QStringToUtf8(Chosen));
  return true;
}

bool TQtDialogService::FontDialog(const WideString& ATitle, TDialogFont& AFont)
{
  Application();
  QFont Start(Utf8ToQString(AFont.Family), std::max<Integer>(1, AFont.Size));
  Start.setBold((AFont.Style & 1) != 0);
  Start.setItalic((AFont.Style & 2) != 0);
  bool Accepted = false;
  const QFont Chosen = QFontDialog::getFont(&Accepted, Start, nullptr, WideToQString(ATitle),
                                            QFontDialog::DontUseNativeDialog);
  if (!Accepted)
    return false;
  AFont.Family = QStringToUtf8(Chosen.family());
  AFont.Size = Chosen.pointSize() > 0 ? Chosen.pointSize() : AFont.Size;
  AFont.Style = Byte((Chosen.bold() ? 1 : 0) | (Chosen.italic() ? 2 : 0));
  return true;
}

// TScriptedDialogService

std::vector<TScriptedDialogService::TCall> TScriptedDialogService::CallsOf(TCallKind AKind) const
{
  std::vector<TCall> Result;
  for (const TCall& C : FCalls)
    if (C.Kind == AKind)
      Result.push_back(C);
  return Result;
}

std::vector<String> TScriptedDialogService::MessageTexts() const
{
  std::vector<String> Result;
  for (const TCall& C : FCalls)
    if (C.Kind == dckMessage)
      Result.push_back(WideToUtf8(C.Text));
  return Result;
}

TModalResult TScriptedDialogService::MessageBox(const WideString& AText, const WideString& ACaption,
                                                TMsgDlgType AType, TMsgDlgButtons AButtons)
{
  TCall Call;
  Call.Kind = dckMessage;
  Call.Caption = ACaption;
  Call.Text = AText;
  Call.Type = AType;
  Call.Buttons = AButtons;
  if (!FAnswers.empty()) {
    Call.Answer = FAnswers.front();
    FAnswers.pop_front();
  } else {
    Call.Answer = DialogDismissResult(AButtons);
  }
  FCalls.push_back(Call);
  return Call.Answer;
}

void LogBoxText(const WideString& AText)
{
  const String Text = WideToUtf8(AText);
  std::fprintf(stderr, "%s: %s\n", ProgramKindName(ProgramKind()), Text.c_str());
  std::fflush(stderr);
  // A plain line: the log's sink puts only its error lines on standard error too.
  DebugLog(WideToAnsi(AText));
}

TModalResult TUnattendedDialogService::MessageBox(const WideString& AText, const WideString& ACaption,
                                                  TMsgDlgType AType, TMsgDlgButtons AButtons)
{
  // Why not the application's title for a custom box: asking for it would start Qt, which a run
  // without a display cannot.
  const bool Titled = !ACaption.empty() || AType != mtCustom;
  LogBoxText(Titled ? DialogCaptionOf(AType, ACaption) + u": " + AText : AText);
  return TScriptedDialogService::MessageBox(AText, ACaption, AType, AButtons);
}

bool TScriptedDialogService::InputQuery(const WideString& ACaption, const WideString& APrompt, WideString& AValue)
{
  TCall Call;
  Call.Kind = dckInput;
  Call.Caption = ACaption;
  Call.Text = APrompt;
  Call.Value = AValue;
  bool Accepted = false;
  if (!FInputs.empty()) {
    Accepted = FInputs.front().first;
    if (Accepted)
      AValue = FInputs.front().second;
    FInputs.pop_front();
  }
  Call.Answer = Accepted ? mrOk : mrCancel;
  FCalls.push_back(Call);
  return Accepted;
}

bool TScriptedDialogService::FileDialog(TFileDialogKind AKind, const WideString& ATitle, String& AFileName,
                                        const String& AFilter, const String& ADefaultExt)
{
  TCall Call;
  Call.Kind = dckFile;
  Call.Text = ATitle;
  Call.FileKind = AKind;
  Call.FileName = AFileName;
  Call.Filter = AFilter;
  Call.DefaultExt = ADefaultExt;
  bool Accepted = false;
  if (!FFiles.empty()) {
    Accepted = FFiles.front().first;
    if (Accepted)
      AFileName = FFiles.front().second;
    FFiles.pop_front();
  }
  Call.Answer = Accepted ? mrOk : mrCancel;
  FCalls.push_back(Call);
  return Accepted;
}

bool TScriptedDialogService::ColorDialog(const WideString& ATitle, TDialogColor& AColor)
{
  TCall Call;
  Call.Kind = dckColor;
  Call.Text = ATitle;
  bool Accepted = false;
  if (!FColors.empty()) {
    Accepted = FColors.front().first;
    if (Accepted)
      AColor = FColors.front().second;
    FColors.pop_front();
  }
  Call.Answer = Accepted ? mrOk : mrCancel;
  FCalls.push_back(Call);
  return Accepted;
}

bool TScriptedDialogService::FolderDialog(const WideString& ATitle, String& AFolder)
{
  TCall Call;
  Call.Kind = dckFolder;
  Call.Text = ATitle;
  Call.FileName = AFolder;
  bool Accepted = false;
  if (!FFiles.empty()) {
    Accepted = FFiles.front().first;
    if (Accepted)
      AFolder = FFiles.front().second;
    FFiles.pop_front();
  }
  Call.Answer = Accepted ? mrOk : mrCancel;
  FCalls.push_back(Call);
  return Accepted;
}

bool TScriptedDialogService::FontDialog(const WideString& ATitle, TDialogFont& AFont)
{
  TCall Call;
  Call.Kind = dckFont;
  Call.Text = ATitle;
  bool Accepted = false;
  if (!FFonts.empty()) {
    Accepted = FFonts.front().first;
    if (Accepted)
      AFont = FFonts.front().second;
    FFonts.pop_front();
  }
  Call.Answer = Accepted ? mrOk : mrCancel;
  FCalls.push_back(Call);
  return Accepted;
}

String QtFileFilter(const String& AFilter)
{
  std::vector<String> Parts;
  size_t Start = 0;
  while (Start <= AFilter.size() && !AFilter.empty()) {
    const size_t Bar = AFilter.find('|', Start);
    Parts.push_back(AFilter.substr(Start, Bar == String::npos ? String::npos : Bar - Start));
    if (Bar == String::npos)
      break;
    Start = Bar + 1;
  }
  String Result;
  for (size_t I = 0; I < Parts.size(); I += 2) {
    String Patterns = I + 1 < Parts.size() ? Parts[I + 1] : String("*");
    std::replace(Patterns.begin(), Patterns.end(), ';', ' ');
    String Entry = Parts[I];
    if (Entry.empty() || Entry.back() != ')')
      Entry += (Entry.empty() ? "(" : " (") + Patterns + ")";
    Result += (Result.empty() ? "" : ";;") + Entry;
  }
  return Result;
}
