// The sound windows in this process over a copy of the sample project, with three WAV samples
// generated here; the boxes answered by the scripted dialogs, the output on the null device or on
// the loopback where a level is measured. Then the editor's --window runs of them as a separate
// program.
#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>

#include "editor/environment/ambient_sound_form.h"
#include "editor/environment/sound_library_forms.h"
#include "editor/environment/sound_manager_form.h"
#include "editor/environment/sound_volumes_form.h"
#include "editor/environment/sound_windows.h"
#include "editor/shell/vector_editor.h"
#include "editor_program.h"
#include "editor_windows_fixture.h"
#include "forms/convert.h"
#include "game/environment/ambient_threads.h"
#include "game/environment/sound_library.h"
#include "game/environment/sound_manager.h"
#include "game/environment/sound_volumes.h"
#include "game/project/area_pick.h"
#include "game/project/edit_manager.h"
#include "game/project/map.h"
#include "game/project/resource.h"
#include "platform/paths.h"
#include "qvrbase/fmod/sm_fmod.h"
#include "qvrbase/fmod/sound_decoder.h"
#include "qvrbase/scene/dummy_cube.h"
#include "qvrbase/sound/sound_manager.h"

namespace {

// Exercises the sound windows from the control down to the object behind it, then from outside as
// a program. A fixture test binds a window to its library, list or manager, works the controls
// through Select and Type, and compares the object with what was typed. Where a level matters,
// UseLoopback comes first, and LoopbackPeak then steps the manager and measures what it renders.
// The program tests do without the fixture and judge a run by its exit status, printed lines and
// pictures. FreeSoundWindows is the clean-up that the fixture hands to its base.
void FreeSoundWindows()
{
  FreeSoundLibraryForms();
  FreeFormSoundVolumes();
  FreeFormAmbientSound();
  FreeFormSoundManager();
  FreeVectorEditorForm();
}

// Adds a library of three generated samples to the window fixture, with helpers that act on
// controls by object name. The library belongs to no project until a test attaches it, so each
// test starts from the same three sounds.
class TSoundWindowsTest : public TEditorWindowsTest
{
protected:
  TSoundWindowsTest() : TEditorWindowsTest(RegisterSoundWindows, FreeSoundWindows)
  {
    // Three tones of half a second: a library of "low", "mid" and "high".
    Library.SetNameLibrary("Test");
    const char* Names[] = {"low", "mid", "high"};
    for (int I = 0; I < 3; ++I) {
      std::vector<float> Frames(22050 / 2 * 2);
      for (size_t F = 0; F < Frames.size() / 2; ++F)
        Frames[F * 2] = Frames[F * 2 + 1] = 0.5f * float(std::sin(2 * M_PI * (220 << I) * double(F) / 22050));
      const std::string Path = Temp(std::string(Names[I]) + ".wav");
      // EXPECT, because gtest's ASSERT cannot be used in a constructor. A file that was not
      // written is reported here, before any test looks for its sound.
      EXPECT_TRUE(SndWriteStereoWav(Path, Frames, 22050));
      TQVRSoundSample* S = Library.Samples()->AddSample();
      S->SetName(Names[I]);
      // The sample holds the engine's name, relative to the program folder, for the file just
      // written under its full native path. Both have to lead to the same file, or the sample has
      // no sound to load.
      S->SetPath(String(".\\") + Names[I] + ".wav");
    }
  }
  std::string Temp(const std::string& AName) const { return (Folder.Program() / AName).string(); }
  String EngineName(const std::string& AName) const { return NativeToEngineName(Temp(AName)); }
  static void Select(QListWidget* AList, int ARow)
  {
    // setCurrentRow raises no itemClicked, so the signal is sent by hand when the row exists. A
    // row such as -1 only clears the current one.
    AList->setCurrentRow(ARow);
    if (QListWidgetItem* Item = AList->item(ARow))
      emit AList->itemClicked(Item);
  }
  static QStringList Rows(const QListWidget* AList)
  {
    QStringList Lines;
    for (int I = 0; I < AList->count(); ++I)
      Lines << AList->item(I)->text();
    return Lines;
  }
  // Types ATtext into the edit named AName, or into the edit of the spin edit of that name.
  static void Type(QWidget* AWindow, const char* AName, const char* AText)
  {
    QWidget* C = AWindow->findChild<QWidget*>(AName);
    ASSERT_NE(C, nullptr) << AName;
    // A spin edit is no QLineEdit but holds one, which is looked up as its child. Going through
    // that inner edit lets a test enter text that setValue could not express, such as an empty
    // field.
    auto* Edit = qobject_cast<QLineEdit*>(C);
    if (!Edit)
      Edit = C->findChild<QLineEdit*>();
    ASSERT_NE(Edit, nullptr) << AName;
    Edit->setText(QString::fromUtf8(AText));
  }
  static QString Text(QWidget* AWindow, const char* AName)
  {
    QWidget* C = AWindow->findChild<QWidget*>(AName);
    if (auto* Label = qobject_cast<QLabel*>(C))
      return Label->text();
    auto* Edit = qobject_cast<QLineEdit*>(C);
    return Edit ? Edit->text() : C ? C->findChild<QLineEdit*>()->text() : QString("<none>");
  }
  std::vector<String> Messages() const { return Dialogs->MessageTexts(); }
  // The project's output renders into memory from here on.
  TXSoundManager* UseLoopback() const
  {
    TXSoundManager* M = Form->Project()->SoundManager();
    // The kind of output is changed while the output is off, and turning it on again starts the
    // new one. The samples are then fetched with SndRenderLoopback, at a pace the test controls.
    M->Output()->SetActive(false);
    M->Output()->SetOutputKind(sokLoopback);
    M->Output()->SetActive(true);
    EXPECT_TRUE(M->GetActive());
    return M;
  }
  // The loudest sample of the next fifth of a second, the manager stepping along.
  static float LoopbackPeak(TXSoundManager* AManager)
  {
    float Peak = 0;
    std::vector<float> Frames(512 * 2);
    // Static, so the manager's time goes on from call to call and does not run backwards when a
    // test measures twice.
    static Double Time = 0;
    for (int I = 0; I < 20; ++I) {
      // The manager steps first, so that a moved listener or a changed volume can reach the output
      // before the 512 frames are rendered. Twenty steps of 0.01 s make up the fifth of a second.
      AManager->Advance({0.01, Time += 0.01});
      SndRenderLoopback(Frames.data(), 512);
      for (float F : Frames)
        Peak = std::max(Peak, std::abs(F));
    }
    return Peak;
  }

  TXSoundLibrary Library{nullptr};
};

}  // namespace

// ---- the library window

