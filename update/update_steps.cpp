/*
 * Carries an update through its steps as a state machine: FStep names the step, and RunStep
 * performs it. Step 0 asks the server and keeps the description only once its signature and
 * contents have been checked; the next two steps fetch its "downloads" and locale lists one file
 * at a time, and the last installs them. A step that must wait for the socket or a worker just
 * returns, and the event that ends the wait calls RunStep again on the main thread. Errors before
 * the installation proper go through Fail to the failure step, which may start the job afresh.
 * LoadSettings comes first, since it reads the texts, the key and the job.
 */
#include "update/update_steps.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "game/gui/locale_table.h"
#include "game/lan/package.h"
#include "platform/files.h"
#include "platform/install_journal.h"
#include "platform/net_context.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/single_instance.h"
#include "platform/sockets.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/core/platform_routines.h"
#include "rtl/file_names.h"
#include "rtl/format.h"
#include "rtl/numbers.h"
#include "rtl/streams.h"
#include "rtl/strings.h"
#include "update/install.h"
#include "update/signature.h"

namespace {

constexpr Word cUpdateDefaultPort = 31523;
constexpr Word cUpdateRequestKind = 429;
constexpr Word cUpdateAnswerKind = 430;

// Every item of a description list carries what the checks need.
bool StepsItemDescribed(const TQVRParserStruct* AItem)
{
  // The size must be a number from 0 up. The file name is only required here; whether it is
  // acceptable is decided by IsSafeServerName when the lists are walked.
  Int64 Size = -1;
  return AItem->FindKey("file") && AItem->FindKey("url") && TryStrToInt64(AItem->GetValue("size"), Size) &&
         Size >= 0 && IsSha256Hex(AItem->GetValue("sha256"));
}

}  // namespace

// Installs on a worker; its events reach the steps as queued calls.
class TUpdateInstallThread : public TThread
{
public:
  // ASteps must outlive the thread, since the queued calls reach through it.
  TUpdateInstallThread(TUpdateSteps* ASteps, const String& AGameFolder, std::vector<TInstallItem> AItems)
    : FSteps(ASteps), FInstaller(AGameFolder), FItems(std::move(AItems))
  {
    FInstaller.OnEntry = [this](const String& APath) {
      // The installer calls this on the worker, so the path is copied into the queued call; the
      // reference may be gone by the time the main thread runs it. FClosing is tested then, not
      // when queuing.
      Queue([this, APath] {
        if (!FSteps->FClosing)
          FSteps->AddLog(APath);
      });
    };
    FInstaller.OnProgress = [this](Integer APosition, Integer AMaximum) {
      Queue([this, APosition, AMaximum] {
        if (!FSteps->FClosing)
          FSteps->FView->SetProgress(APosition, AMaximum);
      });
    };
    // Handed on as it is, without Queue, so it is not moved to the main thread like the two events
    // above.
    FInstaller.OnFileStep = ASteps->OnInstallFileStep;
  }
  // The wait has to be here: once this destructor ends, FInstaller and FItems are destroyed, and
  // Execute works on both.
  ~TUpdateInstallThread() override { WaitFor(); }

protected:
  void Execute() override
  {
    String Message;
    bool Success = true;
    // A failure becomes a flag and a text, so that the main thread hears of it through the same
    // single call as a success.
    try {
      FInstaller.Install(FItems);
    } catch (const std::exception& E) {
      Success = false;
      Message = E.what();
    }
    // The results are copied into the call because OnInstallDone destroys this thread object. For
    // the same reason nothing may follow OnInstallDone in the lambda.
    Queue([this, Success, Message, Skipped = FInstaller.Skipped()] {
      if (!FSteps->FClosing)
        FSteps->OnInstallDone(Success, Message, Skipped);
    });
  }

private:
  TUpdateSteps* FSteps;                        // not owned
  TUpdateInstaller FInstaller;
  std::vector<TInstallItem> FItems;
};

