// update-tool - the updater's developer tool:
//   update-tool keygen KEYFILE                        a key pair: KEYFILE (private), KEYFILE.pub
//   update-tool serve FOLDER BUILD KEYFILE            FOLDER/downloads and FOLDER/locale/<name> over the
//                                                     update query and HTTP on 127.0.0.1, signed
//   update-tool run JOB PUBLICKEY [GAMEFOLDER]        the update steps without a window
//   update-tool unzip ARCHIVE FOLDER                  an archive unpacked as the updater installs it
// A malformed command line exits 2, refused input 1 with a message. For the tests, run stops itself with
// SIGKILL after the install's n-th step that changes the game folder when the environment sets
// TERVANE_TEST_KILL_AFTER_FILE_STEP=n.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/event_loop.h"
#include "platform/install_journal.h"
#include "platform/paths.h"
#include "platform/program.h"
#include "platform/usage.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/parser.h"
#include "rtl/codepage.h"
#include "rtl/strings.h"
#include "update/install.h"
#include "update/local_servers.h"
#include "update/signature.h"
#include "update/zip_file.h"
#include "game/gui/locale_table.h"
#include "update/update_steps.h"

namespace {

class EUpdateToolUsage : public Exception { public: using Exception::Exception; };

String UpdateToolReadFile(const String& APath)
{
  std::ifstream In(APath, std::ios::binary);
  if (!In)
    throw Exception("cannot read \"" + APath + "\"");
  std::ostringstream S;
  S << In.rdbuf();
  return S.str();
}

// A file of the key's text, or the text itself.
String UpdateToolKey(const String& AKeyOrFile)
{
  const String Text = std::filesystem::is_regular_file(AKeyOrFile) ? Trim(UpdateToolReadFile(AKeyOrFile)) : AKeyOrFile;
  if (!IsUpdatePublicKey(Text))
    throw Exception("\"" + AKeyOrFile + "\" holds no key (32 bytes in base64)");
  return Text;
}

// The native name of the locale table of the project beside this tool (the build's bin folder
// holds the sample's); empty when there is none. Leaves the program folder there.
String UpdateToolOwnLocaleTable()
{
  SetNativeProgramFolder(std::filesystem::read_symlink("/proc/self/exe").parent_path().string());
  String Native;
  const String Name = ProjectLocaleTableName();
  return !Name.empty() && TryResolvePath(Name, Native, paAny) ? Native : String();
}

void UpdateToolWriteNew(const String& APath, const String& AText, mode_t AMode)
{
  const int F = open(APath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, AMode);
  if (F < 0)
    throw Exception("cannot create \"" + APath + "\" (it may exist already)");
  const bool Ok = write(F, AText.data(), AText.size()) == ssize_t(AText.size());
  close(F);
  if (!Ok)
    throw Exception("cannot write \"" + APath + "\"");
}

int UpdateToolKeygen(const std::vector<String>& AArgs)
{
  if (AArgs.size() != 1)
    throw EUpdateToolUsage("keygen needs KEYFILE");
  const TUpdateKeyPair Pair = GenerateUpdateKeyPair();
  if (std::filesystem::exists(AArgs[0]) || std::filesystem::exists(AArgs[0] + ".pub"))
    throw Exception("\"" + AArgs[0] + "\" or its .pub exists already");
  UpdateToolWriteNew(AArgs[0], Pair.PrivateKey + "\n", 0600);
  UpdateToolWriteNew(AArgs[0] + ".pub", Pair.PublicKey + "\n", 0644);
  std::printf("%s\n", Pair.PublicKey.c_str());
  return 0;
}

volatile sig_atomic_t UpdateToolStop = 0;

int UpdateToolServe(const std::vector<String>& AArgs)
{
  if (AArgs.size() != 3)
    throw EUpdateToolUsage("serve needs FOLDER BUILD KEYFILE");
  const String Folder = AArgs[0];
  if (!std::filesystem::is_directory(Folder))
    throw Exception("\"" + Folder + "\" is no folder");
  const String Key = UpdateToolKey(AArgs[2]);
  TLocalHttpServer Http;
  Http.ServeFolder(Folder);
  TQVRParserStruct Description;
  DescribeUpdateFolder(Folder, AArgs[1], Http, &Description);
  TLocalUpdateServer Update;
  Update.SetAnswer(MakeSignedUpdateAnswer(&Description, Key));
  std::printf("update server %s\nhttp server 127.0.0.1:%u\njob %s;<locale>;%s\n", Update.Address().c_str(),
              unsigned(Http.Port()), AArgs[1].c_str(), Update.Address().c_str());
  std::fflush(stdout);
  signal(SIGINT, [](int) { UpdateToolStop = 1; });
  signal(SIGTERM, [](int) { UpdateToolStop = 1; });
  while (!UpdateToolStop)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return 0;
}

// Prints the log; answers every question with Cancel (nobody is there to ask).
class TUpdateToolView : public TUpdateView
{
public:
  void AddLog(const String& ALine) override { std::printf("%s\n", AnsiToUtf8(ALine).c_str()); std::fflush(stdout); }
  void SetProgress(Integer, Integer) override {}
  bool Confirm(const String& AText) override
  {
    std::printf("? %s - no\n", AnsiToUtf8(AText).c_str());
    std::fflush(stdout);
    return false;
  }
  void SetCaptions(const String&, const String&, const String&) override {}
  // Why Wake: the steps may end inside a socket's handler, which the loop does not count as work.
  void SetCancelCaption(const String&) override { Rest = true; TEventLoop::Main()->Wake(); }
  void SetCancelEnabled(bool) override {}
  void ShowRunButton() override { Done = true; TEventLoop::Main()->Wake(); }