TEST_F(TSoundWindowsTest, SampleFieldsWriteWhatIsTypedOrTheirDefault)
{
  TFormSoundLibrary& W = *GetFormSoundLibrary();
  W.SetClassSoundLibrary(&Library);
  EXPECT_EQ(Rows(W.ListBoxSoundLibrary), QStringList({"low", "mid", "high"}));
  Select(W.ListBoxSoundLibrary, 1);
  TQVRSoundSample* S = Library.GetSample(1);
  struct TCase
  {
    const char* Control;
    const char* Typed;
    double Stored;
    double (*Get)(const TQVRSoundSample&);
  };
  // Each row gives a typed text and the value it must leave in the sample. An empty field, "x" and
  // "2,5" are no numbers here and store the field's default, while blanks around 90.5 are ignored.
  // 250 for the random offset is stored as 100. The fractions 0.25 and 90.5 are exact in binary,
  // so they compare equal after being kept in single precision.
  const TCase Cases[] = {
    {"EditSoundDefMaxDistance", "", 100.0, [](const TQVRSoundSample& A) -> double { return A.DefMaxDistance(); }},
    {"EditSoundDefInsideConeAngle", "", 360.0, [](const TQVRSoundSample& A) -> double { return A.DefInsideConeAngle(); }},
    {"EditSoundDefRandomOffset", "250", 100, [](const TQVRSoundSample& A) -> double { return A.DefRandomOffset(); }},
    {"EditSoundDefPriority", "x", 100, [](const TQVRSoundSample& A) -> double { return A.DefPriority(); }},
    {"EditSoundDefFrequency", "", -1, [](const TQVRSoundSample& A) -> double { return A.DefFrequency(); }},
    {"EditSoundDefVolume", "0.25", 0.25, [](const TQVRSoundSample& A) -> double { return A.DefVolume(); }},
    {"EditSoundDefMinDistance", "2,5", 1.0, [](const TQVRSoundSample& A) -> double { return A.DefMinDistance(); }},
    {"EditSoundDefOutsideConeAngle", " 90.5 ", 90.5, [](const TQVRSoundSample& A) -> double { return A.DefOutsideConeAngle(); }},
  };
  for (const TCase& C : Cases) {
    Type(&W, C.Control, C.Typed);
    EXPECT_DOUBLE_EQ(C.Get(*S), C.Stored) << C.Control << " <- '" << C.Typed << "'";
  }
  Type(&W, "EditSoundName", "middle");
  EXPECT_EQ(S->Name(), "middle");
  EXPECT_EQ(W.ListBoxSoundLibrary->item(1)->text(), "middle") << "the row follows the name";

  // A chosen row writes the group; text typed into the box writes nothing.
  W.ComboBoxVolumeMode->setCurrentIndex(svgMusic);
  EXPECT_EQ(S->VolumeGroup(), svgMusic);
  // Writing into the box's edit changes the text but not the row, so the group has to stay as the
  // row above set it.
  W.ComboBoxVolumeMode->lineEdit()->setText("svgVoice");
  EXPECT_EQ(S->VolumeGroup(), svgMusic);

  // Numbers show in the general format of 15 significant digits.
  Type(&W, "EditSoundDefVolume", "0.1");
  // Selecting the sample again fills the field from the stored value, as the edit would otherwise
  // still hold the typed text. 0.1 has no exact binary form: kept in single precision and shown
  // with 15 digits it reads 0.100000001490116.
  Select(W.ListBoxSoundLibrary, 1);
  EXPECT_EQ(Text(&W, "EditSoundDefVolume"), "0.100000001490116");
  EXPECT_EQ(Text(&W, "EditSoundDefOutsideConeAngle"), "90.5");

  // Another sample shows its own values; clearing shows "0" for the offset, nothing elsewhere.
  Select(W.ListBoxSoundLibrary, 0);
  EXPECT_EQ(Text(&W, "EditSoundDefMaxDistance"), "100");
  EXPECT_EQ(W.ComboBoxVolumeMode->currentIndex(), svgSFX);
  W.ClearSample();
  EXPECT_EQ(Text(&W, "EditSoundDefRandomOffset"), "0");
  EXPECT_EQ(Text(&W, "EditSoundDefVolume"), "");
  EXPECT_FALSE(W.findChild<QWidget*>("EditSoundDefVolume")->isEnabled());
}

TEST_F(TSoundWindowsTest, SaveAsFollowsTheChangesAndGivesTheEntryItsFile)
{
  TFormSoundLibrary& W = *GetFormSoundLibrary();
  W.SetClassSoundLibrary(&Library);
  EXPECT_FALSE(W.MenuSaveAs->isEnabled()) << "binding disables it";
  Select(W.ListBoxSoundLibrary, 2);
  Type(&W, "EditSoundDefNbLoops", "3");
  EXPECT_TRUE(W.MenuSaveAs->isEnabled()) << "the first change enables it";
  // A full path is chosen, and the window and the library both keep it shortened to the program
  // folder as .\test.snd.
  Dialogs->QueueFileName(true, EngineName("test.snd"));
  W.MenuSaveAs->trigger();
  EXPECT_FALSE(W.MenuSaveAs->isEnabled()) << "saving disables it";
  EXPECT_EQ(W.Filename, ".\\test.snd");
  EXPECT_EQ(Library.FileNameLibrary(), ".\\test.snd") << "a library without a file takes the chosen one";
  // One that has a file keeps it: Save As writes a copy.
  Select(W.ListBoxSoundLibrary, 2);
  // The 4 goes only into the copy. Reading both files back must therefore give 4 from copy.snd and
  // 3 from test.snd, which shows that the second save left the library's own file alone.
  Type(&W, "EditSoundDefNbLoops", "4");
  Dialogs->QueueFileName(true, EngineName("copy.snd"));
  W.MenuSaveAs->trigger();
  EXPECT_EQ(Library.FileNameLibrary(), ".\\test.snd");
  TXSoundLibrary Copy(nullptr);
  ASSERT_TRUE(Copy.LoadFromFile(".\\copy.snd"));
  EXPECT_EQ(Copy.GetSample(2)->DefNbLoops(), 4);
  EXPECT_EQ(Dialogs->CallsOf(TScriptedDialogService::dckFile).back().Filter, "Plain text files (*.snd)|*.snd");
  TXSoundLibrary Back(nullptr);
  ASSERT_TRUE(Back.LoadFromFile(".\\test.snd"));
  ASSERT_EQ(Back.GetSampleCount(), 3);
  EXPECT_EQ(Back.GetSample(2)->DefNbLoops(), 3);
  // Two states are kept apart here: the menu item goes off at a save, while Changed stays on,
  // which goes with the question asked at every later close.
  EXPECT_TRUE(W.Changed()) << "the flag stays for the window's life";
}

TEST_F(TSoundWindowsTest, AfterAChangeEveryCloseAsksAndNoLeavesTheEditsUnsaved)
{
  TFormSoundLibrary& L = *GetFormSoundLibrary();
  L.SetClassSoundLibrary(&Library);
  Dialogs->QueueInput(true, u"new");
  L.findChild<QPushButton*>("ButtonSoundNameAdd")->click();
  ASSERT_EQ(Library.GetSampleCount(), 4);
  L.show();
  // No answer is queued, so the scripted box gives its own, which the window takes as No: nothing
  // is saved.
  L.Close();
  EXPECT_EQ(Messages(), std::vector<String>({"Save changes ?"}));
  EXPECT_EQ(Dialogs->Calls().back().Caption, u"File changed");
  L.show();
  L.Close();
  EXPECT_EQ(Messages().size(), 2u) << "asked again although nothing changed since No";
  EXPECT_EQ(Library.GetSampleCount(), 4) << "the edits stay in memory";

  TXSoundLibraryCollection Collection;
  TFormSoundCollection& C = *GetFormSoundCollection();
  C.SetClassSoundCollection(&Collection);
  Dialogs->QueueInput(true, u"Birds");
  C.findChild<QPushButton*>("ButtonSoundLibraryAdd")->click();
  // Yes saves through Save As, which asks for the file.
  Dialogs->QueueAnswer(mrYes);
  Dialogs->QueueFileName(true, EngineName("lists.slc"));
  C.show();
  C.Close();
  EXPECT_TRUE(std::filesystem::exists(Temp("lists.slc")));
  C.show();
  C.Close();
  // Two questions came from the library window and two from this one, as the record of messages
  // runs through the whole test.
  EXPECT_EQ(Messages().size(), 4u) << "saved, and still asked";
}