// Follows two links: the project names a resource file, whose first section names the locale
// table. Any link that is missing or unreadable gives an empty name.
String ProjectLocaleTableName()
{
  TQVRParserEx Document;
  if (!Document.LoadFromFile(".\\data\\projects\\project.main.prj") || Document.Count() == 0)
    return String();
  const String Resource = Document.Section(0)->GetValue("Resource.LoadFromFile");
  if (Resource.empty() || !Document.LoadFromFile(Resource) || Document.Count() == 0)
    return String();
  return Document.Section(0)->GetValue("LocaleTableFileName");
}

TUpdateSteps::TUpdateSteps(TUpdateView* AView)
  : PublicKey(BuiltInUpdatePublicKey()), GameFolder(NativeProgramFolder()), FView(AView),
    FLocaleTable(std::make_unique<TXLocaleTable>()), FClientSocket(std::make_unique<TClientSocket>()),
    FAnswerTimer(std::make_unique<TNetTimer>()), FPackage(new TXPackageWriter()),
    FUpdateDescription(std::make_unique<TQVRParserStruct>()), FIncomingFolder(".\\incoming\\")
{
  FPackage->Clear();
}

TUpdateSteps::~TUpdateSteps()
{
  // Why a flag: waiting for a worker on the main thread runs the calls workers queued meanwhile.
  FClosing = true;
  // Both ends of the network are silenced before the package is deleted below, as a late read
  // event would still fill it.
  EndTransfer();
  CloseServer();
  // An install under way is finished (its commit must not be cut short); its last events are dropped.
  FInstallThread.reset();
  delete FPackage;
}

String TUpdateSteps::LocaleText(const String& AKey) const
{
  return LocaleTableText(FLocaleTable.get(), AKey);
}

void TUpdateSteps::AddLog(const String& ALine)
{
  FView->AddLog(ALine);
}

// Everything is reset first, so a second call does not mix old and new settings. Returns the job,
// which is empty when a part is missing and no argument replaces it.
String TUpdateSteps::LoadSettings(const std::vector<String>& AArguments)
{
  FProjectBuildVersion.clear();
  FCurrentLocale.clear();
  FConfigServer.clear();
  FJob.clear();
  FSaveToGameRoot = false;
  FIncomingFolder = ".\\incoming\\";
  FLocaleTable->Clear();
  TQVRParserEx Document;
  if (Document.LoadFromFile(".\\data\\projects\\project.main.prj") && Document.Count() > 0) {
    const TQVRParserStruct* Project = Document.Section(0);
    FProjectBuildVersion = Project->GetValue("BuildVersion");
    FSaveToGameRoot = Project->GetBoolValue("SaveToGameRoot", false);
    const String Table = ProjectLocaleTableName();
    if (!Table.empty()) {
      try {
        FLocaleTable->LoadFromFile(Table);
      } catch (const std::exception&) {
        // A damaged table shows what it read; the keys stand for the rest.
      }
    }
    if (!FSaveToGameRoot)
      FIncomingFolder = GetGameSaveFolder() + "incoming\\";
    // The current locale is itself a text of the table, so it can be read only after the table has
    // been loaded.
    FCurrentLocale = LocaleText("CURRENT.LOCALE");
  }
  LoadPublicKey();
  TQVRParserEx Client;
  // The server is the first item of the first section, whatever its key.
  if (Client.LoadFromFile("client.cfg") && Client.Count() > 0 && Client.Section(0)->Count() > 0)
    FConfigServer = Client.Section(0)->Items(0)->GetValue();
  // All three parts are needed. Build "1.0", locale "en" and server "host:5000" give
  // "1.0;en;host:5000", which StartJob takes apart again.
  if (!FProjectBuildVersion.empty() && !FCurrentLocale.empty() && !FConfigServer.empty())
    FJob = FProjectBuildVersion + ";" + FCurrentLocale + ";" + FConfigServer;
  // Exactly one argument replaces the whole job; with two or more the job from the settings
  // stands.
  if (AArguments.size() == 1)
    FJob = AArguments[0];
  // The captions are table texts, so this has to follow the loading above.
  FView->SetCaptions(LocaleText("UPDATE.TITLE"), LocaleText("UPDATE.BUTTON.CANCEL"), LocaleText("UPDATE.BUTTON.RUNGAME"));
  FView->SetProgress(0, 100);
  return FJob;
}

