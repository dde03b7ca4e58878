// sound_library.h - the game's sound libraries: a library file lists samples (name, sound file, the
// defaults sources copy, volume group); a list file names every library of a project. An item owns
// its library; the collection owns its items. Main thread only.
#pragma once

#include <functional>
#include <memory>

#include "qvrbase/sound/sound_samples.h"
#include "rtl/collection.h"
#include "rtl/destroy_hooks.h"

class TQVRParserEx;
class TQVRParserStruct;

// Sources find and store it by NameLibrary.
class TXSoundLibrary : public TQVRSoundLibrary
{
public:
  explicit TXSoundLibrary(TComponent* AOwner);
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  void Assign(const TPersistent* ASource) override;
  String LibraryName() const override { return FNameLibrary; }

  const String& NameLibrary() const { return FNameLibrary; }
  void SetNameLibrary(const String& AValue) { FNameLibrary = AValue; }
  const String& FileNameLibrary() const { return FFileNameLibrary; }
  void SetFileNameLibrary(const String& AValue) { FFileNameLibrary = AValue; }

  TQVRSoundSample* GetSample(Integer AIndex) const;   // nullptr out of range
  Integer GetSampleCount() const;
  void ClearSamples();

  // A missing file changes nothing and answers false. A file that does not parse is logged and
  // changes nothing either. Otherwise the samples are replaced by one per section.
  bool LoadFromFile(const String& AFileName);
  // False (logged) when the file cannot be written.
  bool SaveToFile(const String& AFileName) const;
  // One sample from a section: the keys present, the constructor defaults for the others.
  static void ReadSample(const TQVRParserStruct* ASection, TQVRSoundSample* ASample);
  // Every key in a fixed order.
  static void WriteSample(const TQVRSoundSample* ASample, TQVRParserStruct* ASection);

private:
  String FNameLibrary;
  String FFileNameLibrary;
};

class TXSoundLibraryItem : public TCollectionItem
{
public:
  using TOwnerArg = TCollection*;
  explicit TXSoundLibraryItem(TCollection* ACollection);
  ~TXSoundLibraryItem() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // From another item: its library's content and NameLibrary.
  void Assign(const TPersistent* ASource) override;
  String DisplayName() const override { return NameLibrary(); }

  const String& NameLibrary() const { return FLibrary->NameLibrary(); }
  void SetNameLibrary(const String& AValue) { FLibrary->SetNameLibrary(AValue); }
  const String& FileNameLibrary() const { return FLibrary->FileNameLibrary(); }
  void SetFileNameLibrary(const String& AValue) { FLibrary->SetFileNameLibrary(AValue); }
  TXSoundLibrary* SoundLibrary() const { return FLibrary.get(); }
  // Copies AValue into the owned library.
  void SetSoundLibrary(const TXSoundLibrary* AValue) { FLibrary->Assign(AValue); }

private:
  std::unique_ptr<TXSoundLibrary> FLibrary;
};

class TXSoundLibraryCollection : public TCollection
{
public:
  TXSoundLibraryCollection();
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  TXSoundLibraryItem* GetLibrary(Integer AIndex) const;   // nullptr out of range
  // A new item named "SoundLibrary" followed by its index.
  TXSoundLibraryItem* AddLibrary();
  // NameLibrary compared without regard to case; the first in index order, nullptr when none.
  TXSoundLibrary* FindLibraryByName(const String& AName) const;
  // A missing file changes nothing and answers false; one that does not parse is logged and changes
  // nothing. Otherwise one library per section, each library file loaded as it is read.
  bool LoadFromFile(const String& AFileName);
  // The collection emptied, then one library per section of ADocument, each library file loaded as
  // it is read.
  void LoadFromDocument(const TQVRParserEx& ADocument);
  bool SaveToFile(const String& AFileName) const;
  // Requested cleared on every sample, the last library first, and Loaded too, except on the samples
  // that a registered emitter still holds.
  void UnloadAll();
  // After a map is read: every sample's Loaded takes its Requested flag, the last library and the
  // last sample first. AProgress (when given) hears each requested sample with its number (from 1)
  // and the count of requested samples.
  void LoadRequestedSamples(const std::function<void(Integer ADone, Integer ACount)>& AProgress = {});

  // Run when the collection goes, its libraries still whole.
  TDestroyHooks OnDestroy;
};