TEST_F(TSoundWindowsTest, ALibraryThatGoesLeavesTheWindowEmpty)
{
  TFormSoundLibrary& W = *GetFormSoundLibrary();
  // A library that goes leaves the window empty.
  {
    // The inner braces end this library's life while the window is still bound to it. The window
    // must have dropped its pointer by then, or the checks after the block would meet a dead
    // object.
    TXSoundLibrary Short(nullptr);
    Short.Samples()->AddSample()->SetName("gone");
    W.SetClassSoundLibrary(&Short);
    EXPECT_EQ(W.ListBoxSoundLibrary->count(), 1);
  }
  EXPECT_EQ(W.ClassSoundLibrary(), nullptr);
  EXPECT_EQ(W.ListBoxSoundLibrary->count(), 0);
}

TEST_F(TSoundWindowsTest, FilesThatDoNotReadChangeNothingAndSayNothing)
{
  WriteBytes(Temp("noise.snd"), 600, 7);
  WriteBytes(Temp("noise.slc"), 600, 8);
  TFormSoundLibrary& L = *GetFormSoundLibrary();
  L.SetClassSoundLibrary(&Library);
  Dialogs->QueueFileName(true, EngineName("noise.snd"));
  L.findChild<QAction*>("MenuOpen")->trigger();
  EXPECT_EQ(Library.GetSampleCount(), 3);

  // A list whose own text reads but which names a library that does not.
  TProjectFolder::Write(Folder.Program() / "bad.slc",
                        "section.begin\n NameLibrary = Bad\n FileNameLibrary = .\\noise.snd\nsection.end\n");
  TXSoundLibraryCollection* Project = Form->Project()->Resource()->SoundLibraryCollection();
  const Integer Before = Project->Count();
  TFormSoundCollection& C = *GetFormSoundCollection();
  C.SetClassSoundCollection(Project);
  // The first file fails as a list. The second reads as a list, but the library it names is noise,
  // so the failure comes only part of the way through. In both cases the collection has to keep
  // its number of entries.
  for (const char* File : {"noise.slc", "bad.slc"}) {
    Dialogs->QueueFileName(true, EngineName(File));
    C.findChild<QAction*>("MenuOpen")->trigger();
    EXPECT_EQ(Project->Count(), Before) << File;
  }
  EXPECT_TRUE(Messages().empty()) << "the windows show no messages of their own";
}

TEST_F(TSoundWindowsTest, TheLibraryListAndAnOpenedLibraryMayLieOutsideTheProgramFolder)
{
  const std::filesystem::path Outside = Folder.Program().parent_path() / "outside";
  std::filesystem::create_directories(Outside);
  ASSERT_TRUE(Library.SaveToFile(".\\lib.snd"));
  std::filesystem::copy_file(Temp("lib.snd"), Outside / "lib.snd");
  TXSoundLibrary Opened(nullptr);
  TFormSoundLibrary& L = *GetFormSoundLibrary();
  L.SetClassSoundLibrary(&Opened);
  const String Snd = NativeToEngineName((Outside / "lib.snd").string());
  Dialogs->QueueFileName(true, Snd);
  L.findChild<QAction*>("MenuOpen")->trigger();
  EXPECT_EQ(L.Filename, Snd);
  EXPECT_EQ(Opened.GetSampleCount(), 3);
  const String Copy = NativeToEngineName((Outside / "copy.snd").string());
  Dialogs->QueueFileName(true, Copy);
  ASSERT_TRUE(L.SaveAsClick());
  EXPECT_EQ(L.Filename, Copy);
  EXPECT_TRUE(std::filesystem::exists(Outside / "copy.snd"));
  // Unlike a save inside the program folder, this one does not give the library a file name, so
  // the entry stays without one.
  EXPECT_EQ(Opened.FileNameLibrary(), "") << "a list names no library outside";

  TXSoundLibraryCollection* Project = Form->Project()->Resource()->SoundLibraryCollection();
  const Integer Count = Project->Count();
  ASSERT_GT(Count, 0);
  TFormSoundCollection& C = *GetFormSoundCollection();
  C.SetClassSoundCollection(Project);
  const String Slc = NativeToEngineName((Outside / "sounds.slc").string());
  Dialogs->QueueFileName(true, Slc);
  ASSERT_TRUE(C.SaveAsClick());
  EXPECT_EQ(C.FileName(), Slc);
  // Changed only in memory, after the list was saved. If the old name is back after opening the
  // list, it can only have come from the file.
  Project->GetLibrary(0)->SetNameLibrary("renamed");
  Dialogs->QueueFileName(true, Slc);
  C.findChild<QAction*>("MenuOpen")->trigger();
  EXPECT_EQ(Project->Count(), Count);
  EXPECT_NE(Project->GetLibrary(0)->NameLibrary(), "renamed") << "read back from the list outside";
  EXPECT_TRUE(Messages().empty());
}

// ---- the collection window

TEST_F(TSoundWindowsTest, CollectionAddsRenamesRemovesAndUnloadsLibraries)
{
  TXSoundLibraryCollection Collection;
  Collection.AddLibrary()->SetNameLibrary("Ambient");
  Collection.GetLibrary(0)->SetSoundLibrary(&Library);
  // Set once more after attaching a library that has a name of its own, Test, so that the entry is
  // called Ambient whatever attaching did to its name.
  Collection.GetLibrary(0)->SetNameLibrary("Ambient");
  TFormSoundCollection& W = *GetFormSoundCollection();
  W.SetClassSoundCollection(&Collection);
  EXPECT_FALSE(W.MenuSaveAs->isEnabled());
  Dialogs->QueueInput(true, u"Battle");
  W.findChild<QPushButton*>("ButtonSoundLibraryAdd")->click();
  EXPECT_EQ(Rows(W.ListBoxSoundCollection), QStringList({"Ambient", "Battle"}));
  EXPECT_EQ(W.ListBoxSoundCollection->currentRow(), -1);
  EXPECT_TRUE(W.MenuSaveAs->isEnabled());

  Select(W.ListBoxSoundCollection, 1);
  EXPECT_EQ(W.EditSoundLibraryName->text(), "Battle");
  W.EditSoundLibraryName->setText("Siege");
  EXPECT_EQ(W.ListBoxSoundCollection->item(1)->text(), "Siege") << "the row changes at once";
  EXPECT_EQ(Collection.GetLibrary(1)->NameLibrary(), "Siege");
  Dialogs->QueueFileName(true, EngineName("sounds.slc"));
  W.MenuSaveAs->trigger();
  EXPECT_EQ(W.FileName(), ".\\sounds.slc");
  EXPECT_FALSE(W.MenuSaveAs->isEnabled());
  TXSoundLibraryCollection Back;
  ASSERT_TRUE(Back.LoadFromFile(".\\sounds.slc"));
  ASSERT_EQ(Back.Count(), 2);
  EXPECT_EQ(Back.GetLibrary(1)->NameLibrary(), "Siege");

  // Reload unloads the shown library's samples.
  Select(W.ListBoxSoundCollection, 0);
  TQVRSoundSample* S = Collection.GetLibrary(0)->SoundLibrary()->GetSample(0);
  S->SetLoaded(true);
  ASSERT_TRUE(S->Loaded());
  W.findChild<QPushButton*>("ButtonSoundLibraryReload")->click();
  EXPECT_FALSE(S->Loaded());
  EXPECT_FALSE(S->Requested());

  Select(W.ListBoxSoundCollection, 1);
  W.findChild<QPushButton*>("ButtonSoundLibraryRemove")->click();
  EXPECT_EQ(Collection.Count(), 1);
  EXPECT_EQ(Rows(W.ListBoxSoundCollection), QStringList({"Ambient"}));
  EXPECT_FALSE(W.EditSoundLibraryName->isEnabled());
}