void TUpdateSteps::LoadPublicKey()
{
  const String Name = NativeProgramFolder() + "/" + cUpdatePublicKeyFile;
  std::ifstream In(Name, std::ios::binary);
  if (!In)
    return;
  // A key is 44 characters; a larger file is no key file.
  String Text(512, '\0');
  In.read(Text.data(), std::streamsize(Text.size()));
  // A file shorter than the buffer ends the read early; gcount tells how much is real. Trim then
  // drops a line end after the key.
  Text.resize(size_t(In.gcount()));
  Text = Trim(Text);
  if (IsUpdatePublicKey(Text))
    PublicKey = Text;
  else
    DebugErrorLog("update: " + Name + ": holds no public key (32 bytes in base64), so it is not used");
}

void TUpdateSteps::ShowNoServer()
{
  // Set without RunStep, so no question about repeating appears, and ButtonCancelClick lets the
  // window close at once.
  FStep = usFailure;
  FView->AddLog(LocaleText("UPDATE.LOG.NO.SERVER"));
  FView->SetCancelCaption(LocaleText("UPDATE.BUTTON.CLOSE"));
  FView->ShowRunButton();
}

// Splits build version, locale and server at the semicolons; a text without any is a server alone.
// All three fields are emptied first, so parts that are absent do not linger from an earlier job.
void TUpdateSteps::StartJob(const String& AJob)
{
  FJobBuildVersion.clear();
  FJobLocale.clear();
  FJobServer.clear();
  const size_t First = AJob.find(';');
  if (First == String::npos)
    FJobServer = AJob;
  else {
    FJobBuildVersion = AJob.substr(0, First);
    const size_t Second = AJob.find(';', First + 1);
    if (Second == String::npos)
      FJobLocale = AJob.substr(First + 1);      // one ";": build version and locale, no server
    else {
      FJobLocale = AJob.substr(First + 1, Second - First - 1);
      const size_t Third = AJob.find(';', Second + 1);
      // A fourth part is dropped. In "1.0;en;host:5000;x" the semicolons stand at 3, 6 and 16, so
      // the server is the 16 - 6 - 1 = 9 characters "host:5000".
      FJobServer = AJob.substr(Second + 1, Third == String::npos ? String::npos : Third - Second - 1);
    }
  }
  FStep = usQuery;
  FFailed = false;
  RunStep();
}

void TUpdateSteps::RunStep()
{
  // Why a loop: a step that ends at once runs the next without the stack growing with every item.
  if (FInRunStep) {
    // A call from inside a step only leaves a note, so FStep must be set before calling, and the
    // caller goes on to its end before the new step starts. With no "downloads" list,
    // StepDownloads sets usLocaleFiles, calls here and returns; the loop then runs
    // StepLocaleFiles.
    FRunAgain = true;
    return;
  }
  FInRunStep = true;
  do {
    // Cleared before the step, since the step itself may set it.
    FRunAgain = false;
    switch (FStep) {
      case usQuery: StepQuery(); break;
      case usDownloads: StepDownloads(); break;
      case usLocaleFiles: StepLocaleFiles(); break;
      case usInstall: StepInstall(); break;
      case usFailure: StepFailure(); break;
    }
  } while (FRunAgain);
  FInRunStep = false;
}

// From inside a step this only requests the failure step, so the caller must return straight
// after. From an event the failure step, question included, runs before this returns.
void TUpdateSteps::Fail(const String& AKey, const String& ADetail)
{
  AddLog(ADetail.empty() ? LocaleText(AKey) : LocaleText(AKey) + " " + ADetail);
  FStep = usFailure;
  RunStep();
}

// ---------------------------------------------------------------------------------------------
// Step 0

