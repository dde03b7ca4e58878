/*
 * Keeps lists of sound samples in property-tree files and decides when their sound data is in
 * memory. A collection file has one section per library, with its name and its own file; reading
 * it makes an item for each section, and the item's library then turns the sections of that file
 * into samples. The reading code only fills in descriptions and sets no Loaded flag. That happens
 * around a map change: UnloadAll clears the Requested flags and lets go of data not in use, and
 * LoadRequestedSamples later brings Loaded in line with the flags set since.
 */
#include "game/environment/sound_library.h"

#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/sound/sound_manager.h"
#include "rtl/strings.h"

namespace {

// The document of an existing file; false when the file is missing or does not parse (logged).
bool LoadSoundLibraryDocument(const String& AFileName, TQVRParserEx& ADocument)
{
  // Tested before parsing so that a missing file stays out of the log; only a file that exists and
  // fails to parse is reported.
  if (!FileStreamExists(AFileName))
    return false;
  if (ADocument.LoadFromFile(AFileName))
    return true;
  DebugErrorLog(AFileName + ": not a property-tree file (line " + std::to_string(ADocument.ErrorLine()) +
                "); nothing was read");
  return false;
}

bool SaveSoundLibraryDocument(const String& AFileName, TQVRParserEx& ADocument)
{
  if (ADocument.SaveToFile(AFileName))
    return true;
  DebugErrorLog(AFileName + ": the file could not be written");
  return false;
}

}  // namespace

// TXSoundLibrary

TXSoundLibrary::TXSoundLibrary(TComponent* AOwner) : TQVRSoundLibrary(AOwner) {}

const TMetaClass& TXSoundLibrary::StaticClass()
{
  using L = TXSoundLibrary;
  // Built once, on the first call, and shared from then on. Both properties have an empty string
  // as their default.
  static const TMetaClass M("TXSoundLibrary", &TQVRSoundLibrary::StaticClass(), FactoryOf<L>(),
                            {StringProperty<L>("NameLibrary", &L::NameLibrary, &L::SetNameLibrary, String()),
                             StringProperty<L>("FileNameLibrary", &L::FileNameLibrary, &L::SetFileNameLibrary, String())});
  return M;
}

void TXSoundLibrary::Assign(const TPersistent* ASource)
{
  // Takes samples from any TQVRSoundLibrary, not just from this class, and leaves NameLibrary and
  // FileNameLibrary as they were. A null or unrelated source fails the cast and goes to the
  // inherited Assign.
  if (const auto* L = dynamic_cast<const TQVRSoundLibrary*>(ASource)) {
    SetSamples(L->Samples());
    return;
  }
  TQVRSoundLibrary::Assign(ASource);
}

TQVRSoundSample* TXSoundLibrary::GetSample(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < GetSampleCount() ? Samples()->GetSample(AIndex) : nullptr;
}

Integer TXSoundLibrary::GetSampleCount() const { return Samples()->Count(); }

void TXSoundLibrary::ClearSamples() { Samples()->Clear(); }

// Each default except those of Name and VolumeGroup is the sample's present value. A missing key
// therefore gives the constructor default only on a freshly added sample; on a reused one the
// earlier value would stay.
void TXSoundLibrary::ReadSample(const TQVRParserStruct* ASection, TQVRSoundSample* ASample)
{
  TQVRSoundSample& S = *ASample;
  // A section without a name gives an empty one, so a reused sample does not keep its old name.
  S.SetName(ASection->GetValue("Name", String()));
  S.SetPath(ASection->GetValue("Path", S.Path()));
  S.SetDefSoundGroup(ASection->GetIntValue("DefSoundGroup", S.DefSoundGroup()));
  S.SetDefPriority(ASection->GetIntValue("DefPriority", S.DefPriority()));
  S.SetDefVolume(ASection->GetFloatValue("DefVolume", S.DefVolume()));
  S.SetDefMinDistance(ASection->GetFloatValue("DefMinDistance", S.DefMinDistance()));
  S.SetDefMaxDistance(ASection->GetFloatValue("DefMaxDistance", S.DefMaxDistance()));
  S.SetDefInsideConeAngle(ASection->GetFloatValue("DefInsideConeAngle", S.DefInsideConeAngle()));
  S.SetDefOutsideConeAngle(ASection->GetFloatValue("DefOutsideConeAngle", S.DefOutsideConeAngle()));
  S.SetDefConeOutsideVolume(ASection->GetFloatValue("DefConeOutsideVolume", S.DefConeOutsideVolume()));
  S.SetDefNbLoops(ASection->GetIntValue("DefNbLoops", S.DefNbLoops()));
  S.SetDefFrequency(ASection->GetIntValue("DefFrequency", S.DefFrequency()));
  S.SetDefRandomOffset(ASection->GetIntValue("DefRandomOffset", S.DefRandomOffset()));
  S.SetDefKillSndOutOfRad(ASection->GetBoolValue("DefKillSndOutOfRad", S.DefKillSndOutOfRad()));
  // Stored as a name and turned back into the enum here. The fallback is svgSFX, not the group the
  // sample already has.
  S.SetVolumeGroup(TQVRSoundVolumeGroup(EnumIndexOfName(SoundVolumeGroupNames, ASection->GetValue("VolumeGroup"), svgSFX)));
}