// ---- the sound volumes window

TEST_F(TSoundWindowsTest, ASphereShowsItsSettingsAndWritesEveryChange)
{
  TXSoundVolumes* Volumes = Form->Project()->Map()->SoundVolumes();
  Volumes->SetSoundLibrary(&Library);
  TXSoundVolume* Sphere = Volumes->AddSoundVolume();
  Sphere->SetSoundVolumeName("Well");
  Sphere->SetSoundName("river");
  // 0.354 lies between two steps of the whole-percent control, which shows 35. If showing it wrote
  // back, the sphere would hold 0.35, so the later check for 0.354 proves that filling the
  // controls stores nothing.
  Sphere->SetVolume(0.354f);
  TFormSoundVolumes& W = *GetFormSoundVolumes();
  W.SetSoundVolumes(Volumes);
  EXPECT_EQ(Rows(W.ListBoxSoundVolumes), QStringList({"Well"}));
  EXPECT_EQ(Text(&W, "EditSoundVolumesPosition"), "<not defined>");
  EXPECT_EQ(Text(&W, "EditSoundVolumesRadius"), "0.0");
  Select(W.ListBoxSoundVolumes, 0);
  EXPECT_EQ(W.ComboBoxSoundVolumesName->count(), 3);
  EXPECT_EQ(W.ComboBoxSoundVolumesName->currentIndex(), -1) << "a sample not in the library shows no row";
  EXPECT_EQ(W.EditSoundVolumesVolume->value(), 35);
  EXPECT_EQ(W.LabelSoundVolumesVolumeValue->text(), "35%");
  EXPECT_FLOAT_EQ(Sphere->Volume(), 0.354f) << "showing writes nothing";
  W.ComboBoxSoundVolumesName->setCurrentIndex(2);
  EXPECT_EQ(Sphere->SoundName(), "high");
  W.EditSoundVolumesVolume->setValue(40);
  EXPECT_FLOAT_EQ(Sphere->Volume(), 0.40f);
  EXPECT_EQ(W.LabelSoundVolumesVolumeValue->text(), "40%");
  // An empty field stores that field's own default: 100 for the maximum distance, 1 for the
  // radius, 0 for the priority.
  Type(&W, "EditSoundVolumesMaxDistance", "");
  EXPECT_FLOAT_EQ(Sphere->MaxDistance(), 100.0f);
  Type(&W, "EditSoundVolumesRadius", "");
  EXPECT_FLOAT_EQ(Sphere->VolumeRadius(), 1.0f);
  Type(&W, "EditSoundVolumesRadius", "7.5");
  EXPECT_FLOAT_EQ(Sphere->VolumeRadius(), 7.5f);
  Type(&W, "EditSoundVolumesMinDistance", "2,5");
  EXPECT_FLOAT_EQ(Sphere->MinDistance(), 1.0f) << "\",\" is no decimal point";
  // 0 lies below what the spin edit accepts, so it is not taken as a value and the loop count
  // remains 1.
  Type(&W, "EditSoundVolumesNbLoops", "0");
  EXPECT_EQ(Sphere->NbLoops(), 1) << "the spin edit keeps its range";
  Type(&W, "EditSoundVolumesPriority", "");
  EXPECT_EQ(Sphere->Priority(), 0);
  W.findChild<QCheckBox*>("CheckBoxMute")->setChecked(true);
  EXPECT_TRUE(Sphere->Mute());
  Type(&W, "EditSoundVolumesVolumeName", "Old well");
  EXPECT_EQ(W.ListBoxSoundVolumes->item(0)->text(), "Old well");

  // The area pick: corners hitting (0, 5, 0) and (10, 5, 0).
  W.ApplyArea(TXAreaPickRect{{0, 5, 0}, {10, 5, 0}});
  // The sphere is centred midway between the two corners, at (5, 5, 0), and its radius is half
  // their distance: 10 / 2 = 5.
  EXPECT_FLOAT_EQ(Sphere->Position()->X(), 5);
  EXPECT_FLOAT_EQ(Sphere->Position()->Y(), 5);
  EXPECT_FLOAT_EQ(Sphere->Position()->Z(), 0);
  EXPECT_FLOAT_EQ(Sphere->VolumeRadius(), 5);
  EXPECT_EQ(Text(&W, "EditSoundVolumesPosition"), "5.000, 5.000, 0.000");
  EXPECT_EQ(Text(&W, "EditSoundVolumesRadius"), "5.000");

  // A rectangle dragged over the view reaches the sphere through the edit manager.
  TXProject& P = *Form->Project();
  W.Project = &P;
  W.findChild<QPushButton*>("SpeedButtonGetAreaFromTerrain")->click();
  TXEditManager* Edit = P.EditManager();
  ASSERT_TRUE(Edit->AreaPickRunning());
  P.Viewer()->Render(nullptr);
  // The drag runs from a quarter to three quarters of the view in both directions. The expected
  // sphere is worked out before the drag, from the terrain points under those two pixels.
  const Integer X1 = P.Viewer()->Width() / 4, Y1 = P.Viewer()->Height() / 4;
  const Integer X2 = P.Viewer()->Width() * 3 / 4, Y2 = P.Viewer()->Height() * 3 / 4;
  const TXAreaPickSphere Expected = XAreaPickSphere({P.ScreenToTerrainPoint(X1, Y1), P.ScreenToTerrainPoint(X2, Y2)});
  DragOverTheView(P, X1, Y1, X2, Y2);
  EXPECT_FALSE(Edit->AreaPickRunning());
  // These two guard the comparison after them: a radius near 0 or near the 5 set above would let
  // it pass without the drag having done anything.
  EXPECT_GT(Expected.Radius, 0.1);
  EXPECT_GT(std::abs(Expected.Radius - 5), 0.1) << "not what the sphere had before";
  EXPECT_NEAR(Sphere->VolumeRadius(), Expected.Radius, 1e-3);
  EXPECT_NEAR(Sphere->Position()->X(), Expected.Centre.X, 1e-3);
  EXPECT_NEAR(Sphere->Position()->Z(), Expected.Centre.Z, 1e-3);
}