  bool Rest = false;
  bool Done = false;
};

int UpdateToolRunSteps(const std::vector<String>& AArgs)
{
  if (AArgs.size() < 2 || AArgs.size() > 3)
    throw EUpdateToolUsage("run needs JOB PUBLICKEY [GAMEFOLDER]");
  const String Key = UpdateToolKey(AArgs[1]);
  const String Game = std::filesystem::absolute(AArgs.size() == 3 ? AArgs[2] : ".").lexically_normal().string();
  if (!std::filesystem::is_directory(Game))
    throw Exception("\"" + Game + "\" is no folder");
  const String OwnLocaleTable = UpdateToolOwnLocaleTable();
  SetNativeProgramFolder(Game);
  const TInstallRecovery Recovery = RollBackInterruptedInstall(Game);
  if (!Recovery.Success)
    throw Exception(Recovery.Error);
  TManualEventLoop Loop;
  TUpdateToolView View;
  TUpdateSteps Steps(&View);
  Steps.GameFolder = Game;
  if (const char* Kill = std::getenv("TERVANE_TEST_KILL_AFTER_FILE_STEP"))
    Steps.OnInstallFileStep = [Step = std::atoi(Kill)](Integer AStep) {
      if (AStep == Step)
        raise(SIGKILL);
    };
  const String Job = Steps.LoadSettings({AArgs[0]});
  Steps.PublicKey = Key;
  // The log reads as the updater's window does: a game folder without a locale table (a test's)
  // takes the texts of the project beside this tool.
  if (Steps.LocaleTable()->GetValue("UPDATE.LOG.CHECK.UPDATES").empty() && !OwnLocaleTable.empty())
    Steps.LocaleTable()->LoadFromFile(NativeToEngineName(OwnLocaleTable));
  Steps.StartJob(Job);
  while (!View.Done && !View.Rest)
    Loop.HandleMessage();
  return View.Done ? 0 : 1;
}

int UpdateToolUnzip(const std::vector<String>& AArgs)
{
  if (AArgs.size() != 2)
    throw EUpdateToolUsage("unzip needs ARCHIVE FOLDER");
  const String& Archive = AArgs[0];
  if (!std::filesystem::is_regular_file(Archive))
    throw Exception(Archive + ": no such file");
  // The installer takes a foreign file for an archive of no entries: the archive is read first.
  {
    TZipFile Zip;
    try {
      Zip.LoadFromFile(NativeToEngineName(std::filesystem::absolute(Archive).string()));
    } catch (const Exception& E) {
      throw Exception(Archive + ": " + E.Message());
    }
    // An archive of no entries is its end record alone.
    char Magic[4] = {};
    std::ifstream(Archive, std::ios::binary).read(Magic, sizeof Magic);
    if (Zip.GetCount() == 0 && Zip.EndRecord().Signature == 0 && std::string_view(Magic, 4) != std::string_view("PK\x05\x06", 4))
      throw Exception(Archive + ": not a zip archive");
  }
  CheckOutputFolderParent(AArgs[1]);
  std::filesystem::create_directories(AArgs[1]);
  TUpdateInstaller Installer(AArgs[1]);
  Installer.OnEntry = [](const String& APath) { std::printf("%s\n", AnsiToUtf8(APath).c_str()); };
  // The installer names the item by its server name; here that is the archive the person gave.
  const String Item = "archive.zip";
  try {
    Installer.Install({{Item, std::filesystem::absolute(Archive).string()}});
  } catch (const EUpdateInstall& E) {
    const String Message = E.Message();
    throw Exception(Message.starts_with(Item) ? Archive + Message.substr(Item.size()) : Archive + ": " + Message);
  }
  for (const String& Path : Installer.Skipped())
    std::fprintf(stderr, "update-tool: skipped %s: it leads outside the folder\n", AnsiToUtf8(Path).c_str());
  return 0;
}

}  // namespace

const char* const UpdateToolUsage = "usage: update-tool keygen KEYFILE\n"
                                    "       update-tool serve FOLDER BUILD KEYFILE\n"
                                    "       update-tool run JOB PUBLICKEY [GAMEFOLDER]\n"
                                    "       update-tool unzip ARCHIVE FOLDER\n"
                                    "serve offers the files below FOLDER/downloads and FOLDER/locale/<locale> for BUILD,\n"
                                    "signed with KEYFILE's private key; run installs into GAMEFOLDER (default: here)\n";

int main(int argc, char** argv)
{
  if (HelpAsked(argc, argv))
    return PrintUsage(UpdateToolUsage);
  SetProgramKind(pkUpdate);
  SetProgramArguments(argc, argv);
  SetDefaultPathAccess(paAny);
  SetNativeProgramFolder(std::filesystem::current_path().string());
  SetDebugLogSink([](TDebugLogKind AKind, const String& AMessage) {
    if (AKind == dlkError && AMessage.rfind("FileStreamExists : ", 0) != 0)
      std::fprintf(stderr, "%s\n", AMessage.c_str());
  });
  const std::vector<String> Args(argv + 1, argv + argc);
  const String Command = Args.empty() ? String() : Args[0];
  const std::vector<String> Rest(Args.begin() + (Args.empty() ? 0 : 1), Args.end());
  try {
    if (Command == "keygen")
      return UpdateToolKeygen(Rest);
    if (Command == "serve")
      return UpdateToolServe(Rest);
    if (Command == "run")
      return UpdateToolRunSteps(Rest);
    if (Command == "unzip")
      return UpdateToolUnzip(Rest);
    throw EUpdateToolUsage(Command.empty() ? "a command is needed" : "unknown command " + Command);
  } catch (const EUpdateToolUsage& E) {
    return UsageError(UpdateToolUsage, E.what());
  } catch (const std::exception& E) {
    std::fprintf(stderr, "update-tool: %s\n", E.what());
    return 1;
  }
}