void TUpdateSteps::StepQuery()
{
  AddLog(LocaleText("UPDATE.LOG.CHECK.UPDATES"));
  String Host = FJobServer, PortText = std::to_string(cUpdateDefaultPort);
  const size_t Colon = FJobServer.find(':');
  if (Colon != String::npos) {
    Host = FJobServer.substr(0, Colon);
    PortText = FJobServer.substr(Colon + 1);
  }
  AddLog(LocaleText("UPDATE.LOG.CONNECT.TO") + " " + Host + ":" + PortText);
  Integer Port = 0;
  // A repeated job uses the same socket again, so it is closed before its address changes.
  FClientSocket->Close();
  FClientSocket->Host = Host;
  // A port that is no number or lies outside 1 to 65535, such as 0 or 70000, gives way to the
  // default 31523.
  FClientSocket->Port = TryStrToInt(PortText, Port) && Port > 0 && Port <= 65535 ? Word(Port) : cUpdateDefaultPort;
  FClientSocket->Limits.ConnectTimeoutMs = Settings.ConnectTimeoutMs;
  FClientSocket->OnConnect = [this](TCustomWinSocket* S) { OnServerConnect(S); };
  FClientSocket->OnRead = [this](TCustomWinSocket* S) { OnServerRead(S); };
  FClientSocket->OnError = [this](TCustomWinSocket*, const String& AMessage) {
    OnServerError("UPDATE.LOG.CONNECTION.FAILED", AMessage);
  };
  // A server that ends the connection before its answer has failed as well.
  FClientSocket->OnDisconnect = [this](TCustomWinSocket*) { OnServerError("UPDATE.LOG.CONNECTION.FAILED", String()); };
  // Drops what an earlier attempt may have received in part; otherwise the new answer would be
  // appended to it.
  FPackage->Clear();
  FClientSocket->Open();
  // The connect time-out is the socket's; the answer gets its own from the start.
  FAnswerTimer->Start(Settings.ConnectTimeoutMs + Settings.AnswerTimeoutMs, false, [this] {
    OnServerError("UPDATE.LOG.CONNECTION.FAILED", "(no answer)");
  });
}

void TUpdateSteps::CloseServer()
{
  // The handlers go before Close, so that a disconnect caused by our own closing is not taken for
  // a failure of the server.
  FAnswerTimer->Stop();
  FClientSocket->OnConnect = nullptr;
  FClientSocket->OnRead = nullptr;
  FClientSocket->OnError = nullptr;
  FClientSocket->OnDisconnect = nullptr;
  FClientSocket->Close();
}

void TUpdateSteps::OnServerConnect(TCustomWinSocket* ASocket)
{
  // Replaces the timer set in StepQuery: from here the answer has the full AnswerTimeoutMs,
  // however long connecting took.
  FAnswerTimer->Start(Settings.AnswerTimeoutMs, false, [this] {
    OnServerError("UPDATE.LOG.CONNECTION.FAILED", "(no answer)");
  });
  TXPackage* Request = AcquirePackage();
  Request->Reset(cUpdateRequestKind);
  Request->WriteShortString(FJobBuildVersion);
  Request->SendToSocket(0, 0, ASocket);
  ReleasePackage(Request);
}

void TUpdateSteps::OnServerError(const String& AKey, const String& ADetail)
{
  // Closing comes first for two reasons: an error followed by a disconnect would otherwise be
  // reported twice, and Fail may already open a new connection for a repeated job, which a later
  // close would cut off.
  CloseServer();
  Fail(AKey, ADetail);
}