TEST_F(TSoundWindowsTest, AddWithCancelChangesNothingAndWithOkShowsTheNewSphere)
{
  TXSoundVolumes* Volumes = Form->Project()->Map()->SoundVolumes();
  Volumes->SetSoundLibrary(&Library);
  TFormSoundVolumes& W = *GetFormSoundVolumes();
  W.SetSoundVolumes(Volumes);
  const Integer Before = Volumes->GetSoundVolumeCount();
  Dialogs->QueueInput(false);
  W.findChild<QPushButton*>("ButtonSoundVolumeAdd")->click();
  EXPECT_EQ(Volumes->GetSoundVolumeCount(), Before);
  Dialogs->QueueInput(true, u"Sphere1");
  W.findChild<QPushButton*>("ButtonSoundVolumeAdd")->click();
  ASSERT_EQ(Volumes->GetSoundVolumeCount(), Before + 1);
  EXPECT_EQ(W.SelectedVolume(), Volumes->GetSoundVolume(Before));
  EXPECT_EQ(W.SelectedVolume()->SoundVolumeName(), "Sphere1");
  EXPECT_TRUE(W.findChild<QWidget*>("EditSoundVolumesMaxDistance")->isEnabled());
  EXPECT_EQ(Text(&W, "EditSoundVolumesVolumeName"), "Sphere1");

  // Removing leaves no row selected and the details disabled; a new map empties the list.
  W.findChild<QPushButton*>("ButtonSoundVolumeRemove")->click();
  EXPECT_EQ(Volumes->GetSoundVolumeCount(), Before);
  EXPECT_EQ(W.SelectedVolume(), nullptr);
  EXPECT_FALSE(W.findChild<QWidget*>("EditSoundVolumesMaxDistance")->isEnabled());
  // Added behind the window's back and shown by binding again, so that the list has a row to lose
  // when the map is replaced.
  Volumes->AddSoundVolume();
  W.SetSoundVolumes(Volumes);
  Form->NotifyMapReplaced();
  EXPECT_EQ(W.ListBoxSoundVolumes->count(), 0);
}

TEST_F(TSoundWindowsTest, ASphereIsHeardNearTheListenerAndNotFarAway)
{
  TXSoundManager* M = UseLoopback();
  TQVRDummyCube Listener(nullptr);
  // The manager is given a pointer to this local cube, so it has to be taken back at the end of
  // the test, before the cube goes out of scope.
  M->SetListener(&Listener);
  TXSoundVolumes* Volumes = Form->Project()->Map()->SoundVolumes();
  Volumes->SetSoundLibrary(&Library);
  TFormSoundVolumes& W = *GetFormSoundVolumes();
  W.SetSoundVolumes(Volumes);
  Dialogs->QueueInput(true, u"Near");
  W.findChild<QPushButton*>("ButtonSoundVolumeAdd")->click();
  TXSoundVolume* Sphere = W.SelectedVolume();
  ASSERT_NE(Sphere, nullptr);
  W.ComboBoxSoundVolumesName->setCurrentText("mid");
  // The tone lasts half a second and the three measurements together take longer, so it has to
  // repeat, or the later silence could simply mean that it had ended.
  Type(&W, "EditSoundVolumesNbLoops", "9999");
  // Gives a sphere of radius 3 around (0, 0, 0). The listener is moved later to (500, 0, 500),
  // about 707 from that centre.
  W.ApplyArea(TXAreaPickRect{{-3, 0, 0}, {3, 0, 0}});
  W.findChild<QCheckBox*>("CheckBoxVolumePlaying")->setChecked(true);
  ASSERT_TRUE(Sphere->Playing());
  EXPECT_GT(LoopbackPeak(M), 0.02f) << "inside its sphere";
  Listener.Position()->SetPoint(500, 0, 500);
  // This measurement is thrown away: it gives the manager a fifth of a second to act on the move,
  // so what was still sounding is not counted in the next one.
  LoopbackPeak(M);
  EXPECT_LT(LoopbackPeak(M), 1e-4f) << "far beyond its distance";
  W.findChild<QCheckBox*>("CheckBoxVolumePlaying")->setChecked(false);
  M->SetListener(nullptr);
}

TEST_F(TSoundWindowsTest, OpeningTheProjectsListGivesTheMapItsLibrariesAgain)
{
  std::filesystem::copy_file(Folder.Program() / "data" / "sound" / "ambient.cfg", Temp("mine.snd"));
  // The list names its one library Ambient, and the map finds its libraries by name. Opening the
  // list thus gives the ambient sound a library again, and leaves the sound volumes with none.
  TProjectFolder::Write(Folder.Program() / "mine.slc",
                        "section.begin\n NameLibrary = Ambient\n FileNameLibrary = .\\mine.snd\nsection.end\n");
  TXSoundLibraryCollection* Project = Form->Project()->Resource()->SoundLibraryCollection();
  TFormSoundCollection& W = *GetFormSoundCollection();
  W.SetClassSoundCollection(Project);
  Dialogs->QueueFileName(true, EngineName("mine.slc"));
  W.findChild<QAction*>("MenuOpen")->trigger();
  ASSERT_EQ(Project->Count(), 1);
  EXPECT_EQ(Rows(W.ListBoxSoundCollection), QStringList({"Ambient"}));
  EXPECT_EQ(Form->Project()->Map()->AmbientSound()->SoundLibrary(), Project->GetLibrary(0)->SoundLibrary());
  EXPECT_EQ(Form->Project()->Map()->SoundVolumes()->SoundLibrary(), nullptr) << "no library is named Volumes now";
  Select(W.ListBoxSoundCollection, 0);
  W.findChild<QPushButton*>("ButtonSoundLibraryRemove")->click();
  EXPECT_EQ(Form->Project()->Map()->AmbientSound()->SoundLibrary(), nullptr);
}

// ---- the ambient sound window

