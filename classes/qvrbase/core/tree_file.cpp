#include "qvrbase/core/tree_file.h"

#include <typeinfo>

#include "qvrbase/core/file_io.h"
#include "qvrbase/core/parser.h"
#include "rtl/exceptions.h"
#include "rtl/streams.h"

TQVRTreeFile::TQVRTreeFile() : FDocument(std::make_unique<TQVRParserEx>())
{
}

TQVRTreeFile::~TQVRTreeFile() = default;

const TMetaClass& TQVRTreeFile::StaticClass()
{
  static const TMetaClass M("TQVRTreeFile", &TPersistent::StaticClass(), FactoryOf<TQVRTreeFile>());
  return M;
}

void TQVRTreeFile::Assign(const TPersistent* ASource)
{
  const auto* Source = dynamic_cast<const TQVRTreeFile*>(ASource);
  if (!Source || typeid(*Source) != typeid(*this)) {
    TPersistent::Assign(ASource);
    return;
  }
  if (Source == this)
    return;
  LoadCopyOf(*Source);
  FFileName = Source->FFileName;
}

bool TQVRTreeFile::LoadFromFile(const String& AFileName)
{
  if (AFileName.empty() || !FileStreamExists(AFileName))
    return false;
  std::unique_ptr<TStream> Stream = CreateFileStream(AFileName, fmOpenRead | fmShareDenyWrite);
  const bool Result = LoadFromStream(Stream.get());
  FFileName = AFileName;
  return Result;
}

bool TQVRTreeFile::LoadFromStream(TStream* AStream)
{
  FDocument->Clear();
  FLoaded = false;
  if (!AStream)
    return false;
  if (!FDocument->LoadFromStream(AStream)) {
    FDocument->Clear();
    return false;
  }
  FLoaded = true;
  return true;
}

bool TQVRTreeFile::SaveToFile(const String& AFileName) const
{
  std::unique_ptr<TStream> Stream = CreateFileStream(AFileName, fmCreate);
  if (!Stream)
    return false;
  try {
    return SaveToStream(Stream.get());
  } catch (const Exception&) {
    return false;
  }
}

bool TQVRTreeFile::SaveToStream(TStream* AStream) const
{
  if (!AStream)
    return false;
  if (FDocument->Count() == 0) {
    TQVRParserEx Empty;
    Empty.AddSection();
    return Empty.SaveToStream(AStream);
  }
  return FDocument->SaveToStream(AStream);
}

void TQVRTreeFile::Clear()
{
  FDocument->Clear();
  FFileName.clear();
  FLoaded = false;
}

TQVRParserStruct* TQVRTreeFile::Root() const
{
  return FDocument->Section(0);
}

Integer TQVRTreeFile::Count() const
{
  const TQVRParserStruct* R = Root();
  return R ? R->Count() : 0;
}