void TUpdateSteps::OnServerRead(TCustomWinSocket* ASocket)
{
  TXPackageLimits Limits;
  Limits.Large = Settings.MaxAnswerPayload;
  // One read may bring several packages or only part of one. An incomplete package stays in
  // FPackage and is continued at the next read event.
  for (;;) {
    const TXReceiveState State = FPackage->ReceiveFromSocket(ASocket, Limits);
    if (State == rsRefused)
      return OnServerError("UPDATE.LOG.ANSWER.DAMAGED", "(" + std::to_string(FPackage->GetDataSize()) + " bytes)");
    if (State == rsIncomplete)
      return;
    if (FPackage->GetKind() == cUpdateAnswerKind)
      return OnServerAnswer();
    // A package of another kind is passed over and the wait goes on, still under the answer timer.
    FPackage->Clear();
  }
}

void TUpdateSteps::OnServerAnswer()
{
  // The answer is complete, so the server may hang up now without that counting as a failure, and
  // the timer is stopped.
  CloseServer();
  AddLog(LocaleText("UPDATE.LOG.UPDATE.INFO.RECEIVED"));
  AddLog(String());
  String Scheme, Signature;
  Integer Count = 0;
  // The fields are read in the order they were sent. A Count beyond the bytes left is refused here
  // because the copy below trusts it as a length.
  if (!FPackage->TryReadShortString(Scheme) || !FPackage->TryReadShortString(Signature) ||
      !FPackage->TryReadInt32(Count) || Count > FPackage->BytesLeft())
    return Fail("UPDATE.LOG.ANSWER.DAMAGED");
  if (Count > 0) {
    const String Bytes(reinterpret_cast<const char*>(FPackage->GetData()) + FPackage->ReadPosition(), size_t(Count));
    // The signature is checked over the very bytes that are parsed afterwards, and before parsing,
    // so no content of an unsigned description is interpreted.
    if (Scheme != cUpdateSignatureScheme || !VerifyUpdateBytes(Bytes, Signature, PublicKey))
      return Fail("UPDATE.LOG.VERIFY.FAILED", "(signature)");
    auto Description = std::make_unique<TQVRParserStruct>();
    TStringStream Stream(Bytes);
    if (!Description->LoadFromStream(&Stream))
      return Fail("UPDATE.LOG.ANSWER.DAMAGED");
    // A valid signature alone does not suffice: a description signed for another build is refused
    // too.
    if (Description->GetValue("for_build", String()) != FJobBuildVersion)
      return Fail("UPDATE.LOG.VERIFY.FAILED", "(for_build)");
    // Only the two lists this job uses are checked. For locale "en" they are "downloads" and
    // "locale.en".
    for (const String& List : {String("downloads"), "locale." + FJobLocale}) {
      const TQVRParserStruct* Node = Description->FindKey(List);
      for (Integer I = 0; Node && I < Node->Count(); ++I)
        if (!StepsItemDescribed(Node->Items(I)))
          return Fail("UPDATE.LOG.VERIFY.FAILED", "(" + Node->Items(I)->GetValue("file") + ")");
    }
    // Reached only when every check above has passed; the later steps rely on that and do not test
    // the items' fields again.
    FUpdateDescription = std::move(Description);
  }
  FStep = usDownloads;
  FItemIndex = 0;
  RunStep();
}

// ---------------------------------------------------------------------------------------------
// Steps 1 and 2

String TUpdateSteps::NativeIncomingFolder(bool ACreate, String* AError) const
{
  // An empty result means failure, with the reason in AError when one is given.
  String Native;
  if (!TryResolvePath(FIncomingFolder, Native, paAny, AError))
    return String();
  if (ACreate && !ForceDirectories(FIncomingFolder, paAny)) {
    if (AError)
      *AError = "\"" + Native + "\"";
    return String();
  }
  // realpath fails when the folder does not exist, which is possible without ACreate; the
  // unresolved path then stands. Its result comes from malloc, hence the free.
  char* Real = realpath(Native.c_str(), nullptr);
  if (Real) {
    Native = Real;
    std::free(Real);
  }
  return Native;
}

