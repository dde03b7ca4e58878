/*
 * Checks sound libraries, which are lists of samples with default playing settings, and the
 * collection that names them and loads each from a file of its own. The tests write small section
 * files into a temporary folder, load them, and compare the result with expected values or with a
 * second save. Others cover failed loads, an emitter that finds its library again after streaming,
 * and the sample project's real sound files, each of which must decode.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "game/environment/sound_library.h"
#include "platform/paths.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/fmod/sound_decoder.h"
#include "qvrbase/scene/dummy_cube.h"
#include "qvrbase/sound/sound_manager.h"
#include "rtl/filer.h"
#include "rtl/streams.h"
#include "test_support.h"

namespace {

// Creates the parent folder if needed and writes in binary mode, so line ends reach the file
// unchanged. The temporary stream closes before the function returns, so the file can be loaded at
// once.
void SoundLibWrite(const std::filesystem::path& APath, const std::string& AText)
{
  std::filesystem::create_directories(APath.parent_path());
  std::ofstream(APath, std::ios::binary) << AText;
}

std::string SoundLibRead(const std::filesystem::path& APath)
{
  std::ifstream F(APath, std::ios::binary);
  std::stringstream S;
  S << F.rdbuf();
  return S.str();
}

// ABody must be empty or end in a line break, or section.end would run on from its last line. An
// empty body gives a section without keys.
std::string SoundLibSection(const std::string& ABody) { return "section.begin\n" + ABody + "section.end\n"; }

}  // namespace

TEST(TXSoundLibrary, WritesEveryKeyAndReadsBackWhatItWrote)
{
  TTempFolder Folder;
  TXSoundLibrary Library(nullptr);
  // These values differ from the defaults where the next test shows them, such as a maximum
  // distance of 50 against 100 or a volume of 0.75 against 1. A key that was written but not read
  // back would then change the second save.
  TQVRSoundSample* A = Library.Samples()->AddSample();
  A->SetName("Wind");
  A->SetPath(".\\data\\sound\\wind.ogg");
  A->SetDefSoundGroup(2);
  A->SetDefPriority(3);
  A->SetDefVolume(0.75f);
  A->SetDefMinDistance(2);
  A->SetDefMaxDistance(50);
  A->SetDefInsideConeAngle(90);
  A->SetDefOutsideConeAngle(180);
  A->SetDefConeOutsideVolume(0.25f);
  A->SetDefNbLoops(2);
  A->SetDefFrequency(22050);
  A->SetDefRandomOffset(40);
  A->SetDefKillSndOutOfRad(true);
  A->SetVolumeGroup(svgAmbient);
  // This sample has only a name, so it also shows that the first sample's settings do not leak
  // into the next section.
  Library.Samples()->AddSample()->SetName("Second");
  const auto First = Folder.Path() / "first.cfg";
  const auto Second = Folder.Path() / "second.cfg";
  ASSERT_TRUE(Library.SaveToFile(First.string()));

  TXSoundLibrary Read(nullptr);
  ASSERT_TRUE(Read.LoadFromFile(First.string()));
  ASSERT_EQ(Read.GetSampleCount(), 2);
  EXPECT_EQ(Read.GetSample(0)->VolumeGroup(), svgAmbient);
  EXPECT_FLOAT_EQ(Read.GetSample(0)->DefConeOutsideVolume(), 0.25f);
  EXPECT_TRUE(Read.GetSample(0)->DefKillSndOutOfRad());
  // Two samples have indices 0 and 1; an index past the end gives null instead of failing.
  EXPECT_EQ(Read.GetSample(2), nullptr);
  ASSERT_TRUE(Read.SaveToFile(Second.string()));
  // Comparing the two files byte by byte also covers the written keys that have no check of their
  // own here.
  EXPECT_EQ(SoundLibRead(First), SoundLibRead(Second));
  const std::string Text = SoundLibRead(First);
  EXPECT_LT(Text.find("Name = Wind"), Text.find("Path = "));
  EXPECT_LT(Text.find("DefKillSndOutOfRad = True"), Text.find("VolumeGroup = svgAmbient"));
}

TEST(TXSoundLibrary, MissingKeysKeepTheDefaultsAndValuesAreMended)
{
  TTempFolder Folder;
  const auto File = Folder.Path() / "lib.cfg";
  // The second section's svgmusic matches svgMusic without regard to case, and its offset of 150
  // is cut to 100. The third section's Music lacks the prefix and falls back to svgSFX, and its
  // offset of -5 is raised to 0.
  SoundLibWrite(File, SoundLibSection("   Path = boom.wav\n") +
                          SoundLibSection("   Name = m\n   VolumeGroup = svgmusic\n   DefRandomOffset = 150\n") +
                          SoundLibSection("   Name = n\n   VolumeGroup = Music\n   DefRandomOffset = -5\n"));
  TXSoundLibrary Library(nullptr);
  // Loading replaces the list: the count below is 3, not 4, and "old" is gone.
  Library.Samples()->AddSample()->SetName("old");
  ASSERT_TRUE(Library.LoadFromFile(File.string()));
  ASSERT_EQ(Library.GetSampleCount(), 3);
  const TQVRSoundSample* OnlyPath = Library.GetSample(0);
  EXPECT_EQ(OnlyPath->Name(), "");
  EXPECT_EQ(OnlyPath->Path(), "boom.wav");
  EXPECT_FLOAT_EQ(OnlyPath->DefMaxDistance(), 100);
  EXPECT_FLOAT_EQ(OnlyPath->DefVolume(), 1);
  EXPECT_EQ(OnlyPath->DefNbLoops(), 1);
  EXPECT_EQ(Library.Samples()->FindSampleByName(""), OnlyPath) << "found only by an empty name";
  EXPECT_EQ(Library.GetSample(1)->VolumeGroup(), svgMusic);
  EXPECT_EQ(Library.GetSample(1)->DefRandomOffset(), 100);
  EXPECT_EQ(Library.GetSample(2)->VolumeGroup(), svgSFX);
  EXPECT_EQ(Library.GetSample(2)->DefRandomOffset(), 0);
}

TEST(TXSoundLibrary, AMissingOrBrokenFileChangesNothing)
{
  TTempFolder Folder;
  const auto Broken = Folder.Path() / "broken.cfg";
  // Neither the section nor the struct is closed, so the file exists but cannot be parsed.
  SoundLibWrite(Broken, "section.begin\n   a : struct.begin\n");
  std::vector<String> Lines;
  // The sink writes into the local Lines, so it must be taken out before Lines goes out of scope.
  // The load results are therefore kept in variables and checked only after the old sink is back,
  // because a failing ASSERT would leave the function early.
  const TDebugLogSink Old = SetDebugLogSink([&](TDebugLogKind, const String& AText) { Lines.push_back(AText); });
  TXSoundLibrary Library(nullptr);
  Library.Samples()->AddSample()->SetName("kept");
  TXSoundLibraryCollection List;
  List.AddLibrary();
  const bool ReadMissing = Library.LoadFromFile((Folder.Path() / "none.cfg").string());
  const bool ReadBroken = Library.LoadFromFile(Broken.string());
  const bool ListBroken = List.LoadFromFile(Broken.string());
  SetDebugLogSink(Old);
  EXPECT_FALSE(ReadMissing);
  EXPECT_FALSE(ReadBroken);
  EXPECT_FALSE(ListBroken);
  ASSERT_EQ(Library.GetSampleCount(), 1);
  EXPECT_EQ(Library.GetSample(0)->Name(), "kept");
  EXPECT_EQ(List.Count(), 1);
  // The file name and the reason must stand in the same log line, so that the message can be
  // traced to its file.
  EXPECT_TRUE(std::any_of(Lines.begin(), Lines.end(), [&](const String& L) {
    return L.find(Broken.string()) != String::npos && L.find("not a property-tree file") != String::npos;
  }));
}

TEST(TXSoundLibraryCollection, NamesLibrariesLoadsTheirFilesAndFindsThemWithoutRegardToCase)
{
  TTempFolder Folder;
  const auto Ambient = Folder.Path() / "ambient.cfg";
  SoundLibWrite(Ambient, SoundLibSection("   Name = Wind\n   Path = wind.ogg\n"));
  const auto List = Folder.Path() / "libs.cfg";
  // The two empty sections get names made from their positions, SoundLibrary0 and SoundLibrary1.
  // The last one names a file that does not exist; its library stays in the list, only without
  // samples.
  SoundLibWrite(List, SoundLibSection("") + SoundLibSection("") +
                          SoundLibSection("   NameLibrary = Ambient\n   FileNameLibrary = " + Ambient.string() + "\n") +
                          SoundLibSection("   NameLibrary = Gone\n   FileNameLibrary = " +
                                          (Folder.Path() / "gone.cfg").string() + "\n"));
  TXSoundLibraryCollection Libraries;
  ASSERT_TRUE(Libraries.LoadFromFile(List.string()));
  ASSERT_EQ(Libraries.Count(), 4);
  EXPECT_EQ(Libraries.GetLibrary(0)->NameLibrary(), "SoundLibrary0");
  EXPECT_EQ(Libraries.GetLibrary(1)->NameLibrary(), "SoundLibrary1");
  EXPECT_EQ(Libraries.GetLibrary(4), nullptr);
  TXSoundLibrary* Found = Libraries.FindLibraryByName("AMBIENT");
  ASSERT_EQ(Found, Libraries.GetLibrary(2)->SoundLibrary());
  EXPECT_EQ(Found->FileNameLibrary(), Ambient.string());
  ASSERT_EQ(Found->GetSampleCount(), 1);
  EXPECT_EQ(Found->GetSample(0)->Name(), "Wind");
  EXPECT_EQ(Libraries.FindLibraryByName("Gone")->GetSampleCount(), 0) << "a missing library file: empty";
  EXPECT_EQ(Libraries.FindLibraryByName("Music"), nullptr);

  const auto Saved = Folder.Path() / "saved.cfg";
  ASSERT_TRUE(Libraries.SaveToFile(Saved.string()));
  // The made-up names are saved like given ones, and the saved list still leads to the one sample
  // in ambient.cfg.
  TXSoundLibraryCollection Again;
  ASSERT_TRUE(Again.LoadFromFile(Saved.string()));
  ASSERT_EQ(Again.Count(), 4);
  EXPECT_EQ(Again.GetLibrary(1)->NameLibrary(), "SoundLibrary1");
  EXPECT_EQ(Again.FindLibraryByName("ambient")->GetSampleCount(), 1);

  // Unloading clears the request but keeps the sample itself, which is still read through Found
  // afterwards.
  Found->GetSample(0)->SetRequested(true);
  Libraries.UnloadAll();
  EXPECT_FALSE(Found->GetSample(0)->Requested());

  TXSoundLibraryItem* Copy = Again.AddLibrary();
  // Assign brings over the samples as well as the name. Again now holds two libraries called
  // Ambient, since its third item already has that name.
  Copy->Assign(Libraries.GetLibrary(2));
  EXPECT_EQ(Copy->NameLibrary(), "Ambient");
  EXPECT_EQ(Copy->SoundLibrary()->GetSampleCount(), 1);
}

// The copied emitter is never handed the collection. Reading looks the library up by its name, so
// Libraries must still be alive and hold that name at that moment.
TEST(TXSoundLibrary, AStreamedEmitterFindsItsLibraryAgainByNameLibrary)
{
  TXSoundLibraryCollection Libraries;
  TXSoundLibraryItem* Item = Libraries.AddLibrary();
  Item->SetNameLibrary("Ambient Sounds");
  Item->SoundLibrary()->Samples()->AddSample()->SetName("Wind");
  TQVRDummyCube Object(nullptr);
  TQVRBSoundEmitter* E = CreateSoundEmitter(Object.Behaviours());
  E->Source()->SetSoundLibrary(Item->SoundLibrary());
  E->Source()->SetSoundName("Wind");
  EXPECT_EQ(E->Source()->SoundLibraryName(), "Ambient Sounds");
  TMemoryStream Stream;
  {
    // The inner scope ends the writer before the stream is rewound and read.
    TWriter Writer(&Stream);
    Object.Behaviours()->WriteItems(Writer);
  }
  Stream.SetPosition(0);
  TQVRDummyCube Copy(nullptr);
  {
    TReader Reader(&Stream);
    Copy.Behaviours()->ReadItems(Reader);
  }
  auto* Read = dynamic_cast<TQVRBSoundEmitter*>(Copy.Behaviours()->GetItem(0));
  ASSERT_NE(Read, nullptr);
  // These compare pointers: the emitter must refer to the very same library and sample, not to
  // equal copies.
  EXPECT_EQ(Read->Source()->GetSoundLibrary(), Item->SoundLibrary());
  EXPECT_EQ(Read->Source()->GetSample(), Item->SoundLibrary()->GetSample(0));
}

TEST(TXSoundLibraryCollection, TheSampleProjectsLibrariesLoadAndEverySampleDecodes)
{
  // The list's path begins with a dot and is resolved against the program folder, so the folder
  // has to be set before loading.
  SetNativeProgramFolder(TERVANE_SOURCE_DIR);
  TXSoundLibraryCollection Libraries;
  ASSERT_TRUE(Libraries.LoadFromFile(".\\data\\sound\\soundlibs.cfg"));
  ASSERT_NE(Libraries.FindLibraryByName("Ambient"), nullptr);
  ASSERT_NE(Libraries.FindLibraryByName("Volumes"), nullptr);
  for (Integer L = 0; L < Libraries.Count(); ++L) {
    const TXSoundLibrary* Library = Libraries.GetLibrary(L)->SoundLibrary();
    // A missing library file loads as an empty library without failing the list, so only this
    // count would reveal a wrong file name.
    EXPECT_GT(Library->GetSampleCount(), 0) << Library->NameLibrary();
    for (Integer I = 0; I < Library->GetSampleCount(); ++I) {
      const TQVRSoundSample* S = Library->GetSample(I);
      SCOPED_TRACE(S->Path());
      if (Library->NameLibrary() == "Ambient") {
        EXPECT_EQ(S->VolumeGroup(), svgAmbient);
      }
      // Catching here turns a bad file into one failure, labelled with its path by the trace, and
      // the loop goes on to the remaining samples.
      try {
        const std::unique_ptr<TQVRSoundFile> File = LoadSoundFile(S->Path());
        // The decoder is given a view of the bytes held by File, so File must live until decoding
        // is done.
        const TSndDecodedSound D = SndDecodeImage({File->GetFileImage(), size_t(File->GetFileImageSize())}, true);
        // At a rate of 22050, for example, the sound needs more than 11025 frames.
        EXPECT_GT(D.Frames, D.Rate / 2) << "at least half a second";
      } catch (const Exception& E) {
        ADD_FAILURE() << E.Message();
      }
    }
  }
}
