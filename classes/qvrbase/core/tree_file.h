// tree_file.h - a library file kept as the property tree it was read from: the form a library
// takes while its own items are not built yet. It keeps what it read and writes it back unchanged,
// so a load and a save lose nothing. The object owns its document. Main thread only.
#pragma once

#include <memory>

#include "rtl/persistent.h"
#include "rtl/streams.h"
#include "rtl/types.h"

class TStream;
class TQVRParserEx;
class TQVRParserStruct;

class TQVRTreeFile : public TPersistent
{
public:
  TQVRTreeFile();
  ~TQVRTreeFile() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // From another tree file of the same class: the document as it was read and the file name. A class
  // that reads the document into items of its own copies those instead.
  void Assign(const TPersistent* ASource) override;

  // The file last read (or named by SetFileName); empty after Clear.
  const String& FileName() const { return FFileName; }
  void SetFileName(const String& AName) { FFileName = AName; }
  // True once a file or stream was read whole.
  bool Loaded() const { return FLoaded; }

  // A missing file changes nothing and answers false (FileStreamExists logs the miss). An existing
  // one replaces the content and the name; false when it does not parse (the content is then empty).
  virtual bool LoadFromFile(const String& AFileName);
  // Replaces the content with the document of the stream (text or binary form); false for nullptr
  // or a document that does not parse.
  virtual bool LoadFromStream(TStream* AStream);
  // Writes the kept document in text form, at least one (empty) section; false when the file cannot
  // be written.
  bool SaveToFile(const String& AFileName) const;
  bool SaveToStream(TStream* AStream) const;
  // Drops the content and the name.
  virtual void Clear();

  // The first section, nullptr before anything was read.
  TQVRParserStruct* Root() const;
  // The entries of the library: the children of the first section.
  Integer Count() const;

protected:
  const TQVRParserEx& Document() const { return *FDocument; }
  // Reads what ASource writes (its own stream form: a derived library writes its own), as a copy does.
  template <class TFile> void LoadCopyOf(const TFile& ASource)
  {
    TMemoryStream Stream;
    ASource.SaveToStream(&Stream);
    Stream.SetPosition(0);
    LoadFromStream(&Stream);
  }

private:
  std::unique_ptr<TQVRParserEx> FDocument;
  String FFileName;
  bool FLoaded = false;
};