TEST_F(TSoundWindowsTest, ANewThreadLoopsWithItsRangeOffAndTakesWhatIsTyped)
{
  TXAmbientThreadCollection Threads;
  Threads.SetSoundLibrary(&Library);
  TFormAmbientSound& W = *GetFormAmbientSound();
  W.SetClassAmbientSound(&Threads);
  EXPECT_EQ(Rows(W.ListBoxSoundLibrarySamples), QStringList({"low", "mid", "high"}));
  EXPECT_FALSE(W.EditThreadName->isEnabled());
  W.findChild<QPushButton*>("ButtonAddThread")->click();
  ASSERT_EQ(Threads.GetThreadCount(), 1);
  TXAmbientThreadItem* T = Threads.GetThread(0);
  EXPECT_EQ(W.SelectedThread(), T);
  EXPECT_EQ(W.EditThreadName->text(), "<noname>");
  EXPECT_TRUE(W.findChild<QCheckBox*>("CheckBoxThreadLoop")->isChecked());
  EXPECT_FALSE(W.findChild<QCheckBox*>("CheckBoxUseRange")->isChecked());
  EXPECT_EQ(W.EditLowRange->text(), "-100.0000");
  EXPECT_EQ(W.EditHighRange->text(), "100.0000");
  EXPECT_EQ(T->Sounds()->Count(), 0);
  EXPECT_FALSE(W.EditThreadSoundDelay->isEnabled()) << "no sound, no sound controls";

  W.EditLowRange->setText("");
  EXPECT_FLOAT_EQ(T->RangeLow(), -100.0f);
  W.EditHighRange->setText("");
  EXPECT_FLOAT_EQ(T->RangeHigh(), 100.0f);
  W.EditHighRange->setText("12.5");
  EXPECT_FLOAT_EQ(T->RangeHigh(), 12.5f);
  W.EditHighRange->setText("12,5");
  EXPECT_FLOAT_EQ(T->RangeHigh(), 100.0f) << "only typing turns a comma into the decimal point";
  // Typed "," shows as the decimal point.
  W.EditLowRange->clear();
  // Key events go through the edit's key handling, which puts a point for the comma. setText above
  // bypasses it, so "12,5" was no number and gave the default.
  QTest::keyClicks(W.EditLowRange, "-3,5");
  EXPECT_EQ(W.EditLowRange->text(), "-3.5");
  EXPECT_FLOAT_EQ(T->RangeLow(), -3.5f);

  // Enter renames and is swallowed: no button hears it, the edit keeps the text.
  W.show();
  W.EditThreadName->setFocus();
  W.EditThreadName->setText("  Forest ");
  // The edit keeps its blanks while the thread gets the trimmed name. A dialog can pass Enter on
  // to its default button, and the thread count of 1 shows that Add was not pressed that way.
  QTest::keyClick(W.EditThreadName, Qt::Key_Return);
  EXPECT_EQ(T->ThreadName(), "Forest");
  EXPECT_EQ(W.ListBoxAmbientThreads->item(0)->text(), "Forest");
  EXPECT_EQ(Threads.GetThreadCount(), 1);
  EXPECT_EQ(W.EditThreadName->text(), "  Forest ");
}

TEST_F(TSoundWindowsTest, TheSoundBarsWriteEverySelectedSound)
{
  TXAmbientThreadCollection Threads;
  Threads.SetSoundLibrary(&Library);
  TFormAmbientSound& W = *GetFormAmbientSound();
  W.SetClassAmbientSound(&Threads);
  W.findChild<QPushButton*>("ButtonAddThread")->click();
  TXAmbientThreadItem* T = Threads.GetThread(0);
  for (int Row : {0, 1, 2}) {
    W.ListBoxSoundLibrarySamples->setCurrentRow(Row);
    W.findChild<QPushButton*>("ButtonSoundAdd")->click();
  }
  ASSERT_EQ(T->Sounds()->Count(), 3);
  EXPECT_EQ(Rows(W.ListBoxThreadSounds), QStringList({"low", "mid", "high"}));
  EXPECT_EQ(W.ListBoxThreadSounds->currentRow(), 2) << "the new sound is selected";
  EXPECT_TRUE(W.EditThreadSoundVolume->isEnabled());
  W.ListBoxThreadSounds->selectAll();
  // With all three rows selected, one move of the bar writes 80 / 100 = 0.8 to each sound, and not
  // only to the row that has the focus.
  W.EditThreadSoundVolume->setValue(80);
  for (Integer I = 0; I < 3; ++I)
    EXPECT_FLOAT_EQ(T->Sounds()->GetSoundItem(I)->Volume(), 0.8f) << I;
  EXPECT_EQ(W.LabelThreadSoundVolumeValue->text(), "80%");
  W.EditThreadSoundDelay->setText("");
  EXPECT_FLOAT_EQ(T->Sounds()->GetSoundItem(0)->Delay(), 0);
  W.EditThreadSoundDelay->clear();
  QTest::keyClicks(W.EditThreadSoundDelay, "1,25");
  EXPECT_FLOAT_EQ(T->Sounds()->GetSoundItem(1)->Delay(), 1.25f);

  // One row selected: only the focus row.
  W.ListBoxThreadSounds->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
  // Only row 0 is selected now. An empty frequency stores -1, and the 22050 entered after it must
  // not reach sound 1.
  W.EditThreadSoundFrequency->findChild<QLineEdit*>()->setText("");
  EXPECT_EQ(T->Sounds()->GetSoundItem(0)->Frequency(), -1);
  W.EditThreadSoundFrequency->findChild<QLineEdit*>()->setText("22050");
  EXPECT_EQ(T->Sounds()->GetSoundItem(0)->Frequency(), 22050);
  EXPECT_EQ(T->Sounds()->GetSoundItem(1)->Frequency(), -1);

  // "Select" makes the focus row's sound current.
  Select(W.ListBoxThreadSounds, 1);
  W.findChild<QPushButton*>("SpeedButtonThreadSelActiveSound")->click();
  EXPECT_EQ(T->ActiveSoundIndex(), 1);
  EXPECT_EQ(Text(&W, "StaticTextThreadActiveSound"), "mid");

  // Removing the last sound selects the new last one; removing the only one clears the controls.
  Select(W.ListBoxThreadSounds, 2);
  W.findChild<QPushButton*>("ButtonSoundRemove")->click();
  EXPECT_EQ(Rows(W.ListBoxThreadSounds), QStringList({"low", "mid"}));
  EXPECT_EQ(W.ListBoxThreadSounds->currentRow(), 1);
  // Two sounds are left at this point, so two clicks empty the list; the second works only because
  // the first left a row selected.
  W.findChild<QPushButton*>("ButtonSoundRemove")->click();
  W.findChild<QPushButton*>("ButtonSoundRemove")->click();
  EXPECT_EQ(T->Sounds()->Count(), 0);
  EXPECT_FALSE(W.EditThreadSoundVolume->isEnabled());
  EXPECT_EQ(W.LabelThreadSoundVolumeValue->text(), "0%");
}

TEST_F(TSoundWindowsTest, ExportThenImportRoundTripsAndANonTreeLeavesTheThreads)
{
  TXAmbientThreadCollection Threads;
  Threads.SetSoundLibrary(&Library);
  TXAmbientThreadItem* Day = Threads.AddThread("Day");
  Day->Sounds()->AddSound("low")->SetDelay(0.5f);
  Day->Sounds()->AddSound("high")->SetVolume(0.3f);
  Day->SetRangeLow(-20);
  Threads.AddThread("Night")->SetLoops(false);
  TFormAmbientSound& W = *GetFormAmbientSound();
  W.SetClassAmbientSound(&Threads);
  Dialogs->QueueFileName(true, EngineName("threads.cfg"));
  W.findChild<QPushButton*>("ButtonExprort")->click();
  ASSERT_TRUE(std::filesystem::exists(Temp("threads.cfg")));

  TXAmbientThreadCollection Other;
  Other.SetSoundLibrary(&Library);
  // A thread that is not in the file. Two threads after the import, and not three, show that the
  // file replaces what was there.
  Other.AddThread("Lone");
  W.SetClassAmbientSound(&Other);
  Dialogs->QueueFileName(true, EngineName("threads.cfg"));
  W.findChild<QPushButton*>("ButtonImport")->click();
  ASSERT_EQ(Other.GetThreadCount(), 2);
  EXPECT_EQ(Rows(W.ListBoxAmbientThreads), QStringList({"Day", "Night"}));
  TXAmbientThreadItem* Back = Other.GetThread(0);
  ASSERT_EQ(Back->Sounds()->Count(), 2);
  EXPECT_FLOAT_EQ(Back->Sounds()->GetSoundItem(0)->Delay(), 0.5f);
  EXPECT_FLOAT_EQ(Back->Sounds()->GetSoundItem(1)->Volume(), 0.3f);
  EXPECT_FLOAT_EQ(Back->RangeLow(), -20);
  EXPECT_FALSE(Other.GetThread(1)->Loops());

  // Noise must be turned down without losing the threads already imported, so both the count and
  // the rows are compared again.
  WriteBytes(Temp("noise.cfg"), 500, 3);
  Dialogs->QueueFileName(true, EngineName("noise.cfg"));
  W.findChild<QPushButton*>("ButtonImport")->click();
  EXPECT_EQ(Other.GetThreadCount(), 2);
  EXPECT_TRUE(Messages().empty()) << "the window shows no messages";
  EXPECT_EQ(Rows(W.ListBoxAmbientThreads), QStringList({"Day", "Night"}));
}