void TXSoundLibrary::WriteSample(const TQVRSoundSample* ASample, TQVRParserStruct* ASection)
{
  const TQVRSoundSample& S = *ASample;
  ASection->SetValue("Name", S.Name());
  ASection->SetValue("Path", S.Path());
  ASection->SetIntValue("DefSoundGroup", S.DefSoundGroup());
  ASection->SetIntValue("DefPriority", S.DefPriority());
  ASection->SetFloatValue("DefVolume", S.DefVolume());
  ASection->SetFloatValue("DefMinDistance", S.DefMinDistance());
  ASection->SetFloatValue("DefMaxDistance", S.DefMaxDistance());
  ASection->SetFloatValue("DefInsideConeAngle", S.DefInsideConeAngle());
  ASection->SetFloatValue("DefOutsideConeAngle", S.DefOutsideConeAngle());
  ASection->SetFloatValue("DefConeOutsideVolume", S.DefConeOutsideVolume());
  ASection->SetIntValue("DefNbLoops", S.DefNbLoops());
  ASection->SetIntValue("DefFrequency", S.DefFrequency());
  ASection->SetIntValue("DefRandomOffset", S.DefRandomOffset());
  ASection->SetBoolValue("DefKillSndOutOfRad", S.DefKillSndOutOfRad());
  // Indexes the name table by the enum value, so the table must stay in enum order. ReadSample
  // searches the same table, and a renamed entry would no longer match files already written.
  ASection->SetValue("VolumeGroup", SoundVolumeGroupNames[S.VolumeGroup()]);
}

bool TXSoundLibrary::LoadFromFile(const String& AFileName)
{
  TQVRParserEx Document;
  if (!LoadSoundLibraryDocument(AFileName, Document))
    return false;
  // Cleared only once the document has parsed, so a failed load keeps the old samples. A file that
  // parses but has no sections still counts as a success and leaves the library empty.
  ClearSamples();
  for (int I = 0; I < Document.Count(); ++I)
    ReadSample(Document.Section(I), Samples()->AddSample());
  return true;
}

bool TXSoundLibrary::SaveToFile(const String& AFileName) const
{
  TQVRParserEx Document;
  // Sections are written in index order, and LoadFromFile adds samples in section order, so a
  // sample keeps its index through a save and a load.
  for (Integer I = 0; I < GetSampleCount(); ++I)
    WriteSample(GetSample(I), Document.AddSection());
  return SaveSoundLibraryDocument(AFileName, Document);
}

// TXSoundLibraryItem

TXSoundLibraryItem::TXSoundLibraryItem(TCollection* ACollection)
    : TCollectionItem(ACollection), FLibrary(std::make_unique<TXSoundLibrary>(nullptr))
{
}

TXSoundLibraryItem::~TXSoundLibraryItem() = default;

const TMetaClass& TXSoundLibraryItem::StaticClass()
{
  using I = TXSoundLibraryItem;
  static const TMetaClass M(
      "TXSoundLibraryItem", &TCollectionItem::StaticClass(), FactoryOf<I>(),
      {StringProperty<I>("NameLibrary", &I::NameLibrary, &I::SetNameLibrary, String()),
       StringProperty<I>("FileNameLibrary", &I::FileNameLibrary, &I::SetFileNameLibrary, String()),
       ObjectProperty<I>("SoundLibrary", &I::SoundLibrary, &I::SetSoundLibrary)});
  return M;
}

void TXSoundLibraryItem::Assign(const TPersistent* ASource)
{
  if (const auto* Item = dynamic_cast<const TXSoundLibraryItem*>(ASource)) {
    // Copies the samples alone, which is why the name is set separately below. FileNameLibrary is
    // not taken over, so the target keeps its own file.
    FLibrary->Assign(Item->SoundLibrary());
    SetNameLibrary(Item->NameLibrary());
    return;
  }
  TCollectionItem::Assign(ASource);
}

// TXSoundLibraryCollection

TXSoundLibraryCollection::TXSoundLibraryCollection() : TCollection(&TXSoundLibraryItem::StaticClass()) {}

const TMetaClass& TXSoundLibraryCollection::StaticClass()
{
  static const TMetaClass M("TXSoundLibraryCollection", &TCollection::StaticClass(), FactoryOf<TXSoundLibraryCollection>());
  return M;
}

TXSoundLibraryItem* TXSoundLibraryCollection::GetLibrary(Integer AIndex) const
{
  // The cast relies on the constructor, which gives TXSoundLibraryItem as the collection's item
  // class. The range test comes first, so Items is not called with a bad index.
  return AIndex >= 0 && AIndex < Count() ? static_cast<TXSoundLibraryItem*>(Items(AIndex)) : nullptr;
}