// Applies the same name test as DownloadNext, so an item skipped there is neither installed nor
// deleted later. The pointers lead into FUpdateDescription and hold only while it is not replaced.
std::vector<const TQVRParserStruct*> TUpdateSteps::ListItems(const String& AListKey) const
{
  std::vector<const TQVRParserStruct*> Items;
  if (const TQVRParserStruct* Node = FUpdateDescription->FindKey(AListKey))
    for (Integer I = 0; I < Node->Count(); ++I)
      if (IsSafeServerName(Node->Items(I)->GetValue("file")))
        Items.push_back(Node->Items(I));
  return Items;
}

// False means the list is used up and the caller moves to the next step. True means a download has
// begun or Fail has already chosen the step, so the caller must leave FStep alone.
bool TUpdateSteps::DownloadNext(const String& AListKey, bool AResume)
{
  const TQVRParserStruct* Node = FUpdateDescription->FindKey(AListKey);
  // A name that would leave the incoming or game folder is skipped: nothing is fetched for it.
  while (Node && FItemIndex < Node->Count() && !IsSafeServerName(Node->Items(FItemIndex)->GetValue("file")))
    ++FItemIndex;
  if (!Node || FItemIndex >= Node->Count())
    return false;
  // The index moves on before the transfer, so the RunStep after a finished download takes the
  // next file.
  const TQVRParserStruct* Item = Node->Items(FItemIndex++);
  const String File = Item->GetValue("file");
  String Error, Target;
  const String Root = NativeIncomingFolder(true, &Error);
  if (Root.empty() || !ResolveBelow(Root, File, Target, &Error)) {
    Fail("UPDATE.LOG.DOWNLOAD.FAILED", Error);
    return true;
  }
  AddLog(LocaleText("UPDATE.LOG.DOWNLOAD") + " " + File);
  try {
    const String Folder = Target.substr(0, Target.rfind('/'));
    if (!ForceDirectories(NativeToEngineName(Folder), paAny))
      throw EFCreateError("Cannot create the folder \"" + Folder + "\"");
    struct stat St;
    const bool Exists = lstat(Target.c_str(), &St) == 0;
    // With AResume an existing file is opened with its contents kept, so that the transfer can
    // continue it; otherwise the file is created anew.
    FDownloadStream = std::make_unique<TFileStream>(Target, Exists && AResume ? fmOpenReadWrite : fmCreate);
    // Kept because OnDownloadError may have to delete the file after the stream is gone.
    FDownloadTarget = Target;
    CreateDownloadThread(Item->GetValue("url"), StrToInt64Def(Item->GetValue("size"), -1), Item->GetValue("sha256"));
  } catch (const std::exception& E) {
    // The failure may come before or after the stream or thread was made; EndTransfer copes with
    // either.
    EndTransfer();
    Fail("UPDATE.LOG.DOWNLOAD.FAILED", E.what());
  }
  return true;
}

void TUpdateSteps::StepDownloads()
{
  // This step runs again after each file, with FItemIndex above 0 by then, so the heading is
  // written once.
  if (FItemIndex == 0 && (FUpdateDescription->FindKey("downloads") || FUpdateDescription->FindKey("locale." + FJobLocale)))
    AddLog(LocaleText("UPDATE.LOG.DOWNLOADING"));
  if (!DownloadNext("downloads", true)) {
    FStep = usLocaleFiles;
    // Both lists share the index, so it has to start again for the locale files.
    FItemIndex = 0;
    RunStep();
  }
}

void TUpdateSteps::StepLocaleFiles()
{
  // Locale files are fetched whole each time, never resumed.
  if (!DownloadNext("locale." + FJobLocale, false)) {
    FStep = usInstall;
    RunStep();
  }
}