TEST_F(TSoundWindowsTest, AThreadWhoseSoundLiesOutsideTheProgramFolderIsRefused)
{
  // Two steps up from the program folder lead out of it. The refusal is expected as one message
  // naming the file, with the box unchecked again and the sample not loaded.
  Library.GetSample(0)->SetPath("..\\..\\outside.wav");
  TXAmbientThreadCollection Threads;
  Threads.SetSoundLibrary(&Library);
  Threads.AddThread("Far")->Sounds()->AddSound("low");
  TFormAmbientSound& W = *GetFormAmbientSound();
  W.SetClassAmbientSound(&Threads);
  W.findChild<QCheckBox*>("CheckBoxThreadPlaying")->setChecked(true);
  EXPECT_FALSE(Threads.GetThread(0)->Playing());
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_NE(Messages().back().find("outside.wav"), String::npos) << Messages().back();
  EXPECT_FALSE(W.findChild<QCheckBox*>("CheckBoxThreadPlaying")->isChecked());
  EXPECT_FALSE(Library.GetSample(0)->Loaded());

  // A sound inside plays.
  Library.GetSample(0)->SetPath(".\\low.wav");
  W.findChild<QCheckBox*>("CheckBoxThreadPlaying")->setChecked(true);
  EXPECT_TRUE(Threads.GetThread(0)->Playing());
  EXPECT_EQ(Messages().size(), 1u);
}

// ---- the sound manager window

TEST_F(TSoundWindowsTest, ManagerFieldsWriteTheirDefaultsAndAMovedBarStoresItsPosition)
{
  TXSoundManager* M = Form->Project()->SoundManager();
  TQVRSoundManager* Active = M->GetActiveManager();
  ASSERT_NE(Active, nullptr);
  // 0.333 puts the bar at 33, which is a move, so 33 / 100 is stored over it. Bound again with
  // 0.334 the bar is at 33 already, raises no signal, and the finer value survives.
  Active->SetSFXVolume(0.333f);
  TFormSoundManager& W = *GetFormSoundManager();
  W.SetClassSoundManager(M);
  EXPECT_EQ(W.GroupBars[0]->value(), 33);
  EXPECT_FLOAT_EQ(Active->GetSFXVolume(), 0.33f) << "the bar moved: its position is stored";
  Active->SetSFXVolume(0.334f);
  W.SetClassSoundManager(M);
  EXPECT_FLOAT_EQ(Active->GetSFXVolume(), 0.334f) << "a bar that does not move writes nothing";
  EXPECT_EQ(W.ComboBoxSoundManagerInterface->currentText(), "smiMOD");
  EXPECT_EQ(W.ComboBoxEnvironment->count(), 26);
  EXPECT_EQ(W.ComboBoxEnvironment->itemText(25), "sePsychotic");
  struct TCase
  {
    const char* Control;
    const char* Typed;
    double Stored;
    double (*Get)(const TXSoundManager&);
  };
  // Empty fields store the defaults: 44100 for the output frequency, 32 channels and an update
  // frequency of 10. "0,5" is no number in this window, so the roll-off goes back to 1.
  const TCase Cases[] = {
    {"EditOutputFrequency", "", 44100, [](const TXSoundManager& A) -> double { return A.GetOutputFrequency(); }},
    {"EditMaxChannels", "", 32, [](const TXSoundManager& A) -> double { return A.GetMaxChannels(); }},
    {"EditUpdateFrequency", "", 10.0, [](const TXSoundManager& A) -> double { return A.GetUpdateFrequency(); }},
    {"EditDopplerFactor", "0.5", 0.5, [](const TXSoundManager& A) -> double { return A.GetDopplerFactor(); }},
    {"EditRollOffFactor", "0,5", 1.0, [](const TXSoundManager& A) -> double { return A.GetRollOffFactor(); }},
  };
  for (const TCase& C : Cases) {
    Type(&W, C.Control, C.Typed);
    EXPECT_DOUBLE_EQ(C.Get(*M), C.Stored) << C.Control;
  }
  W.ComboBoxEnvironment->setCurrentIndex(seCave);
  EXPECT_EQ(M->GetEnvironment(), seCave);

  // Off, then on again through an interface row.
  W.CheckBoxActive->setChecked(false);
  EXPECT_FALSE(M->GetActive());
  // Turning the output off takes the active manager away, so the pointer fetched at the start of
  // the test is not used past here.
  EXPECT_EQ(M->GetActiveManager(), nullptr);
  W.ComboBoxSoundManagerInterface->setCurrentIndex(smiOPENAL);
  EXPECT_TRUE(M->GetActive());
}

TEST_F(TSoundWindowsTest, MusicAtZeroSilencesOnlyTheMusicGroup)
{
  TXSoundManager* M = UseLoopback();
  Library.GetSample(0)->SetVolumeGroup(svgMusic);
  Library.GetSample(1)->SetVolumeGroup(svgSFX);
  TQVRDummyCube Listener(nullptr);
  M->SetListener(&Listener);
  TFormSoundManager& W = *GetFormSoundManager();
  W.SetClassSoundManager(M);
  // Bar 1 is the music group and bar 0 the effects. Of the two samples played below only "low" is
  // music, so "mid" has to stay audible.
  W.GroupBars[1]->setValue(0);
  TQVRSoundManager* Active = M->GetActiveManager();
  EXPECT_FLOAT_EQ(Active->GetMusicVolume(), 0);
  EXPECT_FLOAT_EQ(Active->GetSFXVolume(), 1);
  EXPECT_FLOAT_EQ(Active->GetAmbientVolume(), 1);

  // One sample at a time at the listener.
  const auto Level = [&](const char* AName) {
    TXSoundPreview Preview;
    EXPECT_TRUE(Preview.Play(&Library, AName)) << AName;
    return LoopbackPeak(M);
  };
  EXPECT_LT(Level("low"), 1e-4f) << "the music is silent";
  // The audible sample is the control for the silent one: it shows that the loopback really
  // renders, so the silence above comes from the music volume.
  EXPECT_GT(Level("mid"), 0.05f) << "the effects are heard";
  M->SetListener(nullptr);
}

