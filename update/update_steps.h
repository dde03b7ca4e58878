// update_steps.h - the updater's step machine: 0 asks the update server what is new for the
// game's build, 1 downloads the files, 2 the locale files, 3 checks and installs them, 4 failure
// (offers to repeat). It runs on the event loop (the server's answer, the transfers' and the
// install's events arrive there) and shows itself through a TUpdateView: TMainForm, or the
// recording views of the tests and update-tool. Every text shown is a locale key's text.
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "update/download_thread.h"
#include "rtl/types.h"

class TClientSocket;
class TCustomWinSocket;
class TNetTimer;
class TQVRParserStruct;
class TSingleInstance;
class TStream;
class TXLocaleTable;
class TXPackage;
class TUpdateInstallThread;

// What the steps need of their window.
class TUpdateView
{
public:
  virtual ~TUpdateView() = default;
  virtual void AddLog(const String& ALine) = 0;
  // The progress bar: position within 0..AMaximum.
  virtual void SetProgress(Integer APosition, Integer AMaximum) = 0;
  // A box with OK and Cancel; true for OK.
  virtual bool Confirm(const String& AText) = 0;
  virtual void SetCaptions(const String& ATitle, const String& ACancel, const String& ARunGame) = 0;
  virtual void SetCancelCaption(const String& ACaption) = 0;
  virtual void SetCancelEnabled(bool AEnabled) = 0;
  virtual void ShowRunButton() = 0;
};

struct TUpdateStepSettings
{
  Integer ConnectTimeoutMs = 30000;    // connecting to the update server
  Integer AnswerTimeoutMs = 30000;     // from the request to the whole answer
  Int64 MaxAnswerPayload = 16 << 20;   // a larger answer is refused as soon as its header is in
  TDownloadSettings Download;
  String LockFolder;                   // of the start-up lock (native); empty: the platform's
};

// The engine name of the locale table that the project file of the program folder names through
// its resource configuration; empty when one of them is missing or names none.
String ProjectLocaleTableName();

enum TUpdateStep : Byte { usQuery = 0, usDownloads = 1, usLocaleFiles = 2, usInstall = 3, usFailure = 4 };

class TUpdateSteps
{
public:
  // AView is not owned and must outlive the steps.
  explicit TUpdateSteps(TUpdateView* AView);
  // Ends a transfer or a connection under way (waiting for the worker), and waits for an install.
  ~TUpdateSteps();
  TUpdateSteps(const TUpdateSteps&) = delete;
  TUpdateSteps& operator=(const TUpdateSteps&) = delete;

  TUpdateStepSettings Settings;
  // The key that must have signed the update description (base64): the build's, until
  // LoadSettings finds the file "update.pub" beside the program.
  String PublicKey;
  // The folder the update goes to (native); the program folder by default.
  String GameFolder;
  // Called on the install's worker after each step that changes the game folder (see
  // TUpdateInstaller::OnFileStep): a test stops the process there.
  std::function<void(Integer AStep)> OnInstallFileStep;

  // Start-up: reads the project file, the resource configuration and its locale table,
  // "client.cfg" and "update.pub" (a key file that holds no key is logged and the key stays as it
  // was), builds the job (AArguments: the command line after the program name; exactly one
  // replaces the job) and sets the captions. Returns the job; empty means there is nothing to do.
  String LoadSettings(const std::vector<String>& AArguments);

  void StartJob(const String& AJob);
  void RunStep();
  // No job: the window says that no update server is configured, Cancel becomes Close (it asks
  // nothing) and the game can be started from it.
  void ShowNoServer();

  // The Cancel button: true when the window is to close (steps 0 to 2 ask first; never while
  // installing).
  bool ButtonCancelClick();
  // Starts <program folder>/engine; false with AError when it cannot be started.
  bool RunGame(String* AError = nullptr);
  // True while closing would cut an install short.
  bool Installing() const;
  // True once a job has failed (step 4, or an installation that ended early) and was not repeated
  // with success.
  bool Failed() const { return FFailed; }

  String LocaleText(const String& AKey) const;

  TUpdateStep Step() const { return FStep; }
  Integer ItemIndex() const { return FItemIndex; }
  const String& Job() const { return FJob; }
  const String& JobBuildVersion() const { return FJobBuildVersion; }
  const String& JobLocale() const { return FJobLocale; }
  const String& JobServer() const { return FJobServer; }
  const String& ProjectBuildVersion() const { return FProjectBuildVersion; }
  const String& CurrentLocale() const { return FCurrentLocale; }
  const String& ConfigServer() const { return FConfigServer; }
  const String& IncomingFolder() const { return FIncomingFolder; }
  // Engine form with a trailing "\"; LoadSettings sets it from the project.
  void SetIncomingFolder(const String& AFolder) { FIncomingFolder = AFolder; }
  bool SaveToGameRoot() const { return FSaveToGameRoot; }
  TQVRParserStruct* UpdateDescription() const { return FUpdateDescription.get(); }
  TXLocaleTable* LocaleTable() const { return FLocaleTable.get(); }
  bool Transferring() const { return FDownloadThread != nullptr; }

private:
  friend class TUpdateInstallThread;

  void StepQuery();
  void StepDownloads();
  void StepLocaleFiles();
  void StepInstall();
  void StepFailure();
  // One item of ALists's next; false when the list is done.
  bool DownloadNext(const String& AListKey, bool AResume);

  void OnServerConnect(TCustomWinSocket* ASocket);
  void OnServerError(const String& AKey, const String& ADetail);
  void OnServerRead(TCustomWinSocket* ASocket);
  void OnServerAnswer();
  void CloseServer();

  void CreateDownloadThread(const String& AUrl, Int64 ASize, const String& ASha256);
  void OnDownloadFinish(TDownloadThread* ASender);
  void OnDownloadError(TDownloadThread* ASender);
  void EndTransfer();

  void OnInstallDone(bool ASuccess, const String& AMessage, const std::vector<String>& ASkipped);
  void DeleteIncomingFiles();
  void LoadPublicKey();
  void Fail(const String& AKey, const String& ADetail = String());
  void AddLog(const String& ALine);
  String NativeIncomingFolder(bool ACreate, String* AError = nullptr) const;
  // The items of both lists with the server's names this updater takes.
  std::vector<const TQVRParserStruct*> ListItems(const String& AListKey) const;

  TUpdateView* FView;                          // not owned
  std::unique_ptr<TXLocaleTable> FLocaleTable;
  std::unique_ptr<TDownloadThread> FDownloadThread;
  std::unique_ptr<TStream> FDownloadStream;
  String FDownloadTarget;                      // native path of the file being fetched
  TUpdateStep FStep = usQuery;
  Integer FItemIndex = 0;
  String FProjectBuildVersion, FCurrentLocale, FConfigServer;
  String FJob, FJobBuildVersion, FJobLocale, FJobServer;
  std::unique_ptr<TClientSocket> FClientSocket;
  std::unique_ptr<TNetTimer> FAnswerTimer;
  TXPackage* FPackage = nullptr;               // owned
  std::unique_ptr<TQVRParserStruct> FUpdateDescription;
  bool FSaveToGameRoot = false;
  bool FFailed = false;
  String FIncomingFolder;
  std::unique_ptr<TUpdateInstallThread> FInstallThread;
  std::unique_ptr<TSingleInstance> FStartUpLock, FIncomingLock;
  bool FClosing = false;                       // being destroyed: late events are dropped
  bool FInRunStep = false;
  bool FRunAgain = false;
};