void TUpdateSteps::CreateDownloadThread(const String& AUrl, Int64 ASize, const String& ASha256)
{
  FDownloadThread = std::make_unique<TDownloadThread>(this);
  FDownloadThread->UserAgent = "updating.download.thread.1.0";
  FDownloadThread->Url = AUrl;
  // The thread only borrows the stream, so the stream must outlive it; EndTransfer keeps that
  // order.
  FDownloadThread->Stream = FDownloadStream.get();
  FDownloadThread->Settings = Settings.Download;
  FDownloadThread->ExpectedSize = ASize;
  FDownloadThread->ExpectedSha256 = ASha256;
  FDownloadThread->OnStart = [](TDownloadThread*) {};
  FDownloadThread->OnProgress = [this](TDownloadThread* T) {
    // A progress of 0.25 shows as 25 of 100.
    FView->SetProgress(Integer(Round(100.0 * T->GetProgress())), 100);
  };
  FDownloadThread->OnFinish = [this](TDownloadThread* T) { OnDownloadFinish(T); };
  FDownloadThread->OnError = [this](TDownloadThread* T) { OnDownloadError(T); };
  // Started last, when every field the worker may read has been set.
  FDownloadThread->Start();
}

void TUpdateSteps::EndTransfer()
{
  if (FDownloadThread) {
    // The events are dropped before the wait, because waiting on the main thread runs calls
    // already queued, and these would act on a transfer being taken down. The stream goes last, as
    // the worker may write to it until it has ended.
    FDownloadThread->OnStart = nullptr;
    FDownloadThread->OnProgress = nullptr;
    FDownloadThread->OnFinish = nullptr;
    FDownloadThread->OnError = nullptr;
    FDownloadThread.reset();                 // cancels and waits for the worker
  }
  FDownloadStream.reset();
}

void TUpdateSteps::OnDownloadFinish(TDownloadThread*)
{
  // Closes the finished file first. FStep is unchanged, so RunStep goes on with the same list.
  EndTransfer();
  RunStep();
}

void TUpdateSteps::OnDownloadError(TDownloadThread* ASender)
{
  // Both are copied out because EndTransfer destroys ASender.
  const TDownloadError Kind = ASender->ErrorKind();
  const String Message = ASender->ErrorMessage();
  EndTransfer();
  // A file that fails its check is of no use for a resume either.
  if (Kind == deVerify || Kind == deSize) {
    unlink(FDownloadTarget.c_str());
    InvalidateFolderIndexOf(FDownloadTarget);
  }
  Fail(Kind == deVerify ? "UPDATE.LOG.VERIFY.FAILED" : "UPDATE.LOG.DOWNLOAD.FAILED", Message);
}

// ---------------------------------------------------------------------------------------------
// Step 3

void TUpdateSteps::StepInstall()
{
  AddLog(String());
  AddLog(LocaleText("UPDATE.LOG.COPYING.FILES"));
  String Error;
  const String Incoming = NativeIncomingFolder(true, &Error);
  if (Incoming.empty())
    return Fail("UPDATE.LOG.INSTALL.FAILED", Error);
  // Neither the game nor the editor may run while their files change, nor another updater.
  FStartUpLock = std::make_unique<TSingleInstance>("TervaneStartUp", Settings.LockFolder);
  FIncomingLock = std::make_unique<TSingleInstance>("incoming.lock", Incoming);
  // When the second lock fails the first is already held, so both are let go; otherwise a repeated
  // attempt would meet our own lock.
  if (!FStartUpLock->Acquire() || !FIncomingLock->Acquire()) {
    FStartUpLock.reset();
    FIncomingLock.reset();
    return Fail("UPDATE.LOG.GAME.RUNNING");
  }
  // Undoing an earlier interrupted install changes game files too, so it waits until the locks are
  // held.
  const TInstallRecovery Recovery = RollBackInterruptedInstall(GameFolder);
  if (!Recovery.Success) {
    FStartUpLock.reset();
    FIncomingLock.reset();
    return Fail("UPDATE.LOG.INSTALL.FAILED", Recovery.Error);
  }
  std::vector<TInstallItem> Items;
  for (const String& List : {String("downloads"), "locale." + FJobLocale})
    for (const TQVRParserStruct* Item : ListItems(List)) {
      const String File = Item->GetValue("file");
      String Source;
      // Paths are settled for the whole list before the worker starts, so a bad one ends the step
      // with no file of this update installed.
      if (!ResolveBelow(Incoming, File, Source, &Error)) {
        FStartUpLock.reset();
        FIncomingLock.reset();
        return Fail("UPDATE.LOG.INSTALL.FAILED", Error);
      }
      Items.push_back({File, Source});
    }
  FView->SetCancelEnabled(false);
  // From here until OnInstallDone the locks stay held and Installing is true.
  FInstallThread = std::make_unique<TUpdateInstallThread>(this, GameFolder, std::move(Items));
  FInstallThread->Start();
}