// ---- the editor's --window runs

namespace {

// With these settings Qt draws into memory and EGL needs no display, so the editor runs on a
// machine without a screen.
const std::vector<std::string> SoundOffscreen = {"QT_QPA_PLATFORM=offscreen", "EGL_PLATFORM=surfaceless"};

}  // namespace

TEST(SoundWindowsProgram, TheToolAddsASphereSetsItsVolumeAndListsALibrary)
{
  TEditorProgram Editor;
  const std::string Shot = (Editor.Temp() / "volumes.png").string();
  // The switches are given in the order of use: the click adds the sphere under the answered name,
  // and the volume set after it belongs to that new sphere. The printed lines have the form
  // name=text, with the rows of a list joined by |.
  const TEditorRun Volumes =
    Editor.Run({"--window", "TFormSoundVolumes", "--answer", "Sphere1", "--click", "ButtonSoundVolumeAdd", "--set",
                "EditSoundVolumesVolume=35", "--print", "LabelSoundVolumesVolumeValue", "--print", "ListBoxSoundVolumes",
                "--shot", Shot},
               SoundOffscreen, "editor", TEditorProgram::Bin());
  ASSERT_EQ(Volumes.Status, 0) << Volumes.Err;
  EXPECT_NE(Volumes.Out.find("LabelSoundVolumesVolumeValue=35%"), std::string::npos) << Volumes.Out;
  EXPECT_NE(Volumes.Out.find("ListBoxSoundVolumes=Sphere1"), std::string::npos) << Volumes.Out;
  // A blank window has hardly any colours, so more than eight show that the controls were really
  // drawn.
  EXPECT_GT(PictureColours(Shot), 8u);

  const std::string Library = (Editor.Temp() / "library.png").string();
  const TEditorRun Samples = Editor.Run({"--window", "TFormSoundLibrary", "--open", "data/sound/ambient.cfg", "--print",
                                         "ListBoxSoundLibrary", "--shot", Library},
                                        SoundOffscreen, "editor", TEditorProgram::Bin());
  ASSERT_EQ(Samples.Status, 0) << Samples.Err;
  EXPECT_NE(Samples.Out.find("ListBoxSoundLibrary=wind|birds|night"), std::string::npos) << Samples.Out;
  EXPECT_GT(PictureColours(Library), 8u);
}

TEST(SoundWindowsProgram, HostileFilesChangeNothingAndEndTheRunQuietly)
{
  TEditorProgram Editor;
  const TEditorBinFolder Files("sound-hostile");
  const std::string Bytes = (Files.Path() / "noise.bin").string();
  WriteBytes(Bytes, 800, 11);
  // Written relative to the same Bin folder that is passed to the run, so that --open finds the
  // file from there.
  const std::string Relative = std::filesystem::relative(Bytes, TEditorProgram::Bin()).string();
  struct TCase
  {
    const char* Window;
    const char* List;
  };
  const TCase Cases[] = {
    {"TFormSoundCollection", "ListBoxSoundCollection"},
    {"TFormSoundLibrary", "ListBoxSoundLibrary"},
    {"TFormAmbientSound", "ListBoxAmbientThreads"},
  };
  // The sound windows say nothing of a file that does not read and keep what they showed.
  for (const TCase& C : Cases) {
    const TEditorRun Run = Editor.Run({"--window", C.Window, "--open", Relative, "--print", C.List}, SoundOffscreen, "editor",
                                      TEditorProgram::Bin());
    EXPECT_EQ(Run.Status, 0) << C.Window << ": " << Run.Err;
    EXPECT_EQ(Run.Out.find("message:"), std::string::npos) << C.Window << ": " << Run.Out;
    // The printed list shows that the run went on past the failed file to its next switch, and did
    // not merely stop without a word.
    EXPECT_NE(Run.Out.find(std::string(C.List) + "="), std::string::npos) << C.Window << ": " << Run.Out;
  }
}

TEST(SoundWindowsProgram, TheSampleMapsSpheresAndThreadsOpenInTheirWindows)
{
  TEditorProgram Editor;
  const TEditorBinFolder Files("sound-samples");
  const std::string Map = (Files.Path() / "sounds.map").string(), Threads = (Files.Path() / "threads.cfg").string();
  // The map tool writes the map and the thread file that the two editor runs below read, so its
  // failure ends the test at once.
  const TEditorRun Made = Editor.Run({"sample-sounds", Map, Threads}, {}, "map-tool", TEditorProgram::Bin());
  ASSERT_EQ(Made.Status, 0) << Made.Err;
  // The list is printed before a row is selected and the sample box after it, since the box shows
  // the sound of the selected sphere.
  const TEditorRun Spheres = Editor.Run({"--window", "TFormSoundVolumes", "--map", Map, "--print", "ListBoxSoundVolumes",
                                         "--select", "ListBoxSoundVolumes=Forge", "--print", "ComboBoxSoundVolumesName"},
                                        SoundOffscreen, "editor", TEditorProgram::Bin());
  ASSERT_EQ(Spheres.Status, 0) << Spheres.Err;
  EXPECT_NE(Spheres.Out.find("ListBoxSoundVolumes=Brook|Forge"), std::string::npos) << Spheres.Out;
  EXPECT_NE(Spheres.Out.find("ComboBoxSoundVolumesName=forge"), std::string::npos) << Spheres.Out;
  // The export, imported over a new map's empty threads.
  const std::string Relative = std::filesystem::relative(Threads, TEditorProgram::Bin()).string();
  const TEditorRun Imported = Editor.Run({"--window", "TFormAmbientSound", "--open", Relative, "--print", "ListBoxAmbientThreads",
                                          "--select", "ListBoxAmbientThreads=Dusk", "--print", "ListBoxThreadSounds"},
                                         SoundOffscreen, "editor", TEditorProgram::Bin());
  ASSERT_EQ(Imported.Status, 0) << Imported.Err;
  EXPECT_NE(Imported.Out.find("ListBoxAmbientThreads=Day|Dusk"), std::string::npos) << Imported.Out;
  EXPECT_NE(Imported.Out.find("ListBoxThreadSounds=night|wind"), std::string::npos) << Imported.Out;
}

TEST_F(TSoundWindowsTest, TheSoundWindowsKeepTheirSize)
{
  TXAmbientThreadCollection Threads;
  Threads.SetSoundLibrary(&Library);
  GetFormAmbientSound()->SetClassAmbientSound(&Threads);
  for (QWidget* W : std::initializer_list<QWidget*>{GetFormSoundLibrary(), GetFormSoundCollection(), GetFormSoundVolumes(),
                                                    GetFormAmbientSound(), GetFormSoundManager()}) {
    // Puts the window's name into each failure message, which the size check alone would not show.
    SCOPED_TRACE(W->objectName().toStdString());
    W->show();
    // Lets the pending show and layout events run, so the limits are read as they stand for a
    // shown window. Equal minimum and maximum sizes mean that the window cannot be resized.
    QCoreApplication::processEvents();
    EXPECT_EQ(W->minimumSize(), W->maximumSize());
    W->hide();
  }
  // The collection is a local, so the form, which lives longer, lets go of it before it is
  // destroyed.
  GetFormAmbientSound()->SetClassAmbientSound(nullptr);
}