TXSoundLibraryItem* TXSoundLibraryCollection::AddLibrary()
{
  auto* Item = static_cast<TXSoundLibraryItem*>(Add());
  // The index is known only after Add, so the name is set afterwards: with two libraries present
  // the new one becomes "SoundLibrary2". Nothing checks that the name is unique, and
  // FindLibraryByName returns the first match.
  Item->SetNameLibrary("SoundLibrary" + std::to_string(Item->Index()));
  return Item;
}

TXSoundLibrary* TXSoundLibraryCollection::FindLibraryByName(const String& AName) const
{
  for (Integer I = 0; I < Count(); ++I)
    if (SameText(GetLibrary(I)->NameLibrary(), AName))
      return GetLibrary(I)->SoundLibrary();
  return nullptr;
}

bool TXSoundLibraryCollection::LoadFromFile(const String& AFileName)
{
  TQVRParserEx Document;
  if (!LoadSoundLibraryDocument(AFileName, Document))
    return false;
  LoadFromDocument(Document);
  return true;
}

void TXSoundLibraryCollection::LoadFromDocument(const TQVRParserEx& ADocument)
{
  // Emptied first so that the generated names count from 0 and match the section numbers.
  Clear();
  for (int I = 0; I < ADocument.Count(); ++I) {
    const TQVRParserStruct* Section = ADocument.Section(I);
    TXSoundLibraryItem* Item = AddLibrary();
    // FindKey tells a missing key from an empty one. Without the key the third section keeps the
    // generated "SoundLibrary2"; with an empty value the name becomes empty.
    if (Section->FindKey("NameLibrary"))
      Item->SetNameLibrary(Section->GetValue("NameLibrary"));
    if (Section->FindKey("FileNameLibrary")) {
      Item->SetFileNameLibrary(Section->GetValue("FileNameLibrary"));
      // The result is not used: a library whose file is missing or does not parse stays in the
      // collection with its name and file name, and the sections after it are still read.
      Item->SoundLibrary()->LoadFromFile(Item->FileNameLibrary());
    }
  }
}

bool TXSoundLibraryCollection::SaveToFile(const String& AFileName) const
{
  TQVRParserEx Document;
  // Stores only the name and the file name of each library. The samples are written by
  // TXSoundLibrary::SaveToFile, so changes to them need a separate save.
  for (Integer I = 0; I < Count(); ++I) {
    TQVRParserStruct* Section = Document.AddSection();
    Section->SetValue("NameLibrary", GetLibrary(I)->NameLibrary());
    Section->SetValue("FileNameLibrary", GetLibrary(I)->FileNameLibrary());
  }
  return SaveSoundLibraryDocument(AFileName, Document);
}

void TXSoundLibraryCollection::UnloadAll()
{
  // May be null when no sound manager is active; the test below then unloads every sample.
  const TQVRSoundManager* Manager = GetActiveSoundManager();
  for (Integer I = Count() - 1; I >= 0; --I) {
    TQVRSoundSamples* Samples = GetLibrary(I)->SoundLibrary()->Samples();
    for (Integer J = Samples->Count() - 1; J >= 0; --J) {
      TQVRSoundSample* Sample = Samples->GetSample(J);
      // Cleared even for a sample still in use. Otherwise its old request would survive the map
      // change, and LoadRequestedSamples would keep the data loaded.
      Sample->SetRequested(false);
      // Why: a sound still fading out across the map change keeps its data; the pass that loads
      // the requested samples after the map is read frees what no one asked for again.
      if (!Manager || !Manager->SampleInUse(Sample))
        Sample->SetLoaded(false);
    }
  }
}

void TXSoundLibraryCollection::LoadRequestedSamples(const std::function<void(Integer ADone, Integer ACount)>& AProgress)
{
  // Counted in a pass of its own because AProgress needs the total with its first call, before the
  // slow loading starts.
  Integer Requested = 0;
  for (Integer I = 0; I < Count(); ++I) {
    const TQVRSoundSamples* Samples = GetLibrary(I)->SoundLibrary()->Samples();
    for (Integer J = 0; J < Samples->Count(); ++J)
      Requested += Samples->GetSample(J)->Requested() ? 1 : 0;
  }
  Integer Done = 0;
  for (Integer I = Count() - 1; I >= 0; --I) {
    TQVRSoundSamples* Samples = GetLibrary(I)->SoundLibrary()->Samples();
    for (Integer J = Samples->Count() - 1; J >= 0; --J) {
      TQVRSoundSample* Sample = Samples->GetSample(J);
      // One assignment does both jobs: it loads what is requested and frees what is not, including
      // samples UnloadAll had to leave loaded.
      Sample->SetLoaded(Sample->Requested());
      // Called after the sample's turn, and only for requested ones. With 3 requested among 10
      // samples it hears 1 of 3, 2 of 3 and 3 of 3. The number goes up whether or not the data
      // could be loaded.
      if (Sample->Requested() && AProgress)
        AProgress(++Done, Requested);
    }
  }
}