void TUpdateSteps::OnInstallDone(bool ASuccess, const String& AMessage, const std::vector<String>& ASkipped)
{
  // The worker has queued its last call and ends at once; the arguments live in the call, not in it.
  FInstallThread.reset();
  // The locks go before the Run button appears, since the game may not run while they are held.
  FStartUpLock.reset();
  FIncomingLock.reset();
  FView->SetCancelEnabled(true);
  if (!ASuccess) {
    // The installation ends here, rolled back: no "done" line, no Run, Cancel closes at once. The
    // downloaded files stay in the incoming folder for a later run.
    AddLog(LocaleText("UPDATE.LOG.INSTALL.FAILED") + (AMessage.empty() ? String() : " " + AMessage));
    // FStep stays usInstall and Fail is not called, so there is no question about repeating the
    // job.
    FFailed = true;
    FView->SetCancelCaption(LocaleText("UPDATE.BUTTON.CLOSE"));
    return;
  }
  // Entries whose names would lead outside the game folder were left out; the rest is installed.
  for (const String& Path : ASkipped) {
    DebugErrorLog("update: the archive entry \"" + Path + "\" leads outside the game folder and was skipped");
    AddLog(LocaleText("UPDATE.LOG.ENTRY.SKIPPED") + " " + Path);
  }
  AddLog(String());
  AddLog(LocaleText("UPDATE.LOG.DONE"));
  // Only after a success.
  DeleteIncomingFiles();
  FView->ShowRunButton();
  FView->SetCancelCaption(LocaleText("UPDATE.BUTTON.CLOSE"));
}

void TUpdateSteps::DeleteIncomingFiles()
{
  // The folder is not created merely to be emptied. Only files named in the lists are deleted;
  // anything else in it stays.
  const String Incoming = NativeIncomingFolder(false);
  if (Incoming.empty())
    return;
  for (const String& List : {String("downloads"), "locale." + FJobLocale})
    for (const TQVRParserStruct* Item : ListItems(List)) {
      String Source;
      if (ResolveBelow(Incoming, Item->GetValue("file"), Source)) {
        unlink(Source.c_str());
        InvalidateFolderIndexOf(Source);
      }
    }
}

bool TUpdateSteps::Installing() const
{
  return FInstallThread != nullptr;
}

// ---------------------------------------------------------------------------------------------
// Step 4 and the buttons

void TUpdateSteps::StepFailure()
{
  AddLog(String());
  AddLog(LocaleText("UPDATE.LOG.UPDATING.FAILED"));
  FFailed = true;
  // StartJob runs inside RunStep here, so it only sets step 0 up and the loop performs it after
  // this returns; repeated failures do not deepen the stack. Without a job from LoadSettings there
  // is nothing to repeat and no question.
  if (!FJob.empty() && FView->Confirm(LocaleText("UPDATE.MSG.REPEAT.UPDATING")))
    StartJob(FJob);
  else
    FView->SetCancelCaption(LocaleText("UPDATE.BUTTON.CLOSE"));
}

// Tells whether the window may close. During an installation it may not; after one, or after a
// failure, it may at once; while asking the server or downloading, the user decides.
bool TUpdateSteps::ButtonCancelClick()
{
  if (Installing())
    return false;
  if (FStep == usInstall || FStep == usFailure)
    return true;
  return FView->Confirm(LocaleText("UPDATE.MSG.TERMINATE.UPDATING"));
}

bool TUpdateSteps::RunGame(String* AError)
{
  return StartProcess(GameFolder + "/engine", {}, paAny, AError) >= 0;
}
